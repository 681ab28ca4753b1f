/*
 * Builds and paints the left menu of the home page: a scrolling list of entries above a fixed row
 * of picture buttons. build() makes all of them from the current vendor configuration, at
 * construction and again from rebuild(), so entry pointers should not be kept across a
 * configuration change. A tap on an entry with a route goes through selectRoute(), which tells the
 * owner and then moves the highlight; the other entries run their own action. fitTitles() gives
 * all entries one title size after a build or a language change.
 */
#include "HomeLeftSide.h"

#include "GlobalRouters.h"
#include "HomeIcons.h"
#include "HomePage.h"
#include "LaunchLink.h"

#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "model/I18n.h"
#include "model/StringUtils.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb kTopLineColor = 0xFFEEEEEE;
constexpr QRgb kDividerColor = 0xFFE0E0E0;
constexpr QRgb kButtonIdle = 0xFF555555;
// Alpha comes first in a QRgb: 0x14 is 20 of 255, so this is black at about 8 percent. It needs
// QColor::fromRgba(), because QColor(QRgb) ignores the alpha.
constexpr QRgb kButtonHover = 0x14000000;
constexpr int kTopLine = 2;
constexpr int kTopGap = 30;
constexpr int kDividerIndent = 8;
constexpr int kDividerGap = 18;
constexpr int kRowGap = 15;
constexpr int kItemMargin = 8;
constexpr int kIconInset = 10;
constexpr int kIconTitleGap = 10;
constexpr int kTextEnd = 4;
constexpr int kHomePlaceholder = 20;

// Shared by all menus and created on first use. The returned reference serves both for installing
// the factory and for reading it; an empty function means none is installed.
std::function<QWidget *()> &contactFactory()
{
    static std::function<QWidget *()> factory;
    return factory;
}

// True also means the optional holds a value, so callers may dereference it afterwards.
bool isLinkValue(const std::optional<QString> &value) { return value && StringUtils::isLink(*value); }

// The holder spans the column and its layout insets the coloured bar: an indent of 8 in a 200 px
// column leaves 184 px. The bar is a plain widget, so its colour shows only because it fills its
// background from the palette.
QWidget *line(int height, QRgb color, int indent, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    holder->setFixedHeight(height);
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(indent, 0, indent, 0);
    auto *bar = new QWidget(holder);
    bar->setFixedHeight(height);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(color));
    bar->setPalette(pal);
    row->addWidget(bar);
    return holder;
}

} // namespace

// An entry without a route is never highlighted by the menu and only runs onTap. The title is kept
// as a translation key, so titleText() follows the current language.
HomeMenuItem::HomeMenuItem(const QString &titleKey, const QString &iconName, std::optional<QString> route,
                           std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _titleKey(titleKey), _iconName(iconName), _route(std::move(route)), _onTap(std::move(onTap))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip({});
}

QString HomeMenuItem::titleText() const { return I18n::tr(_titleKey); }

void HomeMenuItem::setHighlighted(bool highlighted)
{
    if (_highlighted == highlighted)
        return;
    _highlighted = highlighted;
    update();
}

QString HomeMenuItem::iconPath() const
{
    return QStringLiteral("images/") + _iconName + (_highlighted ? QStringLiteral("_selected") : QString())
        + QStringLiteral(".png");
}

void HomeMenuItem::tap()
{
    if (_onTap)
        _onTap();
}

void HomeMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = entryBox();
    if (_highlighted || _hovered) {
        QPainterPath path;
        path.addRoundedRect(box, kRadius, kRadius);
        p.fillPath(path, QColor::fromRgba(_highlighted ? kHighlightColor : kHoverColor));
    }
    const QColor primary = ThemeModelColors::primary_blue_black;
    const QColor ink = _highlighted ? primary : QColor::fromRgba(kTitleColor);
    const QRectF icon(box.left() + kIconInset, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    HomeIcons::paint(p, icon, _iconName + (_highlighted ? QStringLiteral("_selected") : QString()), ink);
    const QFont f = titleFont();
    p.setFont(f);
    p.setPen(ink);
    const QRectF text = titleBox();
    const QStringList lines = titleLines();
    const qreal lineHeight = QFontMetricsF(f).height();
    // Centres the lines as one block: at a line height of 20, one line starts at (52 - 20) / 2 =
    // 16 and two start at 6.
    qreal y = (height() - lineHeight * lines.size()) / 2.0;
    for (const QString &line : lines) {
        p.drawText(QRectF(text.left(), y, text.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

QStringList HomeMenuItem::titleLines() const
{
    const QFontMetricsF metrics(titleFont());
    const qreal room = titleRoom();
    const QString title = titleText();
    if (metrics.horizontalAdvance(title) <= room)
        return {title};
    // Two lines broken where the language allows (spaces, or between Thai and Chinese
    // syllables), the second cut short only when the rest is still too long.
    QTextLayout layout(title, titleFont());
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        lines << title.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.size() <= 2)
        return lines;
    // The rest is cut from the title rather than taken from lines[1], so that the third and later
    // lines reach the elision too. Searching for lines[0] allows for leading blanks that trimming
    // removed.
    const QString rest = title.mid(title.indexOf(lines[0]) + lines[0].size()).trimmed();
    return {lines[0], metrics.elidedText(rest, Qt::ElideRight, room)};
}

// The entry spans the menu column, so its title room does not depend on when it was laid out.
QRectF HomeMenuItem::entryBox() const
{
    return QRectF(0, 0, kColumnWidth, height()).adjusted(kItemMargin, 2, -kItemMargin, -2);
}

QRectF HomeMenuItem::titleBox() const
{
    const QRectF box = entryBox();
    // The text starts at 8 + 10 + 30 + 10 = 58 and ends at 192 - 4 = 188, which leaves 130 px for
    // the title.
    const qreal left = box.left() + kIconInset + kIconSize + kIconTitleGap;
    return QRectF(left, 0, box.right() - kTextEnd - left, height());
}

// Measures from kTitlePx down and ignores the size set by setTitlePx(), so titles can grow again
// after a change to a shorter translation.
int HomeMenuItem::fittingTitlePx() const
{
    // Long translations step down to a smaller size before they are cut short.
    QFont f = font();
    const qreal room = titleBox().width();
    int px = kTitlePx;
    // Tries 18, 17 and 16 px. If none fits, the loop ends at 15 without measuring it, so a result
    // of 15 does not promise a title on one line.
    for (; px > kMinTitlePx; --px) {
        f.setPixelSize(px);
        if (QFontMetricsF(f).horizontalAdvance(titleText()) <= room)
            break;
    }
    return px;
}

qreal HomeMenuItem::titleRoom() const { return titleBox().width(); }

void HomeMenuItem::setTitlePx(int px)
{
    _titlePx = px;
    update();
}

QFont HomeMenuItem::titleFont() const
{
    QFont f = font();
    // Zero means the menu has not set a size yet. fittingTitlePx() must not call titleFont(), or
    // the two would recurse without end.
    f.setPixelSize(_titlePx > 0 ? _titlePx : fittingTitlePx());
    return f;
}

void HomeMenuItem::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    // The full title when even the smaller size cuts it short.
    const QStringList lines = titleLines();
    // Elided text ends in U+2026, the ellipsis character, which is how a shortened title is
    // recognised. Checking on every enter keeps the tooltip in step with the language and size.
    setToolTip(lines.last().endsWith(QChar(0x2026)) ? titleText() : QString());
    update();
    QWidget::enterEvent(event);
}

void HomeMenuItem::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void HomeMenuItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left button released over the entry counts, so dragging off cancels the tap. The base
    // class still gets the event after tap(), so the entry must outlive an action that rebuilds
    // the menu.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
    QWidget::mouseReleaseEvent(event);
}

void HomeMenuItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        update();
    QWidget::changeEvent(event);
}

HomeImageButton::HomeImageButton(const QString &picture, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _picture(picture), _onTap(std::move(onTap))
{
    setFixedSize(kArea, kArea);
    setCursor(Qt::PointingHandCursor);
}

void HomeImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kButtonHover));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const QRectF box((kArea - kPicture) / 2.0, (kArea - kPicture) / 2.0, kPicture, kPicture);
    HomeIcons::paint(p, box, _picture, _hovered ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kButtonIdle));
}

void HomeImageButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    emit hoverChanged(true);
    QWidget::enterEvent(event);
}

void HomeImageButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    emit hoverChanged(false);
    QWidget::leaveEvent(event);
}

void HomeImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The app button is built without an action and only reports hovering; calling its empty
    // function would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
    QWidget::mouseReleaseEvent(event);
}

HomeLeftSide::HomeLeftSide(RouteSelected onRouteSelected, QWidget *parent)
    : KState(parent), _onRouteSelected(std::move(onRouteSelected)), _selectedRoute(Routes::list)
{
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, kBottomSpace);
    column->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(true);
    _scroll->viewport()->setPalette(pal);
    column->addWidget(_scroll, 1);
    column->addSpacing(kRowGap);
    _bottomRow = new QWidget(this);
    _bottomRow->setFixedHeight(HomeImageButton::kArea);
    column->addWidget(_bottomRow);

    // Comes after the layout because build() fills _scroll and _bottomRow.
    build();
    _configChange = EventBusExt::getDefault().listen<ConfigChangeEvent>(
        this, [r = ref()](const ConfigChangeEvent &) { r.setState(); });
}

HomeLeftSide::~HomeLeftSide() = default;

void HomeLeftSide::setContactPageFactory(std::function<QWidget *()> factory) { contactFactory() = std::move(factory); }

QString HomeLeftSide::tutorialLink(const VendorPConfig &config, const QString &langCode)
{
    if (config.isHidden(HideCode::tutorial))
        return {};
    return config.tutorialLink(langCode).value_or(QString());
}

void HomeLeftSide::rebuild() { build(); }

// Puts the entry into the list being built, so _list and _listColumn must be set first. The
// highlight comes from _selectedRoute, which is how a selection survives a rebuild.
HomeMenuItem *HomeLeftSide::addItem(const QString &titleKey, const QString &iconName, std::optional<QString> route,
                                    std::function<void()> onTap)
{
    auto *entry = new HomeMenuItem(titleKey, iconName, std::move(route), std::move(onTap), _list);
    entry->setHighlighted(entry->route() && *entry->route() == _selectedRoute);
    _listColumn->addWidget(entry);
    _items.append(entry);
    return entry;
}

void HomeLeftSide::build()
{
    const VendorPConfig &config = Application::configuration;
    // Read while the old list is still in place, so the menu does not jump to the top on a
    // rebuild. The first build has no list and starts at 0.
    const int scrollPos = _list ? _scroll->verticalScrollBar()->value() : 0;
    // Drops the old entries from the books before their widgets go, so that fitTitles() and
    // selectRoute() reach the new ones only.
    _items.clear();
    _list = new QWidget;
    _list->setAutoFillBackground(true);
    _list->setPalette(palette());
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(0, 0, 0, 0);
    _listColumn->setSpacing(2);

    // Makes one tap handler per route. The inner lambda copies the route because it runs long
    // after build() has returned.
    auto select = [this](const QString &route) { return [this, route] { selectRoute(route); }; };
    _listColumn->addWidget(line(kTopLine, kTopLineColor, 0, _list));
    _listColumn->addSpacing(kTopGap);
    addItem(QStringLiteral("fragmentTemplateNew"), QStringLiteral("ic_add"), std::nullopt,
            [this] { emit newTemplateRequested(); });
    addItem(QStringLiteral("home.latestUse"), QStringLiteral("ic_open"), Routes::recent, select(Routes::recent));
    addItem(QStringLiteral("mineTemplates"), QStringLiteral("ic_my_template"), Routes::list, select(Routes::list));
    if (!config.isHidden(HideCode::shareTemplates))
        addItem(QStringLiteral("shareTemplates"), QStringLiteral("ic_item_share"), Routes::share,
                select(Routes::share));
    _listColumn->addSpacing(8);
    _listColumn->addWidget(line(1, kDividerColor, kDividerIndent, _list));
    _listColumn->addSpacing(kDividerGap);
    if (!config.isHidden(HideCode::printLog))
        addItem(QStringLiteral("printLog"), QStringLiteral("ico_print_log"), Routes::printLog,
                select(Routes::printLog));
    const QString tutorial = tutorialLink(config, LangUtil::getCurrentLanguageCode());
    if (StringUtils::isLink(tutorial))
        addItem(QStringLiteral("tutorial"), QStringLiteral("ic_tutorial"), std::nullopt,
                [this, tutorial] { LaunchLink::launcher(this, tutorial); });
    if (!config.isHidden(HideCode::contactUs))
        addItem(QStringLiteral("contactUs"), QStringLiteral("ic_contact_us"), std::nullopt,
                [this] { openContactUs(); });
    if (isLinkValue(config.mall)) {
        // The handler gets its own copy, so a tap does not depend on the configuration object,
        // which may have changed by then.
        const QString mall = *config.mall;
        addItem(QStringLiteral("mineInfoShop"), QStringLiteral("ic_mall"), std::nullopt,
                [mall] { LaunchLink::openWebLink(mall); });
    }
    _listColumn->addStretch(1);
    // Waits until all entries are added, since a single long title sets the size for the whole
    // menu.
    fitTitles();
    // The previous list may hold the entry whose tap led here: it goes later.
    retireWidget(_scroll->takeWidget());
    // setWidget() deletes a widget that is still held, at once, so the old list has to be taken
    // out before this call. From here the scroll area owns the new list.
    _scroll->setWidget(_list);
    _scroll->verticalScrollBar()->setValue(scrollPos);

    // The bottom row: the website and app buttons.
    for (QWidget *w : _bottomRow->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        retireWidget(w);
    // A widget that has a layout refuses another, so the old one goes before the new row is made.
    // On the first build this deletes null, which does nothing.
    delete _bottomRow->layout();
    auto *row = new QHBoxLayout(_bottomRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const bool showHome = !config.isHidden(HideCode::website) && isLinkValue(config.homeWebsite);
    const bool showApp = !config.isHidden(HideCode::appLink) && isLinkValue(config.appLink);
    _homeButton = nullptr;
    _appButton = nullptr;
    if (showHome) {
        const QString website = *config.homeWebsite;
        _homeButton = new HomeImageButton(QStringLiteral("ic_home_left_home"),
                                          [website] { LaunchLink::openWebLink(website); }, _bottomRow);
    }
    if (showApp) {
        _appButton = new HomeImageButton(QStringLiteral("ic_home_left_app"), {}, _bottomRow);
        connect(_appButton, &HomeImageButton::hoverChanged, this,
                [](bool inside) { EventBusExt::getDefault().fire(DisplayDownloadAppQRCode(inside)); });
    }
    if (_homeButton) {
        // Evenly spaced: the same room before, between and after the buttons.
        row->addStretch(1);
        row->addWidget(_homeButton);
        // With both buttons the middle stretch counts double: 200 - 2 * 40 = 120 px are shared out
        // as 30, 60 and 30. A single button is centred.
        row->addStretch(_appButton ? 2 : 1);
        if (_appButton) {
            row->addWidget(_appButton);
            row->addStretch(1);
        }
    } else {
        row->addSpacing(kHomePlaceholder);
        if (_appButton)
            row->addWidget(_appButton);
        row->addStretch(1);
    }
}

void HomeLeftSide::fitTitles()
{
    // One size for every entry: the largest at which all titles fit.
    int px = HomeMenuItem::kTitlePx;
    // If three titles fit at 18, 16 and 17 px, all of them get 16. A title too long even for the
    // shared size is broken into two lines by titleLines().
    for (HomeMenuItem *entry : std::as_const(_items))
        px = qMin(px, entry->fittingTitlePx());
    for (HomeMenuItem *entry : std::as_const(_items))
        entry->setTitlePx(px);
}

void HomeLeftSide::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        fitTitles();
    KState::changeEvent(event);
}

QList<HomeMenuItem *> HomeLeftSide::items() const { return _items; }

// Returns null when the configuration leaves the entry out, so callers have to check.
HomeMenuItem *HomeLeftSide::item(const QString &titleKey) const
{
    for (HomeMenuItem *entry : _items)
        if (entry->titleKey() == titleKey)
            return entry;
    return nullptr;
}

// The route is not checked against the entries: the owner is told in any case, and nothing is
// highlighted if no entry carries it. During the callback selectedRoute() still returns the old
// route.
void HomeLeftSide::selectRoute(const QString &route)
{
    if (_onRouteSelected)
        _onRouteSelected(route);
    _selectedRoute = route;
    for (HomeMenuItem *entry : _items)
        entry->setHighlighted(entry->route() && *entry->route() == _selectedRoute);
}

void HomeLeftSide::openContactUs()
{
    // Looked up at each opening, so a factory installed after the menu was built still counts. A
    // factory that returns null leads to the titled page as well.
    const auto &factory = contactFactory();
    QWidget *page = factory ? factory() : nullptr;
    if (!page)
        page = RoutePage::titled(QStringLiteral("contactUs"));
    showPageDialog(this, I18n::tr(QStringLiteral("contactUs")), page);
}
