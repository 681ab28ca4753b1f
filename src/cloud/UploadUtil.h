#pragma once

#include "model/Json.h"

#include <QString>
#include <QFuture>
#include <QStringList>

#include <functional>
#include <optional>

// One file to put into the object store under the caller's key.
struct UploadFile {
    QString localPath;
    QString remoteKey;
};

// An upload token as the token endpoint issues it, with its local expiry.
struct QiNiuToken {
    std::optional<QString> SESSIONID, EXPIRES, CREATE_TIME, TOKEN;
    std::optional<qint64> expireTime;
    static QiNiuToken fromJson(const Json &map);
    Json toJson() const;
    bool isValid() const;
};

// Files leave the application through the object store: a token from the service's own
// server, then one put per file under its key. The store's upload address and its public
// resource base are settings (built in, or VELLOMAR_UPLOAD_URL and
// VELLOMAR_RESOURCE_BASE_URL at run time).
class UploadUtil {
public:
    static constexpr const char *kTokenFailed = "获取七牛云token失败";
    static constexpr const char *kPutFailed = "上传失败";
    // A put that moves no data for this long is given up.
    static constexpr int kTransferTimeoutMs = 60000;

    using FilesDone = std::function<void(const std::optional<QStringList> &keys, const std::optional<QString> &message)>;
    using FileDone = std::function<void(int code, const QString &key, const std::optional<QString> &message)>;

    // keys: one per file in order, "" for a file that failed; none when no token came.
    static void uploadFiles(const QList<UploadFile> &files, FilesDone done);
    static void uploadFile(const UploadFile &file, FileDone done);
    // As uploadFile and uploadFiles, and also give the outcome as a future: the key or ""
    // on any failure; the key list, or an empty list when no token came.
    static QFuture<QString> uploadSingFile(const UploadFile &file, FileDone done = {});
    static QFuture<QStringList> uploadListFiles(const QList<UploadFile> &files, FilesDone done = {});
    static QString getRemoteFileUrl(const QString &key);
    // A report's message for the user: the fixed report texts in the interface's language,
    // any other message as it came.
    static QString reasonText(const std::optional<QString> &message);

    static QString uploadAddress();
    static QString resourceBase();
    static void setUploadAddress(const QString &address);
    static void setResourceBase(const QString &address);
    // Forgets the cached token (a new session of the process).
    static void resetToken();
    static void setTransferTimeout(int ms);

private:
    static void getToken(std::function<void(const QString &token)> onSuccess,
                         std::function<void(int code, const QString &message)> onError);
    static void withToken(std::function<void(const QString &token)> use, std::function<void()> noToken);
    // Fetches a token when the cached one is no longer valid, then tests the cache again.
    static void withCheckedToken(std::function<void(const QString &token)> use,
                                 std::function<void(bool fetchFailed)> noToken);
};
