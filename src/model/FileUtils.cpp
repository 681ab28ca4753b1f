#include "FileUtils.h"

#include "AtomicFile.h"
#include "I18n.h"
#include "FreshWorker.h"
#include "Log.h"
#include "Luban.h"
#include "PictureReader.h"
#include "TimeUtils.h"
#include "WhileAlive.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString &rootRef()
{
    static QString root;
    return root;
}

std::optional<QString> &refusedRef()
{
    static std::optional<QString> refused;
    return refused;
}

FileUtils::CreateFileErrorReporter &reporterRef()
{
    static FileUtils::CreateFileErrorReporter reporter;
    return reporter;
}

// The characters that Windows refuses in a file name, tried in this order by the check
// of typed names.
const QString kForbiddenNameChars = QStringLiteral("<>:/\\|?*");

QString replaceForbiddenChars(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || kForbiddenNameChars.contains(c) || c == QLatin1Char('"'))
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    return safe;
}

constexpr qsizetype kMaxNameBytesInFileName = 60;

// The longest start of the text that takes at most maxBytes in UTF-8, whole characters only.
QString cutToUtf8Bytes(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char16_t c = text.at(i).unicode();
        const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

bool isAbsoluteAnywhere(const QString &path)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return path.startsWith(QLatin1Char('/')) || drive.match(path).hasMatch();
}

// Why a single stored path component may not be used, or empty when it may.
QString componentProblem(const QString &component)
{
    if (component == QStringLiteral(".."))
        return QStringLiteral("the path leads out of the data folder");
    if (component.contains(QLatin1Char(':')))
        return QStringLiteral("the path holds a \":\"");
    if (FileUtils::isReservedDeviceName(component))
        return QStringLiteral("the path holds the reserved name ") + component;
    for (const QChar c : component) {
        if (c.unicode() < 0x20)
            return QStringLiteral("the path holds a control character");
    }
    return {};
}

Result<QString> resolveInRoot(const QString &path)
{
    const QString root = rootRef();
    if (root.isEmpty())
        return Error{QStringLiteral("the data folder is not set")};
    if (path.isEmpty())
        return Error{QStringLiteral("empty path")};
    // A backslash separates folders on Windows; read it so everywhere, so that "..\x"
    // cannot slip past the checks below on one platform.
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString relative;
    if (isAbsoluteAnywhere(p)) {
        const QString clean = QDir::cleanPath(p);
        if (clean == root)
            return root;
        if (!clean.startsWith(root + QLatin1Char('/')))
            return Error{QStringLiteral("the path lies outside the data folder: ") + path};
        relative = clean.mid(root.size() + 1);
    } else {
        relative = p;
    }
    QStringList parts;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QStringLiteral("."))
            continue;
        const QString problem = componentProblem(part);
        if (!problem.isEmpty())
            return Error{problem + QStringLiteral(": ") + path};
        parts << part;
    }
    if (parts.isEmpty())
        return root;
    return root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Creates a folder with its parents, or a file with its folders, the user's alone.
Status createAt(const QString &fullPath, bool isFile)
{
    std::error_code ec;
    const QString folder = isFile ? QFileInfo(fullPath).path() : fullPath;
    if (Status made = FileUtils::makePrivatePath(folder); !made)
        return made;
    if (!std::filesystem::is_directory(fsPath(folder), ec))
        return Error{QStringLiteral("not a folder: ") + folder};
    if (!isFile)
        return {};
    QFile file(fullPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (QFileInfo(fullPath).isFile())
            return {};
        return Error{file.errorString(), file.errorString()};
    }
    file.close();
    return {};
}

bool existsAs(const QString &path, bool isFile)
{
    const QFileInfo info(path);
    return isFile ? info.isFile() : info.isDir();
}

// The second attempt with the platform's separators. The failure of the first attempt
// is reported either way; a second failure is returned as a failure.
Result<QString> createWithRetry(const QString &fullPath, bool isFile)
{
    if (existsAs(fullPath, isFile))
        return fullPath;
    const Status first = createAt(fullPath, isFile);
    if (first)
        return fullPath;
    const QString firstText = QStringLiteral("First create error!\nerror info:") + first.error()
        + QStringLiteral("\nfullPath:") + fullPath;
    const QString nativePath = QDir::toNativeSeparators(fullPath);
    QString secondText = QStringLiteral("Second create success!\nfullPath:") + nativePath;
    Status second;
    if (!existsAs(nativePath, isFile))
        second = createAt(nativePath, isFile);
    if (!second)
        secondText = QStringLiteral("Second create error!\nerror info:") + second.error()
            + QStringLiteral("\nfullPath:") + nativePath;
    kLog(firstText);
    kLog(secondText);
    if (const auto &reporter = reporterRef())
        reporter(firstText, secondText);
    if (!second || !existsAs(nativePath, isFile))
        return Error{QStringLiteral("cannot create ") + fullPath + QStringLiteral(": ") + first.error(), first.reason()};
    return QDir::fromNativeSeparators(nativePath);
}

// A picture name in the folder that no other file has yet: two pictures copied in the
// same millisecond must not overwrite each other.
QString freeImageName(const QString &folder)
{
    for (int index = 0;; ++index) {
        const QString name = FileUtils::createNewImageName(index);
        if (!QFileInfo::exists(folder + QLatin1Char('/') + name))
            return name;
    }
}

Result<QString> copyIntoSetFolder(qint64 id, const QString &source)
{
    const auto relativeDir = FileUtils::createTemplateSetDir(id);
    if (!relativeDir)
        return relativeDir.failure();
    const QString folder = rootRef() + QLatin1Char('/') + *relativeDir;
    const QString relativeTarget = *relativeDir + QLatin1Char('/') + freeImageName(folder);
    if (Status copied = FileUtils::copyFileAtomic(source, rootRef() + QLatin1Char('/') + relativeTarget); !copied)
        return copied.failure();
    return relativeTarget;
}

Result<QString> loggedCopy(Result<QString> copy)
{
    if (!copy)
        kLog(QStringLiteral("copy picture failed: ") + copy.error());
    return copy;
}

Error noPicture(const QString &path) { return Error{QStringLiteral("no picture at ") + path}; }

Status removeEntries(const QString &folder)
{
    QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                           | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const Status removed = FileUtils::delDir(entry.absoluteFilePath());
        if (!removed)
            return removed;
    }
    return {};
}

} // namespace

QString FileUtils::backupsFolder()
{
    return QStringLiteral("Kestrova") + QDir::separator() + QStringLiteral("backups");
}

QString FileUtils::backupTemplatesFolder()
{
    return backupsFolder() + QDir::separator() + QStringLiteral("templates");
}

void FileUtils::setCreateFileErrorReporter(CreateFileErrorReporter reporter)
{
    reporterRef() = std::move(reporter);
}

QString FileUtils::root() { return rootRef(); }

std::optional<QString> FileUtils::refusedDataFolder() { return refusedRef(); }

QString FileUtils::chooseDataRoot(const QString &documents, const QString &temporary, bool windows)
{
    if (!windows)
        return documents;
    if (QFileInfo(documents + QLatin1Char('/') + kTemplatesFolder).isDir())
        return documents;
    QDir parent(temporary);
    if (parent.cdUp() && parent.exists())
        return parent.absolutePath();
    return documents;
}

bool FileUtils::oneDriveProbeFails(const QString &root)
{
    const QString probe = root + QStringLiteral("/.temp");
    if (QFileInfo::exists(probe) && !QFile::remove(probe))
        return true;
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly) || file.write("temp") != 4)
        return true;
    file.close();
    return !QFile::remove(probe);
}

Result<QString> FileUtils::init()
{
    const QString documents = QDir::cleanPath(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
#ifdef Q_OS_WIN
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    rootRef() = QDir::cleanPath(chooseDataRoot(documents, QDir::tempPath(), windows));
    refusedRef().reset();
    // Another user's folder in the place of ours (one they made while the documents folder
    // was open to them, or a link to one of theirs) would get every design written there.
    const auto foreign = [](const QString &root) -> std::optional<QString> {
        const QString own = root + QLatin1Char('/') + kOwnFolder;
        if (ownedByAnotherUser(own))
            return own;
        for (const QString &folder : {kTemplatesFolder, QStringLiteral("Kestrova/backups"), kMaterialsFolder,
                                      QStringLiteral("Kestrova/image"), QStringLiteral("Kestrova/fonts")})
            if (ownedByAnotherUser(root + QLatin1Char('/') + folder))
                return root + QLatin1Char('/') + folder;
        return std::nullopt;
    };
    if (const std::optional<QString> refused = foreign(rootRef())) {
        refusedRef() = QDir::toNativeSeparators(*refused);
        rootRef() = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        kLog(QStringLiteral("data folder of another user not used: ") + *refused);
        if (const std::optional<QString> again = foreign(rootRef()))
            return Error{QStringLiteral("the data folder belongs to another user: ") + *again};
    }
    kLog(QStringLiteral("file path = ") + rootRef());
    const auto templates = getDir(kTemplatesFolder);
    if (windows && rootRef().contains(QStringLiteral("OneDrive")))
        oneDriveWriteFailed = oneDriveProbeFails(rootRef());
    if (!templates)
        return Error{templates.error()};
    // Every data folder lies in the application's own one: kept the user's alone, it keeps
    // the designs, pictures and backups from the machine's other users.
    if (const Status kept = keepPrivateFolder(rootRef() + QLatin1Char('/') + kOwnFolder); !kept)
        kLog(kept.error());
    return rootRef();
}

QString FileUtils::getTemplateSetDirPath(qint64 id)
{
    return kTemplatesFolder + QStringLiteral("/t") + QString::number(id);
}

QString FileUtils::createNewImageName(int index)
{
    return QStringLiteral("image") + QString::number(TimeUtils::currentTimeMillis() + index)
        + QStringLiteral(".png");
}

QString FileUtils::createTemplateFileName(qint64 id, const QString &name, bool prefix)
{
    // The set id comes first, so only the characters of the name need care here. It also
    // keeps the name unique, so a long name (names from the cloud are not held to the
    // editor's 20 characters) is cut: file systems refuse names past 255 bytes.
    const QString safe = cutToUtf8Bytes(replaceForbiddenChars(name), kMaxNameBytesInFileName);
    if (prefix)
        return QStringLiteral("k_") + QString::number(id) + safe + QStringLiteral(".ktemplate");
    return QString::number(id) + QLatin1Char('_') + safe + QStringLiteral(".ktemplate");
}

QString FileUtils::createImageRemoteFileName(const QString &file)
{
    const auto path = getSourceFile(file);
    QFile in(path ? *path : QString());
    if (path && in.open(QIODevice::ReadOnly)) {
        QCryptographicHash md5(QCryptographicHash::Md5);
        md5.addData(&in);
        return QString::fromLatin1(md5.result().toHex()) + QStringLiteral(".png");
    }
    return QStringLiteral("image") + QString::number(TimeUtils::currentTimeMillis())
        + QStringLiteral(".png");
}

QString FileUtils::createMaterialFileName(const QString &url)
{
    if (url.isEmpty())
        return url;
    QString name = url;
    if (name.startsWith(QStringLiteral("http")) && !name.startsWith(QStringLiteral("https"))) {
        name.replace(name.indexOf(QStringLiteral("http")), 4, QStringLiteral("https"));
    }
    if (materialBaseUrl.isEmpty())
        return name;
    const int at = name.indexOf(materialBaseUrl);
    if (at < 0)
        return name;
    name.replace(at, materialBaseUrl.size(), QStringLiteral("material"));
    // What follows the server address comes from the service: it must stay a path below
    // the materials folder.
    QStringList parts;
    for (const QString &part : name.split(QRegularExpression(QStringLiteral("[/\\\\]")),
                                          Qt::SkipEmptyParts)) {
        if (part == QStringLiteral(".") || part == QStringLiteral(".."))
            continue;
        parts << safeFileName(part);
    }
    return parts.join(QLatin1Char('/'));
}

bool FileUtils::isReservedDeviceName(const QString &name)
{
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
        QRegularExpression::CaseInsensitiveOption);
    const int dot = name.indexOf(QLatin1Char('.'));
    // Windows ignores trailing spaces: "CON .txt" opens the console as well.
    const QString base = (dot < 0 ? name : name.left(dot)).trimmed();
    return reserved.match(base).hasMatch();
}

QString FileUtils::safeFileName(const QString &name)
{
    const QString safe = replaceForbiddenChars(name);
    if (safe.isEmpty() || safe == QStringLiteral(".") || safe == QStringLiteral(".."))
        return QStringLiteral("_") + safe;
    if (isReservedDeviceName(safe))
        return QLatin1Char('_') + safe;
    return safe;
}

Result<QString> FileUtils::getFile(const QString &path) { return resolveInRoot(path); }

Result<QString> FileUtils::getSourceFile(const QString &path)
{
    if (QDir::isAbsolutePath(path) && QFileInfo(path).isFile()) {
        const auto inside = resolveInRoot(path);
        return inside ? inside : Result<QString>(QDir::cleanPath(path));
    }
    return resolveInRoot(path);
}

std::optional<QString> FileUtils::ownFile(const QString &path)
{
    const Result<QString> file = resolveInRoot(path);
    if (!file)
        return std::nullopt;
    const QFileInfo info(*file);
    const QString own = QFileInfo(rootRef() + QLatin1Char('/') + kOwnFolder).canonicalFilePath();
    const QString canonical = info.canonicalFilePath();
    if (own.isEmpty() || canonical.isEmpty() || !info.isFile() || !canonical.startsWith(own + QLatin1Char('/')))
        return std::nullopt;
    return canonical;
}

Result<QString> FileUtils::catchGetFile(const QString &path)
{
    const auto full = resolveInRoot(path);
    if (!full)
        return full;
    if (*full == rootRef())
        return Error{QStringLiteral("the data folder is not a file")};
    return createWithRetry(*full, true);
}

Result<QString> FileUtils::getDir(const QString &path)
{
    const auto full = resolveInRoot(path);
    if (!full)
        return full;
    return createWithRetry(*full, false);
}

Result<QString> FileUtils::createTemplateSetDir(qint64 id)
{
    const QString relative = getTemplateSetDirPath(id);
    const auto dir = getDir(relative);
    if (!dir)
        return dir.failure();
    return relative;
}

Result<QString> FileUtils::copyImageTemplateFolder(qint64 id, const QString &path)
{
    const auto resolved = getSourceFile(path);
    if (!resolved || !QFileInfo(*resolved).isFile())
        return noPicture(path);
    return loggedCopy(copyIntoSetFolder(id, *resolved));
}

Result<QString> FileUtils::copyFileIntoSetFolder(qint64 id, const QString &file) { return copyIntoSetFolder(id, file); }

void FileUtils::copyImageTemplateFolder(qint64 id, const QString &path, qint64 maxFileSize, QObject *context,
                                        std::function<void(const Result<QString> &)> done)
{
    const auto resolved = getSourceFile(path);
    if (!resolved || !QFileInfo(*resolved).isFile()) {
        done(noPicture(path));
        return;
    }
    const QString source = *resolved;
    const qint64 size = QFileInfo(source).size();
    if (maxFileSize <= 0 || size <= maxFileSize) {
        done(loggedCopy(copyIntoSetFolder(id, source)));
        return;
    }
    CompressObject job;
    job.sourceFile = source;
    job.outputFolder = QDir::tempPath();
    job.quality = static_cast<int>(maxFileSize * 100 / size);
    // The interface thread goes on; the copy is made when the worker has finished.
    Luban::compressImage(job).then(qApp, whileAlive(context, [id, source, done](const Result<QString> &compressed) {
        if (!compressed) {
            kLog(QStringLiteral("compress picture failed: ") + compressed.error());
            done(loggedCopy(copyIntoSetFolder(id, source)));
            return;
        }
        const Result<QString> copied = loggedCopy(copyIntoSetFolder(id, *compressed));
        QFile::remove(*compressed);
        done(copied);
    }));
}

void FileUtils::copyPickedPicture(qint64 id, const QString &path, qint64 maxFileSize, QObject *context,
                                  std::function<void(const Result<QString> &)> done)
{
    const auto resolved = getSourceFile(path);
    const auto header = resolved ? PictureReader::header(*resolved) : std::nullopt;
    if (!header) {
        done(noPicture(path));
        return;
    }
    const QString source = *resolved;
    const auto copy = [id, source, maxFileSize, context, done](bool readable) {
        if (!readable) {
            kLog(QStringLiteral("picture cannot be read: ") + source);
            done(Error{QStringLiteral("picture cannot be read: ") + source});
            return;
        }
        copyImageTemplateFolder(id, source, maxFileSize, context, done);
    };
    // A picture of a few megapixels reads in milliseconds; a larger one may take seconds.
    constexpr qint64 kReadAtOncePixels = qint64(4) << 20;
    if (qint64(header->stored.width()) * header->stored.height() <= kReadAtOncePixels) {
        copy(PictureReader::decodes(source));
        return;
    }
    onFreshWorker([source] { return PictureReader::decodes(source); }).then(qApp, whileAlive(context, copy));
}

Result<QString> FileUtils::copyImage2TemplateFolder(qint64 id, const QString &path)
{
    return copyImageTemplateFolder(id, path);
}

Result<QString> FileUtils::copyLogoTemplateFolder(qint64 id, const QString &path)
{
    return copyImageTemplateFolder(id, path);
}

Result<QString> FileUtils::copyFontFile2AppFolder(const QString &file, const QString &name)
{
    const auto source = getSourceFile(file);
    if (!source)
        return source.failure();
    const QFileInfo info(*source);
    if (!info.isFile())
        return AtomicFile::failure(QStringLiteral("cannot read"), *source,
                                   QString::fromLocal8Bit(std::strerror(info.exists() ? EISDIR : ENOENT)));
    const auto folder = getDir(kUserFontsFolder);
    if (!folder) {
        kLog(QStringLiteral("copy font failed: ") + folder.error());
        return folder.failure();
    }
    // A font may name itself at any length; a file name holds 255 bytes.
    const QString safe = safeFileName(cutToUtf8Bytes(name, kMaxNameBytesInFileName));
    QString target = *folder + QLatin1Char('/') + safe + QStringLiteral(".ttf");
    for (qint64 ms = TimeUtils::currentTimeMillis(); QFileInfo::exists(target); ++ms)
        target = *folder + QLatin1Char('/') + safe + QString::number(ms) + QStringLiteral(".ttf");
    const Status copied = copyFileAtomic(*source, target);
    if (!copied) {
        kLog(QStringLiteral("copy font failed: ") + copied.error());
        return copied.failure();
    }
    return target;
}

Status FileUtils::delDir(const QString &path)
{
    const auto full = resolveInRoot(path);
    if (!full)
        return Error{full.error()};
    if (*full == rootRef())
        return Error{QStringLiteral("the data folder itself is never deleted")};
    const QFileInfo info(*full);
    if (!info.exists() && !info.isSymLink())
        return {};
    // A link is removed as a link; what it points at is left alone.
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir(*full).removeRecursively())
            return Error{QStringLiteral("cannot delete ") + *full};
        return {};
    }
    if (!QFile::remove(*full))
        return Error{QStringLiteral("cannot delete ") + *full};
    return {};
}

Status FileUtils::deleteTemplateDirectory(qint64 id)
{
    const auto folder = getDir(getTemplateSetDirPath(id));
    if (!folder)
        return Error{folder.error()};
    const Status entries = removeEntries(*folder);
    if (!entries)
        return entries;
    return delDir(*folder);
}

QString FileUtils::formatCacheSize(qint64 bytes)
{
    static const char *const kUnits[] = {"B", "K", "M", "G"};
    double number = double(bytes) / 1024 / 1024;
    int unit = 2;
    while (number > 1024 && unit < 3) {
        number /= 1024;
        ++unit;
    }
    return QString::number(number, 'f', 2) + QLatin1String(kUnits[unit]);
}

QString FileUtils::getCacheSize()
{
    const auto folder = getDir(kMaterialsFolder);
    if (!folder || !QFileInfo(*folder).isDir()) {
        cacheSizeText = QStringLiteral("0.00 M");
        return cacheSizeText;
    }
    qint64 total = 0;
    QDirIterator it(*folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    cacheSizeText = formatCacheSize(total);
    return cacheSizeText;
}

namespace {

// Work for a pooled worker; `done` gets its result in the interface thread, always later: it is
// attached before the work starts, so it never runs inside the call.
template<typename T, typename Work, typename Done>
void onWorker(Work work, Done done)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->future().then(qApp, std::move(done));
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
}

// The sizes of the files below a folder; 0 when there is no folder.
qint64 folderBytes(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace

void FileUtils::getCacheSize(QObject *context, std::function<void()> done)
{
    const auto folder = resolveInRoot(kMaterialsFolder);
    const QString path = folder ? *folder : QString();
    onWorker<qint64>([path] { return path.isEmpty() || !QFileInfo(path).isDir() ? qint64(-1) : folderBytes(path); },
                     whileAlive(context, [done = std::move(done)](qint64 bytes) {
                         cacheSizeText = bytes < 0 ? QStringLiteral("0.00 M") : formatCacheSize(bytes);
                         if (done)
                             done();
                     }));
}

void FileUtils::cleanCache(QObject *context, std::function<void(const Status &)> done)
{
    const auto folder = resolveInRoot(kMaterialsFolder);
    if (!folder) {
        const Status failed = Error{folder.error()};
        QTimer::singleShot(0, context, [failed, done = std::move(done)] { done(failed); });
        return;
    }
    onWorker<Status>(
        [path = *folder]() -> Status {
            if (!QFileInfo::exists(path))
                return {};
            const Status entries = removeEntries(path);
            if (!entries)
                return entries;
            return delDir(path);
        },
        whileAlive(context, [done = std::move(done)](const Status &cleaned) { done(cleaned); }));
}

Status FileUtils::cleanCache()
{
    const auto folder = getDir(kMaterialsFolder);
    if (!folder)
        return Error{folder.error()};
    const Status entries = removeEntries(*folder);
    if (!entries)
        return entries;
    return delDir(*folder);
}

std::optional<QString> FileUtils::fileNameError(const QString &name, bool isSave)
{
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? name : name.left(dot);
    if (isReservedDeviceName(base))
        return I18n::tr(isSave ? QStringLiteral("save_file_error_tips1")
                               : QStringLiteral("create_file_error_tips1"),
                        {base});
    for (const QChar c : kForbiddenNameChars) {
        if (name.contains(c))
            return I18n::tr(isSave ? QStringLiteral("save_file_error_tips2")
                                   : QStringLiteral("create_file_error_tips2"),
                            {QString(c)});
    }
    return std::nullopt;
}

Status FileUtils::copyFileAtomic(const QString &source, const QString &target, AtomicFile::Access access)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return AtomicFile::failure(QStringLiteral("cannot read"), source, in.errorString());
    AtomicFile out(target, access);
    if (Status opened = out.open(); !opened)
        return opened;
    constexpr qint64 kChunk = 256 * 1024;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return AtomicFile::failure(QStringLiteral("cannot read"), source, in.errorString());
        if (Status written = out.write(chunk); !written)
            return written;
    }
    return out.commit();
}

namespace {

// Takes the rights of group and others away; the owner keeps theirs, plus reading (and, for
// a folder, entering).
Status ownerOnly(const QString &path, QFileDevice::Permissions always)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const QFileDevice::Permissions kept = (QFile::permissions(path) & owner) | always;
    if (!QFile::setPermissions(path, kept))
        return Error{QStringLiteral("cannot make private: ") + path};
    return {};
}

} // namespace

Status FileUtils::keepPrivateFolder(const QString &folder)
{
    if (Status made = makePrivatePath(folder); !made)
        return Error{QStringLiteral("cannot create ") + folder + QStringLiteral(": ") + made.reason(), made.reason()};
    return ownerOnly(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

Status FileUtils::makePrivatePath(const QString &folder)
{
#if defined(Q_OS_UNIX)
    // mkdir takes the mode and the file mask only takes rights away: 0700 stays 0700.
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QString at;
    for (const QString &part : clean.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        at += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(at);
        struct stat st {};
        if (::stat(native.constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                const QString reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
                return Error{QStringLiteral("cannot create ") + clean + QStringLiteral(": ") + reason, reason};
            }
            continue;
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            const QString reason = QString::fromLocal8Bit(std::strerror(errno));
            return Error{QStringLiteral("cannot create ") + at + QStringLiteral(": ") + reason, reason};
        }
    }
    return {};
#else
    if (!QDir().mkpath(folder))
        return Error{QStringLiteral("cannot create ") + folder};
    return {};
#endif
}

bool FileUtils::isApplicationPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList own;
    if (!rootRef().isEmpty())
        own << rootRef() + QLatin1Char('/') + kOwnFolder;
    // The organisation's folder below each location, which holds the application's.
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppConfigLocation, QStandardPaths::CacheLocation}) {
        const QString folder = QDir::cleanPath(QStandardPaths::writableLocation(location));
        if (folder.isEmpty() || folder == QLatin1String("."))
            continue;
        own << (QCoreApplication::organizationName().isEmpty() ? folder : QFileInfo(folder).path());
    }
    return std::any_of(own.cbegin(), own.cend(), [&clean](const QString &folder) {
        return clean == folder || clean.startsWith(folder + QLatin1Char('/'));
    });
}

bool FileUtils::ownedByAnotherUser(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid != ::geteuid();
#else
    Q_UNUSED(path);
    return false;
#endif
}

Status FileUtils::keepPrivateFile(const QString &file)
{
    QFile made(file);
    if (!made.exists()) {
        if (!made.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (!made.exists())
                return Error{QStringLiteral("cannot create ") + file + QStringLiteral(": ") + made.errorString()};
        } else {
            // Before anything is written to it.
            const bool set = made.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            made.close();
            if (!set)
                return Error{QStringLiteral("cannot make private: ") + file};
            return {};
        }
    }
    return ownerOnly(file, QFileDevice::ReadOwner);
}
