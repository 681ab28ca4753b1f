/*
 * Each refresh makes two passes over the elements found volatile at construction. The first
 * updates an element's own content for the page; the second resolves quotations of other elements,
 * so they read values the first pass has already refreshed. Entries match elements by index, so
 * the element order must not change between construction and apply.
 */
#include "PageRefresh.h"

#include "ElDateStyle.h"

PageRefresh::PageRefresh(const Template &t)
{
    _entries.reserve(t.elements.size());
    for (const TElement &e : t.elements) {
        Entry entry;
        entry.isVolatile = e.isVolatile();
        for (qsizetype i = 0; entry.isVolatile && i < qsizetype(e.contents.size()); ++i) {
            if (e.contents[size_t(i)].list) {
                entry.firstWithParts = i;
                break;
            }
        }
        _entries.push_back(entry);
    }
}

qsizetype PageRefresh::shownContent(const TElement &e, qint64 pageIndex)
{
    const auto n = qsizetype(e.contents.size());
    if (n == 0)
        return -1;
    // With 3 contents, page 2 shows content 2, while page 3 falls back to content 0.
    return pageIndex >= 0 && pageIndex < n ? qsizetype(pageIndex) : 0;
}

// The steps of Template::updateIfNecessary, in its order, on the shown content only.
void PageRefresh::apply(Template &t, qint64 pageIndex) const
{
    const size_t n = std::min(t.elements.size(), _entries.size());
    for (size_t i = 0; i < n; ++i) {
        if (!_entries[i].isVolatile)
            continue;
        TElement &e = t.elements[i];
        if (e.elementType() == ElementType::table) {
            e.updateContentAndSN(pageIndex);
            continue;
        }
        // shownContent maps a negative page to content 0, so the second test is what skips the
        // update.
        if (const qsizetype shown = shownContent(e, pageIndex); shown >= 0 && pageIndex >= 0)
            e.contents[size_t(shown)].updateContentAndSN(pageIndex);
        if (e.elementType() == ElementType::date && !e.contents.empty()) {
            ElDateStyle date;
            date.parseStyle(e.style);
            e.contents.front().content = date.getDisplayTime(date.time);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (!_entries[i].isVolatile)
            continue;
        // Tables get the whole element list, other elements only through their first content with
        // parts.
        TElement &e = t.elements[i];
        if (e.elementType() == ElementType::table)
            e.updateContentIfDependOthers(t.elements);
        else if (_entries[i].firstWithParts >= 0 && size_t(_entries[i].firstWithParts) < e.contents.size())
            e.contents[size_t(_entries[i].firstWithParts)].getUnionContent(t.elements);
    }
}
