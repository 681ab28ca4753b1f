/*
 * Checks, parses, cuts and cleans text for storage and display. The number readers trim the text,
 * test its whole shape against a pattern and only then convert it, giving nullopt for what doesn't
 * fit. The character functions walk grapheme boundaries rather than UTF-16 units.
 */
#include "StringUtils.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

bool StringUtils::isNotEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

bool StringUtils::isLink(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Tied to the end of the text but not to its start, so other words may precede the link. The
    // Unicode option lets \w take letters beyond ASCII.
    static const QRegularExpression re(QStringLiteral(
        R"((http|ftp|https|label)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re.match(text).hasMatch();
}

std::optional<qint64> StringUtils::parseInt(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression re(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    bool ok = false;
    // Read without its sign, because the magnitude of the lowest qint64, 2^63, fits only the
    // unsigned type. Leading zeros stay decimal: "010" is 10, "-0x10" is -16.
    quint64 magnitude = m.capturedLength(2) ? m.captured(2).toULongLong(&ok, 16)
                                            : m.captured(3).toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // The lowest value is returned directly, as its magnitude can't be converted to qint64 and
    // then negated.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<double> StringUtils::parseReal(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (t == QLatin1String("Infinity") || t == QLatin1String("+Infinity"))
        return std::numeric_limits<double>::infinity();
    if (t == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    static const QRegularExpression re(
        QStringLiteral(R"(^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?$)"));
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok && !std::isinf(v))
        return std::nullopt;
    return v;
}

QString StringUtils::shortRandomId(int length)
{
    static const QString kAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString id;
    id.reserve(length);
    // bounded() excludes its upper limit, so the index stays within the alphabet.
    for (int i = 0; i < length; ++i)
        id += kAlphabet.at(int(QRandomGenerator::global()->bounded(quint32(kAlphabet.size()))));
    return id;
}

qsizetype StringUtils::characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and gives -1 past the end, so each step closes one character and
    // empty text counts 0.
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString StringUtils::leftCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // The text ran out before count was reached, so nothing is cut.
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

QString StringUtils::shownName(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        const char16_t u = c.unicode();
        // The direction marks are format characters, not controls, so the category test below
        // would miss them. Each is one UTF-16 unit, and replacing it keeps the length.
        const bool directional = u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E)
            || (u >= 0x2066 && u <= 0x2069);
        if (directional || c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}
