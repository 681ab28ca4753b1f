#pragma once

#include <QPoint>
#include <QtGlobal>

class QMenu;
class QWidget;

// The right-click menu of an element on the canvas. Its entries act on the canvas's
// selection through the event bus; the menu itself changes nothing.
namespace ElementContextMenu {
// The menu for an element whose lock flag is isLocked, on the canvas of templateId.
QMenu *build(bool isLocked, qint64 templateId, QWidget *parent);
// Builds the menu and shows it at a global position; it deletes itself when closed.
void showMenuPop(bool isLocked, qint64 templateId, QWidget *parent, const QPoint &globalPosition);
} // namespace ElementContextMenu
