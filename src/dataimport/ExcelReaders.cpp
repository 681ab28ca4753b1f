/*
 * Reads spreadsheet files into ExcelData records. readFile chooses by the file's ending: CSV and
 * workbooks are decoded here, while ".xls" is refused and has its own path through a request
 * function installed at start-up. Local reads return their result directly and use no widgets, as
 * the import page runs them on a worker thread; the XLS path answers through a callback.
 */
#include "ExcelImportPage.h"

#include "CsvParser.h"
#include "ExcelBudget.h"
#include "XlsxReader.h"

#include "model/I18n.h"
#include "model/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

ExcelImportPage::XlsParseRequest &xlsParseRequest()
{
    static ExcelImportPage::XlsParseRequest request;
    return request;
}

// The sense is reversed: an empty result means the file is open, a value is the reason it is not.
std::optional<Error> openToRead(QFile &file)
{
    if (file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Error{QStringLiteral("%1: %2").arg(file.fileName(), file.errorString())};
}

Result<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (auto error = openToRead(file))
        return *error;
    return file.readAll();
}

Result<ExcelData> readCsv(const QString &path)
{
    auto bytes = readAll(path);
    if (!bytes) {
        kLog(QStringLiteral("CSV decode exception => ") + bytes.error());
        return Error{bytes.error()};
    }
    ExcelBudget budget;
    auto rows = CsvParser::readRows(*bytes, budget);
    if (!rows) {
        kLog(QStringLiteral("CSV decode exception => ") + rows.error());
        return Error{rows.error()};
    }
    ExcelData data;
    // A CSV file has no sheets of its own, so its rows become a single sheet with a fixed name.
    data.sheets.push_back(ExcelSheet{QStringLiteral("Sheet1"), std::move(*rows)});
    return data;
}

Result<ExcelData> readXlsx(const QString &path)
{
    // Read where it lies: a copy of the whole file is as many fresh pages as a large
    // sheet's rows.
    QFile file(path);
    if (auto error = openToRead(file))
        return *error;
    auto sheets = XlsxReader::read(file, XlsxReader::Mode::Workbook);
    // A file over the budget is not tried again, since the second mode would read the same large
    // file.
    if (!sheets && ExcelBudget::isTooLarge(sheets.error()))
        return Error{sheets.error()};
    if (!sheets) {
        kLog(QStringLiteral("Excel decode exception => ") + sheets.error());
        kLog(QStringLiteral("excel打开失败，尝试使用SpreedSheet打开"));
        auto tables = XlsxReader::read(file, XlsxReader::Mode::Tables);
        // When both modes fail, the first error is returned, so the message shown to the user
        // explains why the workbook itself could not be read.
        if (!tables)
            return Error{sheets.error()};
        sheets = std::move(tables);
    }
    ExcelData data;
    data.sheets = std::move(*sheets);
    return data;
}

} // namespace

Result<ExcelData> ExcelImportPage::readFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return Error{QStringLiteral("%1: the file does not exist").arg(path)};
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".xls")))
        return Error{QStringLiteral("%1: XLS workbooks are read by the service").arg(path)};
    // Any other ending, or none, is tried as XLSX and fails there if the content does not fit.
    return lower.endsWith(QLatin1String(".csv")) ? readCsv(path) : readXlsx(path);
}

std::optional<ExcelData> ExcelImportPage::readExcelFromFile(const QString &path)
{
    auto data = readFile(path);
    if (!data) {
        kLog(QStringLiteral("readExcelFromFile failed => ") + data.error());
        return std::nullopt;
    }
    return std::move(*data);
}

void ExcelImportPage::setXlsParseRequest(XlsParseRequest request)
{
    xlsParseRequest() = std::move(request);
}

void ExcelImportPage::readXlsExcelFromServer(const QString &path, XlsCallback callback)
{
    const auto fail = [callback](const QString &message) {
        // Always later, so the caller sees one asynchronous answer whatever happens.
        QTimer::singleShot(0, [callback, message] { callback(std::nullopt, message); });
    };
    // Exactly 307200 bytes still pass; only a larger file is refused, before anything is sent.
    if (QFileInfo(path).size() > kXlsMaxBytes)
        return fail(I18n::tr(QStringLiteral("xlsLimitTip")));
    if (!xlsParseRequest())
        return fail(I18n::tr(QStringLiteral("toastFileReadFail")));
    // A null reply and one that cannot be turned into a record give the same general message, the
    // latter with its reason in the log. For an error of the service the code is dropped and its
    // message handed on.
    xlsParseRequest()(
        path,
        [callback](const Json &data) {
            if (data.is_null())
                return callback(std::nullopt, I18n::tr(QStringLiteral("toastFileReadFail")));
            auto record = ExcelData::fromJson(data);
            if (!record) {
                kLog(QStringLiteral("parseExcel reply => ") + record.error());
                return callback(std::nullopt, I18n::tr(QStringLiteral("toastFileReadFail")));
            }
            callback(std::move(*record), QString());
        },
        [callback](int, const QString &message) { callback(std::nullopt, message); });
}
