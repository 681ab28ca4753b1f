#include "XlsxSharedStrings.h"

#include "ExcelBudget.h"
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
                return tooLarge();
        }
    }
    if (xml.hasError())
        return Error{XlsxXml::error(QStringLiteral("xl/sharedStrings.xml"), xml)};
    strings->bytes.squeeze();
    strings->starts.shrink_to_fit();
    return Strings(std::move(strings));
}

std::optional<Result<XlsxSharedStrings::Strings>> XlsxSharedStrings::scan(QIODevice &part, qsizetype pieceBytes)
{
    auto strings = std::make_shared<ExcelSharedStrings>();
    XlsxSharedStringScanner scanner(*strings);
    std::optional<Error> error;
    QByteArray buffer;
    qsizetype kept = 0; // bytes of unfinished markup or text carried into the next piece
    for (;;) {
        const qsizetype want = std::max(pieceBytes, kept);
        buffer.resize(kept + want);
        qsizetype got = 0;
        bool last = false;
        while (got < want) {
            const qint64 n = part.read(buffer.data() + kept + got, want - got);
            if (n <= 0) {
                last = true;
                break;
            }
            got += qsizetype(n);
        }
        buffer.resize(kept + got);
        const char *consumed = nullptr;
        const auto outcome = scanner.scan(buffer.constData(), buffer.constData() + buffer.size(), last, consumed, error);
        if (outcome == XlsxSharedStringScanner::Outcome::general)
            return std::nullopt;
        if (outcome == XlsxSharedStringScanner::Outcome::done) {
            if (error)
                return Result<Strings>(*error);
            strings->bytes.squeeze();
            strings->starts.shrink_to_fit();
            return Result<Strings>(Strings(std::move(strings)));
        }
        kept = buffer.constData() + buffer.size() - consumed;
        memmove(buffer.data(), consumed, size_t(kept));
    }
}
