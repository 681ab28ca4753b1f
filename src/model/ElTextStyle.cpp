#include "ElTextStyle.h"

#include "FontUtil.h"
#include "ScreenUtils.h"
#include "TElement.h"

#include "StringUtils.h"
#include "StyleRead.h"

#include <QStringList>

#include <climits>

#include <cmath>

using StyleRead::intOr;
using StyleRead::realOr;

StyleMap ElTextStyle::toMap() const
{
    StyleMap m;
    if (rotation != 0) m.set(QStringLiteral("rotation"), rotation);
    if (textAlign != 0) m.set(QStringLiteral("textAlign"), textAlign);
    if (bold) m.set(QStringLiteral("bold"), true);
    if (italic) m.set(QStringLiteral("italic"), true);
    if (underline) m.set(QStringLiteral("underline"), true);
    if (isLineThrough) m.set(QStringLiteral("isLineThrough"), true);
    if (isAntiWhite) m.set(QStringLiteral("isAntiWhite"), true);
    m.set(QStringLiteral("versions"), QString::fromLatin1(kVersion));
    m.set(QStringLiteral("lineSpacing"), lineSpacing);
    m.set(QStringLiteral("letterSpacing"), letterSpacing);
    m.set(QStringLiteral("fontSize"), fontSize);
    m.set(QStringLiteral("textDirection"), textDirection);
    m.set(QStringLiteral("verticalLayoutDirection"), verticalLayoutDirection);
    m.set(QStringLiteral("arcAngle"), arcAngle);
    QStringList counts;
    for (int n : lineTextList)
        counts << QString::number(n);
    m.set(QStringLiteral("lineTextList"), counts.join(QLatin1Char('-')));
    if (fontId && *fontId > 0) m.set(QStringLiteral("fontId"), *fontId);
    if (fontFamily) m.set(QStringLiteral("fontFamily"), StyleRead::encodeText(*fontFamily));
    writeBinding(m);
    return m;
}

void ElTextStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    ElStyle::parseStyle(styleString);
    parseTextKeys(convertStyle2Json(*styleString));
}

void ElTextStyle::parseTextKeys(const StyleMap &map)
{
    fontSize = realOr(map, "fontSize", 20);
    bold = map.boolValue(QStringLiteral("bold"));
    italic = map.boolValue(QStringLiteral("italic"));
    underline = map.boolValue(QStringLiteral("underline"));
    isLineThrough = map.boolValue(QStringLiteral("isLineThrough"));
    isAntiWhite = map.boolValue(QStringLiteral("isAntiWhite"));
    textDirection = intOr(map, "textDirection", 0);
    verticalLayoutDirection = intOr(map, "verticalLayoutDirection", 1);
    arcAngle = realOr(map, "arcAngle", 180);
    letterSpacing = realOr(map, "letterSpacing", 0);
    lineSpacing = realOr(map, "lineSpacing", 0);
    textAlign = intOr(map, "textAlign", 0);
    fontId = intOr(map, "fontId", 0);
    if (const QString *f = map.find(QStringLiteral("fontFamily")))
        fontFamily = StyleRead::decodeText(*f);
    else
        fontFamily.reset();
    readBinding(map);

    lineTextList.clear();
    const QString counts = map.value(QStringLiteral("lineTextList"));
    if (!counts.isEmpty()) {
        for (const QString &piece : counts.split(QLatin1Char('-'))) {
            const auto n = StringUtils::parseInt(piece);
            if (!n || *n < 0 || *n > INT_MAX) {
                lineTextList.clear();
                break;
            }
            lineTextList << int(*n);
        }
    }

    if (versions.isEmpty()) {
        // The oldest format: other key names, "1" for true, spacings scaled differently.
        italic = map.value(QStringLiteral("italy")) == QLatin1String("1");
        bold = map.value(QStringLiteral("bold")) == QLatin1String("1");
        underline = map.value(QStringLiteral("underline")) == QLatin1String("1");
        textAlign = intOr(map, "align", 0);
        lineSpacing /= 10;
        letterSpacing *= 10;
    }
}

void ElTextStyle::fromTElement(const TElement &element, double k, int, double dpiRatio, bool isEditPage)
{
    parseStyle(element.style);
    const double v = versionNumber(versions);
    if (versions.isEmpty() || v < 2.0) {
        // Sizes were stored in display pixels before version 2.0.
        const double wr = ScreenUtils::widgetRatio();
        fontSize = fontSize / k / wr;
        letterSpacing = letterSpacing / k / wr;
        lineSpacing = lineSpacing / k / wr;
    }
    fontSize = StyleRead::scaled(fontSize, dpiRatio, isEditPage);
    letterSpacing = StyleRead::scaled(letterSpacing, dpiRatio, isEditPage);
    lineSpacing = StyleRead::scaled(lineSpacing, dpiRatio, isEditPage);
    if (v <= 4.0 && textAlign != 0 && textDirection == 0)
        lineTextList.clear(); // let the layout compute new breaks
}

void ElTextStyle::copyStyle(const ElStyle &other)
{
    const auto *o = dynamic_cast<const ElTextStyle *>(&other);
    if (!o)
        return;
    rotation = o->rotation;
    fontSize = o->fontSize;
    bold = o->bold;
    italic = o->italic;
    underline = o->underline;
    isLineThrough = o->isLineThrough;
    isAntiWhite = o->isAntiWhite;
    letterSpacing = o->letterSpacing;
    lineSpacing = o->lineSpacing;
    fontId = o->fontId;
    fontFamily = o->fontFamily;
    textAlign = o->textAlign;
    textDirection = o->textDirection;
    verticalLayoutDirection = o->verticalLayoutDirection;
    arcAngle = o->arcAngle;
    copyBinding(*o);
}

bool ElTextStyle::equals(const ElStyle &other) const
{
    const auto *o = dynamic_cast<const ElTextStyle *>(&other);
    return o && bold == o->bold && fontSize == o->fontSize && lineSpacing == o->lineSpacing
        && textAlign == o->textAlign && underline == o->underline && italic == o->italic
        && letterSpacing == o->letterSpacing && rotation == o->rotation && fontId == o->fontId
        && sameBinding(*o) && fontFamily == o->fontFamily
        && cachedHorizontalLayout == o->cachedHorizontalLayout;
}

QString ElTextStyle::getFontFamily() const { return FontUtil::getFontFamily(fontId, fontFamily); }
