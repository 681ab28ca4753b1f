/*
 * Opens a panel above or below a control and keeps it in step with a controller. A left click on
 * the control sets the controller's flag, and the changed signal leads updateShown() to build or
 * dismiss an overlay covering the window. The overlay takes its geometry from popupMenuLayout(),
 * again whenever the window is resized. A click on the overlay goes back through the controller,
 * while closing() reports a menu that went without it.
 */
#include "KitOverlay.h"
#include "CustomPopupMenu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr qreal kArrowOverlap = 0.1; // the arrow reaches this far into the panel
// The negative left edge doubles as a marker: paintArrow() skips a box that has one.
const QRectF kOutOfSight(-100, 0, 0, 0);
} // namespace

void CustomPopupMenuController::showMenu()
{
    // Set before the signal, because updateShown() reads the flag back through menuIsShowing().
    _menuIsShowing = true;
    emit changed();
}

void CustomPopupMenuController::hideMenu()
{
    _menuIsShowing = false;
    emit changed();
}

// Example: an area 780 x 600, a 40 x 20 control at (100, 50), margin 5, a 200 x 100 panel and a 10
// x 10 arrow. The control's bottom, 70, is not below 300, so the panel goes underneath, its top at
// 70 + 5 + 10 = 85. The centre is 120, so its left is 20 and the position bottomCenter. The
// arrow's box starts at (115, 75.1) and ends 0.1 inside the panel.
PopupMenuLayout popupMenuLayout(const QSizeF &area, const QRectF &anchor, qreal vm, const QSizeF &content,
                                const QSizeF &arrow)
{
    const qreal W = area.width();
    const qreal H = area.height();
    // Capping the panel at the area keeps W - cw below from going negative.
    const qreal cw = qMin(content.width(), W);
    const qreal ch = qMin(content.height(), H);
    const qreal arw = arrow.width();
    const qreal arh = arrow.height();
    const bool above = anchor.top() + anchor.height() > H / 2;
    const qreal cx = anchor.left() + anchor.width() / 2;
    const qreal lx = cx - cw / 2;
    PopupMenuLayout out;
    qreal left = lx;
    int column = 1;
    // The left edge is tested first, so a panel that would overrun both sides is put at 0 and
    // counts as left.
    if (lx < 0) {
        left = 0;
        column = 0;
    } else if (cx + cw / 2 > W) {
        left = W - cw;
        column = 2;
    }
    // Relies on the order of MenuPosition, three bottom values and then three top ones: above with
    // column 2 gives 5, topRight.
    out.position = static_cast<MenuPosition>((above ? 3 : 0) + column);
    const qreal bottomOfAnchor = anchor.top() + anchor.height();
    const qreal top = above ? anchor.top() - vm - arh - ch : bottomOfAnchor + vm + arh;
    out.content = QRectF(left, top, cw, ch);
    const qreal arrowLeft = cx - arw / 2;
    if (arw > 0 || arh > 0) {
        if (above) {
            out.downArrow = QRectF(arrowLeft, anchor.top() - vm - arh - kArrowOverlap, arw, arh);
            out.arrow = QRectF(kOutOfSight.topLeft(), QSizeF(arw, arh));
        } else {
            out.arrow = QRectF(arrowLeft, bottomOfAnchor + vm + kArrowOverlap, arw, arh);
            out.downArrow = QRectF(kOutOfSight.topLeft(), QSizeF(arw, arh));
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------

CustomPopupMenu::CustomPopupMenu(QWidget *child, CustomPopupMenuController *controller,
                                 std::function<QWidget *()> menuBuilder, qreal verticalMargin, Options options,
                                 QWidget *parent)
    : QWidget(parent), _child(child), _controller(controller), _menuBuilder(std::move(menuBuilder)),
      _verticalMargin(verticalMargin), _options(std::move(options))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) {
        _child->setParent(this);
        // Lets clicks on the child reach this widget, whose release handler opens the menu.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_child);
    }
    setCursor(Qt::PointingHandCursor);
    if (_controller)
        connect(_controller, &CustomPopupMenuController::changed, this, &CustomPopupMenu::updateShown);
}

CustomPopupMenu::CustomPopupMenu(QWidget *child, CustomPopupMenuController *controller,
                                 std::function<QWidget *()> menuBuilder, qreal verticalMargin, QWidget *parent)
    : CustomPopupMenu(child, controller, std::move(menuBuilder), verticalMargin, Options{}, parent)
{
}

CustomPopupMenu::~CustomPopupMenu()
{
    if (_controller)
        disconnect(_controller, nullptr, this, nullptr);
    hide_();
}

// Accepting the press brings the matching release here even when the pointer has moved off, hence
// the rect() test there.
void CustomPopupMenu::mousePressEvent(QMouseEvent *event) { event->accept(); }

void CustomPopupMenu::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _controller)
        _controller->showMenu();
}

void CustomPopupMenu::updateShown()
{
    const bool shown = _controller && _controller->menuIsShowing();
    // Called before the overlay is built or dismissed, so overlay() still gives the earlier state
    // inside the callback.
    if (_options.menuOnChange)
        _options.menuOnChange(shown);
    if (shown)
        show_();
    else
        hide_();
}

void CustomPopupMenu::show_()
{
    // One menu overlay per control: a second show request rebuilds it in place instead of
    // stacking a second overlay that could never be removed.
    hide_();
    if (overlayHost(this))
        _overlay = new PopupMenuOverlay(this);
}

void CustomPopupMenu::hide_()
{
    if (PopupMenuOverlay *o = _overlay) {
        // Cleared before dismiss(), so that closing() sees an overlay the owner no longer holds
        // and does not report the change a second time.
        _overlay = nullptr;
        o->dismiss();
    }
}

// ---------------------------------------------------------------------------------------

PopupMenuOverlay::PopupMenuOverlay(CustomPopupMenu *owner) : OverlayPopup(owner, Input::held), _owner(owner)
{
    QWidget *window = parentWidget();
    setObjectName(QStringLiteral("popupMenuOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Needed for eventFilter() to see the window's resizes.
    window->installEventFilter(this);
    if (owner->menuBuilder())
        _content = owner->menuBuilder()();
    if (_content) {
        // The overlay becomes the panel's parent and so deletes it; the builder runs anew for each
        // opening.
        _content->setParent(this);
        _content->show();
    }
    // Placed before show(), so the first paint already has its geometry.
    relayout();
    show();
    raise();
    takeKeys();
}

void PopupMenuOverlay::relayout()
{
    QWidget *win = parentWidget();
    if (!win || !_owner)
        return;
    setGeometry(win->rect());
    // The layout area: the window less 10 px on either side, its full height.
    const QSizeF area(qMax<qreal>(0, width() - 2 * CustomPopupMenu::kHorizontalMargin), height());
    const QPoint inWindow = _owner->mapTo(win, QPoint(0, 0));
    // Moves the control from window to area coordinates: x 110 becomes 100. The panel and the
    // arrows are moved back by the same kAreaLeft when placed or painted.
    const QRectF anchor(QPointF(inWindow) - QPointF(kAreaLeft, 0), QSizeF(_owner->size()));
    const CustomPopupMenu::Options &o = _owner->options();
    const QSizeF arrow = o.showArrow ? QSizeF(o.arrowSize, o.arrowSize) : QSizeF(0, 0);
    QSizeF contentSize(0, 0);
    if (_content) {
        _content->adjustSize();
        contentSize = _content->sizeHint().expandedTo(_content->minimumSizeHint());
    }
    _layout = popupMenuLayout(area, anchor, _owner->verticalMargin(), contentSize, arrow);
    if (_content)
        _content->setGeometry(_layout.content.translated(kAreaLeft, 0).toRect());
    update();
}

void PopupMenuOverlay::paintArrow(QPainter &p, const QRectF &box, bool up) const
{
    if (!_owner || !_owner->options().showArrow || box.left() < 0)
        return;
    // The arrow box filled, clipped to the triangle over its lower half; the down arrow is
    // the same turned by 180 degrees.
    const qreal w = box.width();
    const qreal h = box.height();
    QPainterPath tri;
    // The tip is at the centre of the box and the base on the edge next to the panel. In a 10 x 10
    // box the up arrow is (0, 10), (5, 5), (10, 10), so it shows only 5 high.
    if (up) {
        tri.moveTo(0, h);
        tri.lineTo(w / 2, h / 2);
        tri.lineTo(w, h);
    } else {
        tri.moveTo(0, 0);
        tri.lineTo(w / 2, h / 2);
        tri.lineTo(w, 0);
    }
    tri.closeSubpath();
    p.save();
    p.translate(box.topLeft() + QPointF(kAreaLeft, 0));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_owner->options().arrowColor);
    p.drawPath(tri);
    p.restore();
}

void PopupMenuOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintArrow(p, _layout.arrow, true);
    paintArrow(p, _layout.downArrow, false);
}

// Takes the press so that it does not pass to the window beneath; closing waits for the release.
void PopupMenuOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

void PopupMenuOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Through the controller its flag turns false too, and updateShown() dismisses this overlay.
    // The direct way serves when the owner or controller is gone.
    if (_owner && _owner->controller())
        _owner->controller()->hideMenu();
    else
        dismiss();
}

void PopupMenuOverlay::closing()
{
    // Gone without the controller (Escape, a shortcut, the control hidden): the controller
    // is left as it is, and the owner still hears that the menu is gone.
    if (!_owner || openerGone() || _owner->_overlay != this)
        return;
    // Cleared first, so overlay() is already null while the callback runs.
    _owner->_overlay = nullptr;
    if (_owner->options().menuOnChange)
        _owner->options().menuOnChange(false);
}

bool PopupMenuOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay does not follow its parent's size by itself; relayout() resizes it and places
    // the panel and arrows anew. The event still goes on to the base filter.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        relayout();
    return OverlayPopup::eventFilter(watched, event);
}
