#pragma once

#include "model/ElData.h"

#include <QHash>
#include <unordered_map>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IAction;

// What an action's do or undo gives back.
struct ActionResult {
    bool success = true;
    IAction *action = nullptr;
};

// One undoable edit. The caller has already applied it when it is recorded; doAction
// applies it again (redo) and undoAction reverses it.
class IAction {
public:
    virtual ~IAction() = default;
    virtual ActionResult doAction() = 0;
    virtual ActionResult undoAction() = 0;
    virtual QString description() const = 0;
    // Whether doing or undoing it changes what a save stores; moving between data pages
    // does not.
    virtual bool changesTemplate() const { return true; }
    // Whether its after state is its before state: a typed value taken back to where it
    // began.
    virtual bool changesNothing() const { return false; }
    // Points the action at the elements of a reload (found by id); false when one of its
    // elements is gone, and the action can no longer run.
    using ElementLookup = std::function<ElDataPtr(qint64 id)>;
    virtual bool rebind(const ElementLookup &lookup) = 0;
    // Hands visit every element contents the action holds or can put back: a picture file
    // they name is still needed while the action is in a history.
    using ContentVisit = std::function<void(const ElContent &contents)>;
    virtual void visitContents(const ContentVisit &) const {}

protected:
    // Reals equal but for the trace of adding a step and taking it off again.
    static bool sameReal(double a, double b);
    // Styles that store the same, their reals compared so.
    static bool sameStyle(const ElStyle &a, const ElStyle &b);
    // Points one element at its reloaded self; false when it is gone.
    static bool rebindElement(ElDataPtr &element, const ElementLookup &lookup)
    {
        ElDataPtr now = lookup(element->id);
        if (!now)
            return false;
        element = std::move(now);
        return true;
    }
};

// The bounded undo and redo history of one open template, newest first.
class ActionStack {
public:
    static constexpr int kUndoLimit = 50;

    // Records an applied step; false when it changes nothing, which is no step at all: the
    // history stays as it was and nothing is told.
    bool push(std::unique_ptr<IAction> action);
    bool canUndo() const;
    bool canDo() const;
    std::optional<ActionResult> undoAction();
    std::optional<ActionResult> doAction();

    // Forgets the newest entry while it is applied and nothing was undone after it.
    void dropNewest();

    // Called after every push, undo and redo that changed the template, whoever made it.
    void setOnChange(std::function<void()> onChange) { _onChange = std::move(onChange); }

    // Forgets the whole history.
    void clear();
    // After a reload: rebinds every action to the new elements, or clears the history when
    // any of them refers to an element that is gone. True when the history was kept.
    bool rebind(const IAction::ElementLookup &lookup);
    void visitContents(const IAction::ContentVisit &visit) const;

    int size() const { return int(_actions.size()); }
    int cursor() const { return _cursor; }
    bool cursorApplied() const { return _cursorApplied; }
    const IAction *at(int index) const { return _actions[size_t(index)].get(); }

private:
    ActionResult runCursor(bool undo);
    void changed(bool changesTemplate, bool success) const;

    std::vector<std::unique_ptr<IAction>> _actions; // index 0 is the newest
    int _cursor = -1;
    bool _cursorApplied = false;
    std::function<void()> _onChange;
};

// The histories of the open templates, by template set id.
class ActionManager {
public:
    static ActionManager &instance();

    ActionStack *createActionStack(qint64 templateId);
    ActionStack *getActionStack(qint64 templateId) const;
    std::unique_ptr<ActionStack> removeActionStack(qint64 templateId);
    // The contents every open history holds.
    void visitContents(const IAction::ContentVisit &visit) const;

private:
    ActionManager() = default;
    std::unordered_map<qint64, std::unique_ptr<ActionStack>> _stacks;
};
