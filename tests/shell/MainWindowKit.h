#pragma once

// What the tests of the main window share: input through the window, a template opened in a
// new tab, and the window closed after each test.
#include "model/TemplateSet.h"
#include "model/events/Events.h"
#include "shell/MainPage.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include "ThroughWindow.h"

#include <memory>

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

// Closes the dialogs and toasts a test left open, then the window itself.
inline void closeWindow(MainPage *&window)
{
    for (DialogLayer *d : DialogLayer::openDialogs())
        d->close();
    ToastBox::dismissAll();
    delete window;
    window = nullptr;
}
