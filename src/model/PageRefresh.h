#pragma once

#include "Template.h"

#include <vector>

// The refresh of a template before each data page of a run. It touches only the content
// each element shows on that page: Template::updateIfNecessary walks every stored content,
// so a merge of N rows would cost N² steps. What the page shows is the same.
class PageRefresh {
public:
    // What never changes during a run is read once: which elements are volatile and where
    // an element's first content with parts is.
    explicit PageRefresh(const Template &t);

    // Refreshes t (the template given to the constructor) for the data page.
    void apply(Template &t, qint64 pageIndex) const;

    // The content an element shows on a data page: its own for a merged element, the
    // first when the page lies past its contents; none when it has no content.
    static qsizetype shownContent(const TElement &e, qint64 pageIndex);

private:
    struct Entry {
        bool isVolatile = false;
        qsizetype firstWithParts = -1; // the content whose quotations are refreshed
    };
    std::vector<Entry> _entries;
};
