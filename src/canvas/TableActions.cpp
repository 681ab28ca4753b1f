#include "TableActions.h"

#include "CanvasUnits.h"

#include "elements/ElTableViewState.h"

#include <algorithm>

namespace {

ElTableStyle *tableOf(ElData &element)
{
    return element.type == ElementType::table ? element.styleAs<ElTableStyle>() : nullptr;
}

} // namespace

ElTableStyle TableAttributesAction::saveCopy(const ElTableStyle &table)
{
    ElTableStyle copy;
    copy.copyTempStyle(table);
    return copy;
}

void TableAttributesAction::restore(const ElTableStyle &saved)
{
    ElTableStyle *table = tableOf(*_element);
    if (!table)
        return;
    for (const ElDataPtr &cell : table->selectedCells)
        cell->state.isSelected = false;
    for (const ElDataPtr &cell : saved.selectedCells)
        cell->state.isSelected = true;
    table->restoreTempStyle(saved);
    CanvasUnits units;
    ElTableViewState::fitFrame(*table, _element->frame);
}

bool TableAttributesAction::rebind(const ElementLookup &lookup)
{
    if (!rebindElement(_element, lookup))
        return false;
    for (ElTableStyle *saved : {&_before, &_after})
        for (auto *group : {&saved->cells, &saved->mergedCells, &saved->selectedCells})
            for (ElDataPtr &cell : *group)
                if (ElDataPtr now = lookup(cell->id))
                    cell = std::move(now);
    return true;
}

ActionResult TableAttributesAction::doAction()
{
    restore(_after);
    return {true, this};
}

ActionResult TableAttributesAction::undoAction()
{
    restore(_before);
    return {true, this};
}

void TableLineWidthIAction::apply(ElData &element, double lineWidth)
{
    ElTableStyle *table = tableOf(element);
    if (!table)
        return;
    table->lineWidth = lineWidth;
    CanvasUnits units;
    ElTableViewState::fitFrame(*table, element.frame);
    ElTableViewState::calculateCellsSize(*table, element.frame);
}

ActionResult TableLineWidthIAction::doAction()
{
    apply(*_element, _after);
    return {true, this};
}

ActionResult TableLineWidthIAction::undoAction()
{
    apply(*_element, _before);
    return {true, this};
}

ElDataPtr TableCellSizeIAction::gridCell(const ElTableStyle &table, const ElDataPtr &cell)
{
    if (!cell)
        return nullptr;
    if (std::find(table.mergedCells.begin(), table.mergedCells.end(), cell) == table.mergedCells.end())
        return cell;
    const auto *cs = cell->styleAs<ElTableCellStyle>();
    const int index = cs ? cs->minCol + cs->minRow * table.colCount : -1;
    return index >= 0 && index < int(table.cells.size()) ? table.cells[size_t(index)] : nullptr;
}

void TableCellSizeIAction::apply(ElData &element, const ElDataPtr &cell, double size, bool column)
{
    ElTableStyle *table = tableOf(element);
    if (!table)
        return;
    const ElDataPtr grid = gridCell(*table, cell);
    const auto *cs = grid ? grid->styleAs<ElTableCellStyle>() : nullptr;
    if (!cs)
        return;
    QList<double> &sizes = column ? table->colWidths : table->rowHeights;
    const int index = column ? cs->col : cs->row;
    if (index < 0 || index >= sizes.size())
        return;
    sizes[index] = size;
    CanvasUnits units;
    ElTableViewState::fitFrame(*table, element.frame);
}

bool TableCellSizeIAction::rebind(const ElementLookup &lookup)
{
    if (!rebindElement(_element, lookup))
        return false;
    if (ElDataPtr now = _cell ? lookup(_cell->id) : nullptr)
        _cell = std::move(now);
    return true;
}

ActionResult TableCellSizeIAction::doAction()
{
    apply(*_element, _cell, _after, _column);
    return {true, this};
}

ActionResult TableCellSizeIAction::undoAction()
{
    apply(*_element, _cell, _before, _column);
    return {true, this};
}
