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

namespace {

// A part that throws adds nothing, so taking it again throws again.
template <class Run>
void produceInto(std::vector<BarcodeElementValue> &produced, Run &&run)
{
    if (produced.empty()) {
        try {
            run(produced);
        } catch (...) {
            produced.clear();
            throw;
        }
    } else {
        std::vector<BarcodeElementValue> out;
        run(out);
        produced.insert(produced.end(), std::make_move_iterator(out.begin()),
                        std::make_move_iterator(out.end()));
    }
}

} // namespace

bool BarcodeElements::State::produceNext()
{
    if (first && !firstDone) {
        produceInto(produced, [this](std::vector<BarcodeElementValue> &out) { first(*this, out); });
        firstDone = true;
        return true;
    }
    if (next == pending.size())
        return false;
    produceInto(produced, pending[next]);
    pending[next] = nullptr; // what it captured is no longer needed
    ++next;
    return true;
}

bool BarcodeElements::State::has(std::size_t index)
{
    while (index >= produced.size()) {
        if (!produceNext())
            return false;
    }
    return true;
}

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
    while (_state->produceNext()) {
    }
    return _state->produced;
}
