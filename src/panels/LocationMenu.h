#pragma once

#include "AttributePanel.h"

#include "canvas/ElementActions.h"

#include "model/events/EventBus.h"

#include <QString>

#include <optional>

class CheckBocks;
class CustomHiddenWidget;
class DesktopDoubleNumberPicker;
class QLabel;

// The size and position of the selected element in millimetres with one decimal. A size
// is held to the kind's minimum (codes also fit their module width to it). Each typed
// size or position is one entry of the history, giving back the exact frame before it.
class LocationMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr double kBaseMinimumMm = 6;
    static constexpr double kMinSizeMm = 3;
    static constexpr double kMinPositionMm = -100;

    explicit LocationMenu(QWidget *parent = nullptr);
    ~LocationMenu() override;

    void rebuild() override;

    // The answers of the four fields and the proportion box, also what tests press.
    void setWidthMm(double value);
    void setHeightMm(double value);
    void setXMm(double value);
    void setYMm(double value);
    void toggleProportion();

    // Whether a proposed unrotated size (display pixels) is allowed; a code's module
    // width (and PDF417 row height) that fits it goes into its style only then.
    static bool checkElementSize(ElData &element, double width, double height, bool widthChanged);
    // Display pixels as millimetres, one decimal, halves away from zero.
    static double toMm(double pixels);

    bool keepProportion() const { return _keepProportion; }
    DesktopDoubleNumberPicker *widthField() const { return _width; }
    DesktopDoubleNumberPicker *heightField() const { return _height; }
    DesktopDoubleNumberPicker *xField() const { return _x; }
    DesktopDoubleNumberPicker *yField() const { return _y; }
    QWidget *proportionRow() const { return _proportionRow; }
    CheckBocks *proportionBox() const { return _proportion; }
    // The message a tap on a locked size field shows; empty when none is locked.
    QString lockMessage() const { return _lockMessage; }

private:
    struct Shown {
        double width = 0, height = 0, x = 0, y = 0;
    };
    Shown shownValues() const;
    void resize(double value, bool widthChanged);
    void move(double value, bool xChanged);
    void applyLocks(const ElData &element);
    // Records the element's frame now against before, as the field's typed value.
    void record(DesktopDoubleNumberPicker *field, const ElDataPtr &element, const ScaleAction::Geometry &before);

    bool _isExpanded = true;
    bool _keepProportion = false;
    bool _widthLocked = false;
    bool _heightLocked = false;
    QString _lockMessage;
    ScaleAction::Geometry _typedBefore; // the frame before the open typed value
    EventSubscription _sizeEvents;

    CustomHiddenWidget *_section = nullptr;
    DesktopDoubleNumberPicker *_width = nullptr;
    DesktopDoubleNumberPicker *_height = nullptr;
    DesktopDoubleNumberPicker *_x = nullptr;
    DesktopDoubleNumberPicker *_y = nullptr;
    QWidget *_proportionRow = nullptr;
    CheckBocks *_proportion = nullptr;
};
