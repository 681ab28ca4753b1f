#include "elements/ElTableViewState.h"

#include "ElText.h"
#include "ElTextPainter.h"

#include "model/ElTableStyle.h"
#include "model/Ids.h"
#include "model/ScreenUtils.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kRows = 3;
constexpr int kCols = 2;
constexpr double kRowMm = 5;
constexpr double kColMm = 10;
constexpr double kMinSizeMm = 3;
constexpr double kMaxSizeMm = 100;

double perDot() { return ScreenUtils::widgetRatio(); }

double sum(const QList<double> &sizes)
{
    double s = 0;
    for (double v : sizes)
        s += v;
    return s;
}

double total(int count, double line, const QList<double> &sizes) { return (count + 1) * line + sum(sizes) * perDot(); }

// Every size keeps its share of the sizes' total as the total grows by delta (pixels).
// Sizes that sum to nothing have no shares: the room is split evenly instead.
QList<double> rescaled(const QList<double> &sizes, double delta, double pixelSum)
{
    const double p = perDot();
    const int dots = TemplateUtils::printMMToPx();
    QList<double> out;
    for (double size : sizes) {
        const double px = size * p;
        const double grown = pixelSum > 0 ? px + delta * px / pixelSum : (pixelSum + delta) / double(sizes.size());
        out << std::clamp(grown / p, kMinSizeMm * dots, kMaxSizeMm * dots);
    }
    return out;
}

// The left (top) edge of a column (row) and the extent of a span of them, line to line.
double edge(const QList<double> &sizes, int before, double line)
{
    double x = line / 2;
    for (int k = 0; k < before && k < sizes.size(); ++k)
        x += sizes[k] * perDot() + line;
    return x;
}

double span(const QList<double> &sizes, int from, int to, double line)
{
    double s = 0;
    for (int k = std::max(0, from); k <= to && k < sizes.size(); ++k)
        s += sizes[k] * perDot() + line;
    return s;
}

void select(ElTableStyle &style, const ElDataPtr &cell)
{
    cell->state.isSelected = true;
    style.selectedCells.push_back(cell);
}

} // namespace

static ElDataPtr cellWithId(qint64 id, int row, int col)
{
    auto cell = std::make_shared<ElData>(id, ElementType::tableCell);
    auto *cs = cell->styleAs<ElTableCellStyle>();
    cs->textAlign = 1;
    cs->row = row;
    cs->col = col;
    Content c = Content::fromText(QStringLiteral(" "));
    c.list = std::vector<CustomData>{CustomData::typed(QStringLiteral(" "))};
    cell->content = ElContent(c);
    cell->state = ElState::create(false);
    return cell;
}

ElDataPtr ElTableViewState::newCell(int index, int row, int col)
{
    return cellWithId(Ids::nextAhead(index), row, col);
}

void ElTableViewState::initCells(ElTableStyle &style)
{
    if (style.rowCount != 0 && style.colCount != 0)
        return;
    style.rowCount = kRows;
    style.colCount = kCols;
    style.cells.clear();
    style.selectedCells.clear();
    style.rowHeights.clear();
    style.colWidths.clear();
    const double mm = ScreenUtils::mm1OrDefault();
    // Taken together: the table's cells' ids follow one another even when the clock ticks
    // while they are made.
    const qint64 base = Ids::take(kRows * kCols);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            ElDataPtr cell = cellWithId(base + col + row * kCols, row, col);
            cell->frame.width = kColMm * mm;
            cell->frame.height = kRowMm * mm;
            style.cells.push_back(cell);
        }
    }
    select(style, style.cells.front());
    const int dots = TemplateUtils::printMMToPx();
    for (int row = 0; row < kRows; ++row)
        style.rowHeights << kRowMm * dots;
    for (int col = 0; col < kCols; ++col)
        style.colWidths << kColMm * dots;
}

double ElTableViewState::lineWidthPx(const ElTableStyle &s) { return std::trunc(s.lineWidth) * perDot(); }
double ElTableViewState::calculateTotalWidth(const ElTableStyle &s) { return total(s.colCount, lineWidthPx(s), s.colWidths); }
double ElTableViewState::calculateTotalHeight(const ElTableStyle &s) { return total(s.rowCount, lineWidthPx(s), s.rowHeights); }

void ElTableViewState::fitFrame(const ElTableStyle &style, ElFrame &frame)
{
    const double w = calculateTotalWidth(style), h = calculateTotalHeight(style);
    frame.width = style.isVertical() ? h : w;
    frame.height = style.isVertical() ? w : h;
}

QPointF ElTableViewState::calculateCellsSize(ElTableStyle &style, ElFrame &frame)
{
    const double L = lineWidthPx(style);
    const double w0 = calculateTotalWidth(style), h0 = calculateTotalHeight(style);
    const bool vertical = style.isVertical();
    const double tw = vertical ? frame.height : frame.width;
    const double th = vertical ? frame.width : frame.height;
    if (!style.colWidths.isEmpty())
        style.colWidths = rescaled(style.colWidths, tw - w0, w0 - (style.colCount + 1) * L);
    if (!style.rowHeights.isEmpty())
        style.rowHeights = rescaled(style.rowHeights, th - h0, h0 - (style.rowCount + 1) * L);
    const double w1 = calculateTotalWidth(style), h1 = calculateTotalHeight(style);
    fitFrame(style, frame);
    return vertical ? QPointF(h1 - h0, w1 - w0) : QPointF(w1 - w0, h1 - h0);
}

void ElTableViewState::addSelectedCells(ElTableStyle &style)
{
    if (!style.selectedCells.empty() || style.cells.empty())
        return;
    const ElDataPtr &first = style.cells.front();
    const auto *cs = first->styleAs<ElTableCellStyle>();
    if (!cs || cs->combineId == 0) {
        select(style, first);
        return;
    }
    for (const ElDataPtr &merged : style.mergedCells)
        if (merged->id == cs->combineId) {
            select(style, merged);
            return;
        }
}

void ElTableViewState::cleanSelectedCells(ElTableStyle &style, bool tableSelected)
{
    if (tableSelected) {
        addSelectedCells(style);
        return;
    }
    for (const ElDataPtr &cell : style.selectedCells)
        cell->state.isSelected = false;
    style.selectedCells.clear();
    style.isMultiSelect = false;
}

void ElTableViewState::pressCell(ElTableStyle &style, const ElDataPtr &cell)
{
    if (!cell)
        return;
    auto &selected = style.selectedCells;
    if (style.isMultiSelect) {
        const auto it = std::find_if(selected.begin(), selected.end(), [&](const ElDataPtr &c) { return *c == *cell; });
        if (it == selected.end()) {
            select(style, cell);
        } else if (selected.size() > 1) {
            // The last selected cell stays selected.
            (*it)->state.isSelected = false;
            selected.erase(it);
        }
        return;
    }
    selected.clear();
    for (const auto *group : {&style.cells, &style.mergedCells})
        for (const ElDataPtr &c : *group) {
            c->state.isSelected = c->id == cell->id;
            if (c->state.isSelected)
                selected.push_back(c);
        }
}

std::vector<ElTableViewState::CellLayout> ElTableViewState::layoutCells(ElTableStyle &style)
{
    const double L = lineWidthPx(style);
    const double twoDots = 2 * perDot();
    std::vector<CellLayout> out;
    const auto place = [&](const ElDataPtr &cell) {
        auto *cs = cell->styleAs<ElTableCellStyle>();
        if (!cs)
            return;
        const bool merged = cs->combined;
        const int col = merged ? cs->minCol : cs->col, row = merged ? cs->minRow : cs->row;
        const QRectF box(edge(style.colWidths, col, L), edge(style.rowHeights, row, L),
                         span(style.colWidths, col, merged ? cs->maxCol : col, L),
                         span(style.rowHeights, row, merged ? cs->maxRow : row, L));
        cell->frame.x = box.x();
        cell->frame.y = box.y();
        cell->frame.width = box.width();
        cell->frame.height = box.height();
        const double t = ElText::calculateParagraphHeight(box.width() - L - twoDots, cell->content.currentText(), *cs);
        out.push_back({cell, box, (box.height() - L - t) / 2});
    };
    for (const ElDataPtr &merged : style.mergedCells)
        place(merged);
    for (const ElDataPtr &cell : style.cells)
        if (const auto *cs = cell->styleAs<ElTableCellStyle>(); cs && cs->combineId == 0)
            place(cell);
    return out;
}

ElDataPtr ElTableViewState::cellAt(ElTableStyle &style, const QPointF &boxPoint)
{
    const std::vector<CellLayout> placed = layoutCells(style);
    for (const CellLayout &c : placed)
        if (c.box.contains(boxPoint))
            return c.cell;
    return nullptr;
}

void ElTableViewState::paint(QPainter &painter, ElData &table, const QSizeF &box, bool highlight)
{
    auto *style = table.styleAs<ElTableStyle>();
    if (!style)
        return;
    const double L = lineWidthPx(*style);
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
    for (const CellLayout &c : layoutCells(*style)) {
        painter.save();
        painter.translate(c.box.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), c.box.size()), Qt::IntersectClip);
        if (c.cell->state.isVisible) {
            ElTextPainter cellPainter(c.cell->styleAs<ElTableCellStyle>());
            cellPainter.borderWidth = L / 2;
            cellPainter.textTop = c.textTop;
            cellPainter.highlighted = highlight && c.cell->state.isSelected;
            cellPainter.paint(painter, c.box.size());
        } else {
            // Edited in place: only the grid shows around the editor.
            const double b = L / 2;
            painter.setPen(QPen(Qt::black, b, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(b / 2, b / 2, c.box.width() - b, c.box.height() - b));
        }
        painter.restore();
    }
    if (L > 0) {
        painter.setPen(QPen(Qt::black, L, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(L / 2, L / 2, box.width() - L, box.height() - L));
    }
    painter.restore();
}
