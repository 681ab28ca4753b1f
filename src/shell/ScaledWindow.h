#pragma once

#include <QGraphicsScene>
#include <QGraphicsView>

class QGraphicsProxyWidget;

// The window of a page laid out in design pixels on a display less than 1080 pixels high.
// Qt 6.4 leaves widgets unpainted at a scale factor below 1, so the page is laid out at its
// design size, drawn scaled down by the factor, and the window's input is mapped back into
// the page's design pixels. Popups of the page are drawn and mapped the same way.
class ScaledWindow : public QGraphicsView {
    Q_OBJECT
public:
    // Holds the page, a window not yet shown, and takes its title, icon and frame.
    ScaledWindow(QWidget *page, double factor);

    QWidget *page() const { return _page; }
    double factor() const { return _factor; }
    // The window's size for the page at a size in design pixels, and the page's size the
    // window gives it.
    QSize windowSizeFor(const QSize &design) const;
    QSize pageSize() const;

    // The window on the display that shows the widget: the scaled window holding its page,
    // else its own window. Moving, resizing and the window states go to this one.
    static QWidget *hostOf(const QWidget *widget);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *_page;
    double _factor;
    QGraphicsScene _scene;
    QGraphicsProxyWidget *_proxy = nullptr;
};
