#include "XlsxSharedStrings.h"

#include "ExcelBudget.h"
#include "XlsxCellText.h"
#include "XlsxMarkupCheck.h"
#include "XlsxSharedStringScanner.h"
#include "XlsxXml.h"

#include <algorithm>
#include <cstring>

Error XlsxSharedStrings::tooLarge()
{
    return Error{ExcelBudget::tooLargeMessage(
        QStringLiteral("xl/sharedStrings.xml"),
        QStringLiteral("the shared strings come to more than %1 bytes").arg(ExcelBudget::kMaxTextBytes))};
}

Result<XlsxSharedStrings::Strings> XlsxSharedStrings::read(QIODevice &part)
{
    const QString partName = QStringLiteral("xl/sharedStrings.xml");
    XlsxCheckedPart checked(part, partName);
    checked.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&checked);
    auto strings = std::make_shared<ExcelSharedStrings>();
    QString current;
    bool inItem = false;
    // Any error ends the read: after a premature end the reader asks the part for more, and
    // the inflater of a damaged part never says it is at its end.
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = XlsxXml::readNext(xml);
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
            QByteArray text = current.toUtf8();
            XlsxCellText::decodeEscapes(text);
            strings->append(text);
            inItem = false;
            if (strings->bytes.size() > ExcelBudget::kMaxTextBytes)
                return tooLarge();
        }
    }
    if (checked.refusal())
        return *checked.refusal();
    if (xml.hasError())
        return Error{XlsxXml::error(partName, xml)};
    strings->bytes.squeeze();
    strings->starts.shrink_to_fit();
    return Strings(std::move(strings));
}

Result<XlsxSharedStrings::Strings> XlsxSharedStrings::scan(QIODevice &part, qsizetype pieceBytes)
{
    auto strings = std::make_shared<ExcelSharedStrings>();
    // The strings are no longer than the part: room made once is touched only as they fill it,
    // where growing it would copy what it holds.
    const qsizetype partBytes = std::max<qsizetype>(part.size(), 0);
    strings->bytes.reserve(std::min<qsizetype>(partBytes, ExcelBudget::kMaxTextBytes));
    XlsxSharedStringScanner scanner(*strings, partBytes);
    if (auto error = scanner.scanPart(part, pieceBytes))
        return *error;
    strings->bytes.squeeze();
    strings->starts.shrink_to_fit();
    return Strings(std::move(strings));
}
