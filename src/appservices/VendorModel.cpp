/*
 * Converts a vendor record between JSON and its struct, and loads the one that ships with the
 * application. builtIn reads an asset, picks one array element and passes it to fromJson, which
 * checks and copies the fields inside readRecord; bad input throws there and comes back as a
 * failed Result. toJson is not an exact mirror: some absent values lose their key, while others
 * keep it through jsonOf.
 */
#include "VendorModel.h"

#include "AppAssets.h"

namespace {

bool requireBool(const JsonObjectReader &r, const char *key)
{
    const std::optional<bool> v = r.optBool(key);
    // optBool keeps a missing flag apart from one that is false. The dereference below depends on
    // fail not returning.
    if (!v)
        r.fail(key, QStringLiteral("is required"));
    return *v;
}

// Text of spaces only counts as blank, just like none.
bool notBlank(const std::optional<QString> &s) { return s && !s->trimmed().isEmpty(); }

} // namespace

Result<VendorModel> VendorModel::fromJson(const Json &map)
{
    return readRecord([&] {
        // Checked before the reader is built, so that a list or a plain value gets a message of
        // its own.
        if (!map.is_object())
            throw JsonReadError("the vendor record is not an object");
        JsonObjectReader r(map);
        VendorModel v;
        v.vendorId = r.optString("vendorId");
        v.name = r.requireString("name");
        v.logo = r.requireString("logo");
        v.region = r.requireString("region");
        // Without the key the labels stay empty and the record is still accepted.
        if (const Json *labels = r.optArray("featureLabels"))
            for (std::size_t i = 0; i < labels->size(); ++i) {
                // One bad entry, such as 3.5 or "3", fails the whole record; the message carries
                // the entry's path with its index.
                if (!(*labels)[i].is_number_integer())
                    throw JsonReadError(toStd(r.pathOf("featureLabels", i) + QStringLiteral(" is not an integer")));
                v.featureLabels.push_back((*labels)[i].get<int>());
            }
        v.website = r.optString("website");
        v.hotline = r.optString("hotline");
        v.hotline1 = r.optString("hotline1");
        v.email = r.optString("email");
        v.address = r.optString("address");
        v.weChatId = r.optString("weChatId");
        v.qqId = r.optString("qqId");
        v.lineId = r.optString("lineId");
        v.whatsAppId = r.optString("whatsAppId");
        v.facebookId = r.optString("facebookId");
        v.youtubeId = r.optString("youtubeId");
        v.skypeId = r.optString("skypeId");
        v.weChatQR = r.optString("weChatQR");
        // Unlike the optional fields around them, the two flags must be present: a record without
        // "isLock" fails instead of counting as unlocked.
        v.isActive = requireBool(r, "isActive");
        v.isLock = requireBool(r, "isLock");
        v.admin = r.requireString("admin");
        v.invitationCode = r.optString("invitationCode");
        v.expireDate = r.optInt64("expireDate");
        v.productId = r.optString("productId");
        v.productName = r.optString("productName");
        v.status = r.optInt("status");
        v.expireDate1 = r.optInt64("expireDate1");
        v.productId1 = r.optString("productId1");
        v.productName1 = r.optString("productName1");
        v.status1 = r.optInt("status1");
        return v;
    });
}

Json VendorModel::toJson() const
{
    Json j;
    // Tests only for presence, so an id that is set but empty is still written.
    if (vendorId)
        j["vendorId"] = toStd(*vendorId);
    j["name"] = toStd(name);
    j["logo"] = toStd(logo);
    j["region"] = toStd(region);
    j["featureLabels"] = featureLabels;
    // A blank website is dropped, so reading the output back gives none where the field held
    // spaces.
    if (notBlank(website))
        j["website"] = toStd(*website);
    // Here an empty code is written, since only a missing one is left out.
    if (invitationCode)
        j["invitationCode"] = toStd(*invitationCode);
    // The key is written even when there is no hotline, unlike the channels below.
    j["hotline"] = jsonOf(hotline);
    // Pointers to the members, so the optionals aren't copied. A new contact field belongs here if
    // its key should vanish when blank, and it needs its line in fromJson as well.
    const std::pair<const char *, const std::optional<QString> *> channels[] = {
        {"hotline1", &hotline1}, {"email", &email},       {"address", &address},       {"weChatId", &weChatId},
        {"youtubeId", &youtubeId}, {"facebookId", &facebookId}, {"qqId", &qqId},     {"lineId", &lineId},
        {"whatsAppId", &whatsAppId}, {"skypeId", &skypeId}, {"weChatQR", &weChatQR},
    };
    for (const auto &[key, value] : channels)
        if (notBlank(*value))
            j[key] = toStd(**value);
    j["isActive"] = isActive;
    j["isLock"] = isLock;
    j["admin"] = toStd(admin);
    // From here on the keys are always written, with jsonOf deciding how a missing value looks.
    j["expireDate"] = jsonOf(expireDate);
    j["productId"] = jsonOf(productId);
    j["productName"] = jsonOf(productName);
    j["expireDate1"] = jsonOf(expireDate1);
    j["productId1"] = jsonOf(productId1);
    j["productName1"] = jsonOf(productName1);
    j["status"] = jsonOf(status);
    j["status1"] = jsonOf(status1);
    return j;
}

// Both fields are set to an empty string and not left as none, so the presence test in toJson
// still writes "vendorId".
VendorModel VendorModel::empty()
{
    VendorModel v;
    v.vendorId = QString();
    v.hotline = QString();
    return v;
}

Result<VendorModel> VendorModel::builtIn()
{
    const auto bytes = AppAssets::read(QStringLiteral("raw/customization.json"));
    if (!bytes)
        return Error{QStringLiteral("raw/customization.json is missing")};
    Result<Json> list = parseJson(*bytes);
    if (!list)
        return Error{list.error()};
    // Index 1 is read below, so a list with a single entry is refused here; the first entry is not
    // looked at.
    if (!list->is_array() || list->size() < 2)
        return Error{QStringLiteral("raw/customization.json holds no vendor record")};
    // The record can still fail here, for example without a "name", so success up to this point is
    // no guarantee of a model.
    return fromJson((*list)[1]);
}
