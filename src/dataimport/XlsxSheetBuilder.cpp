#include "XlsxSheetBuilder.h"

#include "XlsxCellText.h"

#include <algorithm>
#include <cstring>

using namespace XlsxCellText;
using NumberKind = XlsxStyles::NumberKind;

namespace {

// A cell's type against a name; the general comparison is a call per cell.
template<size_t N>
bool is(QByteArrayView type, const char (&name)[N])
{
    return type.size() == qsizetype(N - 1) && std::memcmp(type.data(), name, N - 1) == 0;
}

// Refusals leave through the caller's error, so that the common road returns a flag alone.
bool refuse(std::optional<Error> &error, Error refusal)
{
    error = std::move(refusal);
    return false;
}

} // namespace

bool XlsxSheetBuilder::OpenRow::follows(int col)
{
    if (!_ordered)
        return false;
    const qsizetype gap = qsizetype(col) - qsizetype(_inOrder.size());
    if (gap >= 0) {
        _inOrder.appendAbsent(gap);
        return true;
    }
    ExcelCellsBlocks written;
    load(written.store(_inOrder));
    return false;
}

void XlsxSheetBuilder::OpenRow::textCell(int col, QByteArrayView text)
{
    if (follows(col))
        return _inOrder.appendUtf8(text);
    const size_t c = claim(col);
    _kind[c] = kText;
    _texts[c].resize(0);
    _texts[c].append(text);
}

void XlsxSheetBuilder::OpenRow::sharedCell(int col, size_t index)
{
    if (follows(col))
        return _inOrder.appendShared(index);
    const size_t c = claim(col);
    _kind[c] = kShared;
    _shared[c] = index;
}

void XlsxSheetBuilder::OpenRow::load(const ExcelCells &cells)
{
    _ordered = false;
    _count = 0;
    int col = 0;
    for (auto it = cells.begin(); it != cells.end(); ++it, ++col) {
        if (const auto index = it.sharedIndex())
            sharedCell(col, *index);
        else if (const auto bytes = it.bytes())
            textCell(col, *bytes);
        else
            claim(col);
    }
}

void XlsxSheetBuilder::OpenRow::storeInto(ExcelCells &cells, ExcelCellsBlocks &blocks)
{
    if (!_ordered) {
        _inOrder.clear();
        for (size_t i = 0; i < _count; ++i) {
            if (_kind[i] == kText)
                _inOrder.appendUtf8(_texts[i]);
            else if (_kind[i] == kShared)
                _inOrder.appendShared(_shared[i]);
            else
                _inOrder.appendAbsent();
        }
    }
    cells = blocks.store(_inOrder);
}

size_t XlsxSheetBuilder::OpenRow::claim(int col)
{
    const size_t c = size_t(col);
    if (c >= _texts.size()) {
        _texts.resize(c + 1);
        _kind.resize(c + 1);
        _shared.resize(c + 1);
    }
    for (size_t i = _count; i < c; ++i)
        _kind[i] = kAbsent;
    _count = std::max(_count, c + 1);
    _kind[c] = kAbsent;
    return c;
}

void XlsxSheetBuilder::expectRange(QByteArrayView ref)
{
    const qsizetype colon = ref.indexOf(':');
    const auto last = plainReference(colon < 0 ? ref : ref.sliced(colon + 1));
    // Reserved room is not touched until rows fill it, so a range that overstates costs
    // nothing but address space; finish gives back what the rows do not use.
    if (last && last->second >= 0 && last->second < kMaxRows && _rows.empty())
        _rows.reserve(size_t(last->second) + 1);
}

std::optional<Error> XlsxSheetBuilder::startRow(QByteArrayView r)
{
    bool ok = false;
    const auto plain = plainCount(r);
    ok = bool(plain);
    const int n = plain ? *plain : r.isEmpty() ? 0 : widened(r, _wideRef).toInt(&ok);
    // In 64 bits: the row before the least number is no int.
    const qint64 index = ok ? qint64(n) - 1 : qint64(_rowIndex) + 1;
    _previousColumn = -1;
    if (index < 0 || index >= kMaxRows)
        return Error{QStringLiteral("%1: a row number is out of range").arg(_part)};
    _rowIndex = int(index);
    return std::nullopt;
}

bool XlsxSheetBuilder::addCell(const XlsxCellRecord &cell, std::optional<Error> &error)
{
    int row = _rowIndex < 0 ? 0 : _rowIndex;
    int col;
    if (cell.ref.isEmpty()) {
        col = _previousColumn + 1;
    } else if (const auto plain = plainReference(cell.ref)) {
        col = plain->first;
        if (plain->second >= 0)
            row = plain->second;
    } else {
        const QStringView ref = widened(cell.ref, _wideRef);
        col = columnOf(ref);
        const int refRow = rowOfRef(ref);
        if (refRow >= 0)
            row = refRow;
    }
    if (col < 0 || col >= kMaxColumns || row >= kMaxRows)
        return refuse(error, Error{QStringLiteral("%1: the cell reference \"%2\" is not valid").arg(_part, QString::fromUtf8(cell.ref))});
    // Empty cells count too: a cell without a reference follows the one before it.
    _previousColumn = col;
    const auto plainStyle = plainCount(cell.style);
    const int style = plainStyle ? *plainStyle : cell.style.isEmpty() ? -1 : widened(cell.style, _wideValue).toInt();
    const QByteArrayView type = cell.type;
    const auto &value = cell.value;

    // A formula whose result the file does not hold shows its text; a number's result is
    // missing when its value is empty too. Every other kind but an inline string needs its
    // value to show anything.
    const bool numeric = type.isEmpty() || is(type, "n");
    const bool formulaText = numeric && (!value || value->isEmpty()) && cell.formula && !cell.formula->isEmpty();
    if (!is(type, "inlineStr") && !value && !formulaText)
        return true;
    // An empty value names no string: the cell is empty, as exporters write a blank field.
    if (is(type, "s") && value->trimmed().isEmpty())
        return true;
    qsizetype stringIndex = -1;
    if (is(type, "s")) {
        bool ok = false;
        const auto plain = plainCount(*value);
        ok = bool(plain);
        stringIndex = plain ? *plain : widened(*value, _wideValue).trimmed().toLongLong(&ok);
        if (!ok || stringIndex < 0 || !_ctx.strings || size_t(stringIndex) >= _ctx.strings->size())
            return refuse(error, Error{QStringLiteral("%1: the cell %2 names a missing shared string").arg(_part, QString::fromUtf8(cell.ref))});
    }
    const qint64 extent = qint64(std::max(_lastRow, row) + 1) * std::max(_width, col + 1);
    if (!_ctx.budget.fitsCells(extent))
        return refuse(error, Error{XlsxReader::tooLargeMessage(_part, ExcelBudget::kMaxCells)});

    if (is(type, "s")) {
        // The row refers to the string; the file's texts count it at every cell.
        if ((error = _ctx.budget.addText(_ctx.strings->at(size_t(stringIndex)).size(), _part)))
            return false;
        rowToFill(row).sharedCell(col, size_t(stringIndex));
        _lastRow = std::max(_lastRow, row);
        _width = std::max(_width, col + 1);
        return true;
    }
    // Most texts are the stored bytes as they stand; the others are made in a buffer kept
    // from cell to cell.
    QByteArrayView text;
    if (is(type, "inlineStr")) {
        if (cell.inlineText)
            text = withEscapesDecoded(*cell.inlineText, _text);
    } else if (is(type, "b")) {
        text = widened(*value, _wideValue).trimmed() == QLatin1String("1") ? "true" : "false";
    } else if (is(type, "e") || is(type, "str")) {
        text = *value;
    } else if (formulaText) {
        text = *cell.formula;
    } else {
        const NumberKind kind = (style >= 0 && style < int(_ctx.styles.kindOfStyle.size()))
            ? _ctx.styles.kindOfStyle[size_t(style)] : NumberKind::Plain;
        bool ok = false;
        double days = 0;
        if (kind != NumberKind::Plain) {
            if (const auto whole = plainCount(*value)) {
                days = *whole;
                ok = true;
            } else if (const auto plain = plainDouble(*value)) {
                days = *plain;
                ok = true;
            } else {
                days = widened(*value, _wideValue).toDouble(&ok);
            }
        }
        _text.resize(0);
        // A count outside the calendar, or too large to count as elapsed time, reads as the
        // number it is.
        bool shown = false;
        if (ok && kind == NumberKind::Date)
            shown = appendDateText(days, _ctx.date1904, _text);
        else if (ok && kind == NumberKind::Time)
            shown = appendTimeText(days, _ctx.date1904, _text);
        else if (ok && kind == NumberKind::Elapsed)
            shown = _ctx.styles.elapsedOfStyle[size_t(style)]->appendText(days, _text);
        const bool asStored = !shown && numberReadsAsStored(*value);
        if (!shown && !asStored)
            appendNumberBytes(*value, _text, _wideValue);
        text = asStored ? *value : QByteArrayView(_text);
    }
    if ((error = _ctx.budget.addText(text.size(), _part)))
        return false;
    rowToFill(row).textCell(col, text);
    _lastRow = std::max(_lastRow, row);
    _width = std::max(_width, col + 1);
    return true;
}

Result<std::vector<ExcelRow>> XlsxSheetBuilder::finish()
{
    if (auto error = _ctx.budget.addCells(qint64(_lastRow + 1) * _width, _part))
        return *error;
    closeOpenRow();
    for (auto &[index, cells] : _reopened)
        cells.storeInto(_rows[size_t(index)].rowCells, _blocks);
    _reopened.clear();
    _rows.resize(size_t(_lastRow + 1));
    if (_rows.capacity() > 2 * _rows.size() + 1024)
        _rows.shrink_to_fit();
    // Rows that hold a value span every used column, as the grid shows them; blank rows
    // hold no cells at all, so a sheet costs what it holds. The first row spans them too:
    // a re-read looks its columns up there.
    for (size_t i = 0; i < _rows.size(); ++i) {
        ExcelCells &cells = _rows[i].rowCells;
        if ((i == 0 || !cells.empty()) && cells.size() < size_t(_width)) {
            cells.padTo(size_t(_width));
            cells.squeeze();
        }
    }
    return std::move(_rows);
}

// Cells come row by row: the row being filled is kept open and stored whole when the
// next one starts. A cell for a row stored before reopens it until the end, so a part
// that jumps between rows costs no more than one copy of each row.
XlsxSheetBuilder::OpenRow &XlsxSheetBuilder::rowToFill(int row)
{
    if (row == _openIndex)
        return _open;
    if (auto it = _reopened.find(row); it != _reopened.end())
        return it->second;
    closeOpenRow();
    if (row == int(_rows.size()))
        _rows.emplace_back(); // most rows come one after the other
    else if (row > int(_rows.size()))
        _rows.resize(size_t(row) + 1);
    if (!_rows[size_t(row)].rowCells.empty()) {
        OpenRow &again = _reopened[row];
        again.load(_rows[size_t(row)].rowCells);
        _rows[size_t(row)].rowCells = ExcelCells();
        return again;
    }
    _openIndex = row;
    _open.clear();
    return _open;
}

void XlsxSheetBuilder::closeOpenRow()
{
    if (_openIndex < 0)
        return;
    _open.storeInto(_rows[size_t(_openIndex)].rowCells, _blocks);
    _openIndex = -1;
}
