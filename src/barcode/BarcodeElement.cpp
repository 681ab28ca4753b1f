#include "barcode/BarcodeElement.h"

#include "model/ElStyle.h"

QString toString(BarcodeTextAlign align)
{
    switch (align) {
    case BarcodeTextAlign::left: return QStringLiteral("BarcodeTextAlign.left");
    case BarcodeTextAlign::center: return QStringLiteral("BarcodeTextAlign.center");
    case BarcodeTextAlign::right: return QStringLiteral("BarcodeTextAlign.right");
    }
    return QString();
}

namespace {
QString geometry(const BarcodeElement &e)
{
    return formatStyleReal(e.left) + u' ' + formatStyleReal(e.top) + u' '
        + formatStyleReal(e.width) + u' ' + formatStyleReal(e.height);
}
} // namespace

QString BarcodeElement::toString() const
{
    if (const BarcodeBar *bar = asBar())
        return bar->toString();
    return asText()->toString();
}

QString BarcodeBar::toString() const
{
    return QStringLiteral("BarcodeBar [") + (black ? u'X' : u' ') + QStringLiteral("] ")
        + geometry(*this);
}

bool BarcodeBar::operator==(const BarcodeBar &other) const
{
    return black == other.black && left == other.left && top == other.top
        && width == other.width && height == other.height;
}

QString BarcodeText::toString() const
{
    return QStringLiteral("BarcodeText \"") + text + QStringLiteral("\" ") + geometry(*this)
        + u' ' + ::toString(align);
}

bool BarcodeText::operator==(const BarcodeText &other) const
{
    return text == other.text && align == other.align && left == other.left
        && top == other.top && width == other.width && height == other.height;
}

BarcodeRow &BarcodeElements::State::slot(std::size_t i)
{
    if (i == 0)
        return firstRow;
    if (i == 1) {
        if (!secondRow)
            secondRow.emplace();
        return *secondRow;
    }
    while (moreRows.size() <= i - kInlineRows)
        moreRows.push_back(std::make_unique<BarcodeRow>());
    return *moreRows[i - kInlineRows];
}

bool BarcodeElements::State::produceNext()
{
    if (rowCount >= producerRows)
        producerDone = true;
    if (producerDone && next == pending.size())
        return false;
    BarcodeRow &row = slot(rowCount);
    try {
        if (!producerDone) {
            if (produce(rowCount, row)) {
                ++rowCount;
                return true;
            }
            producerDone = true;
        }
        if (next == pending.size())
            return false;
        pending[next](row.values);
    } catch (...) {
        // What a failed part made is dropped, so taking it again fails again.
        row = BarcodeRow();
        throw;
    }
    pending[next] = nullptr; // what it captured is no longer needed
    ++next;
    ++rowCount;
    return true;
}

bool BarcodeElements::State::produceUpTo(std::size_t i)
{
    while (i >= rowCount) {
        if (!produceNext())
            return false;
    }
    return true;
}

namespace {

template <class T>
const BarcodeElement &asElement(const T &e)
{
    return e;
}

const BarcodeElement &asElement(const BarcodeElementValue &value)
{
    return barcodeElement(value);
}

} // namespace

template <bool DrawnOnly>
template <class List>
bool BarcodeElements::BasicIterator<DrawnOnly>::holdNextOf(const List &list, Phase following) const
{
    for (; _index < list.size(); ++_index) {
        const BarcodeElement &e = asElement(list[_index]);
        if (shows(e)) {
            _held = &e;
            _settled = true;
            return true;
        }
    }
    _phase = following;
    _index = 0;
    return false;
}

template <bool DrawnOnly>
void BarcodeElements::BasicIterator<DrawnOnly>::step() const
{
    for (;;) {
        if (!_state->has(_row)) {
            _end = true;
            _settled = true;
            return;
        }
        const BarcodeRow &row = _state->row(_row);
        switch (_phase) {
        case Phase::start:
            _runs = BarcodeModules::Runs(row.modules);
            _rowAt = &row;
            _phase = Phase::runs;
            [[fallthrough]];
        case Phase::runs: {
            int start = 0;
            int count = 0;
            bool dark = true;
            if (DrawnOnly ? _runs.nextDark(start, count) : _runs.next(start, count, dark)) {
                _bar = row.runBar(start, count, dark);
                _held = nullptr;
                _settled = true;
                return;
            }
            _phase = Phase::bars;
            _index = 0;
            [[fallthrough]];
        }
        case Phase::bars:
            if (holdNextOf(row.bars, Phase::texts))
                return;
            [[fallthrough]];
        case Phase::texts:
            if (holdNextOf(row.texts, Phase::closing))
                return;
            [[fallthrough]];
        case Phase::closing:
            if (holdNextOf(row.closing, Phase::values))
                return;
            [[fallthrough]];
        case Phase::values:
            if (holdNextOf(row.values, Phase::start))
                return;
            ++_row;
            break;
        }
    }
}

template class BarcodeElements::BasicIterator<false>;
template class BarcodeElements::BasicIterator<true>;

BarcodeElements::BarcodeElements() : _state(std::make_shared<State>()) {}

BarcodeElements &BarcodeElements::then(Part part)
{
    _state->pending.push_back(std::move(part));
    return *this;
}

BarcodeElements &BarcodeElements::then(BarcodeElements other)
{
    return then([other](std::vector<BarcodeElementValue> &out) {
        const auto &values = other.all();
        out.insert(out.end(), values.begin(), values.end());
    });
}

const std::vector<BarcodeElementValue> &BarcodeElements::all() const
{
    State &state = *_state;
    while (state.produceNext()) {
    }
    if (state.flatRows < state.rowCount) {
        Iterator it(&state);
        it._row = state.flatRows;
        for (; it != std::default_sentinel; ++it)
            state.flat.push_back(it.value());
        state.flatRows = state.rowCount;
    }
    return state.flat;
}
