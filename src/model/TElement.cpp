/*
 * Converts elements to and from JSON, classifies their serial number content and cuts out single
 * data pages. Both writers start from outlineJson and differ in how they fill in the contents.
 * Reading goes from fromJson to fromJsonReader, which calls itself through readList for the cells,
 * while NestingGuard counts the depth on the thread. Damage met on the way is thrown and leaves as
 * the Result of fromJson.
 */
#include "TElement.h"

namespace {

template <typename List>
Json listJson(const List &items)
{
    // Made an array at once, so that an empty list is written as [] and not as null.
    Json a = Json::array();
    for (const auto &item : items)
        a.push_back(item.toJson());
    return a;
}

// A null list, from an optional key that is absent, reads as empty. Each item gets its own indexed
// path, so that an error can name the item at fault.
template <typename T>
std::vector<T> readList(const JsonObjectReader &r, const char *key, const Json *list)
{
    std::vector<T> out;
    if (!list)
        return out;
    out.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i)
        out.push_back(T::fromJsonReader((*list)[i], r.pathOf(key, i)));
    return out;
}

// Tables nest one level (their cells); deeper records are refused as damaged, so that
// reading, writing and copying never recurse without bound.
constexpr int kMaxNesting = 16;

// The nesting of the element being read on this thread.
thread_local int tReadDepth = 0;

// Lives as long as one fromJsonReader call, so the count equals the number of enclosing elements.
// The outermost sees 0 and cells up to 16 levels below it pass; the next level sees 17 and throws.
// The test comes before the increment because a constructor that throws gets no destructor call,
// and the count would stay too high for later reads on the thread.
class NestingGuard {
public:
    explicit NestingGuard(const QString &path)
    {
        if (tReadDepth > kMaxNesting)
            throw JsonReadError(QStringLiteral("\"%1\": cells nested more than %2 levels deep")
                                    .arg(path).arg(kMaxNesting).toStdString());
        ++tReadDepth;
    }
    ~NestingGuard() { --tReadDepth; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
};

bool hasSerialContent(const TElement &e)
{
    for (const Content &c : e.contents)
        if (c.isHaveSN())
            return true;
    return false;
}

} // namespace

MemorySNType TElement::getMemorySNType() const
{
    // An absent sourceType equals neither number and so passes like a typed one. Past this test
    // the element has at most one content.
    if (sourceType == 1 || sourceType == 2 || contents.size() > 1)
        return MemorySNType::NoMemorySN;
    switch (elementType()) {
    case ElementType::text:
    case ElementType::barcode:
    case ElementType::qr:
    case ElementType::tableCell:
        return hasSerialContent(*this) ? MemorySNType::IncludeSN : MemorySNType::NoIncludeSNSn;
    case ElementType::table: {
        bool include = false;
        // One cell of NoMemorySN settles the whole table, so the walk ends there; IncludeSN needs
        // just one cell but must wait until the rest are seen. A table without cells gives
        // NoIncludeSNSn.
        for (const auto *group : {&cells, &combineCells}) {
            for (const TElement &cell : *group) {
                const MemorySNType t = cell.getMemorySNType();
                if (t == MemorySNType::NoMemorySN)
                    return MemorySNType::NoMemorySN;
                include = include || t == MemorySNType::IncludeSN;
            }
        }
        return include ? MemorySNType::IncludeSN : MemorySNType::NoIncludeSNSn;
    }
    default:
        return MemorySNType::NoIncludeSNSn;
    }
}

TElement TElement::pageCopy(qint64 pageIndex)
{
    if (contents.size() < 2)
        return *this;
    const size_t at = pageIndex >= 0 && size_t(pageIndex) < contents.size() ? size_t(pageIndex) : 0;
    // The contents are set aside while the other fields are copied, then put back before page()
    // and showsNothingOn() read them. Until then this element is incomplete, so nothing else may
    // use it meanwhile.
    Contents all = std::move(contents);
    TElement slim = *this;
    contents = std::move(all);
    slim.contents = {contents.page(at)};
    // Must be recorded here, as the copy's single content no longer tells how many rows there
    // were. With 3 contents, page 5 takes content 0 and sets the flag; page 2 takes content 2 and
    // doesn't.
    slim.pastItsRows = showsNothingOn(pageIndex);
    return slim;
}

Json TElement::toJson() const
{
    Json j = outlineJson();
    j["contents"] = listJson(contents);
    return j;
}

void TElement::writeJson(JsonWriter &out) const
{
    // The contents are turned into JSON one by one inside the callback, so they never stand in
    // memory together as a tree.
    out.outline(outlineJson(), [&] { out.list(contents, [&](const Content &c) { out.value(c.toJson()); }); });
}

// Only this element's own contents are left out: its cells go through toJson and are complete. A
// key added here reaches both writers, but must also be read in fromJsonReader to survive a round
// trip.
Json TElement::outlineJson() const
{
    Json j;
    j["cells"] = listJson(cells);
    j["colWidths"] = listJson(colWidths);
    j["combineCells"] = listJson(combineCells);
    j["contents"] = JsonWriter::placeholder();
    j["rowHeights"] = listJson(rowHeights);
    j["type"] = type;
    j["width"] = width;
    j["height"] = height;
    j["id"] = id;
    j["zOrder"] = zOrder;
    j["startX"] = startX;
    j["startY"] = startY;
    j["style"] = jsonOf(style);
    j["isReferred"] = jsonOf(isReferred);
    // An absent list is written as null and an empty one as [], keeping the two apart.
    j["refers"] = refers ? Json(*refers) : Json(nullptr);
    j["isEditable"] = jsonOf(isEditable);
    j["isReferencable"] = jsonOf(isReferencable);
    j["isLocalOnly"] = jsonOf(isLocalOnly);
    j["isSharable"] = jsonOf(isSharable);
    j["sourceType"] = jsonOf(sourceType);
    j["excelName"] = jsonOf(excelName);
    j["excelPath"] = jsonOf(excelPath);
    j["isLock"] = isLock;
    j["combineId"] = combineId;
    return j;
}

TElement TElement::fromJsonReader(const Json &map, const QString &path)
{
    // Declared first, so that it still counts while the cells are read further down.
    const NestingGuard nesting(path);
    JsonObjectReader r(map, path);
    TElement e;
    e.type = r.requireInt("type");
    e.width = r.requireInt("width");
    e.height = r.requireInt("height");
    e.id = r.requireInt64("id");
    e.zOrder = r.requireInt("zOrder");
    e.startX = r.requireInt("startX");
    e.startY = r.requireInt("startY");
    e.contents = readList<Content>(r, "contents", &r.requireArray("contents"));
    e.style = r.optString("style");
    e.excelName = r.optString("excelName");
    e.excelPath = r.optString("excelPath");
    // Missing flags stay absent (not their defaults), so they are written back as read.
    e.isReferred = r.optBool("isReferred");
    e.isEditable = r.optBool("isEditable");
    e.isReferencable = r.optBool("isReferencable");
    e.isLocalOnly = r.optBool("isLocalOnly");
    e.isSharable = r.optBool("isSharable");
    e.sourceType = r.optInt("sourceType");
    // A new element starts with an empty list, which would hide that the key was missing.
    e.refers.reset();
    if (const Json *refers = r.optArray("refers")) {
        e.refers.emplace();
        for (size_t i = 0; i < refers->size(); ++i) {
            const Json &v = (*refers)[i];
            // Checked before get(), which would quietly cut a fraction: 1.5 would become a link to
            // 1.
            if (!v.is_number_integer())
                r.fail("refers", QStringLiteral("entry %1 is %2, expected an integer").arg(i).arg(jsonTypeName(v)));
            e.refers->push_back(v.get<qint64>());
        }
    }
    // Unlike the optional flags, a missing isLock becomes false and is written back as such; a
    // missing combineId likewise becomes 0.
    e.isLock = r.boolOr("isLock", false);
    e.cells = readList<TElement>(r, "cells", r.optArray("cells"));
    e.combineCells = readList<TElement>(r, "combineCells", r.optArray("combineCells"));
    e.colWidths = readList<CellNum>(r, "colWidths", r.optArray("colWidths"));
    e.rowHeights = readList<CellNum>(r, "rowHeights", r.optArray("rowHeights"));
    e.combineId = r.optInt64("combineId").value_or(0);
    return e;
}

Result<TElement> TElement::fromJson(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}); });
}
