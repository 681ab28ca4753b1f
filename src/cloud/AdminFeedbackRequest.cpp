#include "AdminFeedbackRequest.h"

#include "RequestReplies.h"

#include "storage/SpUtils.h"

namespace {

Json withIgnoreLogin(Json params, bool ignoreLogin)
{
    if (!params.is_object())
        params = Json::object();
    params["ignoreLogin"] = ignoreLogin;
    return params;
}

} // namespace

void AdminFeedbackRequest::feedback(const AddFeedback &record, bool ignoreLogin, DioManager::Success success,
                                    DioManager::Failure failure)
{
    DioManager::getInstance().post(
        QStringLiteral("feedback/add"), withIgnoreLogin(record.toJson(), ignoreLogin),
        [success = std::move(success)](const Json &data) {
            SpUtils::saveHaveFeedbackMsg(true);
            if (success)
                success(data);
        },
        std::move(failure), RequestReplies::jsonBody());
}

void AdminFeedbackRequest::listHistory(bool ignoreLogin, ListSuccess<FeedbackEntity> success,
                                       DioManager::Failure failure)
{
    DioManager::getInstance().get(
        QStringLiteral("feedback/listHistory"), withIgnoreLogin(Json::object(), ignoreLogin),
        RequestReplies::list<FeedbackEntity>(std::move(success),
                                  [](const QList<FeedbackEntity> &list) { SpUtils::saveHaveFeedbackMsg(!list.isEmpty()); }),
        std::move(failure));
}

void AdminFeedbackRequest::listAllMessage(qint64 feedbackId, ListSuccess<FeedbackReplyEntity> success,
                                          DioManager::Failure failure)
{
    Json params;
    params["feedbackId"] = feedbackId;
    DioManager::getInstance().post(QStringLiteral("feedback/listAllMessage"), params,
                                   RequestReplies::list<FeedbackReplyEntity>(std::move(success)), std::move(failure));
}

void AdminFeedbackRequest::replyMessage(qint64 feedbackId, const QString &content, int type,
                                        DioManager::Success success, DioManager::Failure failure)
{
    Json params;
    params["feedbackId"] = feedbackId;
    params["roleType"] = 0;
    params["content"] = toStd(content);
    params["type"] = type;
    DioManager::getInstance().post(QStringLiteral("feedback/replyMessage"), params, std::move(success),
                                   std::move(failure));
}

void AdminFeedbackRequest::setMessageRead(qint64 feedbackId, DioManager::Success success,
                                          DioManager::Failure failure)
{
    Json params;
    params["feedbackId"] = feedbackId;
    params["roleType"] = 0;
    DioManager::getInstance().post(QStringLiteral("feedback/setMessageRead"), params, std::move(success),
                                   std::move(failure));
}

void AdminFeedbackRequest::getUnreadMessageCount(bool ignoreLogin, ListSuccess<UnreadMessageEntity> success,
                                                 DioManager::Failure failure)
{
    DioManager::getInstance().get(QStringLiteral("feedback/getUnreadMessageCount"),
                                  withIgnoreLogin(Json::object(), ignoreLogin),
                                  RequestReplies::list<UnreadMessageEntity>(std::move(success)), std::move(failure));
}
