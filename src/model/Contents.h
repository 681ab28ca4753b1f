#pragma once

#include "Content.h"
#include "PageTexts.h"

#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The contents of a stored element, one per data page. A spreadsheet column's pages may stay
// in their compact form (PageTexts), shared by every copy, so copying a merged element costs
// a few bytes a page instead of the whole column. Reading a compact page by index makes it
// and keeps it beside the compact form (changes to it too); iterating reads each page in
// turn without keeping it. Anything that adds, removes or iterates pages for change turns
// the whole into a list of objects first. Reads from several threads at once are safe.
class Contents {
public:
    using value_type = Content;
    using size_type = size_t;
    using iterator = std::vector<Content>::iterator;

    // Reads each page in turn; a compact page is made for the step it is read at, so a page
    // read through the iterator lives until the iterator moves on.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Content;
        using difference_type = std::ptrdiff_t;
        using pointer = const Content *;
        using reference = const Content &;

        const_iterator() = default;
        reference operator*() const;
        pointer operator->() const { return &**this; }
        const_iterator &operator++()
        {
            ++_at;
            _page.reset();
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator &other) const { return _at == other._at; }

    private:
        friend class Contents;
        const_iterator(const Contents *of, size_t at) : _of(of), _at(at) {}
        const Contents *_of = nullptr;
        size_t _at = 0;
        mutable std::optional<Content> _page;
    };

    Contents() = default;
    Contents(std::initializer_list<Content> pages) : _pages(pages) {}
    Contents(std::vector<Content> pages) : _pages(std::move(pages)) {}
    Contents(const Contents &other);
    Contents(Contents &&other) noexcept;
    Contents &operator=(const Contents &other);
    Contents &operator=(Contents &&other) noexcept;

    // Compact pages. firstPartId, when set, replaces the ids of the compact pages' parts
    // (page i takes it plus i); made holds the pages that differ from their compact form, by
    // page.
    static Contents ofTexts(std::shared_ptr<const PageTexts> texts,
                            std::optional<std::optional<qint64>> firstPartId = std::nullopt,
                            std::map<size_t, Content> made = {});

    size_t size() const { return _texts ? _texts->size() : _pages.size(); }
    bool empty() const { return size() == 0; }
    bool isCompact() const { return bool(_texts); }
    const std::shared_ptr<const PageTexts> &texts() const { return _texts; }
    const std::optional<std::optional<qint64>> &partId() const { return _partId; }
    // The pages held apart from the compact form (none unless compact).
    std::map<size_t, Content> madePages() const;

    // A copy of the page, keeping nothing made.
    Content page(size_t index) const;

    const Content &operator[](size_t index) const;
    Content &operator[](size_t index);
    const Content &front() const { return (*this)[0]; }
    Content &front() { return (*this)[0]; }
    const Content &back() const { return (*this)[size() - 1]; }
    Content &back() { return (*this)[size() - 1]; }

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    iterator begin();
    iterator end();

    void push_back(const Content &page);
    void push_back(Content &&page);
    template<typename... Args>
    Content &emplace_back(Args &&...args)
    {
        expand();
        return _pages.emplace_back(std::forward<Args>(args)...);
    }
    iterator insert(iterator at, Content page);
    iterator erase(iterator at);
    iterator erase(iterator first, iterator last);
    void resize(size_t pages);
    void reserve(size_t pages);
    void shrink_to_fit();
    void clear();

    // Every page made an object, in place of the compact form.
    void expand();
    std::vector<Content> toVector() const;

    // Typed, serial and quotation parts of every page for a data page (Content::updateContentAndSN);
    // compact pages take it as they are read.
    void updateContentAndSN(qint64 pageIndex);

    bool anyHasQuote() const;
    bool anyVolatile() const;
    bool operator==(const Contents &other) const;

private:
    const Content *madePage(size_t index) const;
    Content compactPage(size_t index) const;
    template<typename Test>
    bool anyPage(Test test) const;

    std::vector<Content> _pages;
    std::shared_ptr<const PageTexts> _texts;
    std::optional<std::optional<qint64>> _partId;
    // The data page every compact page was last refreshed for.
    std::optional<qint64> _refreshedFor;
    mutable std::map<size_t, Content> _made;
    mutable std::mutex _lock; // guards _made
};
