#pragma once

#include "ActionStack.h"

#include "model/ElData.h"

#include <vector>

// A change of the drawing order: each entry moves one element of the canvas's live list
// from one index to another, both taken on the list before the change.
class LayerChangeAction : public IAction {
public:
    struct LayerData {
        ElDataPtr element;
        int from = 0;
        int to = 0;
    };
    LayerChangeAction(std::vector<ElDataPtr> &containers, std::vector<LayerData> layers)
        : _containers(containers), _layers(std::move(layers)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;
    bool rebind(const ElementLookup &lookup) override;

private:
    // Applies the moves from one index to the other, in an order that keeps each index
    // pointing at its entry's element while the earlier entries move.
    void move(bool forward);
    std::vector<ElDataPtr> &_containers;
    std::vector<LayerData> _layers;
};
