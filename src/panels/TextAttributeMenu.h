#pragma once

#include "AttributePanel.h"

#include "canvas/AttributesAction.h"
#include "model/ElSize.h"
#include "model/ElTextStyle.h"

#include <functional>
#include <memory>
#include <vector>

class CustomFontSizeButton;
class CustomHiddenWidget;
class DesktopNumberPicker;
class DropDownButton;
class Font;
class PanelIconButton;
class ImageSingleItemSelector;
class QLabel;
class QLineEdit;
class QSlider;

// The typography of one text-like element: font, size, the five styles, direction, arc
// angle, column order, alignment and the two spacings. For a table it edits the selected
// cells; a direction, column order or arc change keeps the frame size with the style.
class TextAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    static constexpr int kFieldWidth = 250;
    static constexpr int kMaxLetterSpacing = 30;
    static constexpr int kMaxLineSpacing = 10;
    static constexpr int kArcRange = 360;

    enum class StyleField { bold, italic, underline, lineThrough, antiWhite };

    explicit TextAttributeMenu(QWidget *parent = nullptr);

    void rebuild() override;

    // The controls' answers, also what tests press.
    void toggleStyle(StyleField field);
    void setFontSize(int size);
    void setLetterSpacing(int spacing);
    void setLineSpacing(int spacing);
    void setAlignment(int index);
    void setFont(const Font &font);
    void setDirection(int direction);
    void setColumnOrder(int order);
    void beginArcDrag();
    void dragArcAngle(int angle);
    void endArcDrag(int angle);

    bool isExpanded() const { return _isExpanded; }
    CustomHiddenWidget *section() const { return _section; }
    CustomFontSizeButton *fontSizeField() const { return _fontSize; }
    DropDownButton *fontDropDown() const { return _fontDrop; }
    QLabel *fontName() const { return _fontName; }
    PanelIconButton *styleButton(StyleField field) const;
    ImageSingleItemSelector *directionRow() const { return _direction; }
    ImageSingleItemSelector *columnOrderRow() const { return _columnOrder; }
    ImageSingleItemSelector *alignmentRow() const { return _alignment; }
    QSlider *arcSlider() const { return _arcSlider; }
    DesktopNumberPicker *letterSpacingPicker() const { return _letterSpacing; }
    DesktopNumberPicker *lineSpacingPicker() const { return _lineSpacing; }

private:
    // The element whose style is shown: a table's first selected cell, else the element.
    ElDataPtr targetOf(const ElDataPtr &element) const;
    // A style change by the road every control but direction, order and arc follows.
    // typedField: the field the value was typed into; all it delivers while it keeps the
    // focus is one entry, changed from the style before the typing began.
    void changeStyle(const std::function<void(ElTextStyle &, const ElTextStyle &first)> &set, bool allCells,
                     bool topMenuAfterRebuild = false, const QLineEdit *typedField = nullptr);
    // frameBefore: the frame the text had as the change (or its typing) began; undo gives it
    // back, as refitting only ever widens a frame.
    void addAttributesAction(const ElDataPtr &target, const ElTextStyle &before, const ElTextStyle &after,
                             const QRectF &frameBefore, const QLineEdit *typedField = nullptr);
    // The same for the selected cells of a table: one entry for all of them.
    void changeCells(const ElDataPtr &element, const ElDataPtr &target,
                     const std::function<void(ElTextStyle &, const ElTextStyle &first)> &set,
                     const QLineEdit *typedField);
    void record(const ElDataPtr &target, std::unique_ptr<IAction> action, const QLineEdit *typedField);
    std::unique_ptr<ElTextStyle> copyFor(const ElData &element, const ElData &target) const;

    bool _isExpanded = true;
    std::unique_ptr<ElTextStyle> _typedBefore;
    QRectF _typedFrameBefore; // the frame as the open typed value began
    std::vector<AttributesData> _typedCells; // each cell's style before the open typed value
    double _arcAngleBefore = 180;
    ElSize _arcSizeBefore;
    bool _arcDragging = false;

    CustomHiddenWidget *_section = nullptr;
    DropDownButton *_fontDrop = nullptr;
    QLabel *_fontName = nullptr;
    CustomFontSizeButton *_fontSize = nullptr;
    QList<PanelIconButton *> _styleButtons;
    QWidget *_directionBox = nullptr;
    ImageSingleItemSelector *_direction = nullptr;
    QSlider *_arcSlider = nullptr;
    QLabel *_arcValue = nullptr;
    QWidget *_columnOrderBox = nullptr;
    ImageSingleItemSelector *_columnOrder = nullptr;
    QWidget *_alignmentBox = nullptr;
    ImageSingleItemSelector *_alignment = nullptr;
    DesktopNumberPicker *_letterSpacing = nullptr;
    QWidget *_lineSpacingBox = nullptr;
    DesktopNumberPicker *_lineSpacing = nullptr;
};
