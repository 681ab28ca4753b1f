#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QList>
#include <QString>

#include <optional>

// A template of the public industry library, or the template behind a share code. The
// record describes the template; the template-set file itself lives at "url".
struct NetTemplate {
    QString id;
    bool isDir = false;
    QString parent = QStringLiteral("0");
    int group = 0;
    int type = 0;
    std::optional<QString> typeName;
    QString name;
    QString thumbnail;
    QString url;
    qint64 fileSize = 0;
    std::optional<QString> description;
    qint64 createTime = 0;
    std::optional<QString> createUserId;
    int width = 0;  // print dots
    int height = 0; // print dots
    std::optional<QString> purchaseLink;
    std::optional<QString> vendorId;
    int colNum = 1;
    std::optional<int> paperType;

    static Result<NetTemplate> fromJson(const Json &map);
    Json toJson() const;
    int widthInMM() const;
    int heightInMM() const;
};

// An entry of the user's private cloud library: a folder or a template. A folder's path
// is its parent, "/" and its id; the root's path is "0".
struct PrivateCloudTemplate {
    QString id;
    bool isDir = false;
    QString parent = QStringLiteral("0");
    QString name;
    QString thumbnail;
    QString url;
    qint64 fileSize = 0;
    std::optional<QString> description;
    qint64 createTime = 0;
    std::optional<QString> createUserId;
    int width = 0;
    int height = 0;
    std::optional<QString> purchaseLink;
    std::optional<QString> vendorId;
    int colNum = 1;
    std::optional<int> paperType;

    static Result<PrivateCloudTemplate> fromJson(const Json &map);
    Json toJson() const;
    int widthInMM() const;
    int heightInMM() const;
    // The path of this entry as a folder: the argument of the folder requests and the
    // parent of its children.
    QString path() const { return parent + QLatin1Char('/') + id; }
};
