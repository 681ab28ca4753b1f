#pragma once

// What the tests of the main window share: the event loop turned, a click delivered as the
// display delivers it, and a template opened in a new tab.
#include "model/TemplateSet.h"
#include "model/events/Events.h"
#include "shell/MainPage.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A click as the display delivers it: through the window to whatever lies under the
// pointer, the release to the widget that took the press, and the event loop turning in
// between, so that what the press set off is delivered before the release.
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

// A new set of one 50 by 30 mm label, opened as the create page opens it: the tab's editor.
inline TemplatePage *openTemplateTab(MainPage *window, qint64 id)
{
    TemplateSet set = TemplateSet::create(id, QStringLiteral("Shelf"), 400, 240, id, id);
    if (set.templates.empty())
        set.templates.push_back(Template::create(id, 400, 240, id, id));
    EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(set)));
    settle();
    return window->templatePage(window->currentIndex());
}
