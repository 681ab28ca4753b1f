#pragma once

#include "DioManager.h"

#include "storage/FeedbackEntity.h"

#include <QList>

#include <functional>

// The feedback requests: reports, their history and the conversation per report.
// ignoreLogin is the vendor configuration's login switch, so that these also work where
// the vendor has no accounts.
class AdminFeedbackRequest {
public:
    template <typename T>
    using ListSuccess = std::function<void(const QList<T> &)>;

    // Stores "HaveFeedbackMsg" = true before the success callback.
    static void feedback(const AddFeedback &record, bool ignoreLogin, DioManager::Success success,
                         DioManager::Failure failure);
    // Stores "HaveFeedbackMsg" = whether the reply holds any report, before the callback.
    static void listHistory(bool ignoreLogin, ListSuccess<FeedbackEntity> success, DioManager::Failure failure);
    static void listAllMessage(qint64 feedbackId, ListSuccess<FeedbackReplyEntity> success,
                               DioManager::Failure failure);
    static void replyMessage(qint64 feedbackId, const QString &content, int type, DioManager::Success success,
                             DioManager::Failure failure);
    static void setMessageRead(qint64 feedbackId, DioManager::Success success, DioManager::Failure failure);
    static void getUnreadMessageCount(bool ignoreLogin, ListSuccess<UnreadMessageEntity> success,
                                      DioManager::Failure failure);
};
