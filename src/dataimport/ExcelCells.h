#pragma once

#include "LargePages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The shared strings of a workbook as UTF-8 in one buffer. Rows refer to them by index, so a
// string that many cells show is held once.
struct ExcelSharedStrings {
    QByteArray bytes;
    std::vector<qsizetype> starts{0}; // where each string begins, and the end

    size_t size() const { return starts.size() - 1; }
    QByteArrayView at(size_t index) const
    {
        return QByteArrayView(bytes.constData() + starts[index], starts[index + 1] - starts[index]);
    }
    void append(QByteArrayView text)
    {
        bytes.append(text);
        starts.push_back(bytes.size());
    }
};

// What rows hold their bytes in: the blocks the rows of a sheet are stored in one after the
// other, or the buffer of a row of its own; and the shared strings the rows show.
struct ExcelCellsStore : QSharedData {
    std::shared_ptr<const ExcelSharedStrings> strings;
    std::vector<LargePages::Buffer> blocks;
    QByteArray own;
};

// The cells of one spreadsheet row in one buffer. A large sheet holds hundreds of thousands
// of cells, and a text object each cost several times the text itself. A cell is stored as a
// tag followed by what it holds: 0 for a cell the file does not hold, 2n+1 for a text of n
// UTF-8 bytes that follow, 2i+2 for the workbook's shared string i; reading a cell gives it
// back as text. The rows of a read sheet view blocks they share (ExcelCellsBlocks); a row that
// changes takes its bytes into a buffer of its own.
class ExcelCells {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::optional<QString>;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        std::optional<QString> operator*() const;
        // The cell's UTF-8 bytes without making a text of them; none for an absent cell.
        std::optional<QByteArrayView> bytes() const;
        // The index of the shared string the cell shows; none for any other cell.
        std::optional<size_t> sharedIndex() const;
        const_iterator &operator++();
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator &other) const { return _at == other._at; }

    private:
        friend class ExcelCells;
        const_iterator(const char *at, const ExcelSharedStrings *shared) : _at(at), _shared(shared) {}
        const char *_at = nullptr;
        const ExcelSharedStrings *_shared = nullptr;
    };

    ExcelCells() = default;
    ExcelCells(const ExcelCells &other) = default;
    ExcelCells &operator=(const ExcelCells &other) = default;
    // A row moved from is empty.
    ExcelCells(ExcelCells &&other) noexcept
        : _bytes(std::exchange(other._bytes, nullptr)), _size(std::exchange(other._size, 0)),
          _count(std::exchange(other._count, 0)), _store(std::move(other._store))
    {
    }
    ExcelCells &operator=(ExcelCells &&other) noexcept
    {
        _bytes = std::exchange(other._bytes, nullptr);
        _size = std::exchange(other._size, 0);
        _count = std::exchange(other._count, 0);
        _store = std::move(other._store);
        return *this;
    }
    ~ExcelCells() = default;

    size_t size() const { return size_t(_count); }
    bool empty() const { return _count == 0; }
    const_iterator begin() const { return const_iterator(_bytes, strings()); }
    const_iterator end() const { return const_iterator(_bytes + _size, strings()); }
    // Walks the row: fine for the few cells a caller looks up by column.
    std::optional<QString> operator[](size_t index) const;
    std::optional<QByteArrayView> bytesAt(size_t index) const;

    void push_back(const std::optional<QString> &cell);
    template<typename... Args>
    void emplace_back(Args &&...args)
    {
        push_back(std::optional<QString>(std::forward<Args>(args)...));
    }
    void appendUtf8(QByteArrayView text);
    void appendAbsent(qsizetype count = 1);
    // Absent cells up to the given width.
    void padTo(size_t width);
    void squeeze();

    // Whether any cell holds a non-empty text.
    bool holdsText() const;

private:
    friend class ExcelCellsBlocks;

    const ExcelSharedStrings *strings() const;
    void appendTag(quint64 value);
    // Room at the end of a buffer the row alone holds.
    char *grow(qsizetype bytes);

    const char *_bytes = nullptr;
    qsizetype _size = 0;
    qsizetype _count = 0;
    QExplicitlySharedDataPointer<ExcelCellsStore> _store;
};

// A row written cell by cell into a buffer kept from row to row, so that a sheet's rows are
// stored without growing a buffer of their own cell by cell.
class ExcelCellsWriter {
public:
    void clear()
    {
        _used = 0;
        _count = 0;
    }
    size_t size() const { return size_t(_count); }
    void appendUtf8(QByteArrayView text);
    void appendShared(size_t index);
    void appendAbsent(qsizetype count = 1);

private:
    friend class ExcelCellsBlocks;

    char *room(qsizetype bytes);

    std::vector<char> _bytes;
    qsizetype _used = 0;
    qsizetype _count = 0;
};

// Stores rows one after the other in blocks they share: a sheet holds every row, and a buffer
// of each row's own costs an allocation and its bookkeeping, as much again as a row's cells.
// A row kept holds its whole sheet's blocks.
class ExcelCellsBlocks {
public:
    explicit ExcelCellsBlocks(std::shared_ptr<const ExcelSharedStrings> strings = {});

    ExcelCells store(const ExcelCellsWriter &row);

private:
    static constexpr qsizetype kMaxBlockBytes = qsizetype(LargePages::kPageBytes);

    QExplicitlySharedDataPointer<ExcelCellsStore> _store;
    char *_at = nullptr;
    qsizetype _left = 0;
    qsizetype _stored = 0;
};
