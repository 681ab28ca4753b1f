// The editor page of one open template: its parts, its history and its guarded commands.
#include "TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "canvas/SetFolderSweep.h"
#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

// The key and mouse presses of the whole application: the page sees each one, and may
// take a key press.
class KeyWatch : public QObject {
public:
    KeyWatch(QObject *parent, std::function<void(QObject *, const QInputEvent &)> see,
             std::function<bool(QObject *, QKeyEvent *)> take)
        : QObject(parent), _see(std::move(see)), _take(std::move(take)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            _see(watched, *static_cast<QInputEvent *>(event));
        if (event->type() != QEvent::KeyPress)
            return false;
        _see(watched, *static_cast<QInputEvent *>(event));
        return _take(watched, static_cast<QKeyEvent *>(event));
    }

private:
    std::function<void(QObject *, const QInputEvent &)> _see;
    std::function<bool(QObject *, QKeyEvent *)> _take;
};

TemplatePage::UnsupportedFontCheck &unsupportedFontCheck()
{
    static TemplatePage::UnsupportedFontCheck check;
    return check;
}
} // namespace

void TemplatePage::setUnsupportedFontCheck(UnsupportedFontCheck check) { unsupportedFontCheck() = std::move(check); }

void TemplatePage::checkAndReplaceUnsupportedFont2Default()
{
    // The replacement records no undo entry and fires no event: the alert tells the user.
    if (!_allElements || !unsupportedFontCheck() || !unsupportedFontCheck()(*_allElements))
        return;
    // The canvas lays the changed texts out again, in the default face, and sizes their
    // frames for it: what it shows under the alert is what prints.
    EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
    AlertDialogOptions options;
    options.isSingleButton = true;
    options.rightButtonText = I18n::tr(QStringLiteral("dialogFeedbackTitleButtonOk"));
    // Its one button only closes it; Enter does the same.
    options.rightButtonCallBack = [] {};
    QPointer<TemplatePage> self(this);
    showAlertDialog(this, I18n::tr(QStringLiteral("titleHint")), I18n::tr(QStringLiteral("fontM.msgUnsupportedFontTip1")),
                    options)
        .then(qApp, whileAlive(this, [self](const QVariant &) {
            if (self)
                self->rebuild();
        }));
}

TemplatePage::TemplatePage(TemplateSet templateSet, QWidget *parent)
    : QWidget(parent), _templateSet(std::move(templateSet)),
      _selectedElements(std::make_shared<QList<ElDataPtr>>()), _scrollController(_scaleController)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    ActionManager &manager = ActionManager::instance();
    _mActionStack = manager.getActionStack(_templateSet.id);
    if (!_mActionStack)
        _mActionStack = manager.createActionStack(_templateSet.id);
    // Every recorded change, undo and redo leaves the tab with something to save, whether
    // the canvas, a panel, a bar or the keyboard made it.
    _mActionStack->setOnChange([id = _templateSet.id] { EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(id, true)); });

    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &e) { handleEvent(e); });
    // Fonts may have become unusable: checked when this tab is shown next.
    _printModeEvents = EventBusExt::getDefault().listen<SwitchPrintModeEvent>(this, [this](const SwitchPrintModeEvent &) {
        _printModeChanged = true;
        rebuild();
    });
    _userFontEvents = EventBusExt::getDefault().listen<DeleteUserFontEvent>(this, [this](const DeleteUserFontEvent &) {
        _userFontDeleted = true;
        rebuild();
    });
    buildLayout();
    initMenu();
    initShortcuts();
    rebuild();
    // Undo and redo act on the template wherever the focus is on the page.
    qApp->installEventFilter(new KeyWatch(
        this, [this](QObject *watched, const QInputEvent &event) { endLostMultiSelect(watched, event); },
        [this](QObject *watched, QKeyEvent *event) { return historyKey(watched, event); }));
}

TemplatePage::~TemplatePage()
{
    // Its dialogs read the set and give the keyboard back to the page when they close.
    DialogLayer::closeDialogsOf(this);
    // The canvas and the panels hold the set, zoom and scrolling of this page, and the
    // canvas writes its elements back into the set as it goes: they go while those live.
    delete _canvas;
    _canvas = nullptr;
    qDeleteAll(findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly));
    // The history ends with the tab: a set opened again starts with an empty one.
    ActionManager::instance().removeActionStack(_templateSet.id);
    // Nothing can bring back the pictures the stored set no longer names.
    SetFolderSweep::sweep(_templateSet.id);
}

bool TemplatePage::guard()
{
    if (_isBusy)
        return false;
    _isBusy = true;
    delayed();
    return true;
}

void TemplatePage::delayed()
{
    QTimer::singleShot(kBusyLockMs, this, [this] {
        _isBusy = false;
        // A save the user asked for in the close question waited for the lock to end.
        if (_exitSavePending) {
            _exitSavePending = false;
            handleSaveTemplate(true);
        }
    });
}

bool TemplatePage::isLocked() const
{
    return std::any_of(_selectedElements->begin(), _selectedElements->end(),
                       [](const ElDataPtr &e) { return e->state.isLock; });
}

void TemplatePage::templateRotation(int angle)
{
    int turn;
    if (_pageRotation != 0) {
        turn = _pageRotation > 0 ? -90 : 90;
        _pageRotation = 0;
    } else {
        _pageRotation = angle;
        turn = angle;
    }
    if (turn != 0)
        EventBusExt::getDefault().fire(RotateTemplateEvent(_templateSet.id, turn));
    rebuild();
}

void TemplatePage::setZoom(double zoom)
{
    _scaleController.setValue(std::clamp(zoom, _scaleController.minScale, ScaleController::kMaxScale));
}
