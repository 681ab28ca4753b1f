/*
 * Maps physical pixels to design pixels, for view sizes as well as pointer input. The ratio is
 * static state that initWindow() derives from the primary display, and viewConfiguration()
 * refreshes it when the device pixel ratio changes. Pointer packets are converted with the ratio
 * in force on arrival, queued, and passed to the dispatcher in order as soon as no lock is held.
 */
#include "InnerWidgetsBinding.h"

#include "model/AutoSizeUtil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

Result<InterfaceRatio::Display> platformDisplay()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Error{QStringLiteral("no primary display")};
    return InterfaceRatio::Display{QSizeF(screen->size()), screen->devicePixelRatio()};
}

} // namespace

void InterfaceRatio::setDisplaySource(DisplaySource source) { _source = std::move(source); }

Status InterfaceRatio::initWindow()
{
    const Result<Display> display = _source ? _source() : platformDisplay();
    if (!display)
        return Error{display.error()};
    _designHeight = kDesignHeight;
    _recordedPixelRatio = display->devicePixelRatio;
    // A display reported as 900 high at a pixel ratio of 2 gives 900 * 2 / 1080, about 1.67.
    _ratioW = ratioFor(display->size.height(), display->devicePixelRatio);
    // A display under 1080 pixels is shown through a scaled window: its size is kept in
    // design pixels, as Qt's own scaling reports the size of larger ones.
    AutoSizeUtil::setScreenSize(*_ratioW < 1 ? display->size / *_ratioW : display->size);
    return {};
}

InterfaceRatio::ViewConfiguration InterfaceRatio::viewConfiguration(const QSizeF &physicalSize,
                                                                    double devicePixelRatio,
                                                                    const std::function<void()> &onRecomputed)
{
    // The first call has no recorded ratio and so reads the display too. A failed read records
    // nothing, so the next call tries again.
    if (!_recordedPixelRatio || !qFuzzyCompare(*_recordedPixelRatio, devicePixelRatio)) {
        if (initWindow().ok() && onRecomputed)
            QTimer::singleShot(0, QCoreApplication::instance(), onRecomputed);
    }
    return {getSize(physicalSize), ratio()};
}

void InterfaceRatio::reset()
{
    _ratioW.reset();
    _recordedPixelRatio.reset();
    _designHeight = kDesignHeight;
    _source = nullptr;
}

InnerWidgetsBinding &InnerWidgetsBinding::ensureInitialized()
{
    static InnerWidgetsBinding binding;
    return binding;
}

PointerEvent InnerWidgetsBinding::convert(const RawPointerData &raw, double ratio)
{
    PointerEvent e;
    e.kind = raw.kind;
    e.pointer = raw.pointer;
    e.device = raw.device;
    e.buttons = raw.buttons;
    e.position = raw.physicalPosition / ratio;
    e.delta = raw.physicalDelta / ratio;
    return e;
}

void InnerWidgetsBinding::handlePointerDataPacket(const std::vector<RawPointerData> &packet)
{
    const double ratio = InterfaceRatio::ratio();
    for (const RawPointerData &raw : packet)
        _pending.push_back(convert(raw, ratio));
    if (!locked())
        flushPointerEventQueue();
}

void InnerWidgetsBinding::unlock()
{
    // Locks nest, so only the outermost unlock flushes; a surplus unlock changes nothing.
    if (_locked > 0 && --_locked == 0)
        flushPointerEventQueue();
}

void InnerWidgetsBinding::cancelPointer(int pointer)
{
    // With an empty queue and no lock nothing else is due to flush, so one zero timer is set for
    // it. If a lock is taken meanwhile, unlock() delivers the cancel.
    if (_pending.empty() && !locked() && !_flushScheduled && QCoreApplication::instance()) {
        _flushScheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [this] {
            _flushScheduled = false;
            if (!locked())
                flushPointerEventQueue();
        });
    }
    PointerEvent cancel;
    cancel.kind = PointerEvent::Kind::cancel;
    cancel.pointer = pointer;
    _pending.push_front(cancel);
}

void InnerWidgetsBinding::flushPointerEventQueue()
{
    while (!_pending.empty()) {
        // Copied and popped before dispatch, because the dispatcher may call cancelPointer(),
        // which pushes to the front of this queue.
        const PointerEvent e = _pending.front();
        _pending.pop_front();
        if (_dispatch)
            _dispatch(e);
    }
}
