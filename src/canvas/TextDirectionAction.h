#pragma once

#include "ActionStack.h"

#include "model/ElSize.h"
#include "model/ElTextStyle.h"

// A change of a text's direction, column order or arc angle: the style and the frame size
// before and after. Replaying puts both back as they were; no layout runs, so undo gives
// the exact size the text had.
class TextDirectionAction : public IAction {
public:
    TextDirectionAction(ElDataPtr element, const ElTextStyle &before, const ElTextStyle &after, ElSize sizeBefore,
                        ElSize sizeAfter)
        : _element(std::move(element)), _before(before), _after(after), _sizeBefore(sizeBefore),
          _sizeAfter(sizeAfter) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("修改文字方向"); }
    bool rebind(const ElementLookup &lookup) override;

private:
    void apply(const ElTextStyle &style, ElSize size);
    ElDataPtr _element;
    ElTextStyle _before, _after;
    ElSize _sizeBefore, _sizeAfter;
};

// A text attribute change of a text entry: copied into the text entry and into the element
// being edited in place, whose editor then reads its text and size again.
class TextEntryAttributesAction : public IAction {
public:
    // sizeBefore: the edited element's size as the change began; undo gives it back.
    TextEntryAttributesAction(ElDataPtr element, ElDataPtr selectedElement, const ElTextStyle &before,
                              const ElTextStyle &after, ElSize sizeBefore)
        : _element(std::move(element)), _selectedElement(std::move(selectedElement)), _before(before.clone()),
          _after(after.clone()), _sizeBefore(sizeBefore) {}

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("修改输入框属性"); }
    bool rebind(const ElementLookup &lookup) override;
    bool changesNothing() const override { return sameStyle(*_before, *_after); }

private:
    void apply(const ElStyle &style);
    ElDataPtr _element;
    ElDataPtr _selectedElement;
    std::unique_ptr<ElStyle> _before, _after;
    ElSize _sizeBefore;
};
