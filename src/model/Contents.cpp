#include "Contents.h"

#include <algorithm>

Contents::Contents(const Contents &other)
    : _pages(other._pages), _texts(other._texts), _partId(other._partId), _refreshedFor(other._refreshedFor)
{
    const std::lock_guard hold(other._lock);
    _made = other._made;
}

Contents::Contents(Contents &&other) noexcept
    : _pages(std::move(other._pages)), _texts(std::move(other._texts)), _partId(other._partId),
      _refreshedFor(other._refreshedFor), _made(std::move(other._made))
{
    other.clear();
}

Contents &Contents::operator=(const Contents &other)
{
    if (this != &other)
        *this = Contents(other);
    return *this;
}

Contents &Contents::operator=(Contents &&other) noexcept
{
    if (this != &other) {
        _pages = std::move(other._pages);
        _texts = std::move(other._texts);
        _partId = other._partId;
        _refreshedFor = other._refreshedFor;
        _made = std::move(other._made);
        other.clear();
    }
    return *this;
}

Contents Contents::ofTexts(std::shared_ptr<const PageTexts> texts, std::optional<std::optional<qint64>> partId,
                           std::map<size_t, Content> made)
{
    Contents c;
    if (!texts || texts->empty())
        return c;
    made.erase(made.lower_bound(texts->size()), made.end());
    c._texts = std::move(texts);
    c._partId = partId;
    c._made = std::move(made);
    return c;
}

std::map<size_t, Content> Contents::madePages() const
{
    const std::lock_guard hold(_lock);
    return _made;
}

const Content *Contents::madePage(size_t index) const
{
    const std::lock_guard hold(_lock);
    const auto found = _made.find(index);
    return found == _made.end() ? nullptr : &found->second;
}

Content Contents::compactPage(size_t index) const
{
    Content page = _texts->page(index, _partId);
    if (_refreshedFor)
        page.updateContentAndSN(*_refreshedFor);
    return page;
}

Content Contents::page(size_t index) const
{
    if (!_texts)
        return _pages[index];
    if (const Content *made = madePage(index))
        return *made;
    return compactPage(index);
}

const Content &Contents::operator[](size_t index) const
{
    if (!_texts)
        return _pages[index];
    // Map nodes stay where they are, so the page may be read after the lock is left.
    const std::lock_guard hold(_lock);
    auto [at, fresh] = _made.try_emplace(index);
    if (fresh)
        at->second = compactPage(index);
    return at->second;
}

Content &Contents::operator[](size_t index)
{
    return const_cast<Content &>(std::as_const(*this)[index]);
}

const Content &Contents::const_iterator::operator*() const
{
    if (!_of->_texts)
        return _of->_pages[_at];
    if (const Content *made = _of->madePage(_at))
        return *made;
    if (!_page)
        _page = _of->compactPage(_at);
    return *_page;
}

Contents::iterator Contents::begin()
{
    expand();
    return _pages.begin();
}

Contents::iterator Contents::end()
{
    expand();
    return _pages.end();
}

void Contents::expand()
{
    if (!_texts)
        return;
    std::vector<Content> pages;
    pages.reserve(_texts->size());
    for (size_t i = 0; i < _texts->size(); ++i) {
        const auto made = _made.find(i);
        pages.push_back(made == _made.end() ? compactPage(i) : std::move(made->second));
    }
    _texts.reset();
    _partId.reset();
    _refreshedFor.reset();
    _made.clear();
    _pages = std::move(pages);
}

std::vector<Content> Contents::toVector() const
{
    if (!_texts)
        return _pages;
    std::vector<Content> pages;
    pages.reserve(size());
    for (const Content &page : *this)
        pages.push_back(page);
    return pages;
}

void Contents::push_back(const Content &page)
{
    expand();
    _pages.push_back(page);
}

void Contents::push_back(Content &&page)
{
    expand();
    _pages.push_back(std::move(page));
}

Contents::iterator Contents::insert(iterator at, Content page)
{
    return _pages.insert(at, std::move(page));
}

Contents::iterator Contents::erase(iterator at)
{
    return _pages.erase(at);
}

Contents::iterator Contents::erase(iterator first, iterator last)
{
    return _pages.erase(first, last);
}

void Contents::resize(size_t pages)
{
    expand();
    _pages.resize(pages);
}

void Contents::reserve(size_t pages)
{
    if (!_texts)
        _pages.reserve(pages);
}

void Contents::shrink_to_fit()
{
    _pages.shrink_to_fit();
}

void Contents::clear()
{
    _pages.clear();
    _texts.reset();
    _partId.reset();
    _refreshedFor.reset();
    _made.clear();
}

void Contents::updateContentAndSN(qint64 pageIndex)
{
    if (!_texts) {
        for (Content &page : _pages)
            page.updateContentAndSN(pageIndex);
        return;
    }
    _refreshedFor = pageIndex;
    const std::lock_guard hold(_lock);
    for (auto &[at, page] : _made)
        page.updateContentAndSN(pageIndex);
}

// A compact page is typed text, neither volatile nor quoting: only the pages held apart
// can have changed.
template<typename Test>
bool Contents::anyPage(Test test) const
{
    if (_texts) {
        const std::lock_guard hold(_lock);
        return std::any_of(_made.begin(), _made.end(), [&test](const auto &made) { return test(made.second); });
    }
    return std::any_of(_pages.begin(), _pages.end(), test);
}

bool Contents::anyHasQuote() const
{
    return anyPage([](const Content &page) { return page.isHaveQuote(); });
}

bool Contents::anyVolatile() const
{
    return anyPage([](const Content &page) { return page.isVolatile(); });
}

bool Contents::operator==(const Contents &other) const
{
    if (size() != other.size())
        return false;
    return std::equal(begin(), end(), other.begin());
}
