#pragma once

#include "model/Result.h"

#include <QMap>
#include <QString>

#include <memory>

// The platform's security-scoped bookmark service: a bookmark for a file the user picked,
// and the file again from its bookmark in a later run.
class SecureBookmarks {
public:
    // A file resolved from a bookmark; access lasts from start to stop.
    class ResolvedFile {
    public:
        virtual ~ResolvedFile() = default;
        virtual QString path() const = 0;
        virtual bool startAccess() = 0;
        virtual void stopAccess() = 0;
    };

    virtual ~SecureBookmarks() = default;
    virtual Result<QString> bookmark(const QString &path) = 0;
    virtual Result<std::shared_ptr<ResolvedFile>> resolve(const QString &bookmark) = 0;
};

// An error of a service the platform does not offer.
struct PlatformError {
    QString code;
    QString message;
};

// The bookmarks of the spreadsheets bound to templates, so that macOS lets a later run read
// them again. Only macOS has the service: elsewhere there is no object, and asking for it
// answers the platform error "-1" every time; callers test for macOS first.
class MacBookmarksUtils {
public:
    static inline const QString kUnsupportedCode = QStringLiteral("-1");
    static inline const QString kUnsupportedMessage = QStringLiteral("MacBookmarks仅可用Macos，不支持其它平台");

    static bool isSupported();
    // The single object on macOS; null elsewhere, with the error filled in.
    static MacBookmarksUtils *instance(PlatformError *error = nullptr);

    // Over a given service; the bookmarks stored under "MacBookmarks" are loaded.
    explicit MacBookmarksUtils(std::unique_ptr<SecureBookmarks> service);
    ~MacBookmarksUtils();

    // Bookmarks an existing file and stores the map; a missing file is left out.
    void addBookmark(const QString &file);
    // Forgets a path's bookmark (stored only when there was one) and its open entry,
    // without stopping that access.
    void deleteBookmark(const QString &path);
    // Resolves the path's bookmark and starts access; false without a bookmark, an error
    // when the service cannot resolve it.
    Result<bool> openFileAccess(const QString &path);
    void stopFileAccess(const QString &path);
    void stopAllOpenedFileAccess();

    const QMap<QString, QString> &bookmarks() const { return _bookmarks; }
    QStringList openedPaths() const { return _openedFiles.keys(); }

private:
    void store() const;

    std::unique_ptr<SecureBookmarks> _secureBookmarks;
    QMap<QString, QString> _bookmarks;
    QMap<QString, std::shared_ptr<SecureBookmarks::ResolvedFile>> _openedFiles;
};
