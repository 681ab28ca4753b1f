#pragma once

#include "model/ElData.h"
#include "model/ElSize.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <functional>
#include <optional>
#include <vector>

class ElementView;
class QPainter;

// Where a resize handle lies, in the element's unrotated box or on the canvas.
enum class HandlePlace { topLeft, topRight, bottomLeft, bottomRight, centerLeft, topCenter, bottomCenter, centerRight };

// What a drag view tells the canvas while the pointer is down on its element.
struct DragViewNotification {
    enum class Kind { move, scale, up, contextMenu };
    Kind kind;
    QPointF offset; // move: the pointer delta divided by the zoom
    ElDataPtr data; // move, up and contextMenu
};

// The interactive frame of one element: its selection border, eight resize handles and
// lock badge, and the pointer handling that moves and resizes the element. Geometry is in
// canvas units (display pixels at zoom 1); handles and borders keep their screen size by
// being divided by the zoom.
class DragView {
public:
    using Dispatch = std::function<void(const DragViewNotification &)>;

    explicit DragView(ElementView &owner) : _owner(owner) {}
    virtual ~DragView() = default;

    static constexpr double kSelectedMargin = 10;
    static constexpr double kHandleSize = 10;   // screen pixels
    static constexpr double kHandleHitSize = 20;
    static constexpr double kBorderWidth = 3;
    static constexpr double kClickTravel = 5;   // logical pixels

    struct Handle {
        HandlePlace place;      // in the unrotated box
        HandlePlace canvasPlace; // where it lies on the canvas
        QPointF centre;          // canvas units
    };

    int quarterTurns() const;
    // From the unrotated W × H box to the canvas.
    virtual QTransform boxTransform() const;
    QSizeF boxSize() const;
    // The handles on show, in painting order.
    virtual std::vector<Handle> visibleHandles() const;
    std::optional<Handle> handleAt(const QPointF &canvasPoint) const;
    // The area that takes the pointer: the frame, widened by the margin when selected.
    virtual bool contains(const QPointF &canvasPoint) const;
    // The cursor over a point of the view: the resize cursor of a handle's canvas place,
    // else the move cursor; nothing over the background, which defers to what lies beneath.
    virtual std::optional<Qt::CursorShape> cursorAt(const QPointF &canvasPoint) const;
    static Qt::CursorShape cursorFor(HandlePlace canvasPlace);
    // The cursor over an element's body: grabbing on macOS, move elsewhere.
    static Qt::CursorShape moveCursor();

    virtual void paintDecorations(QPainter &painter) const;
    // Where the lock badge lies in the unrotated box; nothing while it doesn't show.
    std::optional<QRectF> lockBadgeRect() const;
    // The 1-based pick order shown while the quote picker runs; nothing when not picked.
    std::optional<int> quoteBadgeNumber() const;

    // Pointer input; positions are global logical pixels, the canvas point is in canvas units.
    virtual void pointerDown(const QPointF &globalPos, Qt::MouseButtons buttons, const std::optional<Handle> &handle);
    virtual void pointerMove(const QPointF &delta);
    virtual void pointerUp(const QPointF &globalPos);

    // Where the next press lies on the canvas: a table hands it to the cell there.
    void setPressPoint(const QPointF &canvasPoint) { _pressPoint = canvasPoint; }

    bool isScaling() const { return _scaling; }
    void setDispatch(Dispatch dispatch) { _dispatch = std::move(dispatch); }

    static HandlePlace canvasPlaceOf(HandlePlace place, int quarterTurns);

protected:
    double zoom() const;
    void send(DragViewNotification n) const
    {
        if (_dispatch)
            _dispatch(n);
    }

    ElementView &_owner;
    QPointF _downGlobal;
    bool _rightPress = false;
    QPointF _downPosition, _upPosition;

private:
    void paintQuoteBadge(QPainter &painter) const;
    // One pointer move of a handle drag (DragViewResize.cpp).
    void resizeStep(const QPointF &delta);
    double barWidth() const;

    Dispatch _dispatch;
    bool _scaling = false;
    ElSize _startSize, _endSize;
    double _startBarWidth = 0, _endBarWidth = 0;
    HandlePlace _activeHandle = HandlePlace::bottomRight;
    std::optional<QPointF> _pressPoint;
    ElDataPtr _pressedCell; // the table cell the pointer went down on
};
