#include "XlsxStyles.h"

#include "XlsxXml.h"

#include <QHash>
#include <QString>

#include <algorithm>

namespace {

using NumberKind = XlsxStyles::NumberKind;

bool isDateFormatCode(const QString &code)
{
    // Date letters outside quoted text, escapes and bracketed colours or locales.
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('\\')) ++i;
        else if (c == QLatin1Char('[')) ++bracket;
        else if (c == QLatin1Char(']')) bracket = std::max(0, bracket - 1);
        else if (bracket == 0 && QStringLiteral("dmyhsDMYHS").contains(c)) return true;
    }
    return false;
}

NumberKind kindOfFormat(int id, const QHash<int, QString> &customCodes)
{
    if ((id >= 14 && id <= 17) || id == 22)
        return NumberKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return NumberKind::Time;
    // The first custom format is a date when writers use it for one; other custom
    // formats (prices, percentages) stay numbers.
    if (id == 164 && isDateFormatCode(customCodes.value(id)))
        return NumberKind::Date;
    return NumberKind::Plain;
}

} // namespace

Result<XlsxStyles> XlsxStyles::read(const QByteArray &xmlBytes)
{
    XlsxStyles styles;
    QHash<int, QString> customCodes;
    std::vector<int> formatIds;
    QXmlStreamReader xml(xmlBytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("numFmt")) {
                const auto a = xml.attributes();
                customCodes.insert(XlsxXml::attribute(a, QLatin1String("numFmtId")).toInt(),
                                   XlsxXml::attribute(a, QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && name == QLatin1String("xf")) {
                formatIds.push_back(XlsxXml::attribute(xml.attributes(), QLatin1String("numFmtId")).toInt());
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        return Error{XlsxXml::error(QStringLiteral("xl/styles.xml"), xml)};
    for (int id : formatIds)
        styles.kindOfStyle.push_back(kindOfFormat(id, customCodes));
    return styles;
}
