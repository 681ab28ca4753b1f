#include "LayerChangeAction.h"

#include <QDebug>

#include <algorithm>

void LayerChangeAction::move(bool forward)
{
    auto src = [forward](const LayerData &l) { return forward ? l.from : l.to; };
    auto dst = [forward](const LayerData &l) { return forward ? l.to : l.from; };
    std::vector<LayerData> order = _layers;
    const auto moving = std::find_if(order.begin(), order.end(), [](const LayerData &l) { return l.from != l.to; });
    if (moving != order.end()) {
        // Towards the top the highest target goes first; towards the bottom the lowest.
        const bool up = src(*moving) < dst(*moving);
        std::stable_sort(order.begin(), order.end(), [&](const LayerData &a, const LayerData &b) {
            return up ? dst(a) > dst(b) : dst(a) < dst(b);
        });
    }
    for (const LayerData &l : order) {
        const int from = src(l), to = dst(l);
        const int n = int(_containers.size());
        if (std::find(_containers.begin(), _containers.end(), l.element) == _containers.end() || to >= n || from >= n
            || from < 0 || to < 0)
            continue;
        _containers.erase(_containers.begin() + from);
        _containers.insert(_containers.begin() + to, l.element);
        if (!forward)
            qDebug().noquote() << QStringLiteral("LayerChangeAction undoAction: index=%1").arg(l.from);
    }
}

ActionResult LayerChangeAction::doAction()
{
    move(true);
    return {true, this};
}

ActionResult LayerChangeAction::undoAction()
{
    move(false);
    return {true, this};
}

QString LayerChangeAction::description() const
{
    return QStringLiteral("LayerChangeAction=> layers=%1").arg(_layers.size());
}

bool LayerChangeAction::rebind(const ElementLookup &lookup)
{
    for (LayerData &l : _layers) {
        ElDataPtr now = lookup(l.element->id);
        if (!now)
            return false;
        l.element = std::move(now);
    }
    return true;
}
