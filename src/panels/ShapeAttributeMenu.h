#pragma once

#include "AttributePanel.h"

#include <functional>

class CustomHiddenWidget;
class DesktopNumberPicker;
class ElShapeStyle;
class ImageSingleItemSelector;
class QCheckBox;
namespace PanelParts {
class LineTypeDropDown;
}

// The kind of a shape (with the proportions a circle or triangle needs), its fill and,
// for an outline, its dash and width. A polygon drawn point by point keeps its kind.
class ShapeAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr int kPolygon = 5;
    static constexpr int kKinds = 5;

    explicit ShapeAttributeMenu(QWidget *parent = nullptr);

    void rebuild() override;

    // The controls' answers, also what tests press.
    void setKind(int kind);
    void setFill(bool fill);
    void setLineType(int lineType);
    void setLineWidth(int width);

    QWidget *kindBox() const { return _kindBox; }
    ImageSingleItemSelector *kindRow() const { return _kinds; }
    QCheckBox *fillSwitch() const { return _fill; }
    QWidget *outlineBox() const { return _outline; }
    PanelParts::LineTypeDropDown *lineTypeDropDown() const { return _lineType; }
    DesktopNumberPicker *widthPicker() const { return _width; }

private:
    // Before copy, the change, after copy, push; then a rebuild (unless told not) and the refresh.
    void change(const std::function<bool(ElData &, ElShapeStyle &)> &set, bool rebuildFirst = true);

    bool _open = true;
    CustomHiddenWidget *_section = nullptr;
    QWidget *_kindBox = nullptr;
    ImageSingleItemSelector *_kinds = nullptr;
    QCheckBox *_fill = nullptr;
    QWidget *_outline = nullptr;
    PanelParts::LineTypeDropDown *_lineType = nullptr;
    DesktopNumberPicker *_width = nullptr;
};
