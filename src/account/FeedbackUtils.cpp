#include "FeedbackUtils.h"

#include "cloud/AdminFeedbackRequest.h"
#include "cloud/UploadUtil.h"
#include "model/Log.h"
#include "shell/Application.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

void FeedbackUtils::getUnreadMessageCount(std::function<void()> done)
{
    unreadCount = 0;
    if (!Application::checkUserLogin() || !Application::haveFeedbackMsg)
        return;
    AdminFeedbackRequest::getUnreadMessageCount(
        Application::configuration.disableLogin,
        [done](const QList<UnreadMessageEntity> &list) {
            for (const UnreadMessageEntity &entry : list)
                unreadCount += entry.replyCount;
            if (done)
                done();
        },
        [](int code, const QString &message) {
            kLog(QStringLiteral("code = ") + QString::number(code) + QStringLiteral("  error = ") + message);
        });
}

QString FeedbackUtils::pictureKey(qint64 ms, int index)
{
    return QStringLiteral("kestrova_feedback_") + QString::number(ms) + QString::number(index) + QStringLiteral(".png");
}

void FeedbackUtils::uploadFeedbackPic(const QStringList &paths, std::shared_ptr<AddFeedback> feedback, std::function<void(bool)> done)
{
    if (paths.isEmpty()) {
        done(false);
        return;
    }
    QList<UploadFile> files;
    for (int i = 0; i < paths.size(); ++i)
        files << UploadFile{paths[i], pictureKey(QDateTime::currentMSecsSinceEpoch(), i)};
    UploadUtil::uploadFiles(files, [files, record = std::move(feedback), done](const std::optional<QStringList> &keys, const auto &) {
        if (!keys) {
            done(false);
            return;
        }
        // Every entry adds its address, a failed file's too.
        for (qsizetype i = 0; i < keys->size() && i < files.size(); ++i)
            record->pics << UploadUtil::getRemoteFileUrl(files[i].remoteKey);
        done(true);
    });
}
