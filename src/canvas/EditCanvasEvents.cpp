// The canvas's answers to the editor's events: one table from event type to handler.
#include "EditCanvas.h"

#include "CanvasUnits.h"

#include "dataimport/TemplateUtils.h"

#include "elements/ElementAssets.h"
#include "model/events/Events.h"

#include <QCursor>
#include <QPixmap>

namespace {

// The armed kind's picture stands in for the pointer, its top-left corner on the hot spot.
QCursor armedCursor(ElementType type)
{
    const QImage &picture = ElementAssets::picture(ElementAssets::armedKindPicture(type));
    return picture.isNull() ? QCursor(Qt::CrossCursor) : QCursor(QPixmap::fromImage(picture), 0, 0);
}

} // namespace

const EditCanvas::DispatchTable &EditCanvas::dispatchTable()
{
    static const DispatchTable table{
        row(&EditCanvas::onMoveElementFinish, false),
        row(&EditCanvas::onScaleElementFinish, false),
        row(&EditCanvas::onAddExcelElements),
        row(&EditCanvas::onImportExcelElement),
        row(&EditCanvas::onAddQuoteElement),
        row(&EditCanvas::onPageElement),
        row(&EditCanvas::onExcelPage),
        row(&EditCanvas::onAddElement),
        row(&EditCanvas::onRefreshCanvasPage),
        row(&EditCanvas::onDeleteElement),
        row(&EditCanvas::onAuxiliaryline),
        row(&EditCanvas::onLayoutGrid),
        row(&EditCanvas::onCopyElement),
        row(&EditCanvas::onRotateElement),
        row(&EditCanvas::onChangeElementLayer),
        row(&EditCanvas::onLockedElement),
        row(&EditCanvas::handleSaveEvent),
        row(&EditCanvas::onSetTemplate),
        row(&EditCanvas::onRotateTemplate),
        row(&EditCanvas::onDoubleClick),
        row(&EditCanvas::onKeyboardElement),
        row(&EditCanvas::onDottedLineShow),
        row(&EditCanvas::onDottedLine),
        row(&EditCanvas::onChangeLanguage),
        row(&EditCanvas::onDragElement),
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
    _singleSelectMode = true;
    switchTemplate(event.pageIndex);
}

void EditCanvas::onExcelPage(const ExcelPageEvent &event)
{
    // Recounted from one: a count raised by an earlier, longer spreadsheet falls back.
    _pageCount = 1;
    setDragViewSet();
    switchTemplate(event.pageIndex);
    TemplateUtils::updateTextAndSerialAll(&_elements, true, true);
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
}

// Arms the kind; the next click on the canvas places it. Pictures, logos, spreadsheets and
// free polygons have their own routes.
void EditCanvas::onAddElement(const AddElementEvent &event)
{
    _armedShape.reset();
    _pickedPicturePath.reset();
    if (_polygonGenerator.isDrawing)
        stopPolygon();
    if (event.type == ElementType::shape && event.options && event.options->value(QStringLiteral("secondary"), -1) == 5) {
        startPolygon();
        return;
    }
    switch (event.type) {
    case ElementType::text:
    case ElementType::barcode:
    case ElementType::qr:
    case ElementType::date:
    case ElementType::line:
    case ElementType::shape:
    case ElementType::table: _armedType = event.type; break;
    case ElementType::excel: showExcelDialog(); return;
    case ElementType::image: addElImageWidget(); return;
    case ElementType::logo: addElLogoWidget(); return;
    default: return;
    }
    setCursor(armedCursor(event.type));
    update();
}

void EditCanvas::onRefreshCanvasPage(const RefreshCanvasPageEvent &)
{
    templateIndexChange();
    showElement();
}

void EditCanvas::onDeleteElement(const DeleteElementEvent &event)
{
    keyboardDeleteElement(event.elementIds);
}

// The editor page rebuilds after toggling; the canvas repaints with it.
void EditCanvas::onAuxiliaryline(const AuxiliarylineEvent &event)
{
    _showGuideLines = event.show;
    update();
}

void EditCanvas::onLayoutGrid(const LayoutGridEvent &event)
{
    _showLayoutGrid = event.show;
    update();
}

void EditCanvas::onRotateElement(const RotateElementEvent &event)
{
    keyboardRotateElement(event.rotation);
}

void EditCanvas::onLockedElement(const LockedElementEvent &event)
{
    keyboardLockElement(event.lock);
}

void EditCanvas::onChangeLanguage(const ChangeLanguageEvent &)
{
    handleElementSelect(nullptr);
}

void EditCanvas::onDragElement(const DragElementEvent &event)
{
    if (!event.dragging)
        for (const ElDataPtr &el : _selectedElements) {
            el->frame.originX = el->frame.x;
            el->frame.originY = el->frame.y;
        }
    update();
}
