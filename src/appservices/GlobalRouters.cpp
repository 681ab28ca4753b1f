/*
 * Turns a route name into a widget and draws the plain page used when a route has no screen.
 * Screens register through setBuilder; build looks a route up after appRouter has filled the gaps
 * in the table with default RoutePage builders. A separate set remembers which routes were
 * installed, because the filled table alone cannot tell them from the defaults. Both live in
 * function-local statics, made on first use and shared by the whole program.
 */
#include "GlobalRouters.h"

#include "HomeIcons.h"

#include "model/I18n.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>

namespace {

constexpr QRgb kTitleColor = 0xFF1A1A1A;
constexpr QRgb kSheetColor = 0xFFFFFFFF;
constexpr QRgb kSheetBorder = 0xFFEBEBEB;
constexpr int kSheetRadius = 12;
constexpr int kSideMargin = 20;
constexpr int kTitleHeight = 44;
constexpr int kEmblemSide = 72;
constexpr QRgb kEmblemColor = 0xFFD5D8DE;

// The picture of a route's menu entry, drawn large and faint on its empty sheet.
QString emblemOf(const QString &route)
{
    if (route == Routes::recent)
        return QStringLiteral("ic_open");
    if (route == Routes::share)
        return QStringLiteral("ic_item_share");
    if (route == Routes::printLog)
        return QStringLiteral("ico_print_log");
    // A page made by RoutePage::titled has no route and so gets no emblem.
    if (route.isEmpty())
        return {};
    // Covers the remaining routes and also an unknown, non-empty name.
    return QStringLiteral("ic_my_template");
}

// setBuilder and resetBuilders change this set together with the table; the two must stay in step
// or hasBuilder answers wrongly.
QSet<QString> &installedRoutes()
{
    static QSet<QString> routes;
    return routes;
}

} // namespace

const QStringList &GlobalRouters::routeNames()
{
    static const QStringList names{Routes::recent,         Routes::list,            Routes::local,
                                   Routes::privateTemplates, Routes::publicTemplates, Routes::share,
                                   Routes::printLog};
    return names;
}

QString GlobalRouters::titleKey(const QString &route)
{
    if (route == Routes::recent)
        return QStringLiteral("home.latestUse");
    if (route == Routes::list)
        return QStringLiteral("mineTemplates");
    if (route == Routes::local)
        return QStringLiteral("myTemplate");
    if (route == Routes::privateTemplates)
        return QStringLiteral("fragmentTemplateNet");
    if (route == Routes::publicTemplates)
        return QStringLiteral("fragmentTemplatePub");
    if (route == Routes::share)
        return QStringLiteral("shareTemplates");
    if (route == Routes::printLog)
        return QStringLiteral("printLog");
    return {};
}

std::map<QString, GlobalRouters::PageBuilder> &GlobalRouters::table()
{
    static std::map<QString, PageBuilder> builders;
    return builders;
}

const std::map<QString, GlobalRouters::PageBuilder> &GlobalRouters::appRouter()
{
    std::map<QString, PageBuilder> &builders = table();
    for (const QString &route : routeNames()) {
        // Existing entries are kept, so an installed screen survives repeated calls. After
        // resetBuilders the next call puts the defaults back.
        if (!builders.count(route))
            builders[route] = [route](QWidget *context) -> QWidget * { return new RoutePage(route, context); };
    }
    return builders;
}

void GlobalRouters::setBuilder(const QString &route, PageBuilder builder)
{
    // Unknown names are dropped silently; build still answers them, with a RoutePage whose title
    // key is empty.
    if (!contains(route))
        return;
    table()[route] = std::move(builder);
    installedRoutes().insert(route);
}

void GlobalRouters::resetBuilders()
{
    table().clear();
    installedRoutes().clear();
}

bool GlobalRouters::hasBuilder(const QString &route) { return installedRoutes().contains(route); }

QWidget *GlobalRouters::build(const QString &route, QWidget *context)
{
    const auto &builders = appRouter();
    const auto it = builders.find(route);
    // An empty builder, or one that returns null, also ends at the RoutePage below, so the caller
    // need not test for null.
    QWidget *page = it != builders.end() && it->second ? it->second(context) : nullptr;
    if (!page)
        page = new RoutePage(route, context);
    return page;
}

RoutePage::RoutePage(const QString &route, QWidget *parent) : RoutePage(route, GlobalRouters::titleKey(route), parent)
{
}

RoutePage *RoutePage::titled(const QString &titleKey, QWidget *parent) { return new RoutePage({}, titleKey, parent); }

RoutePage::RoutePage(const QString &route, const QString &titleKey, QWidget *parent)
    : QWidget(parent), _route(route), _titleKey(titleKey)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kSideMargin, 0, kSideMargin, kSideMargin);
    column->setSpacing(0);
    _title = new QLabel(titleText(), this);
    _title->setFixedHeight(kTitleHeight);
    QFont f = _title->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    _title->setFont(f);
    QPalette pal = _title->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kTitleColor));
    _title->setPalette(pal);
    _title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(_title);
    // The stretch holds the title at the top. The sheet below is no child widget: paintEvent draws
    // it, using the same margin and title height.
    column->addStretch(1);
}

QString RoutePage::titleText() const { return I18n::tr(_titleKey); }

void RoutePage::changeEvent(QEvent *event)
{
    // The label holds finished text, so it has to be looked up again from the key.
    if (event->type() == QEvent::LanguageChange)
        _title->setText(titleText());
    QWidget::changeEvent(event);
}

void RoutePage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixels put the 1-pixel border exactly on a pixel row. A page of 400 x 300 gives a
    // sheet starting at (20.5, 52.5), 359 wide and 227 high.
    const QRectF sheet = QRectF(rect()).adjusted(kSideMargin + 0.5, kTitleHeight + 8.5, -kSideMargin - 0.5,
                                                 -kSideMargin - 0.5);
    // A page 73 pixels high or less leaves no room for the sheet.
    if (sheet.width() <= 0 || sheet.height() <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(sheet, kSheetRadius, kSheetRadius);
    p.fillPath(path, QColor::fromRgba(kSheetColor));
    p.setPen(QPen(QColor::fromRgba(kSheetBorder), 1));
    p.drawPath(path);
    const QString emblem = emblemOf(_route);
    // The emblem needs a sheet higher than 144 pixels. In the 400 x 300 example the centre is
    // (200, 166), so the box starts at (164, 110), 20 pixels higher than centred.
    if (!emblem.isEmpty() && sheet.height() > 2 * kEmblemSide) {
        const QRectF box(sheet.center().x() - kEmblemSide / 2.0, sheet.center().y() - kEmblemSide / 2.0 - 20,
                         kEmblemSide, kEmblemSide);
        HomeIcons::paint(p, box, emblem, QColor::fromRgba(kEmblemColor));
    }
}
