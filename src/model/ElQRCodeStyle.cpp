#include "ElQRCodeStyle.h"

#include "StyleRead.h"
#include "TElement.h"

using StyleRead::intOr;
using StyleRead::realOr;

ElQRCodeStyle::ElQRCodeStyle(const ElQRCodeStyle &other) : ElStyle(other)
{
    *this = other;
}

ElQRCodeStyle &ElQRCodeStyle::operator=(const ElQRCodeStyle &o)
{
    if (this == &o)
        return *this;
    ElStyle::operator=(o);
    qrType = o.qrType;
    mixedCodeType = o.mixedCodeType;
    relevanceId = o.relevanceId;
    relevanceName = o.relevanceName;
    templateCurrent = o.templateCurrent;
    lineWidth = o.lineWidth;
    qrTypeNumber = o.qrTypeNumber;
    qrErrorCorrectLevel = o.qrErrorCorrectLevel;
    moduleHeight = o.moduleHeight;
    securityLevel = o.securityLevel;
    operateType = o.operateType;
    pdfCols = o.pdfCols;
    contentState = o.contentState;
    contentMessage = o.contentMessage;
    modulesLeft = o.modulesLeft;
    // A copy builds its own symbology: the cached one belongs to the original's content.
    cachedSymbology.reset();
    return *this;
}

QString ElQRCodeStyle::toStyle() const
{
    StyleMap m;
    if (rotation != 0) m.set(QStringLiteral("rotation"), rotation);
    // Aztec came after the older key, so it is written under the newer key only.
    if (qrType != 0 && qrType != 3) m.set(QStringLiteral("qrType"), qrType);
    if (qrType != 0) m.set(QStringLiteral("qrCodeType"), qrType);
    m.set(QStringLiteral("lineWidth"), lineWidth);
    if (qrTypeNumber != 0) m.set(QStringLiteral("qrTypeNumber"), qrTypeNumber);
    if (qrErrorCorrectLevel != 1) m.set(QStringLiteral("qrErrorCorrectLevel"), qrErrorCorrectLevel);
    if (moduleHeight != 8) m.set(QStringLiteral("moduleHeight"), moduleHeight);
    if (securityLevel != 2) m.set(QStringLiteral("securityLevel"), securityLevel);
    m.set(QStringLiteral("versions"), QStringLiteral("3.0"));
    m.set(QStringLiteral("relevanceId"), StyleRead::encodeText(relevanceId));
    m.set(QStringLiteral("relevanceName"), StyleRead::encodeText(relevanceName));
    if (!templateCurrent) m.set(QStringLiteral("templateCurrent"), false);
    if (operateType != 0) m.set(QStringLiteral("operateType"), operateType);
    if (pdfCols != 0) m.set(QStringLiteral("pdfCols"), pdfCols);
    writeBinding(m);
    return convertJson2StyleString(m);
}

void ElQRCodeStyle::parseStyle(const std::optional<QString> &styleString)
{
    if (!styleString)
        return;
    const StyleMap map = convertStyle2Json(*styleString);
    versions = map.value(QStringLiteral("versions"));
    relevanceId = StyleRead::decodeText(map.value(QStringLiteral("relevanceId")));
    relevanceName = StyleRead::decodeText(map.value(QStringLiteral("relevanceName")));
    templateCurrent = map.value(QStringLiteral("templateCurrent")) != QLatin1String("false");
    rotation = StyleRead::rotation(map);
    qrType = map.contains(QStringLiteral("qrCodeType")) ? intOr(map, "qrCodeType", 0) : intOr(map, "qrType", 0);
    lineWidth = realOr(map, "lineWidth", 4);
    qrTypeNumber = intOr(map, "qrTypeNumber", 0);
    qrErrorCorrectLevel = intOr(map, "qrErrorCorrectLevel", 1);
    moduleHeight = realOr(map, "moduleHeight", 8);
    securityLevel = intOr(map, "securityLevel", 2);
    operateType = intOr(map, "operateType", 0);
    pdfCols = intOr(map, "pdfCols", 0);
    if (versions.isEmpty())
        qrType = intOr(map, "codeType", 0);
    readBinding(map);
    cachedSymbology.reset();
}

void ElQRCodeStyle::fromTElement(const TElement &element, double, int, double dpiRatio, bool isEditPage)
{
    parseStyle(element.style);
    const bool round = isEditPage && operateType != 0;
    lineWidth = StyleRead::scaled(lineWidth, dpiRatio, round);
    moduleHeight = StyleRead::scaled(moduleHeight, dpiRatio, round);
}

void ElQRCodeStyle::copyStyle(const ElStyle &other)
{
    const auto *o = dynamic_cast<const ElQRCodeStyle *>(&other);
    if (!o)
        return;
    rotation = o->rotation;
    qrType = o->qrType;
    relevanceId = o->relevanceId;
    relevanceName = o->relevanceName;
    templateCurrent = o->templateCurrent;
    lineWidth = o->lineWidth;
    qrTypeNumber = o->qrTypeNumber;
    qrErrorCorrectLevel = o->qrErrorCorrectLevel;
    moduleHeight = o->moduleHeight;
    securityLevel = o->securityLevel;
    operateType = o->operateType;
    pdfCols = o->pdfCols;
    copyBinding(*o);
    cachedSymbology.reset();
}

QString ElQRCodeStyle::getContent(const QString &content, int pageIndex) const
{
    if (qrType != kTemplateQR)
        return content;
    const QString link = relevanceId + QLatin1Char('_') + relevanceName;
    QString out = content;
    if (content.contains(QLatin1Char('?'))) {
        if (content.trimmed().endsWith(QLatin1Char('?')))
            out += QStringLiteral("KL-tid=") + link;
        else
            out += QStringLiteral("&KL-tid=") + link;
    } else {
        out += QStringLiteral("?KL-tid=") + link;
    }
    return out + QStringLiteral("&KL-pid=") + QString::number(pageIndex);
}

void ElQRCodeStyle::restoreDefaultAttribute()
{
    qrTypeNumber = 0;
    qrErrorCorrectLevel = 1;
    pdfCols = 0;
    moduleHeight = 3 * lineWidth;
    securityLevel = 2;
    cachedSymbology.reset();
}

bool ElQRCodeStyle::switchKind(int kind)
{
    if (kind == qrType)
        return false;
    modulesLeft.insert_or_assign(qrType, KindModules{lineWidth, moduleHeight, operateType});
    qrType = kind;
    cachedSymbology.reset();
    const auto had = modulesLeft.find(kind);
    // Modules of the other mode are no measure: whole dots against a fitted width.
    if (had == modulesLeft.end() || had->second.operateType != operateType)
        return false;
    lineWidth = had->second.lineWidth;
    moduleHeight = had->second.moduleHeight;
    return true;
}

const QList<BarCodeType> &ElQRCodeStyle::barCodeTypes()
{
    static const QList<BarCodeType> list{
        {0, QStringLiteral("QR"), QStringLiteral("ico_code_qr.png")},
        {1, QStringLiteral("PDF_417"), QStringLiteral("ico_code_pdf417.png")},
        {2, QStringLiteral("DATA_Matrix"), QStringLiteral("ico_code_data_matrix.png")},
        {3, QStringLiteral("Aztec"), QStringLiteral("ico_code_aztce.png")},
        {4, QStringLiteral("Scan(QR)"), QStringLiteral("ico_code_qr.png")},
    };
    return list;
}
