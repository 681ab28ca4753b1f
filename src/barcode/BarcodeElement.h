#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <variant>
#include <vector>

// Drawing instructions of the code encoders: rectangles and text boxes in the caller's
// unit, origin at the top-left corner of the box given to the symbology, y downwards.

enum class BarcodeTextAlign { left, center, right };

// "BarcodeTextAlign.center" and so on, as log lines show the value.
QString toString(BarcodeTextAlign align);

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

// A lazily produced sequence of drawing instructions. Its parts are computed on first
// access, one after the other, so a conversion error surfaces when the element that
// needs it is first taken (a later part fails only after the earlier parts were read).
// Copies share what was produced. A sequence refers to the symbology that made it, which
// must outlive it.
class BarcodeElements {
public:
    // Appends the elements of one part; may throw.
    using Part = std::function<void(std::vector<BarcodeElementValue> &out)>;

private:
    struct State {
        std::vector<BarcodeElementValue> produced;
        // The first part kept in the state's own allocation (see StateWith); null if none.
        void (*first)(State &state, std::vector<BarcodeElementValue> &out) = nullptr;
        bool firstDone = false;
        std::vector<Part> pending; // the parts after the first
        std::size_t next = 0; // the first part of pending not yet produced
        // Runs the next part; false when none is left. A part that throws stays pending.
        bool produceNext();
        // True when an element exists at index, producing parts until it does.
        bool has(std::size_t index);
    };
    // A state made together with its first part: one allocation for a whole symbol.
    template <class F>
    struct StateWith final : State {
        explicit StateWith(F f) : part(std::move(f))
        {
            first = [](State &state, std::vector<BarcodeElementValue> &out) {
                static_cast<StateWith &>(state).part(out);
            };
        }
        F part;
    };

public:
    BarcodeElements();
    template <class F>
        requires std::is_invocable_v<F &, std::vector<BarcodeElementValue> &>
    explicit BarcodeElements(F part) : _state(std::make_shared<StateWith<F>>(std::move(part)))
    {
    }

    // Adds a part after the present ones.
    BarcodeElements &then(Part part);
    // Adds another sequence's elements after the present ones, still lazily.
    BarcodeElements &then(BarcodeElements other);

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = BarcodeElement;
        using difference_type = std::ptrdiff_t;
        using pointer = const BarcodeElement *;
        using reference = const BarcodeElement &;

        Iterator() = default;
        reference operator*() const { return barcodeElement(value()); }
        pointer operator->() const { return &**this; }
        Iterator &operator++()
        {
            ++_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++_index;
            return before;
        }
        // Compares against the end; produces parts as needed to know.
        bool operator==(std::default_sentinel_t) const
        {
            return !_state || (_index >= _state->produced.size() && !_state->has(_index));
        }

        // The value at the iterator, to copy or to tell the kinds apart with std::visit.
        const BarcodeElementValue &value() const
        {
            if (_index < _state->produced.size())
                return _state->produced[_index];
            _state->has(_index);
            return _state->produced.at(_index);
        }

    private:
        friend class BarcodeElements;
        Iterator(std::shared_ptr<State> state, std::size_t index)
            : _state(std::move(state)), _index(index) {}
        std::shared_ptr<State> _state;
        std::size_t _index = 0;
    };

    Iterator begin() const { return Iterator(_state, 0); }
    std::default_sentinel_t end() const { return {}; }

    // Produces every remaining part; raises what they raise.
    const std::vector<BarcodeElementValue> &all() const;
    std::vector<BarcodeElementValue> toVector() const { return all(); }
    std::size_t size() const { return all().size(); }
    bool empty() const { return begin() == std::default_sentinel; }

private:
    std::shared_ptr<State> _state;
};
