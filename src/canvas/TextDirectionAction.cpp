#include "TextDirectionAction.h"
#include "CanvasUnits.h"

#include "elements/ElementView.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

namespace {

void dropTextLayouts(ElData &e)
{
    if (auto *text = e.styleAs<ElTextStyle>())
        text->dropLayouts();
}

} // namespace

void TextDirectionAction::apply(const ElTextStyle &style, ElSize size)
{
    if (!_element)
        return;
    _element->style->copyStyle(style);
    dropTextLayouts(*_element);
    _element->frame.width = size.width;
    _element->frame.height = size.height;
}

ActionResult TextDirectionAction::doAction()
{
    apply(_after, _sizeAfter);
    return {true, this};
}

ActionResult TextDirectionAction::undoAction()
{
    apply(_before, _sizeBefore);
    return {true, this};
}

bool TextDirectionAction::rebind(const ElementLookup &lookup)
{
    return !_element || rebindElement(_element, lookup);
}

void TextEntryAttributesAction::apply(const ElStyle &style)
{
    CanvasUnits units;
    if (_selectedElement) {
        _selectedElement->style->copyStyle(style);
        dropTextLayouts(*_selectedElement);
    }
    if (_element && _element != _selectedElement) {
        _element->style->copyStyle(style);
        dropTextLayouts(*_element);
    }
    if (_selectedElement)
        ElWidget::setElTextWidgetSize(*_selectedElement);
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
}

ActionResult TextEntryAttributesAction::doAction()
{
    apply(*_after);
    return {true, this};
}

ActionResult TextEntryAttributesAction::undoAction()
{
    apply(*_before);
    if (_element && _element != _selectedElement) {
        _element->frame.width = _sizeBefore.width;
        _element->frame.height = _sizeBefore.height;
    }
    return {true, this};
}

bool TextEntryAttributesAction::rebind(const ElementLookup &lookup)
{
    return (!_element || rebindElement(_element, lookup)) &&
           (!_selectedElement || rebindElement(_selectedElement, lookup));
}
