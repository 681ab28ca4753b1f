#pragma once

#include "ActionStack.h"

#include "model/ElData.h"

#include <vector>

// Elements added to the canvas's live element list: undo takes them away, redo puts them
// back on top (a background at the bottom). Both tell the canvas which data page to show.
class AddAction : public IAction {
public:
    AddAction(std::vector<ElDataPtr> elements, std::vector<ElDataPtr> &containers, qint64 templateId,
              int pageBefore, int pageAfter);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;
    bool rebind(const ElementLookup &lookup) override;
    void visitContents(const ContentVisit &visit) const override;

    const std::vector<ElDataPtr> &elements() const { return _elements; }

    static void putBack(const std::vector<ElDataPtr> &elements, std::vector<ElDataPtr> &containers);
    static void takeAway(const std::vector<ElDataPtr> &elements, std::vector<ElDataPtr> &containers);

protected:
    // True while the elements are on the canvas (the state after do for an add).
    virtual bool presentWhenApplied() const { return true; }
    void showPage(int page) const;

    std::vector<ElDataPtr> _elements;
    std::vector<ElDataPtr> &_containers;
    qint64 _templateId;
    int _pageBefore, _pageAfter;
    bool _applied = true;
};

// Elements deleted from the canvas: the mirror of AddAction, made while the elements are
// still on the canvas. Undo puts each back at the layer it had, not on top.
class DeleteAction : public AddAction {
public:
    DeleteAction(std::vector<ElDataPtr> elements, std::vector<ElDataPtr> &containers, qint64 templateId,
                 int pageBefore, int pageAfter);

    ActionResult doAction() override;
    ActionResult undoAction() override;
    QString description() const override;

protected:
    bool presentWhenApplied() const override { return false; }

private:
    std::vector<std::pair<size_t, ElDataPtr>> layers() const;
    std::vector<size_t> _indexes; // each element's index before the delete
};
