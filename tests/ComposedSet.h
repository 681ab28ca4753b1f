#pragma once

// A label of 60 x 40 mm whose first text is composed of typed parts, three quotes (of a plain
// text, of a text holding a serial number and of a fixed date) and a serial number of its
// own, beside the three elements it quotes. Every part has an id of its own, setId + 100 on.

#include "model/ElData.h"
#include "model/Json.h"
#include "model/TemplateSet.h"

#include <QSet>
#include <QStringList>

namespace ComposedSet {

inline qint64 composedId(qint64 setId) { return setId + 1; }
inline qint64 nameId(qint64 setId) { return setId + 2; }
inline qint64 serialTextId(qint64 setId) { return setId + 3; }
inline qint64 dateId(qint64 setId) { return setId + 4; }

inline TElement element(qint64 id, ElementType type, int y, const QString &style, Content content)
{
    TElement e;
    e.id = id;
    e.type = int(type);
    e.startX = 16;
    e.startY = y;
    e.width = 300;
    e.height = 40;
    e.style = style;
    e.contents = {std::move(content)};
    return e;
}

inline CustomData part(qint64 id, int from, const QString &content, const QString &shown = QString())
{
    CustomData p;
    p.id = id;
    p.from = from;
    p.content = content;
    p.changeContent = shown;
    return p;
}

// The parts as the editor stores them on the first page: each with the text it shows.
inline Content composed(const std::vector<CustomData> &parts)
{
    Content c;
    c.list = parts;
    c.updateContentAndSN(0);
    c.getDisplayContent();
    return c;
}

// The date shows 18日12月2026年.
constexpr qint64 kDateMs = 1797595200000; // noon, so every time zone shows the same day

inline TemplateSet make(qint64 setId)
{
    TemplateSet set = TemplateSet::create(setId, QStringLiteral("Composed"), 480, 320, setId, setId);
    set.templates.push_back(Template::create(setId, 480, 320, setId, setId));
    const QString textStyle = QStringLiteral("fontSize:20.0;versions:5.0;");
    qint64 partId = setId + 100;
    auto next = [&partId] { return partId++; };
    std::vector<TElement> &els = set.templates.front().elements;
    els.push_back(element(composedId(setId), ElementType::text, 16, textStyle,
                          composed({part(next(), CustomData::kTyped, QStringLiteral("P:")),
                                    part(next(), CustomData::kQuote, QString::number(nameId(setId)), QStringLiteral("Charlie")),
                                    part(next(), CustomData::kTyped, QStringLiteral("/S:")),
                                    part(next(), CustomData::kQuote, QString::number(serialTextId(setId)), QStringLiteral("No.0007")),
                                    part(next(), CustomData::kTyped, QStringLiteral("/D:")),
                                    part(next(), CustomData::kQuote, QString::number(dateId(setId)), QStringLiteral("18日12月2026年")),
                                    part(next(), CustomData::kTyped, QStringLiteral("/N")),
                                    part(next(), CustomData::kSerial, QStringLiteral("0042")),
                                    part(next(), CustomData::kTyped, QStringLiteral("/E"))})));
    els.push_back(element(nameId(setId), ElementType::text, 80, textStyle,
                          composed({part(next(), CustomData::kTyped, QStringLiteral("Charlie"))})));
    els.push_back(element(serialTextId(setId), ElementType::text, 140, textStyle,
                          composed({part(next(), CustomData::kTyped, QStringLiteral("No.")),
                                    part(next(), CustomData::kSerial, QStringLiteral("0007"))})));
    els.push_back(element(dateId(setId), ElementType::date, 200,
                          QStringLiteral("fontSize:20.0;time:%1;timeType:1;dateFormat:dd日MM月yyyy年;versions:5.0;")
                              .arg(kDateMs),
                          Content::fromText(QStringLiteral("18日12月2026年"))));
    return set;
}

// A text bound to three rows of a spreadsheet beside the others, element setId + 5, its
// pages' parts setId + 200 on: a set bound to data keeps its list in its template file.
inline void bindColumn(TemplateSet &set)
{
    const qint64 setId = set.id;
    TElement bound = element(setId + 5, ElementType::text, 260, QStringLiteral("fontSize:20.0;versions:5.0;"), Content());
    bound.contents.clear();
    for (const QString &row : {QStringLiteral("Tea"), QStringLiteral("Salt"), QStringLiteral("Rice")}) {
        Content c = Content::fromText(row);
        c.list = std::vector<CustomData>{part(setId + 200 + qint64(bound.contents.size()), CustomData::kTyped, row)};
        bound.contents.push_back(c);
    }
    bound.sourceType = 1;
    bound.excelName = QStringLiteral("goods.csv");
    bound.excelPath = QStringLiteral("/data/goods.csv");
    set.templates.front().elements.push_back(bound);
}

// The parts of a content as "kind:content", a quote with the text it shows.
inline QStringList describe(const Content &content)
{
    QStringList out;
    for (const CustomData &p : content.list.value_or(std::vector<CustomData>{}))
        out << QStringLiteral("%1:%2").arg(p.from.value_or(-1)).arg(p.content)
                + (p.isQuote() ? QStringLiteral("=") + p.changeContent : QString());
    return out;
}

// The composed text's parts as make() gives them, with the texts its quotes show.
inline QStringList designed(qint64 setId)
{
    return {QStringLiteral("0:P:"),
            QStringLiteral("2:%1=Charlie").arg(nameId(setId)),
            QStringLiteral("0:/S:"),
            QStringLiteral("2:%1=No.0007").arg(serialTextId(setId)),
            QStringLiteral("0:/D:"),
            QStringLiteral("2:%1=18日12月2026年").arg(dateId(setId)),
            QStringLiteral("0:/N"),
            QStringLiteral("1:0042"),
            QStringLiteral("0:/E")};
}

// The ids of every part of the set's elements, cells and merged cells, with the number of
// parts: the two are as many when no two parts share an id.
struct PartIds {
    QSet<qint64> ids;
    int parts = 0;
    int withoutId = 0;
    QList<qint64> inOrder; // -1 for a part without an id
};

inline void collect(const TElement &e, PartIds &into)
{
    for (const Content &c : e.contents)
        for (const CustomData &p : c.list.value_or(std::vector<CustomData>{})) {
            ++into.parts;
            into.inOrder << p.id.value_or(-1);
            if (p.id)
                into.ids.insert(*p.id);
            else
                ++into.withoutId;
        }
    for (const auto *cells : {&e.cells, &e.combineCells})
        for (const TElement &cell : *cells)
            collect(cell, into);
}

inline PartIds partIds(const TemplateSet &set)
{
    PartIds out;
    for (const Template &t : set.templates)
        for (const TElement &e : t.elements)
            collect(e, out);
    return out;
}

inline const TElement *find(const TemplateSet &set, qint64 id)
{
    for (const TElement &e : set.templates.front().elements)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The same read from stored JSON as another program reads it, before this system's reader
// could mend anything: a template list (a row's cell, a template file's "templates").
inline const Json *storedElement(const Json &templates, qint64 id)
{
    if (!templates.is_array() || templates.empty())
        return nullptr;
    for (const Json &e : templates[0]["elements"])
        if (e["id"].get<qint64>() == id)
            return &e;
    return nullptr;
}

inline QStringList describeStored(const Json &element)
{
    QStringList out;
    for (const Json &p : element["contents"][0]["list"]) {
        const int from = p["from"].is_null() ? -1 : p["from"].get<int>();
        out << QStringLiteral("%1:%2").arg(from).arg(fromStd(p["content"].get<std::string>()))
                + (from == CustomData::kQuote ? QStringLiteral("=") + fromStd(p["changeContent"].get<std::string>())
                                              : QString());
    }
    return out;
}

inline void collectStored(const Json &element, PartIds &into)
{
    for (const Json &c : element["contents"])
        if (c["list"].is_array())
            for (const Json &p : c["list"]) {
                ++into.parts;
                if (p["id"].is_null())
                    ++into.withoutId;
                else
                    into.ids.insert(p["id"].get<qint64>());
            }
    for (const char *cells : {"cells", "combineCells"})
        if (element.contains(cells))
            for (const Json &cell : element[cells])
                collectStored(cell, into);
}

inline PartIds storedPartIds(const Json &templates)
{
    PartIds out;
    for (const Json &t : templates)
        for (const Json &e : t["elements"])
            collectStored(e, out);
    return out;
}

} // namespace ComposedSet
