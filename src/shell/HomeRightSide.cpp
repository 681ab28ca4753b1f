/*
 * Shows the page of the chosen route below one control: a search box for my templates, a refresh
 * button for the other routes. Pages are built on the first visit and kept in _pages, so coming
 * back shows the same widget. setRoute(), rebuild() and a language change all end in
 * showCurrent(), which finds or builds the page and settles the control. Refreshing goes over the
 * event bus, where this class also picks up the last search keyword.
 */
#include "HomeRightSide.h"

#include "appservices/GlobalRouters.h"
#include "appservices/HomeIcons.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/ThemeModelColors.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>

namespace {

HomeRightSide::SearchBoxFactory &searchFactory()
{
    static HomeRightSide::SearchBoxFactory factory;
    return factory;
}

// A rounded search field: a keyword confirmed with Enter refreshes my templates with it.
class HomeSearchField : public QLineEdit {
public:
    HomeSearchField(const QString &initialText, QWidget *parent) : QLineEdit(initialText, parent)
    {
        setPlaceholderText(I18n::tr(QStringLiteral("searchTemplateFieldHint")));
        setClearButtonEnabled(true);
        // Together with the 6 px padding of the style sheet this keeps the text clear of the icon,
        // which paintEvent() draws from x = 14 to 32.
        setTextMargins(30, 0, 8, 0);
        setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E3E5EA; border-radius: 20px;"
                                     " font-size: 15px; color: #1A1A1A; padding-left: 6px; }"
                                     "QLineEdit:focus { border-color: %1; }")
                          .arg(ThemeModelColors::primary_blue_black.name()));
        connect(this, &QLineEdit::returnPressed, this, [this] {
            EventBusExt::getDefault().fire(HomePageRefreshEvent(Routes::list, text().trimmed()));
        });
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, because its background would otherwise cover the icon.
        QLineEdit::paintEvent(event);
        QPainter p(this);
        HomeIcons::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), QStringLiteral("ic_search"),
                         QColor::fromRgba(0xFF9A9CA3));
    }
    void changeEvent(QEvent *event) override
    {
        // The hint was translated once when it was set, so a repaint alone would keep the old
        // language.
        if (event->type() == QEvent::LanguageChange)
            setPlaceholderText(I18n::tr(QStringLiteral("searchTemplateFieldHint")));
        QLineEdit::changeEvent(event);
    }
};

} // namespace

// An unknown route falls back to the list, so showCurrent() starts with a name from the route
// table.
HomeRightSide::HomeRightSide(const QString &route, QWidget *parent)
    : KState(parent), _route(GlobalRouters::contains(route) ? route : Routes::list)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(pal);

    _pageLayer = new QWidget(this);
    _stack = new QStackedLayout(_pageLayer);
    _stack->setContentsMargins(0, 0, 0, 0);
    _refresh = new HomeRefreshButton([this] { refreshCurrent(); }, this);

    // Needs _pageLayer, _stack and _refresh, all of which it uses.
    showCurrent();
    _eventBus = EventBusExt::getDefault().listen<BusEvent>(this, [r = ref()](const BusEvent &e) {
        auto *self = static_cast<HomeRightSide *>(r.get());
        if (!self)
            return;
        if (dynamic_cast<const ChangeLanguageEvent *>(&e)) {
            self->onLanguageChanged();
        } else if (const auto *refresh = dynamic_cast<const HomePageRefreshEvent *>(&e)) {
            // Remembers the keyword outside the search box, which is destroyed on leaving the
            // list. A refresh without a keyword leaves the last one in place.
            if (refresh->route == Routes::list && refresh->search)
                self->_lastKeyword = refresh->search;
        }
    });
}

HomeRightSide::~HomeRightSide() = default;

QString HomeRightSide::_listRoute() { return Routes::list; }

void HomeRightSide::setSearchBoxFactory(SearchBoxFactory factory) { searchFactory() = std::move(factory); }

void HomeRightSide::setRoute(const QString &route)
{
    // Only the route table's names reach here; anything else keeps the page shown.
    if (!GlobalRouters::contains(route))
        return;
    // True only when the list is entered or left: list to recent changes the control, recent to
    // share does not.
    const bool controlChanges = (route == Routes::list) != (_route == Routes::list);
    _route = route;
    if (controlChanges && _searchBox) {
        _searchBox->deleteLater();
        _searchBox = nullptr;
    }
    showCurrent();
}

void HomeRightSide::rebuild() { showCurrent(); }

QWidget *HomeRightSide::currentPage() const
{
    if (_currentIndex < 0 || _currentIndex >= int(_pages.size()))
        return nullptr;
    return _pages[size_t(_currentIndex)].page;
}

QWidget *HomeRightSide::pageOf(const QString &route) const
{
    for (const HomeRightPage &entry : _pages)
        if (entry.routeName == route)
            return entry.page;
    return nullptr;
}

// Removing entries shifts the ones behind them, so the index is searched for again each time: if
// the second of three pages is gone, the third moves from 2 to 1.
void HomeRightSide::showCurrent()
{
    // A page its screen closed itself is built again on the next visit.
    _pages.erase(std::remove_if(_pages.begin(), _pages.end(), [](const HomeRightPage &e) { return !e.page; }),
                 _pages.end());
    int index = -1;
    for (size_t i = 0; i < _pages.size(); ++i)
        if (_pages[i].routeName == _route && _pages[i].page)
            index = int(i);
    if (index < 0) {
        // The page is a child of _pageLayer and stays in the stack when another route is chosen,
        // so its state is kept until the language changes.
        QWidget *page = GlobalRouters::build(_route, _pageLayer);
        _stack->addWidget(page);
        _pages.push_back({_route, page});
        index = int(_pages.size()) - 1;
    }
    _currentIndex = index;
    _stack->setCurrentWidget(_pages[size_t(index)].page);

    if (_route == Routes::list) {
        if (!_searchBox) {
            const QString initial = _lastKeyword.value_or(QString());
            const auto &factory = searchFactory();
            // Without a factory, or when it returns null, the built-in field is used. Either way
            // the box starts with the last keyword.
            QWidget *box = factory ? factory(initial, this) : nullptr;
            _searchBox = box ? box : new HomeSearchField(initial, this);
            _searchBox->setFixedSize(kSearchWidth, kSearchHeight);
            _searchBox->show();
        }
        _refresh->hide();
    } else {
        _refresh->show();
    }
    placeControls();
}

void HomeRightSide::placeControls()
{
    // The lower bound of 0 keeps the height from going negative while the widget is shorter than
    // kPageTop.
    _pageLayer->setGeometry(0, kPageTop, width(), qMax(0, height() - kPageTop));
    if (_searchBox)
        _searchBox->move(kControlLeft, kControlTop);
    // Both controls share one position, since showCurrent() hides the button whenever the search
    // box is there. They are raised to stay above the page layer.
    _refresh->move(kControlLeft, kControlTop);
    _refresh->raise();
    if (_searchBox)
        _searchBox->raise();
}

void HomeRightSide::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    placeControls();
}

void HomeRightSide::refreshCurrent()
{
    const QString route = _currentIndex < int(_pages.size()) ? _pages[size_t(_currentIndex)].routeName : _route;
    EventBusExt::getDefault().fire(HomePageRefreshEvent(route));
}

void HomeRightSide::onLanguageChanged()
{
    // Taken before _pages is cleared, as the name is needed afterwards for the new page and the
    // refresh.
    const QString route = _currentIndex < int(_pages.size()) ? _pages[size_t(_currentIndex)].routeName : _route;
    for (HomeRightPage &entry : _pages) {
        if (entry.page) {
            _stack->removeWidget(entry.page);
            entry.page->deleteLater();
        }
    }
    // Pages of all routes are dropped, not just the one shown; the others are built in the new
    // language on their next visit.
    _pages.clear();
    _route = route;
    if (_searchBox) {
        _searchBox->deleteLater();
        _searchBox = nullptr;
    }
    showCurrent();
    // Sent last, so that the newly built page already exists when the refresh goes out.
    EventBusExt::getDefault().fire(HomePageRefreshEvent(route));
}
