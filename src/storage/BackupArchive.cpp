#include "BackupArchive.h"

#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <fstream>

namespace {

constexpr qint64 kChunk = 256 * 1024;

Error zipError(const QString &what, int code) { return Error{what + QStringLiteral(" (zip error %1)").arg(code)}; }

struct PlannedEntry {
    QString name;
    bool isDir = false;
};

// The first pass over the central directory: every name, link flag and size is checked
// before anything is written.
Result<QList<PlannedEntry>> planExtraction(QuaZip &zip, const BackupArchive::ZipLimits &limits)
{
    QList<PlannedEntry> plan;
    QSet<QString> seen;
    qint64 declared = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (plan.size() >= limits.maxEntries)
            return Error{QStringLiteral("more than %1 entries").arg(limits.maxEntries)};
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            return zipError(QStringLiteral("unreadable entry"), zip.getZipError());
        const bool isDir = info.name.endsWith(QLatin1Char('/'));
        const QString name = isDir ? info.name.chopped(1) : info.name;
        if (const auto problem = BackupArchive::entryNameProblem(name))
            return Error{QStringLiteral("entry \"%1\": %2").arg(info.name, *problem)};
        if (info.isSymbolicLink())
            return Error{QStringLiteral("entry \"%1\" is a symbolic link").arg(info.name)};
        if (seen.contains(name))
            return Error{QStringLiteral("entry \"%1\" repeats").arg(info.name)};
        seen.insert(name);
        if (info.uncompressedSize > quint64(limits.maxEntryBytes))
            return Error{QStringLiteral("entry \"%1\" is too large").arg(info.name)};
        declared += qint64(info.uncompressedSize);
        if (declared > limits.maxUnpackedBytes)
            return Error{QStringLiteral("more than %1 unpacked bytes").arg(limits.maxUnpackedBytes)};
        plan << PlannedEntry{name, isDir};
    }
    if (zip.getZipError() != UNZ_OK)
        return zipError(QStringLiteral("unreadable directory"), zip.getZipError());
    return plan;
}

Status writeEntry(QuaZip &zip, const QString &target, qint64 &unpacked, const BackupArchive::ZipLimits &limits)
{
    QuaZipFile in(&zip);
    if (!in.open(QIODevice::ReadOnly))
        return zipError(QStringLiteral("cannot open an entry"), in.getZipError());
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return Error{QStringLiteral("Cannot create file ") + target};
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Error{QStringLiteral("Cannot create file ") + target + QStringLiteral(": ") + out.errorString()};
    qint64 inEntry = 0;
    for (;;) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty())
            break;
        unpacked += chunk.size();
        inEntry += chunk.size();
        if (inEntry > limits.maxEntryBytes)
            return Error{QStringLiteral("an entry of more than %1 bytes").arg(limits.maxEntryBytes)};
        if (unpacked > limits.maxUnpackedBytes)
            return Error{QStringLiteral("more than %1 unpacked bytes").arg(limits.maxUnpackedBytes)};
        if (out.write(chunk) != chunk.size())
            return Error{QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString()};
    }
    if (in.getZipError() != UNZ_OK)
        return zipError(QStringLiteral("damaged entry"), in.getZipError());
    in.close();
    // Closing checks the entry's CRC.
    if (in.getZipError() != UNZ_OK)
        return zipError(QStringLiteral("damaged entry"), in.getZipError());
    return {};
}

constexpr int kMaxEntryNesting = 256;
constexpr qint64 kMaxDescriptionBytes = 64 * 1024;
constexpr int kOuterEntries = 16;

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
    bool tooDeep = false;
    // Deeper values are dropped as they come, so they never take memory.
    const Json::parser_callback_t guard = [&tooDeep](int depth, Json::parse_event_t, Json &) {
        if (depth > kMaxEntryNesting)
            tooDeep = true;
        return !tooDeep;
    };
    Json value = Json::parse(in, guard, false);
    if (tooDeep)
        return Error{QStringLiteral("%1 is nested more than %2 levels deep").arg(info.fileName()).arg(kMaxEntryNesting)};
    if (value.is_discarded() || in.bad())
        return Error{QStringLiteral("%1 is not valid JSON").arg(info.fileName())};
    return value;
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
    if (!dir.exists() && !QDir().mkpath(folder))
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

Status createZip(const QString &folder, const QString &target)
{
    const QDir base(folder);
    if (!base.exists())
        return Error{QStringLiteral("no folder ") + folder};
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();

    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly))
        return Error{QStringLiteral("cannot write ") + target + QStringLiteral(": ") + save.errorString()};
    QuaZip zip(&save);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate)) {
        save.cancelWriting();
        return zipError(QStringLiteral("cannot create ") + target, zip.getZipError());
    }
    auto fail = [&](Error e) -> Status {
        // Closing the archive commits its file: cancel first so the old target stays.
        save.cancelWriting();
        zip.close();
        return e;
    };
    for (const QString &path : files) {
        const QString name = base.relativeFilePath(path);
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return fail(Error{QStringLiteral("cannot read ") + path + QStringLiteral(": ") + in.errorString()});
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(name, path), nullptr, 0, Z_DEFLATED, Z_DEFAULT_COMPRESSION))
            return fail(zipError(QStringLiteral("cannot add ") + name, out.getZipError()));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(kChunk);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return fail(Error{QStringLiteral("cannot read ") + path + QStringLiteral(": ") + in.errorString()});
            if (out.write(chunk) != chunk.size())
                return fail(zipError(QStringLiteral("cannot add ") + name, out.getZipError()));
        }
        out.close();
        if (out.getZipError() != ZIP_OK)
            return fail(zipError(QStringLiteral("cannot add ") + name, out.getZipError()));
    }
    zip.close();
    if (zip.getZipError() != ZIP_OK)
        return zipError(QStringLiteral("cannot write ") + target, zip.getZipError());
    if (!QFileInfo::exists(target))
        return Error{QStringLiteral("cannot write ") + target};
    return {};
}

Status extractZip(const QString &archive, const QString &targetFolder, const ZipLimits &limits)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip))
        return zipError(QStringLiteral("not a readable archive"), zip.getZipError());
    Result<QList<PlannedEntry>> plan = planExtraction(zip, limits);
    if (!plan)
        return Error{plan.error()};

    const QString base = QDir::cleanPath(QDir(targetFolder).absolutePath());
    QStringList written;
    auto fail = [&](const QString &why) -> Status {
        for (const QString &file : written)
            QFile::remove(file);
        return Error{why};
    };
    qint64 unpacked = 0;
    int index = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++index) {
        if (index >= plan->size())
            return fail(QStringLiteral("the archive changed while it was read"));
        const PlannedEntry &entry = plan->at(index);
        if (entry.isDir)
            continue;
        const QString target = QDir::cleanPath(base + QLatin1Char('/') + entry.name);
        // The name checks already keep it below; this keeps it so whatever they miss.
        if (!target.startsWith(base + QLatin1Char('/')))
            return fail(QStringLiteral("entry \"%1\" leaves the folder").arg(entry.name));
        written << target;
        if (Status s = writeEntry(zip, target, unpacked, limits); !s)
            return fail(s.error());
    }
    if (zip.getZipError() != UNZ_OK)
        return fail(QStringLiteral("unreadable archive (zip error %1)").arg(zip.getZipError()));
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

Result<TemplateFile> entryOf(const Json &json, qint64 id)
{
    Result<TemplateFile> file = TemplateFile::fromFile(id, json);
    if (!file)
        return file;
    file->tmCreate = id;
    file->tmUpdate = id;
    file->tmOpen = id;
    return file;
}

} // namespace

Result<TemplateFile> readEntry(const QByteArray &bytes, qint64 id)
{
    Result<Json> json = parseJson(bytes);
    if (!json)
        return Error{json.error()};
    return entryOf(*json, id);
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
    // The outer archive holds the description and the inner archive, which may be as large
    // as everything it unpacks to.
    ZipLimits outer = limits;
    outer.maxEntries = kOuterEntries;
    outer.maxEntryBytes = limits.maxUnpackedBytes;
    if (Status s = extractZip(archive, stagingFolder, outer); !s)
        return refused(s.error());

    const QFileInfoList items =
        QDir(stagingFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (items.size() != 2)
        return refused(QStringLiteral("%1 items instead of 2").arg(items.size()));
    std::optional<QFileInfo> description;
    std::optional<QFileInfo> inner;
    for (const QFileInfo &item : items) {
        if (item.fileName().contains(kDescriptionName))
            description = item;
        else if (item.fileName().contains(kInnerArchiveName))
            inner = item;
    }
    if (!description || !inner || !description->isFile() || !inner->isFile())
        return refused(QStringLiteral("no description or no inner archive"));

    Result<Json> descriptionJson = parseJsonFile(description->absoluteFilePath(), kMaxDescriptionBytes);
    if (!descriptionJson)
        return refused(QStringLiteral("description: ") + descriptionJson.error());
    Result<BackupInfo> info = BackupInfo::fromJson(*descriptionJson);
    if (!info)
        return refused(QStringLiteral("description: ") + info.error());
    if (info->md5.isEmpty() || info->md5 != md5Of(inner->absoluteFilePath()))
        return refused(QStringLiteral("the digest does not match the inner archive"));
    if (Status s = extractZip(inner->absoluteFilePath(), templatesFolder, limits); !s)
        return refused(s.error());

    Contents contents;
    contents.info = std::move(info).value();
    const QFileInfoList files = QDir(templatesFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        Result<Json> json = parseJsonFile(file.absoluteFilePath(), limits.maxEntryBytes);
        if (!json)
            return refused(json.error());
        Result<TemplateFile> entry = entryOf(*json, nextId());
        if (!entry)
            return refused(file.fileName() + QStringLiteral(": ") + entry.error());
        contents.entries << std::move(entry).value();
    }
    if (contents.entries.isEmpty())
        return refused(QStringLiteral("no entries"));
    return contents;
}

} // namespace BackupArchive
