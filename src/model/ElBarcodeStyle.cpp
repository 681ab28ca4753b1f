#include "ElBarcodeStyle.h"

#include "FontUtil.h"
#include "I18n.h"
#include "Json.h"
#include "ScreenUtils.h"
#include "StyleRead.h"
#include "TElement.h"

#include <algorithm>

using StyleRead::intOr;
using StyleRead::realOr;

QString BarCodeType::toJsonText() const
{
    Json j;
    j["codeType"] = codeType;
    j["codeName"] = toStd(codeName);
    j["codeImage"] = toStd(codeImage);
    return QString::fromUtf8(dumpJson(j));
}

QString ElBarcodeStyle::toStyle() const
{
    StyleMap m;
    if (rotation != 0) m.set(QStringLiteral("rotation"), rotation);
    if (codeType != kDefaultCodeType) m.set(QStringLiteral("barcodeType"), codeType);
    // Older readers only know "codeType", which never held the later symbologies.
    if (codeType != kDefaultCodeType && codeType < 19) m.set(QStringLiteral("codeType"), codeType);
    if (textPosition != 2) m.set(QStringLiteral("textPosition"), textPosition);
    m.set(QStringLiteral("fontSize"), fontSize);
    if (fontId && *fontId > 0) m.set(QStringLiteral("fontId"), *fontId);
    if (fontFamily) m.set(QStringLiteral("fontFamily"), StyleRead::encodeText(*fontFamily));
    m.set(QStringLiteral("lineWidth"), lineWidth);
    if (textPadding != 2) m.set(QStringLiteral("textPadding"), textPadding);
    if (textTopPadding != 2) m.set(QStringLiteral("textTopPadding"), textTopPadding);
    if (borderWidth != 1) m.set(QStringLiteral("borderWidth"), borderWidth);
    if (itfType != 0) m.set(QStringLiteral("itfType"), itfType);
    if (textAlign != 1) m.set(QStringLiteral("textAlign"), textAlign);
    if (bold) m.set(QStringLiteral("bold"), true);
    if (italic) m.set(QStringLiteral("italic"), true);
    if (characterNum != 0) m.set(QStringLiteral("characterNum"), characterNum);
    if (drawSpacers != 0) m.set(QStringLiteral("drawSpacers"), drawSpacers);
    if (operateType != 0) m.set(QStringLiteral("operateType"), operateType);
    m.set(QStringLiteral("versions"), QString::fromLatin1(kVersion));
    writeBinding(m);
    return convertJson2StyleString(m);
}

void ElBarcodeStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    rotation = StyleRead::rotation(map);
    codeType = map.contains(QStringLiteral("barcodeType")) ? intOr(map, "barcodeType", kDefaultCodeType)
                                                           : intOr(map, "codeType", kDefaultCodeType);
    textPosition = versions.isEmpty() ? intOr(map, "fontType", 2) : intOr(map, "textPosition", 2);
    fontSize = realOr(map, "fontSize", 20);
    bold = map.boolValue(QStringLiteral("bold"));
    italic = map.boolValue(QStringLiteral("italic"));
    if (codeType == 24 && map.value(QStringLiteral("drawIsbn")) == QLatin1String("true"))
        textPosition = 3;
    textAlign = intOr(map, "textAlign", 1);
    fontId = intOr(map, "fontId", 0);
    if (const QString *f = map.find(QStringLiteral("fontFamily")))
        fontFamily = StyleRead::decodeText(*f);
    else
        fontFamily.reset();
    lineWidth = realOr(map, "lineWidth", 2);
    textPadding = realOr(map, "textPadding", 2);
    textTopPadding = realOr(map, "textTopPadding", 2);
    borderWidth = realOr(map, "borderWidth", 1);
    itfType = intOr(map, "itfType", 0);
    characterNum = intOr(map, "characterNum", 0);
    drawSpacers = intOr(map, "drawSpacers", 0);
    operateType = intOr(map, "operateType", 0);
    readBinding(map);
}

void ElBarcodeStyle::fromTElement(const TElement &element, double k, int, double dpiRatio, bool isEditPage)
{
    parseStyle(element.style);
    const double v = versionNumber(versions);
    if (versions.isEmpty() || v < 2.0)
        fontSize = fontSize / k / ScreenUtils::widgetRatio();
    if (v < 4.0) {
        textPadding = std::max(0.0, textPadding - 2);
        textTopPadding = std::min(100.0, textTopPadding + 2);
    }
    fontSize = StyleRead::scaled(fontSize, dpiRatio, isEditPage);
    textPadding = StyleRead::scaled(textPadding, dpiRatio, isEditPage);
    textTopPadding = StyleRead::scaled(textTopPadding, dpiRatio, isEditPage);
    borderWidth = StyleRead::scaled(borderWidth, dpiRatio, isEditPage);
    // Stretching codes keep fractional modules; whole-dot codes round them.
    lineWidth = StyleRead::scaled(lineWidth, dpiRatio, isEditPage && operateType != 0);
}

void ElBarcodeStyle::copyStyle(const ElStyle &other)
{
    const auto *o = dynamic_cast<const ElBarcodeStyle *>(&other);
    if (!o)
        return;
    rotation = o->rotation;
    fontSize = o->fontSize;
    codeType = o->codeType;
    textPosition = o->textPosition;
    bold = o->bold;
    italic = o->italic;
    fontId = o->fontId;
    fontFamily = o->fontFamily;
    lineWidth = o->lineWidth;
    textPadding = o->textPadding;
    textTopPadding = o->textTopPadding;
    textAlign = o->textAlign;
    characterNum = o->characterNum;
    borderWidth = o->borderWidth;
    itfType = o->itfType;
    drawSpacers = o->drawSpacers;
    operateType = o->operateType;
    copyBinding(*o);
}

void ElBarcodeStyle::restoreDefaultAttribute()
{
    borderWidth = 1;
    itfType = 0;
    characterNum = 0;
}

QString ElBarcodeStyle::getFontFamily() const { return FontUtil::getFontFamily(fontId, fontFamily); }

QString ElBarcodeStyle::getBarTypeHintMsg() const
{
    QString key;
    bool dollar = false;
    switch (codeType) {
    case 10: case 19: key = QStringLiteral("code128TypeHint"); dollar = true; break;
    case 11: key = QStringLiteral("codabarTypeHint"); dollar = true; break;
    case 12: case 13: key = QStringLiteral("code39TypeHint"); dollar = true; break;
    case 18: key = QStringLiteral("itfTypeHint"); break;
    case 26: key = QStringLiteral("rm4sccTypeHint"); break;
    default:
        if ((codeType >= 14 && codeType <= 17) || (codeType >= 20 && codeType <= 25)
            || (codeType >= 27 && codeType <= 34))
            key = QStringLiteral("otherCodeTypeHint");
        else
            return QStringLiteral("未知类型");
    }
    QString text = I18n::tr(key);
    // The string tables write the dollar sign of these hints as the digit 4.
    if (dollar) {
        const int at = int(text.indexOf(QLatin1Char('4')));
        if (at >= 0)
            text[at] = QLatin1Char('$');
    }
    return text;
}

const QList<BarCodeType> &ElBarcodeStyle::barcodeTypes()
{
    static const QList<BarCodeType> list{
        {10, QStringLiteral("Code_128"), QStringLiteral("ico_code_128.png")},
        {11, QStringLiteral("Codabar"), QStringLiteral("ico_code_codebar.png")},
        {12, QStringLiteral("Code_39"), QStringLiteral("ico_code_39.png")},
        {13, QStringLiteral("Code_93"), QStringLiteral("ico_code_93.png")},
        {23, QStringLiteral("EAN_2"), QStringLiteral("ico_code_ean2.png")},
        {22, QStringLiteral("EAN_5"), QStringLiteral("ico_code_ean5.png")},
        {17, QStringLiteral("EAN_8"), QStringLiteral("ico_code_ean8.png")},
        {33, QStringLiteral("EAN_8+2"), QStringLiteral("ico_code_ean8_2.png")},
        {34, QStringLiteral("EAN_8+5"), QStringLiteral("ico_code_ean8_5.png")},
        {16, QStringLiteral("EAN_13"), QStringLiteral("ico_code_ean13.png")},
        {31, QStringLiteral("EAN_13+2"), QStringLiteral("ico_code_ean13_2.png")},
        {32, QStringLiteral("EAN_13+5"), QStringLiteral("ico_code_ean13_5.png")},
        {19, QStringLiteral("GS_128"), QStringLiteral("ico_code_gs128.png")},
        {24, QStringLiteral("ISBN"), QStringLiteral("ico_code_isbn.png")},
        {18, QStringLiteral("ITF"), QStringLiteral("ico_code_itf.png")},
        {20, QStringLiteral("ITF_14"), QStringLiteral("ico_code_itf14.png")},
        {21, QStringLiteral("ITF_16"), QStringLiteral("ico_code_itf16.png")},
        {26, QStringLiteral("RM4SCC"), QStringLiteral("ico_code_rm4scc.png")},
        {25, QStringLiteral("TELEPEN"), QStringLiteral("ico_code_telepen.png")},
        {14, QStringLiteral("UPC_A"), QStringLiteral("ico_code_upca.png")},
        {27, QStringLiteral("UPC_A+2"), QStringLiteral("ico_code_upca_2.png")},
        {28, QStringLiteral("UPC_A+5"), QStringLiteral("ico_code_upca_5.png")},
        {15, QStringLiteral("UPC_E"), QStringLiteral("ico_code_upce.png")},
        {29, QStringLiteral("UPC_E+2"), QStringLiteral("ico_code_upce_2.png")},
        {30, QStringLiteral("UPC_E+5"), QStringLiteral("ico_code_upce_5.png")},
    };
    return list;
}
