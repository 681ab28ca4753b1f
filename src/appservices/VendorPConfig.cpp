/*
 * Turns vendor configuration JSON into records and back, and answers lookups on them: what is
 * hidden, which banners and tutorial link suit a language, where a picture is stored. The small
 * readers report bad input by throwing, so they run inside the lambda given to readRecord, whose
 * outcome becomes the Result. builtIn passes the packaged asset through the same fromJson as any
 * other configuration. getDownFile reuses a stored picture or hands the download to the
 * ApplicationEnvironment hook, and reports through a callback.
 */
#include "VendorPConfig.h"

#include "AppAssets.h"
#include "ApplicationEnvironment.h"

#include "model/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// Relies on fail leaving by an exception: if it returned, *v would read an empty optional. A
// present false is a valid value.
bool requireBool(const JsonObjectReader &r, const char *key)
{
    const std::optional<bool> v = r.optBool(key);
    if (!v)
        r.fail(key, QStringLiteral("is required"));
    return *v;
}

// An absent list stays nullopt, distinct from an empty one; toJson later writes null for the first
// and [] for the second. One entry that is not a text rejects the whole list.
std::optional<QStringList> optStringList(const JsonObjectReader &r, const char *key)
{
    const Json *list = r.optArray(key);
    if (!list)
        return std::nullopt;
    QStringList out;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (!(*list)[i].is_string())
            throw JsonReadError(toStd(r.pathOf(key, i) + QStringLiteral(" is not a text")));
        out << fromStd((*list)[i].get<std::string>());
    }
    return out;
}

// Unlike optStringList, an absent key gives an empty vector, so tutorials is set after a
// successful fromJson.
std::vector<TextPair> pairList(const JsonObjectReader &r, const char *key)
{
    std::vector<TextPair> out;
    if (const Json *list = r.optArray(key))
        for (std::size_t i = 0; i < list->size(); ++i) {
            if (!(*list)[i].is_object())
                throw JsonReadError(toStd(r.pathOf(key, i) + QStringLiteral(" is not an object")));
            out.push_back(textPairFromJson((*list)[i]));
        }
    return out;
}

// path serves the error texts, telling which picture was malformed; it is empty when a picture is
// read by itself. A missing lang counts as "en".
NavImageEntity readNavImage(const Json &map, const QString &path)
{
    if (!map.is_object())
        throw JsonReadError(toStd(path + QStringLiteral(" is not an object")));
    JsonObjectReader r(map, path);
    NavImageEntity e;
    e.image = r.requireString("image");
    e.link = r.optString("link");
    e.id = r.optInt("id");
    e.type = r.requireInt("type");
    e.index = r.requireInt("index");
    e.isEnabled = requireBool(r, "isEnabled");
    e.vendorId = r.requireString("vendorId");
    e.lang = r.optString("lang").value_or(QStringLiteral("en"));
    return e;
}

} // namespace

bool isWebLink(const std::optional<QString> &address)
{
    if (!address)
        return false;
    const QUrl url(address->trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

Result<NavImageEntity> NavImageEntity::fromJson(const Json &map)
{
    return readRecord([&] { return readNavImage(map, QString()); });
}

Json NavImageEntity::toJson() const
{
    Json j;
    j["image"] = toStd(image);
    j["link"] = jsonOf(link);
    j["id"] = jsonOf(id);
    j["type"] = type;
    j["index"] = index;
    j["isEnabled"] = isEnabled;
    j["vendorId"] = toStd(vendorId);
    j["lang"] = toStd(lang);
    return j;
}

// An address ending in "/" gives an empty name, because the split then has an empty last part.
QString NavImageEntity::getImageName() const
{
    const QStringList parts = image.split(QLatin1Char('/'));
    return parts.size() >= 2 ? parts.last() : image;
}

QString NavImageEntity::localPath() const
{
    // The name comes from the service: made one plain file name, so that it stays in the folder.
    return FileUtils::root() + QLatin1Char('/') + FileUtils::kSplashFolder + QLatin1Char('/')
        + FileUtils::safeFileName(getImageName()) + QStringLiteral(".png");
}

// done may run before this call returns (copy already there, or no download hook set) or later
// from the hook. localFile is set only when the copy already exists; a fresh download reports its
// path through done alone.
void NavImageEntity::getDownFile(std::function<void(const std::optional<QString> &)> done)
{
    const QString path = localPath();
    (void)FileUtils::makePrivatePath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path)) {
        localFile = path;
        if (done)
            done(localFile);
        return;
    }
    // The entity may be replaced while the download runs; the answer only updates a copy
    // the caller owns through done.
    if (!ApplicationEnvironment::downloadFile) {
        if (done)
            done(std::nullopt);
        return;
    }
    ApplicationEnvironment::downloadFile(image, path, [path, done](bool stored) {
        if (done)
            done(stored ? std::optional<QString>(path) : std::nullopt);
    });
}

// One malformed field or picture fails the whole configuration: c is local to the lambda, so a
// throw discards what was read so far.
Result<VendorPConfig> VendorPConfig::fromJson(const Json &map)
{
    return readRecord([&] {
        if (!map.is_object())
            throw JsonReadError("the configuration is not an object");
        JsonObjectReader r(map);
        VendorPConfig c;
        c.mall = r.optString("mall");
        c.vendorId = r.optString("vendorId");
        c.homeLogo = r.optString("homeLogo");
        // A localLogo in the JSON wins. Otherwise one is made from homeLogo and vendorId, keeping
        // the defaults type 0, index 0, enabled and "en"; if either is missing, localLogo stays
        // unset.
        if (const Json *logo = r.find("localLogo"))
            c.localLogo = readNavImage(*logo, QStringLiteral("localLogo"));
        else if (c.homeLogo && c.vendorId) {
            NavImageEntity e;
            e.image = *c.homeLogo;
            e.vendorId = *c.vendorId;
            c.localLogo = e;
        }
        if (const Json *list = r.optArray("banner")) {
            std::vector<NavImageEntity> banners;
            for (std::size_t i = 0; i < list->size(); ++i)
                banners.push_back(readNavImage((*list)[i], r.pathOf("banner", i)));
            c.banner = std::move(banners);
        }
        c.hideMenus = optStringList(r, "hideMenus");
        c.driverUrl = r.optString("driverUrl");
        c.homeWebsite = r.optString("homeWebsite");
        c.themeColor = r.optString("themeColor");
        c.appLink = r.optString("appLink");
        c.disableLogin = r.boolOr("disableLogin", false);
        c.tutorials = pairList(r, "tutorials");
        // langList is checked but not stored: a wrong entry fails the read, and toJson does not
        // write the list back.
        if (const Json *langs = r.optArray("langList"))
            for (const Json &item : *langs)
                if (!item.is_object())
                    throw JsonReadError("langList holds an entry that is not an object");
        return c;
    });
}

// An absent localLogo is left out of the output, whereas the absent texts go through jsonOf.
// Filling banner and tutorials first is what makes dereferencing them below valid.
Json VendorPConfig::toJson()
{
    if (!banner)
        banner = std::vector<NavImageEntity>{};
    if (!tutorials)
        tutorials = std::vector<TextPair>{};
    Json j;
    j["mall"] = jsonOf(mall);
    j["vendorId"] = jsonOf(vendorId);
    j["homeLogo"] = jsonOf(homeLogo);
    if (localLogo)
        j["localLogo"] = localLogo->toJson();
    j["banner"] = Json::array();
    for (const auto &b : *banner)
        j["banner"].push_back(b.toJson());
    if (hideMenus) {
        j["hideMenus"] = Json::array();
        for (const QString &code : *hideMenus)
            j["hideMenus"].push_back(toStd(code));
    } else {
        j["hideMenus"] = nullptr;
    }
    j["driverUrl"] = jsonOf(driverUrl);
    j["homeWebsite"] = jsonOf(homeWebsite);
    j["themeColor"] = jsonOf(themeColor);
    j["appLink"] = jsonOf(appLink);
    j["disableLogin"] = disableLogin;
    j["tutorials"] = Json::array();
    // The leading :: is needed because the member toJson hides the free function for text pairs.
    for (const auto &t : *tutorials)
        j["tutorials"].push_back(::toJson(t));
    return j;
}

// Without a list nothing is hidden.
bool VendorPConfig::isHidden(const QString &code) const { return hideMenus && hideMenus->contains(code); }

std::vector<NavImageEntity> VendorPConfig::bannersFor(const QString &langCode) const
{
    auto pick = [this](const QString &lang) {
        std::vector<NavImageEntity> out;
        if (banner)
            for (const auto &b : *banner)
                if (b.isEnabled && b.lang == lang)
                    out.push_back(b);
        return out;
    };
    std::vector<NavImageEntity> shown = pick(langCode);
    // Disabled banners count as none, so a "de" set that is wholly disabled also falls back to
    // "en". For zh_CN the empty result stands.
    if (shown.empty() && langCode != QLatin1String("zh_CN") && langCode != QLatin1String("en"))
        shown = pick(QStringLiteral("en"));
    return shown;
}

// With pairs for "en" and "fr", "de" gets the "en" link; with "fr" alone it gets that one. If a
// key occurs twice, the earlier pair wins.
std::optional<QString> VendorPConfig::tutorialLink(const QString &langCode) const
{
    if (!tutorials || tutorials->empty())
        return std::nullopt;
    for (const auto &t : *tutorials)
        if (t.key == langCode)
            return t.value;
    for (const auto &t : *tutorials)
        if (t.key == QLatin1String("en"))
            return t.value;
    return tutorials->front().value;
}

Result<VendorPConfig> VendorPConfig::builtIn()
{
    const auto bytes = AppAssets::read(QStringLiteral("raw/customization.json"));
    if (!bytes)
        return Error{QStringLiteral("raw/customization.json is missing")};
    Result<Json> list = parseJson(*bytes);
    if (!list)
        return Error{list.error()};
    // The array and emptiness tests guard the [0] below; mistakes inside that entry surface from
    // fromJson.
    if (!list->is_array() || list->empty())
        return Error{QStringLiteral("raw/customization.json holds no configuration")};
    return fromJson((*list)[0]);
}
