// The backup archive reader on hostile bytes. The first byte says what the rest is:
// 0 an outer archive as the user would pick it; 1 the inner archive, wrapped here with its
// true digest so that the fuzzer gets past the digest check; 2 one entry file, read as it
// comes and whole.
// Besides the sanitizers' checks, nothing may appear outside the staging folder.
#include "storage/BackupArchive.h"

#include "model/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Workspace {
    QTemporaryDir dir;
    QString box() const { return dir.path() + QStringLiteral("/box"); }
    QString backups() const { return box() + QStringLiteral("/backups"); }
    QString templates() const { return backups() + QStringLiteral("/templates"); }
    QString wrap() const { return dir.path() + QStringLiteral("/wrap"); }
    QString archive() const { return dir.path() + QStringLiteral("/in.vmbak"); }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The inner archive inside an outer one whose description names its digest.
bool wrapInner(const Workspace &ws, const QByteArray &inner)
{
    if (!BackupArchive::emptyFolder(ws.wrap()))
        return false;
    const QString innerFile = ws.wrap() + QLatin1Char('/') + BackupArchive::kInnerArchiveName;
    if (!writeFile(innerFile, inner))
        return false;
    BackupInfo info;
    info.md5 = BackupArchive::md5Of(innerFile);
    if (!writeFile(ws.wrap() + QLatin1Char('/') + BackupArchive::kDescriptionName, dumpJson(info.toJson())))
        return false;
    return BackupArchive::createZip(ws.wrap(), ws.archive()).ok();
}

void checkNothingOutside(const Workspace &ws)
{
    const QStringList inBox = QDir(ws.box()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QStringList inRoot = QDir(ws.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : inRoot)
        if (name != QLatin1String("box") && name != QLatin1String("wrap") && name != QLatin1String("in.vmbak"))
            std::abort();
    for (const QString &name : inBox)
        if (name != QLatin1String("backups"))
            std::abort();
}

// A template file as stored, its templates' bytes (kept as a list of numbers) as text, so
// that the ids inside them can be left out as well.
QString storedForm(const TemplateFile &file)
{
    Json stored = file.toFile();
    if (stored.contains("templates") && stored["templates"].is_array()) {
        std::string text;
        for (const Json &b : stored["templates"])
            if (b.is_number_integer())
                text.push_back(char(b.get<int>()));
        stored["templates"] = text;
    }
    static const QRegularExpression ids(QStringLiteral("\\\\?\"id\\\\?\":-?[0-9]+"));
    return QString::fromUtf8(dumpJson(stored)).replace(ids, QStringLiteral("\"id\":0"));
}

// The entry read as it comes stores what parsing it whole gives. Fresh ids, which each
// reader hands out for repeated ones from the clock, are left out of the comparison, also
// inside the templates.
void checkEntryReaders(const QByteArray &bytes)
{
    const Result<TemplateFile> asItComes = BackupArchive::readEntry(bytes, 1);
    const Result<Json> json = parseJson(bytes);
    if (!asItComes || !json)
        return;
    Result<TemplateFile> whole = TemplateFile::fromFile(1, *json);
    if (!whole)
        return;
    whole->tmCreate = whole->tmUpdate = whole->tmOpen = 1;
    if (storedForm(*asItComes) != storedForm(*whole))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = (setLogEnabled(false), true);
    (void)quiet;
    // Destroyed at exit, taking its folder along.
    static Workspace workspace;
    Workspace *ws = &workspace;
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (mode == 2) {
        checkEntryReaders(bytes);
        return 0;
    }
    const bool ready = mode == 0 ? writeFile(ws->archive(), bytes) : wrapInner(*ws, bytes);
    if (!ready)
        return 0;
    qint64 id = 1600000000000;
    BackupArchive::ZipLimits limits;
    limits.maxEntries = 2000;
    limits.maxUnpackedBytes = 32 << 20;
    const Result<BackupArchive::Contents> read =
        BackupArchive::read(ws->archive(), ws->backups(), ws->templates(), [&id] { return id++; }, limits);
    if (!read && read.error() != BackupArchive::kFileIsBad)
        std::abort();
    checkNothingOutside(*ws);
    return 0;
}
