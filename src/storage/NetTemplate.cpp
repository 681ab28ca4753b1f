/*
 * Reads and writes two kinds of template records through shared helpers, so that a field common to
 * both is handled in one place. Each fromJson reads the head, then the record's own fields, then
 * the body. The private record has no group, type or type name, and it must carry a createTime.
 * Sizes are kept in dots and converted to millimetres on request.
 */
#include "NetTemplate.h"

#include "model/ScreenUtils.h"

namespace {

// Fields shared by the two template records, in their common order.
template <typename T>
void readTemplateHead(const JsonObjectReader &r, T &t)
{
    t.id = r.requireString("id");
    t.isDir = r.boolOr("isDir", false);
    // A missing parent becomes "0", and toJson writes that value out like a given one.
    t.parent = r.optString("parent").value_or(QStringLiteral("0"));
}

// T has to offer every member named here. A field added here also belongs in writeTemplateBody, or
// it is lost when the record is saved.
template <typename T>
void readTemplateBody(const JsonObjectReader &r, T &t, bool createTimeRequired)
{
    t.thumbnail = r.optString("thumbnail").value_or(QString());
    t.url = r.optString("url").value_or(QString());
    t.fileSize = r.optInt64("fileSize").value_or(0);
    t.description = r.optString("description");
    // NetTemplate passes false and reads a missing time as 0; PrivateCloudTemplate passes true, so
    // the record is refused.
    t.createTime = createTimeRequired ? r.requireInt64("createTime") : r.optInt64("createTime").value_or(0);
    t.createUserId = r.optString("createUserId");
    t.width = r.intOr("width", 0);
    t.height = r.intOr("height", 0);
    t.purchaseLink = r.optString("purchaseLink");
    t.vendorId = r.optString("vendorId");
    // Falls back to 1, unlike width and height, which become 0 when missing.
    t.colNum = r.intOr("colNum", 1);
    t.paperType = r.optInt("paperType");
}

template <typename T>
void writeTemplateBody(Json &j, const T &t)
{
    j["thumbnail"] = toStd(t.thumbnail);
    j["url"] = toStd(t.url);
    j["fileSize"] = t.fileSize;
    j["description"] = jsonOf(t.description);
    j["createTime"] = t.createTime;
    j["createUserId"] = jsonOf(t.createUserId);
    j["width"] = t.width;
    j["height"] = t.height;
    j["purchaseLink"] = jsonOf(t.purchaseLink);
    j["vendorId"] = jsonOf(t.vendorId);
    j["colNum"] = t.colNum;
    j["paperType"] = jsonOf(t.paperType);
}

// The int result drops any fraction: if the factor were 8 dots per millimetre, 100 dots would give
// 12, not 12.5.
int dotsToMM(int dots) { return dots / TemplateUtils::printMMToPx(); }

} // namespace

Result<NetTemplate> NetTemplate::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        NetTemplate t;
        readTemplateHead(r, t);
        t.group = r.intOr("group", 0);
        t.type = r.intOr("type", 0);
        t.typeName = r.optString("typeName");
        t.name = r.requireString("name");
        readTemplateBody(r, t, false);
        return t;
    });
}

Json NetTemplate::toJson() const
{
    Json j = Json::object();
    j["id"] = toStd(id);
    j["isDir"] = isDir;
    j["parent"] = toStd(parent);
    j["group"] = group;
    j["type"] = type;
    j["typeName"] = jsonOf(typeName);
    j["name"] = toStd(name);
    writeTemplateBody(j, *this);
    return j;
}

int NetTemplate::widthInMM() const { return dotsToMM(width); }
int NetTemplate::heightInMM() const { return dotsToMM(height); }

Result<PrivateCloudTemplate> PrivateCloudTemplate::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        PrivateCloudTemplate t;
        readTemplateHead(r, t);
        t.name = r.requireString("name");
        readTemplateBody(r, t, true);
        return t;
    });
}

Json PrivateCloudTemplate::toJson() const
{
    Json j = Json::object();
    j["id"] = toStd(id);
    j["isDir"] = isDir;
    j["parent"] = toStd(parent);
    j["name"] = toStd(name);
    writeTemplateBody(j, *this);
    return j;
}

int PrivateCloudTemplate::widthInMM() const { return dotsToMM(width); }
int PrivateCloudTemplate::heightInMM() const { return dotsToMM(height); }
