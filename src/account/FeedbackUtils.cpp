/*
 * Counts the unread replies into the shared unreadCount, and uploads a report's pictures under
 * generated names. Both calls return before the service answers, so results arrive in callbacks.
 */
#include "FeedbackUtils.h"

#include "appservices/Application.h"
#include "cloud/AdminFeedbackRequest.h"
#include "cloud/UploadUtil.h"
#include "model/Log.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

void FeedbackUtils::getUnreadMessageCount(std::function<void()> done)
{
    // Reset before the check, so a signed-out user is left with 0 and not an earlier count.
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
    // For ms 1700 and index 2 the name ends in 17002.png; the index separates pictures named
    // within one millisecond.
    return QStringLiteral("kestrova_feedback_") + QString::number(ms) + QString::number(index) + QStringLiteral(".png");
}

void FeedbackUtils::uploadFeedbackPic(const QStringList &paths, std::shared_ptr<AddFeedback> feedback,
                                      std::function<void(const QStringList &missed)> done)
{
    // Each submission sends its own pictures, never those of an earlier try.
    feedback->pics.clear();
    if (paths.isEmpty()) {
        done({});
        return;
    }
    QList<UploadFile> files;
    // files[i] and paths[i] stay in step, which the callback relies on.
    for (int i = 0; i < paths.size(); ++i)
        files << UploadFile{paths[i], pictureKey(QDateTime::currentMSecsSinceEpoch(), i)};
    UploadUtil::uploadFiles(files, [files, paths, record = std::move(feedback), done](const std::optional<QStringList> &keys, const auto &) {
        QStringList missed;
        // With three paths and keys {"a", ""}, picture 0 joins pics while 1 and 2 are missed;
        // without keys all three are.
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Only a stored picture is named to the service.
            if (keys && i < keys->size() && !keys->at(i).isEmpty())
                record->pics << UploadUtil::getRemoteFileUrl(files[i].remoteKey);
            else
                missed << paths[i];
        }
        done(missed);
    });
}
