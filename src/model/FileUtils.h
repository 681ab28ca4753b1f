#pragma once

#include "AtomicFile.h"
#include "Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Where the application keeps its data and the file operations shared by every
// subsystem. Stored paths of pictures, thumbnails and template files are relative to the
// data root. Every path or name that comes from outside (stored paths, set and font
// names, material addresses) is kept inside the data root: "..", absolute paths
// elsewhere, drive letters, ":" and the reserved device names are refused or neutralised
// on every platform. The open and save dialogs live in ui/FileDialogs.h.
namespace FileUtils {

// The application's own folder below the data root; every data folder lies in it.
inline const QString kOwnFolder = QStringLiteral("Kestrova");
inline const QString kTemplatesFolder = QStringLiteral("Kestrova/tempaltes");
inline const QString kUserFontsFolder = QStringLiteral("Kestrova/fonts/user");
inline const QString kMaterialsFolder = QStringLiteral("Kestrova/materials");
inline const QString kSplashFolder = QStringLiteral("Kestrova/image/splash");
QString backupsFolder();         // "Kestrova", separator, "backups"
QString backupTemplatesFolder(); // its working folder "templates"
constexpr qint64 kDefaultMaxFileSize = 1038336;

// Text of the materials cache size, set by getCacheSize.
inline QString cacheSizeText;
// Set when the data root inside a OneDrive folder cannot be written.
inline bool oneDriveWriteFailed = false;
// The materials server's base address (scheme, host and a closing slash).
inline QString materialBaseUrl;

// Receives the two texts of a folder or file creation that failed at the first attempt.
using CreateFileErrorReporter = std::function<void(const QString &first, const QString &second)>;
void setCreateFileErrorReporter(CreateFileErrorReporter reporter);

// Chooses and remembers the data root, creates the templates folder below it and, on
// Windows, probes a root inside OneDrive. Fails when the templates folder cannot be made.
// A data folder that belongs to another user (or leads to one of theirs) is not used: the
// data then goes below the application's own data location, and refusedDataFolder says
// which folder was refused.
Result<QString> init();
QString root();
std::optional<QString> refusedDataFolder();
// The root rule of init: the documents folder, or on Windows, when it holds no templates
// folder yet, the parent of the temporary folder when that exists.
QString chooseDataRoot(const QString &documents, const QString &temporary, bool windows);
// The OneDrive probe: true when ".temp" cannot be replaced, written and deleted in root.
bool oneDriveProbeFails(const QString &root);

QString getTemplateSetDirPath(qint64 id);
QString createNewImageName(int index = 0);
QString createTemplateFileName(qint64 id, const QString &name, bool prefix);
QString createImageRemoteFileName(const QString &file);
QString createMaterialFileName(const QString &url);
// A name from outside made usable as one file name: separators, ":" and the other
// characters Windows refuses become "_", a reserved device name gets a "_" in front.
QString safeFileName(const QString &name);
// True for CON, PRN, AUX, NUL, COM0-9 and LPT0-9 in any case, with or without extension.
bool isReservedDeviceName(const QString &name);

// The file for a stored (relative) path or for an absolute path inside the root; creates
// nothing. Anything that would lead outside the root fails.
Result<QString> getFile(const QString &path);
// Like getFile, but an existing absolute file elsewhere (one the user picked) is taken
// as it is: the source of the copy operations.
Result<QString> getSourceFile(const QString &path);
// The file a path read from outside (an archive, a template file, the service) names, only
// when it exists and lies, links followed, inside the application's own folder; none for
// anything else, such as a picture path that points at the user's other files.
std::optional<QString> ownFile(const QString &path);
// getFile, creating the file and its folders when missing.
Result<QString> catchGetFile(const QString &path);
// The folder for a path below the root, created with its parents when missing.
Result<QString> getDir(const QString &path);
// Creates the set's folder; yields its relative path.
Result<QString> createTemplateSetDir(qint64 id);

// Copies a picture into the set's folder as it is; yields the copy's relative path. The
// error carries the system's reason when the copy could not be made (a full disk); a
// missing picture has none.
Result<QString> copyImageTemplateFolder(qint64 id, const QString &path);
// An existing file copied into the set's folder under a free picture name; the error
// carries the system's reason when the copy cannot be made whole.
Result<QString> copyFileIntoSetFolder(qint64 id, const QString &file);
// The same, with a picture larger than maxFileSize compressed first on a background
// worker. done runs in context's thread with the copy's relative path: at once when no
// compression is needed, else after it (with the picture as it was when it failed).
void copyImageTemplateFolder(qint64 id, const QString &path, qint64 maxFileSize, QObject *context,
                             std::function<void(const Result<QString> &copy)> done);
// A picture the user picked, into the set's folder: read through first (a large one on a
// worker), so that a damaged picture, or one no reader takes, gives done an error without a
// reason and leaves the folder as it was; then as copyImageTemplateFolder (maxFileSize 0:
// no compression).
void copyPickedPicture(qint64 id, const QString &path, qint64 maxFileSize, QObject *context,
                       std::function<void(const Result<QString> &copy)> done);
Result<QString> copyImage2TemplateFolder(qint64 id, const QString &path);
Result<QString> copyLogoTemplateFolder(qint64 id, const QString &path);
// Copies a font into the user fonts folder as the name (its start, when long) + ".ttf", or
// with the time in ms added when that name is taken; yields the new file's path, or the
// failure with the system's reason.
Result<QString> copyFontFile2AppFolder(const QString &file, const QString &name);

// Deletes a file, or a folder with everything below it. Only inside the root.
Status delDir(const QString &path);
Status deleteTemplateDirectory(qint64 id);
// Sets and yields cacheSizeText.
QString getCacheSize();
// The same walk on a worker: sets cacheSizeText, then runs done on the interface thread
// unless context has gone by then.
void getCacheSize(QObject *context, std::function<void()> done);
// The size text of a byte count: "12.33M", "1.50G".
QString formatCacheSize(qint64 bytes);
Status cleanCache();
// The same clearing on a worker; done gets its outcome on the interface thread unless
// context has gone by then.
void cleanCache(QObject *context, std::function<void(const Status &)> done);

// The translated message that explains why a typed file name cannot be used, or none.
std::optional<QString> fileNameError(const QString &name, bool isSave = true);

// Copies whole or not at all (AtomicFile); the failure carries the system's reason.
Status copyFileAtomic(const QString &source, const QString &target,
                      AtomicFile::Access access = AtomicFile::Access::system);

// The library, the preferences, the designs and the backups are the user's alone, whatever
// the file mask: a folder (made when missing) is kept 0700 and a file (made empty when
// missing) 0600. What was there loses only the others' rights; its owner keeps every right
// they had and may always read it.
Status keepPrivateFolder(const QString &folder);
Status keepPrivateFile(const QString &file);
// Makes a folder and every missing folder above it the user's alone (0700), whatever the
// file mask; folders that are there already stay as they are.
Status makePrivatePath(const QString &folder);
// Whether a path lies in one of the application's own folders: the data root's own folder
// and the folders of the organisation below the data, configuration and cache locations.
// What is written there is the user's alone.
bool isApplicationPath(const QString &path);
// Whether a file or folder that exists belongs to another user, links followed.
bool ownedByAnotherUser(const QString &path);

} // namespace FileUtils
