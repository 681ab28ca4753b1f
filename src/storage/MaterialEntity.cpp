/*
 * Maps a library picture between its record and JSON, and builds the body of a batch save from
 * such records. Fields are optional when read, so a missing one stays unset.
 */
#include "MaterialEntity.h"

Result<MaterialEntity> MaterialEntity::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        MaterialEntity m;
        m.name = r.optString("name");
        m.url = r.optString("url");
        m.id = r.optString("id");
        m.group = r.optInt("group");
        m.type = r.optInt("type");
        m.createTime = r.optInt64("createTime");
        m.vendorId = r.optString("vendorId");
        m.lang = r.optString("lang");
        return m;
    });
}

Json MaterialEntity::toJson() const
{
    // name, url, group and createTime keep their keys even when unset; id, type, vendorId and lang
    // appear only with a value.
    Json j = Json::object();
    j["name"] = jsonOf(name);
    j["url"] = jsonOf(url);
    if (id)
        j["id"] = toStd(*id);
    j["group"] = jsonOf(group);
    if (type)
        j["type"] = *type;
    j["createTime"] = jsonOf(createTime);
    if (vendorId)
        j["vendorId"] = toStd(*vendorId);
    if (lang)
        j["lang"] = toStd(*lang);
    return j;
}

Json BatchActions::toJson() const
{
    Json j = Json::object();
    j["vendorId"] = jsonOf(vendorId);
    // An unset list is left out, an empty one is sent as [].
    if (create) {
        Json list = Json::array();
        for (const MaterialEntity &m : *create)
            list.push_back(m.toJson());
        j["create"] = list;
    }
    return j;
}
