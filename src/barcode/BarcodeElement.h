#pragma once

#include "barcode/BarcodeModules.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// Drawing instructions of the code encoders: rectangles and text boxes in the caller's
// unit, origin at the top-left corner of the box given to the symbology, y downwards.

enum class BarcodeTextAlign { left, center, right };

// "BarcodeTextAlign.center" and so on, as log lines show the value.
QString toString(BarcodeTextAlign align);

// The ASCII characters, for texts of one character to refer to.
inline constexpr std::array<char16_t, 128> kBarcodeAscii = [] {
    std::array<char16_t, 128> table {};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = char16_t(i);
    return table;
}();

// A text of one character; for ASCII it refers to a shared table instead of allocating,
// as the digits under EAN and UPC bars do a dozen times a symbol.
inline QString barcodeCharacter(QChar c)
{
    if (c.unicode() < kBarcodeAscii.size())
        return QString(QString::DataPointer::fromRawData(&kBarcodeAscii[c.unicode()], 1));
    return QString(c);
}

class BarcodeBar;
class BarcodeText;

// Plain values without a virtual table: a symbol holds one per run of modules, so making,
// copying and telling them apart has to cost next to nothing.
class BarcodeElement {
public:
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    // The concrete kind without a cast: one of these is not null.
    inline const BarcodeBar *asBar() const;
    inline const BarcodeText *asText() const;

    // The concrete kind's text form.
    QString toString() const;

protected:
    enum class Kind : unsigned char { bar, text };
    BarcodeElement(Kind kind, double left_, double top_, double width_, double height_)
        : left(left_), top(top_), width(width_), height(height_), _kind(kind) {}

private:
    Kind _kind;
};

// One maximal run of equal modules. Light runs are produced too; consumers skip them.
class BarcodeBar final : public BarcodeElement {
public:
    BarcodeBar() : BarcodeElement(Kind::bar, 0, 0, 0, 0) {}
    BarcodeBar(bool black_, double left_, double top_, double width_, double height_)
        : BarcodeElement(Kind::bar, left_, top_, width_, height_), black(black_) {}

    bool black = true;

    // "BarcodeBar [X] left top width height", " " in the brackets for a light bar.
    QString toString() const;
    bool operator==(const BarcodeBar &other) const;
};

// A one-line text whose font size is the box height, placed horizontally by align.
class BarcodeText final : public BarcodeElement {
public:
    BarcodeText() : BarcodeElement(Kind::text, 0, 0, 0, 0) {}
    BarcodeText(QString text_, double left_, double top_, double width_, double height_,
                BarcodeTextAlign align_)
        : BarcodeElement(Kind::text, left_, top_, width_, height_), align(align_),
          text(std::move(text_)) {}
    // A text of one character (see barcodeCharacter), made in place: a text made apart and
    // moved in is read back wider than it was written, which stalls the store buffer.
    BarcodeText(QChar character, double left_, double top_, double width_, double height_,
                BarcodeTextAlign align_)
        : BarcodeElement(Kind::text, left_, top_, width_, height_), align(align_),
          text(barcodeCharacter(character)) {}

    // Declared first, so that it takes the base's spare bytes.
    BarcodeTextAlign align = BarcodeTextAlign::center;
    QString text;

    // "BarcodeText \"text\" left top width height BarcodeTextAlign.x".
    QString toString() const;
    bool operator==(const BarcodeText &other) const;
};

inline const BarcodeBar *BarcodeElement::asBar() const
{
    return _kind == Kind::bar ? static_cast<const BarcodeBar *>(this) : nullptr;
}

inline const BarcodeText *BarcodeElement::asText() const
{
    return _kind == Kind::text ? static_cast<const BarcodeText *>(this) : nullptr;
}

using BarcodeElementValue = std::variant<BarcodeBar, BarcodeText>;

// The element held by a value, as its common base.
inline const BarcodeElement &barcodeElement(const BarcodeElementValue &value)
{
    if (const BarcodeBar *bar = std::get_if<BarcodeBar>(&value))
        return *bar;
    return *std::get_if<BarcodeText>(&value);
}

// The heights of the bars of a row: tall for a run whose first module and end (one past
// its last module) both fall in one of the spans, base for every other run. Guard bars
// reach into the text row that way. Data rather than a call, as every bar asks.
struct BarcodeBarHeights {
    static constexpr int kAny = std::numeric_limits<int>::max();
    struct Span {
        int firstFrom = 0;
        int firstTo = kAny;
        int endFrom = 0;
        int endTo = kAny;
    };

    BarcodeBarHeights() = default;
    explicit BarcodeBarHeights(double uniform) : base(uniform), tall(uniform) {}
    // Up to three spans; any more are ignored. Constant, so that a symbology's spans are
    // worked out once rather than for every symbol (see at).
    constexpr BarcodeBarHeights(double base_, double tall_, std::initializer_list<Span> spans_)
        : base(base_), tall(tall_), spanCount(int(std::min(spans_.size(), spans.size())))
    {
        std::copy(spans_.begin(), spans_.begin() + spanCount, spans.begin());
        for (const Span &s : std::span(spans.begin(), std::size_t(spanCount))) {
            // A run from module i ends past i.
            const int last = std::min({s.firstTo, s.endTo - 1, kCandidateModules - 1});
            for (int from = std::max(s.firstFrom, 0); from <= last; from = (from | 63) + 1) {
                const int to = std::min(last, from | 63);
                const std::uint64_t upTo = ~std::uint64_t(0) >> (63 - (to & 63));
                candidates[std::size_t(from >> 6)] |= upTo & (~std::uint64_t(0) << (from & 63));
            }
        }
    }

    // The same spans with other heights.
    BarcodeBarHeights at(double base_, double tall_) const
    {
        BarcodeBarHeights out = *this;
        out.base = base_;
        out.tall = tall_;
        return out;
    }

    double of(int index, int count) const
    {
        // Most bars are short, which one bit tells; testing every span takes a dozen
        // comparisons a bar.
        if (count > 0 && unsigned(index) < unsigned(kCandidateModules)
            && !((candidates[std::size_t(index >> 6)] >> (index & 63)) & 1))
            return base;
        const int end = index + count;
        for (int k = 0; k < spanCount; ++k) {
            const Span &s = spans[std::size_t(k)];
            if (index >= s.firstFrom && index <= s.firstTo && end >= s.endFrom && end <= s.endTo)
                return tall;
        }
        return base;
    }

    double base = 0;
    double tall = 0;
    std::array<Span, 3> spans {};
    int spanCount = 0;
    // Bit i set when a run from module i can be tall, for the first kCandidateModules.
    static constexpr int kCandidateModules = 128;
    std::array<std::uint64_t, kCandidateModules / 64> candidates {};
};

// One row of a symbol as it is laid out: a bar for each run of equal modules (light runs
// too), made only when it is read, then the bars given as they are, the text boxes, the
// closing bars (a bearer frame) and any other elements, in that order.
struct BarcodeRow {
    BarcodeModules modules;
    // The run of count modules from index is a bar from left + index · moduleWidth,
    // count · moduleWidth wide and h − shrink tall, h being its height in heights; its top
    // is top, or bottom − h − lift when the bars stand on the bottom edge.
    BarcodeBarHeights heights;
    double left = 0;
    double moduleWidth = 0;
    double top = 0;
    double bottom = 0;
    double lift = 0;
    double shrink = 0;
    bool standing = false;

    std::vector<BarcodeBar> bars;
    std::vector<BarcodeText> texts;
    std::vector<BarcodeBar> closing;
    std::vector<BarcodeElementValue> values;

    BarcodeBar runBar(int index, int count, bool dark) const
    {
        const double h = heights.of(index, count);
        return BarcodeBar(dark, left + index * moduleWidth, standing ? bottom - h - lift : top,
                          count * moduleWidth, h - shrink);
    }
};

// A lazily produced sequence of drawing instructions. Its parts are computed on first
// access, one after the other, so a conversion error surfaces when the element that
// needs it is first taken (a later part fails only after the earlier parts were read).
// Copies share what was produced. A sequence refers to the symbology that made it, which
// must outlive it. The bars of a row of modules are made as they are reached, so an
// element taken from an iterator is valid until that iterator moves on.
class BarcodeElements {
public:
    // Appends the elements of one part; may throw.
    using Part = std::function<void(std::vector<BarcodeElementValue> &out)>;

private:
    struct State {
        State() = default;
        State(const State &) = delete;
        State &operator=(const State &) = delete;
        virtual ~State() = default;

        // Makes the producer's row at index; false when it has no more. May throw.
        virtual bool produce(std::size_t, BarcodeRow &) { return false; }

        // Nearly every symbol has one or two rows; they live in the state's allocation. The
        // second is made only when asked for: a row takes as long to make and end as a
        // small symbol takes to lay out.
        BarcodeRow firstRow;
        std::optional<BarcodeRow> secondRow;
        std::vector<std::unique_ptr<BarcodeRow>> moreRows;
        std::size_t rowCount = 0; // rows produced
        // The producer's rows at most: it is not asked for more, which would take a row
        // made on the heap only to hear that there is none.
        std::size_t producerRows = std::numeric_limits<std::size_t>::max();
        bool producerDone = false;
        std::vector<Part> pending; // the parts after the producer's rows
        std::size_t next = 0; // the first part of pending not yet produced
        std::vector<BarcodeElementValue> flat; // what all() gave, rows [0, flatRows)
        std::size_t flatRows = 0;

        static constexpr std::size_t kInlineRows = 2;
        const BarcodeRow &row(std::size_t i) const
        {
            return i == 0 ? firstRow : i == 1 ? *secondRow : *moreRows[i - kInlineRows];
        }
        BarcodeRow &slot(std::size_t i);
        // Produces the next row; false when none is left. A part that throws stays pending.
        bool produceNext();
        // True when row i exists, producing rows until it does.
        bool has(std::size_t i) { return i < rowCount || produceUpTo(i); }
        bool produceUpTo(std::size_t i);
    };
    template <class F>
    struct Values final : State {
        explicit Values(F f) : part(std::move(f)) {}
        bool produce(std::size_t index, BarcodeRow &row) override
        {
            if (index > 0)
                return false;
            part(row.values);
            return true;
        }
        F part;
    };
    template <class F>
    struct Rows final : State {
        explicit Rows(F f) : make(std::move(f)) {}
        template <class... A>
        explicit Rows(std::in_place_t, A &&...args) : make(std::forward<A>(args)...) {}
        bool produce(std::size_t index, BarcodeRow &row) override { return make(index, row); }
        F make;
    };
    explicit BarcodeElements(std::shared_ptr<State> state) : _state(std::move(state)) {}

public:
    BarcodeElements();
    // A sequence whose first part appends elements as values.
    template <class F>
        requires std::is_invocable_v<F &, std::vector<BarcodeElementValue> &>
    explicit BarcodeElements(F part) : _state(std::make_shared<Values<F>>(std::move(part)))
    {
    }
    // A sequence whose first parts are rows: make(index, row) lays out row index (0, 1, …)
    // and answers false when there is no such row; it is asked for rows below maxRows only.
    // One allocation for a whole symbol.
    template <class F>
        requires std::is_invocable_r_v<bool, F &, std::size_t, BarcodeRow &>
    static BarcodeElements fromRows(F make,
                                    std::size_t maxRows = std::numeric_limits<std::size_t>::max())
    {
        auto state = std::make_shared<Rows<F>>(std::move(make));
        state->producerRows = maxRows;
        return BarcodeElements(std::move(state));
    }

    // The same with the producer made in place from args, in the sequence's allocation: a
    // producer made apart and moved in is read back wider than it was written, which stalls
    // the store buffer for longer than a small symbol takes to lay out.
    template <class F, class... A>
        requires std::is_invocable_r_v<bool, F &, std::size_t, BarcodeRow &>
    static BarcodeElements rowsMadeOf(std::size_t maxRows, A &&...args)
    {
        auto state = std::make_shared<Rows<F>>(std::in_place, std::forward<A>(args)...);
        state->producerRows = maxRows;
        return BarcodeElements(std::move(state));
    }

    // Adds a part after the present ones.
    BarcodeElements &then(Part part);
    // Adds another sequence's elements after the present ones, still lazily.
    BarcodeElements &then(BarcodeElements other);

    // Valid while its sequence lives. DrawnOnly skips what leaves no mark (see Drawn).
    template <bool DrawnOnly>
    class BasicIterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = BarcodeElement;
        using difference_type = std::ptrdiff_t;
        using pointer = const BarcodeElement *;
        using reference = const BarcodeElement &;

        // The steps are always inlined: they run once a bar inside every reader's loop.
        BasicIterator() = default;
        [[gnu::always_inline]] reference operator*() const
        {
            settle();
            return _held ? *_held : _bar;
        }
        pointer operator->() const { return &**this; }
        [[gnu::always_inline]] BasicIterator &operator++()
        {
            settle();
            if (_phase == Phase::runs) {
                // The next run of the same row is made at once: it cannot fail.
                int start = 0;
                int count = 0;
                bool dark = true;
                if (DrawnOnly ? _runs.nextDark(start, count) : _runs.next(start, count, dark)) {
                    _bar = _rowAt->runBar(start, count, dark);
                    return *this;
                }
                _phase = Phase::bars;
                _index = 0;
            } else {
                ++_index;
                // The rest of a row's bars and texts are there already.
                if (_phase == Phase::texts) {
                    if (_index < _rowAt->texts.size()) {
                        _held = &_rowAt->texts[_index];
                        return *this;
                    }
                } else if (_phase == Phase::bars && _index < _rowAt->bars.size()
                           && shows(_rowAt->bars[_index])) {
                    _held = &_rowAt->bars[_index];
                    return *this;
                }
            }
            // What follows may need the next part, which is made when it is looked at.
            _settled = false;
            return *this;
        }
        BasicIterator operator++(int)
        {
            BasicIterator before = *this;
            ++*this;
            return before;
        }
        // Compares against the end; produces parts as needed to know.
        [[gnu::always_inline]] bool operator==(std::default_sentinel_t) const
        {
            if (!_state)
                return true;
            settle();
            return _end;
        }

        // A copy of the element at the iterator, to tell the kinds apart with std::visit.
        BarcodeElementValue value() const
        {
            const BarcodeElement &e = **this;
            if (const BarcodeBar *bar = e.asBar())
                return *bar;
            return *e.asText();
        }

    private:
        friend class BarcodeElements;
        enum class Phase : unsigned char { start, runs, bars, texts, closing, values };
        explicit BasicIterator(State *state) : _state(state) {}
        [[gnu::always_inline]] void settle() const
        {
            if (!_settled)
                step();
        }
        // Moves to the next element from the present position, or to the end.
        void step() const;
        // Holds the next shown element of list from _index on, else moves on to following.
        template <class List>
        bool holdNextOf(const List &list, Phase following) const;
        // Whether the iterator stops at element e.
        bool shows(const BarcodeElement &e) const
        {
            const BarcodeBar *bar = e.asBar();
            return !DrawnOnly || !bar || bar->black;
        }

        State *_state = nullptr;
        mutable std::size_t _row = 0;
        mutable std::size_t _index = 0;
        mutable BarcodeModules::Runs _runs;
        mutable const BarcodeRow *_rowAt = nullptr; // the row being read
        mutable BarcodeBar _bar; // the bar of the present run
        mutable const BarcodeElement *_held = nullptr; // else the element is _bar
        mutable Phase _phase = Phase::start;
        mutable bool _settled = false;
        mutable bool _end = false;
    };
    using Iterator = BasicIterator<false>;

    // The elements that leave a mark, in order: the dark bars and the text boxes. Light
    // runs are skipped before they are made, so painters take this.
    class Drawn {
    public:
        BasicIterator<true> begin() const { return BasicIterator<true>(_state); }
        std::default_sentinel_t end() const { return {}; }

    private:
        friend class BarcodeElements;
        Drawn(std::shared_ptr<State> owned, State *state) : _owned(std::move(owned)), _state(state) {}
        std::shared_ptr<State> _owned; // set when taken from a temporary sequence
        State *_state;
    };

    Iterator begin() const { return Iterator(_state.get()); }
    std::default_sentinel_t end() const { return {}; }
    Drawn drawn() const & { return Drawn(nullptr, _state.get()); }
    Drawn drawn() &&
    {
        State *state = _state.get();
        return Drawn(std::move(_state), state);
    }

    // Produces every remaining part; raises what they raise.
    const std::vector<BarcodeElementValue> &all() const;
    std::vector<BarcodeElementValue> toVector() const { return all(); }
    std::size_t size() const { return all().size(); }
    bool empty() const { return begin() == std::default_sentinel; }

private:
    std::shared_ptr<State> _state;
};
