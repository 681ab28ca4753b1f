#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "HttpExchange.h"

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QLabel;

// The toasts and the loading overlay. Messages come translated by the caller. A kind
// below 0 is a failure, above 0 a success, 0 neutral information.
namespace ToastColors {
constexpr QRgb kNeutral = 0x99000000;
constexpr QRgb kError = 0xFFF56C6C;
constexpr QRgb kSuccess = 0xFF4CAF50;
constexpr QRgb kDismissLink = 0xFF666666;
QColor forKind(int kind);
} // namespace ToastColors

// The main window registers itself here each time it is built; before that `toast`
// shows nothing.
void setToastContext(QWidget *mainWindow);
QWidget *toastContext();

void toast(const QString &message, int kind = 0);
void toastHover(QWidget *context, const QString &message, const QString &dismissText, int kind,
                std::function<void()> action, const QString &actionText);
void toastWithAction(QWidget *context, const QString &message, const QString &actionText,
                     std::function<void()> action, int duration = 5);
void toastWithActions(QWidget *context, const QString &message, const QString &dismissText,
                      std::function<void()> action, const QString &actionText);

// A modal layer over the toast context's window with a spinner and the message
// (the translated "msgNet" by default) until hideLoading.
void showLoading(const std::optional<QString> &message = std::nullopt);
// How a control that ends what the work belongs to (see markStopsWork) acts under the overlay
// of that work: the work watches what it closes and stops itself (a print run stops at its
// next section, then lets the close go on), or the overlay presses the work's stop first, so
// that what the control then asks (quit and lose the changes?) is not left under the overlay.
enum class ClosersUnderLoading { workStopsItself, stopTheWorkFirst };
// The overlay of work the user may stop: a click where `stop` lies under it (the close mark
// of the dialog doing the work) and Escape press that button.
void showLoading(const QString &message, QAbstractButton *stop,
                 ClosersUnderLoading closers = ClosersUnderLoading::workStopsItself);
// The overlay of a wait on requests the user may stop: Escape, or a click on a control that
// ends what the work belongs to (the window's close button), takes the overlay down, stops
// every request of the group and then runs stopped.
void showLoading(const QString &message, std::shared_ptr<RequestGroup> requests, std::function<void()> stopped = {});

// One wait on requests behind an overlay the user may stop. The flow makes its requests
// within requests() (RequestGroup::Enter; the answers of those requests are within it
// already), asks stopped() before it tells anything, and ends the wait with end().
class LoadingWait {
public:
    static std::shared_ptr<LoadingWait> show(const QString &message, std::function<void()> stopped = {});
    const std::shared_ptr<RequestGroup> &requests() const { return _requests; }
    bool stopped() const { return _requests->stopped(); }
    // Takes its overlay down, unless the user stopped the wait (it is down then).
    void end();

private:
    LoadingWait() = default;
    std::shared_ptr<RequestGroup> _requests = std::make_shared<RequestGroup>();
    QPointer<QWidget> _layer;
    bool _ended = false;
};

// A control that ends what such work belongs to (the window's close button, a tab's close
// mark): under that overlay a click still presses it.
void markStopsWork(QAbstractButton *control);
// Such a control of the host's window that lies at a point of the screen, for the layers
// that cover it while work runs.
QAbstractButton *workStopperAt(const QWidget *host, const QPoint &global);
void hideLoading();
// Draws the loading overlay on screen at once, for work that holds the thread right after
// it is shown: otherwise the overlay would only appear once that work is done.
void paintLoadingNow();

// One toast on screen: a rounded box at the top centre of its window.
class ToastBox : public QWidget {
    Q_OBJECT
public:
    enum class Kind { plain, hover, withAction, withActions };

    ToastBox(QWidget *window, Kind kind, const QString &message, const QColor &color,
             int durationMs);

    Kind kind() const { return _kind; }
    QString message() const { return _message; }
    QColor color() const { return _color; }
    int durationMs() const { return _durationMs; }
    bool isDismissing() const { return _dismissing; }

    // Adds a link to the row; the action, when given, runs after every toast is gone.
    QLabel *addLink(const QString &text, const QColor &color, bool underline,
                    std::function<void()> action);
    QLabel *addMessage(bool takesFreeWidth);
    void addGap(int px);

    void showAnimated();
    void dismiss();

    // Toasts on screen that are not leaving, oldest first.
    static QList<ToastBox *> live();
    static void dismissAll();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    int animationMs() const;

    Kind _kind;
    QString _message;
    QColor _color;
    int _durationMs;
    bool _dismissing = false;
    QGraphicsOpacityEffect *_opacity = nullptr;
};

// The loading overlay of a window, while one is shown.
class ModalLayer;
ModalLayer *currentLoadingLayer();
std::optional<QString> currentLoadingMessage();
