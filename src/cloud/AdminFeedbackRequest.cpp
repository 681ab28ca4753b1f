#include "AdminFeedbackRequest.h"

#include "storage/SpUtils.h"

namespace {

template <typename T>
DioManager::Success listReply(AdminFeedbackRequest::ListSuccess<T> success, std::function<void(const QList<T> &)> before = {})
{
    return [success = std::move(success), before = std::move(before)](const Json &data) {
        QList<T> out;
        if (data.is_array())
            for (const Json &item : data) {
                Result<T> record = T::fromJson(item);
                if (!record)
                    throw ReplyFormatError(record.error().toStdString());
                out << *record;
            }
        else if (!data.is_null())
            throw ReplyFormatError("a list was expected");
        if (before)
            before(out);
        if (success)
            success(out);
    };
}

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
    RequestOptions options;
    options.isBody = true;
    DioManager::getInstance().post(
        QStringLiteral("feedback/add"), withIgnoreLogin(record.toJson(), ignoreLogin),
        [success = std::move(success)](const Json &data) {
            SpUtils::saveHaveFeedbackMsg(true);
            if (success)
                success(data);
        },
        std::move(failure), options);
}

void AdminFeedbackRequest::listHistory(bool ignoreLogin, ListSuccess<FeedbackEntity> success,
                                       DioManager::Failure failure)
{
    DioManager::getInstance().get(
        QStringLiteral("feedback/listHistory"), withIgnoreLogin(Json::object(), ignoreLogin),
        listReply<FeedbackEntity>(std::move(success),
                                  [](const QList<FeedbackEntity> &list) { SpUtils::saveHaveFeedbackMsg(!list.isEmpty()); }),
        std::move(failure));
}

void AdminFeedbackRequest::listAllMessage(qint64 feedbackId, ListSuccess<FeedbackReplyEntity> success,
                                          DioManager::Failure failure)
{
    Json params;
    params["feedbackId"] = feedbackId;
    DioManager::getInstance().post(QStringLiteral("feedback/listAllMessage"), params,
                                   listReply<FeedbackReplyEntity>(std::move(success)), std::move(failure));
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
                                  listReply<UnreadMessageEntity>(std::move(success)), std::move(failure));
}
