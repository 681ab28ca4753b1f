/*
 * Builds and paints the window's title bar: a scrolling strip of tabs on the left and the window
 * buttons on the right. The bar decides nothing about tabs: taps, close marks and the add button
 * go out as signals carrying at most a tab index, and the strip changes when setTabs is called
 * with the new titles. Minimising, maximising and dragging act directly on the widget that
 * ScaledWindow::hostOf returns. Mouse events on empty parts of the strip are caught by eventFilter
 * and handed to the bar's own handlers, so dragging and double clicking work there as on the bar
 * itself.
 */
#include "MainTitleBar.h"

#include "MainPage.h"
#include "ScaledWindow.h"

#include "appservices/Application.h"
#include "model/PictureReader.h"
#include "model/StringUtils.h"
#include "ui/CommonWidgets.h"
#include "ui/KitText.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

namespace {

constexpr QRgb kTitleSelected = 0xFF1A1A1A;
constexpr QRgb kTitleNormal = 0xFF7A7F87;
constexpr QRgb kIconNormal = 0xFF9AA0A8;
// The top byte is the alpha: this is black at 20 of 255, about 8 percent, and kPressFill is black
// at 36 of 255, about 14 percent. Such values have to go through QColor::fromRgba, because the
// plain QColor(QRgb) constructor ignores alpha and would give solid black.
constexpr QRgb kHoverFill = 0x14000000;
constexpr QRgb kTabHover = 0xFFE6E8EC;
constexpr QRgb kPressFill = 0x24000000;
constexpr QRgb kCloseRed = 0xFFE81123;
constexpr QRgb kCloseRedPressed = 0xFFB40F1D;
constexpr QRgb kLinuxOrange = 0xFFE95420;
constexpr QRgb kLinuxDeepOrange = 0xFFFF5722;
constexpr QRgb kLinuxDarkRed = 0xFFB71C1C;
constexpr int kSeparatorHeight = 23;
constexpr int kSeparatorSpace = 3;
constexpr int kAddSize = 28;
constexpr int kTitleFontPx = 14;
constexpr int kLinuxButtonSize = 30;
constexpr int kLinuxButtonSpace = 5;
constexpr int kLinuxCloseSpace = 10;
// The built-in logo's mark; the name beside it is 0.6 of it high.
constexpr qreal kBuiltInLogoHeight = 24;

// Outline with round upper corners and square lower ones, so a tab stands flush on the bar's lower
// edge. Each arc lies in a square of side 2 * radius and sweeps -90 degrees, which is clockwise in
// Qt: the left one from 180 to 90 degrees, the right one from 90 to 0. The sides therefore start
// radius below the top.
QPainterPath topRoundedRect(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

// Draws the two diagonals of the box. It leaves its pen set on the painter, so a caller that draws
// on afterwards must set its own.
void paintCross(QPainter &p, const QRectF &box, const QColor &color, qreal width)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

// The close mark of a template tab.
class TabCloseButton : public QAbstractButton {
public:
    explicit TabCloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(PageTitle::kCloseSize, PageTitle::kCloseSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Makes Qt repaint the button when the pointer enters or leaves it; paintEvent reads
        // underMouse() and would otherwise keep showing the old state.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse();
        if (hot) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(isDown() ? kPressFill : kHoverFill));
            p.drawEllipse(rect());
        }
        // The inset of 4.5 on each side keeps the cross inside the hover circle, which fills the
        // whole button.
        paintCross(p, QRectF(rect()).adjusted(4.5, 4.5, -4.5, -4.5),
                   QColor::fromRgba(hot ? kTitleSelected : kIconNormal), 1.4);
    }
};

// The plus button after the last tab. It follows the same hover and press painting as the tab's
// close mark, but its plus keeps one colour.
class AddTabButton : public QAbstractButton {
public:
    explicit AddTabButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(kAddSize, kAddSize);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(isDown() ? kPressFill : kHoverFill));
            p.drawEllipse(rect());
        }
        p.setPen(QPen(QColor::fromRgba(0xFF4A4F57), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The plus is drawn outwards from the centre, 6 each way, so its arms are 12 long and stay
        // centred if kAddSize changes.
        const QPointF c = QRectF(rect()).center();
        p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
    }
};

// The thin line between neighbouring tabs. One that is not visible still takes its full width of 1
// + 2 * 3 = 7 pixels, so the tabs do not shift when the current tab changes.
class TabSeparator : public QWidget {
public:
    TabSeparator(bool visible, QWidget *parent) : QWidget(parent), _visible(visible)
    {
        setFixedSize(1 + 2 * kSeparatorSpace, kSeparatorHeight);
    }
    bool isDrawn() const { return _visible; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!_visible)
            return;
        QPainter p(this);
        p.fillRect(QRect(kSeparatorSpace, 0, 1, height()), QColor::fromRgba(MainTitleBar::kSeparator));
    }

private:
    bool _visible;
};

// The vendor's logo when it has been downloaded, else none.
std::optional<QPixmap> vendorLogo()
{
    const VendorPConfig &config = Application::configuration;
    // The configuration must name a home logo as well as have a local copy: a leftover file
    // without a configured logo is not shown.
    if (!config.homeLogo || config.homeLogo->isEmpty())
        return std::nullopt;
    if (config.localLogo && config.localLogo->localFile && QFile::exists(*config.localLogo->localFile)) {
        // A file that exists but cannot be decoded counts as no logo, and the home tab then paints
        // the built-in one.
        if (const Result<QImage> picture = PictureReader::decode(*config.localLogo->localFile))
            return QPixmap::fromImage(*picture);
    }
    return std::nullopt;
}

} // namespace

// ---- icons ----

namespace {
constexpr qreal kLogoTextRatio = 0.6;
constexpr qreal kLogoGapRatio = 0.32;

// The font of the name beside the mark, used for both measuring and painting so that the two
// agree. A height of 24 gives int(14.4) = 14 pixels; the lower bound of 1 is there because Qt
// rejects a pixel size of 0.
QFont logoFont(const QFont &base, qreal height)
{
    QFont font = base;
    font.setPixelSize(std::max(1, int(height * kLogoTextRatio)));
    font.setWeight(QFont::Bold);
    return font;
}
} // namespace

qreal MainWindowIcons::logoWidth(const QFont &base, qreal height)
{
    return height * (1 + kLogoGapRatio) + QFontMetricsF(logoFont(base, height)).horizontalAdvance(QStringLiteral("Vellomar+"));
}

// Sizes the whole logo from the box's height, so it scales as one piece. The painter's state is
// saved and restored because pen, brush and font all change on the way.
void MainWindowIcons::paintLogo(QPainter &p, const QRectF &box, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal mark = box.height();
    const QRectF tag(box.left(), box.top(), mark, mark);
    // A label with its punched hole and two printed lines.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(tag, mark * 0.24, mark * 0.24);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(tag.left() + mark * 0.28, tag.top() + mark * 0.28), mark * 0.08, mark * 0.08);
    p.setPen(QPen(Qt::white, mark * 0.1, Qt::SolidLine, Qt::RoundCap));
    // With a mark of 24, the upper line runs from 6.24 to 18.24 across at 13.44 down, and the
    // lower, shorter one from 6.24 to 13.44 at 18.24 down.
    p.drawLine(QPointF(tag.left() + mark * 0.26, tag.top() + mark * 0.56),
               QPointF(tag.right() - mark * 0.24, tag.top() + mark * 0.56));
    p.drawLine(QPointF(tag.left() + mark * 0.26, tag.top() + mark * 0.76),
               QPointF(tag.right() - mark * 0.44, tag.top() + mark * 0.76));
    const QFont font = logoFont(p.font(), mark);
    p.setFont(font);
    p.setPen(QColor::fromRgba(0xFF1F2A44));
    const QRectF text(tag.right() + mark * kLogoGapRatio, box.top(), box.right(), box.height());
    const QString name = QStringLiteral("Vellomar");
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
    // The plus sign has a colour of its own and so needs a second drawText; moving the left edge
    // by the measured width of the name puts it straight after the last letter.
    const qreal nameWidth = QFontMetricsF(font).horizontalAdvance(name);
    p.setPen(color);
    p.drawText(text.adjusted(nameWidth, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("+"));
    p.restore();
}

void MainWindowIcons::paintTemplateIcon(QPainter &p, const QRectF &box, bool selected, const QColor &accent)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = selected ? accent : QColor::fromRgba(kIconNormal);
    const QRectF r = box.adjusted(2, 3.5, -2, -3.5);
    p.setPen(QPen(color, 1.5));
    // The selected icon is filled with its own accent colour at alpha 36 of 255, a light tint
    // under the full-strength outline.
    p.setBrush(selected ? QColor(accent.red(), accent.green(), accent.blue(), 36) : QColor(Qt::transparent));
    p.drawRoundedRect(r, 2.5, 2.5);
    p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + 3.5, r.center().y() - 1.5), QPointF(r.right() - 3.5, r.center().y() - 1.5));
    p.drawLine(QPointF(r.left() + 3.5, r.center().y() + 2.5), QPointF(r.center().x() + 1, r.center().y() + 2.5));
    p.restore();
}

// ---- PageTitle ----

PageTitle::PageTitle(const QString &title, bool isSelected, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), _title(title), _isSelected(isSelected)
{
    // The tab may show the name cut short by shownText, so the tooltip carries it in full.
    setToolTip(plainToolTip(StringUtils::shownName(title)));
    auto *close = new TabCloseButton(this);
    // Closing the tab during a print run stops the run, then closes the tab.
    markStopsWork(close);
    _close = close;
    connect(close, &QAbstractButton::clicked, this, [onClose = std::move(onClose)] {
        if (onClose)
            onClose();
    });
}

// The room between icon and close mark. It repeats the positions used in paintEvent and
// resizeEvent, so a change to one of them has to be made here too. In a tab too narrow for both,
// the width becomes 0 instead of negative.
QRect PageTitle::textRect() const
{
    const int left = kGap + kIconWidth + kGap;
    const int right = width() - kGap - kCloseSize - kGap;
    return QRect(left, 0, std::max(0, right - left), height());
}

// Measures with the same pixel size and weight that paintEvent draws with; if the two differed,
// the name would be cut too early or run under the close mark.
QString PageTitle::shownText() const
{
    QFont f = font();
    f.setPixelSize(kTitleFontPx);
    f.setWeight(QFont::Medium);
    return QFontMetrics(f).elidedText(StringUtils::shownName(_title), Qt::ElideRight, textRect().width());
}

// The close mark is in no layout, so it is placed here, a gap from the right edge and centred in
// height. The first placing comes from the geometry that TabItem::setPageTitle gives the title.
void PageTitle::resizeEvent(QResizeEvent *)
{
    _close->move(width() - kGap - kCloseSize, (height() - kCloseSize) / 2);
}

// Paints no background, so the white or hover fill of the TabItem beneath shows through.
void PageTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    MainWindowIcons::paintTemplateIcon(p, QRectF(kGap, (height() - kIconWidth) / 2.0, kIconWidth, kIconWidth),
                                       _isSelected, ThemeModelColors::primary_blue_black);
    QFont f = font();
    f.setPixelSize(kTitleFontPx);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(QColor::fromRgba(_isSelected ? kTitleSelected : kTitleNormal));
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// ---- TabItem ----

TabItem::TabItem(int index, bool current, QWidget *parent) : QWidget(parent), _index(index), _current(current)
{
    setAttribute(Qt::WA_Hover);
    setFixedSize(index == 0 ? kHomeWidth : kTemplateWidth, MainTitleBar::kHeight - kTopMargin);
}

// Takes the title over as a child and stretches it over the whole tab. Once is enough, since the
// constructor has already fixed the tab's size. The title handles no mouse events itself, so
// presses and releases on it pass on to the tab, while its close button keeps its own left clicks.
void TabItem::setPageTitle(PageTitle *title)
{
    _title = title;
    title->setParent(this);
    title->setGeometry(rect());
}

void TabItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_current || underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(_current ? QColor(Qt::white) : QColor::fromRgba(kTabHover));
        p.drawPath(topRoundedRect(QRectF(rect()), kRadius));
    }
    // The other tabs get their icon and text from the PageTitle lying on top; the home tab has
    // none and paints a logo itself.
    if (_index != 0)
        return;
    const int logoHeight = std::min(kLogoHeight, height());
    const QRectF box(0, (height() - logoHeight) / 2.0, width(), logoHeight);
    if (std::optional<QPixmap> logo = vendorLogo()) {
        // Fits the picture into the tab less 20 pixels of width, keeping its proportions: in a
        // space of 180 by 30, a picture of 400 by 100 becomes 120 by 30. Smaller pictures are
        // enlarged the same way.
        const QSizeF size = QSizeF(logo->size()).scaled(QSizeF(width() - 20, logoHeight), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), size),
                     *logo, QRectF(logo->rect()));
        return;
    }
    // The built-in logo, centred.
    const qreal h = kBuiltInLogoHeight;
    const qreal w = MainWindowIcons::logoWidth(font(), h);
    MainWindowIcons::paintLogo(p, QRectF((width() - w) / 2, (height() - h) / 2, w, h),
                               ThemeModelColors::primary_blue_black);
}

// Without this the press would pass up to the strip, whose event filter starts a drag. QWidget's
// default double click handler calls this method as well, so double clicking a tab does not
// maximise the window.
void TabItem::mousePressEvent(QMouseEvent *event)
{
    // A press on a tab is a tap, never the start of a window drag.
    event->accept();
}

// The tap counts on release and within the tab, so a press can be called off by moving away. The
// signal comes last because its receiver may call setTabs, which retires this very item.
void TabItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(_index);
}

// ---- WindowButton ----

WindowButton::WindowButton(Kind kind, QWidget *parent) : QAbstractButton(parent), _kind(kind)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

QSize WindowButton::sizeHint() const
{
#if defined(Q_OS_WIN)
    return QSize(kWidth, MainTitleBar::kHeight);
#else
    if (_kind == Kind::linuxClose)
        return QSize(kLinuxCloseSize, kLinuxCloseSize);
    return QSize(kLinuxButtonSize, kLinuxButtonSize);
#endif
}

void WindowButton::enterEvent(QEnterEvent *event)
{
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WindowButton::leaveEvent(QEvent *event)
{
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WindowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QPointF c = r.center();
    QColor icon = Qt::black;
    // The round close button is finished here and returns, which is why its case in the switch
    // below draws nothing.
    if (_kind == Kind::linuxClose) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(isDown() ? kLinuxDarkRed : _hover ? kLinuxDeepOrange : kLinuxOrange));
        p.drawEllipse(r);
        paintCross(p, QRectF(c - QPointF(4, 4), QSizeF(8, 8)), Qt::white, 1.6);
        return;
    }
    if (_hover || isDown()) {
        QColor fill = QColor::fromRgba(isDown() ? kPressFill : kHoverFill);
        // On its red fill the close cross turns white; the other kinds keep a black icon on a
        // faint grey.
        if (_kind == Kind::close) {
            fill = QColor::fromRgba(isDown() ? kCloseRedPressed : kCloseRed);
            icon = Qt::white;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
#if defined(Q_OS_WIN)
        p.drawRect(r);
#else
        p.drawRoundedRect(r, 6, 6);
#endif
    }
    p.setPen(QPen(icon, 1.0));
    p.setBrush(Qt::NoBrush);
    // The state is asked of the host at each painting and not stored, so a repaint is enough to
    // bring the icon up to date.
    const QWidget *host = ScaledWindow::hostOf(this);
    const bool maximised = host && host->isMaximized();
    switch (_kind) {
    case Kind::minimise: p.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5)); break;
    case Kind::maximise:
        if (maximised) {
            // Two overlapping windows: the front square spans (-5, -3) to (3, 5) around the
            // centre, and the polyline adds just those edges of the rear one, shifted by 2 right
            // and 2 up, that the front one does not cover.
            p.drawRect(QRectF(c + QPointF(-5, -3), QSizeF(8, 8)));
            p.drawPolyline(QPolygonF({c + QPointF(-3, -3), c + QPointF(-3, -5), c + QPointF(5, -5), c + QPointF(5, 3),
                                      c + QPointF(3, 3)}));
        } else {
            p.drawRect(QRectF(c + QPointF(-5, -5), QSizeF(10, 10)));
        }
        break;
    case Kind::close: paintCross(p, QRectF(c - QPointF(5, 5), QSizeF(10, 10)), icon, 1.0); break;
    case Kind::linuxClose: break;
    }
}

// ---- MainTitleBar ----

MainTitleBar::MainTitleBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // A click on a tab or its close mark leaves the keys where they were: taken by the strip,
    // they no longer reached the page, and its shortcuts did nothing after the close question.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps the fixed size that setTabs gives it. When it is wider than the viewport it
    // can be scrolled, by the wheel or by ensureWidgetVisible, although both scroll bars are
    // hidden.
    _scroll->setWidgetResizable(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _scroll->viewport()->setAutoFillBackground(false);
    _strip = new QWidget;
    _strip->setAutoFillBackground(false);
    _stripRow = new QHBoxLayout(_strip);
    _stripRow->setContentsMargins(0, 0, 0, 0);
    _stripRow->setSpacing(0);
    _scroll->setWidget(_strip);
    // Both are watched: the strip covers its own empty places, and the viewport the area to the
    // right of a strip that is narrower than it.
    _scroll->viewport()->installEventFilter(this);
    _strip->installEventFilter(this);
    // The stretch of 1 gives the strip the free width and keeps the window buttons at the right
    // edge.
    row->addWidget(_scroll, 1);

    // The space goes on both sides of a button, so neighbours add up: with 5 for minimise and
    // maximise and 10 for close, the gaps are 10 between the first two, 15 before close and 10
    // after it.
    auto addButton = [this, row](WindowButton::Kind kind, int space) {
        auto *b = new WindowButton(kind, this);
        _buttons << b;
        if (space)
            row->addSpacing(space);
        row->addWidget(b, 0, Qt::AlignVCenter);
        if (space)
            row->addSpacing(space);
        return b;
    };
#if defined(Q_OS_WIN)
    WindowButton *minimise = addButton(WindowButton::Kind::minimise, 0);
    WindowButton *maximise = addButton(WindowButton::Kind::maximise, 0);
    WindowButton *close = addButton(WindowButton::Kind::close, 0);
    markStopsWork(close);
    connect(close, &QAbstractButton::clicked, this, [this] {
        // Set before the signal, so that a slot run directly by the emit already sees it.
        userCloseRequested = true;
        emit closeRequested();
    });
#elif defined(Q_OS_MACOS)
    // On macOS the bar has no buttons of its own; the null pointers skip the connections below.
    WindowButton *minimise = nullptr;
    WindowButton *maximise = nullptr;
#else
    WindowButton *minimise = addButton(WindowButton::Kind::minimise, kLinuxButtonSpace);
    WindowButton *maximise = addButton(WindowButton::Kind::maximise, kLinuxButtonSpace);
    WindowButton *close = addButton(WindowButton::Kind::linuxClose, kLinuxCloseSpace);
    markStopsWork(close);
    // The Linux close button asks nothing itself and leaves userCloseRequested alone.
    connect(close, &QAbstractButton::clicked, this, [this] { emit closeRequested(); });
#endif
    if (minimise)
        connect(minimise, &QAbstractButton::clicked, this, [this] { ScaledWindow::hostOf(this)->showMinimized(); });
    if (maximise)
        connect(maximise, &QAbstractButton::clicked, this, [this] { toggleMaximised(); });
}

// Rebuilds the strip from the titles of the template tabs; the home tab is not in the list. So
// title k - 1 belongs to tab k, and current counts the home tab as 0.
void MainTitleBar::setTabs(const QStringList &templateTitles, int current)
{
    // Most rebuilds of the window change no tab (the keys moving between the page's fields,
    // the window coming to the front): the strip stays, so that a press on one of its
    // controls that led to the rebuild still reaches that control with its release.
    if (!_items.isEmpty() && templateTitles == _titles && current == _current) {
        _strip->update();
        return;
    }
    _titles = templateTitles;
    _current = current;
    // Called from a tab's own tap or close button: the old strip goes once that returns.
    for (QWidget *w : std::as_const(_items))
        retireWidget(w);
    for (QWidget *w : std::as_const(_separators))
        retireWidget(w);
    retireWidget(_add);
    _items.clear();
    _separators.clear();
    // Deletes the layout's own items, the spacings among them, but not the widgets, which were
    // retired above.
    while (QLayoutItem *item = _stripRow->takeAt(0))
        delete item;

    const int count = int(templateTitles.size()) + 1;
    for (int i = 0; i < count; ++i) {
        auto *item = new TabItem(i, i == current, _strip);
        if (i > 0) {
            // The captured index stays right because any change in the titles or their number
            // builds new items.
            item->setPageTitle(new PageTitle(templateTitles.at(i - 1), i == current,
                                             [this, i] { emit tabCloseRequested(i); }));
            item->setCursor(Qt::PointingHandCursor);
        }
        connect(item, &TabItem::tapped, this, &MainTitleBar::tabTapped);
        _stripRow->addWidget(item, 0, Qt::AlignBottom);
        _items << item;
        // No line is drawn on either side of the current tab. With four tabs and tab 2 current,
        // the separators after tabs 1 and 2 stay blank, and those after 0 and 3 are drawn.
        auto *separator = new TabSeparator(i != current && i + 1 != current, _strip);
        _stripRow->addWidget(separator, 0, Qt::AlignVCenter);
        _separators << separator;
    }
    auto *add = new AddTabButton(_strip);
    _add = add;
    connect(add, &QAbstractButton::clicked, this, &MainTitleBar::addRequested);
    _stripRow->addSpacing(4);
    _stripRow->addWidget(add, 0, Qt::AlignVCenter);
    _stripRow->addSpacing(8);
    // Shown now, not on the next turn of the event loop, so the strip's size counts them.
    for (QWidget *w : _strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->show();
    // Drops the layout's cached size, so the hint read next is that of the new tabs.
    _stripRow->invalidate();
    _strip->setFixedSize(_stripRow->sizeHint().width(), height());
    // Brings the current tab into view when the strip is wider than its room; an index outside the
    // strip is ignored.
    if (current >= 0 && current < _items.size())
        _scroll->ensureWidgetVisible(_items.at(current), 0, 0);
}

void MainTitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(kBackground));
}

void MainTitleBar::toggleMaximised()
{
    QWidget *w = ScaledWindow::hostOf(this);
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    syncMaximiseButton();
}

// Repaints every window button, as the maximise icon depends on the host's state at the time of
// painting.
void MainTitleBar::syncMaximiseButton()
{
    for (WindowButton *b : _buttons)
        b->update();
}

void MainTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The platform moves the window itself where it can, so snapping and screens work.
    QWidget *host = ScaledWindow::hostOf(this);
    // The handle is null until the host has a native window. In that case, or when the platform
    // refuses the move, the bar moves the window itself.
    QWindow *handle = host->windowHandle();
    if (handle && handle->startSystemMove()) {
        _dragging = false;
        return;
    }
    _dragging = true;
    // Keeps the distance from the frame's corner to the pointer. Pressed at (500, 20) with the
    // frame at (400, 0), it is (100, 20); a pointer at (530, 50) then puts the window at (430,
    // 30). QWidget::move places the frame too, so the window does not jump by its border.
    _dragOffset = event->globalPosition().toPoint() - host->frameGeometry().topLeft();
}

void MainTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *host = ScaledWindow::hostOf(this);
    // A maximised window stays where it is, and a drag whose release never arrived has no effect
    // once the left button is up.
    if (_dragging && (event->buttons() & Qt::LeftButton) && !host->isMaximized())
        host->move(event->globalPosition().toPoint() - _dragOffset);
}

void MainTitleBar::mouseReleaseEvent(QMouseEvent *) { _dragging = false; }

void MainTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        toggleMaximised();
}

// Passes the strip's events to the bar's handlers unchanged. That works because those handlers
// read global positions, never ones relative to the watched widget. Returning true ends the event
// there, so it does not reach the bar a second time through its parents.
bool MainTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    // Empty parts of the strip belong to the drag area too.
    if (watched == _strip || watched == _scroll->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: mousePressEvent(static_cast<QMouseEvent *>(event)); return true;
        case QEvent::MouseMove: mouseMoveEvent(static_cast<QMouseEvent *>(event)); return true;
        case QEvent::MouseButtonRelease: mouseReleaseEvent(static_cast<QMouseEvent *>(event)); return true;
        case QEvent::MouseButtonDblClick: mouseDoubleClickEvent(static_cast<QMouseEvent *>(event)); return true;
        case QEvent::Wheel: {
            auto *wheel = static_cast<QWheelEvent *>(event);
            QScrollBar *bar = _scroll->horizontalScrollBar();
            const QPoint d = wheel->angleDelta();
            // Either wheel direction scrolls sideways, the horizontal one taking precedence. A
            // usual notch of 120 moves the strip by 60 pixels, and turning up moves it towards the
            // home tab; setValue keeps the result within the bar's range.
            bar->setValue(bar->value() - (d.x() ? d.x() : d.y()) / 2);
            return true;
        }
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
