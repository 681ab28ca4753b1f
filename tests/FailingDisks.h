#pragma once

// Disks that refuse writes, for the tests of what a failed write tells and leaves behind.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

// A small filesystem mounted over a folder and filled up, so that every write there fails
// with the system's "No space left on device" while files can still be made (empty). Only
// root may mount, and not every system lets it: mounted() says so and whyNot() why, for
// the test to skip with.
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
        if (::geteuid() != 0) {
            _whyNot = QStringLiteral("a full disk is a tmpfs mounted for the test, which needs root");
            return;
        }
        if (!QDir().mkpath(_folder) || ::mount("tmpfs", qPrintable(_folder), "tmpfs", 0,
                                                      taken == Taken::everything ? "size=64k,nr_inodes=64" : "size=64k") != 0) {
            _whyNot = QStringLiteral("mounting a tmpfs was refused: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        _mounted = true;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const QString path = _folder + QLatin1Char('/') + it.key();
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(it.value());
        }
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
            ::umount2(qPrintable(_folder), MNT_DETACH);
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
