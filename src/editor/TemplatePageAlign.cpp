// The editor page's tool column: align and distribute the selection on the page itself,
// each as one undoable move, and ask the canvas to reorder the selection's layers.
#include "TemplatePage.h"

#include "AlignColumn.h"
#include "AlignDistribute.h"

#include "canvas/ElementActions.h"
#include "model/events/Events.h"

#include <QHash>

AlignColumn *TemplatePage::buildAlignColumn()
{
    const auto align = [this](Aligning a) { return [this, a] { scaleAlign(a, *_selectedElements); }; };
    const auto spread = [this](Equally e) { return [this, e] { getEqually(*_selectedElements, e); }; };
    const auto layer = [this](LayerAction a) { return [this, a] { changeLayer(a); }; };
    const auto atLeast = [this](int n) { return [this, n] { return _selectedElements->size() >= n; }; };
    const auto layerHolds = [this](LayerAction a) { return [this, a] { return showChangeLayer(a); }; };
    std::vector<AlignColumn::Tool> tools{
        {QStringLiteral("alignLeft"), QStringLiteral("ico_aligning_left.png"), atLeast(1), align(Aligning::left)},
        {QStringLiteral("centerH"), QStringLiteral("ico_aligning_center.png"), atLeast(1),
         align(Aligning::centerHorizontal)},
        {QStringLiteral("alignRight"), QStringLiteral("ico_aligning_right.png"), atLeast(1), align(Aligning::right)},
        {QStringLiteral("alignTop"), QStringLiteral("ico_aligning_top.png"), atLeast(1), align(Aligning::top)},
        {QStringLiteral("centerV"), QStringLiteral("ico_aligning_middle.png"), atLeast(1),
         align(Aligning::centerVertical)},
        {QStringLiteral("alignBottom"), QStringLiteral("ico_aligning_bottom.png"), atLeast(1), align(Aligning::bottom)},
        {QStringLiteral("equalH"), QStringLiteral("ico_equally_center.png"), atLeast(3), spread(Equally::horizontal)},
        {QStringLiteral("equalV"), QStringLiteral("ico_equally_middle.png"), atLeast(3), spread(Equally::vertical)},
        {QStringLiteral("layerFront"), QStringLiteral("ico_layer_front.png"), layerHolds(LayerAction::front),
         layer(LayerAction::front), true},
        {QStringLiteral("layerBack"), QStringLiteral("ico_layer_back.png"), layerHolds(LayerAction::back),
         layer(LayerAction::back)},
        {QStringLiteral("layerForward"), QStringLiteral("ico_layer_forward.png"), layerHolds(LayerAction::forward),
         layer(LayerAction::forward)},
        {QStringLiteral("layerBackward"), QStringLiteral("ico_layer_backward.png"), layerHolds(LayerAction::backward),
         layer(LayerAction::backward)},
    };
    return new AlignColumn(std::move(tools), this);
}

void TemplatePage::scaleAlign(Aligning aligning, const QList<ElDataPtr> &elements)
{
    if (elements.isEmpty())
        return;
    const double reference = TemplateUtils::getCoordinates(elements, aligning, _templateSet.id);
    std::vector<MoveAndAlignAction::Entry> entries;
    for (const ElDataPtr &el : elements) {
        const MoveAndAlignAction::Place before = MoveAndAlignAction::Place::of(*el);
        el->frame.scaleAligning(aligning, reference, TemplateUtils::movingLineStyle(*el));
        // Every selected element has an entry, one that did not move too.
        entries.push_back({el, QPointF(el->frame.x, el->frame.y) - before.corner, before});
    }
    recordArrangement(std::move(entries));
}

void TemplatePage::getEqually(const QList<ElDataPtr> &elements, Equally equally)
{
    if (elements.isEmpty())
        return;
    QHash<qint64, MoveAndAlignAction::Place> before;
    for (const ElDataPtr &el : elements)
        before.insert(el->id, MoveAndAlignAction::Place::of(*el));
    TemplateUtils::getEqually(elements, equally);
    std::vector<MoveAndAlignAction::Entry> entries;
    for (const ElDataPtr &el : elements) {
        const MoveAndAlignAction::Place from = before.value(el->id);
        entries.push_back({el, QPointF(el->frame.x, el->frame.y) - from.corner, from});
    }
    recordArrangement(std::move(entries));
}

void TemplatePage::recordArrangement(std::vector<MoveAndAlignAction::Entry> entries)
{
    // A later drag starts from where the elements now stand.
    for (const MoveAndAlignAction::Entry &e : entries) {
        e.element->frame.originX = e.element->frame.x;
        e.element->frame.originY = e.element->frame.y;
    }
    _mActionStack->push(std::make_unique<MoveAndAlignAction>(std::move(entries)));
    // The canvas draws the moved frames; the tab is marked as changed like after a drag.
    EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    rebuild();
}

bool TemplatePage::showChangeLayer(LayerAction action) const
{
    if (!_allElements)
        return false;
    const std::vector<ElDataPtr> &all = *_allElements;
    const int n = int(_selectedElements->size());
    const int length = int(all.size());
    if (n == 0 || n == length)
        return false;
    // The canvas keeps its backgrounds at the bottom; nothing goes below them.
    int backgrounds = 0;
    while (backgrounds < length && all[size_t(backgrounds)]->type == ElementType::background)
        ++backgrounds;
    bool holds = false;
    for (const ElDataPtr &el : *_selectedElements) {
        const auto found = std::find(all.begin(), all.end(), el);
        if (found == all.end())
            return false;
        const int p = int(found - all.begin());
        if (action == LayerAction::front || action == LayerAction::forward)
            holds = holds || p < length - n;
        else
            holds = holds || p >= backgrounds + n;
    }
    return holds;
}

void TemplatePage::changeLayer(LayerAction action)
{
    if (!showChangeLayer(action))
        return;
    EventBusExt::getDefault().fire(ChangeElementLayerEvent(action, _templateSet.id));
    rebuild();
}
