#pragma once

#include "TemplateCardGrid.h"

#include "model/Enums.h"
#include "ui/KState.h"

#include <QList>

#include <functional>
#include <memory>

class QScrollArea;
struct TemplateSet;
struct TemplateFile;

// A grid of template cards over a given list (the recent templates, or the sets shared
// with and by the user), with each card's right-click menu.
class RecentTemplateListPage : public KState {
    Q_OBJECT
public:
    RecentTemplateListPage(TemplateSource source, std::function<void(const TemplateSet &)> onDeleted,
                           QWidget *parent = nullptr);

    void setSets(const QList<TemplateSet> &sets);
    // Library rows, brief ones among them: the cards' actions read those whole.
    void setSets(const QList<TemplateFile> &rows);
    TemplateCardGrid *grid() const { return _grid; }
    // The menu of a card, as the right click shows it.
    QList<struct ContextMenuEntry> menuFor(const TemplateSet &listed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutGrid();

    TemplateSource _source;
    std::function<void(const TemplateSet &)> _onDeleted;
    QScrollArea *_scroll;
    QWidget *_content;
    TemplateCardGrid *_grid;
};
