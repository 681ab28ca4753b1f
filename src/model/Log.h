#pragma once

#include <QString>

// The debug log line: local date and time, "--" and the message. Never shown to users.
void kLog(const QString &message);
void setLogEnabled(bool enabled);
bool logEnabled();
// The form of a text fit for a log: values of secret keys (passwords, tokens, verification,
// share and invitation codes) masked whole, and the account of the person (phone numbers
// and e-mail addresses, under the keys that name them and wherever else they appear)
// masked but for a few characters. kLog writes every line in this form.
QString maskForLog(const QString &text);
// The line kLog would print, for a given time (used by kLog and its tests).
QString kLogLine(const QString &message);
