#pragma once

#include "ActionStack.h"

#include "model/events/EventBus.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

// The undo and redo buttons of one template tab. They follow the tab's history and run its
// undo and redo; the owner is called back after each so that it can rebuild.
class UndoWidget : public QWidget {
    Q_OBJECT
public:
    UndoWidget(ActionStack *stack, qint64 templateId, std::function<void()> onChanged, QWidget *parent = nullptr);

    QAbstractButton *undoButton() const { return _undo; }
    QAbstractButton *redoButton() const { return _redo; }
    // Reads the history's state again.
    void refresh();
    // Called before each step, while the history may still grow: an edit still open (text
    // being typed in place) is finished first, so that it is the step undone.
    void setBeforeStep(std::function<void()> beforeStep) { _beforeStep = std::move(beforeStep); }
    // The gap between the two buttons, which a narrow toolbar narrows with its own.
    void setGap(int gap);
    static constexpr int kGap = 25;

private:
    ActionStack *_stack;
    std::function<void()> _onChanged;
    std::function<void()> _beforeStep;
    QAbstractButton *_undo;
    QAbstractButton *_redo;
    EventSubscription _events;
};
