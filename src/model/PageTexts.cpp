/*
 * Packs plain pages into one UTF-8 buffer and rebuilds each on request. A page's text lies between
 * the previous page's end offset and its own, and its flags record absent page text or a filled
 * computed text. Both ways of appending end in push, which keeps offsets, flags and id runs in
 * step.
 */
#include "PageTexts.h"

#include <algorithm>

namespace {

bool holdsDefaults(const CustomData &part)
{
    // page() leaves these fields as a new part has them, so other values would be lost.
    const CustomData fresh;
    return part.from == CustomData::kTyped && part.transType == fresh.transType && part.transNum == fresh.transNum
        && part.length == fresh.length && part.transPeriod == fresh.transPeriod;
}

} // namespace

std::optional<qint64> PageTexts::idInRun(const IdRun &run, size_t index)
{
    // A run starting at page 10 with id 500 gives page 12 the id 502.
    return run.second ? std::optional<qint64>(*run.second + qint64(index - run.first)) : std::nullopt;
}

bool PageTexts::isPlain(const Content &page)
{
    if (!page.list || page.list->size() != 1)
        return false;
    const CustomData &part = page.list->front();
    if (!holdsDefaults(part) || part.content != page.content.value_or(QString()))
        return false;
    if (!part.changeContent.isEmpty() && part.changeContent != part.content)
        return false;
    // Unpaired surrogates would not survive UTF-8.
    return part.content.isValidUtf16();
}

bool PageTexts::append(const Content &page)
{
    if (!isPlain(page))
        return false;
    const CustomData &part = page.list->front();
    std::uint8_t flags = page.content ? 0 : kAbsent;
    if (!part.changeContent.isEmpty())
        flags |= kComputed;
    push(part.content.toUtf8(), flags, part.id);
    return true;
}

void PageTexts::appendTyped(std::optional<QByteArrayView> utf8, std::optional<qint64> partId)
{
    // Empty text is stored as absent here, whereas append keeps the two apart.
    if (utf8 && utf8->isEmpty())
        utf8.reset();
    push(utf8.value_or(QByteArrayView()), utf8 ? 0 : kAbsent, partId);
}

void PageTexts::push(QByteArrayView utf8, std::uint8_t flags, std::optional<qint64> partId)
{
    // _ends.size() is the new page's index, so this must precede the push to _ends. Ids 7, 8, 12
    // open runs at pages 0 and 2.
    if (_ids.empty() || idInRun(_ids.back(), _ends.size()) != partId)
        _ids.emplace_back(_ends.size(), partId);
    _bytes.append(utf8);
    _ends.push_back(_bytes.size());
    _flags.push_back(flags);
}

void PageTexts::reserve(size_t pages, qsizetype textBytes)
{
    _ends.reserve(pages);
    _flags.reserve(pages);
    _bytes.reserve(textBytes);
}

void PageTexts::squeeze()
{
    _bytes.squeeze();
    _ends.shrink_to_fit();
    _flags.shrink_to_fit();
    _ids.shrink_to_fit();
}

QString PageTexts::text(size_t index) const
{
    const qsizetype start = index == 0 ? 0 : _ends[index - 1];
    return QString::fromUtf8(_bytes.constData() + start, _ends[index] - start);
}

Content PageTexts::page(size_t index, std::optional<std::optional<qint64>> firstPartId) const
{
    const QString shown = text(index);
    const std::uint8_t flags = _flags[index];
    CustomData part;
    part.from = CustomData::kTyped;
    part.content = shown;
    if (flags & kComputed)
        part.changeContent = shown;
    if (firstPartId) {
        // An outer value holding none clears the id instead of falling back to the stored runs.
        part.id = *firstPartId ? std::optional<qint64>(**firstPartId + qint64(index)) : std::nullopt;
    } else {
        // Finds the first run starting after the page; the one before it covers the page. The
        // first push opens a run at page 0, so a stored page has one.
        const auto run = std::upper_bound(_ids.begin(), _ids.end(), index,
                                          [](size_t at, const auto &entry) { return at < entry.first; });
        part.id = idInRun(*std::prev(run), index);
    }
    Content c;
    if (!(flags & kAbsent))
        c.content = shown;
    c.list = std::vector<CustomData>{std::move(part)};
    return c;
}
