#include "ElStyle.h"

#include "I18n.h"
#include "StringUtils.h"
#include "StyleRead.h"
#include "TElement.h"

#include <charconv>
#include <cmath>
#include <limits>

void StyleMap::set(const QString &key, const QString &value)
{
    for (Entry &e : _entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    _entries.emplace_back(key, value);
}

void StyleMap::set(const QString &key, int value) { set(key, QString::number(value)); }
void StyleMap::set(const QString &key, qint64 value) { set(key, QString::number(value)); }
void StyleMap::set(const QString &key, double value) { set(key, formatStyleReal(value)); }
void StyleMap::set(const QString &key, bool value)
{
    set(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

const QString *StyleMap::find(const QString &key) const
{
    for (const Entry &e : _entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

QString StyleMap::value(const QString &key, const QString &fallback) const
{
    const QString *v = find(key);
    return v ? *v : fallback;
}

std::optional<qint64> StyleMap::intValue(const QString &key) const
{
    const QString *v = find(key);
    return v ? StringUtils::parseInt(*v) : std::nullopt;
}

std::optional<double> StyleMap::realValue(const QString &key) const
{
    const QString *v = find(key);
    return v ? StringUtils::parseReal(*v) : std::nullopt;
}

QString formatStyleReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    char buf[64];
    const double magnitude = std::fabs(value);
    const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
    auto res = std::to_chars(buf, buf + sizeof buf, value,
                             exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buf, int(res.ptr - buf));
    if (exponent) {
        // "1e-07" -> "1e-7", "1e+21" stays.
        const int e = int(text.indexOf(QLatin1Char('e')));
        QString mantissa = text.left(e);
        const QChar sign = text.at(e + 1);
        QString digits = text.mid(e + 2);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        return mantissa + QLatin1Char('e') + sign + digits;
    }
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

void ElStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    rotation = StyleRead::rotation(map);
}

QString ElStyle::toStyle() const
{
    StyleMap map;
    if (rotation != 0)
        map.set(QStringLiteral("rotation"), rotation);
    map.set(QStringLiteral("versions"), QStringLiteral("3.0"));
    return convertJson2StyleString(map);
}

void ElStyle::writeBinding(StyleMap &map) const
{
    if (excelIndex) map.set(QStringLiteral("excelIndex"), *excelIndex);
    if (sheetIndex) map.set(QStringLiteral("sheetIndex"), *sheetIndex);
    // An empty value would read back as no key at all, so an empty name is not kept.
    if (sheetName && !sheetName->isEmpty()) map.set(QStringLiteral("sheetName"), StyleRead::encodeText(*sheetName));
    if (excelTitle && !excelTitle->isEmpty()) map.set(QStringLiteral("excelTitle"), StyleRead::encodeText(*excelTitle));
    if (excelTitleRow) map.set(QStringLiteral("excelTitleRow"), *excelTitleRow);
    if (excelFirstRow) map.set(QStringLiteral("excelFirstRow"), *excelFirstRow);
    if (sheetColumns) map.set(QStringLiteral("sheetColumns"), *sheetColumns);
}

void ElStyle::readBinding(const StyleMap &map)
{
    excelIndex = StyleRead::optionalIntKey(map, "excelIndex", excelIndex);
    sheetIndex = StyleRead::optionalIntKey(map, "sheetIndex", sheetIndex);
    if (const QString *name = map.find(QStringLiteral("sheetName")))
        sheetName = StyleRead::decodeText(*name);
    if (const QString *title = map.find(QStringLiteral("excelTitle")))
        excelTitle = StyleRead::decodeText(*title);
    if (const QString *titled = map.find(QStringLiteral("excelTitleRow")))
        excelTitleRow = *titled == QLatin1String("true");
    excelFirstRow = StyleRead::optionalIntKey(map, "excelFirstRow", excelFirstRow);
    sheetColumns = StyleRead::optionalIntKey(map, "sheetColumns", sheetColumns);
}

void ElStyle::copyBinding(const ElStyle &other) { setBinding(other.binding()); }

bool ElStyle::sameBinding(const ElStyle &other) const { return binding() == other.binding(); }

SheetColumn ElStyle::binding() const
{
    return SheetColumn{excelIndex, sheetIndex, sheetName, excelTitle, excelTitleRow, excelFirstRow, sheetColumns};
}

void ElStyle::setBinding(const SheetColumn &b)
{
    excelIndex = b.excelIndex;
    sheetIndex = b.sheetIndex;
    sheetName = b.sheetName;
    excelTitle = b.excelTitle;
    excelTitleRow = b.titleRow;
    excelFirstRow = b.firstRow;
    sheetColumns = b.sheetColumns;
}

void ElStyle::fromTElement(const TElement &element, double, int, double, bool)
{
    parseStyle(element.style);
}

void ElStyle::toTElement(TElement &element, double) { element.style = toStyle(); }

void ElStyle::copyStyle(const ElStyle &) {}

bool ElStyle::equals(const ElStyle &) const { return true; }

QString ElStyle::convertJson2StyleString(const StyleMap &map)
{
    QString out;
    for (const auto &[key, value] : map.entries()) {
        out += key;
        out += QLatin1Char(':');
        out += value;
        out += QLatin1Char(';');
    }
    return out;
}

StyleMap ElStyle::convertStyle2Json(const QString &styleString)
{
    StyleMap map;
    for (const QString &piece : styleString.split(QLatin1Char(';'))) {
        const int colon = int(piece.indexOf(QLatin1Char(':')));
        if (colon < 0 || colon + 1 >= piece.size())
            continue;
        map.set(piece.left(colon), piece.mid(colon + 1));
    }
    return map;
}

double ElStyle::versionNumber(const QString &versions)
{
    const auto v = StringUtils::parseReal(versions);
    return v && std::isfinite(*v) ? *v : 0.0;
}

QString StyleUtils::getCustomDefaultText() { return I18n::tr(QStringLiteral("defaultText")); }
