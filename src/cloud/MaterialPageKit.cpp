/*
 * Holds the parts the material pages share: the run's remembered category and lists, the failure
 * view, the category row, the tile grid and the tile. In the row, tabs and arrows all go through
 * setCurrentIndex(), which restyles and then emits currentChanged. The grid lays its tiles out by
 * hand and, if reorderable, watches their mouse events to turn a long press into a drag. It only
 * reports a finished drag through tileMoved; the new order takes effect when setTiles() is called
 * with it.
 */
#include "MaterialPageKit.h"

#include "model/I18n.h"
#include "model/PictureReader.h"
#include "ui/Assets.h"
#include "ui/CommonWidgets.h"
#include "ui/ThemeModelColors.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kArrowIdle = 0xFF333333;
constexpr QRgb kArrowGrey = 0xFFCCCCCC;
constexpr QRgb kTabText = 0xFF333333;
constexpr int kTileRadius = 6;
// The most a local picture is decoded at for its tile, with room for a screen of twice the density.
constexpr int kLocalEdge = 512;
constexpr int kArrowWidth = 36;
constexpr int kTabPadding = 18;

// A label that answers a tap and keeps the tap from the views under it.
class TapLabel : public QLabel {
public:
    TapLabel(std::function<void()> onTap, QWidget *parent) : QLabel(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press keeps it from travelling up to the parent and makes this label the one
    // that gets the release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// A chevron drawn in its colour; grey when there is nothing further that way.
class ArrowButton : public QWidget {
public:
    ArrowButton(bool forward, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _forward(forward), _onTap(std::move(onTap))
    {
        setFixedWidth(kArrowWidth);
        setCursor(Qt::PointingHandCursor);
    }
    // Changes the colour only. A grey arrow still calls its handler, and setCurrentIndex() ignores
    // the step beyond the end.
    void setEnabledLook(bool on)
    {
        _on = on;
        update();
    }
    bool enabledLook() const { return _on; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(_on ? kArrowIdle : kArrowGrey), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        // The sign turns the chevron round: with 4 the tip lies right of the centre, with -4 it
        // lies left of it.
        const qreal d = _forward ? 4 : -4;
        p.drawPolyline(QPolygonF({c + QPointF(-d, -7), c + QPointF(d, 0), c + QPointF(-d, 7)}));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _forward;
    bool _on = true;
    std::function<void()> _onTap;
};

// One category tab: its name, and a bar under it while it is current.
class CategoryTab : public QWidget {
public:
    CategoryTab(const QString &name, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _name(name), _onTap(std::move(onTap))
    {
        setFixedHeight(CategoryTabRow::kTabHeight);
        QFont f = font();
        f.setPixelSize(15);
        setFont(f);
        // The font must be set before this measurement. A name 60 pixels wide gives a tab of 60 +
        // 2 * 18 = 96 pixels.
        setFixedWidth(fontMetrics().horizontalAdvance(name) + 2 * kTabPadding);
        setCursor(Qt::PointingHandCursor);
    }
    void setCurrent(bool current)
    {
        _current = current;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor color = _current ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kTabText);
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, _name);
        // The bar is inset by the same padding, so it is as wide as the name.
        if (_current)
            p.fillRect(QRect(kTabPadding, height() - 3, width() - 2 * kTabPadding, 3), color);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _name;
    bool _current = false;
    std::function<void()> _onTap;
};

class VendorMark : public QLabel {
public:
    explicit VendorMark(QWidget *parent) : QLabel(QStringLiteral("VENDOR"), parent)
    {
        QFont f = font();
        f.setPixelSize(9);
        f.setBold(true);
        setFont(f);
        setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,150); border-radius: 3px; padding: 1px 3px;"));
        // No layout manages the mark, so it sizes itself here; the tile uses that size to put it
        // in the corner.
        adjustSize();
    }
};

class DeleteMark : public QWidget {
public:
    DeleteMark(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF999999));
        p.drawEllipse(rect());
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(12, 12));
        p.drawLine(QPointF(12, 6), QPointF(6, 12));
    }
    // A tile reports its tap on the press. Without accepting the press here, a tap on the mark
    // would also count as a tap on the tile and start the grid's long-press timer.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

} // namespace

// One value for the whole run, shared by the pages and changed through the returned reference. It
// starts at the first category.
int &MaterialPages::lastGroupIndex()
{
    static int index = 0;
    return index;
}

// Keyed by category id, not by tab position, so the lists stay right if the categories change
// order.
QHash<int, QList<MaterialEntity>> &MaterialPages::itemGroupListMap()
{
    static QHash<int, QList<MaterialEntity>> map;
    return map;
}

// The view is made without a parent, so the caller has to place it in one or delete it. If the
// picture asset is missing, the text still appears.
QWidget *MaterialPages::failView(std::function<void()> onPicture)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *picture = new TapLabel(std::move(onPicture), column);
    picture->setObjectName(QStringLiteral("failPicture"));
    const QPixmap pixmap = assetPixmap(QStringLiteral("images/ic_load_failed.png"));
    if (!pixmap.isNull())
        picture->setPixmap(pixmap.scaledToWidth(150, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto *text = new QLabel(I18n::tr(QStringLiteral("pageLoadStatusNoNet")), column);
    // setFailText() finds the label by this name, so the two must stay the same.
    text->setObjectName(QStringLiteral("failText"));
    text->setStyleSheet(QStringLiteral("color: #666666; font-size: 14px;"));
    layout->addWidget(text, 0, Qt::AlignHCenter);
    return column;
}

// Takes a translation key, not finished text. A view without the named label is left as it is.
void MaterialPages::setFailText(QWidget *view, const QString &textKey)
{
    if (auto *text = view->findChild<QLabel *>(QStringLiteral("failText")))
        text->setText(I18n::tr(textKey));
}

CategoryTabRow::CategoryTabRow(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kTabHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _back = new ArrowButton(false, [this] { setCurrentIndex(_current - 1); }, this);
    _back->setObjectName(QStringLiteral("categoryBack"));
    _forward = new ArrowButton(true, [this] { setCurrentIndex(_current + 1); }, this);
    _forward->setObjectName(QStringLiteral("categoryForward"));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip fills the viewport when the tabs are narrower than it, and scrolls when they are
    // wider.
    _scroll->setWidgetResizable(true);
    _strip = new QWidget;
    _stripLayout = new QHBoxLayout(_strip);
    _stripLayout->setContentsMargins(0, 0, 0, 0);
    _stripLayout->setSpacing(0);
    _scroll->setWidget(_strip);
    row->addWidget(_back);
    row->addWidget(_scroll, 1);
    row->addWidget(_forward);
}

void CategoryTabRow::setGroups(const QList<ListGroupEntity> &groups)
{
    // The tabs are deleted at once, not later, so this must not be called from inside a tab's own
    // tap handler.
    qDeleteAll(_tabs);
    _tabs.clear();
    // The stretch at the end is not a widget and outlives the tabs. Left in place, it would push
    // the new tabs to the right.
    while (QLayoutItem *item = _stripLayout->takeAt(0))
        delete item;
    for (int i = 0; i < groups.size(); ++i) {
        auto *tab = new CategoryTab(groups[i].name, [this, i] { setCurrentIndex(i); }, _strip);
        _stripLayout->addWidget(tab);
        _tabs << tab;
    }
    _stripLayout->addStretch(1);
    // The row goes back to the first tab without emitting currentChanged.
    _current = 0;
    restyle();
}

void CategoryTabRow::setCurrentIndex(int index)
{
    // Ignoring positions outside the row is what stops the arrows at both ends. Setting the
    // current index again emits nothing, so listeners do not load the same category twice.
    if (index < 0 || index >= _tabs.size() || index == _current)
        return;
    // Stored before the signal, so a listener that asks the row already sees the new index.
    _current = index;
    restyle();
    emit currentChanged(index);
}

void CategoryTabRow::restyle()
{
    for (int i = 0; i < _tabs.size(); ++i)
        static_cast<CategoryTab *>(_tabs[i])->setCurrent(i == _current);
    static_cast<ArrowButton *>(_back)->setEnabledLook(_current > 0);
    // With no tabs the test is 0 < -1, so both arrows are grey.
    static_cast<ArrowButton *>(_forward)->setEnabledLook(_current < _tabs.size() - 1);
    // Tabs just added have no final position until the layout has run, so scrolling waits for the
    // next turn of the event loop. The tab may be deleted by another setGroups() before then,
    // hence the QPointer. With no tabs value() gives null and nothing is scheduled.
    if (QWidget *tab = _tabs.value(_current))
        QTimer::singleShot(0, this, [this, tab = QPointer<QWidget>(tab)] {
            if (tab)
                _scroll->ensureWidgetVisible(tab, kTabPadding, 0);
        });
}

MaterialTileGrid::MaterialTileGrid(bool reorderable, QWidget *parent) : QWidget(parent), _reorderable(reorderable)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place() sets the content's size itself, so the scroll area must not resize it.
    _scroll->setWidgetResizable(false);
    _scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    _content = new QWidget;
    _scroll->setWidget(_content);
    layout->addWidget(_scroll);
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(kLongPressMs);
    // A drag begins only when the button has been held for the full interval. The tile is raised
    // so that it passes over its neighbours.
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_pressed)
            return;
        _dragging = true;
        _pressed->raise();
        _pressed->setCursor(Qt::ClosedHandCursor);
    });
}

void MaterialTileGrid::setTiles(const QList<QWidget *> &tiles, QWidget *trailing)
{
    // Any press or drag under way is dropped first, since the pressed tile may be among those
    // removed.
    _longPress->stop();
    _pressed = nullptr;
    _dragging = false;
    // Tiles that appear in the new list too are kept, so the same widgets can be passed in another
    // order. The others go through deleteLater because this call may come from a signal of one of
    // them.
    for (QWidget *old : std::as_const(_tiles))
        if (!tiles.contains(old))
            old->deleteLater();
    if (_trailing && _trailing != trailing)
        _trailing->deleteLater();
    _tiles = tiles;
    _trailing = trailing;
    for (QWidget *tile : std::as_const(_tiles)) {
        tile->setParent(_content);
        // Qt does not install the same filter twice on an object, so tiles that are kept see each
        // event once.
        if (_reorderable)
            tile->installEventFilter(this);
        // Changing a widget's parent hides it, so it has to be shown again.
        tile->show();
    }
    if (_trailing) {
        _trailing->setParent(_content);
        _trailing->show();
    }
    place();
}

int MaterialTileGrid::tileSide() const
{
    const int width = _scroll->viewport()->width();
    // The gaps between columns are taken off before dividing: 4 columns 10 apart in a width of 430
    // give (430 - 30) / 4 = 100. The lower limit keeps the side positive in a very narrow view,
    // and the divisions in dropIndexAt() rely on that.
    return qMax(20, (width - (kColumns - 1) * kSpacing) / kColumns);
}

void MaterialTileGrid::place()
{
    const int side = tileSide();
    QList<QWidget *> all = _tiles;
    // The trailing widget takes the cell after the last tile but is not part of _tiles, so it can
    // be neither dragged nor counted as a drop position.
    if (_trailing)
        all << _trailing.data();
    for (int i = 0; i < all.size(); ++i)
        all[i]->setGeometry((i % kColumns) * (side + kSpacing), (i / kColumns) * (side + kSpacing), side, side);
    // Rounds up, so 9 items in 4 columns need (9 + 3) / 4 = 3 rows. The height leaves out the gap
    // below the last row, and with no items the limit turns the negative result into 0.
    const int rows = (int(all.size()) + kColumns - 1) / kColumns;
    _content->resize(_scroll->viewport()->width(), qMax(0, rows * (side + kSpacing) - kSpacing));
}

int MaterialTileGrid::dropIndexAt(const QPoint &contentPos) const
{
    // The gap after a tile belongs to that tile. With 4 columns, a side of 100 and a spacing of
    // 10, the point (230, 120) is column 2, row 1, index 6. With only 6 tiles that is limited to
    // 5, so a drop past the end means the last place.
    const int side = tileSide();
    const int column = qBound(0, contentPos.x() / (side + kSpacing), kColumns - 1);
    const int row = qMax(0, contentPos.y() / (side + kSpacing));
    return qBound(0, row * kColumns + column, int(_tiles.size()) - 1);
}

void MaterialTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool MaterialTileGrid::eventFilter(QObject *watched, QEvent *event)
{
    auto *tile = qobject_cast<QWidget *>(watched);
    if (!tile || !_tiles.contains(tile))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The press is only noted and still reaches the tile, which reports its tap as usual.
            _pressed = tile;
            _dragging = false;
            _longPress->start();
        }
        break;
    case QEvent::MouseMove:
        if (_dragging && tile == _pressed) {
            // The event's own position is relative to the tile, which moves during the drag, so
            // the global position is converted instead. The tile is then centred under the
            // pointer.
            const QPoint pos = _content->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            const int side = tileSide();
            tile->move(pos - QPoint(side / 2, side / 2));
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        // Letting go early stops the timer, so a short tap cannot turn into a drag.
        _longPress->stop();
        if (_dragging && tile == _pressed) {
            _dragging = false;
            tile->unsetCursor();
            const QPoint pos = _content->mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            const int from = int(_tiles.indexOf(tile));
            const int to = dropIndexAt(pos);
            // The drag state is cleared and the tile put back in its old cell before the signal,
            // because a listener may call setTiles() at once. _tiles itself keeps its order here.
            _pressed = nullptr;
            place();
            if (from != to)
                emit tileMoved(from, to);
            return true;
        }
        _pressed = nullptr;
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

MaterialTile::MaterialTile(const QString &picture, Source source, bool vendorMark, QWidget *parent)
    : QWidget(parent), _source(picture)
{
    // A web picture is shown by a child widget, a local one is decoded here and drawn in
    // paintEvent(). If decoding fails the tile stays an empty box.
    if (source == Source::web) {
        _picture = new CacheWebImage(picture, CacheWebImage::Fit::contain, -1, this);
        // Lets presses on the picture reach the tile, which would otherwise not report the tap.
        _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (const Result<QImage> image = PictureReader::decode(picture, QSize(kLocalEdge, kLocalEdge), Qt::KeepAspectRatio)) {
        // A tile is far smaller than the picture a user may pick.
        _local = QPixmap::fromImage(*image);
    }
    if (vendorMark)
        _vendorMark = new VendorMark(this);
    setCursor(Qt::PointingHandCursor);
}

void MaterialTile::setBorderColor(const QColor &color)
{
    _border = color;
    update();
}

QWidget *MaterialTile::addDeleteMark(std::function<void()> onDelete)
{
    // A second call replaces the earlier mark, so pointers returned before are no longer valid.
    delete _deleteMark;
    _deleteMark = new DeleteMark(std::move(onDelete), this);
    _deleteMark->setObjectName(QStringLiteral("deleteMark"));
    // Called directly to put the new mark in its corner, as no resize may follow. Passing null
    // works only while resizeEvent() leaves its argument unused.
    resizeEvent(nullptr);
    // A child added to a widget that is already visible stays hidden until it is shown.
    _deleteMark->show();
    return _deleteMark;
}

void MaterialTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the one-pixel border falls on whole pixels and is not cut off at
    // the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_border, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, kTileRadius, kTileRadius);
    if (!_local.isNull()) {
        const QRect inner = rect().adjusted(6, 6, -6, -6);
        // Scaled to fit with its proportions kept, then centred: in a 100 pixel tile the inner
        // side is 88, and a 512 by 256 picture is drawn at 88 by 44.
        const QPixmap scaled = _local.scaled(inner.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawPixmap(inner.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled);
    }
}

void MaterialTile::resizeEvent(QResizeEvent *)
{
    if (_picture)
        _picture->setGeometry(rect().adjusted(6, 6, -6, -6));
    if (_vendorMark)
        _vendorMark->move(width() - _vendorMark->width() - 3, height() - _vendorMark->height() - 3);
    if (_deleteMark)
        _deleteMark->move(width() - _deleteMark->width() - 2, 2);
}

void MaterialTile::mousePressEvent(QMouseEvent *event)
{
    // The tap is reported on the press, without waiting for the release. The base call leaves the
    // press open to the views under the tile.
    if (event->button() == Qt::LeftButton)
        emit tapped();
    QWidget::mousePressEvent(event);
}

// Qt sends the second press of a double click as this event, so a double tap gives one tapped and
// one doubleTapped. The base handler is left out because it would call mousePressEvent() and emit
// tapped again.
void MaterialTile::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleTapped();
}

// Rebuilds the row at a given position and returns the position used; one past the last group
// becomes 0. Signals are blocked so that restoring the position does not look like a user's
// choice, which means the caller has to load that category itself. An empty list hides the row.
int CategoryTabRow::showGroups(const QList<ListGroupEntity> &groups, int current)
{
    if (current >= groups.size())
        current = 0;
    blockSignals(true);
    setGroups(groups);
    setCurrentIndex(current);
    blockSignals(false);
    setVisible(!groups.isEmpty());
    return current;
}
