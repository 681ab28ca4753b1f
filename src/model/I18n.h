#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Translation of a key in the current language. The shell installs the string tables;
// until then a key translates to itself, so lower layers can translate without them.
namespace I18n {
using Translator = std::function<QString(const QString &key)>;
void setTranslator(Translator translator);
QString tr(const QString &key);
// Replaces "{}" or "$1", "$2", … in the translated text with the arguments.
QString tr(const QString &key, const QStringList &args);
// A translated failure with the system's reason after it ("Failed to save: No space left
// on device"), or the text alone when there is no reason.
QString withReason(const QString &text, const QString &reason);
} // namespace I18n
