#pragma once

// What the tests of the main window share: input through the window, and a template opened
// in a new tab.
#include "model/TemplateSet.h"
#include "model/events/Events.h"
#include "shell/MainPage.h"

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
