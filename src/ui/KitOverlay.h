#pragma once

#include "ModalLayer.h"

#include <QPointer>
#include <QWidget>

// Where a control's floating part (menu, open list, hint) goes: into the in-window dialog
// that holds the control, so the dialog's input guard lets it through, else into the
// control's window. Either covers the whole window, so window coordinates hold in both.
inline QWidget *overlayHost(QWidget *context)
{
    for (QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<ModalLayer *>(w))
            return layer;
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

// The floating part of a kit control: an open list, a menu, a hint bubble. It lives in the
// window's overlay, outside the page of the control that opened it, so it is tied to that
// control here: it closes when the control goes or hides, and a page that is not shown (a
// tab left or closed) hides its controls.
// A part that holds the input (a list, a menu) takes the window's keys while it is open and
// no dialog covers it: Escape and every shortcut close it and end there, other keys reach
// only the part, so nothing behind it ever acts on a key pressed at it. A part that only
// shows (a hint) closes at any key, which then goes on.
class OverlayPopup : public QWidget {
    Q_OBJECT
public:
    enum class Input { held, shown };

    OverlayPopup(QWidget *opener, Input input);
    ~OverlayPopup() override;

    QWidget *opener() const { return _opener; }
    Input input() const { return _input; }
    bool isDismissed() const { return _dismissed; }
    // Closes the part, once: the kind's own closing, the keys back to what had them before
    // it opened (else to its window), then it hides and is deleted later.
    void dismiss();

    // The parts open now, oldest first; those of one window when it is given.
    static QList<OverlayPopup *> openPopups(const QWidget *window = nullptr);
    // The newest open part of a window that holds the input and that no dialog covers.
    static OverlayPopup *holdingPopupOf(const QWidget *window);

protected:
    // The kind's bookkeeping, before the part hides: its control forgets it, a completion
    // resolves. The control may be going already (openerGone), and must not be touched then.
    virtual void closing() {}
    bool openerGone() const { return _openerGone; }
    // A part that holds the input takes the keyboard when it opens.
    void takeKeys();
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void giveKeysBack();

    QPointer<QWidget> _opener;
    QPointer<QWidget> _keysBefore;
    Input _input;
    bool _dismissed = false;
    bool _openerGone = false;
};
