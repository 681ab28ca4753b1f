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
#include <cctype>
#include <cstdio>
#include <cstring>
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

// One cell as a sheet part writes it, before its value becomes text.
struct CellRecord {
    QStringView ref;
    QStringView type;
    QStringView style;
    std::optional<QString> value, formula, inlineText;
};

// Collects the cells of one sheet into rows; shared by both scanners so they cannot differ
// in what a cell means.
class SheetBuilder {
public:
    SheetBuilder(const QString &partName, const SheetContext &ctx) : _part(partName), _ctx(ctx) {}

    std::optional<Error> startRow(QStringView r)
    {
        bool ok = false;
        const int n = r.toInt(&ok);
        _rowIndex = ok ? n - 1 : _rowIndex + 1;
        if (_rowIndex < 0 || _rowIndex >= kMaxRows)
            return Error{QStringLiteral("%1: a row number is out of range").arg(_part)};
        return std::nullopt;
    }

    std::optional<Error> addCell(CellRecord &cell)
    {
        int row = _rowIndex < 0 ? 0 : _rowIndex;
        int col;
        if (!cell.ref.isEmpty()) {
            col = columnOf(cell.ref);
            const int refRow = rowOfRef(cell.ref);
            if (refRow >= 0)
                row = refRow;
        } else {
            col = (row < int(_rows.size())) ? int(_rows[row].rowCells.size()) : 0;
        }
        if (col < 0 || col >= kMaxColumns || row >= kMaxRows)
            return Error{QStringLiteral("%1: the cell reference \"%2\" is not valid").arg(_part, cell.ref)};
        const int style = cell.style.isEmpty() ? -1 : cell.style.toInt();
        const QStringView type = cell.type;
        std::optional<QString> &value = cell.value;

        std::optional<QString> text;
        if (type == QLatin1String("s")) {
            if (value) {
                bool ok = false;
                const qsizetype index = value->trimmed().toLongLong(&ok);
                if (!ok || index < 0 || index >= qsizetype(_ctx.strings.size()))
                    return Error{QStringLiteral("%1: the cell %2 names a missing shared string").arg(_part, cell.ref)};
                text = _ctx.strings[size_t(index)];
            }
        } else if (type == QLatin1String("inlineStr")) {
            text = std::move(cell.inlineText).value_or(QString());
        } else if (type == QLatin1String("b")) {
            if (value)
                text = value->trimmed() == QLatin1String("1") ? QStringLiteral("true") : QStringLiteral("false");
        } else if (type == QLatin1String("e") || type == QLatin1String("str")) {
            if (value)
                text = std::move(*value);
        } else if (value) {
            // Shared formulas write their text once; the cells that reuse it show the result.
            if (_ctx.mode == XlsxReader::Mode::Workbook && cell.formula && !cell.formula->isEmpty()) {
                text = std::move(*cell.formula);
            } else {
                const NumberKind kind = (style >= 0 && style < int(_ctx.styles.kindOfStyle.size()))
                    ? _ctx.styles.kindOfStyle[size_t(style)] : NumberKind::Plain;
                bool ok = false;
                const double days = kind == NumberKind::Plain ? 0 : value->toDouble(&ok);
                if (kind == NumberKind::Date && ok)
                    text = XlsxReader::dateText(days, _ctx.date1904);
                else if (kind == NumberKind::Time && ok)
                    text = XlsxReader::timeText(days);
                else
                    text = XlsxReader::numberText(*value);
            }
        }
        if (!text)
            return std::nullopt;

        const qint64 extent = qint64(std::max(_lastRow, row) + 1) * std::max(_width, col + 1);
        if (extent > kMaxSheetCells)
            return Error{XlsxReader::tooLargeMessage(_part, kMaxSheetCells)};
        if (row >= int(_rows.size()))
            _rows.resize(size_t(row) + 1);
        auto &cells = _rows[size_t(row)].rowCells;
        if (cells.empty())
            cells.reserve(size_t(std::max(_width, col + 1)));
        if (col >= int(cells.size()))
            cells.resize(size_t(col) + 1);
        cells[size_t(col)] = std::move(text);
        _lastRow = std::max(_lastRow, row);
        _width = std::max(_width, col + 1);
        return std::nullopt;
    }

    std::vector<ExcelRow> finish()
    {
        _rows.resize(size_t(_lastRow + 1));
        // Rows that hold a value span every used column, as the grid shows them; blank rows
        // hold no cells at all, so a sheet costs what it holds. The first row spans them too:
        // a re-read looks its columns up there.
        for (ExcelRow &r : _rows)
            if (!r.rowCells.empty())
                r.rowCells.resize(size_t(_width));
        if (!_rows.empty())
            _rows.front().rowCells.resize(size_t(_width));
        return std::move(_rows);
    }

private:
    const QString &_part;
    const SheetContext &_ctx;
    std::vector<ExcelRow> _rows;
    int _lastRow = -1; // last row that holds a value
    int _width = 0;    // used columns
    int _rowIndex = -1;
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
            if (auto error = builder.startRow(attr(xml.attributes(), QLatin1String("r"))))
                return *error;
            continue;
        }
        if (name != QLatin1String("c"))
            continue;

        const auto a = xml.attributes();
        CellRecord cell{attr(a, QLatin1String("r")), attr(a, QLatin1String("t")), attr(a, QLatin1String("s")), {}, {}, {}};
        while (xml.readNextStartElement()) {
            const QStringView child = xml.name();
            if (child == QLatin1String("v")) {
                cell.value = xml.readElementText();
            } else if (child == QLatin1String("f")) {
                cell.formula = xml.readElementText();
            } else if (child == QLatin1String("is")) {
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("t") && !cell.inlineText)
                        cell.inlineText = xml.readElementText();
                    else if (xml.name() == QLatin1String("r")) {
                        while (xml.readNextStartElement()) {
                            if (xml.name() == QLatin1String("t") && !cell.inlineText)
                                cell.inlineText = xml.readElementText();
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
        if (auto error = builder.addCell(cell))
            return *error;
    }
    if (xml.hasError())
        return Error{xmlError(partName, xml)};
    return builder.finish();
}

// A scanner for the plain form every writer gives a worksheet part: UTF-8, elements,
// attributes, the five named entities and character references, comments and processing
// instructions. It reads the bytes in place, without the general reader's UTF-16 copy of the
// whole part. Anything else (a document type, CDATA, an unknown entity, a fault) is left to
// the general reader, which gives its exact message.
class FastSheetScanner {
public:
    explicit FastSheetScanner(const QByteArray &bytes) : _p(bytes.constData()), _end(bytes.constData() + bytes.size()) {}

    // False: this part needs the general reader.
    bool run(SheetBuilder &builder, std::optional<Error> &error)
    {
        if (_end - _p >= 3 && uchar(_p[0]) == 0xEF && uchar(_p[1]) == 0xBB && uchar(_p[2]) == 0xBF)
            _p += 3;
        if (!declarationIsUtf8())
            return false;
        bool rootSeen = false;
        while (_p < _end) {
            const char *lt = static_cast<const char *>(memchr(_p, '<', size_t(_end - _p)));
            if (!lt)
                lt = _end;
            if (_depth == 0 && !onlySpace(_p, lt))
                return false; // text outside the root
            if (_capture != Capture::none)
                _captured.append(_p, lt - _p);
            _p = lt;
            if (_p == _end)
                break;
            ++_p;
            if (_p == _end)
                return false;
            if (*_p == '?') {
                if (!skipPast("?>"))
                    return false;
                continue;
            }
            if (*_p == '!') {
                if (_end - _p >= 3 && _p[1] == '-' && _p[2] == '-' && skipPast("-->"))
                    continue;
                return false; // CDATA or a document type
            }
            if (*_p == '/') {
                ++_p;
                QByteArrayView name;
                if (!readName(name))
                    return false;
                skipSpace();
                if (_p == _end || *_p != '>')
                    return false;
                ++_p;
                if (_depth == 0 || _stack[--_depth] != name)
                    return false;
                if (!endElement(builder, error))
                    return !error ? false : true;
                continue;
            }
            QByteArrayView name;
            if (!readName(name))
                return false;
            if (_depth == 0 && rootSeen)
                return false;
            rootSeen = true;
            if (!readAttributes())
                return false;
            bool empty = false;
            if (_p < _end && *_p == '/') {
                empty = true;
                ++_p;
            }
            if (_p == _end || *_p != '>')
                return false;
            ++_p;
            if (_depth == int(_stack.size()))
                _stack.push_back(name);
            else
                _stack[size_t(_depth)] = name;
            ++_depth;
            if (!startElement(builder, error))
                return !error ? false : true;
            if (empty) {
                --_depth;
                if (!endElement(builder, error))
                    return !error ? false : true;
            }
        }
        return rootSeen && _depth == 0;
    }

private:
    enum class Capture { none, value, formula, inlineText };

    static QByteArrayView localName(QByteArrayView name)
    {
        const qsizetype colon = name.indexOf(':');
        return colon < 0 ? name : name.sliced(colon + 1);
    }

    bool startElement(SheetBuilder &builder, std::optional<Error> &error)
    {
        const QByteArrayView name = localName(_stack[size_t(_depth - 1)]);
        if (_capture != Capture::none)
            return false; // an element inside a value: the general reader reports it
        if (_cellDepth < 0) {
            if (name == "row") {
                error = builder.startRow(attribute("r"));
                return !error;
            }
            if (name == "c") {
                _cellDepth = _depth;
                _cell = CellRecord{};
                attribute("r", _ref);
                attribute("t", _type);
                attribute("s", _style);
                _cell.ref = _ref;
                _cell.type = _type;
                _cell.style = _style;
            }
            return true;
        }
        const int level = _depth - _cellDepth; // 1: a child of the cell
        if (_skipDepth > 0)
            return true;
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
        return true;
    }

    bool endElement(SheetBuilder &builder, std::optional<Error> &error)
    {
        const int closed = _depth + 1;
        if (_skipDepth > 0) {
            if (closed == _skipDepth)
                _skipDepth = 0;
            return true;
        }
        if (_capture != Capture::none) {
            std::optional<QString> text = decode(_captured);
            if (!text)
                return false;
            if (_capture == Capture::value)
                _cell.value = std::move(text);
            else if (_capture == Capture::formula)
                _cell.formula = std::move(text);
            else
                _cell.inlineText = std::move(text);
            _capture = Capture::none;
            return true;
        }
        if (_cellDepth < 0)
            return true;
        const int level = closed - _cellDepth;
        if (level == 2 && _inRun)
            _inRun = false;
        else if (level == 1)
            _inInline = _inRun = false;
        else if (level == 0) {
            _cellDepth = -1;
            error = builder.addCell(_cell);
            return !error;
        }
        return true;
    }

    void startCapture(Capture what)
    {
        _capture = what;
        _captured.resize(0); // keeps its buffer for the next value
    }

    // Text with its references resolved; none for a reference the scanner doesn't know.
    static std::optional<QString> decode(const QByteArray &raw)
    {
        if (!raw.contains('&') && !raw.contains('\r'))
            return QString::fromUtf8(raw);
        QByteArray out;
        out.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\r') { // line ends are normalised to a line feed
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
                return std::nullopt;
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
                    return std::nullopt;
                const char32_t one = char32_t(code);
                out += QString::fromUcs4(&one, 1).toUtf8();
            } else {
                return std::nullopt;
            }
            i = semi;
        }
        return QString::fromUtf8(out);
    }

    QString attribute(const char *name) const
    {
        QString text;
        attribute(name, text);
        return text;
    }
    // Into a text kept from cell to cell, so that a plain value costs no allocation.
    void attribute(const char *name, QString &text) const
    {
        text.resize(0);
        for (const auto &a : _attributes) {
            if (a.first != name)
                continue;
            const QByteArrayView v = a.second;
            if (std::all_of(v.begin(), v.end(), [](char c) { return uchar(c) < 0x80; })) {
                text.resize(v.size());
                QChar *out = text.data();
                for (qsizetype i = 0; i < v.size(); ++i)
                    out[i] = QLatin1Char(v[i]);
            } else {
                text = QString::fromUtf8(v);
            }
            return;
        }
    }

    bool readAttributes()
    {
        _attributes.clear();
        for (;;) {
            const bool spaced = skipSpace();
            if (_p == _end)
                return false;
            if (*_p == '>' || *_p == '/')
                return true;
            if (!spaced)
                return false;
            QByteArrayView name;
            if (!readName(name))
                return false;
            skipSpace();
            if (_p == _end || *_p != '=')
                return false;
            ++_p;
            skipSpace();
            if (_p == _end || (*_p != '"' && *_p != '\''))
                return false;
            const char quote = *_p++;
            const char *close = static_cast<const char *>(memchr(_p, quote, size_t(_end - _p)));
            if (!close)
                return false;
            const QByteArrayView value(_p, close - _p);
            if (value.contains('&') || value.contains('<') || value.contains('\r') || value.contains('\n')
                || value.contains('\t'))
                return false; // references and normalised white space: the general reader
            _p = close + 1;
            const QByteArrayView local = localName(name);
            if ((local == "r" || local == "t" || local == "s") && !name.startsWith("xmlns"))
                _attributes.push_back({local, value});
        }
    }

    bool readName(QByteArrayView &name)
    {
        const char *start = _p;
        while (_p < _end) {
            const uchar c = uchar(*_p);
            if (c == '>' || c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<'
                || c == '"' || c == '\'')
                break;
            ++_p;
        }
        name = QByteArrayView(start, _p - start);
        if (name.isEmpty())
            return false;
        const uchar first = uchar(name[0]);
        return first >= 0x80 || std::isalpha(first) || first == '_' || first == ':';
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

    const char *_p;
    const char *_end;
    std::vector<QByteArrayView> _stack;
    int _depth = 0;
    // The cell being read: its depth, its attribute texts (which its record views), and where
    // inside it the scanner is.
    int _cellDepth = -1;
    int _skipDepth = 0;
    bool _inInline = false;
    bool _inRun = false;
    QString _ref, _type, _style;
    CellRecord _cell;
    Capture _capture = Capture::none;
    QByteArray _captured;
    // Only the attributes a sheet's cells and rows use are kept.
    std::vector<std::pair<QByteArrayView, QByteArrayView>> _attributes;
};

Result<std::vector<ExcelRow>> readSheet(const QString &partName, const QByteArray &xmlBytes, const SheetContext &ctx,
                                        XlsxReader::Scanner scanner)
{
    if (scanner == XlsxReader::Scanner::fast) {
        SheetBuilder builder(partName, ctx);
        std::optional<Error> error;
        FastSheetScanner fast(xmlBytes);
        if (fast.run(builder, error)) {
            if (error)
                return *error;
            return builder.finish();
        }
    }
    return readSheetXml(partName, xmlBytes, ctx);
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
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T')
            + time.toString(QStringLiteral("HH:mm:ss.zzz"));
    // Written by hand: the general date formatter is most of a date column's read.
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(),
                                date.day(), time.hour(), time.minute(), time.second(), time.msec());
    return QString::fromLatin1(buf, n);
}

QString XlsxReader::timeText(double days)
{
    qint64 ms = qint64(std::llround(days * double(kMsPerDay))) % kMsPerDay;
    if (ms < 0)
        ms += kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("HH:mm:ss"));
}

Result<std::vector<ExcelRow>> XlsxReader::readSheetParts(const QByteArray &sheet, const QByteArray &sharedStrings,
                                                          const QByteArray &styles, Mode mode, Scanner scanner)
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
    return readSheet(QStringLiteral("xl/worksheets/sheet1.xml"), sheet, SheetContext{strings, formats, false, mode},
                     scanner);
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
        auto rows = readSheet(ref.part, **part, ctx, Scanner::fast);
        if (!rows)
            return Error{rows.error()};
        sheets.push_back(ExcelSheet{ref.name, std::move(*rows)});
    }
    return sheets;
}
