#pragma once

#include "ActionStack.h"

#include "model/ElSize.h"

#include <QPointF>

#include <vector>

// A move of one or more elements by their own offsets (a drag, or align and distribute).
class MoveAndAlignAction : public IAction {
public:
    struct Entry {
        ElDataPtr element;
        QPointF offset;
    };
    explicit MoveAndAlignAction(std::vector<Entry> entries) : _entries(std::move(entries)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("移动元素"); }
    bool rebind(const ElementLookup &lookup) override;

private:
    void moveBy(double sign);
    std::vector<Entry> _entries;
};

// A resize by a handle: the frame and the code bar width before and after.
class ScaleAction : public IAction {
public:
    struct Geometry {
        double x = 0, y = 0, width = 0, height = 0;
        double barWidth = 0;
    };
    ScaleAction(ElDataPtr element, Geometry before, Geometry after)
        : _element(std::move(element)), _before(before), _after(after) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("缩放元素"); }
    bool rebind(const ElementLookup &lookup) override;

    static Geometry geometryOf(const ElData &element);

private:
    void apply(const Geometry &g);
    ElDataPtr _element;
    Geometry _before, _after;
};
