#include "ScaledWindow.h"

#include "ui/WindowHost.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneMouseEvent>
#include <QResizeEvent>
#include <QWindowStateChangeEvent>

#include <cmath>

namespace {

// A window gives the release to the widget pressed, whether it took the press or not; the
// scene gives it only to an item that took it. The page's entries that answer the release
// alone need the window's way.
class PageProxy : public QGraphicsProxyWidget {
protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override
    {
        QGraphicsProxyWidget::mousePressEvent(event);
        event->accept();
    }
};

} // namespace

ScaledWindow::ScaledWindow(QWidget *page, double factor) : _page(page), _factor(factor > 0 ? factor : 1.0)
{
    setWindowFlags(Qt::Window | (page->windowFlags() & Qt::FramelessWindowHint));
    setWindowTitle(page->windowTitle());
    setWindowIcon(page->windowIcon());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(Qt::white);
    // The page's layers (dialogs over the editor) are drawn whole: a partial repaint of the
    // scene left parts of the page below them drawn over them.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    _proxy = new PageProxy;
    _proxy->setWidget(page);
    _scene.addItem(_proxy);
    setScene(&_scene);
    scale(_factor, _factor);
    // The page ends the process itself; once it is gone there is nothing left to show.
    connect(page, &QObject::destroyed, this, [this] {
        _page = nullptr;
        _proxy = nullptr;
        hide();
    });
}

QSize ScaledWindow::windowSizeFor(const QSize &design) const
{
    return QSize(int(std::lround(design.width() * _factor)), int(std::lround(design.height() * _factor)));
}

QSize ScaledWindow::pageSize() const { return _page ? _page->size() : QSize(); }

QWidget *ScaledWindow::hostOf(const QWidget *widget)
{
    return WindowHost::nativeWindow(widget);
}

void ScaledWindow::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (!_proxy)
        return;
    const QSizeF design = QSizeF(event->size()) / _factor;
    _proxy->setGeometry(QRectF(QPointF(0, 0), design));
    _scene.setSceneRect(QRectF(QPointF(0, 0), design));
}

void ScaledWindow::closeEvent(QCloseEvent *event)
{
    // The page decides: it may ask first, or end the process.
    if (!_page) {
        event->accept();
        return;
    }
    QCloseEvent asked;
    QCoreApplication::sendEvent(_page, &asked);
    event->setAccepted(asked.isAccepted());
}

void ScaledWindow::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && _page) {
        // The page lays its title bar and resize edges out for the window's state.
        QWindowStateChangeEvent changed(static_cast<QWindowStateChangeEvent *>(event)->oldState());
        QCoreApplication::sendEvent(_page, &changed);
    }
}
