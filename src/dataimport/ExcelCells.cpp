/*
 * Encodes and decodes spreadsheet rows as runs of variable-length tags and UTF-8 bytes. A sheet's
 * row is written into an ExcelCellsWriter; ExcelCellsBlocks::store then copies the finished bytes
 * into a block and returns an ExcelCells that points there and shares the store. Reading walks the
 * tags from the front, as no cell offsets are kept. Appending to an ExcelCells goes through grow,
 * which moves the row to a private buffer first, so that rows in the same block don't see the
 * change.
 */
#include "ExcelCells.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Tags take seven bits a byte, the high bit telling that another byte follows.
constexpr int kTagBytesMax = 10;

// The lowest seven bits come first. A text of 100 bytes has the tag 201, stored as C9 01: 0x49
// plus 1 << 7 gives 201 again. The loop stops at a byte without the high bit, so `at` must stand
// on a whole tag and not at the row's end.
const char *readTag(const char *at, quint64 &value)
{
    value = 0;
    for (int shift = 0;; shift += 7) {
        const uchar b = uchar(*at++);
        value |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80))
            return at;
    }
}

// Writes the tag at `at`, which has room for kTagBytesMax bytes; gives where it ends.
char *putTag(char *at, quint64 value)
{
    do {
        const uchar low = uchar(value & 0x7F);
        value >>= 7;
        *at++ = char(value ? (low | 0x80) : low);
    } while (value);
    return at;
}

// The absent tag 0 is even like a shared one, so callers test for 0 before they work out a shared
// index.
bool isInline(quint64 tag) { return tag & 1; }
quint64 inlineTag(qsizetype bytes) { return quint64(bytes) * 2 + 1; }
// Starting at 2 keeps shared string 0 apart from the absent cell's tag 0; reading takes 2 / 2 - 1
// = 0 back.
quint64 sharedTag(size_t index) { return quint64(index) * 2 + 2; }

} // namespace

std::optional<QByteArrayView> ExcelCells::const_iterator::bytes() const
{
    quint64 tag = 0;
    const char *text = readTag(_at, tag);
    if (tag == 0)
        return std::nullopt;
    if (isInline(tag))
        return QByteArrayView(text, qsizetype(tag >> 1));
    const size_t index = size_t(tag / 2 - 1);
    // An index without a string reads as an empty text, not as an absent cell.
    if (!_shared || index >= _shared->size())
        return QByteArrayView();
    return _shared->at(index);
}

std::optional<size_t> ExcelCells::const_iterator::sharedIndex() const
{
    quint64 tag = 0;
    readTag(_at, tag);
    if (tag == 0 || isInline(tag))
        return std::nullopt;
    return size_t(tag / 2 - 1);
}

std::optional<QString> ExcelCells::const_iterator::operator*() const
{
    const auto b = bytes();
    if (!b)
        return std::nullopt;
    return QString::fromUtf8(*b);
}

ExcelCells::const_iterator &ExcelCells::const_iterator::operator++()
{
    quint64 tag = 0;
    _at = readTag(_at, tag);
    // Text bytes follow an inline tag only; an absent or shared cell ends with its tag.
    if (isInline(tag))
        _at += tag >> 1;
    return *this;
}

const ExcelSharedStrings *ExcelCells::strings() const { return _store ? _store->strings.get() : nullptr; }

std::optional<QByteArrayView> ExcelCells::bytesAt(size_t index) const
{
    if (index >= size())
        return std::nullopt;
    auto it = begin();
    for (size_t i = 0; i < index; ++i)
        ++it;
    return it.bytes();
}

std::optional<QString> ExcelCells::operator[](size_t index) const
{
    const auto b = bytesAt(index);
    if (!b)
        return std::nullopt;
    return QString::fromUtf8(*b);
}

char *ExcelCells::grow(qsizetype bytes)
{
    // The row may write in place only if it alone holds the store and its bytes lie in `own`.
    // Otherwise it copies them to a new store, which keeps the strings because shared tags in the
    // copied bytes still index them.
    if (!_store || _store->ref.loadRelaxed() != 1 || !_store->blocks.empty()) {
        QExplicitlySharedDataPointer<ExcelCellsStore> own(new ExcelCellsStore);
        if (_store)
            own->strings = _store->strings;
        own->own = QByteArray(_bytes, _size);
        _store = std::move(own);
    }
    QByteArray &own = _store->own;
    // Resizing may move the buffer, so _bytes is taken anew, and the returned pointer holds only
    // until the next grow.
    own.resize(_size + bytes);
    _bytes = own.constData();
    char *const at = own.data() + _size;
    _size += bytes;
    return at;
}

void ExcelCells::appendTag(quint64 value)
{
    char buf[kTagBytesMax];
    const qsizetype n = putTag(buf, value) - buf;
    std::memcpy(grow(n), buf, size_t(n));
}

void ExcelCells::push_back(const std::optional<QString> &cell)
{
    if (cell)
        appendUtf8(cell->toUtf8());
    else
        appendAbsent();
}

void ExcelCells::appendUtf8(QByteArrayView text)
{
    appendTag(inlineTag(text.size()));
    if (!text.isEmpty())
        std::memcpy(grow(text.size()), text.data(), size_t(text.size()));
    ++_count;
}

void ExcelCells::appendAbsent(qsizetype count)
{
    if (count <= 0)
        return;
    // An absent cell is a single zero byte, so the count of cells is also the count of bytes.
    std::memset(grow(count), 0, size_t(count));
    _count += count;
}

void ExcelCells::padTo(size_t width)
{
    if (width <= size())
        return;
    const qsizetype missing = qsizetype(width) - _count;
    appendAbsent(missing);
}

void ExcelCells::squeeze()
{
    // Bytes in a block belong to the whole sheet and can't be trimmed for one row.
    if (!_store || !_store->blocks.empty() || _store->ref.loadRelaxed() != 1)
        return;
    _store->own.squeeze();
    _bytes = _store->own.constData();
}

bool ExcelCells::holdsText() const
{
    for (auto it = begin(); it != end(); ++it) {
        const auto b = it.bytes();
        if (b && !b->isEmpty())
            return true;
    }
    return false;
}

char *ExcelCellsWriter::room(qsizetype bytes)
{
    // With 100 bytes held, 90 used and 30 wanted, the buffer becomes max(200, 120) = 200.
    if (qsizetype(_bytes.size()) - _used < bytes)
        _bytes.resize(std::max(2 * _bytes.size(), size_t(_used + bytes)));
    return _bytes.data() + _used;
}

void ExcelCellsWriter::appendUtf8(QByteArrayView text)
{
    // Room is taken for the longest tag, but _used advances only past the bytes really written.
    char *at = putTag(room(kTagBytesMax + text.size()), inlineTag(text.size()));
    if (!text.isEmpty())
        std::memcpy(at, text.data(), size_t(text.size()));
    _used = at + text.size() - _bytes.data();
    ++_count;
}

void ExcelCellsWriter::appendShared(size_t index)
{
    _used = putTag(room(kTagBytesMax), sharedTag(index)) - _bytes.data();
    ++_count;
}

void ExcelCellsWriter::appendAbsent(qsizetype count)
{
    if (count <= 0)
        return;
    std::memset(room(count), 0, size_t(count));
    _used += count;
    _count += count;
}

ExcelCellsBlocks::ExcelCellsBlocks(std::shared_ptr<const ExcelSharedStrings> strings)
    : _store(new ExcelCellsStore)
{
    _store->strings = std::move(strings);
}

ExcelCells ExcelCellsBlocks::store(const ExcelCellsWriter &row)
{
    ExcelCells cells;
    if (row._count == 0)
        return cells;
    // A row is one contiguous run, so it is not split: what is left of the old block stays unused.
    if (row._used > _left) {
        // Blocks grow with what is stored, so that a lone row takes no more than it needs; a
        // sheet past a few blocks takes large pages whole.
        const qsizetype grown = _stored >= kMaxBlockBytes / 8 ? kMaxBlockBytes : _stored;
        // The first block is exactly as long as the first row, since _stored is 0. With 1000 bytes
        // stored, a row of 50 that no longer fits gets a block of 1000.
        const qsizetype bytes = std::max(row._used, grown);
        auto block = LargePages::allocate(size_t(bytes));
        if (!block)
            throw std::bad_alloc();
        _store->blocks.push_back(std::move(block));
        _at = _store->blocks.back().get();
        _left = bytes;
    }
    std::memcpy(_at, row._bytes.data(), size_t(row._used));
    cells._bytes = _at;
    cells._size = row._used;
    cells._count = row._count;
    cells._store = _store;
    _at += row._used;
    _left -= row._used;
    _stored += row._used;
    return cells;
}
