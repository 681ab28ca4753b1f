#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QString>

#include <optional>
#include <vector>

// One vendor (reseller) as the service describes it: name, logo, region, contact
// channels, administrator and invitation code.
struct VendorModel {
    std::optional<QString> vendorId;
    QString name;
    QString logo;
    QString region;
    std::vector<int> featureLabels;
    std::optional<QString> website;
    std::optional<QString> hotline;
    std::optional<QString> hotline1;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> weChatId;
    std::optional<QString> qqId;
    std::optional<QString> lineId;
    std::optional<QString> whatsAppId;
    std::optional<QString> facebookId;
    std::optional<QString> youtubeId;
    std::optional<QString> skypeId;
    std::optional<QString> weChatQR;
    bool isActive = false;
    bool isLock = false;
    QString admin;
    std::optional<QString> invitationCode;
    std::optional<qint64> expireDate;
    std::optional<QString> productId;
    std::optional<QString> productName;
    std::optional<int> status;
    std::optional<qint64> expireDate1;
    std::optional<QString> productId1;
    std::optional<QString> productName1;
    std::optional<int> status1;

    static Result<VendorModel> fromJson(const Json &map);
    Json toJson() const;

    // The record shown before anything is loaded: empty texts, nothing active.
    static VendorModel empty();
    // Entry 1 of the packaged "raw/customization.json".
    static Result<VendorModel> builtIn();
};
