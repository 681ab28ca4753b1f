#pragma once

// Disks that refuse writes, for the tests of what a failed write tells and leaves behind.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// Mounts and unmounts a tmpfs over a folder of the test: root mounts it itself; a user who
// may use sudo without a password (as scripts/cups-test-server does) mounts it through
// "sudo -n mount", owned by the user. mount and sudo are started by the paths where they
// were found: sbin is not on a user's PATH.
class TestMount {
public:
    // Empty when the mount is there, else why not.
    static QString mount(const QString &folder, const QString &options)
    {
        if (::geteuid() == 0)
            return ::mount("tmpfs", qPrintable(folder), "tmpfs", 0, qPrintable(options)) == 0
                       ? QString()
                       : QStringLiteral("mounting a tmpfs was refused: ") + QString::fromLocal8Bit(std::strerror(errno));
        return asRoot(mountProgram(), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       options + QStringLiteral(",uid=%1,gid=%2,mode=0700").arg(::getuid()).arg(::getgid()),
                                       QStringLiteral("tmpfs"), folder});
    }
    // Turns the mount over folder read-only; nothing may be open for writing on it then.
    static QString makeReadOnly(const QString &folder)
    {
        if (::geteuid() == 0)
            return ::mount("tmpfs", qPrintable(folder), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0
                       ? QString()
                       : QStringLiteral("remounting read-only was refused: ") + QString::fromLocal8Bit(std::strerror(errno));
        return asRoot(mountProgram(), {QStringLiteral("-o"), QStringLiteral("remount,ro"), folder});
    }
    // A tmpfs over folder (made when missing) of room bytes besides the files, which are
    // put there first; empty when it is there, else why not (then nothing is mounted).
    static QString mountWith(const QString &folder, qint64 room, const QMap<QString, QByteArray> &files,
                             const QString &options = {})
    {
        qint64 held = 0;
        for (const QByteArray &bytes : files)
            held += (bytes.size() + 4095) / 4096 * 4096;
        if (!QDir().mkpath(folder))
            return QStringLiteral("the folder %1 cannot be made").arg(folder);
        if (const QString refused = mount(folder, QStringLiteral("size=%1").arg(room + 2 * held) + options); !refused.isEmpty())
            return refused;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = folder + QLatin1Char('/') + it.key();
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
                const QString why = QStringLiteral("%1 could not be put there: %2").arg(it.key(), file.errorString());
                file.close();
                unmount(folder);
                return why;
            }
        }
        return {};
    }
    static void unmount(const QString &folder)
    {
        if (::geteuid() == 0)
            ::umount2(qPrintable(folder), MNT_DETACH);
        else
            (void)asRoot(QStandardPaths::findExecutable(QStringLiteral("umount"), systemFolders()), {QStringLiteral("-l"), folder});
    }

private:
    static QStringList systemFolders()
    {
        return {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    }
    static QString mountProgram() { return QStandardPaths::findExecutable(QStringLiteral("mount"), systemFolders()); }
    static QString asRoot(const QString &tool, const QStringList &args)
    {
        const QString sudo = QStandardPaths::findExecutable(QStringLiteral("sudo"), systemFolders());
        if (sudo.isEmpty() || tool.isEmpty())
            return QStringLiteral("a full disk is a tmpfs mounted for the test: that needs root, or sudo and mount");
        QProcess run;
        run.start(sudo, QStringList{QStringLiteral("-n"), tool} + args);
        if (run.waitForFinished(30000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
            return {};
        return QStringLiteral("a full disk is a tmpfs mounted for the test, which needs root or sudo -n: ") +
               QString::fromLocal8Bit(run.readAllStandardError()).trimmed() + run.errorString();
    }
};

// A small filesystem mounted over a folder and filled up, so that every write there fails
// with the system's "No space left on device" while files can still be made (empty). Root
// mounts it, or a user through sudo -n (TestMount); not every system lets either: mounted()
// says so and whyNot() why, for the test to skip with.
class FullFolder {
public:
    // before: files (relative path and bytes) put there while there is still room; room:
    // bytes left free, for a disk that fills only while something is written. Full to the
    // last inode, not even a folder or an empty file can be made there any more.
    enum class Taken { bytes, everything };
    explicit FullFolder(const QString &folder, const QMap<QString, QByteArray> &before = {}, qint64 room = 0,
                        Taken taken = Taken::bytes)
        : _folder(QDir(folder).absolutePath())
    {
        // 64 KiB besides what is put there before it fills.
        _whyNot = TestMount::mountWith(_folder, 64 * 1024, before,
                                       taken == Taken::everything ? QStringLiteral(",nr_inodes=64") : QString());
        if (!_whyNot.isEmpty())
            return;
        _mounted = true;
        // Every page taken: a file still gets made, its first byte does not.
        QFile fill(_folder + QLatin1Char('/') + kFiller);
        if (fill.open(QIODevice::WriteOnly)) {
            const QByteArray block(4096, 'x');
            while (fill.write(block) == block.size() && fill.flush()) {
            }
            if (room > 0)
                fill.resize(std::max<qint64>(0, fill.size() - room));
        }
        for (int i = 0; taken == Taken::everything; ++i) {
            QFile inode(_folder + QStringLiteral("/.inode%1").arg(i));
            if (!inode.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
        }
    }
    ~FullFolder()
    {
        if (_mounted)
            TestMount::unmount(_folder);
    }
    FullFolder(const FullFolder &) = delete;
    FullFolder &operator=(const FullFolder &) = delete;

    bool mounted() const { return _mounted; }
    const QString &whyNot() const { return _whyNot; }
    const QString &path() const { return _folder; }
    // What the folder holds besides the filler, recursively, as paths relative to it.
    QStringList entries() const
    {
        QStringList out;
        const QDir dir(_folder);
        QDirIterator it(_folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = dir.relativeFilePath(it.next());
            if (relative != kFiller && !relative.startsWith(QLatin1String(".inode")))
                out << relative;
        }
        return out;
    }

    static inline const QString kReason = QString::fromLocal8Bit(std::strerror(ENOSPC));

private:
    static inline const QString kFiller = QStringLiteral(".filler");
    QString _folder;
    QString _whyNot;
    bool _mounted = false;
};

// A read-only filesystem over a folder, holding the files given: every write there fails
// with the system's "Read-only file system". Mounted like FullFolder.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder, const QMap<QString, QByteArray> &files = {})
        : _folder(QDir(folder).absolutePath())
    {
        _whyNot = TestMount::mountWith(_folder, 64 * 1024, files);
        if (!_whyNot.isEmpty())
            return;
        _whyNot = TestMount::makeReadOnly(_folder);
        if (!_whyNot.isEmpty()) {
            TestMount::unmount(_folder);
            return;
        }
        _mounted = true;
    }
    ~ReadOnlyFolder()
    {
        if (_mounted)
            TestMount::unmount(_folder);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    bool mounted() const { return _mounted; }
    const QString &whyNot() const { return _whyNot; }

    static inline const QString kReason = QString::fromLocal8Bit(std::strerror(EROFS));

private:
    QString _folder;
    QString _whyNot;
    bool _mounted = false;
};

// While it lives no file of this process may grow past the given size (none at all by
// default): every write past it fails with the system's "File too large". Any user may set
// it (root too reads and writes any file, but not past the size limit of its process), and
// it reaches every folder, so it stands for a full disk where mounting one is not allowed.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes = 0)
    {
        ::getrlimit(RLIMIT_FSIZE, &_old);
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = _old;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &_old);
        std::signal(SIGXFSZ, _oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    static inline const QString kReason = QString::fromLocal8Bit(std::strerror(EFBIG));

private:
    rlimit _old{};
    void (*_oldHandler)(int) = SIG_DFL;
};
