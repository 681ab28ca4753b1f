#include "elements/ElTableViewState.h"

#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kRows = 3;
constexpr int kCols = 2;

double total(int count, double lineWidth, const QList<double> &sizes)
{
    double sum = 0;
    for (double s : sizes)
        sum += s;
    return (count + 1) * std::trunc(lineWidth) * ScreenUtils::widgetRatio()
        + sum * ScreenUtils::mm1OrDefault() / TemplateUtils::printMMToPx();
}
} // namespace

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
    const qint64 now = TimeUtils::currentTimeMillis();
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            auto cell = std::make_shared<ElData>(now + col + row * 2, ElementType::tableCell);
            cell->frame.width = 10 * mm;
            cell->frame.height = 5 * mm;
            auto *cs = cell->styleAs<ElTableCellStyle>();
            cs->textAlign = 1;
            cs->row = row;
            cs->col = col;
            Content c = Content::fromText(QStringLiteral(" "));
            c.list = std::vector<CustomData>{CustomData::typed(QStringLiteral(" "))};
            cell->content = ElContent(c);
            style.cells.push_back(cell);
        }
    }
    style.cells.front()->state.isSelected = true;
    style.selectedCells.push_back(style.cells.front());
    const int dots = TemplateUtils::printMMToPx();
    for (int row = 0; row < kRows; ++row)
        style.rowHeights << 5.0 * dots;
    for (int col = 0; col < kCols; ++col)
        style.colWidths << 10.0 * dots;
}

double ElTableViewState::calculateTotalWidth(const ElTableStyle &s) { return total(s.colCount, s.lineWidth, s.colWidths); }
double ElTableViewState::calculateTotalHeight(const ElTableStyle &s) { return total(s.rowCount, s.lineWidth, s.rowHeights); }

void ElTableViewState::addSelectedCells(ElTableStyle &style, const ElDataPtr &cell)
{
    if (!cell)
        return;
    if (std::find(style.selectedCells.begin(), style.selectedCells.end(), cell) == style.selectedCells.end())
        style.selectedCells.push_back(cell);
    cell->state.isSelected = true;
}
