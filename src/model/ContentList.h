#pragma once

#include "Content.h"
#include "Contents.h"
#include "PageTexts.h"

#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// The pages of an editor element, one shared Content each. Pages read from a spreadsheet
// column stay in their compact form (PageTexts) until one is asked for: the page becomes an
// object then and stays one, so edits through it are kept. Reading every page
// (forEachPage) leaves the compact pages as they are. Not for use from several threads:
// asking for a page may make it.
class ContentList {
public:
    using ContentPtr = std::shared_ptr<Content>;
    using value_type = ContentPtr;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ContentPtr;
        using difference_type = std::ptrdiff_t;
        using pointer = const ContentPtr *;
        using reference = const ContentPtr &;

        const_iterator() = default;
        reference operator*() const { return (*_list)[_at]; }
        pointer operator->() const { return &(*_list)[_at]; }
        const_iterator &operator++()
        {
            ++_at;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++_at;
            return was;
        }
        bool operator==(const const_iterator &other) const { return _at == other._at; }

    private:
        friend class ContentList;
        const_iterator(const ContentList *list, size_t at) : _list(list), _at(at) {}
        const ContentList *_list = nullptr;
        size_t _at = 0;
    };

    ContentList() = default;
    ContentList(std::initializer_list<ContentPtr> pages) : _pages(pages) {}

    // Pages copied, every part keeping its id; kept compact when every page is a plain typed
    // text.
    static ContentList copiedFrom(const Contents &pages);
    static ContentList copiedFrom(const std::vector<Content> &pages);
    static ContentList ofTexts(std::shared_ptr<const PageTexts> texts);
    // A copy with pages of its own, every part keeping its id; compact pages stay shared.
    ContentList deepCopy() const;
    // The same with new ids for every part, for a copy that joins the set beside this one.
    ContentList copyWithNewPartIds() const;
    // Copies the source's pages in, ids kept. Where both lists have as many pages held as
    // objects, each page object takes the copy in place: others may hold the page.
    void assignCopy(const ContentList &source);

    size_t size() const { return _texts ? _texts->size() : _pages.size(); }
    bool empty() const { return size() == 0; }
    bool isCompact() const { return bool(_texts); }

    ContentPtr &operator[](size_t index) const;
    ContentPtr &at(size_t index) const;
    ContentPtr &front() const { return (*this)[0]; }
    ContentPtr &back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void push_back(ContentPtr page);
    void reserve(size_t pages);
    void clear();

    // Every page in order, without making objects of the compact ones.
    template<typename F>
    void forEachPage(F &&f) const
    {
        for (size_t i = 0; i < size(); ++i) {
            if (const ContentPtr *made = madePage(i))
                f(static_cast<const Content &>(**made));
            else
                f(static_cast<const Content &>(_texts->page(i, _partId)));
        }
    }
    bool anyHasQuote() const;

    // The stored form: compact pages stay shared, the pages made from them are copied.
    Contents toContents() const;

private:
    template<typename Pages>
    static ContentList copiedPages(const Pages &pages);
    const ContentPtr *madePage(size_t index) const;
    void expand();

    // Every page as an object, unless the pages are compact.
    mutable std::vector<ContentPtr> _pages;
    std::shared_ptr<const PageTexts> _texts;
    // The compact pages asked for, by page.
    mutable std::unordered_map<size_t, ContentPtr> _made;
    // Set by a copy with new ids: the part of compact page i takes this id plus i.
    std::optional<std::optional<qint64>> _partId;
};
