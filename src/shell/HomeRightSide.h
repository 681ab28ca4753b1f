#pragma once

#include "appservices/HomeRefreshButton.h"
#include "model/events/EventBus.h"
#include "ui/KState.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

// One visited route and its page, kept alive while other routes are shown.
struct HomeRightPage {
    QString routeName;
    QPointer<QWidget> page;
};

// The home page's right side: the page of the route chosen in the menu, under a search
// box (my templates) or a refresh button (every other route). Each route's page is built
// on its first visit and kept; a language change drops them and builds the current one
// again.
class HomeRightSide : public KState {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xFFF5F6F8;
    static constexpr int kPageTop = 80;
    static constexpr int kControlLeft = 20;
    static constexpr int kControlTop = 35;
    static constexpr int kSearchWidth = 400;
    static constexpr int kSearchHeight = 40;

    explicit HomeRightSide(const QString &route, QWidget *parent = nullptr);
    ~HomeRightSide() override;

    // Shows a route; only the names of the route table are accepted.
    void setRoute(const QString &route);
    QString route() const { return _route; }

    const std::vector<HomeRightPage> &pages() const { return _pages; }
    int currentIndex() const { return _currentIndex; }
    QWidget *currentPage() const;
    QWidget *pageOf(const QString &route) const;

    // The control over the pages: the search box on "/template/list", else the refresh
    // button; the other one is null.
    QWidget *searchBox() const { return _searchBox; }
    HomeRefreshButton *refreshButton() const { return _route == _listRoute() ? nullptr : _refresh; }
    const std::optional<QString> &lastSearchKeyword() const { return _lastKeyword; }

    // The library's template search box, installed at start-up; it starts with the text
    // given. Until then a plain search field fires the same refresh event.
    using SearchBoxFactory = std::function<QWidget *(const QString &initialText, QWidget *parent)>;
    static void setSearchBoxFactory(SearchBoxFactory factory);

protected:
    void rebuild() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static QString _listRoute();
    void showCurrent();
    void placeControls();
    void refreshCurrent();
    void onLanguageChanged();

    QString _route;
    std::vector<HomeRightPage> _pages;
    int _currentIndex = 0;
    std::optional<QString> _lastKeyword;
    QWidget *_pageLayer;
    QStackedLayout *_stack;
    HomeRefreshButton *_refresh;
    QPointer<QWidget> _searchBox;
    EventSubscription _eventBus;
};
