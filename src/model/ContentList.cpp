#include "ContentList.h"

#include "Ids.h"

#include <stdexcept>

template<typename Pages>
ContentList ContentList::copiedPages(const Pages &pages)
{
    ContentList list;
    if (auto texts = pages.size() > 1 ? PageTexts::ofPlainPages(pages) : nullptr) {
        list._texts = std::move(texts);
        return list;
    }
    list._pages.reserve(pages.size());
    for (const Content &page : pages)
        list._pages.push_back(std::make_shared<Content>(page));
    return list;
}

ContentList ContentList::copiedFrom(const std::vector<Content> &pages)
{
    return copiedPages(pages);
}

ContentList ContentList::copiedFrom(const Contents &pages)
{
    if (!pages.isCompact())
        return copiedPages(pages);
    ContentList list;
    list._texts = pages.texts();
    list._partId = pages.partId();
    for (auto &[at, page] : pages.madePages())
        list._made.emplace(at, std::make_shared<Content>(page));
    return list;
}

ContentList ContentList::ofTexts(std::shared_ptr<const PageTexts> texts)
{
    ContentList list;
    if (texts && !texts->empty())
        list._texts = std::move(texts);
    return list;
}

ContentList ContentList::deepCopy() const
{
    ContentList copy;
    if (_texts) {
        copy._texts = _texts;
        copy._partId = _partId;
        for (const auto &[at, page] : _made)
            copy._made.emplace(at, std::make_shared<Content>(*page));
        return copy;
    }
    copy._pages.reserve(_pages.size());
    for (const ContentPtr &page : _pages)
        copy._pages.push_back(std::make_shared<Content>(*page));
    return copy;
}

ContentList ContentList::copyWithNewPartIds() const
{
    ContentList copy;
    if (_texts) {
        copy._texts = _texts;
        copy._partId = std::optional<qint64>(Ids::take(qint64(_texts->size())));
        for (const auto &[at, page] : _made)
            copy._made.emplace(at, std::make_shared<Content>(Content::copyContent(*page)));
        return copy;
    }
    copy._pages.reserve(_pages.size());
    for (const ContentPtr &page : _pages)
        copy._pages.push_back(std::make_shared<Content>(Content::copyContent(*page)));
    return copy;
}

void ContentList::assignCopy(const ContentList &source)
{
    if (_texts || size() != source.size()) {
        *this = source.deepCopy();
        return;
    }
    size_t at = 0;
    source.forEachPage([this, &at](const Content &page) { *_pages[at++] = page; });
}

const ContentList::ContentPtr *ContentList::madePage(size_t index) const
{
    if (!_texts)
        return &_pages[index];
    const auto found = _made.find(index);
    return found == _made.end() ? nullptr : &found->second;
}

ContentList::ContentPtr &ContentList::operator[](size_t index) const
{
    if (!_texts)
        return _pages[index];
    ContentPtr &page = _made[index];
    if (!page)
        page = std::make_shared<Content>(_texts->page(index, _partId));
    return page;
}

ContentList::ContentPtr &ContentList::at(size_t index) const
{
    if (index >= size())
        throw std::out_of_range("ContentList::at");
    return (*this)[index];
}

void ContentList::expand()
{
    if (!_texts)
        return;
    std::vector<ContentPtr> pages;
    pages.reserve(_texts->size() + 1);
    for (size_t i = 0; i < _texts->size(); ++i)
        pages.push_back((*this)[i]);
    _texts.reset();
    _made.clear();
    _partId.reset();
    _pages = std::move(pages);
}

void ContentList::push_back(ContentPtr page)
{
    expand();
    _pages.push_back(std::move(page));
}

void ContentList::reserve(size_t pages)
{
    if (!_texts)
        _pages.reserve(pages);
}

void ContentList::clear()
{
    _pages.clear();
    _texts.reset();
    _made.clear();
    _partId.reset();
}

Contents ContentList::toContents() const
{
    if (!_texts) {
        std::vector<Content> pages;
        pages.reserve(_pages.size());
        for (const ContentPtr &page : _pages)
            pages.push_back(*page);
        return Contents(std::move(pages));
    }
    std::map<size_t, Content> made;
    for (const auto &[at, page] : _made)
        made.emplace(at, *page);
    return Contents::ofTexts(_texts, _partId, std::move(made));
}

bool ContentList::anyHasQuote() const
{
    // A compact page is typed text only; only the pages made from it can have changed.
    if (_texts) {
        for (const auto &[at, page] : _made)
            if (page->isHaveQuote())
                return true;
        return false;
    }
    for (const ContentPtr &page : _pages)
        if (page->isHaveQuote())
            return true;
    return false;
}
