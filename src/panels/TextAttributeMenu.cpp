/*
 * Builds the section for text properties and writes each choice to the selected text, date or
 * table cells. rebuild reads the style of the target, which is the element itself or the first
 * selected cell of a table, and fills the controls from it. Most setters hand a small function to
 * changeStyle, which takes copies, applies the function, resizes the element and records one undo
 * entry; changeCells does the same over all selected cells. Direction, column order and arc angle
 * apply to text and date elements only and push their own action. Typed numbers and arc drags
 * remember their starting state in members, so a whole run or drag can be undone at once.
 */
#include "TextAttributeMenu.h"

#include "CustomFontSizeButton.h"
#include "CustomHiddenWidget.h"
#include "PanelParts.h"
#include "PanelIconButton.h"
#include "ui/SingleItemSelector.h"

#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "canvas/TextDirectionAction.h"
#include "elements/ElementView.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using PanelParts::labelled;

namespace {

// The position in either list is the stored textAlign, so 0, 1 and 2 mean left, centre and right
// here and top, middle and bottom in the list below.
const QList<PanelIcon> kHorizontalAlign{PanelIcon::alignLeft, PanelIcon::alignCenter, PanelIcon::alignRight};
const QList<PanelIcon> kVerticalAlign{PanelIcon::alignTop, PanelIcon::alignMiddle, PanelIcon::alignBottom};
// Maps the picture's position to the stored textDirection: the second picture gives 2, the third
// gives 3. rebuild holds the reverse mapping, and the two must be changed together.
const int kDirections[] = {0, 2, 3};


bool isTextOrDate(const ElData &e) { return e.type == ElementType::text || e.type == ElementType::date; }

ElSize sizeOf(const ElData &e) { return {e.frame.width, e.frame.height}; }

QRectF frameOf(const ElData &e) { return QRectF(e.frame.x, e.frame.y, e.frame.width, e.frame.height); }

} // namespace

TextAttributeMenu::TextAttributeMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _fontName = PanelParts::faceLabel();
    _fontDrop = buildFontDropDownButton(PanelParts::faceWith(_fontName, kFieldWidth), kFieldWidth,
                                        [this](const Font &f) { setFont(f); });
    _fontDrop->setFixedSize(kFieldWidth, 34);
    column->addWidget(labelled(QStringLiteral("font"), _fontDrop, body));

    _fontSize = new CustomFontSizeButton(
        20, [this](int size) { setFontSize(size); },
        [this](const ValuePair<int> &row) {
            // Closes the typed run first, so that a size picked from the list is not merged into
            // the entry of a number typed just before.
            endTyping();
            setFontSize(row.value);
        },
        kFieldWidth);
    watchTyping(_fontSize->field());
    column->addWidget(labelled(QStringLiteral("templateEditFontSize"), _fontSize, body));

    auto *styles = new QWidget;
    auto *styleRow = new QHBoxLayout(styles);
    styleRow->setContentsMargins(0, 0, 0, 0);
    // The order matters twice: styleButton uses the StyleField value as an index into
    // _styleButtons, and rebuild matches its list of flags to the buttons by position.
    const std::pair<PanelIcon, StyleField> kStyles[] = {{PanelIcon::bold, StyleField::bold},
                                                        {PanelIcon::italic, StyleField::italic},
                                                        {PanelIcon::underline, StyleField::underline},
                                                        {PanelIcon::strikeThrough, StyleField::lineThrough},
                                                        {PanelIcon::inverse, StyleField::antiWhite}};
    for (const auto &[icon, field] : kStyles) {
        auto *b = new PanelIconButton(icon, {}, styles);
        // The field is captured under a new name because a structured binding can't be captured
        // directly in C++17.
        connect(b, &QAbstractButton::clicked, this, [this, f = field] { toggleStyle(f); });
        _styleButtons.append(b);
        styleRow->addWidget(b);
        styleRow->addStretch(1);
    }
    column->addWidget(labelled(QStringLiteral("templateEditFontType"), styles, body));

    _direction = PanelParts::pictureSelector({PanelIcon::directionLtr, PanelIcon::directionTtb, PanelIcon::directionArc},
                                             [this](int i) { setDirection(kDirections[i]); });
    _directionBox = labelled(QStringLiteral("textDirectionType"), _direction, body);
    column->addWidget(_directionBox);

    auto *arc = new QWidget(body);
    auto *arcColumn = new QVBoxLayout(arc);
    arcColumn->setContentsMargins(0, 0, 0, 0);
    arcColumn->setSpacing(0);
    _arcValue = new QLabel(arc);
    _arcValue->setAlignment(Qt::AlignCenter);
    _arcValue->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 12px;"));
    _arcSlider = new QSlider(Qt::Horizontal, arc);
    _arcSlider->setRange(-kArcRange, kArcRange);
    _arcSlider->setFixedWidth(kFieldWidth);
    arcColumn->addWidget(_arcValue);
    arcColumn->addWidget(_arcSlider);
    // A drag runs in three steps: press stores the starting state, valueChanged previews each
    // angle, and release records the result.
    connect(_arcSlider, &QSlider::sliderPressed, this, [this] { beginArcDrag(); });
    connect(_arcSlider, &QSlider::sliderReleased, this, [this] { endArcDrag(_arcSlider->value()); });
    connect(_arcSlider, &QSlider::valueChanged, this, [this](int v) {
        _arcValue->setText(QString::number(v));
        // The label follows each change, but the element is changed by one of two routes: within a
        // drag only the preview runs, and the entry is left to the release.
        if (_arcDragging) {
            dragArcAngle(v);
        } else if (!_arcSlider->signalsBlocked()) {
            // A key or a click beside the thumb: one change, one entry.
            beginArcDrag();
            dragArcAngle(v);
            endArcDrag(v);
        }
    });
    column->addWidget(arc);
    _arcSlider->setObjectName(QStringLiteral("arcAngle"));

    _columnOrder = PanelParts::pictureSelector({PanelIcon::layoutLtr, PanelIcon::layoutRtl},
                                               [this](int i) { setColumnOrder(i); });
    _columnOrderBox = labelled(QStringLiteral("layoutType"), _columnOrder, body);
    column->addWidget(_columnOrderBox);

    _alignment = PanelParts::pictureSelector(kHorizontalAlign, [this](int i) { setAlignment(i); });
    _alignmentBox = labelled(QStringLiteral("templateEditFontAlign"), _alignment, body);
    column->addWidget(_alignmentBox);

    DesktopNumberPicker::Options spacing;
    spacing.minValue = 0;
    spacing.maxValue = kMaxLetterSpacing;
    spacing.width = kFieldWidth;
    spacing.height = 32;
    spacing.arrowWidth = 16;
    spacing.syncFromText = true;
    spacing.handOffShortcuts = true;
    spacing.onlyInRange = true;
    spacing.onChanged = [this](int v) { setLetterSpacing(v); };
    _letterSpacing = new DesktopNumberPicker(spacing);
    column->addWidget(labelled(QStringLiteral("templateEditFontSpace"), _letterSpacing, body));
    // The line spacing field reuses the options above, so size, typing behaviour and the minimum
    // of 0 stay alike; only the limit and the callback differ.
    spacing.maxValue = kMaxLineSpacing;
    spacing.onChanged = [this](int v) { setLineSpacing(v); };
    _lineSpacing = new DesktopNumberPicker(spacing);
    _lineSpacingBox = labelled(QStringLiteral("templateEditFontLine"), _lineSpacing, body);
    column->addWidget(_lineSpacingBox);
    watchTyping(_letterSpacing);
    watchTyping(_lineSpacing);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _section = new CustomHiddenWidget(I18n::tr(QStringLiteral("toastTemplateText")), body, _isExpanded,
                                      [this](bool open) {
                                          _isExpanded = open;
                                          _section->setExpanded(open);
                                      },
                                      nullptr, std::nullopt, this);
    outer->addWidget(_section);
}

// An index past the list gives null, since QList::value returns a default there.
PanelIconButton *TextAttributeMenu::styleButton(StyleField field) const { return _styleButtons.value(int(field)); }

// Decides whose style the panel shows and edits. A table with no selected cell gives null, and so
// does an element without a text style; rebuild then hides the section and changeStyle does
// nothing.
ElDataPtr TextAttributeMenu::targetOf(const ElDataPtr &element) const
{
    if (!element)
        return nullptr;
    if (element->type == ElementType::table) {
        const auto *table = element->styleAs<ElTableStyle>();
        return table && !table->selectedCells.empty() ? table->selectedCells.front() : nullptr;
    }
    return element->styleAs<ElTextStyle>() ? element : nullptr;
}

// Returns a blank style of the right type, which the caller fills with copyStyle. Table cells need
// the cell type so that their copies can hold a cell's style.
std::unique_ptr<ElTextStyle> TextAttributeMenu::copyFor(const ElData &element, const ElData &target) const
{
    // A date's own fields stay out of the copies, so undo leaves them alone.
    if (element.type == ElementType::table || target.styleAs<ElTableCellStyle>())
        return std::make_unique<ElTableCellStyle>();
    return std::make_unique<ElTextStyle>();
}

void TextAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const ElDataPtr target = targetOf(_element);
    _section->setVisible(target != nullptr);
    if (!target)
        return;
    const ElTextStyle &style = *target->styleAs<ElTextStyle>();
    // _element can be used without a check from here on, because a target exists only if there is
    // an element.
    const bool table = _element->type == ElementType::table;
    const bool textOrDate = isTextOrDate(*_element);
    const int direction = style.textDirection;

    PanelParts::showFont(_fontName, _fontDrop, style.getFontFamily(), kFieldWidth);

    _fontSize->setValue(int(std::trunc(style.fontSize)));

    // Must follow the order in which the constructor added the buttons.
    const bool on[] = {style.bold, style.italic, style.underline, style.isLineThrough, style.isAntiWhite};
    for (int i = 0; i < _styleButtons.size(); ++i)
        _styleButtons[i]->setChecked(on[i]);
    // Underline and strike through are not offered for vertical text (direction 2), nor inverse
    // for table cells; the stored flags are not touched by hiding their buttons.
    styleButton(StyleField::underline)->setVisible(direction != 2);
    styleButton(StyleField::lineThrough)->setVisible(direction != 2);
    styleButton(StyleField::antiWhite)->setVisible(!table);

    _directionBox->setVisible(textOrDate);
    // The reverse of kDirections: 2 selects the second picture, 3 the third, and any other value
    // the first.
    _direction->setIndex(direction == 2 ? 1 : direction == 3 ? 2 : 0);
    // The slider's parent also holds the number above it, so hiding the parent hides both.
    _arcSlider->parentWidget()->setVisible(textOrDate && direction == 3);
    // During a drag the thumb belongs to the user, so it is not set from the model. Otherwise
    // signals are blocked while it is set; without that, valueChanged would take this update for a
    // key press and push an undo entry.
    if (!_arcDragging) {
        const QSignalBlocker block(_arcSlider);
        _arcSlider->setValue(int(std::lround(style.arcAngle)));
    }
    // The blocked signal did not update the number, so it is written here.
    _arcValue->setText(QString::number(_arcSlider->value()));
    _columnOrderBox->setVisible(textOrDate && direction == 2);
    _columnOrder->setIndex(style.verticalLayoutDirection == 1 ? 1 : 0);
    _alignmentBox->setVisible(direction != 3);
    // The same stored index gets different pictures: 2 shows as right for horizontal text and as
    // bottom for vertical text.
    const QList<PanelIcon> &alignments = direction == 2 ? kVerticalAlign : kHorizontalAlign;
    // An alignment outside 0 to 2 is shown as the first picture, while the stored value stays.
    _alignment->setItems(PanelParts::pictureItems(alignments, false), PanelParts::pictureItems(alignments, true),
                         style.textAlign >= 0 && style.textAlign <= 2 ? style.textAlign : 0);
    // A field being typed into keeps its text: it reported that very number.
    const int letter = int(std::trunc(style.letterSpacing));
    // The two spacing fields are rewritten when they lack the focus or when the model holds
    // another whole number than the one they report.
    if (!_letterSpacing->controller()->hasFocus() || _letterSpacing->value() != letter)
        _letterSpacing->rebuild(letter);
    _lineSpacingBox->setVisible(direction != 3);
    const int line = int(std::trunc(style.lineSpacing));
    if (!_lineSpacing->controller()->hasFocus() || _lineSpacing->value() != line)
        _lineSpacing->rebuild(line);
}

// Call this after the change: the new frame is read from the target here, while the old one has to
// be passed in. Without a holder or an action stack the change stands but is not recorded.
void TextAttributeMenu::addAttributesAction(const ElDataPtr &target, const ElTextStyle &before,
                                            const ElTextStyle &after, const QRectF &frameBefore,
                                            const QLineEdit *typedField)
{
    if (!_holder || !_holder->actionStack)
        return;
    std::unique_ptr<IAction> action;
    // A text entry is edited inside another element, so its action also takes the editing element,
    // and of the old frame only the size. Other targets keep both frames in full.
    if (target->type == ElementType::textEntry) {
        EventBusExt::getDefault().fire(RefreshElementContentEvent{});
        action = std::make_unique<TextEntryAttributesAction>(_holder->editingElement, target, before, after,
                                                             ElSize{frameBefore.width(), frameBefore.height()});
    } else {
        action = std::make_unique<AttributesAction>(target, before, after, frameBefore, frameOf(*target));
    }
    record(target, std::move(action), typedField);
}

// With a typed field the action goes through pushTyped, which also gets the field and the target;
// without one it is pushed as an ordinary entry.
void TextAttributeMenu::record(const ElDataPtr &target, std::unique_ptr<IAction> action, const QLineEdit *typedField)
{
    if (typedField)
        pushTyped(typedField, *target, std::move(action), TopMenu::after);
    else
        pushAction(std::move(action), true);
}

// The table version of changeStyle: applies one change to each selected cell and gathers all the
// before and after styles into a single action. Cells without a text style are skipped.
void TextAttributeMenu::changeCells(const ElDataPtr &element, const ElDataPtr &target,
                                    const std::function<void(ElTextStyle &, const ElTextStyle &first)> &set,
                                    const QLineEdit *typedField)
{
    auto *table = element->styleAs<ElTableStyle>();
    const bool typing = typedField && typingOpen(typedField, *target);
    // A new run, or a change that isn't typed, must not see the styles remembered from an earlier
    // run.
    if (!typing)
        _typedCells.clear();
    // Every selected cell takes the value the first one gets, and the one entry holds them
    // all, so undo gives each cell back its own style.
    const std::unique_ptr<ElTextStyle> first = copyFor(*element, *target);
    // A snapshot, not a reference: the first cell is itself changed in the loop, and the cells
    // after it still need its old values.
    first->copyStyle(*target->styleAs<ElTextStyle>());
    std::vector<AttributesData> cells;
    for (const ElDataPtr &cell : table->selectedCells) {
        auto *cellStyle = cell->styleAs<ElTextStyle>();
        if (!cellStyle)
            continue;
        std::shared_ptr<ElTextStyle> before = copyFor(*element, *cell);
        const auto kept = std::find_if(_typedCells.begin(), _typedCells.end(),
                                       [&](const AttributesData &d) { return d.element == cell; });
        // While a run is open, the before style is the one from its start. With cells at sizes 20
        // and 24, typing 30 and then 36 still records 20 and 24 as the old sizes. A cell not yet
        // remembered is handled as new.
        if (typing && kept != _typedCells.end()) {
            before->copyStyle(*kept->before);
        } else {
            before->copyStyle(*cellStyle);
            // The after style stays null here, since only the before style is looked up later.
            if (typedField)
                _typedCells.push_back({cell, before, nullptr});
        }
        set(*cellStyle, *first);
        // Dropped after the change so that layouts made with the old values are not used again.
        cellStyle->dropLayouts();
        std::shared_ptr<ElTextStyle> after = copyFor(*element, *cell);
        after->copyStyle(*cellStyle);
        cells.push_back({cell, std::move(before), std::move(after)});
    }
    // If no cell could be changed, no empty entry is pushed.
    if (_holder && _holder->actionStack && !cells.empty())
        record(target, std::make_unique<ElementsAttributesAction>(std::move(cells)), typedField);
    rebuild();
    refreshFrame();
}

// The common path for style changes. The function gets the style to change and the old values of
// the first target, so a toggle gives all cells the same result. allCells sends a table to
// changeCells; otherwise only the first selected cell changes. typedField names the field whose
// keystrokes may be joined into one entry, and null means a change on its own.
void TextAttributeMenu::changeStyle(const std::function<void(ElTextStyle &, const ElTextStyle &first)> &set,
                                    bool allCells, bool topMenuAfterRebuild, const QLineEdit *typedField)
{
    const ElDataPtr element = liveElement();
    const ElDataPtr target = targetOf(element);
    if (!target)
        return;
    if (element->type == ElementType::table && allCells) {
        changeCells(element, target, set, typedField);
        return;
    }
    CanvasUnits units;
    auto &style = *target->styleAs<ElTextStyle>();
    std::unique_ptr<ElTextStyle> before = copyFor(*element, *target);
    std::unique_ptr<ElTextStyle> after = copyFor(*element, *target);
    // In place the stored text keeps its frame until the editing ends; that one is given back.
    const ElData &framed = target->type == ElementType::textEntry && _holder->editingElement
                               ? *_holder->editingElement
                               : *target;
    // Read before the element is resized below, or the old frame would be lost.
    QRectF frameBefore = frameOf(framed);
    // A later keystroke of an open run takes over the style and frame from its start. From size
    // 20, typing 3 and then 36 leaves one starting point, 20, instead of a second one at 3.
    if (typedField && _typedBefore && typingOpen(typedField, *target)) {
        before->copyStyle(*_typedBefore);
        frameBefore = _typedFrameBefore;
    } else {
        before->copyStyle(style);
        // The first value of a run stores the starting state for the keystrokes that follow.
        if (typedField) {
            _typedBefore = copyFor(*element, *target);
            _typedBefore->copyStyle(style);
            _typedFrameBefore = frameBefore;
        }
    }
    set(style, *before);
    // The order counts: the new values are set, old layouts dropped, the element sized from the
    // new style, and the after copy taken last, so that it holds the finished style.
    style.dropLayouts();
    ElWidget::setElTextWidgetSize(*element);
    after->copyStyle(style);
    // Some callers need the panel rebuilt before the entry is pushed; the rebuild after the push
    // runs in either case.
    if (topMenuAfterRebuild)
        rebuild();
    addAttributesAction(target, *before, *after, frameBefore, typedField);
    rebuild();
    refreshFrame();
}

void TextAttributeMenu::toggleStyle(StyleField field)
{
    changeStyle(
        [field](ElTextStyle &s, const ElTextStyle &first) {
            // Each cell gets the opposite of the first cell's old flag, not of its own. If the
            // first of two cells is bold and the second is not, both end up not bold, and the next
            // press makes both bold.
            switch (field) {
            case StyleField::bold: s.bold = !first.bold; break;
            case StyleField::italic: s.italic = !first.italic; break;
            case StyleField::underline: s.underline = !first.underline; break;
            case StyleField::lineThrough: s.isLineThrough = !first.isLineThrough; break;
            case StyleField::antiWhite: s.isAntiWhite = !first.isAntiWhite; break;
            }
        },
        true);
}

void TextAttributeMenu::setFontSize(int size)
{
    const ElDataPtr target = targetOf(_holder ? _holder->singleSelected() : nullptr);
    // An equal size stops here, so it leaves no undo entry. In a table the first selected cell is
    // the one compared.
    if (target && target->styleAs<ElTextStyle>()->fontSize == double(size))
        return;
    changeStyle([size](ElTextStyle &s, const ElTextStyle &) { s.fontSize = size; }, true, false, _fontSize->field());
}

void TextAttributeMenu::setLetterSpacing(int spacing)
{
    // The controller is passed as the typed field, so consecutive keystrokes can share one entry.
    changeStyle([spacing](ElTextStyle &s, const ElTextStyle &) { s.letterSpacing = spacing; }, true, false,
                _letterSpacing->controller());
}

void TextAttributeMenu::setLineSpacing(int spacing)
{
    changeStyle([spacing](ElTextStyle &s, const ElTextStyle &) { s.lineSpacing = spacing; }, true, false,
                _lineSpacing->controller());
}

void TextAttributeMenu::setAlignment(int index)
{
    // The second flag asks for a rebuild before the entry is pushed, which the other changes do
    // not need.
    changeStyle([index](ElTextStyle &s, const ElTextStyle &) { s.textAlign = index; }, true, true);
}

void TextAttributeMenu::setFont(const Font &font)
{
    const ElDataPtr target = targetOf(_holder ? _holder->singleSelected() : nullptr);
    // Choosing the font that already draws this style changes nothing and is not recorded.
    if (const auto *style = target ? target->styleAs<ElTextStyle>() : nullptr;
        style && font.drawsStyle(style->fontId, style->fontFamily))
        return;
    // A table's font goes to its first selected cell only.
    changeStyle(
        [font](ElTextStyle &s, const ElTextStyle &) {
            s.fontId = font.id;
            s.fontFamily = font.fontFamily;
        },
        false);
}

void TextAttributeMenu::setDirection(int direction)
{
    const ElDataPtr element = liveElement();
    if (!element || !isTextOrDate(*element))
        return;
    CanvasUnits units;
    auto &style = *element->styleAs<ElTextStyle>();
    // Has to come before the resets below: choosing the current direction again would otherwise
    // wipe its alignment, angle and spacing.
    if (style.textDirection == direction)
        return;
    // Taken before the sides are swapped. A frame of 200 by 50 turned vertical becomes 50 by 200
    // before it is measured again, and undo needs the 200 by 50. Going from 0 to 3 swaps nothing,
    // as neither is vertical.
    const ElSize sizeBefore = sizeOf(*element);
    // Vertical text runs along the other side of its frame.
    if (style.textDirection == 2 || direction == 2)
        std::swap(element->frame.width, element->frame.height);
    ElTextStyle before;
    // Copied before the resets, so undo brings back the old spacing, alignment and angle together
    // with the direction.
    before.copyStyle(style);
    style.textDirection = direction;
    // A new direction starts from fixed values instead of taking over the old ones. Going to
    // vertical and back by the pictures therefore does not restore a letter spacing of 5; it ends
    // at 0, and only undo returns the 5.
    style.verticalLayoutDirection = 1;
    style.textAlign = 0;
    style.arcAngle = 180;
    style.letterSpacing = 0;
    style.lineSpacing = 0;
    style.dropLayouts();
    // Measured after the resets, because the new size has to fit the new direction and spacing.
    ElWidget::setElTextWidgetSize(*element);
    ElTextStyle after;
    after.copyStyle(style);
    if (_holder && _holder->actionStack)
        _holder->actionStack->push(
            std::make_unique<TextDirectionAction>(element, before, after, sizeBefore, sizeOf(*element)));
    refreshFrame();
    // Both events follow the push, so listeners that look at the stack find the new entry there.
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_holder->templateId()));
    EventBusExt::getDefault().fire(ChangeTemplateTopMenuEvent(_holder->templateId()));
    rebuild();
}

// The picture's position is stored as it is: 0 for left to right, 1 for right to left. rebuild
// shows this choice for vertical text only.
void TextAttributeMenu::setColumnOrder(int order)
{
    const ElDataPtr element = liveElement();
    if (!element || !isTextOrDate(*element))
        return;
    auto &style = *element->styleAs<ElTextStyle>();
    ElTextStyle before;
    before.copyStyle(style);
    style.verticalLayoutDirection = order;
    style.dropLayouts();
    ElTextStyle after;
    after.copyStyle(style);
    // The column order does not resize the element here, so the same size serves as the old and
    // the new one.
    const ElSize size = sizeOf(*element);
    if (_holder && _holder->actionStack)
        _holder->actionStack->push(std::make_unique<TextDirectionAction>(element, before, after, size, size));
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_holder->templateId()));
    refreshFrame();
    rebuild();
}

// Remembers the angle and size that undo must return to. If the selection isn't a text or date,
// _arcDragging stays false, and the two steps that follow do nothing.
void TextAttributeMenu::beginArcDrag()
{
    const ElDataPtr element = liveElement();
    if (!element || !isTextOrDate(*element))
        return;
    _arcDragging = true;
    _arcAngleBefore = element->styleAs<ElTextStyle>()->arcAngle;
    _arcSizeBefore = sizeOf(*element);
}

// Shows the angle on the element while the thumb moves, without an undo entry; endArcDrag records
// the whole drag.
void TextAttributeMenu::dragArcAngle(int angle)
{
    if (!_arcDragging)
        return;
    const ElDataPtr element = liveElement();
    // If the element is gone in the middle of a drag, the drag is dropped and its release records
    // nothing.
    if (!element) {
        _arcDragging = false;
        return;
    }
    CanvasUnits units;
    auto &style = *element->styleAs<ElTextStyle>();
    style.arcAngle = angle;
    style.dropLayouts();
    ElWidget::setElTextWidgetSize(*element);
    refreshFrame();
}

void TextAttributeMenu::endArcDrag(int angle)
{
    if (!_arcDragging)
        return;
    // Cleared before anything else, so that the rebuild at the end may set the slider from the
    // model again.
    _arcDragging = false;
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    kLog(QStringLiteral("onChangeEnd"));
    auto &style = *element->styleAs<ElTextStyle>();
    // The preview has usually applied this angle already; the element is measured again only if
    // the final value differs.
    if (style.arcAngle != angle) {
        CanvasUnits units;
        style.arcAngle = angle;
        style.dropLayouts();
        ElWidget::setElTextWidgetSize(*element);
    }
    ElTextStyle after;
    after.copyStyle(style);
    ElTextStyle before;
    // The drag writes no style value but the angle, so the old style is the current one with the
    // starting angle put back. A drag from 40 through 45 to 50 records 40 and 50 and nothing of
    // the 45.
    before.copyStyle(style);
    before.arcAngle = _arcAngleBefore;
    // One drag is one entry; its undo gives back the angle and the size of its start.
    if (_holder && _holder->actionStack)
        _holder->actionStack->push(
            std::make_unique<TextDirectionAction>(element, before, after, _arcSizeBefore, sizeOf(*element)));
    refreshFrame();
    rebuild();
}
