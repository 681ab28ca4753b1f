/*
 * Converts template sets and folders between memory, database rows and JSON backup records, and
 * scans a template file for the two values of its first template that a listing card shows. Row
 * writers share the column helpers at the top. Row and backup readers meet in readCommon, and
 * their helpers report trouble by throwing, which readRow turns into an Error at the public
 * functions. The templates column has two meanings, told apart by save_local: the list itself as
 * JSON text, or the path of a template file. Such a path goes through one process-wide resolver,
 * which has to be set before reading rows whose paths need mapping.
 */
#include "TemplateFile.h"
#include "JsonStringScan.h"

#include "model/Log.h"
#include "storage/TemplateListReader.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace {

std::mutex gResolverMutex;
TemplateRows::PathResolver gResolver;

// An absent value becomes a null QVariant under its key rather than a missing key, and an int is
// widened to qlonglong like the 64-bit values. fileColumns later writes such a null as JSON null.
QVariant optVariant(const std::optional<qint64> &v) { return v ? QVariant(qlonglong(*v)) : QVariant(); }
QVariant optVariant(const std::optional<int> &v) { return v ? QVariant(qlonglong(*v)) : QVariant(); }
QVariant optVariant(const std::optional<QString> &v) { return v ? rowText(*v) : QVariant(); }

// Decides both the save_local column and the content of the templates cell, so the two agree in a
// written row. It goes by localFilePath alone; the saveLocal member, which the readers fill, is
// not looked at.
bool keepsFile(const TemplateSet &set) { return set.localFilePath && !set.localFilePath->isEmpty(); }

// Builds the whole list as JSON values before dumping it, so memory grows with the set.
// TemplateFile::writeFile streams the same list instead.
QByteArray templatesJson(const TemplateSet &set)
{
    Json list = Json::array();
    for (const Template &t : set.templates)
        list.push_back(t.toJson());
    return dumpJson(list);
}

// The keys "id" to "tm_count", shared by set and folder rows.
void writeSetColumns(RowMap &row, const TemplateSet &set)
{
    row.insert(QStringLiteral("id"), qlonglong(set.id));
    row.insert(QStringLiteral("name"), rowText(set.name));
    row.insert(QStringLiteral("width"), qlonglong(set.width));
    row.insert(QStringLiteral("height"), qlonglong(set.height));
    row.insert(QStringLiteral("type"), optVariant(set.type));
    row.insert(QStringLiteral("tm_create"), optVariant(set.tmCreate));
    row.insert(QStringLiteral("tm_update"), optVariant(set.tmUpdate));
    row.insert(QStringLiteral("thumbnail"), optVariant(set.thumbnail));
    row.insert(QStringLiteral("page_size"), optVariant(set.pageSize));
    row.insert(QStringLiteral("save_local"), qlonglong(keepsFile(set) ? 1 : 0));
    row.insert(QStringLiteral("tm_open"), optVariant(set.tmOpen));
    row.insert(QStringLiteral("tm_count"), optVariant(set.tmCount));
}

// The share kinds are 1 for shareToMe and 2 for any other source but create, which gets neither
// column. tm_is_opened is written as 0 whatever the set's own tmIsOpened says.
void writeShareColumns(RowMap &row, TemplateSource source)
{
    if (source == TemplateSource::create)
        return;
    row.insert(QStringLiteral("tm_share_type"), qlonglong(source == TemplateSource::shareToMe ? 1 : 2));
    row.insert(QStringLiteral("tm_is_opened"), qlonglong(0));
}

// An empty list is accepted and gives an empty vector. Errors name the element by its zero-based
// index, so trouble in the third template is reported at "templates[2]".
std::vector<Template> readTemplateList(const Json &list, const QString &where)
{
    if (!list.is_array())
        throw JsonReadError(QStringLiteral("%1: expected a list of templates, got %2")
                                .arg(where, jsonTypeName(list)).toStdString());
    std::vector<Template> out;
    for (size_t i = 0; i < list.size(); ++i)
        out.push_back(Template::fromJsonReader(list[i], QStringLiteral("templates[%1]").arg(i)));
    // Runs once after the loop because it works on the complete list, not on one template at a
    // time.
    Template::makePartIdsUnique(out);
    return out;
}

// Turns a failed Result into an exception, so nested readers need no error passing of their own.
// Call it only beneath readRow, which catches it.
Json parseOrThrow(const QByteArray &utf8, const QString &where)
{
    Result<Json> json = parseJson(utf8);
    if (!json)
        throw JsonReadError(QStringLiteral("%1: %2").arg(where, json.error()).toStdString());
    return std::move(json).value();
}

std::vector<Template> templatesOfFileOrThrow(const QByteArray &bytes, const QString &file)
{
    const Json object = parseOrThrow(bytes, QStringLiteral("template file %1").arg(file));
    JsonObjectReader o(object, QStringLiteral("template file"));
    return readTemplateList(o.requireArray("templates"), QStringLiteral("templates"));
}

// The brief columns' note of what the kept card values stand for.
constexpr int kBriefOfCell = 1;
constexpr int kBriefOfFile = 2;

// Steps shared by the set and the template-file readers once the set is made: the
// optional columns, the folder, the flag and the templates (from the cell or the file).
// False when only the card values were read (a brief row).
// parsed: the templates already read from the cell's text as it came.
bool readCommon(TemplateSet &set, const RowReader &r, bool brief = false, std::vector<Template> *parsed = nullptr)
{
    set.type = r.optInt("type");
    set.tmOpen = r.optInt64("tm_open");
    set.pageSize = r.optInt("page_size");
    set.tmCount = r.optInt("tm_count").value_or(0);
    set.thumbnail = r.optString("thumbnail");
    set.path = r.optString("path").value_or(QStringLiteral("0"));
    // Set before the checks below, since both the kept card values and the meaning of the
    // templates cell depend on it.
    set.saveLocal = r.isOne("save_local");
    // The library keeps these two beside a sound row and beside a row whose set lives in a
    // template file; any other row brings its cell, which is read whole below so that it
    // lists only when it opens.
    const std::optional<int> kept = brief ? r.optInt("brief_sound") : std::nullopt;
    // The note must fit the row's present kind: save_local 1 with brief_sound 2 takes the card
    // values, while save_local 1 with brief_sound 1 goes on to the cell. When brief is false, kept
    // is empty and equals neither constant, so a full read never stops here.
    if (kept == (set.saveLocal ? kBriefOfFile : kBriefOfCell)) {
        if (set.templates.empty())
            set.templates.emplace_back();
        Template &first = set.templates.front();
        first.colNum = r.optInt("brief_col_num").value_or(1);
        first.isNew = r.optInt("brief_is_new");
        return false;
    }
    // Asked for before parsed is looked at, so a record whose templates were parsed beforehand
    // still has its templates cell read here.
    const QByteArray cell = r.requireBytes("templates");
    // Parsed templates are moved out, leaving the caller's vector spent. They count only for a row
    // that holds its list itself; backupRecord sets save_local to 0 beforehand, so they are taken
    // there.
    if (parsed && !set.saveLocal) {
        set.templates = std::move(*parsed);
        return true;
    }
    if (set.saveLocal) {
        Result<QString> text = decodeRowText(cell);
        if (!text)
            throw JsonReadError(text.error().toStdString());
        const QString file = TemplateRows::resolveTemplateFile(*text);
        // A template file that is gone is no error: the set keeps its default template.
        if (file.isEmpty() || !QFileInfo::exists(file))
            return true;
        // This open only proves that the file can be read and supplies the system's reason if it
        // cannot. The reading itself goes through the stream below, whose failure carries no such
        // text.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw JsonReadError(QStringLiteral("template file %1: %2").arg(file, f.errorString()).toStdString());
        f.close();
        // Read as it comes: a bound set's file holds millions of contents, many times their
        // size as JSON values.
        std::ifstream in(QFile::encodeName(file).toStdString(), std::ios::binary);
        if (!in)
            throw JsonReadError(QStringLiteral("template file %1: cannot be read").arg(file).toStdString());
        Result<std::vector<Template>> templates = TemplateListReader::readFile(in, file);
        if (!templates)
            throw JsonReadError(templates.error().toStdString());
        set.templates = std::move(templates).value();
        return true;
    }
    // Checked where it lies: a bound set's list is tens of megabytes, twice that as text.
    if (!QByteArrayView(cell).isValidUtf8())
        throw JsonReadError(QStringLiteral("the templates are not valid UTF-8").toStdString());
    set.templates = readTemplateList(parseOrThrow(cell, QStringLiteral("templates")),
                                     QStringLiteral("templates"));
    // Cut only after the whole list was read, so an unreadable fifth template still fails the row
    // although a card shows just the first. Lists from a template file returned earlier and stay
    // complete.
    if (brief && set.templates.size() > 1)
        set.templates.resize(1);
    return true;
}

// The single place where the readers' exceptions become an Error. It catches the row, JSON reader
// and nlohmann exceptions; anything else, such as std::bad_alloc, passes through to the caller.
template <typename F>
auto readRow(F &&reader) -> Result<decltype(reader())>
{
    try {
        return reader();
    } catch (const RowReadError &e) {
        return Error{QString::fromUtf8(e.what())};
    } catch (const JsonReadError &e) {
        return Error{QString::fromUtf8(e.what())};
    } catch (const nlohmann::json::exception &e) {
        return Error{QString::fromUtf8(e.what())};
    }
}

// Throws on a bad column, so it must run inside readRow. The id comes as an argument because a
// backup record takes the id its caller gives, while database rows pass their own id column.
TemplateFile readTemplateFile(const RowMap &row, const RowReader &r, qint64 id, bool brief = false,
                              std::vector<Template> *parsed = nullptr)
{
    QString name;
    if (const auto n = row.value(QStringLiteral("name")); !n.isNull() && n.metaType().id() == QMetaType::QString) {
        name = n.toString();
    } else {
        // A nameless row is still listed; the log keeps what was found.
        kLog(QStringLiteral("TemplateFile.fromDb name error: %1").arg(row.toDebugText()));
    }
    const int width = r.requireInt("width");
    const int height = r.requireInt("height");
    const qint64 tmCreate = r.requireInt64("tm_create");
    const qint64 tmUpdate = r.requireInt64("tm_update");
    const QString path = r.optString("path").value_or(QStringLiteral("0"));
    const bool dir = r.isOne("dir");
    const QString sId = r.requireString("sId");
    TemplateFile file = dir ? TemplateFile::createDirectory(sId, id, name, path, tmCreate, tmUpdate)
                            : TemplateFile::createTemplateSet(id, name, path, width, height, tmCreate, tmUpdate);
    // A folder row keeps its own size even though its default template is 0 by 0.
    file.width = width;
    file.height = height;
    // createTemplateSet takes no sId, so it is assigned here for both kinds; for a folder this
    // repeats the value already given.
    file.sId = sId;
    const bool whole = readCommon(file, r, brief, parsed);
    // Marks a result that may lack templates. Kept card values give true, and so does a list cut
    // to its first template. A brief read that went to the template file gives false, because
    // nothing was cut from that list.
    file.brief = brief && (!whole || !file.saveLocal);
    return file;
}

// A backup record as a row map: integers and texts as they are, the templates list of
// byte values as bytes.
RowMap rowOfBackup(const Json &map)
{
    if (!map.is_object())
        throw JsonReadError(QStringLiteral("record: expected an object, got %1").arg(jsonTypeName(map)).toStdString());
    RowMap row;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = fromStd(it.key());
        const Json &v = it.value();
        // Each number is one byte of the templates' JSON text: [91,93] becomes the two bytes "[]".
        // A templates value that is not an array falls through to the branches for ordinary
        // values.
        if (key == QLatin1String("templates") && v.is_array()) {
            QByteArray bytes;
            bytes.reserve(qsizetype(v.size()));
            for (const Json &b : v) {
                // The type test comes first because get would convert a fraction, turning 91.5
                // into 91 instead of refusing it.
                if (!b.is_number_integer() || b.get<qint64>() < 0 || b.get<qint64>() > 255)
                    throw JsonReadError("\"templates\": expected a list of byte values");
                bytes.append(char(b.get<int>()));
            }
            row.insert(key, bytes);
        } else if (v.is_null()) {
            row.insert(key, QVariant());
        } else if (v.is_number_integer()) {
            // The JSON parser stores integers without a minus sign as unsigned. Keeping that type
            // here lets a value above the qint64 range arrive unchanged instead of wrapping to a
            // negative one.
            row.insert(key, v.is_number_unsigned() ? QVariant(qulonglong(v.get<quint64>()))
                                                   : QVariant(qlonglong(v.get<qint64>())));
        } else if (v.is_string()) {
            row.insert(key, fromStd(v.get<std::string>()));
        } else if (v.is_number_float()) {
            row.insert(key, v.get<double>());
        } else {
            row.insert(key, QVariant::fromValue(QVariantList{})); // fails every typed read
        }
    }
    return row;
}

// Reads a template file's text up to the end of its first template, keeping only the keys
// of the top object and of that template and the two values a card shows. Strings,
// elements and contents pass as bytes; nothing of them is made.
class CardScanner {
public:
    // found and failed are final: feed takes no further character once either is reached.
    enum class State { reading, found, failed };
    enum class Wanted { none, colNum, isNew };

    // All progress lives in the members, so the text may be split anywhere between calls, even
    // inside a key or a number. Whatever follows the deciding character in the block is ignored.
    State feed(const char *p, qsizetype n)
    {
        for (qsizetype i = 0; i < n && _state == State::reading; ++i)
            step(p[i]);
        return _state;
    }
    // At the end of the file: a file that ended before its first template did is damaged.
    State finish()
    {
        if (_state == State::reading && _scalar)
            endScalar();
        if (_state == State::reading)
            _state = State::failed;
        return _state;
    }
    // Meaningful only after found. It is empty when the list has no templates; otherwise it was
    // created at the first template's opening brace and filled as its values ended.
    const std::optional<TemplateRows::Card> &card() const { return _card; }

private:
    // Keys are cut at this length, which bounds the memory a huge key could take. The names
    // compared with are all shorter, so a cut key cannot be mistaken for one of them.
    static constexpr qsizetype kLongestKey = 32;

    void step(char c)
    {
        // Strings are handled before anything else, since braces, commas and colons inside them
        // are text and must not change the depth.
        if (_string.inString()) {
            const JsonStringScan::Byte byte = _string.step(c);
            if (byte == JsonStringScan::Byte::end)
                endString();
            else if (byte == JsonStringScan::Byte::text && _keepText && _text.size() < kLongestKey)
                _text += c;
            return;
        }
        if (_scalar) {
            if (c != ',' && c != '}' && c != ']' && !isSpace(c)) {
                _text += c;
                return;
            }
            // The character that ends a scalar is not part of it and goes on to the switch. In
            // "colNum":3} the brace first completes the 3 and then closes the template.
            endScalar();
            if (_state != State::reading)
                return;
        }
        switch (c) {
        case '"':
            // Only a string directly in an object and before its colon is a key. A string value
            // goes to beginValue instead, which fails it where a list, a template or a number is
            // needed.
            _stringIsKey = inObject() && _expectKey;
            if (!_stringIsKey)
                beginValue(c);
            _string.begin();
            // Depth 1 is the top object and depth 3 a template inside the list. Other strings are
            // passed over without copying their text.
            _keepText = _stringIsKey && (depth() == 1 || (depth() == 3 && _inFirst));
            _text.clear();
            return;
        case '{':
        case '[':
            // Called before the bracket is pushed, so beginValue sees the depth of the container:
            // 1 for the list's own bracket, 2 for a template's brace.
            beginValue(c);
            _stack.push_back(c);
            _expectKey = c == '{';
            return;
        case '}':
        case ']':
            end();
            return;
        case ':':
            _expectKey = false;
            return;
        case ',':
            _expectKey = inObject();
            return;
        default:
            if (isSpace(c))
                return;
            // An unwanted scalar such as 210.5 comes here once for each character. The depth and
            // key are the same each time, so the repeated call changes nothing.
            beginValue(c);
            if (_state == State::reading && _wanted != Wanted::none) {
                _scalar = true;
                _text = QByteArray(1, c);
            }
        }
    }

    static bool isSpace(char c) { return JsonStringScan::isSpace(c); }
    qsizetype depth() const { return qsizetype(_stack.size()); }
    bool inObject() const { return !_stack.empty() && _stack.back() == '{'; }

    void endString()
    {
        if (!_stringIsKey)
            return;
        // A key stays current until the next one at its own depth. Keys of nested objects, at
        // depth 4 and below, leave _templateKey alone.
        if (depth() == 1)
            _topKey = _text;
        else if (depth() == 3 && _inFirst)
            _templateKey = _text;
    }

    // A value starts at the current depth: the templates list, its first template, or a
    // value of that template; c is its first character.
    void beginValue(char c)
    {
        _wanted = Wanted::none;
        if (depth() == 0) {
            if (c != '{')
                _state = State::failed;
        } else if (depth() == 1 && _topKey == "templates") {
            if (c != '[')
                _state = State::failed;
            // Tells this list from other arrays of the top object: in {"a":[{}],"templates":[]}
            // the object inside "a" is also at depth 2 but is not taken for a template.
            _inList = c == '[';
        } else if (depth() == 2 && _inList) {
            if (c != '{')
                _state = State::failed;
            // Never cleared, because the scan ends as soon as this template closes; a second
            // template is not reached.
            _inFirst = true;
            _card = TemplateRows::Card{};
        } else if (depth() == 3 && _inFirst && (_templateKey == "colNum" || _templateKey == "isNew")) {
            _wanted = _templateKey == "colNum" ? Wanted::colNum : Wanted::isNew;
            if (c == '"' || c == '{' || c == '[')
                _state = State::failed; // the full reader takes only numbers here
        }
    }

    void endScalar()
    {
        _scalar = false;
        // Null is accepted for isNew only. A null colNum goes on to the number test and fails
        // there.
        if (_wanted == Wanted::isNew && _text == "null") {
            _card->isNew.reset();
            return;
        }
        bool ok = false;
        const int value = _text.toInt(&ok);
        // Only what the full reader takes as an integer: no sign, fraction or exponent.
        static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]*)$"));
        // toInt checks the range and the pattern checks the JSON form. "+3" and "007" pass toInt
        // but not the pattern, "99999999999" passes the pattern but not toInt, and "-3" passes
        // both.
        if (!ok || !integer.match(QLatin1String(_text)).hasMatch())
            _state = State::failed;
        else if (_wanted == Wanted::colNum)
            _card->colNum = value;
        else
            _card->isNew = value;
    }

    void end()
    {
        if (_stack.empty()) {
            _state = State::failed;
            return;
        }
        // Popped first, so the tests below see what is still open: 2 after the first template
        // closes, 1 after the list, 0 after the top object. Closing something nested inside the
        // template leaves 3 or more and the scan goes on.
        _stack.pop_back();
        _expectKey = false;
        if (depth() == 2 && _inFirst)
            _state = State::found; // the first template is whole
        else if (depth() == 1 && _inList)
            _state = State::found; // a list without templates
        else if (depth() == 0)
            _state = State::failed; // a file without its list
    }

    State _state = State::reading;
    // The brackets still open, outermost first; its size is the depth that the other tests go by.
    std::vector<char> _stack;
    JsonStringScan _string;
    bool _stringIsKey = false;
    bool _keepText = false;
    bool _expectKey = false;
    // Set only while a colNum or isNew value is being collected in _text; other scalars are
    // skipped without it.
    bool _scalar = false;
    bool _inList = false;
    bool _inFirst = false;
    Wanted _wanted = Wanted::none;
    // Shared by the current key and the current scalar, which cannot overlap: a scalar is ended
    // before a string can begin.
    QByteArray _text;
    QByteArray _topKey;
    QByteArray _templateKey;
    std::optional<TemplateRows::Card> _card;
};

} // namespace

namespace TemplateRows {

// Reads blocks of 1 MiB (1 << 20 bytes) only until the scanner has decided, so the rest of a long
// file is not read. An Error means no usable card, while a successful empty optional means the
// list holds no templates.
Result<std::optional<Card>> cardOfTemplateFile(const QString &file)
{
    static constexpr qint64 kBlock = 1 << 20;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("template file %1: %2").arg(file, f.errorString())};
    CardScanner scanner;
    QByteArray block(kBlock, Qt::Uninitialized);
    CardScanner::State state = CardScanner::State::reading;
    while (state == CardScanner::State::reading) {
        const qint64 n = f.read(block.data(), kBlock);
        if (n < 0)
            return Error{QStringLiteral("template file %1: %2").arg(file, f.errorString())};
        // A read of 0 bytes is the end of the file. finish never answers reading, so the loop is
        // sure to end there.
        state = n == 0 ? scanner.finish() : scanner.feed(block.constData(), n);
    }
    if (state != CardScanner::State::found)
        return Error{QStringLiteral("template file %1: no first template a card can show").arg(file)};
    return scanner.card();
}

// Affects every later lookup in the process. An empty resolver makes stored paths be used as they
// are.
void setTemplateFileResolver(PathResolver resolver)
{
    std::lock_guard lock(gResolverMutex);
    gResolver = std::move(resolver);
}

QString resolveTemplateFile(const QString &storedPath)
{
    // Held while the resolver runs, so lookups from several threads run one at a time. A resolver
    // that itself calls this function or setTemplateFileResolver would lock the same mutex again
    // and hang.
    std::lock_guard lock(gResolverMutex);
    return gResolver ? gResolver(storedPath) : storedPath;
}

// Gives the path as UTF-8 for a set kept in a file, otherwise the JSON text. readCommon can tell
// them apart only by save_local, so a row must carry both from the same set.
QByteArray templatesCell(const TemplateSet &set)
{
    return keepsFile(set) ? set.localFilePath->toUtf8() : templatesJson(set);
}

RowMap toDb(const TemplateSet &set, TemplateSource source)
{
    RowMap row;
    writeSetColumns(row, set);
    // The share table has no path column, and insertRow refuses a row with a key its table lacks.
    if (source == TemplateSource::create)
        row.insert(QStringLiteral("path"), rowText(set.path));
    writeShareColumns(row, source);
    row.insert(QStringLiteral("templates"), templatesCell(set));
    return row;
}

Result<TemplateSet> fromDb(const RowMap &row, TemplateSource source)
{
    return readRow([&] {
        RowReader r(row);
        TemplateSet set = TemplateSet::create(r.requireInt64("id"), r.requireString("name"), r.requireInt("width"),
                                              r.requireInt("height"), r.requireInt64("tm_create"),
                                              r.requireInt64("tm_update"));
        if (source != TemplateSource::create) {
            set.tmShareType = r.optInt("tm_share_type");
            set.tmIsOpened = r.isOne("tm_is_opened");
        }
        // Without the brief flag this always reads the templates in full, so the returned flag
        // carries nothing and is dropped.
        readCommon(set, r);
        return set;
    });
}

// For bytes the caller has already read: file only names the source in error messages and is not
// opened.
Result<std::vector<Template>> templatesOfFile(const QByteArray &bytes, const QString &file)
{
    return readRow([&] { return templatesOfFileOrThrow(bytes, file); });
}

} // namespace TemplateRows

namespace {

// The row's columns before its templates.
RowMap rowColumns(const TemplateFile &file, TemplateSource source)
{
    RowMap row;
    writeSetColumns(row, file);
    row.insert(QStringLiteral("dir"), qlonglong(file.isDir ? 1 : 0));
    row.insert(QStringLiteral("sId"), rowText(file.sId));
    row.insert(QStringLiteral("path"), rowText(file.path));
    writeShareColumns(row, source);
    return row;
}

} // namespace

RowMap TemplateFile::toDb(TemplateSource source) const
{
    RowMap row = rowColumns(*this, source);
    row.insert(QStringLiteral("templates"), TemplateRows::templatesCell(*this));
    return row;
}

Result<TemplateFile> TemplateFile::fromDb(const RowMap &row)
{
    return readRow([&] {
        RowReader r(row);
        return readTemplateFile(row, r, r.requireInt64("id"));
    });
}

// Accepts kept card values in place of the templates. A row without a fitting brief_sound is read
// whole, from its cell or its template file, so the call can be as costly as fromDb; the result's
// brief member tells which came out.
Result<TemplateFile> TemplateFile::fromDbBrief(const RowMap &row)
{
    return readRow([&] {
        RowReader r(row);
        return readTemplateFile(row, r, r.requireInt64("id"), true);
    });
}

// The backup record's values before its templates.
Json fileColumns(const TemplateFile &file)
{
    // Without the templates cell: a set kept in its template file would make its whole list
    // as JSON for it.
    const RowMap row = rowColumns(file, TemplateSource::create);
    Json j;
    for (const QString &key : row.keys()) {
        const QVariant v = row.value(key);
        // Tested before the type, so an absent thumbnail or page size is written as null and not
        // as the 0 that toLongLong would give.
        if (v.isNull())
            j[toStd(key)] = nullptr;
        else if (v.metaType().id() == QMetaType::QString)
            j[toStd(key)] = toStd(v.toString());
        else
            j[toStd(key)] = v.toLongLong();
    }
    // Not among the columns of a create row, so it is added here; backupRecord reads it back.
    j["tm_is_opened"] = 0;
    return j;
}

Json TemplateFile::toFile() const
{
    Json j = fileColumns(*this);
    Json bytes = Json::array();
    // Char may be signed: without the cast, byte 0xC3 could be written as -61 instead of 195, and
    // rowOfBackup refuses negative numbers.
    for (char c : templatesJson(*this))
        bytes.push_back(int(static_cast<unsigned char>(c)));
    j["templates"] = std::move(bytes);
    return j;
}

// Hands the record over in pieces, in order, without holding the whole text. False means a piece
// was refused or the text could not be finished; pieces already handed over are not taken back, so
// the caller must discard them.
bool TemplateFile::writeFile(const std::function<bool(const QByteArray &piece)> &write) const
{
    QByteArray head = dumpJson(fileColumns(*this));
    // Works because the dumped object ends in its brace and already holds keys, which makes the
    // comma that follows valid.
    head.chop(1); // the closing brace: the templates come last
    head += ",\"templates\":[";
    if (!write(head))
        return false;
    // The bytes of the templates' text, each a number, as the text is encoded.
    bool first = true;
    // Kept outside the lambda with first: the buffer is used again for each block, and a comma is
    // still written between the last byte of one block and the first of the next.
    QByteArray numbers;
    JsonWriter text([&](const QByteArray &block) {
        numbers.resize(0);
        // A byte takes at most four characters, three digits and a comma.
        numbers.reserve(block.size() * 4);
        for (const char c : block) {
            if (!first)
                numbers += ',';
            first = false;
            const auto b = static_cast<unsigned char>(c);
            if (b >= 100)
                numbers += char('0' + b / 100);
            // Tests the whole value and not the digit, so an inner zero is kept: 207 gives '2',
            // then 20 % 10 = 0, then '7'. For 91 the hundreds are skipped, and for 7 only the last
            // line writes.
            if (b >= 10)
                numbers += char('0' + b / 10 % 10);
            numbers += char('0' + b % 10);
        }
        return write(numbers);
    });
    text.list(templates, [&](const Template &t) { t.writeJson(text); });
    // The text must be finished before the brackets that close the list and the record, and a
    // failure there keeps them from being written.
    return text.finish() && write(QByteArrayLiteral("]}"));
}

namespace {

Result<TemplateFile> backupRecord(qint64 id, const Json &map, const QByteArray *templates,
                                  std::vector<Template> *parsed)
{
    return readRow([&] {
        // A copy, so the changes below do not touch the caller's record. Bytes given separately
        // replace any templates value the record holds.
        RowMap row = rowOfBackup(map);
        if (templates)
            row.insert(QStringLiteral("templates"), *templates);
        // A backup always carries the templates themselves, never a file path.
        const bool saveLocal = RowReader(row).isOne("save_local");
        // Set to 0 for the reading only, since a 1 would make readCommon take the templates for a
        // file path. The flag remembered above is put back on the finished file.
        row.insert(QStringLiteral("save_local"), qlonglong(0));
        RowReader r(row);
        TemplateFile file = readTemplateFile(row, r, id, false, parsed);
        file.saveLocal = saveLocal;
        file.tmIsOpened = r.isOne("tm_is_opened");
        // Overrides whatever the record said, so the first template of every restored set is
        // marked new.
        if (!file.templates.empty())
            file.templates.front().isNew = 1;
        return file;
    });
}

} // namespace

Result<TemplateFile> TemplateFile::fromFile(qint64 id, const Json &map, const QByteArray *templates)
{
    return backupRecord(id, map, templates, nullptr);
}

// The vector is this function's own copy, so readCommon may move the templates out of it.
Result<TemplateFile> TemplateFile::fromFile(qint64 id, const Json &map, std::vector<Template> templates)
{
    return backupRecord(id, map, nullptr, &templates);
}

TemplateFile TemplateFile::createTemplateSet(qint64 id, const QString &name, const QString &path, int width,
                                             int height, std::optional<qint64> tmCreate,
                                             std::optional<qint64> tmUpdate)
{
    TemplateFile file;
    // Assigns only the TemplateSet part; the members TemplateFile adds keep their initial values.
    static_cast<TemplateSet &>(file) = TemplateSet::create(id, name, width, height, tmCreate, tmUpdate, path);
    return file;
}

TemplateFile TemplateFile::createDirectory(const QString &sId, qint64 id, const QString &name, const QString &path,
                                           std::optional<qint64> tmCreate, std::optional<qint64> tmUpdate)
{
    TemplateFile file;
    static_cast<TemplateSet &>(file) = TemplateSet::create(id, name, 0, 0, tmCreate, tmUpdate, path);
    file.isDir = true;
    file.sId = sId;
    return file;
}

TemplateFile TemplateFile::fromTemplateSet(const TemplateSet &set)
{
    // The remaining members are copied one by one, so a member added to TemplateSet must be added
    // here too or it is lost in the conversion.
    TemplateFile file = createTemplateSet(set.id, set.name, set.path, set.width, set.height, set.tmCreate,
                                          set.tmUpdate);
    file.tmOpen = set.tmOpen;
    file.tmCount = set.tmCount;
    file.type = set.type;
    file.thumbnail = set.thumbnail;
    file.pageSize = set.pageSize;
    file.templates = set.templates;
    file.localFilePath = set.localFilePath;
    file.tmShareType = set.tmShareType;
    file.tmIsOpened = set.tmIsOpened;
    // Cleared whatever the set says. A later toDb is not affected, as it goes by the localFilePath
    // copied above.
    file.saveLocal = false;
    return file;
}
