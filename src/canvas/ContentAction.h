#pragma once

#include "ActionStack.h"

#include <optional>

// A change of an element's contents (its parts, typed text or serial settings). Undo puts
// the contents before back, redo the contents after; a text's frame follows its text.
class ContentAction : public IAction {
public:
    // With a template id and a data page (edits on the canvas) each step turns that
    // canvas back to the page, so it shows the page's content again.
    ContentAction(ElDataPtr element, const ElContent &before, const ElContent &after,
                  std::optional<qint64> templateId = std::nullopt, std::optional<int> page = std::nullopt);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override { return QStringLiteral("修改内容"); }
    bool rebind(const ElementLookup &lookup) override;
    void visitContents(const ContentVisit &visit) const override;
    // The same text and parts on every data page; the parts' ids, new in every copy, aside.
    bool changesNothing() const override;

    const ElDataPtr &element() const { return _element; }

    // Gives the element the frame its contents need: a text's frame, a code's symbol size, a
    // picture's proportions. Every change of contents ends with it, typed in place or replayed.
    static void fitToContent(ElData &element);

private:
    void apply(const ElContent &source);
    ElDataPtr _element;
    ElContent _before;
    ElContent _after;
    std::optional<qint64> _templateId;
    std::optional<int> _page;
};
