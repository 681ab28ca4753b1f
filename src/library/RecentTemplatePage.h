#pragma once

#include "model/TemplateSet.h"
#include "model/events/EventBus.h"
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
    const QList<TemplateSet> &sets() const { return _sets; }
    RecentTemplateListPage *list() const { return _list; }
    bool loading() const { return _pending > 0; }
    void reload();

protected:
    void rebuild() override;

private:
    void initLoad();

    QList<TemplateSet> _sets;
    PageLoadState _loadState = PageLoadState::loading;
    int _pending = 0;
    PageLoadView *_view;
    RecentTemplateListPage *_list;
    EventSubscription _eventBus;
};
