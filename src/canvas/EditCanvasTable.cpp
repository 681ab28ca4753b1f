// Cell picking: a press on a table cell selects it in every table of the page (a press on
// another table's cell clears this one's), and the panels follow the new cell selection.
#include "EditCanvas.h"

#include "elements/EditorFlags.h"
#include "elements/ElTableViewState.h"
#include "model/ElTableStyle.h"

#include <algorithm>

void EditCanvas::onTablePointerDown(const TablePointerDownEvent &event)
{
    // Tables of other tabs keep their selection: a tab's cells are pressed only in it.
    if (std::none_of(_elements.begin(), _elements.end(), [&](const ElDataPtr &el) { return tableHolds(el, event.data); }))
        return;
    for (const ElDataPtr &el : _elements) {
        auto *table = el->type == ElementType::table ? el->styleAs<ElTableStyle>() : nullptr;
        if (!table)
            continue;
        ElTableViewState::pressCell(*table, event.data);
        ElTableViewState::cleanSelectedCells(*table, el->state.isSelected);
    }
    EditorFlags::menuRefreshPending = true;
    if (_loaded)
        fireMenuPage();
    update();
}
