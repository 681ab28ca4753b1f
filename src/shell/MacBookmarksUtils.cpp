/*
 * Keeps a base64 bookmark for each file path, in memory and as one JSON object in the preferences,
 * and uses it to regain access to the file. The constructor loads the map, and a change to it
 * writes the whole map back. openFileAccess() turns a bookmark into a resolved file and holds it
 * in _openedFiles, where the stop methods find it again to end the access.
 */
#include "MacBookmarksUtils.h"

#include "model/Json.h"
#include "model/Log.h"
#include "storage/SpUtils.h"

#include <QFileInfo>

#ifdef Q_OS_MACOS
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace {

#ifdef Q_OS_MACOS
// Takes over the error and releases it, so a caller must not use it afterwards. The description is
// a copy under Core Foundation's naming rule and is released as well.
QString cfErrorText(CFErrorRef error)
{
    if (!error)
        return QStringLiteral("unknown error");
    CFStringRef text = CFErrorCopyDescription(error);
    const QString out = QString::fromCFString(text);
    CFRelease(text);
    CFRelease(error);
    return out;
}

// Owns the URL reference it is given and releases it once, at destruction. Ending the access is a
// separate step, left to stopAccess().
class MacResolvedFile : public SecureBookmarks::ResolvedFile {
public:
    explicit MacResolvedFile(CFURLRef url) : _url(url) {}
    ~MacResolvedFile() override { CFRelease(_url); }
    QString path() const override
    {
        CFStringRef text = CFURLCopyFileSystemPath(_url, kCFURLPOSIXPathStyle);
        const QString out = QString::fromCFString(text);
        CFRelease(text);
        return out;
    }
    bool startAccess() override { return CFURLStartAccessingSecurityScopedResource(_url); }
    void stopAccess() override { CFURLStopAccessingSecurityScopedResource(_url); }

private:
    CFURLRef _url;
};

class MacSecureBookmarks : public SecureBookmarks {
public:
    Result<QString> bookmark(const QString &path) override
    {
        const QByteArray local = path.toUtf8();
        // The length is that of the UTF-8 bytes, not of the characters, and the last argument says
        // that the path is not a directory.
        CFURLRef url = CFURLCreateFromFileSystemRepresentation(
            kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(local.constData()), local.size(), false);
        if (!url)
            return Error{QStringLiteral("invalid path")};
        CFErrorRef error = nullptr;
        CFDataRef data = CFURLCreateBookmarkData(kCFAllocatorDefault, url, kCFURLBookmarkCreationWithSecurityScope,
                                                 nullptr, nullptr, &error);
        CFRelease(url);
        if (!data)
            return Error{cfErrorText(error)};
        const QByteArray bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data)), CFDataGetLength(data));
        CFRelease(data);
        // The bookmark is binary; base64 makes it plain ASCII, which survives the trip through
        // QString and JSON unchanged.
        return QString::fromLatin1(bytes.toBase64());
    }

    Result<std::shared_ptr<ResolvedFile>> resolve(const QString &bookmark) override
    {
        const QByteArray bytes = QByteArray::fromBase64(bookmark.toLatin1());
        CFDataRef data = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(bytes.constData()),
                                      bytes.size());
        Boolean stale = false;
        CFErrorRef error = nullptr;
        CFURLRef url = CFURLCreateByResolvingBookmarkData(kCFAllocatorDefault, data,
                                                          kCFURLBookmarkResolutionWithSecurityScope, nullptr,
                                                          nullptr, &stale, &error);
        CFRelease(data);
        if (!url)
            return Error{cfErrorText(error)};
        // The URL's reference passes to the new object, so it is not released here as it is in
        // bookmark().
        return std::shared_ptr<ResolvedFile>(std::make_shared<MacResolvedFile>(url));
    }
};
#endif

} // namespace

bool MacBookmarksUtils::isSupported()
{
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

MacBookmarksUtils *MacBookmarksUtils::instance(PlatformError *error)
{
#ifdef Q_OS_MACOS
    Q_UNUSED(error);
    // Built on the first call, which is also when the stored bookmarks are read; error is left
    // untouched on this platform.
    static MacBookmarksUtils utils(std::make_unique<MacSecureBookmarks>());
    return &utils;
#else
    if (error)
        *error = PlatformError{kUnsupportedCode, kUnsupportedMessage};
    return nullptr;
#endif
}

MacBookmarksUtils::MacBookmarksUtils(std::unique_ptr<SecureBookmarks> service)
    : _secureBookmarks(std::move(service))
{
    const std::optional<QString> stored = SpUtils::Prefs::getString(SpKeys::macBookmarks);
    if (!stored)
        return;
    // A damaged entry is dropped rather than refusing the whole store.
    Result<Json> map = parseJson(stored->toUtf8());
    // Text that is not a JSON object leaves the map empty, and the next store() then overwrites
    // it.
    if (!map || !map->is_object())
        return;
    for (auto it = map->begin(); it != map->end(); ++it)
        if (it->is_string())
            _bookmarks.insert(fromStd(it.key()), fromStd(it->get<std::string>()));
}

MacBookmarksUtils::~MacBookmarksUtils() = default;

void MacBookmarksUtils::store() const
{
    // Started as an object so that an empty map is written as {} and not as null, which the
    // constructor would not accept as a map.
    Json map = Json::object();
    for (auto it = _bookmarks.begin(); it != _bookmarks.end(); ++it)
        map[toStd(it.key())] = toStd(it.value());
    SpUtils::Prefs::setString(SpKeys::macBookmarks, fromStd(map.dump()));
}

void MacBookmarksUtils::addBookmark(const QString &file)
{
    if (QFileInfo::exists(file)) {
        const Result<QString> bookmark = _secureBookmarks->bookmark(file);
        // When the service fails, an earlier bookmark of the same path stays in place and nothing
        // is written.
        if (bookmark) {
            _bookmarks[file] = *bookmark;
            store();
        }
    }
    kLog(QStringLiteral("#AddBookmark=> ") + file);
}

void MacBookmarksUtils::deleteBookmark(const QString &path)
{
    kLog(QStringLiteral("#deleteBookmark=> ") + path);
    if (_bookmarks.remove(path) > 0)
        store();
    _openedFiles.remove(path);
}

Result<bool> MacBookmarksUtils::openFileAccess(const QString &path)
{
    kLog(QStringLiteral("#openFileAccess=> ") + path);
    const auto it = _bookmarks.constFind(path);
    if (it == _bookmarks.constEnd()) {
        kLog(QStringLiteral("未发现路径对应的bookmark，你可能需要调用addBookmark()先创建一个bookmark"));
        return false;
    }
    Result<std::shared_ptr<SecureBookmarks::ResolvedFile>> file = _secureBookmarks->resolve(*it);
    if (!file)
        return Error{file.error()};
    // Entered before access starts, so the path counts as opened even when startAccess() answers
    // false. Opening a path again replaces its earlier entry.
    _openedFiles[path] = *file;
    return (*file)->startAccess();
}

void MacBookmarksUtils::stopFileAccess(const QString &path)
{
    kLog(QStringLiteral("#stopFileAccess=> ") + path);
    // take() removes the entry and gives a null pointer for a path that is not open, so a second
    // stop does nothing.
    const auto file = _openedFiles.take(path);
    if (file)
        file->stopAccess();
}

void MacBookmarksUtils::stopAllOpenedFileAccess()
{
    kLog(QStringLiteral("#stopAllOpenedFileAccess"));
    for (const auto &file : std::as_const(_openedFiles))
        if (file)
            file->stopAccess();
    _openedFiles.clear();
}
