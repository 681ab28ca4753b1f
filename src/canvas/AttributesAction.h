#pragma once

#include "ActionStack.h"

#include "model/ElStyle.h"

#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

// A change of one element's style, kept as copies of the style before and after. Replaying
// a copy also derives the element's geometry again from the style now in force: a text's
// frame, a code's size, a line's frame from its end points.
class AttributesAction : public IAction {
public:
    // The copies are taken here; the caller's objects stay its own.
    AttributesAction(ElDataPtr element, const ElStyle &before, const ElStyle &after);
    // With the frames the change went from and to as well: for a change whose size the style
    // does not give back (a shape's kind or outline width), undo and redo restore it too.
    AttributesAction(ElDataPtr element, const ElStyle &before, const ElStyle &after, const QRectF &frameBefore,
                     const QRectF &frameAfter);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("修改属性"); }
    bool rebind(const ElementLookup &lookup) override;
    bool changesNothing() const override { return sameStyle(*_before, *_after) && _frameBefore == _frameAfter; }

    const ElDataPtr &element() const { return _element; }

    // Copies target into the element's style and derives its geometry; other is the style
    // the element leaves (a code's frame moves by the difference of their text settings).
    static void apply(ElData &element, const ElStyle &target, const ElStyle &other);
    // Moves a code's text bands (b thick) from one text position to another: each band
    // added or removed grows or shrinks the side across the bars, and one on the frame's
    // top or left edge moves the frame too, so the bars keep their place on the label.
    static void moveTextBands(ElFrame &frame, int from, int to, int rotation, double b);

private:
    void applyFrame(const std::optional<QRectF> &frame) const;
    ElDataPtr _element;
    std::unique_ptr<ElStyle> _before;
    std::unique_ptr<ElStyle> _after;
    std::optional<QRectF> _frameBefore, _frameAfter;
};

// One element's part of a change made to several elements at once.
struct AttributesData {
    ElDataPtr element;
    std::shared_ptr<const ElStyle> before;
    std::shared_ptr<const ElStyle> after;
};

// A style change of several elements, undone and redone as one entry.
class ElementsAttributesAction : public IAction {
public:
    explicit ElementsAttributesAction(std::vector<AttributesData> elements) : _elements(std::move(elements)) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("批量修改属性"); }
    bool rebind(const ElementLookup &lookup) override;
    bool changesNothing() const override;

    const std::vector<AttributesData> &elements() const { return _elements; }

private:
    std::vector<AttributesData> _elements;
};
