#include "XlsxReader.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

namespace {

// A damaged or hostile archive must not make us allocate without bound.
constexpr qint64 kMaxPartBytes = qint64(1) << 30;
constexpr qint64 kMsPerDay = 86400000;

struct Archive {
    QuaZip &zip;

    // The part's bytes; none when the archive has no such part.
    Result<std::optional<QByteArray>> part(const QString &name) const
    {
        if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
            return std::optional<QByteArray>();
        QuaZipFileInfo64 info;
        if (zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > kMaxPartBytes)
            return Error{QStringLiteral("the part %1 is too large").arg(name)};
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return Error{QStringLiteral("the part %1 cannot be read").arg(name)};
        QByteArray bytes = file.readAll();
        const bool crcOk = file.getZipError() == UNZ_OK;
        file.close();
        if (!crcOk || file.getZipError() != UNZ_OK)
            return Error{QStringLiteral("the part %1 is damaged").arg(name)};
        return std::optional<QByteArray>(std::move(bytes));
    }
};

QString xmlError(const QString &part, const QXmlStreamReader &xml)
{
    return QStringLiteral("%1, line %2: %3").arg(part).arg(xml.lineNumber()).arg(xml.errorString());
}

// "xl/worksheets/sheet1.xml" from a relationship target of the workbook part.
QString resolveTarget(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList parts = QStringLiteral("xl").split(QLatin1Char('/'));
    for (const QString &p : target.split(QLatin1Char('/'))) {
        if (p == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!p.isEmpty() && p != QLatin1String("."))
            parts << p;
    }
    return parts.join(QLatin1Char('/'));
}

QStringView attr(const QXmlStreamAttributes &attrs, QLatin1String name)
{
    for (const auto &a : attrs)
        if (a.name() == name)
            return a.value();
    return {};
}

Result<std::vector<QString>> readSharedStrings(const QByteArray &xmlBytes)
{
    std::vector<QString> strings;
    QXmlStreamReader xml(xmlBytes);
    QString current;
    bool inItem = false;
    while (!xml.atEnd()) {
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
            strings.push_back(current);
            inItem = false;
        }
    }
    if (xml.hasError())
        return Error{xmlError(QStringLiteral("xl/sharedStrings.xml"), xml)};
    return strings;
}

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

enum class NumberKind { Plain, Date, Time };

struct Styles {
    std::vector<NumberKind> kindOfStyle; // by cell style index
};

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

Result<Styles> readStyles(const QByteArray &xmlBytes)
{
    Styles styles;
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
                customCodes.insert(attr(a, QLatin1String("numFmtId")).toInt(),
                                   attr(a, QLatin1String("formatCode")).toString());
            } else if (name == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && name == QLatin1String("xf")) {
                formatIds.push_back(attr(xml.attributes(), QLatin1String("numFmtId")).toInt());
                xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        return Error{xmlError(QStringLiteral("xl/styles.xml"), xml)};
    for (int id : formatIds)
        styles.kindOfStyle.push_back(kindOfFormat(id, customCodes));
    return styles;
}

struct SheetRef {
    QString name;
    QString part;
};

struct WorkbookInfo {
    std::vector<SheetRef> sheets;
    bool date1904 = false;
};

Result<WorkbookInfo> readWorkbook(const Archive &archive)
{
    auto relsPart = archive.part(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (!relsPart)
        return Error{relsPart.error()};
    auto bookPart = archive.part(QStringLiteral("xl/workbook.xml"));
    if (!bookPart)
        return Error{bookPart.error()};
    if (!*bookPart || !*relsPart)
        return Error{QStringLiteral("the archive holds no workbook")};

    QHash<QString, QString> targets;
    {
        QXmlStreamReader xml(**relsPart);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
                const auto a = xml.attributes();
                targets.insert(attr(a, QLatin1String("Id")).toString(),
                               resolveTarget(attr(a, QLatin1String("Target")).toString()));
            }
        }
        if (xml.hasError())
            return Error{xmlError(QStringLiteral("xl/_rels/workbook.xml.rels"), xml)};
    }

    WorkbookInfo info;
    QXmlStreamReader xml(**bookPart);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView v = attr(xml.attributes(), QLatin1String("date1904"));
            info.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            const auto a = xml.attributes();
            QString relId;
            for (const auto &at : a)
                if (at.name() == QLatin1String("id") && !at.namespaceUri().isEmpty())
                    relId = at.value().toString();
            const QString part = targets.value(relId);
            if (part.isEmpty())
                return Error{QStringLiteral("the sheet \"%1\" has no part").arg(attr(a, QLatin1String("name")))};
            info.sheets.push_back({attr(a, QLatin1String("name")).toString(), part});
        }
    }
    if (xml.hasError())
        return Error{xmlError(QStringLiteral("xl/workbook.xml"), xml)};
    return info;
}

// "BC12" to the 0-based column 54; -1 when the reference has no column letters.
int columnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c >= 'A' && c <= 'Z') col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z') col = col * 26 + (c - 'a' + 1);
        else break;
        if (col > 16384)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

int rowOfRef(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok ? r - 1 : -1;
}

struct SheetContext {
    const std::vector<QString> &strings;
    const Styles &styles;
    bool date1904;
    XlsxReader::Mode mode;
};

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// A sheet whose used range (rows to the last value times columns to the last value) is
// larger than this is refused: the grid and the data pages could not hold it.
constexpr qint64 kMaxSheetCells = 10'000'000;

Result<std::vector<ExcelRow>> readSheet(const QString &partName, const QByteArray &xmlBytes,
                                        const SheetContext &ctx)
{
    std::vector<ExcelRow> rows;
    int lastRow = -1;   // last row that holds a value
    int width = 0;      // used columns
    int rowIndex = -1;
    QXmlStreamReader xml(xmlBytes);

    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            const QStringView r = attr(xml.attributes(), QLatin1String("r"));
            bool ok = false;
            const int n = r.toInt(&ok);
            rowIndex = ok ? n - 1 : rowIndex + 1;
            if (rowIndex < 0 || rowIndex >= kMaxRows)
                return Error{QStringLiteral("%1: a row number is out of range").arg(partName)};
            continue;
        }
        if (name != QLatin1String("c"))
            continue;

        const auto a = xml.attributes();
        const QStringView ref = attr(a, QLatin1String("r"));
        int row = rowIndex < 0 ? 0 : rowIndex;
        int col;
        if (!ref.isEmpty()) {
            col = columnOf(ref);
            const int refRow = rowOfRef(ref);
            if (refRow >= 0)
                row = refRow;
        } else {
            col = (row < int(rows.size())) ? int(rows[row].rowCells.size()) : 0;
        }
        if (col < 0 || col >= kMaxColumns || row >= kMaxRows)
            return Error{QStringLiteral("%1: the cell reference \"%2\" is not valid").arg(partName, ref)};
        const QStringView type = attr(a, QLatin1String("t"));
        const QStringView styleText = attr(a, QLatin1String("s"));
        const int style = styleText.isEmpty() ? -1 : styleText.toInt();

        std::optional<QString> value, formula, inlineText;
        while (xml.readNextStartElement()) {
            const QStringView child = xml.name();
            if (child == QLatin1String("v")) {
                value = xml.readElementText();
            } else if (child == QLatin1String("f")) {
                formula = xml.readElementText();
            } else if (child == QLatin1String("is")) {
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("t") && !inlineText)
                        inlineText = xml.readElementText();
                    else if (xml.name() == QLatin1String("r")) {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == QLatin1String("t") && !inlineText)
                                inlineText = xml.readElementText();
                            else
                                xml.skipCurrentElement();
                        }
                    } else
                        xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        if (xml.hasError())
            break;

        std::optional<QString> text;
        if (type == QLatin1String("s")) {
            if (value) {
                bool ok = false;
                const qsizetype index = value->trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qsizetype(ctx.strings.size()))
                    return Error{QStringLiteral("%1: the cell %2 names a missing shared string").arg(partName, ref)};
                text = ctx.strings[size_t(index)];
            }
        } else if (type == QLatin1String("inlineStr")) {
            text = inlineText.value_or(QString());
        } else if (type == QLatin1String("b")) {
            if (value)
                text = value->trimmed() == QLatin1String("1") ? QStringLiteral("true") : QStringLiteral("false");
        } else if (type == QLatin1String("e") || type == QLatin1String("str")) {
            if (value)
                text = *value;
        } else if (value) {
            // Shared formulas write their text once; the cells that reuse it show the result.
            if (ctx.mode == XlsxReader::Mode::Workbook && formula && !formula->isEmpty()) {
                text = *formula;
            } else {
                const NumberKind kind = (style >= 0 && style < int(ctx.styles.kindOfStyle.size()))
                    ? ctx.styles.kindOfStyle[size_t(style)] : NumberKind::Plain;
                bool ok = false;
                const double days = kind == NumberKind::Plain ? 0 : value->toDouble(&ok);
                if (kind == NumberKind::Date && ok)
                    text = XlsxReader::dateText(days, ctx.date1904);
                else if (kind == NumberKind::Time && ok)
                    text = XlsxReader::timeText(days);
                else
                    text = XlsxReader::numberText(*value);
            }
        }
        if (!text)
            continue;

        const qint64 extent = qint64(std::max(lastRow, row) + 1) * std::max(width, col + 1);
        if (extent > kMaxSheetCells)
            return Error{XlsxReader::tooLargeMessage(partName, kMaxSheetCells)};
        if (row >= int(rows.size()))
            rows.resize(size_t(row) + 1);
        auto &cells = rows[size_t(row)].rowCells;
        if (col >= int(cells.size()))
            cells.resize(size_t(col) + 1);
        cells[size_t(col)] = std::move(text);
        lastRow = std::max(lastRow, row);
        width = std::max(width, col + 1);
    }
    if (xml.hasError())
        return Error{xmlError(partName, xml)};

    rows.resize(size_t(lastRow + 1));
    // Rows that hold a value span every used column, as the grid shows them; blank rows hold
    // no cells at all, so a sheet costs what it holds. The first row spans them too: a
    // re-read looks its columns up there.
    for (ExcelRow &r : rows)
        if (!r.rowCells.empty())
            r.rowCells.resize(size_t(width));
    if (!rows.empty())
        rows.front().rowCells.resize(size_t(width));
    return rows;
}

// Digits with an optional sign; a regular expression per cell is most of a large sheet's read.
bool isPlainInteger(QStringView s)
{
    qsizetype i = !s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    return true;
}

int partNumber(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)\\.xml$"));
    const auto m = digits.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

} // namespace

QString XlsxReader::tooLargeMessage(const QString &part, qint64 cells)
{
    return QStringLiteral("%1 %2: the used range spans more than %3 cells").arg(QLatin1String(kTooLargeTag), part).arg(cells);
}

bool XlsxReader::isTooLarge(const QString &error) { return error.startsWith(QLatin1String(kTooLargeTag)); }

QString XlsxReader::numberText(const QString &stored)
{
    const QString s = stored.trimmed();
    if (isPlainInteger(s)) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        return ok ? QString::number(v) : s;
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return s;
    char buf[64];
    const double mag = std::fabs(v);
    std::to_chars_result res;
    if (mag != 0 && (mag < 1e-6 || mag >= 1e21))
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    else
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    QString out = QString::fromLatin1(buf, res.ptr - buf);
    if (!out.contains(QLatin1Char('.')) && !out.contains(QLatin1Char('e')))
        out += QStringLiteral(".0");
    return out;
}

QString XlsxReader::dateText(double days, bool date1904)
{
    const qint64 ms = qint64(std::llround(days * double(kMsPerDay)));
    qint64 dayPart = ms / kMsPerDay;
    qint64 rest = ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --dayPart;
    }
    // Wall-clock arithmetic: a day count names a local date and time, whatever the zone.
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDate date = base.addDays(dayPart);
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(rest));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
        + time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString XlsxReader::timeText(double days)
{
    qint64 ms = qint64(std::llround(days * double(kMsPerDay))) % kMsPerDay;
    if (ms < 0)
        ms += kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HH:mm:ss"));
}

Result<std::vector<ExcelRow>> XlsxReader::readSheetParts(const QByteArray &sheet, const QByteArray &sharedStrings,
                                                          const QByteArray &styles, Mode mode)
{
    std::vector<QString> strings;
    if (!sharedStrings.isEmpty()) {
        auto read = readSharedStrings(sharedStrings);
        if (!read)
            return Error{read.error()};
        strings = std::move(*read);
    }
    Styles formats;
    if (!styles.isEmpty()) {
        auto read = readStyles(styles);
        if (!read)
            return Error{read.error()};
        formats = std::move(*read);
    }
    return readSheet(QStringLiteral("xl/worksheets/sheet1.xml"), sheet, SheetContext{strings, formats, false, mode});
}

Result<std::vector<ExcelSheet>> XlsxReader::read(const QByteArray &bytes, Mode mode)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return Error{QStringLiteral("the file is not an XLSX workbook (no ZIP archive)")};
    const Archive archive{zip};

    std::vector<QString> strings;
    if (auto part = archive.part(QStringLiteral("xl/sharedStrings.xml")); !part) {
        return Error{part.error()};
    } else if (*part) {
        auto read = readSharedStrings(**part);
        if (!read)
            return Error{read.error()};
        strings = std::move(*read);
    }
    Styles styles;
    if (auto part = archive.part(QStringLiteral("xl/styles.xml")); !part) {
        return Error{part.error()};
    } else if (*part) {
        auto read = readStyles(**part);
        if (!read)
            return Error{read.error()};
        styles = std::move(*read);
    }

    WorkbookInfo book;
    if (mode == Mode::Workbook) {
        auto info = readWorkbook(archive);
        if (!info)
            return Error{info.error()};
        book = std::move(*info);
    } else {
        QStringList parts;
        for (const QString &name : zip.getFileNameList())
            if (name.startsWith(QLatin1String("xl/worksheets/"), Qt::CaseInsensitive)
                && name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
                && !name.mid(14).contains(QLatin1Char('/')))
                parts << name;
        std::sort(parts.begin(), parts.end(), [](const QString &l, const QString &r) {
            return partNumber(l) != partNumber(r) ? partNumber(l) < partNumber(r) : l < r;
        });
        if (parts.isEmpty())
            return Error{QStringLiteral("the archive holds no worksheet")};
        for (const QString &p : parts)
            book.sheets.push_back({p.section(QLatin1Char('/'), -1).chopped(4), p});
    }

    const SheetContext ctx{strings, styles, book.date1904, mode};
    std::vector<ExcelSheet> sheets;
    for (const SheetRef &ref : book.sheets) {
        auto part = archive.part(ref.part);
        if (!part)
            return Error{part.error()};
        if (!*part)
            return Error{QStringLiteral("the sheet \"%1\" is missing from the archive").arg(ref.name)};
        auto rows = readSheet(ref.part, **part, ctx);
        if (!rows)
            return Error{rows.error()};
        sheets.push_back(ExcelSheet{ref.name, std::move(*rows)});
    }
    return sheets;
}
