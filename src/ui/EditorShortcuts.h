#pragma once

class QWidget;

// The one switch of the keyboard shortcuts of the main window and of the template editor
// pages. Text inputs turn it off while they are edited, so typed digits, arrow keys and
// shortcut keys reach them and not the canvas or the tabs; the window and the pages read it
// at every key.
inline bool editorShortcutsEnabled = true;

// Sets the flag and fires RefreshMainEvent so that the main window rebuilds with it.
void setEditorShortcutsEnabled(bool enabled);

// Whether a shortcut of the window or of an editor page may act now: the switch is on and no
// text input has the keys. An input that took the keys without a press (by Tab) has not
// turned the switch off, and still keeps them.
bool shortcutsAct();

// An editable text field, text box, editable combo box or number box.
bool isTextInput(const QWidget *w);
