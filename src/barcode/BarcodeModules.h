#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

// The modules of a linear code, true for a dark one, kept 64 to a word: encoders append
// whole patterns at once, and layouts find the runs a word at a time. Bits past the size
// stay clear. Symbols of up to 256 modules (nearly all) need no allocation.
class BarcodeModules {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = bool;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = bool;

        Iterator() = default;
        bool operator*() const { return (_words[_index >> 6] >> (_index & 63)) & 1; }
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
        bool operator==(const Iterator &other) const { return _index == other._index; }

    private:
        friend class BarcodeModules;
        Iterator(const std::uint64_t *words, std::size_t index) : _words(words), _index(index) {}
        const std::uint64_t *_words = nullptr;
        std::size_t _index = 0;
    };

    BarcodeModules() = default;
    BarcodeModules(std::initializer_list<bool> modules)
    {
        reserve(modules.size());
        for (const bool dark : modules)
            push_back(dark);
    }

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    bool operator[](std::size_t i) const { return (words()[i >> 6] >> (i & 63)) & 1; }
    bool front() const { return (*this)[0]; }
    bool back() const { return (*this)[_size - 1]; }
    Iterator begin() const { return Iterator(words(), 0); }
    Iterator end() const { return Iterator(words(), _size); }

    void reserve(std::size_t modules)
    {
        if (const std::size_t n = (modules + 63) / 64; n > kInline)
            _heap.reserve(n);
    }
    void push_back(bool dark) { append(dark ? 1 : 0, 1); }
    // Appends count modules (0 to 64), the k-th dark when bit k of value is set.
    void append(std::uint64_t value, int count)
    {
        if (count <= 0)
            return;
        if (count < 64)
            value &= (std::uint64_t(1) << count) - 1;
        const int offset = int(_size & 63);
        if (offset == 0) {
            pushWord(value);
        } else {
            words()[wordCount() - 1] |= value << offset;
            if (offset + count > 64)
                pushWord(value >> (64 - offset));
        }
        _size += std::size_t(count);
    }
    void append(const BarcodeModules &other)
    {
        const std::uint64_t *from = other.words();
        for (std::size_t w = 0; w < other.wordCount(); ++w) {
            const std::size_t left = other._size - w * 64;
            append(from[w], left < 64 ? int(left) : 64);
        }
    }

    // The maximal runs of equal modules one at a time, in order; the modules must outlive it.
    class Runs {
    public:
        Runs() = default;
        explicit Runs(const BarcodeModules &modules)
            : _bits(modules.words()), _words(modules.wordCount()), _size(int(modules._size)),
              _dark(!modules.empty() && modules.front())
        {
            if (_words > 0)
                _changes = changesIn(0);
        }
        // The next run; false past the last one. Always inlined, as it runs once a bar
        // inside every reader's loop.
        [[gnu::always_inline]] bool next(int &start, int &length, bool &dark)
        {
            if (_start >= _size)
                return false;
            const int at = nextChange();
            start = _start;
            length = at - _start;
            dark = _dark;
            _start = at;
            _dark = !_dark;
            return true;
        }

        // The next dark run, skipping the light run before it; false past the last one.
        [[gnu::always_inline]] bool nextDark(int &start, int &length)
        {
            if (!_dark) {
                if (_start >= _size)
                    return false;
                _start = nextChange();
                _dark = true;
            }
            bool dark = true;
            return next(start, length, dark);
        }

    private:
        // Bit i of word w is set where module 64 w + i differs from the one before it.
        std::uint64_t changesIn(std::size_t w) const
        {
            const std::uint64_t before = w == 0 ? _bits[0] & 1 : _bits[w - 1] >> 63;
            return _bits[w] ^ (_bits[w] << 1 | before);
        }
        [[gnu::always_inline]] int nextChange()
        {
            while (_changes == 0) {
                if (++_w >= _words)
                    return _size;
                _changes = changesIn(_w);
            }
            const int at = int(_w * 64) + std::countr_zero(_changes);
            _changes &= _changes - 1;
            // The last word's clear bits past the size can end the last run once more.
            return at < _size ? at : _size;
        }

        const std::uint64_t *_bits = nullptr;
        std::size_t _words = 0;
        std::size_t _w = 0;
        std::uint64_t _changes = 0;
        int _size = 0;
        int _start = 0;
        bool _dark = false;
    };

    // Calls take(start, length, dark) for each maximal run of equal modules, in order.
    template <class Take>
    void forEachRun(Take &&take) const
    {
        Runs runs(*this);
        int start = 0;
        int length = 0;
        bool dark = false;
        while (runs.next(start, length, dark))
            take(start, length, dark);
    }

    // The number of runs forEachRun gives.
    std::size_t runCount() const
    {
        if (_size == 0)
            return 0;
        std::size_t changes = 0;
        const std::uint64_t *bits = words();
        const std::size_t last = wordCount() - 1;
        for (std::size_t w = 0; w <= last; ++w) {
            const std::uint64_t before = w == 0 ? bits[0] & 1 : bits[w - 1] >> 63;
            std::uint64_t x = bits[w] ^ (bits[w] << 1 | before);
            const std::size_t valid = _size - w * 64;
            if (w == last && valid < 64)
                x &= (std::uint64_t(1) << valid) - 1;
            changes += std::size_t(std::popcount(x));
        }
        return changes + 1;
    }

    bool operator==(const BarcodeModules &other) const
    {
        return _size == other._size
            && std::equal(words(), words() + wordCount(), other.words());
    }
    friend bool operator==(const BarcodeModules &modules, const std::vector<bool> &other)
    {
        if (modules.size() != other.size())
            return false;
        std::size_t i = 0;
        for (const bool dark : other) {
            if (modules[i++] != dark)
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t kInline = 4;

    std::size_t wordCount() const { return (_size + 63) / 64; }
    // Inline until a fifth word is needed; from then on every word is on the heap.
    const std::uint64_t *words() const { return _heap.empty() ? _inline.data() : _heap.data(); }
    std::uint64_t *words() { return _heap.empty() ? _inline.data() : _heap.data(); }
    void pushWord(std::uint64_t value)
    {
        const std::size_t index = wordCount();
        if (_heap.empty()) {
            if (index < kInline) {
                _inline[index] = value;
                return;
            }
            _heap.assign(_inline.begin(), _inline.end());
        }
        _heap.push_back(value);
    }

    std::array<std::uint64_t, kInline> _inline {};
    std::vector<std::uint64_t> _heap;
    std::size_t _size = 0;
};
