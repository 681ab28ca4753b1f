#include "EditorShortcuts.h"

#include "KeyboardState.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

bool isTextInput(const QWidget *w)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(w))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(w))
        return !text->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(w))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(w) != nullptr;
}

void setEditorShortcutsEnabled(bool enabled)
{
    editorShortcutsEnabled = enabled;
    EventBusExt::getDefault().fire(RefreshMainEvent{});
}

bool shortcutsAct() { return editorShortcutsEnabled && !isTextInput(keyboardFocusWidget()); }
