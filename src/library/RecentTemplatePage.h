#pragma once

#include "model/events/EventBus.h"
#include "storage/TemplateFile.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <QList>

class RecentTemplateListPage;

// "Recent": the ten sets of the library opened last, newest first, reloaded whenever the
// library changes or the home page's refresh asks for it.
class RecentTemplatePage : public KState {
    Q_OBJECT
public:
    explicit RecentTemplatePage(QWidget *parent = nullptr);

    PageLoadState loadState() const { return _loadState; }
    const QList<TemplateFile> &sets() const { return _sets; }
    RecentTemplateListPage *list() const { return _list; }
    bool loading() const { return _pending > 0; }
    void reload();

protected:
    void rebuild() override;

private:
    void initLoad();

    // Brief rows: a card shows only what they hold; its actions read the set whole.
    QList<TemplateFile> _sets;
    PageLoadState _loadState = PageLoadState::loading;
    int _pending = 0;
    PageLoadView *_view;
    RecentTemplateListPage *_list;
    EventSubscription _eventBus;
};
