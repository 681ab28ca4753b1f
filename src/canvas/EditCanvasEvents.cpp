// The canvas's answers to the editor's events: one table from event type to handler.
#include "EditCanvas.h"

#include "CanvasUnits.h"

#include "model/events/Events.h"

const EditCanvas::DispatchTable &EditCanvas::dispatchTable()
{
    static const DispatchTable table{
        row(&EditCanvas::onMoveElementFinish, false),
        row(&EditCanvas::onScaleElementFinish, false),
        row(&EditCanvas::onAddExcelElements),
        row(&EditCanvas::onPageElement),
        row(&EditCanvas::onExcelPage),
        row(&EditCanvas::onAddElement),
        row(&EditCanvas::onRefreshCanvasPage),
        row(&EditCanvas::onDoubleClick),
    };
    return table;
}

void EditCanvas::handleEvent(const EditEvent &event)
{
    const auto found = dispatchTable().find(std::type_index(typeid(event)));
    if (found == dispatchTable().end())
        return;
    if (found->second.ownTemplateOnly) {
        const std::optional<qint64> id = event.eventTemplateId();
        if (id && *id != _templateSet.id)
            return;
    }
    CanvasUnits units;
    found->second.handler(*this, event);
}

void EditCanvas::onAddExcelElements(const AddExcelElementsEvent &event)
{
    addExcelData(event.columns);
}

// The page's navigator asks for a data page; an undone page move asks through ExcelPageEvent
// and is told back to the navigator.
void EditCanvas::onPageElement(const PageElementEvent &event)
{
    switchTemplate(event.pageIndex);
}

void EditCanvas::onExcelPage(const ExcelPageEvent &event)
{
    switchTemplate(event.pageIndex);
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
}

void EditCanvas::onAddElement(const AddElementEvent &event)
{
    addElement(event.type);
}

void EditCanvas::onRefreshCanvasPage(const RefreshCanvasPageEvent &)
{
    update();
}
