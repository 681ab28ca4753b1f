#include "Template.h"

#include "Ids.h"
#include "PageTexts.h"
#include "StyleRead.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace {

// Every part of the element, its cells and merged cells. Through a const element compact
// pages are read one at a time; otherwise the pages are objects once read.
template<typename Element, typename F>
void forEachPart(Element &e, F &&f)
{
    for (auto &page : e.contents)
        if (page.list)
            for (auto &part : *page.list)
                f(part);
    for (auto *cells : {&e.cells, &e.combineCells})
        for (auto &cell : *cells)
            forEachPart(cell, f);
}

// Compact pages given new part ids where fix changes them, kept compact; false when a page
// would no longer be plain.
template<typename F>
bool fixCompactParts(TElement &e, F &&fix)
{
    auto texts = std::make_shared<PageTexts>();
    for (const Content &page : std::as_const(e.contents)) {
        Content fixed = page;
        if (fixed.list)
            for (CustomData &part : *fixed.list)
                fix(part);
        if (!texts->append(fixed))
            return false;
    }
    texts->squeeze();
    e.contents = Contents::ofTexts(std::move(texts));
    return true;
}

} // namespace

Template Template::create(qint64 id, int width, int height, std::optional<qint64> createTime,
                          std::optional<qint64> updateTime)
{
    Template t;
    t.id = id;
    t.width = width;
    t.height = height;
    t.createTime = createTime;
    t.updateTime = updateTime;
    return t;
}

void Template::setDpi(double factor)
{
    // Out-of-range results are meaningless; clamp them rather than overflow.
    const auto scale = [factor](int v) { return StyleRead::scaledDots(v, factor); };
    width = scale(width);
    height = scale(height);
    colMargin = scale(colMargin);
    topOffset = scale(topOffset);
    leftOffset = scale(leftOffset);
    dotsPerMm = scale(dotsPerMm);
}

bool Template::hasExcel() const
{
    for (const TElement &e : elements)
        if (e.sourceType == 1)
            return true;
    return false;
}

bool Template::isSupportRememberSN() const
{
    bool include = false;
    for (const TElement &e : elements) {
        const MemorySNType t = e.getMemorySNType();
        if (t == MemorySNType::NoMemorySN)
            return false;
        include = include || t == MemorySNType::IncludeSN;
    }
    return include;
}

Json Template::toJson() const
{
    Json j = outlineJson();
    Json els = Json::array();
    for (const TElement &e : elements)
        els.push_back(e.toJson());
    j["elements"] = std::move(els);
    return j;
}

void Template::writeJson(JsonWriter &out) const
{
    out.outline(outlineJson(), [&] { out.list(elements, [&](const TElement &e) { e.writeJson(out); }); });
}

Json Template::outlineJson() const
{
    Json j;
    j["id"] = id;
    j["width"] = width;
    j["height"] = height;
    j["createTime"] = jsonOf(createTime);
    j["updateTime"] = jsonOf(updateTime);
    j["elements"] = JsonWriter::placeholder();
    j["paperTypes"] = paperTypes;
    j["shapeType"] = shapeType;
    j["colNum"] = colNum;
    j["colMargin"] = colMargin;
    // The system that writes the template, whatever system wrote it before.
    j["platform"] = currentPlatformNumber();
    j["topOffset"] = topOffset;
    j["leftOffset"] = leftOffset;
    j["recommendPaperType"] = jsonOf(recommendPaperType);
    j["rememberSn"] = rememberSn;
    j["rememberSnStartIndex"] = rememberSnStartIndex;
    j["isNew"] = jsonOf(isNew);
    if (excelPath)
        j["excelPath"] = toStd(*excelPath);
    if (excelFirstRowAsHeader)
        j["excelFirstRowAsHeader"] = *excelFirstRowAsHeader;
    if (excelSheetNames) {
        Json names = Json::array();
        for (const QString &name : *excelSheetNames)
            names.push_back(toStd(name));
        j["excelSheetNames"] = std::move(names);
    }
    return j;
}

void Template::makePartIdsUnique(std::vector<Template> &templates)
{
    std::unordered_set<qint64> held;
    bool repeated = false;
    for (const Template &t : templates)
        for (const TElement &e : t.elements)
            forEachPart(e, [&](const CustomData &part) {
                if (!part.id) {
                    repeated = true;
                    return;
                }
                repeated = !held.insert(*part.id).second || repeated;
                Ids::noteUsed(*part.id);
            });
    if (!repeated)
        return;
    std::unordered_set<qint64> seen;
    const auto fix = [&](CustomData &part) {
        if (part.id && seen.insert(*part.id).second)
            return;
        do
            part.id = Ids::next();
        while (held.count(*part.id));
        seen.insert(*part.id);
    };
    for (Template &t : templates)
        for (TElement &e : t.elements) {
            // A bound column stays compact; the ids it is given are the same either way, as
            // its pages are fixed in the same order.
            if (e.contents.isCompact() && e.contents.madePages().empty()) {
                // Ids alone never make a page less plain; should one, the pages become objects.
                if (!fixCompactParts(e, fix)) {
                    forEachPart(e, fix);
                    continue;
                }
                for (auto *cells : {&e.cells, &e.combineCells})
                    for (TElement &cell : *cells)
                        forEachPart(cell, fix);
                continue;
            }
            forEachPart(e, fix);
        }
}

Template Template::fromJsonReader(const Json &map, const QString &path, bool fromNet)
{
    JsonObjectReader r(map, path);
    Template t;
    t.id = r.requireInt64("id");
    t.width = r.requireInt("width");
    t.height = r.requireInt("height");
    t.paperTypes = r.requireInt("paperTypes");
    const Json &els = r.requireArray("elements");
    for (size_t i = 0; i < els.size(); ++i)
        t.elements.push_back(TElement::fromJsonReader(els[i], r.pathOf("elements", i)));
    t.createTime = r.optInt64("createTime");
    t.updateTime = r.optInt64("updateTime");
    t.recommendPaperType = r.optInt("recommendPaperType");
    t.excelPath = r.optString("excelPath");
    t.excelFirstRowAsHeader = r.optBool("excelFirstRowAsHeader");
    if (const Json *names = r.optArray("excelSheetNames")) {
        QStringList read;
        for (size_t i = 0; i < names->size(); ++i) {
            if (!(*names)[i].is_string())
                r.fail("excelSheetNames", QStringLiteral("expected a list of texts"));
            read << fromStd((*names)[i].get<std::string>());
        }
        t.excelSheetNames = std::move(read);
    }
    t.shapeType = r.intOr("shapeType", 0);
    t.colMargin = r.intOr("colMargin", 1);
    t.colNum = r.intOr("colNum", 1);
    t.topOffset = r.intOr("topOffset", 0);
    t.leftOffset = r.intOr("leftOffset", 0);
    // Cloud templates of unknown origin say so with -1.
    t.platform = r.intOr("platform", fromNet ? -1 : currentPlatformNumber());
    if (!fromNet) {
        t.isNew = r.optInt("isNew");
        t.rememberSnStartIndex = r.intOr("rememberSnStartIndex", 1);
        t.rememberSn = r.boolOr("rememberSn", false);
    }
    return t;
}

Result<Template> Template::fromJson(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}); });
}

Result<Template> Template::fromNet(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}, true); });
}
