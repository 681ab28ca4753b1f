#pragma once

#include <QString>

#include <optional>

namespace StringUtils {
bool isNotEmpty(const std::optional<QString> &text);
inline bool isNotEmpty(const QString &text) { return !text.isEmpty(); }
// A link of http, ftp, https or label whose host has a dot, ending the text.
bool isLink(const QString &text);

// Integer text as the stored formats read it: optional sign, decimal digits or
// hexadecimal digits after "0x", surrounding white space ignored.
std::optional<qint64> parseInt(const QString &text);
// Real text: decimal with optional fraction and exponent, or NaN and (-)Infinity.
std::optional<double> parseReal(const QString &text);
// A short random key of letters and digits, such as a folder's own key.
QString shortRandomId(int length = 8);

// Characters as a reader counts them (extended grapheme clusters): an emoji, a flag or a
// letter with its accents is one, however many UTF-16 units it takes. Length limits count
// and cut these, so that a cut never splits one and leaves text that is not UTF-8.
qsizetype characterCount(const QString &text);
// The first count characters of the text (all of it when it has no more).
QString leftCharacters(const QString &text, qsizetype count);
// A name as lists show it: each control character and each mark that changes the direction
// of the text around it (a right-to-left override makes "x\u202Egnp.exe" read "xexe.png")
// shows as U+FFFD. The name itself is kept as it is.
QString shownName(const QString &name);
} // namespace StringUtils
