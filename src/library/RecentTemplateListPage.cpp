/*
 * Shows a given list of template sets as a scrollable grid of cards and offers a right-click menu
 * for each card. setSets() copies the list into shared items for the grid and lays it out again; a
 * resize or a display change repeats the layout. A right click is caught by an event filter on the
 * grid, traced to the card under it and turned into a menu by menuFor(). The source given at
 * construction decides how cards are displayed and which entries the menu has. After a deletion
 * the owner is told through a callback and is expected to pass a new list, as the page does not
 * remove the card itself.
 */
#include "RecentTemplateListPage.h"

#include "LibraryActions.h"
#include "LocalTemplateItemV1.h"
#include "TemplateDisplayManager.h"

#include "appservices/Application.h"
#include "model/I18n.h"
#include "storage/TemplateFile.h"
#include "ui/ContextMenu.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

RecentTemplateListPage::RecentTemplateListPage(TemplateSource source, std::function<void(const TemplateSet &)> onDeleted,
                                               QWidget *parent)
    : KState(parent), _source(source), _onDeleted(std::move(onDeleted))
{
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _content = new QWidget;
    _scroll->setWidget(_content);
    // The scroll area would paint the content's own ground over the page's grey.
    _content->setAutoFillBackground(false);
    // The viewport can change width without the page doing so, for instance when the vertical
    // scroll bar appears, so its resizes are watched as well.
    _scroll->viewport()->installEventFilter(this);
    TemplateCardGrid::CardSettings settings;
    settings.source = source;
    settings.displayType = source == TemplateSource::create ? LocalTemplateDisplayType::local : LocalTemplateDisplayType::share;
    _grid = new TemplateCardGrid(settings, _content);
    // The 20 pixels above the grid are half of the 40 that layoutGrid() adds to the content's
    // height; the other 20 remain below it.
    _grid->move(0, 20);
    _grid->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->addWidget(_scroll);
    connect(&TemplateDisplayManager::instance(), &TemplateDisplayManager::changed, this, [this] { layoutGrid(); });
}

namespace {

// Each card holds its own copy of the set as it was listed, a library row as such.
template <typename Set>
QList<std::shared_ptr<TemplateSet>> itemsOf(const QList<Set> &sets)
{
    QList<std::shared_ptr<TemplateSet>> items;
    items.reserve(sets.size());
    // make_shared<Set> keeps the real type behind the base pointer: a TemplateFile stays one
    // instead of being cut down to a TemplateSet.
    for (const Set &s : sets)
        items << std::make_shared<Set>(s);
    return items;
}

} // namespace

void RecentTemplateListPage::setSets(const QList<TemplateSet> &sets)
{
    _grid->setItems(itemsOf(sets));
    layoutGrid();
}

void RecentTemplateListPage::setSets(const QList<TemplateFile> &rows)
{
    _grid->setItems(itemsOf(rows));
    layoutGrid();
}

// Sizes the grid and its content by hand, as the scroll area does not resize its widget. The order
// matters: the height follows from the width, and layoutVisible() needs the final size. A grid 600
// high gives a content of 640.
void RecentTemplateListPage::layoutGrid()
{
    // The viewport may have no width before the first layout; at least 1 is passed on.
    const int width = qMax(1, _scroll->viewport()->width());
    const int height = _grid->heightForWidth(width);
    _grid->resize(width, height);
    _content->resize(width, height + 40);
    _grid->layoutVisible();
}

void RecentTemplateListPage::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    layoutGrid();
}

QList<ContextMenuEntry> RecentTemplateListPage::menuFor(const TemplateSet &listed)
{
    // The entries act later, on a copy that stays a brief row when the card's set is one:
    // each of them reads the whole set before it uses more than the id.
    const std::shared_ptr<const TemplateSet> set = LibraryActions::keep(listed);
    QList<ContextMenuEntry> entries;
    entries << ContextMenuEntry::item(I18n::tr(QStringLiteral("edit")), [this, set] {
        // The card is looked up by id when the entry is clicked, because setSets() may have
        // replaced the cards since the menu was built. If it is no longer there, nothing opens.
        if (LocalTemplateItemV1 *card = _grid->cardOf(set->id))
            card->open();
    });
    const KState::Ref self = ref();
    // Shared by both kinds of delete. It may run after the page has closed, so mounted() is tested
    // before the owner's callback is touched.
    const auto deleted = [this, self, set] {
        if (self.mounted() && _onDeleted)
            _onDeleted(*set);
    };
    // A shared template can only be edited as a copy or deleted from the share table.
    if (_source != TemplateSource::create) {
        entries << ContextMenuEntry::divider();
        entries << ContextMenuEntry::item(I18n::tr(QStringLiteral("delete")), [this, set, deleted] {
            LibraryActions::deleteSharedTemplate(this, *set, _source, deleted);
        });
        return entries;
    }
    entries << ContextMenuEntry::divider();
    entries << ContextMenuEntry::item(I18n::tr(QStringLiteral("print")), [this, set] { LibraryActions::print(this, *set); });
    // Decides on the divider in advance; without either hook, the one after print and the one
    // before delete would stand next to each other.
    const bool hasCloud = LibraryEnvironment::shareTemplate || LibraryEnvironment::uploadTemplate;
    if (hasCloud)
        entries << ContextMenuEntry::divider();
    const auto cloud = [this, set](const std::function<void(QWidget *, const TemplateSet &)> &hook) {
        // The hook is captured by value and the checks run on the click: first whether the set may
        // be changed, then the login if such a check is provided.
        return [this, set, hook] {
            if (!LibraryActions::mayChange(this, *set) || (LibraryEnvironment::isLogin && !LibraryEnvironment::isLogin()))
                return;
            LibraryActions::withWhole(this, *set, [this, hook](const TemplateSet &whole) { hook(this, whole); });
        };
    };
    if (LibraryEnvironment::shareTemplate)
        entries << ContextMenuEntry::item(I18n::tr(QStringLiteral("share")), cloud(LibraryEnvironment::shareTemplate));
    // With login disabled the upload row is replaced by a sized box; without an upload hook
    // nothing is added at all.
    if (LibraryEnvironment::uploadTemplate && Application::configuration.disableLogin)
        entries << ContextMenuEntry::sizedBox();
    else if (LibraryEnvironment::uploadTemplate)
        entries << ContextMenuEntry::item(I18n::tr(QStringLiteral("upload")), cloud(LibraryEnvironment::uploadTemplate));
    entries << ContextMenuEntry::divider();
    entries << ContextMenuEntry::item(I18n::tr(QStringLiteral("delete")), [this, set, deleted] {
        LibraryActions::deleteTemplate(this, *set, deleted);
    });
    return entries;
}

// Handles viewport resizes without consuming them, and consumes a mouse release on the grid only
// when a menu was shown for it.
bool RecentTemplateListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        layoutGrid();
    if (watched == _grid && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (asksForContextMenu(*mouse)) {
            // childAt() gives the innermost widget, such as a label within a card, so the parents
            // are climbed until a card holding a set is found. A click between cards gives null
            // and ends the loop at once.
            for (QWidget *w = _grid->childAt(mouse->position().toPoint()); w && w != _grid; w = w->parentWidget()) {
                if (auto *card = qobject_cast<LocalTemplateItemV1 *>(w); card && card->templateSet()) {
                    showCommonContextMenu(this, menuFor(*card->templateSet()),
                                          QPointF(window()->mapFromGlobal(mouse->globalPosition().toPoint())));
                    return true;
                }
            }
        }
    }
    return KState::eventFilter(watched, event);
}
