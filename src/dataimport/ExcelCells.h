#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <iterator>
#include <optional>

// The cells of one spreadsheet row in one buffer. A large sheet holds hundreds of thousands
// of cells, and a text object each cost several times the text itself. A cell is stored as a
// length (0 for a cell the file does not hold, else one more than its UTF-8 bytes) followed by
// its bytes; reading a cell gives it back as text.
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
        explicit const_iterator(const char *at) : _at(at) {}
        const char *_at = nullptr;
    };

    size_t size() const { return size_t(_count); }
    bool empty() const { return _count == 0; }
    const_iterator begin() const { return const_iterator(_bytes.constData()); }
    const_iterator end() const { return const_iterator(_bytes.constData() + _bytes.size()); }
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
    // Room for so many stored bytes, so that filling a row allocates once; a present cell
    // takes storedSize of its text, an absent one a byte.
    void reserveBytes(qsizetype bytes) { _bytes.reserve(bytes); }
    static qsizetype storedSize(qsizetype textBytes);
    void squeeze() { _bytes.squeeze(); }

    // Whether any cell holds a non-empty text.
    bool holdsText() const;

private:
    void appendLength(quint64 value);

    QByteArray _bytes;
    qsizetype _count = 0;
};
