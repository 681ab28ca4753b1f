#pragma once

#include "AttributePanel.h"

#include <functional>

class CustomFontSizeButton;
class CustomHiddenWidget;
class DesktopNumberPicker;
class DropDownButton;
class ElBarcodeStyle;
class Font;
class PanelIconButton;
class ImageSingleItemSelector;
class ImageSingleItemSelector3;
class QLabel;
class QHBoxLayout;
class TextSingleItemSelector;
struct BarCodeType;
namespace PanelParts {
class OptionDropDown;
}

// The settings of one 1D code: its symbology, where its text stands and the gaps to it,
// the mode with the bar width and the type's options, and the text's font. A text band
// added or removed grows or shrinks the frame across the bars, so the bars stay put.
class BarcodeAttributeMenu : public AttributePanel {
    Q_OBJECT
public:
    enum class Section { type, operation, text };

    explicit BarcodeAttributeMenu(QWidget *parent = nullptr);

    void rebuild() override;

    // The controls' answers, also what tests press.
    void setCodeType(int codeType);
    void setTextPosition(int position);
    void setTextTopPadding(int value);
    void setTextPadding(int value);
    void setMode(int mode);
    void setBarWidth(int value);
    void setCharacterSet(int value);
    void setBorderType(int value);
    void setBorderWidth(int value);
    void setDrawSpacers(int value);
    void setFont(const std::optional<Font> &font);
    void setFontSize(int size);
    void toggleBold();
    void toggleItalic();
    void setAlignment(int index);

    // The text positions offered for a code type, in button order.
    static QList<int> positionsFor(int codeType);
    static bool isAddOn(int codeType) { return codeType >= 27 && codeType <= 34; }
    static bool hasAlignment(int codeType);
    // A new symbology for a code: a text layout the type lacks falls back to text below,
    // and the frame gives up the band that goes with it. The caller derives the length.
    static void changeCodeType(ElData &element, ElBarcodeStyle &style, int codeType);

    CustomHiddenWidget *section(Section s) const;
    DropDownButton *typeDropDown() const { return _typeDrop; }
    QLabel *typeName() const { return _typeName; }
    ImageSingleItemSelector3 *positionRow() const;
    QWidget *topPaddingBox() const { return _topPaddingBox; }
    QWidget *paddingBox() const { return _paddingBox; }
    TextSingleItemSelector *modeSelector() const { return _mode; }
    QWidget *professionalBox() const { return _professional; }
    QWidget *barWidthWarning() const { return _barWidthWarning; }
    DesktopNumberPicker *barWidthField() const { return _barWidth; }
    QWidget *characterSetBox() const { return _characterSetBox; }
    QWidget *borderTypeBox() const { return _borderTypeBox; }
    QWidget *borderWidthBox() const { return _borderWidthBox; }
    QWidget *spacersBox() const { return _spacersBox; }
    QLabel *spacersLabel() const { return _spacersLabel; }
    QWidget *alignmentBox() const { return _alignmentBox; }
    ImageSingleItemSelector *alignmentRow() const { return _alignment; }
    CustomFontSizeButton *fontSizeField() const { return _fontSize; }

private:
    // Where the code's length is derived again: before the after copy, after the push, or not.
    enum class Sizing { beforeRecord, afterRecord, none };
    // The road of a change: before copy, the change, the size, the after copy, the push,
    // a rebuild and the frame's refresh. set returns false to stop without a record.
    void change(const std::function<bool(ElData &, ElBarcodeStyle &)> &set, Sizing sizing = Sizing::beforeRecord);
    void rebuildTypeHint(const ElBarcodeStyle &style);

    bool _typeOpen = true;
    bool _operationOpen = true;
    bool _textOpen = true;

    CustomHiddenWidget *_typeSection = nullptr;
    CustomHiddenWidget *_operationSection = nullptr;
    CustomHiddenWidget *_textSection = nullptr;
    QHBoxLayout *_typeCaptionRow = nullptr;
    QWidget *_typeHint = nullptr;
    QLabel *_typeName = nullptr;
    DropDownButton *_typeDrop = nullptr;
    QList<ImageSingleItemSelector3 *> _positionRows; // the plain, ISBN and add-on lists
    QWidget *_topPaddingBox = nullptr;
    DesktopNumberPicker *_topPadding = nullptr;
    QWidget *_paddingBox = nullptr;
    DesktopNumberPicker *_padding = nullptr;
    QWidget *_sectionWarning = nullptr;
    TextSingleItemSelector *_mode = nullptr;
    QWidget *_professional = nullptr;
    QWidget *_barWidthWarning = nullptr;
    DesktopNumberPicker *_barWidth = nullptr;
    QWidget *_characterSetBox = nullptr;
    PanelParts::OptionDropDown *_characterSet = nullptr;
    QWidget *_borderTypeBox = nullptr;
    PanelParts::OptionDropDown *_borderType = nullptr;
    QWidget *_borderWidthBox = nullptr;
    DesktopNumberPicker *_borderWidth = nullptr;
    QWidget *_spacersBox = nullptr;
    QLabel *_spacersLabel = nullptr;
    PanelParts::OptionDropDown *_spacers = nullptr;
    QLabel *_fontName = nullptr;
    DropDownButton *_fontDrop = nullptr;
    CustomFontSizeButton *_fontSize = nullptr;
    PanelIconButton *_bold = nullptr;
    PanelIconButton *_italic = nullptr;
    QWidget *_alignmentBox = nullptr;
    ImageSingleItemSelector *_alignment = nullptr;
};
