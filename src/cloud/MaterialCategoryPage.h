#pragma once

#include "storage/ListGroupEntity.h"
#include "storage/MaterialEntity.h"
#include "ui/KState.h"

#include <QList>

#include <functional>

class CategoryTabRow;

// The base of the material pages: the material categories in a category row, starting on
// the category shown last, and the requests behind them. Replies that arrive after the page
// has closed still fill the run's caches but do not touch the page.
class MaterialCategoryPage : public KState {
    Q_OBJECT
public:
    const QList<ListGroupEntity> &groups() const { return _groups; }
    int currentIndex() const { return _currentIndex; }
    CategoryTabRow *tabRow() const { return _tabRow; }

protected:
    // The row is made hidden; the page places it and answers its changes.
    explicit MaterialCategoryPage(QWidget *parent);

    // The cached categories, or the service's.
    void onFirstInit() override;
    // Asks the service for the categories; they are cached for the run.
    void getMaterialGroups();
    // The categories, cached or just received: the base shows them in the row.
    virtual void setGroups(const QList<ListGroupEntity> &groups);
    // The service's categories arrived, before setGroups.
    virtual void groupsReceived() {}
    // A request failed; its message has been shown.
    // notice: the text key of what the failure notice says.
    virtual void requestFailed(const QString &notice) { (void)notice; }
    // The materials of the category at index, complete: the run's list at once, otherwise
    // the service's, cached under the category's id. onList runs only while that category
    // is still the current one.
    void loadCategory(int index, std::function<void(const QList<MaterialEntity> &list)> onList);

    QList<ListGroupEntity> _groups;
    int _currentIndex = 0;
    CategoryTabRow *_tabRow;
};
