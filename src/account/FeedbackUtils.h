#pragma once

#include "storage/FeedbackEntity.h"

#include <QStringList>

#include <functional>
#include <memory>

// The unread replies of the service over all reports, and the picture upload of a report.
class FeedbackUtils {
public:
    static inline int unreadCount = 0;

    // Resets the count; when signed in (or login is off) and replies may exist, asks the
    // service and adds the counts up, then calls done. done is not called on a failure.
    static void getUnreadMessageCount(std::function<void()> done);
    // Uploads the pictures and makes the report's addresses those of the pictures that
    // arrived; done gets the paths of the ones that did not (all of them without an upload
    // token).
    static void uploadFeedbackPic(const QStringList &paths, std::shared_ptr<AddFeedback> feedback,
                                  std::function<void(const QStringList &missed)> done);
    // "kestrova_feedback_<ms><i>.png".
    static QString pictureKey(qint64 ms, int index);
};
