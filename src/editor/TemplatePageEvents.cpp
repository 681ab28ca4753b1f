// What the page hears: the event bus, its fields' focus and the keys that reach it.
#include "TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "model/events/Events.h"
#include "ui/EditorShortcuts.h"
#include "ui/KeyboardState.h"
#include "ui/WholeNumberField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

void TemplatePage::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // An open in-place editor keeps the keys, or has them back from outside the page.
    if (_canvas && _canvas->textEditor()) {
        const QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == this || !isAncestorOf(focus))
            _canvas->focusTextEditor();
        return;
    }
    // The page takes the keys while the pointer is over it, so that it hears the shortcuts;
    // never from a text input, which would lose what is typed next.
    if (!hasFocus() && !isTextInput(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

bool TemplatePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pageField) {
        if (event->type() == QEvent::FocusIn) {
            _pageFieldFocused = true;
            showPageFieldText(true);
            _pageEntry->hold(_pageField->text());
            QTimer::singleShot(0, _pageField, [this] { _pageField->selectAll(); });
            setEditorShortcutsEnabled(false);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Leaving the box goes to the typed page.
                giveUpFocus(_pageField);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            _pageFieldFocused = false;
            _pageEntry->clearMark();
            changePageIndex(_inputPageIndex);
            showPageFieldText(false);
            setEditorShortcutsEnabled(true);
        }
    } else if (watched->objectName() == QLatin1String("templateInfoHint")) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            _showTemplateInfo = event->type() == QEvent::Enter;
            rebuild();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Shown again as the current tab: an editor left open there goes on taking the typing.
void TemplatePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && _canvas)
        _canvas->focusTextEditor();
}

bool TemplatePage::keyToTextEditor(QKeyEvent *event)
{
    if (!_canvas || !_canvas->textEditor() || QApplication::focusWidget() != this)
        return false;
    _canvas->focusTextEditor();
    QKeyEvent key(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                  event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                  ushort(event->count()));
    QCoreApplication::sendEvent(_canvas->textEditor()->field(), &key);
    return true;
}

void TemplatePage::keyPressEvent(QKeyEvent *event)
{
    if (keyToTextEditor(event))
        return;
    if (loneKey(event, true))
        return;
    // Keys that a child (a text field) did not take come up to the page.
    const auto it = _shortcutMap.constFind(event->keyCombination().toCombined());
    if (it != _shortcutMap.constEnd() && shortcutsAct()) {
#ifndef Q_OS_MACOS
        if (event->isAutoRepeat())
            return;
#endif
        (*it)();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TemplatePage::keyReleaseEvent(QKeyEvent *event)
{
    if (!loneKey(event, false))
        QWidget::keyReleaseEvent(event);
}

void TemplatePage::focusOutEvent(QFocusEvent *event)
{
    // The key-up of a held lone key goes to whoever has the focus now: let it go here, so
    // neither the multi-select mode nor a nudge outlives the key.
    if (keyHeld) {
        keyHeld = false;
        _multiSelectHeld = false;
        changeElement(ElementState::multiSelect);
    }
    QWidget::focusOutEvent(event);
}

void TemplatePage::handleEvent(const EditEvent &event)
{
    if (dynamic_cast<const ChangeLanguageEvent *>(&event)) {
        retranslate();
        return;
    }
    const std::optional<qint64> id = event.eventTemplateId();
    if (const auto *refresh = dynamic_cast<const RefreshTemplateEvent *>(&event)) {
        if (refresh->templateId == -1) {
            rebuild();
            QTimer::singleShot(kFontCheckDelayMs, this, [this] { checkAndReplaceUnsupportedFont2Default(); });
        } else if (refresh->templateId == _templateSet.id) {
            if (!(_canvas && _canvas->focusTextEditor()) && !hasFocus())
                setFocus(Qt::OtherFocusReason);
            if (_printModeChanged || _userFontDeleted) {
                _printModeChanged = _userFontDeleted = false;
                QTimer::singleShot(kFontCheckDelayMs, this, [this] { checkAndReplaceUnsupportedFont2Default(); });
            }
        }
        return;
    }
    if (!id || *id != _templateSet.id)
        return;
    if (const auto *menu = dynamic_cast<const ChangeMenuPageEvent *>(&event)) {
        // Updated in place: the panels hold these lists and see the new selection at once.
        *_selectedElements = menu->selected;
        if (!_allElements)
            _allElements = std::make_shared<std::vector<ElDataPtr>>();
        _allElements->assign(menu->all.begin(), menu->all.end());
        _originX = menu->offsetX;
        _originY = menu->offsetY;
        rebuild();
        QTimer::singleShot(kFontCheckDelayMs, this, [this] { checkAndReplaceUnsupportedFont2Default(); });
    } else if (dynamic_cast<const LockedElementEvent *>(&event) || dynamic_cast<const ChangeTemplateTopMenuEvent *>(&event)) {
        rebuild();
    } else if (const auto *pages = dynamic_cast<const ChangePageIndexEvent *>(&event)) {
        _pageIndex = _inputPageIndex = pages->pageIndex;
        _pageCount = pages->pageCount;
        rebuild();
    } else if (dynamic_cast<const RefreshExcelData *>(&event)) {
        refreshExcelData();
    } else if (const auto *dbl = dynamic_cast<const DoubleClickEvent *>(&event)) {
        _editingElement = dbl->element;
    } else if (dynamic_cast<const WillCloseTemplateEvent *>(&event)) {
        if (isVisible())
            askCloseQuestion();
    } else if (const auto *changed = dynamic_cast<const TemplateSaveOrChangeEvent *>(&event)) {
        if (changed->name)
            _templateSet.name = *changed->name;
        rebuild();
    }
}
