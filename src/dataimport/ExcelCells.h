#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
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

// The cells of one spreadsheet row in one buffer. A large sheet holds hundreds of thousands
// of cells, and a text object each cost several times the text itself. A cell is stored as a
// tag followed by what it holds: 0 for a cell the file does not hold, 2n+1 for a text of n
// UTF-8 bytes that follow, 2i+2 for the workbook's shared string i; reading a cell gives it
// back as text.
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

    size_t size() const { return size_t(_count); }
    bool empty() const { return _count == 0; }
    const_iterator begin() const { return const_iterator(_bytes.constData(), _shared.get()); }
    const_iterator end() const { return const_iterator(_bytes.constData() + _bytes.size(), _shared.get()); }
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
    // A cell that shows shared string `index` of the strings the row was given.
    void appendShared(size_t index);
    void setSharedStrings(std::shared_ptr<const ExcelSharedStrings> strings) { _shared = std::move(strings); }
    // Absent cells up to the given width.
    void padTo(size_t width);
    void squeeze() { _bytes.squeeze(); }

    // Whether any cell holds a non-empty text.
    bool holdsText() const;

private:
    friend class ExcelCellsWriter;

    void appendTag(quint64 value);
    char *grow(qsizetype bytes);

    QByteArray _bytes;
    qsizetype _count = 0;
    std::shared_ptr<const ExcelSharedStrings> _shared;
};

// A row written cell by cell into a buffer kept from row to row, then stored at its exact size:
// a sheet writes every cell, and growing each row's own buffer cell by cell costs several times
// the copy.
class ExcelCellsWriter {
public:
    void clear()
    {
        _used = 0;
        _count = 0;
        _shares = false;
    }
    size_t size() const { return size_t(_count); }
    void appendUtf8(QByteArrayView text);
    void appendShared(size_t index);
    void appendAbsent(qsizetype count = 1);
    // The row written so far; when it shows shared strings it holds these.
    ExcelCells cells(const std::shared_ptr<const ExcelSharedStrings> &strings) const;

private:
    char *room(qsizetype bytes);

    std::vector<char> _bytes;
    qsizetype _used = 0;
    qsizetype _count = 0;
    bool _shares = false;
};
