#pragma once

#include "model/Json.h"
#include "model/Result.h"
#include "model/ValuePair.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One banner or logo picture of the vendor, with its downloaded copy.
struct NavImageEntity {
    QString image;
    std::optional<QString> link;
    std::optional<int> id;
    int type = 0;
    int index = 0;
    bool isEnabled = true;
    QString vendorId;
    QString lang = QStringLiteral("en");

    // The local copy once it exists; never written to JSON.
    std::optional<QString> localFile;

    static Result<NavImageEntity> fromJson(const Json &map);
    Json toJson() const;
    // The last part of the address after "/", or the whole address.
    QString getImageName() const;
    // "Kestrova/image/splash/<name>.png" under the data root.
    QString localPath() const;
    // Uses an existing copy, otherwise downloads it; done gets the copy or nothing.
    void getDownFile(std::function<void(const std::optional<QString> &)> done = {});
};

// The hide codes of the vendor configuration.
namespace HideCode {
inline const QString shareTemplates = QStringLiteral("0-1");
inline const QString tutorial = QStringLiteral("0-2");
inline const QString contactUs = QStringLiteral("0-3");
inline const QString website = QStringLiteral("0-4");
inline const QString appLink = QStringLiteral("0-5");
inline const QString feedback = QStringLiteral("0-6");
inline const QString printLog = QStringLiteral("0-7");
inline const QString about = QStringLiteral("1-1");
inline const QString language = QStringLiteral("1-2");
inline const QString shortcutMap = QStringLiteral("1-3");
inline const QString clearCache = QStringLiteral("1-4");
inline const QString updateCheck = QStringLiteral("1-5");
inline const QString driver = QStringLiteral("2-1");
} // namespace HideCode

// The vendor configuration: branding, links, hidden menus and whether login is needed.
// The same JSON comes from the service, the preference "mineConfig" and the asset.
struct VendorPConfig {
    std::optional<QString> mall;
    std::optional<QString> vendorId;
    std::optional<QString> homeLogo;
    std::optional<NavImageEntity> localLogo;
    std::optional<std::vector<NavImageEntity>> banner;
    std::optional<QStringList> hideMenus;
    std::optional<QString> driverUrl;
    std::optional<QString> homeWebsite;
    std::optional<QString> themeColor;
    std::optional<QString> appLink;
    bool disableLogin = false;
    std::optional<std::vector<TextPair>> tutorials = std::vector<TextPair>{};

    static Result<VendorPConfig> fromJson(const Json &map);
    // Fills an absent banner or tutorial list with an empty one, as it writes it.
    Json toJson();

    // Exact text comparison with the hide list.
    bool isHidden(const QString &code) const;
    // The enabled banners for a language, else (for languages other than zh_CN and en)
    // the enabled English ones.
    std::vector<NavImageEntity> bannersFor(const QString &langCode) const;
    // The tutorial link for the language, else the English one, else the first.
    std::optional<QString> tutorialLink(const QString &langCode) const;

    // Entry 0 of the packaged "raw/customization.json".
    static Result<VendorPConfig> builtIn();
};

// Whether an address is a web link (http or https with a host).
bool isWebLink(const std::optional<QString> &address);
