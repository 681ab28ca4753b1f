#include "XlsxSharedStrings.h"

#include "ExcelBudget.h"
#include "XlsxXml.h"

Result<XlsxSharedStrings::Strings> XlsxSharedStrings::read(QXmlStreamReader &xml)
{
    auto strings = std::make_shared<ExcelSharedStrings>();
    QString current;
    bool inItem = false;
    // Any error ends the read: after a premature end the reader asks the part for more, and
    // the inflater of a damaged part never says it is at its end.
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (inItem && (name == QLatin1String("rPh") || name == QLatin1String("phoneticPr"))) {
                xml.skipCurrentElement(); // phonetic guides are not part of the text
            } else if (inItem && name == QLatin1String("t")) {
                current += xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("si")) {
            strings->append(current.toUtf8());
            inItem = false;
            if (strings->bytes.size() > ExcelBudget::kMaxTextBytes)
                return Error{ExcelBudget::tooLargeMessage(
                    QStringLiteral("xl/sharedStrings.xml"),
                    QStringLiteral("the shared strings come to more than %1 bytes").arg(ExcelBudget::kMaxTextBytes))};
        }
    }
    if (xml.hasError())
        return Error{XlsxXml::error(QStringLiteral("xl/sharedStrings.xml"), xml)};
    strings->bytes.squeeze();
    strings->starts.shrink_to_fit();
    return Strings(std::move(strings));
}
