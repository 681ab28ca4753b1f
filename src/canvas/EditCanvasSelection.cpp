// Which elements are selected, their views, and elements added from the palette.
#include "EditCanvas.h"

#include "AddAction.h"
#include "CanvasUnits.h"
#include "ElementActions.h"

#include "dataimport/TemplateUtils.h"
#include "elements/ElDataFactory.h"
#include "elements/EditorFlags.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <algorithm>

// Keeps the canvas's selection and the views built from its elements in step. A press on a view
// comes back through handleElementSelect, which replaces, extends or keeps the selection. Drag
// notifications go to handleDragNotification, which carries the rest of the selection along and
// lets setAlignmentLine snap it, and the finish handlers at the end turn the result into one
// undoable action. A new element gets a unique id, joins _elements and is selected before
// showElement rebuilds the views. The selection lives both in _selectedElements and in the
// elements' isSelected flags, so a change has to reach both.
void EditCanvas::showElement()
{
    CanvasUnits units;
    // The clear below destroys the views, so a pressed view must not be remembered past it.
    _pressedView = nullptr;
    pruneSelection();
    _views.clear();
    for (const ElDataPtr &el : _elements) {
        if (el->type == ElementType::background && _template)
            if (auto *style = el->styleAs<ElBackgroundStyle>())
                style->shapeType = _template->shapeType;
        _views.push_back(makeView(el));
    }
    // The in-place editor lies over everything else.
    if (_editingElement)
        _views.push_back(makeView(_editingElement));
    // From now on makeView passes true to ElWidget::create, and addNewElement refreshes texts and
    // serials, which it skips during the first build.
    _firstBuild = false;
    update();
}

// Both callbacks capture this canvas, so a view must not outlive it. Not every view has a
// dragView; one without it reports selection only.
std::unique_ptr<ElementView> EditCanvas::makeView(const ElDataPtr &el)
{
    auto view = ElWidget::create(
        el, [this](const ElDataPtr &touched) { handleElementSelect(touched); }, !_firstBuild,
        _scaleController.value(), _templateSet.id);
    if (view->dragView)
        view->dragView->setDispatch([this](const DragViewNotification &n) { handleDragNotification(n); });
    return view;
}

void EditCanvas::refreshViews()
{
    CanvasUnits units;
    showElement();
}

// Compares ids, whereas pruneSelection compares pointers: another object with the same id counts
// as selected here.
bool EditCanvas::isSelected(qint64 id) const
{
    return std::any_of(_selectedElements.begin(), _selectedElements.end(),
                       [id](const ElDataPtr &el) { return el->id == id; });
}

void EditCanvas::handleElementSelect(const ElDataPtr &element)
{
    // Selecting changes nothing that is saved: what a press goes on to do (a drag, a resize)
    // tells the tab itself when it is done.
    if (!element || element->type != ElementType::textEntry)
        setShowElement();
    // A press on a member of a group keeps the group, so that it can be dragged as a whole.
    const bool groupPress = element && _singleSelectMode && _selectedElements.size() >= 2
        && isSelected(element->id) && element->state.isSelected;
    // A group press goes to handleMultipleSelect even in single mode, because that leaves an
    // already selected element and its companions alone. If the press turns out to be a click,
    // handleClickRelease narrows the group down to the one element.
    if (groupPress || !_singleSelectMode)
        handleMultipleSelect(element);
    else
        handleSingleSelect(element);
}

void EditCanvas::handleSingleSelect(const ElDataPtr &element)
{
    EditorFlags::selectionChangedOnPress = true;
    // The copy keeps the element alive and reachable: the argument may refer to _currentElement or
    // an entry of _selectedElements, both of which clearSelection empties. Null and the background
    // both become null, so pressing either just deselects everything.
    const ElDataPtr e = element && element->type != ElementType::background ? element : nullptr;
    clearSelection();
    if (e) {
        e->state.isSelected = true;
        _selectedElements.push_back(e);
    }
    _currentElement = e;
    if (_loaded)
        fireMenuPage();
    update();
}

// Adds to the selection but never removes from it; a second click takes an element out on release,
// in handleClickRelease. Unlike in single mode, a press on nothing or on the background leaves the
// selection as it is.
void EditCanvas::handleMultipleSelect(const ElDataPtr &element)
{
    if (!element || element->type == ElementType::background)
        return;
    // With several elements selected, none of them is the current one.
    _currentElement.reset();
    if (isSelected(element->id)) {
        EditorFlags::selectionChangedOnPress = false;
    } else {
        EditorFlags::selectionChangedOnPress = true;
        element->state.isSelected = true;
        _selectedElements.push_back(element);
        EditorFlags::menuRefreshPending = true;
    }
    if (_loaded)
        fireMenuPage();
    update();
}

void EditCanvas::clearSelection()
{
    for (const ElDataPtr &el : _selectedElements)
        el->state.isSelected = false;
    _selectedElements.clear();
    _currentElement.reset();
}

// Drops selected elements that are no longer in _elements. The test is by pointer, so an element
// replaced by a new object with the same id is dropped too. The menu is told only if something was
// removed.
void EditCanvas::pruneSelection()
{
    // The in-place editor's entry is no element of the page, yet stays selected while it edits:
    // the quote picker and the panels act on the selection.
    const auto gone = [this](const ElDataPtr &el) {
        return el != _editingElement && std::find(_elements.begin(), _elements.end(), el) == _elements.end();
    };
    if (std::none_of(_selectedElements.begin(), _selectedElements.end(), gone))
        return;
    std::erase_if(_selectedElements, gone);
    if (_currentElement && gone(_currentElement))
        _currentElement.reset();
    fireMenuPage();
}

void EditCanvas::fireMenuPage()
{
    EventBusExt::getDefault().fire(ChangeMenuPageEvent(QList<ElDataPtr>(_selectedElements.begin(),
                                                                        _selectedElements.end()),
                                                       QList<ElDataPtr>(_elements.begin(), _elements.end()),
                                                       _templateSet.id, _originX, _originY));
}

void EditCanvas::handleClickRelease(const ElDataPtr &element)
{
    if (_singleSelectMode) {
        if (_selectedElements.size() > 1) {
            // Clearing has to come first: with the group still selected, handleElementSelect would
            // take this for another group press and keep it.
            clearSelection();
            handleElementSelect(element);
        }
    } else if (isSelected(element->id)) {
        element->state.isSelected = false;
        std::erase(_selectedElements, element);
        EditorFlags::menuRefreshPending = true;
    }
    fireMenuPage();
}

void EditCanvas::handleDragNotification(const DragViewNotification &n)
{
    // A move reports the step since the last one, as the offset is added to the frames each time.
    switch (n.kind) {
    case DragViewNotification::Kind::move: {
        _alignLines.clear();
        EventBusExt::getDefault().fire(RefreshElementSizeEvent());
        // A text entry moves alone and snaps to nothing.
        if (n.data && n.data->type == ElementType::textEntry)
            break;
        std::vector<ElDataPtr> moving;
        for (const ElDataPtr &el : _selectedElements) {
            // Locked elements stay put when a group is dragged, unless the locked one is itself
            // the element under the pointer.
            if (el->state.isLock && el != n.data)
                continue;
            moving.push_back(el);
            // The dragged element is not shifted here, but it is already in the moving list and so
            // counts towards the box that is snapped.
            if (el == n.data)
                continue;
            el->frame.x += n.offset.x();
            el->frame.y += n.offset.y();
            // The origin follows the pointer without snapping; setAlignmentLine shifts only x and
            // y, and uses the origin to tell when the pointer has left a line.
            el->frame.originX += n.offset.x();
            el->frame.originY += n.offset.y();
            if (auto *line = el->styleAs<ElLineStyle>(); line && el->type == ElementType::line)
                line->moveEndPoints(n.offset.x(), n.offset.y());
        }
        if (n.data && std::find(moving.begin(), moving.end(), n.data) == moving.end())
            moving.push_back(n.data);
        setAlignmentLine(moving);
        break;
    }
    case DragViewNotification::Kind::scale: EventBusExt::getDefault().fire(RefreshElementSizeEvent()); break;
    case DragViewNotification::Kind::up: handleClickRelease(n.data); break;
    case DragViewNotification::Kind::contextMenu: showContextMenu(n.data); break;
    }
    update();
}

// Looks at the page's elements and also inside its tables, since cells and merged cells share one
// id space with them.
bool EditCanvas::idTaken(qint64 id) const
{
    for (const ElDataPtr &el : _elements) {
        if (el->id == id)
            return true;
        if (const auto *table = el->styleAs<ElTableStyle>(); table && el->type == ElementType::table)
            for (const auto *group : {&table->cells, &table->mergedCells})
                for (const ElDataPtr &cell : *group)
                    if (cell && cell->id == id)
                        return true;
    }
    return false;
}

// Must run before the element joins _elements; otherwise idTaken would find the element itself at
// every new id and the loop would not end.
void EditCanvas::ensureUniqueIds(ElData &element)
{
    // Ids come from the clock: two elements made within one millisecond would share one.
    while (idTaken(element.id))
        ++element.id;
    if (auto *table = element.styleAs<ElTableStyle>(); table && element.type == ElementType::table) {
        // The new table is not on the page yet, so idTaken cannot see its own ids; this list does.
        // If the page holds 100 and the table and its first two cells are 100, 100 and 101, the
        // table becomes 101 and the cells 102 and 103.
        std::vector<qint64> seen{element.id};
        for (auto *group : {&table->cells, &table->mergedCells})
            for (const ElDataPtr &cell : *group) {
                if (!cell)
                    continue;
                const qint64 old = cell->id;
                while (idTaken(cell->id) || std::find(seen.begin(), seen.end(), cell->id) != seen.end())
                    ++cell->id;
                seen.push_back(cell->id);
                // Cells under a merged cell name it by id.
                if (cell->id != old)
                    for (const ElDataPtr &other : table->cells)
                        if (auto *cs = other ? other->styleAs<ElTableCellStyle>() : nullptr; cs && cs->combineId == old)
                            cs->combineId = cell->id;
            }
    }
}

void EditCanvas::addNewElement(const std::vector<ElDataPtr> &elements, bool byHand)
{
    if (elements.empty())
        return;
    // Each element is inserted before the next is checked, so ids are unique within the batch too.
    // The background goes to the front because setAlignmentLine skips index 0 as the background.
    for (const ElDataPtr &el : elements) {
        ensureUniqueIds(*el);
        if (el->type == ElementType::background)
            _elements.insert(_elements.begin(), el);
        else
            _elements.push_back(el);
    }
    if (byHand && _actionStack)
        _actionStack->push(std::make_unique<AddAction>(elements, _elements, _templateSet.id, _pageIndex, _pageIndex));
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    if (!_firstBuild)
        TemplateUtils::updateTextAndSerialAll(&_elements);
}

void EditCanvas::keepOnLabel(ElData &element) const
{
    ElFrame &f = element.frame;
    // With the origin at 50, a label 300 wide and an element 80 wide, x = 400 is limited to 270,
    // so dx is -130. An element wider than the label gets a limit below the origin, and the outer
    // max then pins it to the left edge.
    const double dx = std::max(_originX, std::min(f.x, _originX + _labelSize.width - f.width)) - f.x;
    const double dy = std::max(_originY, std::min(f.y, _originY + _labelSize.height - f.height)) - f.y;
    if (dx == 0 && dy == 0)
        return;
    f.x += dx;
    f.y += dy;
    // The origin moves along, or the next snapping pass could put the element back where it was.
    f.originX = f.x;
    f.originY = f.y;
    if (auto *line = element.styleAs<ElLineStyle>(); line && element.type == ElementType::line)
        line->moveEndPoints(dx, dy);
}

void EditCanvas::addElementWidget(ElementType type, const QPointF &at)
{
    _singleSelectMode = true;
    const double x = at.x(), y = at.y();
    ElDataPtr element;
    switch (type) {
    case ElementType::text: element = ElDataFactory::text(x, y); break;
    case ElementType::barcode: element = ElDataFactory::barcode(x, y); break;
    case ElementType::qr:
        element = ElDataFactory::qr(x, y, nullptr, QString::number(_templateSet.id), _templateSet.name);
        break;
    case ElementType::date: element = ElDataFactory::date(x, y); break;
    case ElementType::line: element = ElDataFactory::line(x, y); break;
    case ElementType::shape: element = ElDataFactory::shape(x, y); break;
    case ElementType::table: element = ElDataFactory::table(x, y); break;
    case ElementType::image:
        // Without a picked picture no element is made; the armed type is still cleared and the
        // views are rebuilt.
        if (_pickedPicturePath)
            element = ElDataFactory::image(x, y, *_pickedPicturePath);
        break;
    case ElementType::logo:
        if (_pickedPicturePath)
            element = ElDataFactory::logo(x, y, *_pickedPicturePath);
        break;
    default: break;
    }
    _armedType.reset();
    _pickedPicturePath.reset();
    if (element) {
        addNewElement({element});
        // A click on the desk beside the label still puts the element on the label, at
        // the size its first composition gave it.
        keepOnLabel(*element);
        handleElementSelect(element);
        EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    }
    showElement();
}

// ---- end of a drag ----

void EditCanvas::onMoveElementFinish(const MoveElementFinishEvent &event)
{
    // The finish events carry the element's id in place of a template id: another tab may
    // hold an element of the same id, so only the canvas that had the press acts.
    if (!isSelected(event.templateId) || _pressedElementId != event.templateId)
        return;
    // Clearing the id makes a repeated finish event for the same press do nothing.
    _pressedElementId = 0;
    std::vector<MoveAndAlignAction::Entry> entries;
    // The same lock rule as during the drag, so that the action covers just the elements that
    // moved.
    for (const ElDataPtr &el : _selectedElements)
        if (!el->state.isLock || el->id == event.templateId)
            entries.push_back(moveEntry(el, event.offset));
    if (!entries.empty())
        pushAction(std::make_unique<MoveAndAlignAction>(std::move(entries)));
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
}

void EditCanvas::onScaleElementFinish(const ScaleElementFinishEvent &event)
{
    if (!isSelected(event.templateId) || !_scaleSnapshot || _scaleSnapshot->id != event.templateId)
        return;
    ElDataPtr element;
    for (const ElDataPtr &el : _selectedElements)
        if (el->id == event.templateId)
            element = el;
    // The snapshot is copied and then dropped, so one resize can be recorded only once.
    const ScaleStart s = *_scaleSnapshot;
    _scaleSnapshot.reset();
    const ScaleAction::Geometry before = s.geometry;
    const ScaleAction::Geometry after = ScaleAction::geometryOf(*element);
    // A resize that ends with the geometry it started with leaves no undo step.
    if ((before.x != after.x || before.y != after.y || before.width != after.width
                         || before.height != after.height)) {
        const bool code = element->type == ElementType::barcode || element->type == ElementType::qr;
        std::unique_ptr<IAction> action;
        if (code)
            action = std::make_unique<ScaleBarcodeAction>(element, before, after);
        else
            action = std::make_unique<ScaleAction>(element, before, after);
        pushAction(std::move(action));
        EventBusExt::getDefault().fire(ChangeTemplateTopMenuEvent(_templateSet.id));
        TemplateUtils::updateTextAndSerialAll(&_elements);
    }
}
