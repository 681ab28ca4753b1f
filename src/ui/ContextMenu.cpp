#include "KitOverlay.h"
#include "KitText.h"
#include "ContextMenu.h"

#include "KitPlatform.h"
#include "KitTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
constexpr qreal kAlwaysPadding = 16;
constexpr qreal kAnchorReach = 50; // the common menu's anchor runs 50 px right and up
constexpr qreal kFallbackTop = 30;
constexpr qreal kCommonItemHeight = 40;
constexpr QRgb kCommonGrey = 0xFFE4E4E4;
constexpr QRgb kCommonText = 0xFF1A1A1A;

QColor rgba(QRgb v) { return QColor::fromRgba(v); }
} // namespace

MenuBorder::MenuBorder(QWidget *panel, QColor color) : QWidget(panel), _color(std::move(color))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void MenuBorder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ContextMenuOverlay::kRadius,
                      ContextMenuOverlay::kRadius);
}

bool ContextMenuThemeData::complete() const
{
    return iconSize && iconColor && itemHeight && menuHorizontalPadding && textStyle && hoverColor && pressedColor
           && backgroundColor && borderColor;
}

ContextMenuThemeData ContextMenuThemeData::resolved() const
{
    const ThemeData kit = Theme::of();
    ContextMenuThemeData out = *this;
    if (!out.iconSize)
        out.iconSize = 18;
    if (!out.iconColor)
        out.iconColor = rgba(kit.textTheme.textColor);
    if (!out.itemHeight)
        out.itemHeight = 34;
    out.menuHorizontalPadding = kAlwaysPadding;
    if (!out.textStyle) {
        KTextStyle body = kit.textTheme.body;
        body.fontSize = 14;
        out.textStyle = body;
    }
    if (!out.hoverColor)
        out.hoverColor = rgba(kit.colorScheme.background.at(20).value());
    if (!out.pressedColor)
        out.pressedColor = rgba(kit.colorScheme.primary.at(60).value());
    if (!out.backgroundColor)
        out.backgroundColor = rgba(kit.colorScheme.background.at(0).value());
    if (!out.borderColor)
        out.borderColor = rgba(kit.colorScheme.shade().at(40).value());
    return out;
}

size_t qHash(const ContextMenuThemeData &d, size_t seed)
{
    auto colour = [](const std::optional<QColor> &c) { return c ? c->rgba() : 0u; };
    return qHashMulti(seed, d.iconSize.value_or(-1), colour(d.iconColor), d.itemHeight.value_or(-1),
                      d.menuHorizontalPadding.value_or(-1), d.textStyle ? d.textStyle->fontSize : -1,
                      d.textStyle ? d.textStyle->color.rgba() : 0u, colour(d.hoverColor), colour(d.pressedColor),
                      colour(d.backgroundColor), colour(d.borderColor));
}

ContextMenuThemeData contextMenuThemeOf(const std::optional<ContextMenuThemeData> &data)
{
    if (data && data->complete())
        return *data;
    return data.value_or(ContextMenuThemeData{}).resolved();
}

ContextMenuEntry ContextMenuEntry::item(const QString &text, std::function<void()> onPressed, QVariant value)
{
    ContextMenuEntry e;
    e.text = text;
    e.onPressed = std::move(onPressed);
    e.value = std::move(value);
    return e;
}

ContextMenuEntry ContextMenuEntry::itemWithChild(std::function<QWidget *()> child, std::function<void()> onPressed)
{
    ContextMenuEntry e;
    e.child = std::move(child);
    e.onPressed = std::move(onPressed);
    return e;
}

ContextMenuEntry ContextMenuEntry::divider()
{
    ContextMenuEntry e;
    e.kind = Kind::divider;
    return e;
}

ContextMenuEntry ContextMenuEntry::sizedBox()
{
    ContextMenuEntry e;
    e.kind = Kind::sizedBox;
    return e;
}

qreal ContextMenuEntry::height(const ContextMenuThemeData &theme) const
{
    switch (kind) {
    case Kind::item:
        return theme.itemHeight.value_or(34);
    case Kind::divider:
        return 1;
    case Kind::sizedBox:
        return 0;
    }
    return 0;
}

QPointF contextMenuPosition(const ContextMenuAnchor &r, const QSizeF &overlay, const QSizeF &menu)
{
    const qreal w = menu.width();
    const qreal h = menu.height();
    qreal top = kFallbackTop;
    if (h <= overlay.height() - r.bottom)
        top = r.bottom;
    else if (h <= r.top)
        top = r.top - h;
    qreal left = 0;
    if (w <= overlay.width() - r.left)
        left = r.left;
    else if (w <= r.right)
        left = r.right - w;
    return {left, top};
}

QFuture<void> showMenu(QWidget *context, const ContextMenuThemeData &theme, const QList<ContextMenuEntry> &entries,
                       const ContextMenuAnchor &anchor)
{
    if (!context || !overlayHost(context)) {
        QPromise<void> none;
        none.start();
        none.finish();
        return none.future();
    }
    auto *overlay = new ContextMenuOverlay(context, theme, entries, anchor);
    return overlay->completion();
}

bool asksForContextMenu(const QMouseEvent &event)
{
    return event.button() == Qt::RightButton
        || (event.button() == Qt::LeftButton && event.modifiers().testFlag(Qt::ControlModifier));
}

QFuture<void> showCommonContextMenu(QWidget *context, const QList<ContextMenuEntry> &entries,
                                    const QPointF &position)
{
    const ContextMenuAnchor anchor{position.x(), position.y(), position.x() + kAnchorReach,
                                   position.y() - kAnchorReach};
    ContextMenuThemeData theme;
    theme.itemHeight = kCommonItemHeight;
    theme.textStyle = KTextStyle(rgba(kCommonText), 18);
    theme.hoverColor = ThemeModelColors::primary_blue_black;
    theme.pressedColor = ThemeModelColors::primary_blue_black;
    theme.backgroundColor = rgba(kCommonGrey);
    theme.borderColor = rgba(kCommonGrey);
    return showMenu(context, theme, entries, anchor);
}

// ---------------------------------------------------------------------------------------

ContextMenuOverlay::ContextMenuOverlay(QWidget *context, const ContextMenuThemeData &theme,
                                       const QList<ContextMenuEntry> &entries, const ContextMenuAnchor &anchor)
    : OverlayPopup(context, Input::held), _theme(contextMenuThemeOf(theme)), _anchor(anchor),
      _promise(std::make_unique<QPromise<void>>())
{
    _promise->start();
    QWidget *window = parentWidget();
    setObjectName(QStringLiteral("contextMenuOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    window->installEventFilter(this);

    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("contextMenuPanel"));
    auto *scroll = new QScrollArea(_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 4px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: #66000000; border-radius: 2px; min-height: 20px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    auto *content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const ContextMenuEntry &entry : entries) {
        const qreal h = entry.height(_theme);
        _contentHeight += h;
        if (entry.kind == ContextMenuEntry::Kind::item) {
            auto *view = new ContextMenuItemView(this, entry, _theme, content);
            view->setFixedHeight(qRound(h));
            column->addWidget(view);
            _items.append(view);
        } else {
            // Dividers and empty rows show the menu background and do not react.
            auto *gap = new QWidget(content);
            gap->setFixedHeight(qRound(h));
            gap->setAttribute(Qt::WA_TransparentForMouseEvents);
            column->addWidget(gap);
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    auto *panelLayout = new QVBoxLayout(_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(scroll);
    _panel->setAccessibleName(QStringLiteral("menu"));
    // The 1 px border is drawn over the entries, so highlighted rows never cover it.
    _border = new MenuBorder(_panel, *_theme.borderColor);

    place();
    show();
    raise();
}

ContextMenuOverlay::~ContextMenuOverlay() { closing(); }

void ContextMenuOverlay::closing()
{
    if (_closed)
        return;
    _closed = true;
    _promise->finish();
}

QList<ContextMenuOverlay *> ContextMenuOverlay::openMenus(const QWidget *window)
{
    QList<ContextMenuOverlay *> out;
    for (OverlayPopup *p : OverlayPopup::openPopups(window))
        if (auto *m = qobject_cast<ContextMenuOverlay *>(p))
            out.append(m);
    return out;
}

QRect ContextMenuOverlay::panelGeometry() const { return _panel->geometry(); }

void ContextMenuOverlay::place()
{
    QWidget *win = parentWidget();
    setGeometry(win->rect());
    const QSizeF menu(kMenuWidth, qMin<qreal>(_contentHeight, height()));
    const QPointF pos = contextMenuPosition(_anchor, size(), menu);
    _panel->setGeometry(QRectF(pos, menu).toRect());
    // Round the panel's corners: its children paint inside this shape only.
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), menu), kRadius, kRadius);
    _panel->setMask(QRegion(path.toFillPolygon().toPolygon()));
    _border->setGeometry(_panel->rect());
    _border->raise();
    update();
}

bool ContextMenuOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && !_closed)
        place();
    return OverlayPopup::eventFilter(watched, event);
}

void ContextMenuOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(_panel->geometry());
    // One soft shadow 1 px below, spread 1, then the panel with its border.
    p.setPen(Qt::NoPen);
    p.setBrush(rgba(kShadowColor));
    p.drawRoundedRect(r.adjusted(-1, 0, 1, 2), kRadius + 1, kRadius + 1);
    p.setBrush(*_theme.backgroundColor);
    p.drawRoundedRect(r, kRadius, kRadius);
}

void ContextMenuOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

void ContextMenuOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap anywhere that is not an item (dividers included) closes the menu.
    event->accept();
    close();
}

// ---------------------------------------------------------------------------------------

ContextMenuItemView::ContextMenuItemView(ContextMenuOverlay *overlay, const ContextMenuEntry &entry,
                                         const ContextMenuThemeData &theme, QWidget *parent)
    : QWidget(parent), _overlay(overlay), _onPressed(entry.onPressed), _theme(theme)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    const int pad = qRound(*_theme.menuHorizontalPadding);
    row->setContentsMargins(pad, 0, pad, 0);
    QWidget *label = entry.child ? entry.child() : nullptr;
    if (!label) {
        auto *text = new QLabel(entry.text);
        QFont f = text->font();
        if (!KitPlatform::isMac())
            f.setFamilies({QStringLiteral("HM"), f.family()});
        f.setPixelSize(kLabelPx);
        text->setFont(f);
        setKitTextColor(text, QColor::fromRgba(kLabelColor));
        label = text;
    }
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addStretch(1);
}

QColor ContextMenuItemView::background() const
{
    if (_pressed)
        return *_theme.pressedColor;
    if (_hovered)
        return *_theme.hoverColor;
    return *_theme.backgroundColor;
}

void ContextMenuItemView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), background());
}

void ContextMenuItemView::pointerOver()
{
    // A drag that started elsewhere with a button held does not light items up.
    const bool buttonDown = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (!_hovered && (_pressed || !buttonDown)) {
        _hovered = true;
        update();
    }
}

void ContextMenuItemView::enterEvent(QEnterEvent *event)
{
    pointerOver();
    QWidget::enterEvent(event);
}

void ContextMenuItemView::mouseMoveEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        pointerOver();
    event->accept();
}

void ContextMenuItemView::leaveEvent(QEvent *event)
{
    if (_hovered) {
        _hovered = false;
        update();
    }
    QWidget::leaveEvent(event);
}

void ContextMenuItemView::mousePressEvent(QMouseEvent *event)
{
    _pressed = true;
    update();
    event->accept();
}

void ContextMenuItemView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    if (!wasPressed || !rect().contains(event->position().toPoint()))
        return; // the tap was cancelled
    // Close first, so an action that opens a dialog finds the menu gone.
    std::function<void()> action = _onPressed;
    if (_overlay)
        _overlay->close();
    if (action)
        action();
}
