#pragma once

#include "model/Result.h"

#include <QSaveFile>
#include <QStringList>

#include <optional>

// A file written whole or not at all. The bytes go to a temporary file beside the target,
// which takes the target's place only once every byte has been written, flushed and
// synced to the disk; until then the target, or its absence, stays as it was. The first
// failure is kept with the system's reason ("No space left on device"), and a failed or
// abandoned write leaves nothing behind: neither the temporary file nor the folders that
// were made for it.
//
// Every file the user asks for or relies on is written through here: QSaveFile alone
// reports a commit as done when its last bytes could not be flushed (Qt 6.4), and then
// puts an empty file in the target's place.
class AtomicFile {
public:
    // Who may read the file written: as the system's file mask says, or the user alone
    // (files that hold account data or designs), whatever that mask is. A file in the
    // application's own folders (FileUtils::isApplicationPath) is the user's alone either way.
    enum class Access { system, ownerOnly };

    explicit AtomicFile(const QString &target, Access access = Access::system);
    // Abandons the write unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Makes the target's missing folders and opens the temporary file.
    Status open();
    // After the first failure every later write and the commit answer that failure.
    Status write(const char *data, qint64 size);
    Status write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // The temporary file, for writers that take a device (an archive, a document). What
    // fails on it is answered by commit; such a writer must not close the device itself
    // (a QuaZip with auto-close off).
    QFileDevice *device() { return &_file; }
    // Flushes, syncs and puts the file in the target's place.
    Status commit();
    // Drops what was written, as a failure would.
    void cancel();

    // The whole file in one step.
    static Status write(const QString &target, const QByteArray &bytes, Access access = Access::system);

    // How many files were put in their target's place so far: readers that keep what a
    // file held know a file of this program may have changed when it moves.
    static quint64 commits();

    // The one form of a failed file operation: what failed ("cannot write"), on which file,
    // and the system's reason, which also goes to the user.
    static Error failure(const QString &what, const QString &file, const QString &reason);
    // Flushes what a writer put into an open file and syncs it to the disk; the system's
    // reason when either fails. For files written through another's QSaveFile.
    static Status flushToDisk(QFileDevice &file);

private:
    Status fail(const QString &reason);
    void removeMadeFolders();

    QString _target;
    Access _access;
    QSaveFile _file;
    QStringList _madeFolders; // outermost first
    std::optional<Error> _failure;
    bool _committed = false;
};
