#include "AtomicFile.h"

#include "FileUtils.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

std::atomic<quint64> gCommits{0};

std::filesystem::path fsPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

// Writes the file's data through to the disk; the system's reason when that fails. A disk
// that fills up under delayed allocation, or a network share, says so only here.
std::optional<QString> syncToDisk(int handle)
{
#if defined(Q_OS_WIN)
    if (_commit(handle) != 0)
        return qt_error_string(errno);
#else
    if (::fsync(handle) != 0 && errno != EINVAL)
        return qt_error_string(errno);
#endif
    return std::nullopt;
}

} // namespace

AtomicFile::AtomicFile(const QString &target, Access access) : _target(target), _access(access), _file(target) {}

AtomicFile::~AtomicFile()
{
    if (!_committed && !_failure)
        cancel();
}

Error AtomicFile::failure(const QString &what, const QString &file, const QString &reason)
{
    return Error{what + QLatin1Char(' ') + QDir::toNativeSeparators(file) + QStringLiteral(": ") + reason, reason};
}

Status AtomicFile::open()
{
    // The folders that are missing, outermost first, so that a failure can take them away.
    QStringList missing;
    for (QString folder = QFileInfo(_target).absolutePath(); !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    // What the application keeps in its own folders is the user's alone, whatever it is.
    const bool ownerOnly = _access == Access::ownerOnly || FileUtils::isApplicationPath(_target);
    for (const QString &folder : missing) {
        if (ownerOnly) {
            if (Status made = FileUtils::makePrivatePath(folder); !made)
                return fail(made.reason().isEmpty() ? made.error() : made.reason());
        } else {
            std::error_code ec;
            std::filesystem::create_directory(fsPath(folder), ec);
            if (ec)
                return fail(QString::fromStdString(ec.message()));
        }
        _madeFolders << folder;
    }
    if (!_file.open(QIODevice::WriteOnly))
        return fail(_file.errorString());
    // Set on the temporary file, so the target is never readable by others, not even briefly.
    if (ownerOnly && !_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(_file.errorString());
    return {};
}

Status AtomicFile::write(const char *data, qint64 size)
{
    if (_failure)
        return *_failure;
    if (!_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    // A write the disk takes only in part answers the bytes it took, without a reason; the
    // rest, tried again, brings the system's reason.
    for (qint64 done = 0; done < size;) {
        const qint64 n = _file.write(data + done, size - done);
        if (n <= 0)
            return fail(n < 0 ? _file.errorString() : QStringLiteral("nothing could be written"));
        done += n;
    }
    return {};
}

Status AtomicFile::commit()
{
    if (_failure)
        return *_failure;
    if (!_file.isOpen())
        return fail(QStringLiteral("the file is not open"));
    if (Status flushed = flushToDisk(_file); !flushed)
        return fail(flushed.reason());
    if (!_file.commit()) {
        // The data is on the disk; what failed is putting it in the target's place.
        const QString reason = _file.error() != QFileDevice::NoError ? _file.errorString()
                                                                     : QStringLiteral("the file could not be renamed");
        _failure = failure(QStringLiteral("cannot write"), _target, reason);
        removeMadeFolders();
        return *_failure;
    }
    _committed = true;
    ++gCommits;
    return {};
}

quint64 AtomicFile::commits() { return gCommits; }

void AtomicFile::cancel()
{
    if (_file.isOpen()) {
        // A cancelled QSaveFile drops its temporary file when it is committed.
        _file.cancelWriting();
        _file.commit();
    }
    removeMadeFolders();
}

Status AtomicFile::flushToDisk(QFileDevice &file)
{
    // A writer that was handed the device saw its own failures only.
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("cannot write"), file.fileName(), file.errorString());
    if (!file.flush())
        return failure(QStringLiteral("cannot write"), file.fileName(), file.errorString());
    if (const std::optional<QString> reason = syncToDisk(file.handle()))
        return failure(QStringLiteral("cannot write"), file.fileName(), *reason);
    return {};
}

Status AtomicFile::write(const QString &target, const QByteArray &bytes, Access access)
{
    AtomicFile file(target, access);
    if (Status opened = file.open(); !opened)
        return opened;
    if (Status written = file.write(bytes); !written)
        return written;
    return file.commit();
}

Status AtomicFile::fail(const QString &reason)
{
    _failure = failure(QStringLiteral("cannot write"), _target, reason);
    cancel();
    return *_failure;
}

void AtomicFile::removeMadeFolders()
{
    // Only those still empty: something else may have put a file there meanwhile.
    for (auto it = _madeFolders.crbegin(); it != _madeFolders.crend(); ++it)
        QDir().rmdir(*it);
    _madeFolders.clear();
}
