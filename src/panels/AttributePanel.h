#pragma once

#include "EditBottomMenuParent.h"

#include <QWidget>

#include <memory>

class IAction;
class NumberPickerBase;
class QLineEdit;
class TypedValueAction;

// One panel of the attribute column. The frame hands it its latest data; the panel shows
// the one selected element and changes it through undoable actions.
class AttributePanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Takes the frame's latest data and shows the selected element again.
    void setHolder(std::shared_ptr<const EditBottomMenuParent> holder);
    const EditBottomMenuParent *holder() const { return _holder.get(); }
    virtual void rebuild() = 0;

protected:
    // The selected element when a change may still be applied to it, else null: a change
    // that arrives after the selection moved is dropped rather than applied unrecorded.
    ElDataPtr liveElement();
    // Records an applied change on the tab's history and tells its undo buttons; with
    // topMenu the editor page's bars follow as well.
    void pushAction(std::unique_ptr<IAction> action, bool topMenu = false);
    // The same, telling the editor page's bars first and the undo buttons after.
    void pushActionTopMenuFirst(std::unique_ptr<IAction> action);

    // The values a number field delivers while it keeps the focus are one typed value and
    // one entry of the history: a new focus, an arrow press or any other entry ends it.
    void watchTyping(NumberPickerBase *field);
    void watchTyping(QLineEdit *field);
    // A value that does not come from typing (a preset picked) is an entry of its own.
    void endTyping() { _typing = {}; }
    // Whether the field's earlier values are still the newest applied entry, for element:
    // the panel then builds the next change from the state it kept before the first one.
    bool typingOpen(const NumberPickerBase *field, const ElData &element) const;
    bool typingOpen(const QLineEdit *field, const ElData &element) const;
    // Which of the editor page's bars hear of a recorded change, and when: after the undo
    // buttons or before them.
    enum class TopMenu { none, after, first };
    // Records a change of the field: it replaces the open typed entry or starts one.
    void pushTyped(const NumberPickerBase *field, const ElData &element, std::unique_ptr<IAction> change,
                   TopMenu topMenu = TopMenu::none);
    void pushTyped(const QLineEdit *field, const ElData &element, std::unique_ptr<IAction> change,
                   TopMenu topMenu = TopMenu::none);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The frame's refresh: the canvas redraws and every panel shows the element again.
    void refreshFrame();
    // A change that records no history still leaves the tab with something to save.
    void markTabChanged() const;

    std::shared_ptr<const EditBottomMenuParent> _holder;
    ElDataPtr _element; // the element shown since the last rebuild

private:
    struct Typing {
        const QLineEdit *field = nullptr;
        qint64 elementId = 0;
        const ActionStack *stack = nullptr;
        TypedValueAction *entry = nullptr; // owned by the stack; checked before each use
        bool leaving = false;              // the field is losing the focus
    };
    Typing _typing;
};

namespace AttributePanels {
// A new panel of that name, or null for a name no panel answers to yet.
AttributePanel *create(const QString &name, QWidget *parent);
} // namespace AttributePanels
