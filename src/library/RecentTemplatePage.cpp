/*
 * Loads the recently opened sets from the database and shows them as cards, or shows a loading,
 * empty or failure view instead. The constructor starts the first load; library changes, the
 * refresh event for this route and the retry button start further ones through reload(). The
 * answer is stored in _sets and _loadState inside setState(), and rebuild() then passes both to
 * the list and the load view. A deletion reported by the list removes the row directly, without a
 * new query.
 */
#include "RecentTemplatePage.h"

#include "RecentTemplateListPage.h"

#include "appservices/GlobalRouters.h"
#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ListIcons.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The picture and "noContent", lifted above the centre by the gap below them.
QWidget *emptyView()
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    // The stretches above and below share the free space equally, so the 150 pixels under the text
    // raise the picture and text by 75 from the centre.
    column->addStretch();
    auto *picture = new QLabel;
    QPixmap pixmap(150, 120);
    // A new QPixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&pixmap);
        ListIcons::paint(p, pixmap.rect(), QStringLiteral("ico_template_no"));
    }
    picture->setPixmap(pixmap);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto *text = new QLabel(I18n::tr(QStringLiteral("noContent")));
    text->setObjectName(QStringLiteral("noContent"));
    text->setStyleSheet(QStringLiteral("font-size: 14px; color: #999999;"));
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(150);
    column->addStretch();
    return view;
}

} // namespace

RecentTemplatePage::RecentTemplatePage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("RecentTemplatePage"));
    _list = new RecentTemplateListPage(TemplateSource::create, [this](const TemplateSet &deleted) {
        // The id is copied because the reference to the deleted set need not outlive this call.
        setState([this, id = deleted.id] { _sets.removeIf([id](const TemplateFile &s) { return s.id == id; }); });
    });
    _view = new PageLoadView(_list, PageLoadState::loading, this);
    _view->setEmptyView(emptyView());
    _view->setFailText(QStringLiteral("libraryUnreadable"));
    _view->setOnRetry([this] { reload(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    _eventBus = EventBusExt::getDefault().listen<BusEvent>(this, [this](const BusEvent &e) {
        // One subscription receives all events on the bus and sorts them by type; a refresh meant
        // for another route is ignored.
        const auto *refresh = dynamic_cast<const HomePageRefreshEvent *>(&e);
        if (dynamic_cast<const LocalTemplateUpdateEvent *>(&e) || (refresh && refresh->route == Routes::recent))
            reload();
    });
    initLoad();
}

void RecentTemplatePage::reload()
{
    setState([this] {
        _loadState = PageLoadState::loading;
        _sets.clear();
    });
    initLoad();
}

void RecentTemplatePage::initLoad()
{
    // A counter rather than a flag, since reload() can start a query while an earlier one is still
    // running.
    ++_pending;
    const KState::Ref self = ref();
    TemplateDbHelper::getInstance().getAllSetsByOpenTime().then(qApp, whileAlive(this, [this, self](const Result<QList<TemplateFile>> &rows) {
        // Counted down before the mounted() test, so that the early return cannot leave loading()
        // true.
        --_pending;
        if (!self.mounted())
            return;
        setState([this, rows] {
            if (rows && !rows->isEmpty()) {
                _sets = *rows;
                _loadState = PageLoadState::content;
            } else if (!rows && rows.error() == TemplateDbHelper::kLibraryUnreadable) {
                // A library file that cannot be read is not an empty library.
                _sets.clear();
                _loadState = PageLoadState::fail;
            } else {
                _loadState = PageLoadState::empty;
            }
        });
    }));
}

void RecentTemplatePage::rebuild()
{
    // Covers the deletion of the last card: the state is still content while _sets has become
    // empty. Loading and fail also have an empty list but keep their own views.
    if (_loadState != PageLoadState::loading && _loadState != PageLoadState::fail && _sets.isEmpty())
        _loadState = PageLoadState::empty;
    _list->setSets(_sets);
    _view->setLoadState(_loadState);
}
