// The drawing order of the selection (front, back, one forward, one backward) and the
// element context menu that offers it.
#include "EditCanvas.h"

#include "LayerChangeAction.h"

#include "elements/EditorFlags.h"
#include "elements/ElementContextMenu.h"
#include "model/events/Events.h"

#include <algorithm>

void EditCanvas::onChangeElementLayer(const ChangeElementLayerEvent &event)
{
    if (_selectedElements.empty())
        return;
    const std::optional<ActionResult> result = handleLayerChange(event.action);
    if (!result || !result->action)
        return;
    showElement();
    // The page judges its layer buttons from the element order it was last told.
    fireMenuPage();
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
}

std::optional<ActionResult> EditCanvas::handleLayerChange(LayerAction action)
{
    // The selection in drawing order, bottom first, with each element's index.
    std::vector<std::pair<ElDataPtr, int>> selected;
    for (int i = 0; i < int(_elements.size()); ++i)
        if (isSelected(_elements[size_t(i)]->id) && _elements[size_t(i)]->type != ElementType::background)
            selected.emplace_back(_elements[size_t(i)], i);
    if (selected.empty())
        return std::nullopt;
    const int n = int(_elements.size());
    const int b = int(std::count_if(_elements.begin(), _elements.end(),
                                    [](const ElDataPtr &el) { return el->type == ElementType::background; }));
    const auto isBackground = [this](int index) {
        return index < 0 || _elements[size_t(index)]->type == ElementType::background;
    };
    std::vector<LayerChangeAction::LayerData> moves(selected.size());
    const int count = int(selected.size());
    for (int k = 0; k < count; ++k) {
        // front and forward take the selection from the top down, back and backward from the bottom up.
        const bool topDown = action == LayerAction::front || action == LayerAction::forward;
        const int at = topDown ? count - 1 - k : k;
        const auto &[element, i] = selected[size_t(at)];
        int to = i;
        switch (action) {
        case LayerAction::front: to = std::max(i, n - 1 - k); break;
        case LayerAction::back: to = std::min(i, b + k); break;
        case LayerAction::forward: to = i < n - 1 - k ? i + 1 : i; break;
        case LayerAction::backward: to = isBackground(i - 1 - k) ? i : i - 1; break;
        }
        moves[size_t(at)] = {element, i, to};
    }
    auto layerChange = std::make_unique<LayerChangeAction>(_elements, std::move(moves));
    const ActionResult result = layerChange->doAction();
    pushAction(std::move(layerChange));
    return result;
}

void EditCanvas::showContextMenu(const ElDataPtr &element)
{
    // The background page keeps the elements still, but a line's menu stays: it is how a
    // line there is turned or deleted.
    if (!element || element->type == ElementType::textEntry || element->type == ElementType::background
        || (EditorFlags::backgroundPageOpen && element->type != ElementType::line))
        return;
    ElementContextMenu::showMenuPop(element->state.isLock, _templateSet.id, this, _lastReleaseGlobal.toPoint());
}
