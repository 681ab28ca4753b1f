#pragma once

#include "ActionStack.h"

#include "model/ElSize.h"
#include "model/ElStyle.h"

#include <QLineF>
#include <QList>
#include <QPointF>

#include <memory>
#include <optional>

#include <vector>

// A move of one or more elements by their own offsets (a drag, or align and distribute).
// Undo and redo put each element back at the very place it stood, not at a sum of offsets,
// so that no rounding of the arithmetic remains on the label.
class MoveAndAlignAction : public IAction {
public:
    // Where an element stands: its frame's corner and, for a line, its end points.
    struct Place {
        QPointF corner;
        QLineF ends;
        static Place of(const ElData &element);
        void putOn(ElData &element) const;
    };
    struct Entry {
        ElDataPtr element;
        QPointF offset;
        // Where it stood before the move; without it, worked out back from the offset.
        std::optional<Place> before = std::nullopt;
    };
    // Made after the move: where the elements stand now is where a redo puts them.
    explicit MoveAndAlignAction(std::vector<Entry> entries);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("移动元素"); }
    bool rebind(const ElementLookup &lookup) override;

private:
    struct Move {
        ElDataPtr element;
        Place before, after;
    };
    std::vector<Move> _moves;
};

// A resize by a handle: the frame and the code bar width before and after.
class ScaleAction : public IAction {
public:
    struct Geometry {
        double x = 0, y = 0, width = 0, height = 0;
        double barWidth = 0;
        double moduleHeight = 0; // a 2D code's row height, which a PDF417 resize refits
        // A table's grid, kept as it was: refitting it to the old frame would not give back
        // sizes that the 3 and 100 mm limits cut.
        QList<double> colWidths, rowHeights;
    };
    ScaleAction(ElDataPtr element, Geometry before, Geometry after)
        : _element(std::move(element)), _before(before), _after(after) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("缩放元素"); }
    bool rebind(const ElementLookup &lookup) override;
    bool changesNothing() const override;

    static Geometry geometryOf(const ElData &element);

protected:
    const ElDataPtr &element() const { return _element; }
    const Geometry &before() const { return _before; }
    const Geometry &after() const { return _after; }

private:
    void apply(const Geometry &g);
    ElDataPtr _element;
    Geometry _before, _after;
};

// Quarter turns of the selection; text entries stay upright.
class RotateAction : public IAction {
public:
    RotateAction(std::vector<ElDataPtr> elements, int rotation)
        : _elements(std::move(elements)), _rotation(rotation) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;
    bool rebind(const ElementLookup &lookup) override;

private:
    // Where each element was before the turn: undo puts that back exactly, where turning
    // back about the centre could leave a rounding trace.
    struct Before {
        ElFrame frame;
        int rotation = 0;
        std::optional<QLineF> line;
    };
    std::vector<ElDataPtr> _elements;
    int _rotation;
    std::vector<Before> _before;
};

// The lock flags of the selection before and after a lock or unlock.
class LockedAction : public IAction {
public:
    struct Locked {
        ElDataPtr element;
        bool before = false;
        bool after = false;
    };
    explicit LockedAction(std::vector<Locked> elements) : _elements(std::move(elements)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;
    bool rebind(const ElementLookup &lookup) override;

private:
    std::vector<Locked> _elements;
};

// A resize by a handle of a 1D or 2D code: the frame and the module width together; a
// PDF417 code also takes the row height its new height gives.
class ScaleBarcodeAction : public ScaleAction {
public:
    using ScaleAction::ScaleAction;

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;

private:
    void fitModuleHeight();
};
