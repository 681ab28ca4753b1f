#include "XlsxReader.h"

#include "ExcelBudget.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace {

// A damaged or hostile archive must not make us allocate without bound: worksheet parts are
// read piece by piece, the parts read whole are no larger than the texts a file may hold.
constexpr qint64 kMaxPartBytes = qint64(1) << 30;
constexpr qint64 kMaxWholePartBytes = ExcelBudget::kMaxTextBytes;
constexpr qint64 kMsPerDay = 86400000;

struct Archive {
    QuaZip &zip;

    // The part's bytes; none when the archive has no such part.
    Result<std::optional<QByteArray>> part(const QString &name) const
    {
        auto file = open(name, kMaxWholePartBytes);
        if (!file)
            return Error{file.error()};
        if (!*file)
            return std::optional<QByteArray>();
        QByteArray bytes = (*file)->readAll();
        if (auto damage = finish(**file, name))
            return *damage;
        return std::optional<QByteArray>(std::move(bytes));
    }

    // The part opened to be read piece by piece; none when the archive has no such part.
    Result<std::unique_ptr<QuaZipFile>> open(const QString &name, qint64 maxBytes = kMaxPartBytes) const
    {
        if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
            return std::unique_ptr<QuaZipFile>();
        // The inflater stops at the size the archive states, so the stated size bounds the part.
        QuaZipFileInfo64 info;
        if (zip.getCurrentFileInfo(&info) && qint64(info.uncompressedSize) > maxBytes)
            return Error{ExcelBudget::tooLargeMessage(name, QStringLiteral("the part is larger than %1 bytes").arg(maxBytes))};
        auto file = std::make_unique<QuaZipFile>(&zip);
        if (!file->open(QIODevice::ReadOnly))
            return Error{QStringLiteral("the part %1 cannot be read").arg(name)};
        return file;
    }

    // Reads what is left of an opened part and closes it; an error when it did not arrive whole.
    static std::optional<Error> finish(QuaZipFile &file, const QString &name)
    {
        char rest[16384];
        while (file.read(rest, sizeof rest) > 0) {
        }
        // A part whose compressed bytes end before the size the archive states is cut short.
        const bool whole = file.getZipError() == UNZ_OK && file.atEnd();
        file.close();
        if (!whole || file.getZipError() != UNZ_OK)
            return Error{QStringLiteral("the part %1 is damaged").arg(name)};
        return std::nullopt;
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

using SharedStrings = std::shared_ptr<const ExcelSharedStrings>;

// The strings are held once, however many cells show them; what they hold counts against the
// file's texts.
Result<SharedStrings> readSharedStrings(QXmlStreamReader &xml)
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
        return Error{xmlError(QStringLiteral("xl/sharedStrings.xml"), xml)};
    strings->bytes.squeeze();
    strings->starts.shrink_to_fit();
    return SharedStrings(std::move(strings));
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

// Up to nine digits and nothing else, as references, styles and indexes are written.
std::optional<int> plainCount(QByteArrayView s)
{
    if (s.isEmpty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// A reference as writers give it (column letters, then row digits): the column and the row,
// both from 0; other forms take the general way.
std::optional<std::pair<int, int>> plainReference(QByteArrayView ref)
{
    qsizetype i = 0;
    int col = 0;
    for (; i < ref.size() && i < 3; ++i) {
        const char c = ref[i];
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
    }
    if (i == 0 || i == ref.size() || ref.size() - i > 7)
        return std::nullopt;
    const auto row = plainCount(ref.sliced(i));
    if (!row)
        return std::nullopt;
    return std::pair(col > 16384 ? -1 : col - 1, *row - 1);
}

// The text of short ASCII texts (references, numbers) in a buffer kept between calls, so that
// reading them costs no allocation; other bytes are decoded as UTF-8.
QStringView widened(QByteArrayView bytes, QString &buffer)
{
    if (!std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        buffer = QString::fromUtf8(bytes);
        return buffer;
    }
    buffer.resize(bytes.size());
    QChar *out = buffer.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QLatin1Char(bytes[i]);
    return buffer;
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

// The number texts below append their UTF-8 form, so that a cell's text goes into its row
// without a text object of its own.
void appendDoubleText(double v, QByteArray &out)
{
    char buf[64];
    const double mag = std::fabs(v);
    std::to_chars_result res;
    if (mag != 0 && (mag < 1e-6 || mag >= 1e21))
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    else
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    const QByteArrayView text(buf, res.ptr - buf);
    out.append(text);
    if (!text.contains('.') && !text.contains('e'))
        out.append(".0");
}

void appendNumberText(QStringView stored, QByteArray &out)
{
    const QStringView s = stored.trimmed();
    if (isPlainInteger(s)) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (!ok) {
            out += s.toUtf8();
            return;
        }
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        out.append(buf, res.ptr - buf);
        return;
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        out += s.toUtf8();
        return;
    }
    appendDoubleText(v, out);
}

// A number in the one form writers store it in (an optional minus, digits, an optional
// fraction and exponent), read straight from its bytes; anything else takes the general way,
// which gives the same text for these forms.
bool isPlainDecimal(QByteArrayView s, bool &integral)
{
    qsizetype i = !s.isEmpty() && s[0] == '-' ? 1 : 0;
    const auto digits = [&s, &i] {
        const qsizetype from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    integral = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        integral = false;
        if (!digits())
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        integral = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == s.size();
}

// The value of a text isPlainDecimal took.
std::optional<double> decimalValue(QByteArrayView s)
{
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> plainDouble(QByteArrayView s)
{
    bool integral = false;
    return isPlainDecimal(s, integral) ? decimalValue(s) : std::nullopt;
}

void appendNumberBytes(QByteArrayView stored, QByteArray &out, QString &wide)
{
    bool integral = false;
    if (isPlainDecimal(stored, integral)) {
        if (integral) {
            const bool negative = stored[0] == '-';
            const QByteArrayView digits = stored.sliced(negative ? 1 : 0);
            // A whole number comes back as it is written unless it has leading zeros, is a
            // negative zero or could pass 64 bits.
            if (digits.size() <= 18 && (digits[0] != '0' || (digits.size() == 1 && !negative))) {
                out.append(stored);
                return;
            }
        } else if (const auto v = decimalValue(stored)) {
            appendDoubleText(*v, out);
            return;
        }
    }
    appendNumberText(widened(stored, wide), out);
}

void appendDateText(double days, bool date1904, QByteArray &out)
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
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        out += (date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
                + time.toString(QStringLiteral("HH:mm:ss.zzz"))).toUtf8();
        return;
    }
    // Written by hand: the general date formatter is most of a date column's read.
    char buf[23];
    const auto put = [&buf](int at, int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            buf[at + i] = char('0' + value % 10);
    };
    put(0, date.year(), 4);
    buf[4] = '-';
    put(5, date.month(), 2);
    buf[7] = '-';
    put(8, date.day(), 2);
    buf[10] = 'T';
    put(11, time.hour(), 2);
    buf[13] = ':';
    put(14, time.minute(), 2);
    buf[16] = ':';
    put(17, time.second(), 2);
    buf[19] = '.';
    put(20, time.msec(), 3);
    out.append(buf, sizeof buf);
}

void appendTimeText(double days, QByteArray &out)
{
    qint64 ms = qint64(std::llround(days * double(kMsPerDay))) % kMsPerDay;
    if (ms < 0)
        ms += kMsPerDay;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
    out.append(buf, n);
}

struct SheetContext {
    const SharedStrings &strings;
    const Styles &styles;
    bool date1904;
    XlsxReader::Mode mode;
    // Counts what the sheets read so far expand to; a sheet's used range (rows to the last
    // value times columns to the last value) counts as its cells.
    ExcelBudget &budget;
};

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// One cell as a sheet part writes it, before its value becomes text: UTF-8 bytes that stay
// valid until the cell is added.
struct CellRecord {
    QByteArrayView ref;
    QByteArrayView type;
    QByteArrayView style;
    std::optional<QByteArrayView> value, formula, inlineText;
};

// The cells of a row while it is being filled, in buffers kept from row to row.
class OpenRow {
public:
    void clear() { _count = 0; }
    size_t size() const { return _count; }

    // The cell's text, emptied; cells skipped before it are absent.
    QByteArray &cell(int col)
    {
        const size_t c = claim(col);
        _kind[c] = kText;
        _texts[c].resize(0);
        return _texts[c];
    }

    void sharedCell(int col, size_t index)
    {
        const size_t c = claim(col);
        _kind[c] = kShared;
        _shared[c] = index;
    }

    void load(const ExcelCells &cells)
    {
        clear();
        int col = 0;
        for (auto it = cells.begin(); it != cells.end(); ++it, ++col) {
            if (const auto index = it.sharedIndex()) {
                sharedCell(col, *index);
            } else if (const auto bytes = it.bytes()) {
                cell(col).append(*bytes);
            } else {
                claim(col);
            }
        }
    }

    // Into a row of exactly the size it needs; rows that show shared strings hold them.
    void storeInto(ExcelCells &cells, const SharedStrings &strings) const
    {
        qsizetype bytes = 0;
        bool shares = false;
        for (size_t i = 0; i < _count; ++i) {
            if (_kind[i] == kText)
                bytes += ExcelCells::storedSize(_texts[i].size());
            else if (_kind[i] == kShared) {
                bytes += ExcelCells::storedSharedSize(_shared[i]);
                shares = true;
            } else
                ++bytes;
        }
        cells = ExcelCells();
        cells.reserveBytes(bytes);
        if (shares)
            cells.setSharedStrings(strings);
        for (size_t i = 0; i < _count; ++i) {
            if (_kind[i] == kText)
                cells.appendUtf8(_texts[i]);
            else if (_kind[i] == kShared)
                cells.appendShared(_shared[i]);
            else
                cells.appendAbsent();
        }
    }

private:
    enum : char { kAbsent, kText, kShared };

    size_t claim(int col)
    {
        const size_t c = size_t(col);
        if (c >= _texts.size()) {
            _texts.resize(c + 1);
            _kind.resize(c + 1);
            _shared.resize(c + 1);
        }
        for (size_t i = _count; i < c; ++i)
            _kind[i] = kAbsent;
        _count = std::max(_count, c + 1);
        _kind[c] = kAbsent;
        return c;
    }

    std::vector<QByteArray> _texts;
    std::vector<char> _kind;
    std::vector<size_t> _shared;
    size_t _count = 0;
};

// Collects the cells of one sheet into rows; shared by both scanners so they cannot differ
// in what a cell means.
class SheetBuilder {
public:
    SheetBuilder(const QString &partName, const SheetContext &ctx) : _part(partName), _ctx(ctx) {}

    std::optional<Error> startRow(QByteArrayView r)
    {
        bool ok = false;
        const auto plain = plainCount(r);
        ok = bool(plain);
        const int n = plain ? *plain : r.isEmpty() ? 0 : widened(r, _wideRef).toInt(&ok);
        _rowIndex = ok ? n - 1 : _rowIndex + 1;
        if (_rowIndex < 0 || _rowIndex >= kMaxRows)
            return Error{QStringLiteral("%1: a row number is out of range").arg(_part)};
        return std::nullopt;
    }

    std::optional<Error> addCell(const CellRecord &cell)
    {
        int row = _rowIndex < 0 ? 0 : _rowIndex;
        int col;
        if (cell.ref.isEmpty()) {
            col = int(cellsOf(row));
        } else if (const auto plain = plainReference(cell.ref)) {
            col = plain->first;
            if (plain->second >= 0)
                row = plain->second;
        } else {
            const QStringView ref = widened(cell.ref, _wideRef);
            col = columnOf(ref);
            const int refRow = rowOfRef(ref);
            if (refRow >= 0)
                row = refRow;
        }
        if (col < 0 || col >= kMaxColumns || row >= kMaxRows)
            return Error{QStringLiteral("%1: the cell reference \"%2\" is not valid").arg(_part, QString::fromUtf8(cell.ref))};
        const auto plainStyle = plainCount(cell.style);
        const int style = plainStyle ? *plainStyle : cell.style.isEmpty() ? -1 : widened(cell.style, _wideValue).toInt();
        const QByteArrayView type = cell.type;
        const auto &value = cell.value;

        // Every kind but an inline string needs its value to show anything.
        if (type != "inlineStr" && !value)
            return std::nullopt;
        qsizetype stringIndex = -1;
        if (type == "s") {
            bool ok = false;
            const auto plain = plainCount(*value);
            ok = bool(plain);
            stringIndex = plain ? *plain : widened(*value, _wideValue).trimmed().toLongLong(&ok);
            if (!ok || stringIndex < 0 || !_ctx.strings || size_t(stringIndex) >= _ctx.strings->size())
                return Error{QStringLiteral("%1: the cell %2 names a missing shared string").arg(_part, QString::fromUtf8(cell.ref))};
        }
        const qint64 extent = qint64(std::max(_lastRow, row) + 1) * std::max(_width, col + 1);
        if (!_ctx.budget.fitsCells(extent))
            return Error{XlsxReader::tooLargeMessage(_part, ExcelBudget::kMaxCells)};

        if (type == "s") {
            // The row refers to the string; the file's texts count it at every cell.
            if (auto error = _ctx.budget.addText(_ctx.strings->at(size_t(stringIndex)).size(), _part))
                return error;
            rowToFill(row).sharedCell(col, size_t(stringIndex));
            _lastRow = std::max(_lastRow, row);
            _width = std::max(_width, col + 1);
            return std::nullopt;
        }
        // The text goes straight into the row's cell.
        QByteArray &out = rowToFill(row).cell(col);
        if (type == "inlineStr") {
            if (cell.inlineText)
                out.append(*cell.inlineText);
        } else if (type == "b") {
            out.append(widened(*value, _wideValue).trimmed() == QLatin1String("1") ? "true" : "false");
        } else if (type == "e" || type == "str") {
            out.append(*value);
        } else if (_ctx.mode == XlsxReader::Mode::Workbook && cell.formula && !cell.formula->isEmpty()) {
            // Shared formulas write their text once; the cells that reuse it show the result.
            out.append(*cell.formula);
        } else {
            const NumberKind kind = (style >= 0 && style < int(_ctx.styles.kindOfStyle.size()))
                ? _ctx.styles.kindOfStyle[size_t(style)] : NumberKind::Plain;
            bool ok = false;
            double days = 0;
            if (kind != NumberKind::Plain) {
                if (const auto plain = plainDouble(*value)) {
                    days = *plain;
                    ok = true;
                } else {
                    days = widened(*value, _wideValue).toDouble(&ok);
                }
            }
            if (kind == NumberKind::Date && ok)
                appendDateText(days, _ctx.date1904, out);
            else if (kind == NumberKind::Time && ok)
                appendTimeText(days, out);
            else
                appendNumberBytes(*value, out, _wideValue);
        }
        if (auto error = _ctx.budget.addText(out.size(), _part))
            return error;
        _lastRow = std::max(_lastRow, row);
        _width = std::max(_width, col + 1);
        return std::nullopt;
    }

    Result<std::vector<ExcelRow>> finish()
    {
        if (auto error = _ctx.budget.addCells(qint64(_lastRow + 1) * _width, _part))
            return *error;
        closeOpenRow();
        for (const auto &[index, cells] : _reopened)
            cells.storeInto(_rows[size_t(index)].rowCells, _ctx.strings);
        _reopened.clear();
        _rows.resize(size_t(_lastRow + 1));
        // Rows that hold a value span every used column, as the grid shows them; blank rows
        // hold no cells at all, so a sheet costs what it holds. The first row spans them too:
        // a re-read looks its columns up there.
        for (size_t i = 0; i < _rows.size(); ++i) {
            ExcelCells &cells = _rows[i].rowCells;
            if ((i == 0 || !cells.empty()) && cells.size() < size_t(_width)) {
                cells.padTo(size_t(_width));
                cells.squeeze();
            }
        }
        return std::move(_rows);
    }

private:
    // Cells come row by row: the row being filled is kept open and stored whole when the
    // next one starts. A cell for a row stored before reopens it until the end, so a part
    // that jumps between rows costs no more than one copy of each row.
    OpenRow &rowToFill(int row)
    {
        if (row == _openIndex)
            return _open;
        if (auto it = _reopened.find(row); it != _reopened.end())
            return it->second;
        closeOpenRow();
        if (row >= int(_rows.size()))
            _rows.resize(size_t(row) + 1);
        if (!_rows[size_t(row)].rowCells.empty()) {
            OpenRow &again = _reopened[row];
            again.load(_rows[size_t(row)].rowCells);
            _rows[size_t(row)].rowCells = ExcelCells();
            return again;
        }
        _openIndex = row;
        _open.clear();
        return _open;
    }

    void closeOpenRow()
    {
        if (_openIndex < 0)
            return;
        _open.storeInto(_rows[size_t(_openIndex)].rowCells, _ctx.strings);
        _openIndex = -1;
    }

    // How many cells the row holds so far, for a cell without a reference.
    size_t cellsOf(int row) const
    {
        if (row == _openIndex)
            return _open.size();
        if (auto it = _reopened.find(row); it != _reopened.end())
            return it->second.size();
        return row < int(_rows.size()) ? _rows[size_t(row)].rowCells.size() : 0;
    }

    const QString &_part;
    const SheetContext &_ctx;
    std::vector<ExcelRow> _rows;
    OpenRow _open;
    int _openIndex = -1;
    std::map<int, OpenRow> _reopened;
    int _lastRow = -1; // last row that holds a value
    int _width = 0;    // used columns
    int _rowIndex = -1;
    QString _wideRef, _wideValue;
};

Result<std::vector<ExcelRow>> readSheetXml(const QString &partName, const QByteArray &xmlBytes,
                                           const SheetContext &ctx)
{
    SheetBuilder builder(partName, ctx);
    QXmlStreamReader xml(xmlBytes);

    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            if (auto error = builder.startRow(attr(xml.attributes(), QLatin1String("r")).toUtf8()))
                return *error;
            continue;
        }
        if (name != QLatin1String("c"))
            continue;

        const auto a = xml.attributes();
        const QByteArray ref = attr(a, QLatin1String("r")).toUtf8();
        const QByteArray type = attr(a, QLatin1String("t")).toUtf8();
        const QByteArray style = attr(a, QLatin1String("s")).toUtf8();
        std::optional<QByteArray> value, formula, inlineText;
        while (xml.readNextStartElement()) {
            const QStringView child = xml.name();
            if (child == QLatin1String("v")) {
                value = xml.readElementText().toUtf8();
            } else if (child == QLatin1String("f")) {
                formula = xml.readElementText().toUtf8();
            } else if (child == QLatin1String("is")) {
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("t") && !inlineText)
                        inlineText = xml.readElementText().toUtf8();
                    else if (xml.name() == QLatin1String("r")) {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == QLatin1String("t") && !inlineText)
                                inlineText = xml.readElementText().toUtf8();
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
        const auto view = [](const std::optional<QByteArray> &b) {
            return b ? std::optional<QByteArrayView>(*b) : std::nullopt;
        };
        if (auto error = builder.addCell(CellRecord{ref, type, style, view(value), view(formula), view(inlineText)}))
            return *error;
    }
    if (xml.hasError())
        return Error{xmlError(partName, xml)};
    return builder.finish();
}

// A scanner for the plain form every writer gives a worksheet part: UTF-8, elements,
// attributes, the five named entities and character references, comments and processing
// instructions. It reads the bytes in place, piece by piece as they are inflated, without the
// general reader's UTF-16 copy of the whole part. Anything else (a document type, CDATA, an
// unknown entity, a fault) is left to the general reader, which gives its exact message.
class FastSheetScanner {
public:
    enum class Outcome {
        done,    // the part is read (or the builder refused a cell: see the error)
        more,    // the bytes from `consumed` on are wanted again with those that follow
        general, // the part needs the general reader
    };

    // Scans [from, to), which continue what was scanned before; `last` when the part ends at to.
    Outcome scan(const char *from, const char *to, bool last, const char *&consumed, SheetBuilder &builder,
                 std::optional<Error> &error)
    {
        _p = from;
        _end = to;
        consumed = from;
        if (!_started) {
            // The declaration must be whole before it is looked at.
            if (!last && _end - _p < kDeclarationBytes)
                return Outcome::more;
            if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
                _p += 3;
            if (!declarationIsUtf8())
                return Outcome::general;
            _started = true;
        }
        while (_p < _end) {
            const char *lt = static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
            if (!lt)
                lt = _end;
            if (_depth == 0 && !onlySpace(_p, lt))
                return Outcome::general; // text outside the root
            if (_capture != Capture::none)
                captured().append(_p, lt - _p);
            _p = lt;
            if (_p == _end)
                break;
            const char *markup = _p;
            switch (readMarkup(builder, error)) {
            case Step::ok:
                continue;
            case Step::refused:
                return Outcome::done;
            case Step::incomplete:
                if (!last) {
                    consumed = markup;
                    return Outcome::more;
                }
                return Outcome::general;
            case Step::general:
                return Outcome::general;
            }
        }
        if (!last) {
            consumed = _end;
            return Outcome::more;
        }
        return _rootSeen && _depth == 0 ? Outcome::done : Outcome::general;
    }

private:
    enum class Capture { none, value, formula, inlineText };
    enum class Step {
        ok,
        refused,    // the builder refused a cell
        incomplete, // the markup goes on past the bytes at hand
        general,
    };
    static constexpr qsizetype kDeclarationBytes = 256;

    static QByteArrayView localName(QByteArrayView name)
    {
        const qsizetype colon = name.indexOf(':');
        return colon < 0 ? name : name.sliced(colon + 1);
    }

    // From just past a '<' to just past its '>'.
    Step readMarkup(SheetBuilder &builder, std::optional<Error> &error)
    {
        ++_p;
        if (_p == _end)
            return Step::incomplete;
        if (*_p == '?')
            return skipPast("?>") ? Step::ok : Step::incomplete;
        if (*_p == '!') {
            if (_end - _p < 3)
                return Step::incomplete;
            if (_p[1] == '-' && _p[2] == '-')
                return skipPast("-->") ? Step::ok : Step::incomplete;
            return Step::general; // CDATA or a document type
        }
        if (*_p == '/') {
            ++_p;
            QByteArrayView name;
            if (const Step s = readName(name); s != Step::ok)
                return s;
            if (const Step s = expect('>'); s != Step::ok)
                return s;
            if (_depth == 0)
                return Step::general;
            const std::string &open = _stack[size_t(--_depth)];
            if (QByteArrayView(open.data(), qsizetype(open.size())) != name)
                return Step::general;
            return endElement(builder, error);
        }
        QByteArrayView name;
        if (const Step s = readName(name); s != Step::ok)
            return s;
        if (_depth == 0 && _rootSeen)
            return Step::general;
        if (const Step s = readAttributes(); s != Step::ok)
            return s;
        bool empty = false;
        if (*_p == '/') {
            empty = true;
            ++_p;
        }
        if (_p == _end)
            return Step::incomplete;
        if (*_p != '>')
            return Step::general;
        ++_p;
        _rootSeen = true;
        if (_depth == int(_stack.size()))
            _stack.emplace_back();
        _stack[size_t(_depth)].assign(name.data(), size_t(name.size()));
        ++_depth;
        if (const Step s = startElement(localName(name), builder, error); s != Step::ok)
            return s;
        if (empty) {
            --_depth;
            return endElement(builder, error);
        }
        return Step::ok;
    }

    Step startElement(QByteArrayView name, SheetBuilder &builder, std::optional<Error> &error)
    {
        if (_capture != Capture::none)
            return Step::general; // an element inside a value: the general reader reports it
        if (_cellDepth < 0) {
            if (name == "row") {
                error = builder.startRow(attribute("r"));
                return error ? Step::refused : Step::ok;
            }
            if (name == "c") {
                _cellDepth = _depth;
                _cell = CellRecord{};
                keep(attribute("r"), _ref);
                keep(attribute("t"), _type);
                keep(attribute("s"), _style);
                _cell.ref = _ref;
                _cell.type = _type;
                _cell.style = _style;
            }
            return Step::ok;
        }
        const int level = _depth - _cellDepth; // 1: a child of the cell
        if (_skipDepth > 0)
            return Step::ok;
        if (level == 1 && name == "v")
            startCapture(Capture::value);
        else if (level == 1 && name == "f")
            startCapture(Capture::formula);
        else if (level == 1 && name == "is")
            _inInline = true;
        else if (_inInline && level == 2 && name == "t" && !_cell.inlineText)
            startCapture(Capture::inlineText);
        else if (_inInline && level == 2 && name == "r")
            _inRun = true;
        else if (_inRun && level == 3 && name == "t" && !_cell.inlineText)
            startCapture(Capture::inlineText);
        else
            _skipDepth = _depth; // phonetic guides and anything else
        return Step::ok;
    }

    Step endElement(SheetBuilder &builder, std::optional<Error> &error)
    {
        const int closed = _depth + 1;
        if (_skipDepth > 0) {
            if (closed == _skipDepth)
                _skipDepth = 0;
            return Step::ok;
        }
        if (_capture != Capture::none) {
            QByteArray &text = captured();
            if (text.contains('&') || text.contains('\r')) {
                if (!decode(text, _decoded))
                    return Step::general;
                std::swap(text, _decoded);
            }
            if (_capture == Capture::value)
                _cell.value = QByteArrayView(text);
            else if (_capture == Capture::formula)
                _cell.formula = QByteArrayView(text);
            else
                _cell.inlineText = QByteArrayView(text);
            _capture = Capture::none;
            return Step::ok;
        }
        if (_cellDepth < 0)
            return Step::ok;
        const int level = closed - _cellDepth;
        if (level == 2 && _inRun)
            _inRun = false;
        else if (level == 1)
            _inInline = _inRun = false;
        else if (level == 0) {
            _cellDepth = -1;
            error = builder.addCell(_cell);
            return error ? Step::refused : Step::ok;
        }
        return Step::ok;
    }

    QByteArray &captured() { return _texts[size_t(_capture) - 1]; }

    void startCapture(Capture what)
    {
        _capture = what;
        captured().resize(0); // keeps its buffer for the next value
    }

    // Text with its references resolved and its line ends normalised to a line feed; false
    // for a reference the scanner doesn't know.
    static bool decode(const QByteArray &raw, QByteArray &out)
    {
        out.resize(0);
        out.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\r') {
                out += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n')
                    ++i;
                continue;
            }
            if (c != '&') {
                out += c;
                continue;
            }
            const qsizetype semi = raw.indexOf(';', i);
            if (semi < 0)
                return false;
            const QByteArrayView ref(raw.constData() + i + 1, semi - i - 1);
            if (ref == "amp") out += '&';
            else if (ref == "lt") out += '<';
            else if (ref == "gt") out += '>';
            else if (ref == "quot") out += '"';
            else if (ref == "apos") out += '\'';
            else if (ref.size() > 1 && ref[0] == '#') {
                bool ok = false;
                const uint code = ref[1] == 'x' ? ref.sliced(2).toByteArray().toUInt(&ok, 16)
                                                : ref.sliced(1).toByteArray().toUInt(&ok, 10);
                if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    return false;
                const char32_t one = char32_t(code);
                out += QString::fromUcs4(&one, 1).toUtf8();
            } else {
                return false;
            }
            i = semi;
        }
        return true;
    }

    QByteArrayView attribute(const char *name) const
    {
        for (const auto &a : _attributes)
            if (a.first == name)
                return a.second;
        return {};
    }

    // Attribute texts outlive the piece of the part they were read from.
    static void keep(QByteArrayView text, QByteArray &into)
    {
        into.resize(0);
        into.append(text);
    }

    Step readAttributes()
    {
        _attributes.clear();
        for (;;) {
            const bool spaced = skipSpace();
            if (_p == _end)
                return Step::incomplete;
            if (*_p == '>' || *_p == '/')
                return Step::ok;
            if (!spaced)
                return Step::general;
            QByteArrayView name;
            if (const Step s = readName(name); s != Step::ok)
                return s;
            if (const Step s = expect('='); s != Step::ok)
                return s;
            skipSpace();
            if (_p == _end)
                return Step::incomplete;
            if (*_p != '"' && *_p != '\'')
                return Step::general;
            const char quote = *_p++;
            const char *close = static_cast<const char *>(memchr(_p, quote, size_t(_end - _p)));
            if (!close)
                return Step::incomplete;
            const QByteArrayView value(_p, close - _p);
            if (value.contains('&') || value.contains('<') || value.contains('\r') || value.contains('\n')
                || value.contains('\t'))
                return Step::general; // references and normalised white space: the general reader
            _p = close + 1;
            const QByteArrayView local = localName(name);
            if ((local == "r" || local == "t" || local == "s") && !name.startsWith("xmlns"))
                _attributes.push_back({local, value});
        }
    }

    Step readName(QByteArrayView &name)
    {
        const char *start = _p;
        while (_p < _end) {
            const uchar c = uchar(*_p);
            if (c == '>' || c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<'
                || c == '"' || c == '\'')
                break;
            ++_p;
        }
        if (_p == _end)
            return Step::incomplete; // the name may go on
        name = QByteArrayView(start, _p - start);
        if (name.isEmpty())
            return Step::general;
        const uchar first = uchar(name[0]);
        return first >= 0x80 || std::isalpha(first) || first == '_' || first == ':' ? Step::ok : Step::general;
    }

    // White space, then the given character.
    Step expect(char c)
    {
        skipSpace();
        if (_p == _end)
            return Step::incomplete;
        if (*_p != c)
            return Step::general;
        ++_p;
        return Step::ok;
    }

    bool skipSpace()
    {
        const char *start = _p;
        while (_p < _end && (*_p == ' ' || *_p == '\t' || *_p == '\n' || *_p == '\r'))
            ++_p;
        return _p != start;
    }

    static bool onlySpace(const char *from, const char *to)
    {
        for (; from < to; ++from)
            if (*from != ' ' && *from != '\t' && *from != '\n' && *from != '\r')
                return false;
        return true;
    }

    bool skipPast(const char *marker)
    {
        const QByteArrayView rest(_p, _end - _p);
        const qsizetype at = rest.indexOf(QByteArrayView(marker));
        if (at < 0)
            return false;
        _p += at + qsizetype(strlen(marker));
        return true;
    }

    bool declarationIsUtf8() const
    {
        const QByteArrayView rest(_p, std::min<qsizetype>(_end - _p, 200));
        if (!rest.startsWith("<?xml"))
            return !rest.isEmpty() && rest[0] == '<';
        const qsizetype close = rest.indexOf("?>");
        if (close < 0)
            return false;
        const QByteArrayView decl = rest.first(close);
        const qsizetype enc = decl.indexOf("encoding");
        if (enc < 0)
            return true;
        const QByteArray value = decl.sliced(enc).toByteArray().toLower();
        return value.contains("utf-8") || value.contains("utf8");
    }

    const char *_p = nullptr;
    const char *_end = nullptr;
    bool _started = false;
    bool _rootSeen = false;
    // Names of the open elements, kept apart from the pieces they were read from.
    std::vector<std::string> _stack;
    int _depth = 0;
    // The cell being read: its depth, its attribute texts (which its record views), and where
    // inside it the scanner is.
    int _cellDepth = -1;
    int _skipDepth = 0;
    bool _inInline = false;
    bool _inRun = false;
    QByteArray _ref, _type, _style;
    CellRecord _cell;
    Capture _capture = Capture::none;
    // The value, formula and inline text of the cell, kept from cell to cell for their buffers.
    std::array<QByteArray, 3> _texts;
    QByteArray _decoded;
    // Only the attributes a sheet's cells and rows use are kept.
    std::vector<std::pair<QByteArrayView, QByteArrayView>> _attributes;
};

// How much of a worksheet part is inflated at a time.
constexpr qsizetype kPieceBytes = 256 * 1024;

// A worksheet part scanned in place as it is inflated; none when the part needs the general
// reader.
std::optional<Result<std::vector<ExcelRow>>> scanPart(const QString &partName, QIODevice &device,
                                                      const SheetContext &ctx)
{
    SheetBuilder builder(partName, ctx);
    FastSheetScanner scanner;
    std::optional<Error> error;
    QByteArray buffer;
    qsizetype kept = 0; // bytes of an unfinished markup carried into the next piece
    for (;;) {
        // Markup longer than a piece (a long comment) makes the pieces grow with it, so that
        // it is scanned again only a few times.
        const qsizetype want = std::max(kPieceBytes, kept);
        buffer.resize(kept + want);
        qsizetype got = 0;
        bool last = false;
        while (got < want) {
            const qint64 n = device.read(buffer.data() + kept + got, want - got);
            if (n <= 0) {
                last = true;
                break;
            }
            got += qsizetype(n);
        }
        buffer.resize(kept + got);
        const char *consumed = nullptr;
        const auto outcome =
            scanner.scan(buffer.constData(), buffer.constData() + buffer.size(), last, consumed, builder, error);
        if (error)
            return Result<std::vector<ExcelRow>>(*error);
        if (outcome == FastSheetScanner::Outcome::general)
            return std::nullopt;
        if (outcome == FastSheetScanner::Outcome::done)
            return builder.finish();
        kept = buffer.constData() + buffer.size() - consumed;
        memmove(buffer.data(), consumed, size_t(kept));
    }
}

// A worksheet part held whole, as tests and fuzzing give it.
Result<std::vector<ExcelRow>> readSheet(const QString &partName, const QByteArray &xmlBytes, const SheetContext &ctx,
                                        XlsxReader::Scanner scanner)
{
    if (scanner == XlsxReader::Scanner::fast) {
        SheetBuilder builder(partName, ctx);
        std::optional<Error> error;
        FastSheetScanner fast;
        const char *consumed = nullptr;
        const auto outcome = fast.scan(xmlBytes.constData(), xmlBytes.constData() + xmlBytes.size(), true, consumed,
                                       builder, error);
        if (error)
            return *error;
        if (outcome == FastSheetScanner::Outcome::done)
            return builder.finish();
    }
    return readSheetXml(partName, xmlBytes, ctx);
}

// A worksheet part of the archive, inflated piece by piece; the general reader gets it whole.
Result<std::vector<ExcelRow>> readSheet(const Archive &archive, const QString &partName, const QString &sheetName,
                                        const SheetContext &ctx)
{
    auto file = archive.open(partName);
    if (!file)
        return Error{file.error()};
    if (!*file)
        return Error{QStringLiteral("the sheet \"%1\" is missing from the archive").arg(sheetName)};
    auto scanned = scanPart(partName, **file, ctx);
    if (auto damage = Archive::finish(**file, partName))
        return *damage;
    if (scanned)
        return std::move(*scanned);
    auto part = archive.part(partName);
    if (!part)
        return Error{part.error()};
    if (!*part)
        return Error{QStringLiteral("the sheet \"%1\" is missing from the archive").arg(sheetName)};
    return readSheetXml(partName, **part, ctx);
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
    return ExcelBudget::tooLargeMessage(part, QStringLiteral("the used ranges span more than %1 cells").arg(cells));
}

bool XlsxReader::isTooLarge(const QString &error) { return ExcelBudget::isTooLarge(error); }

QString XlsxReader::numberText(const QString &stored)
{
    QByteArray text;
    appendNumberText(stored, text);
    return QString::fromUtf8(text);
}

QString XlsxReader::dateText(double days, bool date1904)
{
    QByteArray text;
    appendDateText(days, date1904, text);
    return QString::fromUtf8(text);
}

QString XlsxReader::timeText(double days)
{
    QByteArray text;
    appendTimeText(days, text);
    return QString::fromUtf8(text);
}

Result<std::vector<ExcelRow>> XlsxReader::readSheetParts(const QByteArray &sheet, const QByteArray &sharedStrings,
                                                          const QByteArray &styles, Mode mode, Scanner scanner)
{
    SharedStrings strings;
    if (!sharedStrings.isEmpty()) {
        QXmlStreamReader xml(sharedStrings);
        auto read = readSharedStrings(xml);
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
    ExcelBudget budget;
    return readSheet(QStringLiteral("xl/worksheets/sheet1.xml"), sheet,
                     SheetContext{strings, formats, false, mode, budget}, scanner);
}

Result<std::vector<ExcelSheet>> XlsxReader::read(const QByteArray &bytes, Mode mode)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return Error{QStringLiteral("the file is not an XLSX workbook (no ZIP archive)")};
    const Archive archive{zip};

    // The shared strings are read as they are inflated: only the strings are held.
    SharedStrings strings;
    const QString stringsPart = QStringLiteral("xl/sharedStrings.xml");
    if (auto file = archive.open(stringsPart); !file) {
        return Error{file.error()};
    } else if (*file) {
        QXmlStreamReader xml(file->get());
        auto read = readSharedStrings(xml);
        // A damaged part is named as such rather than by the XML fault it leads to; a part
        // refused as too large is not inflated to its end.
        if (!read && ExcelBudget::isTooLarge(read.error()))
            return Error{read.error()};
        if (auto damage = Archive::finish(**file, stringsPart))
            return *damage;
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

    ExcelBudget budget;
    const SheetContext ctx{strings, styles, book.date1904, mode, budget};
    std::vector<ExcelSheet> sheets;
    for (const SheetRef &ref : book.sheets) {
        auto rows = readSheet(archive, ref.part, ref.name, ctx);
        if (!rows)
            return Error{rows.error()};
        sheets.push_back(ExcelSheet{ref.name, std::move(*rows)});
    }
    return sheets;
}
