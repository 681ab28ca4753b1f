#include "BackupArchive.h"
#include "JsonStringScan.h"

#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/Log.h"
#include "storage/TemplateListReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <streambuf>
#include <mutex>
#include <variant>

namespace {

constexpr qint64 kChunk = 256 * 1024;

Error zipError(const QString &what, int code) { return Error{what + QStringLiteral(" (zip error %1)").arg(code)}; }

struct PlannedEntry {
    QString name;
    bool isDir = false;
    qint64 declared = 0;
};

struct Plan {
    QList<PlannedEntry> entries;
    qint64 declared = 0;
};

// The library, its pictures and its database still need room once the archive is unpacked.
constexpr qint64 kFreeSpaceReserve = qint64(16) << 20;

std::mutex gProbeMutex;
BackupArchive::FreeSpaceProbe gProbe;

qint64 freeBytes(const QString &folder)
{
    {
        std::lock_guard lock(gProbeMutex);
        if (gProbe)
            return gProbe(folder);
    }
    // The folder may not exist yet: its nearest existing parent lies on the same disk.
    QString existing = QFileInfo(folder).absoluteFilePath();
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).absolutePath())
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo disk(existing);
    return disk.isValid() ? disk.bytesAvailable() : -1;
}

// Set entries are the files at the top of an archive; pictures lie in folders.
bool isSetEntry(const QString &name) { return !name.contains(QLatin1Char('/')); }

using BackupArchive::Refusal;

// The first pass over the central directory: every name, link flag, size and ratio is
// checked before anything is written. With pastRatio, set entries past the ratio are listed
// there and the pass goes on, so a writer learns all of them at once.
std::variant<Plan, Refusal> planExtraction(QuaZip &zip, const BackupArchive::ZipLimits &limits,
                                           QStringList *pastRatio = nullptr)
{
    Plan plan;
    QSet<QString> seen;
    Refusal firstPastRatio;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (plan.entries.size() >= limits.maxEntries)
            return Refusal{QStringLiteral("more than %1 entries").arg(limits.maxEntries), {}};
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return Refusal{zipError(QStringLiteral("unreadable entry"), zip.getZipError()).message, {}};
        const bool isDir = info.name.endsWith(QLatin1Char('/'));
        const QString name = isDir ? info.name.chopped(1) : info.name;
        auto refuse = [&](const QString &why) {
            return Refusal{QStringLiteral("entry \"%1\" ").arg(info.name) + why, name};
        };
        if (const auto problem = BackupArchive::entryNameProblem(name))
            return refuse(*problem);
        if (info.isSymbolicLink())
            return refuse(QStringLiteral("is a symbolic link"));
        if (seen.contains(name))
            return refuse(QStringLiteral("repeats"));
        seen.insert(name);
        const bool set = !isDir && isSetEntry(name);
        // A set entry is bounded by the whole budget only (the sum below).
        if (!set && info.uncompressedSize > quint64(limits.maxEntryBytes))
            return refuse(QStringLiteral("is too large"));
        const qint64 size = qint64(std::min<quint64>(info.uncompressedSize, quint64(limits.maxUnpackedBytes) + 1));
        if (set && size >= limits.ratioEntryBytes && size > limits.maxRatio * qint64(info.compressedSize)) {
            Refusal refusal = refuse(QStringLiteral("unpacks to more than %1 times its size").arg(limits.maxRatio));
            refusal.cause = Refusal::Cause::entryRatio;
            if (!pastRatio)
                return refusal;
            if (pastRatio->isEmpty())
                firstPastRatio = refusal;
            *pastRatio << name;
        }
        plan.declared += size;
        if (plan.declared > limits.maxUnpackedBytes)
            return Refusal{QStringLiteral("more than %1 unpacked bytes").arg(limits.maxUnpackedBytes),
                           size > limits.maxUnpackedBytes ? name : QString()};
        plan.entries << PlannedEntry{name, isDir, size};
    }
    if (zip.getZipError() != UNZ_OK)
        return Refusal{zipError(QStringLiteral("unreadable directory"), zip.getZipError()).message, {}};
    if (pastRatio && !pastRatio->isEmpty()) {
        firstPastRatio.pastRatio = *pastRatio;
        return firstPastRatio;
    }
    return plan;
}

// The whole archive's ratio: both layers' unpacked bytes against the file the user chose.
std::optional<Refusal> ratioRefusal(const Plan &plan, const QString &archive, const BackupArchive::ZipLimits &limits,
                                    const BackupArchive::ZipOrigin &origin)
{
    const qint64 packed = origin.packedBytes > 0 ? origin.packedBytes : QFileInfo(archive).size();
    const qint64 unpacked = origin.unpackedBefore + plan.declared;
    if (unpacked > limits.ratioFreeBytes && unpacked > limits.maxRatio * packed)
        return Refusal{QStringLiteral("%1 bytes unpack to %2, more than %3 times as many")
                           .arg(packed)
                           .arg(unpacked)
                           .arg(limits.maxRatio),
                       {},
                       Refusal::Cause::archiveRatio};
    return std::nullopt;
}

// Everything about an archive that is checked before it is unpacked, but the room on the disk.
std::variant<Plan, Refusal> checkedPlan(QuaZip &zip, const QString &archive, const BackupArchive::ZipLimits &limits,
                                        const BackupArchive::ZipOrigin &origin, QStringList *pastRatio = nullptr)
{
    if (!zip.open(QuaZip::mdUnzip))
        return Refusal{zipError(QStringLiteral("not a readable archive"), zip.getZipError()).message, {}};
    auto plan = planExtraction(zip, limits, pastRatio);
    if (const auto *planned = std::get_if<Plan>(&plan))
        if (auto refusal = ratioRefusal(*planned, archive, limits, origin))
            return *refusal;
    return plan;
}

// The outer archive holds the description and the inner archive, which may be as large as
// everything it unpacks to.
constexpr int kOuterEntries = 16;

BackupArchive::ZipLimits outerLimits(const BackupArchive::ZipLimits &limits)
{
    BackupArchive::ZipLimits outer = limits;
    outer.maxEntries = kOuterEntries;
    outer.maxEntryBytes = limits.maxUnpackedBytes;
    return outer;
}

Status writeEntry(QuaZip &zip, const QString &target, const PlannedEntry &entry)
{
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return zipError(QStringLiteral("cannot open an entry"), in.getZipError());
    AtomicFile out(target);
    if (Status opened = out.open(); !opened)
        return opened;
    qint64 inEntry = 0;
    for (;;) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty())
            break;
        inEntry += chunk.size();
        // Every limit was checked against the declared size: an entry longer than it says
        // is damaged.
        if (inEntry > entry.declared)
            return Error{QStringLiteral("entry \"%1\" is longer than it says").arg(entry.name)};
        if (Status written = out.write(chunk); !written)
            return written;
    }
    if (in.getZipError() != UNZ_OK)
        return zipError(QStringLiteral("damaged entry"), in.getZipError());
    in.close();
    // Closing checks the entry's CRC.
    if (in.getZipError() != UNZ_OK)
        return zipError(QStringLiteral("damaged entry"), in.getZipError());
    return out.commit();
}

constexpr int kMaxEntryNesting = 256;
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;

// The JSON of an input, nested no deeper than the model reads; name is the file's, for the error.
template <typename Input>
Result<Json> parseNested(Input &&in, const QString &name)
{
    bool tooDeep = false;
    // Deeper values are dropped as they come, so they never take memory.
    const Json::parser_callback_t guard = [&](int depth, Json::parse_event_t, Json &) {
        tooDeep = tooDeep || depth > kMaxEntryNesting;
        return !tooDeep;
    };
    Json value = Json::parse(std::forward<Input>(in), guard, false);
    if (tooDeep)
        return Error{QStringLiteral("%1 is nested more than %2 levels deep").arg(name).arg(kMaxEntryNesting)};
    if (value.is_discarded())
        return Error{QStringLiteral("%1 is not valid JSON").arg(name)};
    return value;
}

// The JSON of a file, parsed as it is read; past maxBytes, or nested deeper than the
// model reads, it is refused.
Result<Json> parseJsonFile(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (info.size() > maxBytes)
        return Error{QStringLiteral("%1 holds more than %2 bytes").arg(info.fileName()).arg(maxBytes)};
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    if (!in)
        return Error{QStringLiteral("cannot read ") + path};
    Result<Json> value = parseNested(in, info.fileName());
    if (value && in.bad())
        return Error{QStringLiteral("%1 is not valid JSON").arg(info.fileName())};
    return value;
}

const QString kNotByteValues = QStringLiteral("\"templates\": expected a list of byte values");

// An entry holds its templates' text as a top-level "templates" list of byte values: as
// JSON each byte would be a value of its own, many times the entry's size. The scanner reads
// the entry in blocks and keeps the rest of it (its outline, where such a list stands
// empty), and hands the bytes of each such list on as text while they are read, so neither
// the list nor its text is ever held. It follows only strings and brackets; the outline is
// parsed as JSON afterwards, and a list's items are taken only as JSON writes numbers.
class EntryScanner {
public:
    explicit EntryScanner(QIODevice &in) : _in(in) {}

    enum class At { list, end, failed };

    // Reads on to the items of the next top-level "templates" list, or to the end.
    At next()
    {
        while (!_failed) {
            if (_at == _block.size() && !fill())
                return _failed ? At::failed : At::end;
            const qsizetype start = _at;
            while (_at < _block.size() && !_inList)
                step(_block.at(_at++));
            _outline.append(QByteArrayView(_block).sliced(start, _at - start));
            if (_inList)
                return At::list;
        }
        return At::failed;
    }

    // Up to max bytes that the list's items stand for; 0 once it has ended or failed.
    qsizetype readList(char *out, qsizetype max)
    {
        qsizetype n = 0;
        while (n < max && _inList && !_failed) {
            if (_at == _block.size() && !fill()) {
                fail(kNotByteValues);
                break;
            }
            const char *p = _block.constData();
            const qsizetype end = _block.size();
            while (_at < end && n < max && _inList) {
                const char c = p[_at++];
                if (c >= '0' && c <= '9') {
                    if (!digit(c))
                        break;
                } else if (!listMark(c, out, n)) {
                    break;
                }
            }
        }
        return _failed ? 0 : n;
    }

    // The rest of the list, read and dropped.
    void skipList()
    {
        char sink[4096];
        while (readList(sink, sizeof sink) > 0) {
        }
    }

    bool failed() const { return _failed; }
    const QString &error() const { return _error; }
    const QByteArray &outline() const { return _outline; }

private:
    static constexpr qsizetype kBlock = 1 << 20;
    static constexpr QByteArrayView kListKey = "templates";

    bool fill()
    {
        _block.resize(kBlock);
        const qint64 n = _in.read(_block.data(), kBlock);
        if (n < 0)
            fail(QStringLiteral("cannot read the entry: ") + _in.errorString());
        _block.resize(std::max<qint64>(n, 0));
        _at = 0;
        return n > 0;
    }

    void fail(const QString &why)
    {
        if (!_failed)
            _error = why;
        _failed = true;
    }

    static bool isSpace(char c) { return JsonStringScan::isSpace(c); }

    // One character outside the lists.
    void step(char c)
    {
        if (_string.inString()) {
            const JsonStringScan::Byte byte = _string.step(c);
            if (byte == JsonStringScan::Byte::end)
                endString();
            else if (byte == JsonStringScan::Byte::text && _keyText && _text.size() <= kListKey.size())
                _text += c;
            return;
        }
        if (isSpace(c))
            return;
        // After the key's colon, the list's "[" is the next character but spaces.
        const bool listFollows = _listKey && c == '[';
        _listKey = false;
        if (_keyDone) {
            _keyDone = false;
            _listKey = c == ':' && _text == kListKey;
            if (c == ':')
                return;
        }
        switch (c) {
        case '"':
            _string.begin();
            _keyText = _depth == 1 && _topIsObject && _expectKey;
            _text.clear();
            return;
        case '{':
        case '[':
            if (_depth == 0)
                _topIsObject = c == '{';
            _expectKey = _depth == 0 && c == '{';
            ++_depth;
            if (listFollows && _depth == 2) {
                // The list stays in the outline as "[]"; its items go to the reader.
                --_depth;
                _inList = true;
                _item = Item::first;
            }
            return;
        case '}':
        case ']':
            --_depth;
            return;
        case ',':
            if (_depth == 1)
                _expectKey = _topIsObject;
            return;
        default:
            return;
        }
    }

    void endString()
    {
        if (_keyText) {
            _keyDone = true;
            _expectKey = false;
        }
        _keyText = false;
    }

    enum class Item { first, next, number, minus, zero, done };

    bool digit(char c)
    {
        switch (_item) {
        case Item::first:
        case Item::next:
            _value = c - '0';
            _item = _value == 0 ? Item::zero : Item::number;
            return true;
        case Item::minus:
            // Only "-0" is a byte among the negative numbers.
            if (c != '0')
                return failList();
            _value = 0;
            _item = Item::zero;
            return true;
        case Item::number:
            _value = _value * 10 + (c - '0');
            return _value <= 255 || failList();
        case Item::zero:
        case Item::done:
            return failList();
        }
        return failList();
    }

    // A character of the list that is not a digit.
    bool listMark(char c, char *out, qsizetype &n)
    {
        const bool inNumber = _item == Item::number || _item == Item::zero;
        if (isSpace(c)) {
            if (inNumber)
                endNumber(out, n);
            return _item != Item::minus || failList();
        }
        if (c == '-')
            return (_item == Item::first || _item == Item::next) ? (_item = Item::minus, true) : failList();
        if (c == ',') {
            if (inNumber)
                endNumber(out, n);
            if (_item != Item::done)
                return failList();
            _item = Item::next;
            return true;
        }
        if (c == ']') {
            if (inNumber)
                endNumber(out, n);
            if (_item != Item::done && _item != Item::first)
                return failList();
            _outline += ']';
            _inList = false;
            _expectKey = false;
            return true;
        }
        return failList();
    }

    void endNumber(char *out, qsizetype &n)
    {
        out[n++] = char(_value);
        _item = Item::done;
    }

    bool failList()
    {
        fail(kNotByteValues);
        return false;
    }

    QIODevice &_in;
    QByteArray _block;
    qsizetype _at = 0;
    QByteArray _outline;
    bool _failed = false;
    QString _error;

    int _depth = 0;
    bool _topIsObject = false;
    JsonStringScan _string;
    bool _expectKey = false;
    bool _keyText = false;
    bool _keyDone = false;
    bool _listKey = false;
    QByteArray _text;

    bool _inList = false;
    Item _item = Item::first;
    int _value = 0;
};

// The bytes of a list as a stream, for the reader of the templates' text.
class ListBuffer : public std::streambuf {
public:
    explicit ListBuffer(EntryScanner &scanner) : _scanner(scanner) {}

protected:
    int_type underflow() override
    {
        const qsizetype n = _scanner.readList(_buffer, sizeof _buffer);
        if (n == 0)
            return traits_type::eof();
        setg(_buffer, _buffer, _buffer + n);
        return traits_type::to_int_type(_buffer[0]);
    }

private:
    EntryScanner &_scanner;
    char _buffer[64 * 1024];
};

// An entry as it is read: its record without the templates, and the templates of its last
// "templates" list, when it has one.
struct ReadEntry {
    Json record;
    std::optional<std::vector<Template>> templates;
};

Result<ReadEntry> readEntryStream(QIODevice &in, const QString &name)
{
    EntryScanner scanner(in);
    std::optional<Result<std::vector<Template>>> templates;
    for (EntryScanner::At at = scanner.next(); at == EntryScanner::At::list; at = scanner.next()) {
        ListBuffer buffer(scanner);
        std::istream text(&buffer);
        // A repeated key takes its last value, as in the whole record.
        templates = TemplateListReader::read(text);
        scanner.skipList();
    }
    if (scanner.failed())
        return Error{name + QStringLiteral(": ") + scanner.error()};
    if (templates && !*templates)
        return Error{templates->error()};
    Result<Json> record = parseNested(scanner.outline(), name);
    if (!record)
        return Error{record.error()};
    ReadEntry entry{std::move(record).value(), std::nullopt};
    if (templates)
        entry.templates = std::move(*templates).value();
    return entry;
}

Error refused(const QString &why)
{
    kLog(QStringLiteral("backup refused: ") + why);
    return Error{BackupArchive::kFileIsBad};
}

} // namespace

namespace BackupArchive {

std::optional<QString> entryNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("empty name");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("backslash in the name");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("absolute path");
    // Drive letters ("C:") and alternate data streams.
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("colon in the name");
    if (name.contains(QChar(0)))
        return QStringLiteral("NUL in the name");
    for (const QString &part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            return QStringLiteral("\"..\" in the path");
        if (FileUtils::isReservedDeviceName(part))
            return QStringLiteral("reserved device name");
    }
    return std::nullopt;
}

bool liesInside(const QString &file, const QString &folder)
{
    // The nearest part of the path that exists is resolved; the rest is taken as written.
    auto resolved = [](const QString &path) {
        QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        QString rest;
        while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
            const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
            if (cut <= 0)
                return QDir::cleanPath(path);
            rest = existing.mid(cut) + rest;
            existing = existing.left(cut);
        }
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        return (canonical.isEmpty() ? existing : canonical) + rest;
    };
    const QString inner = resolved(file);
    const QString outer = resolved(folder);
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

Status emptyFolder(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists() && !FileUtils::makePrivatePath(folder))
        return Error{QStringLiteral("cannot create ") + folder};
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link is removed itself; what it points to is never touched.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                                                 : QFile::remove(entry.absoluteFilePath());
        if (!removed)
            return Error{QStringLiteral("cannot delete ") + entry.absoluteFilePath()};
    }
    return {};
}

Status createZip(const QString &folder, const QString &target, const ZipLevels &levels)
{
    const QDir base(folder);
    if (!base.exists())
        return Error{QStringLiteral("no folder ") + folder};
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();

    AtomicFile save(target);
    if (Status opened = save.open(); !opened)
        return opened;
    QuaZip zip(save.device());
    // The archive's file is committed here, where a failed flush is seen, not by QuaZip.
    zip.setAutoClose(false);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return zipError(QStringLiteral("cannot create ") + target, zip.getZipError());
    // The old target stays: save drops its temporary file when it goes out of scope.
    auto fail = [&](Error e) -> Status {
        zip.close();
        return e;
    };
    for (const QString &path : files) {
        const QString name = base.relativeFilePath(path);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(AtomicFile::failure(QStringLiteral("cannot read"), path, in.errorString()));
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name, path), nullptr, 0, Z_DEFLATED, levels.of(name)))
            return fail(zipError(QStringLiteral("cannot add ") + name, out.getZipError()));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunk);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return fail(AtomicFile::failure(QStringLiteral("cannot read"), path, in.errorString()));
            if (out.write(chunk) != chunk.size())
                return fail(zipError(QStringLiteral("cannot add ") + name, out.getZipError()));
        }
        out.close();
        if (out.getZipError() != ZIP_OK)
            return fail(zipError(QStringLiteral("cannot add ") + name, out.getZipError()));
    }
    zip.close();
    if (zip.getZipError() != ZIP_OK) {
        // A device that failed under the archive says why; the archive only that it failed.
        if (save.device()->error() != QFileDevice::NoError)
            return AtomicFile::failure(QStringLiteral("cannot write"), target, save.device()->errorString());
        return zipError(QStringLiteral("cannot write ") + target, zip.getZipError());
    }
    return save.commit();
}

std::optional<Refusal> checkBackup(const QString &archive, const QString &innerArchive, const ZipLimits &limits)
{
    const qint64 packed = QFileInfo(archive).size();
    QuaZip outerZip(archive);
    auto outer = checkedPlan(outerZip, archive, outerLimits(limits), {packed, 0});
    if (auto *refusal = std::get_if<Refusal>(&outer)) {
        // The outer layer holds the inner archive only: past the ratio, it is the whole archive's.
        const bool ratio = refusal->cause != Refusal::Cause::other;
        return Refusal{refusal->why, {}, ratio ? Refusal::Cause::archiveRatio : Refusal::Cause::other};
    }
    QuaZip innerZip(innerArchive);
    QStringList pastRatio;
    auto inner = checkedPlan(innerZip, innerArchive, limits, {packed, std::get<Plan>(outer).declared}, &pastRatio);
    if (auto *refusal = std::get_if<Refusal>(&inner))
        return *refusal;
    return std::nullopt;
}

void setFreeSpaceProbe(FreeSpaceProbe probe)
{
    std::lock_guard lock(gProbeMutex);
    gProbe = std::move(probe);
}

Status extractZip(const QString &archive, const QString &targetFolder, const ZipLimits &limits,
                  const ZipOrigin &origin)
{
    QuaZip zip(archive);
    auto checked = checkedPlan(zip, archive, limits, origin);
    if (const auto *refusal = std::get_if<Refusal>(&checked))
        return Error{refusal->why};
    const Plan *plan = &std::get<Plan>(checked);
    // A disk that cannot tell its free space (a chroot, some containers) is no damaged
    // archive: the unpacking goes on under the other limits, and a write that finds no room
    // fails with the system's reason.
    const qint64 available = freeBytes(targetFolder);
    if (available < 0)
        kLog(QStringLiteral("backup: the free space of %1 is unknown").arg(targetFolder));
    else if (available < plan->declared + kFreeSpaceReserve)
        return Error{QStringLiteral("%1 bytes to unpack, %2 free on the disk").arg(plan->declared).arg(available),
                     QString::fromLocal8Bit(std::strerror(ENOSPC))};

    const QString base = QDir::cleanPath(QDir(targetFolder).absolutePath());
    QStringList written;
    // What failed keeps the system's reason (no room, no right): that is no damaged archive.
    auto fail = [&](Error why) -> Status {
        for (const QString &file : written)
            QFile::remove(file);
        return why;
    };
    int index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
        if (index >= plan->entries.size())
            return fail(Error{QStringLiteral("the archive changed while it was read")});
        const PlannedEntry &entry = plan->entries.at(index);
        if (entry.isDir)
            continue;
        const QString target = QDir::cleanPath(base + QLatin1Char('/') + entry.name);
        // The name checks already keep it below; this keeps it so whatever they miss.
        if (!target.startsWith(base + QLatin1Char('/')))
            return fail(Error{QStringLiteral("entry \"%1\" leaves the folder").arg(entry.name)});
        written << target;
        if (Status s = writeEntry(zip, target, entry); !s)
            return fail(s.failure());
    }
    if (zip.getZipError() != UNZ_OK)
        return fail(Error{QStringLiteral("unreadable archive (zip error %1)").arg(zip.getZipError())});
    return {};
}

QString md5Of(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString entryFileName(const TemplateFile &file) { return FileUtils::createTemplateFileName(file.id, file.name, false); }

namespace {

Result<TemplateFile> entryOf(ReadEntry read, qint64 id)
{
    Result<TemplateFile> file = read.templates ? TemplateFile::fromFile(id, read.record, std::move(*read.templates))
                                               : TemplateFile::fromFile(id, read.record);
    if (!file)
        return file;
    file->tmCreate = id;
    file->tmUpdate = id;
    file->tmOpen = id;
    return file;
}

// An entry file parsed as it is read from disk, never held whole in memory.
Result<TemplateFile> entryFile(const QString &file, qint64 time, const ZipLimits &limits)
{
    const QFileInfo info(file);
    if (info.size() > limits.maxUnpackedBytes)
        return Error{QStringLiteral("%1 holds more than %2 bytes").arg(info.fileName()).arg(limits.maxUnpackedBytes)};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot read ") + file};
    Result<ReadEntry> read = readEntryStream(in, info.fileName());
    if (!read)
        return Error{read.error()};
    return entryOf(std::move(read).value(), time);
}

} // namespace

Result<TemplateFile> readEntry(const QByteArray &bytes, qint64 id)
{
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    Result<ReadEntry> read = readEntryStream(in, QStringLiteral("the entry"));
    if (!read)
        return Error{read.error()};
    return entryOf(std::move(read).value(), id);
}

Result<Contents> read(const QString &archive, const QString &stagingFolder, const QString &templatesFolder,
                      const IdSource &nextId, const ZipLimits &limits)
{
    if (!archive.endsWith(kArchiveExtension))
        return Error{kNotSupportedFile};
    // The staging folder is emptied: an archive in it would go before it is read.
    if (liesInside(archive, stagingFolder))
        return refused(QStringLiteral("the archive lies in the staging folder"));
    if (Status s = emptyFolder(stagingFolder); !s)
        return refused(s.error());
    // A refused archive leaves nothing of itself behind.
    auto refuse = [&](const QString &why) -> Error {
        if (Status s = emptyFolder(stagingFolder); !s)
            kLog(QStringLiteral("backup: ") + s.error());
        return refused(why);
    };
    // An unpacking that the system stopped (no room, no right) is no fault of the archive.
    auto unpackFailed = [&](const Status &s) -> Error {
        Error error = refuse(s.error());
        if (!s.reason().isEmpty())
            error = Error{kNothingRestored, s.reason()};
        return error;
    };
    const qint64 packed = QFileInfo(archive).size();
    if (Status s = extractZip(archive, stagingFolder, outerLimits(limits), {packed, 0}); !s)
        return unpackFailed(s);

    const QFileInfoList items =
        QDir(stagingFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (items.size() != 2)
        return refuse(QStringLiteral("%1 items instead of 2").arg(items.size()));
    std::optional<QFileInfo> description;
    std::optional<QFileInfo> inner;
    qint64 outerBytes = 0;
    for (const QFileInfo &item : items) {
        outerBytes += item.size();
        if (item.fileName().contains(kDescriptionName))
            description = item;
        else if (item.fileName().contains(kInnerArchiveName))
            inner = item;
    }
    if (!description || !inner || !description->isFile() || !inner->isFile())
        return refuse(QStringLiteral("no description or no inner archive"));

    Result<Json> descriptionJson = parseJsonFile(description->absoluteFilePath(), kMaxDescriptionBytes);
    if (!descriptionJson)
        return refuse(QStringLiteral("description: ") + descriptionJson.error());
    Result<BackupInfo> info = BackupInfo::fromJson(*descriptionJson);
    if (!info)
        return refuse(QStringLiteral("description: ") + info.error());
    if (info->md5.isEmpty() || info->md5 != md5Of(inner->absoluteFilePath()))
        return refuse(QStringLiteral("the digest does not match the inner archive"));
    if (Status s = extractZip(inner->absoluteFilePath(), templatesFolder, limits, {packed, outerBytes}); !s)
        return unpackFailed(s);

    Contents contents;
    contents.info = std::move(info).value();
    const QFileInfoList files = QDir(templatesFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        StagedEntry staged;
        staged.file = file.absoluteFilePath();
        staged.readAt = nextId();
        staged.id = staged.readAt;
        // Read whole once, so a damaged entry refuses the archive before anything is asked.
        Result<TemplateFile> entry = entryFile(staged.file, staged.readAt, limits);
        if (!entry)
            return refuse(file.fileName() + QStringLiteral(": ") + entry.error());
        staged.name = entry->name;
        staged.isDir = entry->isDir;
        staged.sId = entry->sId;
        staged.path = entry->path;
        contents.entries << std::move(staged);
    }
    if (contents.entries.isEmpty())
        return refuse(QStringLiteral("no entries"));
    return contents;
}

Result<TemplateFile> loadEntry(const StagedEntry &staged, const ZipLimits &limits)
{
    Result<TemplateFile> entry = entryFile(staged.file, staged.readAt, limits);
    if (!entry)
        return entry;
    entry->id = staged.id;
    entry->sId = staged.sId;
    entry->path = staged.path;
    return entry;
}

} // namespace BackupArchive
