#pragma once

#include "AttributePanel.h"

#include "model/ElLineStyle.h"
#include "model/events/EventBus.h"

#include <QPointF>

class CustomHiddenWidget;
class DesktopDoubleNumberPicker;
class DesktopNumberPicker;
namespace PanelParts {
class LineTypeDropDown;
}

// The only panel of a line: its dash and width, its length along its direction, and its
// two end points in millimetres from the label's corner. The first end point is always
// the one further left (the upper one of an upright line).
class LineAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr double kMinCoordinateMm = -100;

    explicit LineAttributeMenu(QWidget *parent = nullptr);
    ~LineAttributeMenu() override;

    void rebuild() override;

    // The controls' answers, also what tests press.
    void setLineType(int lineType);
    void setLineWidth(int width);
    void setLengthMm(double length);
    // coordinate: 0 x1, 1 y1, 2 x2, 3 y2.
    void setCoordinateMm(int coordinate, double value);

    // The distance of two points in millimetres, to one decimal.
    static double lineLength(QPointF p1, QPointF p2);
    // Whether p1 comes strictly before p2: further left, or above on the same x.
    static bool checkDotted(QPointF p1, QPointF p2);

    PanelParts::LineTypeDropDown *lineTypeDropDown() const { return _lineType; }
    DesktopNumberPicker *widthPicker() const { return _width; }
    DesktopDoubleNumberPicker *lengthField() const { return _length; }
    DesktopDoubleNumberPicker *coordinateField(int coordinate) const { return _coordinates[coordinate]; }

private:
    struct Shown {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, length = 0;
    };
    Shown shown() const;
    // Stores the ends in end point order, frames the line and records the change of field
    // from before: one entry for all that the field delivers while it is typed into.
    void changeEnds(const ElDataPtr &element, QPointF p1, QPointF p2, const NumberPickerBase *field,
                    const ElLineStyle &before);
    // The style the next value of field changes: the one before the typing began.
    const ElLineStyle &baseFor(const NumberPickerBase *field, const ElData &element);

    bool _attributeOpen = true;
    bool _sizeOpen = true;
    EventSubscription _sizeEvents;

    CustomHiddenWidget *_attributeSection = nullptr;
    CustomHiddenWidget *_sizeSection = nullptr;
    PanelParts::LineTypeDropDown *_lineType = nullptr;
    DesktopNumberPicker *_width = nullptr;
    DesktopDoubleNumberPicker *_length = nullptr;
    DesktopDoubleNumberPicker *_coordinates[4] = {};
    ElLineStyle _typedBefore;
};
