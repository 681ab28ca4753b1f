#include "TemplateSet.h"

#include "ScreenUtils.h"

#include <QStringList>

TemplateSet TemplateSet::create(qint64 id, const QString &name, int width, int height,
                                std::optional<qint64> tmCreate, std::optional<qint64> tmUpdate,
                                const QString &path)
{
    TemplateSet s;
    s.id = id;
    s.name = name;
    s.width = width;
    s.height = height;
    s.tmCreate = tmCreate;
    s.tmUpdate = tmUpdate;
    s.pageSize = 1;
    s.saveLocal = false;
    s.type = 0;
    s.tmCount = 0;
    s.path = path;
    s.templates.push_back(Template::create(id, width, height, tmCreate, tmUpdate));
    return s;
}

int TemplateSet::getWidthInMM() const { return width / TemplateUtils::printMMToPx(); }
int TemplateSet::getHeightInMM() const { return height / TemplateUtils::printMMToPx(); }

int TemplateSet::getExcelCount() const
{
    QStringList names;
    bool bound = false;
    for (const Template &t : templates) {
        for (const TElement &e : t.elements) {
            if (e.sourceType == 1)
                bound = true;
            QString name = e.excelName.value_or(QString());
            if (name.isEmpty())
                continue;
            QStringList pieces = name.split(QLatin1Char('-'));
            if (pieces.size() >= 2) {
                pieces.removeLast();
                name = pieces.join(QLatin1Char('-'));
            }
            if (!name.isEmpty() && !names.contains(name))
                names << name;
        }
    }
    if (!names.isEmpty())
        return int(names.size());
    return bound ? 1 : 0;
}

Json TemplateSet::toJson() const
{
    Json j = outlineJson();
    Json list = Json::array();
    for (const Template &t : templates)
        list.push_back(t.toJson());
    j["templates"] = std::move(list);
    return j;
}

void TemplateSet::writeJson(JsonWriter &out) const
{
    out.outline(outlineJson(), [&] { out.list(templates, [&](const Template &t) { t.writeJson(out); }); });
}

Json TemplateSet::outlineJson() const
{
    Json j;
    j["id"] = id;
    j["name"] = toStd(name);
    j["width"] = width;
    j["height"] = height;
    j["type"] = jsonOf(type);
    j["tm_create"] = jsonOf(tmCreate);
    j["tm_update"] = jsonOf(tmUpdate);
    j["thumbnail"] = jsonOf(thumbnail);
    j["page_size"] = jsonOf(pageSize);
    j["templates"] = JsonWriter::placeholder();
    j["save_local"] = localFilePath && !localFilePath->isEmpty() ? 1 : 0;
    j["tm_open"] = jsonOf(tmOpen);
    j["tm_count"] = jsonOf(tmCount);
    j["path"] = toStd(path);
    return j;
}

Result<TemplateSet> TemplateSet::fromJson(const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        TemplateSet s = create(r.requireInt64("id"), r.requireString("name"), r.requireInt("width"),
                               r.requireInt("height"), r.optInt64("tm_create"), r.optInt64("tm_update"));
        s.type = r.optInt("type");
        s.thumbnail = r.optString("thumbnail");
        s.pageSize = r.optInt("page_size");
        s.tmOpen = r.optInt64("tm_open");
        s.tmCount = r.intOr("tm_count", 0);
        s.path = r.optString("path").value_or(QStringLiteral("0"));
        s.saveLocal = r.optInt("save_local") == 1;
        const Json &list = r.requireArray("templates");
        s.templates.clear();
        for (size_t i = 0; i < list.size(); ++i)
            s.templates.push_back(Template::fromJsonReader(list[i], r.pathOf("templates", i)));
        Template::makePartIdsUnique(s.templates);
        return s;
    });
}

Result<TemplateSet> TemplateSet::fromNet(qint64 id, const Json &map)
{
    return readRecord([&] {
        JsonObjectReader r(map);
        TemplateSet s;
        s.id = id;
        s.name = r.requireString("name");
        s.width = r.requireInt("width");
        s.height = r.requireInt("height");
        const Json &list = r.requireArray("templates");
        for (size_t i = 0; i < list.size(); ++i)
            s.templates.push_back(Template::fromJsonReader(list[i], r.pathOf("templates", i), true));
        Template::makePartIdsUnique(s.templates);
        s.type = r.optInt("type");
        s.tmCreate = r.optInt64("tm_create");
        s.tmUpdate = r.optInt64("tm_update");
        s.tmOpen = r.optInt64("tm_open");
        s.pageSize = r.optInt("page_size");
        s.thumbnail = r.optString("thumbnailUrl");
        // Some services send the flag as text or boolean; only the integer 1 counts.
        if (const Json *v = r.find("save_local"))
            s.saveLocal = v->is_number_integer() && v->get<qint64>() == 1;
        s.path = QStringLiteral("0");
        return s;
    });
}
