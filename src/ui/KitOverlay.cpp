#include "KitOverlay.h"

#include "KeyboardState.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

// Open parts, oldest first; a window's topmost part is its last entry.
QList<QPointer<OverlayPopup>> &openList()
{
    static QList<QPointer<OverlayPopup>> list;
    return list;
}

bool isInside(const QWidget *widget, const QWidget *ancestor)
{
    return widget && ancestor && (widget == ancestor || ancestor->isAncestorOf(widget));
}

// A key that asks for something beyond the part: Escape, or a key held with Ctrl, Alt or
// the Command key. A modifier pressed alone asks nothing yet: its letter is still to come.
bool asksBeyond(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Shift:
        return false;
    default:
        return key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    }
}

// One filter on the application for every part: it sees each key before any widget does,
// and again at each widget the key is passed up to.
class PopupKeyFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QWidget *window = widget->window();
        if (type == QEvent::KeyPress)
            for (OverlayPopup *part : OverlayPopup::openPopups(window))
                if (part->input() == OverlayPopup::Input::shown)
                    part->dismiss();
        OverlayPopup *top = OverlayPopup::holdingPopupOf(window);
        if (!top)
            return false;
        if (type == QEvent::ShortcutOverride) {
            // Taken as a key: no shortcut of the window fires behind the part.
            event->accept();
            return true;
        }
        auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyPress && asksBeyond(*key)) {
            // The key closes the part, and its answer ends there: the user sees the part go
            // and presses again for what lies behind it.
            if (!key->isAutoRepeat())
                top->dismiss();
            return true;
        }
        return !isInside(widget, top);
    }
};

void ensureKeyFilter()
{
    static PopupKeyFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new PopupKeyFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace

OverlayPopup::OverlayPopup(QWidget *opener, Input input) : QWidget(overlayHost(opener)), _opener(opener), _input(input)
{
    ensureKeyFilter();
    openList().append(this);
    if (opener) {
        opener->installEventFilter(this);
        // Said at the start of the control's teardown: from here on it is not to be touched.
        connect(opener, &QObject::destroyed, this, [this] {
            _openerGone = true;
            dismiss();
        });
    }
}

OverlayPopup::~OverlayPopup() { openList().removeAll(this); }

QList<OverlayPopup *> OverlayPopup::openPopups(const QWidget *window)
{
    QList<OverlayPopup *> out;
    for (const QPointer<OverlayPopup> &p : std::as_const(openList()))
        if (p && !p->_dismissed && (!window || p->window() == window))
            out.append(p);
    return out;
}

OverlayPopup *OverlayPopup::holdingPopupOf(const QWidget *window)
{
    const ModalLayer *layer = ModalLayer::topLayerOf(window);
    const QList<OverlayPopup *> open = openPopups(window);
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        OverlayPopup *p = *it;
        // A part below a dialog is the dialog's to keep: the dialog has the keys.
        if (p->_input == Input::held && p->isVisible() && (!layer || p->parentWidget() == layer))
            return p;
    }
    return nullptr;
}

void OverlayPopup::takeKeys()
{
    QWidget *before = keyboardFocusWidget();
    if (before && before->window() == window() && !isInside(before, this))
        _keysBefore = before;
    setFocus(Qt::PopupFocusReason);
}

void OverlayPopup::dismiss()
{
    if (_dismissed)
        return;
    _dismissed = true;
    openList().removeAll(this);
    if (_opener && !_openerGone)
        _opener->removeEventFilter(this);
    closing();
    // Before it hides: left to itself, Qt would hand the keys to the next widget in the
    // chain, a text field of the page perhaps.
    if (isInside(keyboardFocusWidget(), this))
        giveKeysBack();
    hide();
    deleteLater();
}

void OverlayPopup::giveKeysBack()
{
    QWidget *to = _keysBefore;
    if (!to || !to->isVisible() || !to->isEnabled() || to->window() != window())
        to = nullptr;
    if (!to) {
        // What had them went with the part's control: the dialog or the window keeps them.
        if (auto *layer = qobject_cast<ModalLayer *>(parentWidget()))
            to = layer->focusTarget();
        else
            to = window();
    }
    if (to)
        to->setFocus(Qt::PopupFocusReason);
}

bool OverlayPopup::eventFilter(QObject *watched, QEvent *event)
{
    // A control hides with the page that holds it, so this also covers a tab left or closed.
    if (watched == _opener && event->type() == QEvent::Hide)
        dismiss();
    return QWidget::eventFilter(watched, event);
}
