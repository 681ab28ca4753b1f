#pragma once

#include "storage/BackupInfo.h"
#include "storage/TemplateFile.h"

#include "model/Result.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The backup archive on disk: ZIP archives written from a folder and read back into one,
// and the reading of a whole backup (outer archive, description, inner archive, entries).
// An archive comes from outside, so nothing it holds may write outside the folder it is
// extracted into, and its size is bounded before anything is written.
namespace BackupArchive {

inline const QString kArchiveExtension = QStringLiteral(".vmbak");
inline const QString kDescriptionName = QStringLiteral("Specification.info");
inline const QString kInnerArchiveName = QStringLiteral("template");
inline const QString kResourcesFolder = QStringLiteral("resources");

// The translation keys of the refusals of read().
inline const QString kNotSupportedFile = QStringLiteral("notSupportedFile");
inline const QString kFileIsBad = QStringLiteral("fileIsBad");
// The archive could not be unpacked for a reason of the system's (a full disk), given with it.
inline const QString kNothingRestored = QStringLiteral("restoreNothingMsg");

// The budget of one extraction. A library of 10,000 sets, each with a thumbnail and a few
// pictures, makes some 50,000 entries; its largest pictures are photographs of a few MB. A set
// entry has no size limit of its own: a set bound to a spreadsheet holds a content per row of
// every bound column, the import takes 1,048,576 rows and ten million cells, and a set may
// bind several sheets, so the largest set a user can make is bounded only by what a whole
// archive may unpack to (a set bound to 1,048,576 rows of three columns is an entry of some
// 1.8 GB, read as it comes with a peak of some 250 MB; one of more than some seven million bound cells
// passes the whole budget, and its backup is refused by name). What bounds an archive that
// lies is what does not take its word: the ratio, over the whole archive (both layers counted
// against the file the user chose) and for set entries from 1 MiB, since a set is parsed
// to its last content; the room on the disk for what it unpacks to and a reserve of 16 MiB; and the stop at
// an entry's declared size. Any archive may unpack to 64 MiB whatever its ratio (pictures
// stored as bitmaps deflate past any), so a 14 KB archive never unpacks to more. A backup's
// writer checks what it wrote with checkBackup, so it never hands over a backup that its
// restore refuses: an honest set of one value in every row deflates past the ratio too, and
// is written again deflated less until the check takes it. The outer layer holds the inner archive, so its entries may be as large as
// the whole budget.
struct ZipLimits {
    int maxEntries = 200000;
    // Entries in folders (pictures); set entries, at the top, are bounded by the whole budget.
    qint64 maxEntryBytes = qint64(64) << 20;
    qint64 maxUnpackedBytes = qint64(4) << 30;
    // Unpacked bytes per packed byte, over the whole archive and for large set entries.
    qint64 maxRatio = 250;
    // Set entries from this size on keep to the ratio.
    qint64 ratioEntryBytes = qint64(1) << 20;
    // What any archive may unpack to, whatever its ratio.
    qint64 ratioFreeBytes = qint64(64) << 20;
};

// What the whole archive's ratio is taken over: the size of the file the user chose, and
// the bytes that its outer layer already unpacked. Zero: the archive's own size.
struct ZipOrigin {
    qint64 packedBytes = 0;
    qint64 unpackedBefore = 0;
};

// The free bytes of the disk that holds the folder; tests give their own answer.
using FreeSpaceProbe = std::function<qint64(const QString &folder)>;
void setFreeSpaceProbe(FreeSpaceProbe probe);

// Why an entry name may not be written below a folder, or none for a plain relative path:
// empty names, absolute paths, "..", backslashes, drive letters and reserved device names
// are refused.
std::optional<QString> entryNameProblem(const QString &name);

// True when the file (or where it would be made) lies below the folder, links resolved.
bool liesInside(const QString &file, const QString &folder);

// Deletes everything inside the folder; the folder itself stays (and is made when missing).
Status emptyFolder(const QString &folder);

// The Deflate level of each entry of an archive: 9 packs most, 0 writes stored blocks (still
// Deflate, so every reader takes it).
struct ZipLevels {
    static constexpr int kDefault = 6;
    int level = kDefault;
    // Entries, by their name in the archive, that have a level of their own.
    QHash<QString, int> entries;

    int of(const QString &name) const { return entries.value(name, level); }
};

// Writes a ZIP of every file below the folder (Deflate, UTF-8 names with "/"), entries
// named by their path below the folder; empty folders add nothing. The target is
// replaced only once the archive is complete.
Status createZip(const QString &folder, const QString &target, const ZipLevels &levels = {});

// Why a backup would be refused before anything of it is written, and the entry of the
// inner archive that is refused (empty when it is about the whole archive).
struct Refusal {
    enum class Cause {
        other,
        // Set entries of the inner archive deflated past the ratio: all of them are in pastRatio.
        entryRatio,
        // Both layers together, or the outer layer's entry, past the ratio.
        archiveRatio,
    };
    QString why;
    QString entry;
    Cause cause = Cause::other;
    QStringList pastRatio = {};
};

// Checks a backup as read() checks it, without unpacking it: the outer archive, then the
// inner archive it holds, whose copy lies at innerArchive. The room on the disk is the
// restoring machine's and is not checked. None when read() would take both layers. What it
// refuses on a ratio only, the writer makes restorable by deflating less.
std::optional<Refusal> checkBackup(const QString &archive, const QString &innerArchive, const ZipLimits &limits = {});

// Extracts every file entry below targetFolder, making the folders it needs. The archive
// is checked whole before the first file is written: a refused name, a symbolic link, a
// repeated name, more entries, bytes in one entry or unpacked bytes than the limits allow,
// a ratio past the limit, or fewer free bytes on the disk than the unpacked size and a
// reserve fail it. An entry that unpacks to more than its declared size stops there. On
// failure the files written so far are removed.
Status extractZip(const QString &archive, const QString &targetFolder, const ZipLimits &limits = {},
                  const ZipOrigin &origin = {});

// The MD5 of the file's bytes as 32 lower-case hex digits; empty when it cannot be read.
QString md5Of(const QString &file);

// The name of an entry file in the inner archive: id + "_" + name + ".ktemplate".
QString entryFileName(const TemplateFile &file);

// An entry of a backup that read cleanly, waiting in the staging folder: what the restore
// decides on before it stores anything (ids, folder keys), and the file it is read from
// again when it is stored, so no more than one set is held in memory at a time.
struct StagedEntry {
    QString file;
    qint64 id = 0;
    qint64 readAt = 0; // its creation, update and open time
    QString name;
    bool isDir = false;
    QString sId;
    QString path;
};

// The description and the entries of a backup that read cleanly.
struct Contents {
    BackupInfo info;
    QList<StagedEntry> entries;
};

// Gives each restored entry its id, which is also its creation, update and open time.
using IdSource = std::function<qint64()>;

// Reads a backup archive: stagingFolder is emptied and receives the outer archive;
// templatesFolder (its subfolder) receives the inner one, held to the limits as they are.
// Every entry file is parsed as it is read from disk, then left there. An archive inside
// stagingFolder is refused, never emptied away. The error is the translation key of the
// refusal: kNotSupportedFile for a name without the extension, kFileIsBad for every
// damaged, incomplete, altered, unsafe or oversized archive, kNothingRestored with the
// system's reason when unpacking found no room or no right. After a refusal nothing of
// the archive is left in stagingFolder.
Result<Contents> read(const QString &archive, const QString &stagingFolder, const QString &templatesFolder,
                      const IdSource &nextId, const ZipLimits &limits = {});

// A staged entry read again, with the id, folder key and path the restore gave it.
Result<TemplateFile> loadEntry(const StagedEntry &entry, const ZipLimits &limits = {});

// One entry file of the inner archive read with its new id.
Result<TemplateFile> readEntry(const QByteArray &bytes, qint64 id);

} // namespace BackupArchive
