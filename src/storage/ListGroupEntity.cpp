/*
 * Reads and writes category groups with their sub-groups as JSON, and holds two process-wide lists
 * of them. A group must have an id and a name, while a sub-group gets defaults for both. The
 * cached lists are handed out by reference, so callers fill them in place.
 */
#include "ListGroupEntity.h"

Result<SubList> SubList::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        return SubList{r.intOr("id", 0), r.optString("name").value_or(QString())};
    });
}

Json SubList::toJson() const { return Json{{"id", id}, {"name", toStd(name)}}; }

Result<ListGroupEntity> ListGroupEntity::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        ListGroupEntity g;
        g.id = r.requireInt("id");
        g.name = r.requireString("name");
        if (const Json *list = r.optArray("subList")) {
            QList<SubList> subs;
            for (size_t i = 0; i < list->size(); ++i) {
                Result<SubList> sub = SubList::fromJson((*list)[i]);
                // The dereference below relies on r.fail not returning, so one bad sub-group
                // refuses the whole group.
                if (!sub)
                    r.fail("subList", sub.error());
                subs << *sub;
            }
            g.subList = subs;
        }
        return g;
    });
}

Json ListGroupEntity::toJson() const
{
    Json j{{"id", id}, {"name", toStd(name)}};
    // An unset list is left out, while an empty one is written as [], so the two stay distinct in
    // the JSON.
    if (subList) {
        Json subs = Json::array();
        for (const SubList &s : *subList)
            subs.push_back(s.toJson());
        j["subList"] = subs;
    }
    return j;
}

namespace CloudCaches {

std::optional<QList<ListGroupEntity>> &publicGroupList()
{
    static std::optional<QList<ListGroupEntity>> list;
    return list;
}

std::optional<QList<ListGroupEntity>> &materialGroupList()
{
    static std::optional<QList<ListGroupEntity>> list;
    return list;
}

void dropGroupLists()
{
    publicGroupList().reset();
    materialGroupList().reset();
}

} // namespace CloudCaches
