// Which elements are selected, their views, and elements added from the palette.
#include "EditCanvas.h"

#include "AddElementAction.h"
#include "CanvasUnits.h"
#include "ElementActions.h"

#include "elements/ElDataFactory.h"
#include "elements/EditorFlags.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <algorithm>

void EditCanvas::showElement()
{
    CanvasUnits units;
    _pressedView = nullptr;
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
    _firstBuild = false;
    update();
}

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

bool EditCanvas::isSelected(qint64 id) const
{
    return std::any_of(_selectedElements.begin(), _selectedElements.end(),
                       [id](const ElDataPtr &el) { return el->id == id; });
}

void EditCanvas::handleElementSelect(const ElDataPtr &element)
{
    if (!element || element->type != ElementType::textEntry)
        setShowElement();
    const bool selectable = element && element->type != ElementType::background;
    if (!selectable) {
        if (_singleSelectMode || !element) {
            for (const ElDataPtr &el : _selectedElements)
                el->state.isSelected = false;
            _selectedElements.clear();
            _currentElement.reset();
        }
        EditorFlags::selectionChangedOnPress = true;
    } else if (_singleSelectMode) {
        for (const ElDataPtr &el : _selectedElements)
            el->state.isSelected = false;
        element->state.isSelected = true;
        _selectedElements = {element};
        _currentElement = element;
        EditorFlags::selectionChangedOnPress = true;
    } else if (isSelected(element->id)) {
        EditorFlags::selectionChangedOnPress = false;
    } else {
        element->state.isSelected = true;
        _selectedElements.push_back(element);
        _currentElement = _selectedElements.size() == 1 ? element : nullptr;
        EditorFlags::selectionChangedOnPress = true;
    }
    if (_loaded)
        EventBusExt::getDefault().fire(ChangeMenuPageEvent(QList<ElDataPtr>(_selectedElements.begin(),
                                                                            _selectedElements.end()),
                                                           QList<ElDataPtr>(_elements.begin(), _elements.end()),
                                                           _templateSet.id, _originX, _originY));
    update();
}

void EditCanvas::handleDragNotification(const DragViewNotification &n)
{
    if (n.kind == DragViewNotification::Kind::move) {
        for (const ElDataPtr &el : _selectedElements) {
            if (el == n.data || el->state.isLock)
                continue;
            el->frame.x += n.offset.x();
            el->frame.y += n.offset.y();
            el->frame.originX += n.offset.x();
            el->frame.originY += n.offset.y();
            if (auto *line = el->styleAs<ElLineStyle>(); line && el->type == ElementType::line)
                line->moveEndPoints(n.offset.x(), n.offset.y());
        }
        EventBusExt::getDefault().fire(RefreshElementSizeEvent());
    }
    update();
}

void EditCanvas::addElement(ElementType type)
{
    // A little inside the label, so the new element's handles are all in view.
    const double mm = ScreenUtils::mm1OrDefault();
    const double x = _originX + 2 * mm;
    const double y = _originY + 2 * mm;
    ElDataPtr element;
    switch (type) {
    case ElementType::text: element = ElDataFactory::text(x, y); break;
    case ElementType::barcode: element = ElDataFactory::barcode(x, y); break;
    case ElementType::qr: element = ElDataFactory::qr(x, y); break;
    case ElementType::date: element = ElDataFactory::date(x, y); break;
    case ElementType::line: element = ElDataFactory::line(x, y); break;
    case ElementType::shape: element = ElDataFactory::shape(x, y); break;
    case ElementType::table: element = ElDataFactory::table(x, y); break;
    default: return;
    }
    int top = 0;
    for (const ElDataPtr &el : _elements)
        top = std::max(top, el->frame.zOrder);
    element->frame.zOrder = top + 1;
    setElementPresent(element, true);
    if (_actionStack) {
        _actionStack->push(std::make_unique<AddElementAction>(
            element, [this](const ElDataPtr &el, bool present) { setElementPresent(el, present); }));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
}

void EditCanvas::setElementPresent(const ElDataPtr &element, bool present)
{
    const auto at = std::find(_elements.begin(), _elements.end(), element);
    if (present && at == _elements.end())
        _elements.push_back(element);
    else if (!present && at != _elements.end())
        _elements.erase(at);
    showElement();
    handleElementSelect(present ? element : nullptr);
}

// ---- end of a drag ----

void EditCanvas::onMoveElementFinish(const MoveElementFinishEvent &event)
{
    // The finish events carry the element's id in place of a template id.
    if (!isSelected(event.templateId))
        return;
    std::vector<MoveAndAlignAction::Entry> entries;
    for (const ElDataPtr &el : _selectedElements)
        if (!el->state.isLock || el->id == event.templateId)
            entries.push_back({el, event.offset});
    if (_actionStack) {
        _actionStack->push(std::make_unique<MoveAndAlignAction>(std::move(entries)));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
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
    const ScaleStart s = *_scaleSnapshot;
    _scaleSnapshot.reset();
    const ScaleAction::Geometry before{s.x, s.y, s.width, s.height, s.barWidth};
    const ScaleAction::Geometry after = ScaleAction::geometryOf(*element);
    if (_actionStack && (before.x != after.x || before.y != after.y || before.width != after.width
                         || before.height != after.height)) {
        _actionStack->push(std::make_unique<ScaleAction>(element, before, after));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
}
