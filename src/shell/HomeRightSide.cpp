#include "HomeRightSide.h"

#include "GlobalRouters.h"
#include "HomeIcons.h"

#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/HintBubble.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr QRgb kRefreshInk = 0xFF555555;
constexpr QRgb kRefreshShadow = 0x1A000000;
constexpr QRgb kHintGround = 0xE6333333;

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
        QLineEdit::paintEvent(event);
        QPainter p(this);
        HomeIcons::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), QStringLiteral("ic_search"),
                         QColor::fromRgba(0xFF9A9CA3));
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            setPlaceholderText(I18n::tr(QStringLiteral("searchTemplateFieldHint")));
        QLineEdit::changeEvent(event);
    }
};

} // namespace

HomeRefreshButton::HomeRefreshButton(std::function<void()> onRefresh, QWidget *parent)
    : QWidget(parent), _onRefresh(std::move(onRefresh)), _animation(new QVariantAnimation(this))
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    _animation->setStartValue(0.0);
    _animation->setEndValue(360.0);
    _animation->setDuration(kTurnMs);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _angle = value.toReal();
        update();
    });
    _hint = new HintHover(this, [this] { return hintText(); }, [] {
        HintBubbleStyle style = HintBubbleStyle::dark();
        style.text = KTextStyle{Qt::white, 14};
        style.decoration.fill = QColor::fromRgba(kHintGround);
        return style;
    });
}

bool HomeRefreshButton::isSpinning() const { return _animation->state() == QAbstractAnimation::Running; }

QString HomeRefreshButton::hintText() const { return I18n::tr(QStringLiteral("refresh")); }

void HomeRefreshButton::tap()
{
    if (isSpinning())
        return;
    _animation->start();
    if (_onRefresh)
        _onRefresh();
    QTimer::singleShot(kSpinMs, this, [this] {
        _animation->stop();
        _angle = 0;
        update();
    });
}

void HomeRefreshButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kRefreshShadow));
    p.drawEllipse(QRectF(rect()).adjusted(0, 1, 0, 0));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0, -0.5, -1));
    p.translate(width() / 2.0, (height() - 1) / 2.0);
    p.rotate(_angle);
    const QColor ink = _hovered ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kRefreshInk);
    HomeIcons::paint(p, QRectF(-kPicture / 2.0, -kPicture / 2.0, kPicture, kPicture), QStringLiteral("ic_home_refresh"),
                     ink);
}

void HomeRefreshButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void HomeRefreshButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void HomeRefreshButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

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

    showCurrent();
    _eventBus = EventBusExt::getDefault().listen<BusEvent>(this, [r = ref()](const BusEvent &e) {
        auto *self = static_cast<HomeRightSide *>(r.get());
        if (!self)
            return;
        if (dynamic_cast<const ChangeLanguageEvent *>(&e)) {
            self->onLanguageChanged();
        } else if (const auto *refresh = dynamic_cast<const HomePageRefreshEvent *>(&e)) {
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
    _pageLayer->setGeometry(0, kPageTop, width(), qMax(0, height() - kPageTop));
    if (_searchBox)
        _searchBox->move(kControlLeft, kControlTop);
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
    const QString route = _currentIndex < int(_pages.size()) ? _pages[size_t(_currentIndex)].routeName : _route;
    for (HomeRightPage &entry : _pages) {
        if (entry.page) {
            _stack->removeWidget(entry.page);
            entry.page->deleteLater();
        }
    }
    _pages.clear();
    _route = route;
    if (_searchBox) {
        _searchBox->deleteLater();
        _searchBox = nullptr;
    }
    showCurrent();
    EventBusExt::getDefault().fire(HomePageRefreshEvent(route));
}
