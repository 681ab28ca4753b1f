#pragma once

#include "model/Result.h"

#include <QPointF>
#include <QSizeF>

#include <deque>
#include <functional>
#include <optional>

class QScreen;

// The interface ratio: physical pixels per design pixel, so that the primary display is
// 1080 design pixels high whatever its resolution and scale factor. The display's size
// itself is kept in the model's AutoSizeUtil, which the window size reads: in design
// pixels for a display under 1080 pixels (a ratio below 1).
class InterfaceRatio {
public:
    static constexpr double kDesignHeight = 1080.0;

    struct Display {
        QSizeF size;             // as the platform reports it
        double devicePixelRatio = 1.0;
    };
    // Where initWindow reads the primary display; the platform's screen by default.
    using DisplaySource = std::function<Result<Display>()>;
    static void setDisplaySource(DisplaySource source);

    // Reads the primary display and sets the ratio; an error leaves the old ratio.
    static Status initWindow();
    static double ratio() { return _ratioW.value_or(1.0); }
    static std::optional<double> recordedPixelRatio() { return _recordedPixelRatio; }
    static double designHeight() { return _designHeight; }
    static double ratioFor(double displayHeight, double devicePixelRatio)
    {
        return displayHeight * devicePixelRatio / kDesignHeight;
    }
    // A physical view size in design pixels.
    static QSizeF getSize(const QSizeF &physicalSize) { return physicalSize / ratio(); }

    // The view's layout size and pixel ratio. A changed device pixel ratio first reads
    // the display again (onRecomputed runs once it has).
    struct ViewConfiguration {
        QSizeF size;
        double devicePixelRatio = 1.0;
    };
    static ViewConfiguration viewConfiguration(const QSizeF &physicalSize, double devicePixelRatio,
                                               const std::function<void()> &onRecomputed = {});

    static void reset();

private:
    static inline std::optional<double> _ratioW;
    static inline std::optional<double> _recordedPixelRatio;
    static inline double _designHeight = kDesignHeight;
    static inline DisplaySource _source;
};

// One pointer event in design pixels.
struct PointerEvent {
    enum class Kind { down, move, up, cancel, scroll };
    Kind kind = Kind::move;
    int pointer = 0;
    int device = 0;
    int buttons = 0;
    QPointF position;   // design pixels
    QPointF delta;      // design pixels (movement or scroll amount)
};

// One raw pointer sample from the platform, in physical pixels.
struct RawPointerData {
    PointerEvent::Kind kind = PointerEvent::Kind::move;
    int pointer = 0;
    int device = 0;
    int buttons = 0;
    QPointF physicalPosition;
    QPointF physicalDelta;
};

// Converts the platform's pointer samples with the interface ratio and dispatches them in
// arrival order, holding them back while the binding is locked.
class InnerWidgetsBinding {
public:
    using Dispatcher = std::function<void(const PointerEvent &)>;

    static InnerWidgetsBinding &ensureInitialized();
    void setDispatcher(Dispatcher dispatcher) { _dispatch = std::move(dispatcher); }

    void handlePointerDataPacket(const std::vector<RawPointerData> &packet);
    void cancelPointer(int pointer);
    void lock() { ++_locked; }
    void unlock();
    bool locked() const { return _locked > 0; }
    std::size_t pendingCount() const { return _pending.size(); }

    static PointerEvent convert(const RawPointerData &raw, double ratio);

private:
    InnerWidgetsBinding() = default;
    void flushPointerEventQueue();

    std::deque<PointerEvent> _pending;
    int _locked = 0;
    bool _flushScheduled = false;
    Dispatcher _dispatch;
};
