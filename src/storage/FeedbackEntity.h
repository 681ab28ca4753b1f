#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

// The local date and time of a moment in ms: "2023-11-14 22:13:20".
QString feedbackTimeString(qint64 ms);

// One report sent to the service ("feedback/add").
struct AddFeedback {
    std::optional<QString> contact;
    std::optional<QString> content; // "<" + the problem text + ">"
    QStringList pics;               // public addresses of the uploaded pictures
    QList<int> subTypes;            // always empty
    int type = 0;
    std::optional<QString> extra;   // the JSON text of the device context
    Json toJson() const;
};

// One earlier report (an "issue") of "feedback/listHistory".
struct FeedbackEntity {
    std::optional<qint64> feedbackId;
    std::optional<QString> content;
    QStringList pics;
    std::optional<QString> userId;
    std::optional<qint64> createTime;
    std::optional<qint64> updateTime;
    std::optional<QString> platform;
    int askCount = 0;
    int replyCount = 0; // replies of the service not read yet
    std::optional<QString> contact;
    std::optional<QString> appVersion;
    std::optional<QString> extra;
    std::optional<QString> vendor;

    static Result<FeedbackEntity> fromJson(const Json &map);
    Json toJson() const;
    // Empty for no value.
    static QString getTimeString(const std::optional<qint64> &ms);
};

// One message of an issue's conversation ("feedback/listAllMessage").
struct FeedbackReplyEntity {
    std::optional<qint64> feedbackId;
    std::optional<int> roleType; // 0 the user, 1 the service
    std::optional<QString> content; // the text, or a picture's address
    int type = 0;                // 0 text, 1 picture
    qint64 createTime = 0;
    qint64 id = 0;

    static Result<FeedbackReplyEntity> fromJson(const Json &map);
    Json toJson() const;
    QString getTimeString() const;
};

// One entry of "feedback/getUnreadMessageCount".
struct UnreadMessageEntity {
    std::optional<qint64> feedbackId;
    qint64 updateTime = 0;
    int replyCount = 0;

    static Result<UnreadMessageEntity> fromJson(const Json &map);
    Json toJson() const;
    bool operator==(const UnreadMessageEntity &) const = default;
};
