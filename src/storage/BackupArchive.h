#pragma once

#include "storage/BackupInfo.h"
#include "storage/TemplateFile.h"

#include "model/Result.h"

#include <QList>
#include <QString>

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

// The budget of one extraction. A library of 10,000 sets, each with a thumbnail and a few
// pictures, makes some 50,000 entries; its largest entries are photographs of a few MB and
// entry files of a few hundred KB. The budget is four times that and more.
struct ZipLimits {
    int maxEntries = 200000;
    qint64 maxEntryBytes = qint64(64) << 20;
    qint64 maxUnpackedBytes = qint64(4) << 30;
};

// Why an entry name may not be written below a folder, or none for a plain relative path:
// empty names, absolute paths, "..", backslashes, drive letters and reserved device names
// are refused.
std::optional<QString> entryNameProblem(const QString &name);

// True when the file (or where it would be made) lies below the folder, links resolved.
bool liesInside(const QString &file, const QString &folder);

// Deletes everything inside the folder; the folder itself stays (and is made when missing).
Status emptyFolder(const QString &folder);

// Writes a ZIP of every file below the folder (Deflate, UTF-8 names with "/"), entries
// named by their path below the folder; empty folders add nothing. The target is
// replaced only once the archive is complete.
Status createZip(const QString &folder, const QString &target);

// Extracts every file entry below targetFolder, making the folders it needs. The archive
// is checked whole before the first file is written: a refused name, a symbolic link, a
// repeated name, or more entries, bytes in one entry or unpacked bytes than the limits
// allow fail it. The bytes actually unpacked are counted too, so a lying size stops at the
// limit. On failure the files written so far are removed.
Status extractZip(const QString &archive, const QString &targetFolder, const ZipLimits &limits = {});

// The MD5 of the file's bytes as 32 lower-case hex digits; empty when it cannot be read.
QString md5Of(const QString &file);

// The name of an entry file in the inner archive: id + "_" + name + ".ktemplate".
QString entryFileName(const TemplateFile &file);

// The description and the entries of a backup that read cleanly.
struct Contents {
    BackupInfo info;
    QList<TemplateFile> entries;
};

// Gives each restored entry its id, which is also its creation, update and open time.
using IdSource = std::function<qint64()>;

// Reads a backup archive: stagingFolder is emptied and receives the outer archive, whose
// two entries may each be as large as the whole budget; templatesFolder (its subfolder)
// receives the inner one, held to the limits as they are. Entry files are parsed as they
// are read from disk, never held whole in memory. An archive inside stagingFolder is
// refused, never emptied away. The error is the translation key of the refusal:
// kNotSupportedFile for a name without the extension, kFileIsBad for every damaged,
// incomplete, altered or unsafe archive.
Result<Contents> read(const QString &archive, const QString &stagingFolder, const QString &templatesFolder,
                      const IdSource &nextId, const ZipLimits &limits = {});

// One entry file of the inner archive read with its new id.
Result<TemplateFile> readEntry(const QByteArray &bytes, qint64 id);

} // namespace BackupArchive
