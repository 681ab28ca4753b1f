#include "CsvParser.h"

#include "ExcelBudget.h"

namespace {

constexpr const char *kNotUtf8 = "the file is not UTF-8 text";

// A worksheet holds no more rows than this, and neither does a file read as one.
constexpr qint64 kMaxRows = 1048576;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

Error errorAt(QByteArrayView text, qsizetype at, const QString &what)
{
    int line = 1;
    for (qsizetype i = 0; i < at && i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
            ++line;
    }
    return Error{QStringLiteral("line %1: %2").arg(line).arg(what)};
}

// Parses UTF-8 text: the syntax is all ASCII, so fields are cut from the bytes as they are.
// The sink takes each field (`field(QByteArrayView)`) and each row's end (`endRow()`), and may
// refuse either with an error that ends the parse.
template <typename Sink>
std::optional<Error> parseBytes(QByteArrayView text, Sink &sink)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    QByteArray quoted;

    // Each turn reads one field and what ends it: a comma, a line end or the end of text.
    while (true) {
        qsizetype j = i;
        while (j < n && isBlank(text[j]))
            ++j;
        QByteArrayView field;
        if (j < n && text[j] == '"') {
            ++j;
            quoted.resize(0);
            while (true) {
                const qsizetype q = text.sliced(j).indexOf('"');
                if (q < 0)
                    return errorAt(text, n, QStringLiteral("a quoted field is not closed"));
                quoted.append(text.sliced(j, q));
                j += q;
                if (j + 1 < n && text[j + 1] == '"') {
                    quoted.append('"');
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            while (j < n && isBlank(text[j]))
                ++j;
            if (j < n && text[j] != ',' && !isLineEnd(text[j]))
                return errorAt(text, j, QStringLiteral("unexpected text after a closing quote"));
            field = quoted;
        } else {
            // Blanks before a plain field belong to it.
            j = i;
            while (j < n && text[j] != ',' && text[j] != '"' && !isLineEnd(text[j]))
                ++j;
            if (j < n && text[j] == '"')
                return errorAt(text, j, QStringLiteral("a quote inside an unquoted field"));
            field = text.sliced(i, j - i);
        }
        if (auto error = sink.field(field))
            return error;

        if (j >= n)
            return sink.endRow();
        if (text[j] == ',') {
            i = j + 1;
            continue;
        }
        // A line end closes the row.
        if (text[j] == '\r' && j + 1 < n && text[j + 1] == '\n')
            ++j;
        ++j;
        if (auto error = sink.endRow())
            return error;
        if (j >= n)
            return std::nullopt;
        i = j;
    }
}

struct TextRows {
    CsvParser::Rows rows;
    std::vector<QString> row;

    std::optional<Error> field(QByteArrayView bytes)
    {
        row.push_back(QString::fromUtf8(bytes));
        return std::nullopt;
    }
    std::optional<Error> endRow()
    {
        rows.push_back(std::move(row));
        row = {};
        return std::nullopt;
    }
};

struct SheetRows {
    ExcelBudget &budget;
    std::vector<ExcelRow> rows;
    ExcelCellsWriter row;
    ExcelCellsBlocks blocks;
    qint64 cells = 0;

    std::optional<Error> field(QByteArrayView bytes)
    {
        if (!budget.fitsCells(++cells))
            return budget.addCells(cells, QStringLiteral("CSV"));
        if (auto error = budget.addText(bytes.size(), QStringLiteral("CSV")))
            return error;
        row.appendUtf8(bytes);
        return std::nullopt;
    }
    std::optional<Error> endRow()
    {
        if (qint64(rows.size()) >= kMaxRows)
            return Error{ExcelBudget::tooLargeMessage(QStringLiteral("CSV"),
                                                      QStringLiteral("the file has more than %1 rows").arg(kMaxRows))};
        rows.push_back(ExcelRow{blocks.store(row)});
        row.clear();
        return std::nullopt;
    }
};

// The text of valid UTF-8 without its byte-order mark; none for bytes that are not UTF-8.
std::optional<QByteArrayView> utf8Text(const QByteArray &bytes)
{
    QByteArrayView text(bytes);
    if (!text.isValidUtf8())
        return std::nullopt;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    return text;
}

} // namespace

Result<CsvParser::Rows> CsvParser::parse(const QString &text)
{
    TextRows sink;
    if (auto error = parseBytes(text.toUtf8(), sink))
        return *error;
    return std::move(sink.rows);
}

bool CsvParser::isNotUtf8(const QString &error) { return error == QLatin1String(kNotUtf8); }

Result<CsvParser::Rows> CsvParser::parseUtf8(const QByteArray &bytes)
{
    const auto text = utf8Text(bytes);
    if (!text)
        return Error{QString::fromLatin1(kNotUtf8)};
    TextRows sink;
    if (auto error = parseBytes(*text, sink))
        return *error;
    return std::move(sink.rows);
}

Result<std::vector<ExcelRow>> CsvParser::readRows(const QByteArray &bytes, ExcelBudget &budget)
{
    const auto text = utf8Text(bytes);
    if (!text)
        return Error{QString::fromLatin1(kNotUtf8)};
    SheetRows sink{budget, {}, {}, ExcelCellsBlocks(), 0};
    if (auto error = parseBytes(*text, sink))
        return *error;
    if (auto error = budget.addCells(sink.cells, QStringLiteral("CSV")))
        return *error;
    return std::move(sink.rows);
}
