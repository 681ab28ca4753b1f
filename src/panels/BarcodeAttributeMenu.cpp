#include "BarcodeAttributeMenu.h"

#include "CustomFontSizeButton.h"
#include "CustomHiddenWidget.h"
#include "PanelParts.h"
#include "PanelIconButton.h"

#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/I18n.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/SingleItemSelector.h"
#include "ui/TextIcon.h"
#include "ui/ThemeModelColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using namespace PanelParts;

namespace {

const QList<PanelIcon> kPlainPositions{PanelIcon::barTextBottom, PanelIcon::barTextNone, PanelIcon::barTextTop};
const QList<PanelIcon> kIsbnPositions{PanelIcon::barTextBottom, PanelIcon::barTextNone, PanelIcon::barTextTop,
                                      PanelIcon::barTextTopBottom};
const QList<PanelIcon> kAddOnPositions{PanelIcon::barTextBottom, PanelIcon::barTextNone, PanelIcon::barTextTop,
                                       PanelIcon::barTextLeftTop, PanelIcon::barTextLeftBottom};

int rowFor(int codeType)
{
    if (codeType == 24)
        return 1;
    return BarcodeAttributeMenu::isAddOn(codeType) ? 2 : 0;
}

bool twoBands(int position) { return position >= 3 && position <= 5; }

double perDot() { return ScreenUtils::widgetRatio(); }

void growAcross(ElData &e, double amount)
{
    if (e.style->isVertical())
        e.frame.width += amount;
    else
        e.frame.height += amount;
}

} // namespace

QList<int> BarcodeAttributeMenu::positionsFor(int codeType)
{
    switch (rowFor(codeType)) {
    case 1: return {2, 0, 1, 3};
    case 2: return {2, 0, 1, 4, 5};
    default: return {2, 0, 1};
    }
}

bool BarcodeAttributeMenu::hasAlignment(int codeType)
{
    static const QList<int> kAligned{10, 11, 12, 13, 18, 19, 20, 21, 25, 26};
    return kAligned.contains(codeType);
}

BarcodeAttributeMenu::BarcodeAttributeMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);

    // Section one: type, text position and the gaps to the text.
    auto *typeBody = new QWidget;
    auto *typeColumn = new QVBoxLayout(typeBody);
    typeColumn->setContentsMargins(0, 0, 0, 0);
    typeColumn->setSpacing(10);
    auto *captionRow = new QWidget(typeBody);
    _typeCaptionRow = new QHBoxLayout(captionRow);
    _typeCaptionRow->setContentsMargins(0, 0, 0, 0);
    _typeCaptionRow->addWidget(caption(QStringLiteral("templateEditType"), captionRow));
    _typeCaptionRow->addStretch(1);
    typeColumn->addWidget(captionRow);
    _typeName = faceLabel();
    _typeDrop = buildDropDownButton<BarCodeType>(faceWith(_typeName), kFieldWidth,
                                                 getBarCodeTypeItems(),
                                                 [this](const BarCodeType &t) { setCodeType(t.codeType); },
                                                 std::nullopt);
    _typeDrop->setFixedSize(kFieldWidth, kFieldHeight);
    typeColumn->addWidget(_typeDrop);

    auto *positions = new QWidget(typeBody);
    auto *positionColumn = new QVBoxLayout(positions);
    positionColumn->setContentsMargins(0, 0, 0, 0);
    positionColumn->addWidget(caption(QStringLiteral("templateEditBarTextLocation"), positions));
    for (const QList<PanelIcon> &icons : {kPlainPositions, kIsbnPositions, kAddOnPositions}) {
        auto *row = pictureSelector3(icons, [this](int i) {
            const ElDataPtr e = _holder ? _holder->singleSelected() : nullptr;
            if (const auto *s = e ? e->styleAs<ElBarcodeStyle>() : nullptr)
                setTextPosition(positionsFor(s->codeType).value(i, 2));
        });
        _positionRows.append(row);
        positionColumn->addWidget(row);
    }
    typeColumn->addWidget(positions);
    _topPadding = picker(0, 100, [this](int v) { setTextTopPadding(v); });
    _topPaddingBox = labelled(QStringLiteral("textTopPadding"), _topPadding, typeBody);
    typeColumn->addWidget(_topPaddingBox);
    _padding = picker(0, 100, [this](int v) { setTextPadding(v); });
    _paddingBox = labelled(QStringLiteral("textPadding"), _padding, typeBody);
    typeColumn->addWidget(_paddingBox);
    _typeSection = PanelParts::section(QStringLiteral("attribute"), typeBody, _typeOpen, this);
    outer->addWidget(_typeSection);

    // Section two: the mode and, in professional mode, the bar width and the type's options.
    auto *operationBody = new QWidget;
    auto *operationColumn = new QVBoxLayout(operationBody);
    operationColumn->setContentsMargins(0, 0, 0, 0);
    operationColumn->setSpacing(10);
    _mode = PanelParts::modeSelector([this](int mode) { setMode(mode); }, operationBody);
    operationColumn->addWidget(_mode);
    _professional = new QWidget(operationBody);
    auto *proColumn = new QVBoxLayout(_professional);
    proColumn->setContentsMargins(0, 0, 0, 0);
    proColumn->setSpacing(10);
    proColumn->addWidget(barWidthCaption(&_barWidthWarning, _professional));
    _barWidth = picker(1, 100, [this](int v) { setBarWidth(v); });
    _barWidth->setParent(_professional);
    proColumn->addWidget(_barWidth);
    _characterSet = new OptionDropDown({{I18n::tr(QStringLiteral("auto")), 0},
                                        {QStringLiteral("128A"), 1},
                                        {QStringLiteral("128B"), 2},
                                        {QStringLiteral("128C"), 3}},
                                       [this](int v) { setCharacterSet(v); });
    _characterSetBox = labelled(QStringLiteral("codeTables"), _characterSet, _professional);
    proColumn->addWidget(_characterSetBox);
    _borderType = new OptionDropDown(translated({{"auto", 0}, {"customPoint", 1}}),
                                     [this](int v) { setBorderType(v); });
    _borderTypeBox = labelled(QStringLiteral("borderType"), _borderType, _professional);
    proColumn->addWidget(_borderTypeBox);
    _borderWidth = picker(0, 100, [this](int v) { setBorderWidth(v); });
    _borderWidthBox = labelled(QStringLiteral("customBorder"), _borderWidth, _professional);
    proColumn->addWidget(_borderWidthBox);
    _spacersBox = new QWidget(_professional);
    auto *spacersColumn = new QVBoxLayout(_spacersBox);
    spacersColumn->setContentsMargins(0, 0, 0, 0);
    spacersColumn->setSpacing(6);
    _spacersLabel = caption(QStringLiteral("drawStaticZone"), _spacersBox);
    spacersColumn->addWidget(_spacersLabel);
    _spacers = new OptionDropDown(translated({{"yes", 0}, {"no", 1}}), [this](int v) { setDrawSpacers(v); });
    _spacers->setParent(_spacersBox);
    spacersColumn->addWidget(_spacers);
    proColumn->addWidget(_spacersBox);
    operationColumn->addWidget(_professional);
    _sectionWarning = warningIcon(nullptr);
    _operationSection
        = PanelParts::section(QStringLiteral("operationType"), operationBody, _operationOpen, this, _sectionWarning);
    outer->addWidget(_operationSection);

    // Section three: the text's font, size, styles and alignment.
    auto *textBody = new QWidget;
    auto *textColumn = new QVBoxLayout(textBody);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(10);
    _fontName = faceLabel();
    _fontDrop = buildFontDropDownButton(faceWith(_fontName), kFieldWidth, [this](const Font &f) { setFont(f); });
    _fontDrop->setFixedSize(kFieldWidth, kFieldHeight);
    textColumn->addWidget(labelled(QStringLiteral("font"), _fontDrop, textBody));
    _fontSize = new CustomFontSizeButton(
        20, [this](int size) { setFontSize(size); }, [this](const ValuePair<int> &row) { setFontSize(row.value); },
        kFieldWidth);
    textColumn->addWidget(labelled(QStringLiteral("templateEditFontSize"), _fontSize, textBody));
    auto *styles = new QWidget;
    auto *styleRow = new QHBoxLayout(styles);
    styleRow->setContentsMargins(0, 0, 0, 0);
    _bold = new PanelIconButton(PanelIcon::bold, {}, styles);
    _italic = new PanelIconButton(PanelIcon::italic, {}, styles);
    connect(_bold, &QAbstractButton::clicked, this, [this] { toggleBold(); });
    connect(_italic, &QAbstractButton::clicked, this, [this] { toggleItalic(); });
    styleRow->addWidget(_bold);
    styleRow->addStretch(1);
    styleRow->addWidget(_italic);
    // A code's text takes neither lines nor inversion: those three show faded and do nothing.
    for (PanelIcon icon : {PanelIcon::underline, PanelIcon::strikeThrough, PanelIcon::inverse}) {
        styleRow->addStretch(1);
        auto *b = new PanelIconButton(icon, {}, styles);
        b->setEnabled(false);
        auto *veil = new QGraphicsOpacityEffect(b);
        veil->setOpacity(0.35);
        b->setGraphicsEffect(veil);
        styleRow->addWidget(b);
    }
    styleRow->addStretch(1);
    textColumn->addWidget(labelled(QStringLiteral("templateEditFontType"), styles, textBody));
    _alignment = pictureSelector({PanelIcon::alignLeft, PanelIcon::alignCenter, PanelIcon::alignRight},
                                 [this](int i) { setAlignment(i); });
    _alignmentBox = labelled(QStringLiteral("templateEditFontAlign"), _alignment, textBody);
    textColumn->addWidget(_alignmentBox);
    _textSection = PanelParts::section(QStringLiteral("toastTemplateText"), textBody, _textOpen, this);
    outer->addWidget(_textSection);
}

CustomHiddenWidget *BarcodeAttributeMenu::section(Section s) const
{
    switch (s) {
    case Section::type: return _typeSection;
    case Section::operation: return _operationSection;
    default: return _textSection;
    }
}

ImageSingleItemSelector3 *BarcodeAttributeMenu::positionRow() const
{
    for (ImageSingleItemSelector3 *row : _positionRows)
        if (!row->isHidden())
            return row;
    return _positionRows.front();
}

void BarcodeAttributeMenu::rebuildTypeHint(const ElBarcodeStyle &style)
{
    const QString hint = style.getBarTypeHintMsg();
    if (auto *old = qobject_cast<TooltipWidget *>(_typeHint); old && old->hintMessage() == hint)
        return;
    retireWidget(_typeHint);
    _typeHint = new TooltipWidget(hint);
    _typeCaptionRow->insertWidget(1, _typeHint);
}

void BarcodeAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const auto *style = _element ? _element->styleAs<ElBarcodeStyle>() : nullptr;
    setVisible(style != nullptr);
    if (!style)
        return;
    rebuildTypeHint(*style);
    const QList<BarCodeType> &types = ElBarcodeStyle::barcodeTypes();
    int typeIndex = 0;
    for (int i = 0; i < types.size(); ++i)
        if (types[i].codeType == style->codeType) {
            typeIndex = i;
            break;
        }
    _typeName->setText(types.value(typeIndex).codeName);
    _typeDrop->setCurrentIndex(typeIndex);

    const int row = rowFor(style->codeType);
    for (int i = 0; i < _positionRows.size(); ++i)
        _positionRows[i]->setVisible(i == row);
    _positionRows[row]->setIndex(std::max(0, int(positionsFor(style->codeType).indexOf(style->textPosition))));
    const int p = style->textPosition;
    _topPaddingBox->setVisible(p == 1 || twoBands(p));
    showValue(_topPadding, int(std::trunc(style->textTopPadding)));
    _paddingBox->setVisible(p == 2 || twoBands(p));
    showValue(_padding, int(std::trunc(style->textPadding)));

    const bool thin = style->lineWidth < 2;
    _sectionWarning->setVisible(thin);
    _barWidthWarning->setVisible(thin);
    _mode->setIndex(style->operateType == 1 ? 1 : 0);
    _professional->setVisible(style->operateType != 0);
    showValue(_barWidth, int(std::trunc(style->lineWidth)));
    const int c = style->codeType;
    _characterSetBox->setVisible(c == 10 || c == 19);
    _characterSet->showValue(style->characterNum);
    _borderTypeBox->setVisible(c == 20 || c == 21);
    _borderType->showValue(style->itfType);
    _borderWidthBox->setVisible((c == 20 || c == 21) && style->itfType == 1);
    showValue(_borderWidth, int(std::trunc(style->borderWidth)));
    _spacersBox->setVisible(c == 12 || c == 16 || c == 17 || c == 24);
    _spacersLabel->setText(I18n::tr(c == 12 ? QStringLiteral("drawStartCharacter") : QStringLiteral("drawStaticZone")));
    _spacers->showValue(style->drawSpacers);

    _textSection->setVisible(p != 0);
    showFont(_fontName, _fontDrop, style->getFontFamily());
    _fontSize->setValue(int(std::trunc(style->fontSize)));
    _bold->setChecked(style->bold);
    _italic->setChecked(style->italic);
    _alignmentBox->setVisible(hasAlignment(c));
    _alignment->setIndex(style->textAlign >= 0 && style->textAlign <= 2 ? style->textAlign : 0);
}

void BarcodeAttributeMenu::change(const std::function<bool(ElData &, ElBarcodeStyle &)> &set, Sizing sizing)
{
    const ElDataPtr element = liveElement();
    auto *style = element ? element->styleAs<ElBarcodeStyle>() : nullptr;
    if (!style)
        return;
    CanvasUnits units;
    ElBarcodeStyle before;
    before.copyStyle(*style);
    if (!set(*element, *style))
        return;
    if (sizing == Sizing::beforeRecord)
        ElCodeSizing::fitCode(*element);
    ElBarcodeStyle after;
    after.copyStyle(*style);
    pushAction(std::make_unique<AttributesAction>(element, before, after), true);
    if (sizing == Sizing::afterRecord)
        ElCodeSizing::fitCode(*element);
    rebuild();
    refreshFrame();
}

void BarcodeAttributeMenu::setCodeType(int codeType)
{
    change(
        [this, codeType](ElData &e, ElBarcodeStyle &s) {
            const bool vertical = s.isVertical();
            const double lengthBefore = vertical ? e.frame.height : e.frame.width;
            changeCodeType(e, s, codeType);
            ElCodeSizing::fitCode(e);
            // Another symbology may be much longer at the same bar width: it keeps to the
            // label (or to the length it had, when that was already past the edge).
            if (_holder && !_holder->labelSize.isEmpty()) {
                const double labelEnd = vertical ? _holder->canvasOrigin.y() + _holder->labelSize.height()
                                                 : _holder->canvasOrigin.x() + _holder->labelSize.width();
                const double start = vertical ? e.frame.y : e.frame.x;
                ElCodeSizing::shrinkBarcodeToRoom(e, s, std::max(labelEnd - start, lengthBefore));
            }
            return true;
        },
        Sizing::none);
}

void BarcodeAttributeMenu::changeCodeType(ElData &element, ElBarcodeStyle &style, int codeType)
{
    style.codeType = codeType;
    int position = style.textPosition;
    if ((position == 4 || position == 5) && !isAddOn(codeType))
        position = 2;
    if (codeType != 24 && position == 3)
        position = 2;
    // The band given up leaves the frame as well, so that undo, which derives the frame
    // from the text positions, gives back exactly the frame the code had.
    if (position != style.textPosition)
        AttributesAction::moveTextBands(element.frame, style.textPosition, position, style.rotation,
                                        (std::trunc(style.fontSize) + std::trunc(style.textPadding)) * perDot());
    style.textPosition = position;
}

void BarcodeAttributeMenu::setTextPosition(int position)
{
    change([position](ElData &e, ElBarcodeStyle &s) {
        if (s.textPosition == position)
            return false;
        const double band = (std::trunc(s.fontSize) + std::trunc(s.textPadding)) * perDot();
        AttributesAction::moveTextBands(e.frame, s.textPosition, position, s.rotation, band);
        s.textPosition = position;
        return true;
    });
}

void BarcodeAttributeMenu::setTextTopPadding(int value)
{
    change([value](ElData &e, ElBarcodeStyle &s) {
        growAcross(e, -std::trunc(s.textTopPadding - value) * perDot());
        s.textTopPadding = value;
        return true;
    });
}

void BarcodeAttributeMenu::setTextPadding(int value)
{
    change([value](ElData &e, ElBarcodeStyle &s) {
        growAcross(e, -std::trunc(s.textPadding - value) * perDot());
        s.textPadding = value;
        return true;
    });
}

void BarcodeAttributeMenu::setMode(int mode)
{
    change([mode](ElData &, ElBarcodeStyle &s) {
        if (s.operateType == mode)
            return false;
        if (s.operateType != 0)
            s.restoreDefaultAttribute();
        s.operateType = mode;
        s.lineWidth = std::round(s.lineWidth);
        return true;
    });
}

void BarcodeAttributeMenu::setBarWidth(int value)
{
    if (value < 1)
        return;
    change([value](ElData &e, ElBarcodeStyle &s) {
        s.lineWidth = value;
        // An automatic ITF border is as wide as a bar.
        if ((s.codeType == 20 || s.codeType == 21) && s.itfType == 0) {
            growAcross(e, -2 * std::trunc(s.borderWidth - value) * perDot());
            s.borderWidth = value;
        }
        return true;
    });
}

void BarcodeAttributeMenu::setCharacterSet(int value)
{
    change([value](ElData &, ElBarcodeStyle &s) {
        s.characterNum = value;
        return true;
    });
}

void BarcodeAttributeMenu::setBorderType(int value)
{
    change([value](ElData &, ElBarcodeStyle &s) {
        s.itfType = value;
        return true;
    });
}

void BarcodeAttributeMenu::setBorderWidth(int value)
{
    change([value](ElData &e, ElBarcodeStyle &s) {
        growAcross(e, -2 * std::trunc(s.borderWidth - value) * perDot());
        s.borderWidth = value;
        return true;
    });
}

void BarcodeAttributeMenu::setDrawSpacers(int value)
{
    change([value](ElData &, ElBarcodeStyle &s) {
        s.drawSpacers = value;
        return true;
    });
}

void BarcodeAttributeMenu::setFont(const std::optional<Font> &font)
{
    change(
        [font](ElData &, ElBarcodeStyle &s) {
            if (font && font->drawsStyle(s.fontId, s.fontFamily))
                return false;
            s.fontId = font ? std::optional<int>(font->id) : std::nullopt;
            s.fontFamily = font ? std::optional<QString>(font->fontFamily) : std::nullopt;
            return true;
        },
        Sizing::afterRecord);
}

void BarcodeAttributeMenu::setFontSize(int size)
{
    change(
        [size](ElData &e, ElBarcodeStyle &s) {
            if (s.fontSize == double(size))
                return false;
            double shrink = std::trunc(s.fontSize - size) * perDot();
            if (twoBands(s.textPosition))
                shrink *= 2;
            s.fontSize = size;
            growAcross(e, -shrink);
            return true;
        },
        Sizing::afterRecord);
}

void BarcodeAttributeMenu::toggleBold()
{
    change(
        [](ElData &, ElBarcodeStyle &s) {
            s.bold = !s.bold;
            return true;
        },
        Sizing::none);
}

void BarcodeAttributeMenu::toggleItalic()
{
    change(
        [](ElData &, ElBarcodeStyle &s) {
            s.italic = !s.italic;
            return true;
        },
        Sizing::none);
}

void BarcodeAttributeMenu::setAlignment(int index)
{
    if (index < 0 || index > 2)
        return;
    change(
        [index](ElData &, ElBarcodeStyle &s) {
            s.textAlign = index;
            return true;
        },
        Sizing::none);
}
