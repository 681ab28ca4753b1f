#include "ActionStack.h"

#include "model/ElStyle.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

bool IAction::sameReal(double a, double b)
{
    constexpr double kTrace = 1e-9;
    return std::abs(a - b) <= kTrace * std::max({1.0, std::abs(a), std::abs(b)});
}

bool IAction::sameStyle(const ElStyle &a, const ElStyle &b)
{
    const QString first = a.toStyle(), second = b.toStyle();
    if (first == second)
        return true;
    static const QRegularExpression separators(QStringLiteral("[;:,]"));
    const QStringList x = first.split(separators), y = second.split(separators);
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        if (x[i] == y[i])
            continue;
        bool realX = false, realY = false;
        const double u = x[i].toDouble(&realX), v = y[i].toDouble(&realY);
        if (!realX || !realY || !sameReal(u, v))
            return false;
    }
    return true;
}

bool ActionStack::push(std::unique_ptr<IAction> action)
{
    // A value picked or typed again, an edit left as it began: nothing to undo, nothing to save.
    if (action->changesNothing())
        return false;
    qDebug().noquote() << QStringLiteral("push Action: ") + action->description();
    if (!_actions.empty()) {
        // Undone entries go: those before the cursor, and the cursor's own when undone.
        const int drop = _cursorApplied ? _cursor : _cursor + 1;
        _actions.erase(_actions.begin(), _actions.begin() + std::min<int>(drop, int(_actions.size())));
    }
    _actions.insert(_actions.begin(), std::move(action));
    if (int(_actions.size()) > kUndoLimit)
        _actions.pop_back();
    _cursor = 0;
    _cursorApplied = true;
    changed(_actions.front()->changesTemplate(), true);
    return true;
}

ActionResult ActionStack::runCursor(bool undo)
{
    IAction &action = *_actions[size_t(_cursor)];
    // Asked first: a step may reload the canvas, which can clear the history under it.
    const bool changes = action.changesTemplate();
    const ActionResult result = undo ? action.undoAction() : action.doAction();
    changed(changes, result.success);
    return result;
}

void ActionStack::changed(bool changesTemplate, bool success) const
{
    if (success && changesTemplate && _onChange)
        _onChange();
}

bool ActionStack::canUndo() const
{
    return !_actions.empty() && (_cursor < int(_actions.size()) - 1 || _cursorApplied);
}

bool ActionStack::canDo() const
{
    return !_actions.empty() && (_cursor > 0 || !_cursorApplied);
}

std::optional<ActionResult> ActionStack::undoAction()
{
    if (!canUndo())
        return std::nullopt;
    if (!_cursorApplied)
        ++_cursor;
    _cursorApplied = false;
    return runCursor(true);
}

std::optional<ActionResult> ActionStack::doAction()
{
    if (!canDo())
        return std::nullopt;
    if (_cursorApplied)
        --_cursor;
    _cursorApplied = true;
    return runCursor(false);
}

void ActionStack::dropNewest()
{
    if (_actions.empty() || _cursor != 0 || !_cursorApplied)
        return;
    _actions.erase(_actions.begin());
    // Every entry left was applied: a push drops the undone ones.
    _cursor = _actions.empty() ? -1 : 0;
    _cursorApplied = !_actions.empty();
}

void ActionStack::clear()
{
    _actions.clear();
    _cursor = -1;
    _cursorApplied = false;
}

bool ActionStack::rebind(const IAction::ElementLookup &lookup)
{
    for (const auto &action : _actions) {
        if (!action->rebind(lookup)) {
            clear();
            return false;
        }
    }
    return true;
}

void ActionStack::visitContents(const IAction::ContentVisit &visit) const
{
    for (const auto &action : _actions)
        action->visitContents(visit);
}

void ActionManager::visitContents(const IAction::ContentVisit &visit) const
{
    for (const auto &[id, stack] : _stacks)
        stack->visitContents(visit);
}

ActionManager &ActionManager::instance()
{
    static ActionManager manager;
    return manager;
}

ActionStack *ActionManager::createActionStack(qint64 templateId)
{
    auto &slot = _stacks[templateId];
    slot = std::make_unique<ActionStack>();
    return slot.get();
}

ActionStack *ActionManager::getActionStack(qint64 templateId) const
{
    const auto it = _stacks.find(templateId);
    return it == _stacks.end() ? nullptr : it->second.get();
}

std::unique_ptr<ActionStack> ActionManager::removeActionStack(qint64 templateId)
{
    const auto it = _stacks.find(templateId);
    if (it == _stacks.end())
        return nullptr;
    auto stack = std::move(it->second);
    _stacks.erase(it);
    return stack;
}
