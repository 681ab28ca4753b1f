#pragma once

#include "Content.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The pages of a spreadsheet column: each a plain typed text (the page's text and one typed
// part holding the same text). Kept as UTF-8 in one buffer, so a column of 100,000 rows costs
// its text and a few bytes a page instead of three allocations each; a page becomes its
// Content again exactly as it was appended.
class PageTexts {
public:
    // A page this form keeps exactly: no parts but one typed part with the page's text and the
    // defaults of a new part, its computed text empty or the same text, valid UTF-16.
    static bool isPlain(const Content &page);

    // The pages in this form, or none when any of them is not plain.
    template<typename Pages>
    static std::shared_ptr<PageTexts> ofPlainPages(const Pages &pages)
    {
        auto texts = std::make_shared<PageTexts>();
        qsizetype bytes = 0;
        for (const Content &page : pages)
            bytes += page.content ? page.content->size() : 0;
        texts->reserve(pages.size(), bytes);
        for (const Content &page : pages)
            if (!texts->append(page))
                return nullptr;
        texts->squeeze();
        return texts;
    }

    // Appends a plain page; false (nothing appended) for any other page.
    bool append(const Content &page);
    // Appends the page of a cell: the text in UTF-8, none for an empty page, and the part's id.
    void appendTyped(std::optional<QByteArrayView> utf8, std::optional<qint64> partId);

    size_t size() const { return _ends.size(); }
    bool empty() const { return _ends.empty(); }
    void reserve(size_t pages, qsizetype textBytes);
    void squeeze();

    // The page as it was appended. firstPartId, when given, replaces the parts' ids: page i
    // takes the given id plus i (or none).
    Content page(size_t index, std::optional<std::optional<qint64>> firstPartId = std::nullopt) const;
    // The text the page shows.
    QString text(size_t index) const;

private:
    enum Flag : std::uint8_t { kAbsent = 1, kComputed = 2 };
    void push(QByteArrayView utf8, std::uint8_t flags, std::optional<qint64> partId);

    QByteArray _bytes;
    std::vector<qsizetype> _ends;
    std::vector<std::uint8_t> _flags;
    using IdRun = std::pair<size_t, std::optional<qint64>>;
    static std::optional<qint64> idInRun(const IdRun &run, size_t index);

    // Pages made together take consecutive ids: (first page, its id) where the run breaks;
    // every page of a run without an id has none.
    std::vector<IdRun> _ids;
};
