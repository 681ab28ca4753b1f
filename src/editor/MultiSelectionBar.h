#pragma once

#include "model/ElData.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class ActionStack;
class CustomFontSizeButton;
class ElBarcodeStyle;
class ElTextStyle;
struct AttributesData;
class DropDownButton;
class Font;
class PanelIconButton;
class QLabel;
namespace PanelParts {
class LineTypeDropDown;
}

// The editor page's second bar: the font, the text styles, the code type and the line
// dash of every selected element at once. It follows the page's selection on every
// rebuild; a control is live when every selected element is of a kind it serves, and
// each change is one undo entry for all the elements it touched.
class MultiSelectionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr int kFontWidth = 200;
    static constexpr int kSizeWidth = 120;
    static constexpr int kStylesWidth = 220;
    static constexpr int kCodeWidth = 150;
    static constexpr int kLineWidth = 100;

    // Which elements a font or style control changes.
    enum class Variant { disabled, code, text, table };
    enum class StyleField { bold, italic, underline, lineThrough, antiWhite };
    // The code type control: off, 1D codes or 2D codes.
    enum class CodeVariant { disabled, linear, twoD };

    explicit MultiSelectionBar(QWidget *parent = nullptr);

    // Texts written once are written again in the current language.
    void retranslate();
    // The selection and history of the page; afterChange rebuilds the page.
    void rebuild(const QList<ElDataPtr> &selected, ActionStack *stack, std::function<void()> afterChange);
    // The label on the canvas (display px): a code switched to a longer kind keeps to it.
    void setLabelArea(const QRectF &area) { _labelArea = area; }

    // The controls' answers, also what tests press.
    void chooseFont(const Font &font);
    void setFontSize(int size);
    void toggleStyle(StyleField field);
    void chooseCodeType(int codeType);
    void chooseLineType(int lineType);

    Variant fontVariant() const { return _fontVariant; }
    Variant styleVariant() const { return _styleVariant; }
    CodeVariant codeVariant() const { return _codeVariant; }
    bool lineEnabled() const { return !_lines.isEmpty(); }
    bool styleEnabled(StyleField field) const;
    bool styleOn(StyleField field) const;
    QLabel *fontName() const { return _fontName; }
    CustomFontSizeButton *fontSizeField() const { return _fontSize; }
    QLabel *codeName() const { return _codeName; }
    PanelParts::LineTypeDropDown *lineTypeDropDown() const { return _lineType; }

private:
    static QStringList styleTips();

    // What the participating elements have in common.
    struct Summary {
        double fontSize = 20;
        std::optional<int> fontId = 25;
        std::optional<QString> fontFamily;
        bool sizeMixed = false, idMixed = false, familyMixed = false;
        bool on[5] = {true, true, true, true, true};
        bool vertical = false; // a vertical text takes neither lines nor strikes
    };
    // The elements or table cells a variant changes, in list order.
    static QList<ElDataPtr> targets(const QList<ElDataPtr> &participants, Variant variant);
    static Summary summarise(const QList<ElDataPtr> &participants, Variant variant);
    void showFontControls();
    void showCodeControl();
    // Font or size for every participant: the code and text changes, one entry each.
    void changeFonts(const std::function<void(ElData &, ElBarcodeStyle &)> &onCode,
                     const std::function<void(ElTextStyle &)> &onText);
    void push(std::vector<AttributesData> entries);

    QList<ElDataPtr> _fontParticipants;
    QList<ElDataPtr> _styleParticipants;
    QList<ElDataPtr> _codes;
    QList<ElDataPtr> _lines;
    Variant _fontVariant = Variant::disabled;
    Variant _styleVariant = Variant::disabled;
    CodeVariant _codeVariant = CodeVariant::disabled;
    QRectF _labelArea;
    Summary _fontSummary;
    Summary _styleSummary;
    ActionStack *_stack = nullptr;
    std::function<void()> _afterChange;

    QWidget *_fontBox = nullptr;
    QLabel *_fontName = nullptr;
    DropDownButton *_fontDrop = nullptr;
    CustomFontSizeButton *_fontSize = nullptr;
    QWidget *_fontVeil = nullptr;
    QList<PanelIconButton *> _styleButtons;
    QList<QWidget *> _styleVeils;
    QWidget *_codeBox = nullptr;
    QLabel *_codeName = nullptr;
    DropDownButton *_linearDrop = nullptr;
    DropDownButton *_twoDDrop = nullptr;
    QWidget *_codeVeil = nullptr;
    PanelParts::LineTypeDropDown *_lineType = nullptr;
    QWidget *_lineVeil = nullptr;
};
