#pragma once

#include "ElStyle.h"

#include <algorithm>
#include <climits>
#include <cmath>

// Typed reads of style-string values shared by the style kinds: a value that can't be
// read takes the default.
namespace StyleRead {

inline int intOr(const StyleMap &map, const char *key, int fallback)
{
    const auto v = map.intValue(QString::fromLatin1(key));
    return v && *v >= INT_MIN && *v <= INT_MAX ? int(*v) : fallback;
}

inline double realOr(const StyleMap &map, const char *key, double fallback)
{
    return map.realValue(QString::fromLatin1(key)).value_or(fallback);
}

// Present key: its integer or absent when unreadable; missing key: the current value.
inline std::optional<int> optionalIntKey(const StyleMap &map, const char *key, std::optional<int> current)
{
    if (!map.contains(QString::fromLatin1(key)))
        return current;
    const auto v = map.intValue(QString::fromLatin1(key));
    return v && *v >= INT_MIN && *v <= INT_MAX ? std::optional<int>(int(*v)) : std::nullopt;
}

// Rotation is read as a real, truncated ("90.0" gives 90) and brought into 0 to 359, so
// turning a stored element can never overflow.
inline int rotation(const StyleMap &map)
{
    const auto r = map.realValue(QStringLiteral("rotation"));
    if (!r || !std::isfinite(*r))
        return 0;
    const int degrees = int(std::fmod(std::trunc(*r), 360.0));
    return degrees < 0 ? degrees + 360 : degrees;
}

// A scaled length as a whole number, clamped rather than overflowing the conversion.
inline int clampedInt(double value)
{
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// The whole part of a number of dots, taken from what the floating value means: 31.9999999
// is 32 dots worked out in floating point (a millimetre is rarely a whole number of display
// pixels), not 31. The tolerance is far below a dot, so a real fraction is still cut.
inline double wholeDots(double dots)
{
    constexpr double kTolerance = 1e-6;
    const double nearest = std::round(dots);
    return std::abs(dots - nearest) < kTolerance ? nearest : std::trunc(dots);
}

// A length in dots scaled by factor, half up, clamped to the int range.
inline int scaledDots(int v, double factor) { return clampedInt(std::trunc(v * factor + 0.5)); }

// Sizes in the editor are whole dots (half up); elsewhere they are only scaled.
inline double scaled(double value, double dpiRatio, bool round)
{
    return round ? std::trunc(value * dpiRatio + 0.5) : value * dpiRatio;
}

// Free texts (font families, relevance names) must not carry the ";" that ends a style
// value. Earlier builds wrote them as they were, then with ";" as "%3B", then also with
// every "%" as "%25". They are now written as they are unless that would not read back:
// a text holding ";", "%3B" or "%25" has its ";" written as "%3B" and its "%" as "%25".
inline bool beginsEscape(QStringView text, qsizetype at)
{
    const QStringView next = text.mid(at, 3);
    return next.compare(QLatin1String("%3B"), Qt::CaseInsensitive) == 0 || next == QLatin1String("%25");
}

inline QString encodeText(const QString &text)
{
    bool escape = text.contains(QLatin1Char(';'));
    for (qsizetype i = text.indexOf(QLatin1Char('%')); !escape && i >= 0; i = text.indexOf(QLatin1Char('%'), i + 1))
        escape = beginsEscape(text, i);
    if (!escape)
        return text;
    QString out = text;
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    return out.replace(QLatin1Char(';'), QStringLiteral("%3B"));
}

// "%3B" reads as ";" whoever wrote it. "%25" reads as "%" unless the value holds a "%"
// that begins neither escape: the writers that escape "%" leave none, so such a value
// comes from one that wrote "%" as it was, and its "%25" is three characters of the text.
// A value whose every "%" begins an escape reads as escaped; an older one that really held
// "%25" so reads as "%" (the two cannot be told apart).
inline QString decodeText(const QString &text)
{
    bool plainPercent = false;
    for (qsizetype i = text.indexOf(QLatin1Char('%')); !plainPercent && i >= 0; i = text.indexOf(QLatin1Char('%'), i + 1))
        plainPercent = !beginsEscape(text, i);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QStringView next = QStringView(text).mid(i, 3);
        if (next.compare(QLatin1String("%3B"), Qt::CaseInsensitive) == 0) {
            out += QLatin1Char(';');
            i += 2;
        } else if (next == QLatin1String("%25") && !plainPercent) {
            out += QLatin1Char('%');
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

} // namespace StyleRead
