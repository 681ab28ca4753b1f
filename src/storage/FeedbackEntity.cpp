#include "FeedbackEntity.h"

#include <QDateTime>

namespace {

QStringList textList(const JsonObjectReader &r, const char *key)
{
    QStringList out;
    if (const Json *list = r.optArray(key))
        for (size_t i = 0; i < list->size(); ++i) {
            const Json &item = (*list)[i];
            if (!item.is_string())
                r.fail(key, QStringLiteral("entry %1 is not a text").arg(i));
            out << fromStd(item.get<std::string>());
        }
    return out;
}

Json textArray(const QStringList &list)
{
    Json a = Json::array();
    for (const QString &s : list)
        a.push_back(toStd(s));
    return a;
}

} // namespace

QString feedbackTimeString(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Json AddFeedback::toJson() const
{
    Json j = Json::object();
    if (contact)
        j["contact"] = toStd(*contact);
    if (content)
        j["content"] = toStd(*content);
    j["pics"] = textArray(pics);
    Json types = Json::array();
    for (int t : subTypes)
        types.push_back(t);
    j["subTypes"] = types;
    j["type"] = type;
    if (extra)
        j["extra"] = toStd(*extra);
    return j;
}

Result<FeedbackEntity> FeedbackEntity::fromJson(const Json &map)
{
    return readRecord([&]() -> FeedbackEntity {
        JsonObjectReader r(map, QStringLiteral("feedback"));
        FeedbackEntity f;
        f.feedbackId = r.optInt64("feedbackId");
        f.content = r.optString("content");
        f.pics = textList(r, "pics");
        f.userId = r.optString("userId");
        f.createTime = r.optInt64("createTime");
        f.updateTime = r.optInt64("updateTime");
        f.platform = r.optString("platform");
        f.askCount = r.intOr("askCount", 0);
        f.replyCount = r.intOr("replyCount", 0);
        f.contact = r.optString("contact");
        f.appVersion = r.optString("appVersion");
        f.extra = r.optString("extra");
        f.vendor = r.optString("vendor");
        return f;
    });
}

Json FeedbackEntity::toJson() const
{
    Json j = Json::object();
    j["feedbackId"] = jsonOf(feedbackId);
    j["content"] = jsonOf(content);
    j["pics"] = textArray(pics);
    j["userId"] = jsonOf(userId);
    j["createTime"] = jsonOf(createTime);
    j["updateTime"] = jsonOf(updateTime);
    j["platform"] = jsonOf(platform);
    j["askCount"] = askCount;
    j["replyCount"] = replyCount;
    j["contact"] = jsonOf(contact);
    j["appVersion"] = jsonOf(appVersion);
    j["extra"] = jsonOf(extra);
    j["vendor"] = jsonOf(vendor);
    return j;
}

QString FeedbackEntity::getTimeString(const std::optional<qint64> &ms)
{
    return ms ? feedbackTimeString(*ms) : QString();
}

Result<FeedbackReplyEntity> FeedbackReplyEntity::fromJson(const Json &map)
{
    return readRecord([&]() -> FeedbackReplyEntity {
        JsonObjectReader r(map, QStringLiteral("reply"));
        FeedbackReplyEntity m;
        m.feedbackId = r.optInt64("feedbackId");
        m.roleType = r.optInt("roleType");
        m.content = r.optString("content");
        m.type = r.intOr("type", 0);
        m.createTime = r.requireInt64("createTime");
        m.id = r.requireInt64("id");
        return m;
    });
}

Json FeedbackReplyEntity::toJson() const
{
    Json j = Json::object();
    j["feedbackId"] = jsonOf(feedbackId);
    j["roleType"] = jsonOf(roleType);
    j["content"] = jsonOf(content);
    j["type"] = type;
    j["createTime"] = createTime;
    j["id"] = id;
    return j;
}

QString FeedbackReplyEntity::getTimeString() const { return feedbackTimeString(createTime); }

Result<UnreadMessageEntity> UnreadMessageEntity::fromJson(const Json &map)
{
    return readRecord([&]() -> UnreadMessageEntity {
        JsonObjectReader r(map, QStringLiteral("unread"));
        UnreadMessageEntity u;
        u.feedbackId = r.optInt64("feedbackId");
        u.updateTime = r.optInt64("updateTime").value_or(0);
        u.replyCount = r.intOr("replyCount", 0);
        return u;
    });
}

Json UnreadMessageEntity::toJson() const
{
    Json j = Json::object();
    j["feedbackId"] = jsonOf(feedbackId);
    j["updateTime"] = updateTime;
    j["replyCount"] = replyCount;
    return j;
}
