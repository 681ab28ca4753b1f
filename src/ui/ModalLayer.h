#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

// A layer inside a window that covers it whole and takes all of its input: the base of the
// in-window dialogs and of the loading overlay. While a layer is shown, key, mouse and
// shortcut input meant for anything else in its window is dropped (toasts stay clickable),
// and the window's own shortcuts stay quiet.
class ModalLayer : public QWidget {
    Q_OBJECT
public:
    // The layer lives in host->window().
    explicit ModalLayer(QWidget *host, QColor barrier = Qt::transparent);
    ~ModalLayer() override;

    QColor barrierColor() const { return _barrier; }
    void setBarrierColor(const QColor &color);

    // Shows the layer above the window's content and below its toasts.
    void present();
    // The topmost shown layer of a window, or null.
    static ModalLayer *topLayerOf(const QWidget *window);
    // What takes the keyboard when the focus tries to leave the layer.
    virtual QWidget *focusTarget() { return this; }
    // From now on the window's layers give the keyboard back to nothing: the window is
    // going, and what had the focus may be half torn down already.
    static void markWindowClosing(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // Clicks beside the content land on the layer and do nothing.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitToWindow();
    void rememberFocus(QWidget *focused);
    void forgetFocus();

    QColor _barrier;
    QPointer<QWidget> _focusBefore;
    QList<QMetaObject::Connection> _focusWatch;
    bool _focusRetired = false; // what had the focus began its teardown while the layer showed
};

// Marks a widget that a modal layer must let through (toasts with links).
void markModalExempt(QWidget *widget);
