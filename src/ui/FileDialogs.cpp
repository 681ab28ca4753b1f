#include "FileDialogs.h"

#include "KeyboardState.h"
#include "Toast.h"
#include "WindowHost.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr qint64 kPickGuardMs = 15000;

// The dialog closes on the press of Enter or Escape; the release goes to its window, gone
// by then, so the key would stay held in the application for good.
struct HeldKeysForgotten {
    HeldKeysForgotten() = default;
    HeldKeysForgotten(const HeldKeysForgotten &) = delete;
    HeldKeysForgotten &operator=(const HeldKeysForgotten &) = delete;
    ~HeldKeysForgotten() { KeyboardState::instance().forgetHeld(); }
};

std::optional<qint64> &lastPickTime()
{
    static std::optional<qint64> time;
    return time;
}

QString filterText(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return {};
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    return patterns.join(QLatin1Char(' ')) + QStringLiteral(";;*");
}

// The folder the last open or save dialog of this run was answered in.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// Where a dialog starts: the folder last used, else the user's pictures or documents
// folder, never the process's working folder.
QString startFolder(FileUtils::FileType type)
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const auto standard = type == FileUtils::FileType::image ? QStandardPaths::PicturesLocation
                                                             : QStandardPaths::DocumentsLocation;
    for (const auto location : {standard, QStandardPaths::DocumentsLocation, QStandardPaths::HomeLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

void rememberFolder(const QString &path)
{
    if (!path.isEmpty())
        lastFolder() = QFileInfo(path).absolutePath();
}

QWidget *dialogParent()
{
    // A scaled window's page would draw the dialog into its scene: it opens over the window.
    return WindowHost::nativeWindow(toastContext());
}

} // namespace

std::unique_ptr<QIODevice> FileUtils::PlatformFile::openReadStream() const
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

std::optional<FileUtils::FilePickerResult> FileUtils::pickFiles(FileType type, bool allowMultiple,
                                                                const QStringList &allowedExtensions,
                                                                const std::optional<QString> &dialogTitle)
{
    auto &last = lastPickTime();
    const qint64 now = TimeUtils::currentTimeMillis();
    if (last && (now - *last) / 1000 < kPickGuardMs / 1000)
        return std::nullopt;
    last = now;
    const HeldKeysForgotten forget;
    std::optional<FilePickerResult> result;
#ifdef Q_OS_WIN
    const auto extensions = SystemFileUtils::fileTypeToFileFilter(type, allowedExtensions);
    if (!extensions) {
        kLog(extensions.error());
    } else {
        const QString filter = filterText(*extensions);
        QStringList paths;
        if (allowMultiple)
            paths = QFileDialog::getOpenFileNames(dialogParent(), dialogTitle.value_or(QString()), startFolder(type), filter);
        else if (const QString p = QFileDialog::getOpenFileName(dialogParent(), dialogTitle.value_or(QString()), startFolder(type), filter); !p.isEmpty())
            paths << p;
        if (!paths.isEmpty())
            rememberFolder(paths.front());
        if (!paths.isEmpty()) {
            FilePickerResult picked;
            for (const QString &p : paths)
                picked.files << PlatformFile{QFileInfo(p).fileName(), p, QFileInfo(p).size(), {}};
            result = picked;
        }
    }
#else
    result = SystemFileUtils(type, allowMultiple, allowedExtensions)
                 .pickFiles(dialogTitle.value_or(QString()));
#endif
    last.reset();
    return result;
}

std::optional<QString> FileUtils::pickFileSavePath(const QString &fileName,
                                                   const QStringList &allowedExtensions,
                                                   FileType type)
{
    QString filter;
#ifdef Q_OS_WIN
    if (!fileNameIsValid(fileName, true))
        return std::nullopt;
    if (const auto extensions = SystemFileUtils::fileTypeToFileFilter(type, allowedExtensions))
        filter = filterText(*extensions);
#else
    Q_UNUSED(allowedExtensions);
    Q_UNUSED(type);
#endif
    const QString suggested = QDir(startFolder(type)).filePath(fileName);
    const HeldKeysForgotten forget;
    const QString path = QFileDialog::getSaveFileName(dialogParent(), {}, suggested, filter);
    if (path.isEmpty())
        return std::nullopt;
    rememberFolder(path);
    if (!QFileInfo(QFileInfo(path).path()).isDir()) {
        toast(I18n::tr(QStringLiteral("savePathWarning")), -1);
        return std::nullopt;
    }
    return path;
}

bool FileUtils::fileNameIsValid(const QString &name, bool isSave)
{
    const auto error = fileNameError(name, isSave);
    if (!error)
        return true;
    toast(*error, -1);
    return false;
}

SystemFileUtils::SystemFileUtils(FileUtils::FileType type, bool allowMultiple,
                                 QStringList allowedExtensions)
    : _type(type), _allowMultiple(allowMultiple), _allowedExtensions(std::move(allowedExtensions))
{
}

std::optional<FileUtils::FilePickerResult> SystemFileUtils::pickFiles(const QString &dialogTitle) const
{
    const auto extensions = fileTypeToFileFilter(_type, _allowedExtensions);
    if (!extensions) {
        kLog(extensions.error());
        return std::nullopt;
    }
    const QString filter = filterText(*extensions);
    QStringList paths;
    if (_allowMultiple) {
        paths = QFileDialog::getOpenFileNames(dialogParent(), dialogTitle, startFolder(_type), filter);
    } else {
        const QString path = QFileDialog::getOpenFileName(dialogParent(), dialogTitle, startFolder(_type), filter);
        if (!path.isEmpty())
            paths << path;
    }
    if (!paths.isEmpty())
        rememberFolder(paths.front());
    return getFilePickerResult(paths);
}

std::optional<FileUtils::FilePickerResult> SystemFileUtils::getFilePickerResult(const QStringList &paths)
{
    if (paths.isEmpty())
        return std::nullopt;
    FileUtils::FilePickerResult result;
    for (const QString &path : paths) {
        QFile file(path);
        QByteArray bytes;
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        result.files << createPlatformFile(path, std::move(bytes));
    }
    return result;
}

FileUtils::PlatformFile SystemFileUtils::createPlatformFile(const QString &path, QByteArray bytes)
{
    FileUtils::PlatformFile file;
    file.name = QFileInfo(path).fileName();
    file.path = path;
    file.size = bytes.size();
    file.bytes = std::move(bytes);
    return file;
}

Result<QStringList> SystemFileUtils::fileTypeToFileFilter(FileUtils::FileType type,
                                                          const QStringList &allowedExtensions)
{
    using FileUtils::FileType;
    static const QStringList kImage = {QStringLiteral("bmp"), QStringLiteral("gif"),
                                       QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                       QStringLiteral("png")};
    static const QStringList kVideo = {QStringLiteral("avi"), QStringLiteral("flv"),
                                       QStringLiteral("mkv"), QStringLiteral("mov"),
                                       QStringLiteral("mp4"), QStringLiteral("mpeg"),
                                       QStringLiteral("webm"), QStringLiteral("wmv")};
    switch (type) {
    case FileType::any:
        return QStringList();
    case FileType::media:
        return kVideo + kImage;
    case FileType::image:
        return kImage;
    case FileType::video:
        return kVideo;
    case FileType::audio:
        return QStringList{QStringLiteral("aac"), QStringLiteral("midi"), QStringLiteral("mp3"),
                           QStringLiteral("ogg"), QStringLiteral("wav")};
    case FileType::custom:
        return allowedExtensions;
    }
    return Error{QStringLiteral("unknown file type")};
}
