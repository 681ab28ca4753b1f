#pragma once

// Input as the display delivers it: to the window, which hands a click to whatever lies
// under the pointer and a key to whatever has the keys.

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The release goes to the widget that took the press, and the event loop turns in between,
// so that what the press set off is delivered before the release.
inline void clickThroughWindow(QWidget *target, QPoint pos = {})
{
    if (pos.isNull())
        pos = target->rect().center();
    QWindow *window = target->window()->windowHandle();
    const QPoint at = target->mapTo(target->window(), pos);
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    settle();
    QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    settle();
}

inline void pressThroughWindow(QWidget *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    QTest::keyClick(window->windowHandle(), key, modifiers);
    settle();
}
