/*
 * Builds a collapsible section with six table buttons and three number fields, and turns their
 * input into edits of the selected table. rebuild carries values from the table to the controls;
 * press and the setters carry them back. An edit fetches the live table, keeps what undo needs,
 * changes the table, pushes an action and then refreshes the frame, in that order, because the old
 * state can't be read once the change is made. Structural edits keep copies of the table style
 * before and after, while the number fields keep one old and one new number. The three fields
 * share _typedOld, which holds the number from before the typing began.
 */
#include "TableAttributeMenu.h"

#include "CustomHiddenWidget.h"

#include "canvas/CanvasUnits.h"
#include "canvas/TableActions.h"
#include "elements/ElTableViewState.h"
#include "model/ElTableStyle.h"
#include "model/I18n.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/PanelIcons.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

using Button = TableAttributeMenu::Button;

// A minimum for the caption, not a fixed width: pickerRow lets the caption grow into the room left
// by the field.
constexpr int kLabelWidth = 90;
constexpr int kFieldWidth = 150;

// A table button with its drawn picture (multiple selection on; split mode for the merge
// button).
class TableIconButton : public QAbstractButton {
public:
    TableIconButton(Button kind, QWidget *parent) : QAbstractButton(parent), _kind(kind)
    {
        setFixedSize(TableAttributeMenu::kButtonSize, TableAttributeMenu::kButtonSize);
        setCursor(Qt::PointingHandCursor);
    }
    void setOn(bool on)
    {
        // rebuild calls this on each pass, so a repaint is asked for only when the state really
        // changes.
        if (_on != on) {
            _on = on;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The hover tint goes down first so that the picture is drawn over it; alpha 0x14 is 20 of
        // 255, about 8 percent black.
        if (underMouse())
            p.fillRect(rect(), QColor(0, 0, 0, 0x14));
        // The cast below goes from Button to TableIcon by number, so both enums must list their
        // kinds in the same order. The assertion compares the two ends; a kind added between them
        // has to go to the same place in both.
        static_assert(int(Button::addCol) == int(TableIcon::addCol)
                      && int(Button::mergeOrSplit) == int(TableIcon::mergeOrSplit));
        PanelIcons::paintTable(p, TableIcon(int(_kind)), _on);
    }
    void enterEvent(QEnterEvent *event) override
    {
        // paintEvent reads underMouse, so entering and leaving must each ask for a repaint or the
        // tint would lag behind the pointer.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    Button _kind;
    bool _on = false;
};

QLabel *label(const QString &key, QWidget *parent, int width = 0)
{
    auto *l = new QLabel(I18n::tr(key), parent);
    l->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px;"));
    if (width > 0)
        l->setFixedWidth(width);
    return l;
}

QWidget *pickerRow(const QString &key, QWidget *picker, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The caption takes the room beside the field and wraps there, so that no language's
    // caption is cut.
    QLabel *caption = label(key, row);
    caption->setMinimumWidth(kLabelWidth);
    caption->setWordWrap(true);
    layout->addWidget(caption, 1);
    // The pickers are created without a parent; from here the row owns them and deletes them with
    // itself.
    picker->setParent(row);
    layout->addWidget(picker);
    return row;
}

// A null cell gives a null style, so callers can test one pointer for both cases.
const ElTableCellStyle *cellStyle(const ElDataPtr &cell) { return cell ? cell->styleAs<ElTableCellStyle>() : nullptr; }

// Compares pointers, not contents: a cell that merely looks like a merged one does not count.
bool isMerged(const ElTableStyle &style, const ElDataPtr &cell)
{
    return std::find(style.mergedCells.begin(), style.mergedCells.end(), cell) != style.mergedCells.end();
}

// Text made of spaces or line breaks alone counts as empty, because it is trimmed first.
bool hasText(const ElDataPtr &cell) { return cell && !cell->content.currentText().trimmed().isEmpty(); }

} // namespace

TableAttributeMenu::TableAttributeMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("table"), body));

    auto *buttons = new QWidget(body);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    // This order must match the Button enum, since button() uses the enum value as an index into
    // _buttons. For example selectionMode has the value 4 and is the fifth button added here.
    const Button kinds[] = {Button::addCol, Button::delCol,        Button::addRow,
                            Button::delRow, Button::selectionMode, Button::mergeOrSplit};
    for (Button kind : kinds) {
        if (kind == Button::selectionMode)
            row->addSpacing(5);
        auto *b = new TableIconButton(kind, buttons);
        connect(b, &QAbstractButton::clicked, this, [this, kind] { press(kind); });
        row->addWidget(b);
        // Equal stretches spread the buttons over the row; leaving out the one after the last
        // button keeps it at the right edge.
        if (kind != Button::mergeOrSplit)
            row->addStretch(1);
        _buttons << b;
    }
    column->addWidget(buttons);

    // Each field starts at its minimum and gets its real number in rebuild. The line width runs
    // from 2 to 100, the column width and row height from 3 to 100 mm.
    const auto picker = [](int min, std::function<void(int)> onChanged) {
        DesktopNumberPicker::Options o;
        o.minValue = min;
        o.maxValue = kMaxValue;
        o.value = min;
        o.onChanged = std::move(onChanged);
        o.syncFromText = true;
        o.onlyInRange = true;
        o.width = kFieldWidth;
        return new DesktopNumberPicker(o);
    };
    _lineWidth = picker(kMinLineWidth, [this](int v) { setLineWidth(v); });
    _colWidth = picker(kMinSizeMm, [this](int v) { setColumnWidthMm(v); });
    _rowHeight = picker(kMinSizeMm, [this](int v) { setRowHeightMm(v); });
    for (DesktopNumberPicker *field : {_lineWidth, _colWidth, _rowHeight})
        watchTyping(field);
    column->addWidget(pickerRow(QStringLiteral("templateTableLineWidth"), _lineWidth, body));
    // Both size rows share this parent so that rebuild can hide them together in multiple
    // selection.
    _sizeRows = new QWidget(body);
    auto *sizes = new QVBoxLayout(_sizeRows);
    sizes->setContentsMargins(0, 0, 0, 0);
    sizes->setSpacing(10);
    sizes->addWidget(pickerRow(QStringLiteral("templateTableColWidth"), _colWidth, _sizeRows));
    sizes->addWidget(pickerRow(QStringLiteral("templateTableRowHeight"), _rowHeight, _sizeRows));
    column->addWidget(_sizeRows);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The callback captures this and reads _section only when it runs, so it may refer to the
    // widget that is still being created here.
    _section = new CustomHiddenWidget(I18n::tr(QStringLiteral("attribute")), body, _isExpanded,
                                      [this](bool open) {
                                          _isExpanded = open;
                                          _section->setExpanded(open);
                                      },
                                      nullptr, std::nullopt, this);
    outer->addWidget(_section);
}

// Null covers both no element and an element of another type; the edits below take it as their
// signal to stop.
ElTableStyle *TableAttributeMenu::tableOf(const ElDataPtr &element) const
{
    return element && element->type == ElementType::table ? element->styleAs<ElTableStyle>() : nullptr;
}

// With no selection and no cells the result is null.
ElDataPtr TableAttributeMenu::currentCell(const ElTableStyle &style)
{
    if (!style.selectedCells.empty())
        return style.selectedCells.front();
    return style.cells.empty() ? nullptr : style.cells.front();
}

// With exactly one selected entry, currentCell returns that entry and not its fallback, so the
// merge test looks at the right cell.
bool TableAttributeMenu::isSplitMode(const ElTableStyle &style)
{
    return !style.mergedCells.empty() && style.selectedCells.size() == 1 && isMerged(style, currentCell(style));
}

// Asks whether a merge needs a warning: the top left cell is blank while another cell of the
// rectangle has text. With 4 columns and a selection over rows 1 to 2 and columns 1 to 2, the top
// left index is 1 + 1 * 4 = 5. Text there answers false at once; otherwise text in 6, 9 or 10
// answers true.
bool TableAttributeMenu::isShowCombineHint(const ElTableStyle &style)
{
    if (style.selectedCells.size() <= 1)
        return false;
    const auto [minRow, maxRow, minCol, maxCol] = ElTableViewState::selectionRect(style);
    // An index outside the cell list becomes a null cell, which hasText treats as empty.
    const auto at = [&](int row, int col) -> ElDataPtr {
        const int index = col + row * style.colCount;
        return index >= 0 && index < int(style.cells.size()) ? style.cells[size_t(index)] : nullptr;
    };
    if (hasText(at(minRow, minCol)))
        return false;
    for (int row = minRow; row <= maxRow; ++row)
        for (int col = minCol; col <= maxCol; ++col)
            if ((row != minRow || col != minCol) && hasText(at(row, col)))
                return true;
    return false;
}

void TableAttributeMenu::rebuild()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const ElTableStyle *style = tableOf(_element);
    // Without a single selected table the section is hidden and the controls keep their old
    // contents.
    _section->setVisible(style != nullptr);
    if (!style)
        return;
    // The cast holds because the constructor fills _buttons with TableIconButton objects alone.
    static_cast<TableIconButton *>(button(Button::selectionMode))->setOn(style->isMultiSelect);
    static_cast<TableIconButton *>(button(Button::mergeOrSplit))->setOn(isSplitMode(*style));
    button(Button::addCol)->setToolTip(I18n::tr(QStringLiteral("addCol")));
    button(Button::delCol)->setToolTip(I18n::tr(QStringLiteral("delCol")));
    button(Button::addRow)->setToolTip(I18n::tr(QStringLiteral("addRow")));
    button(Button::delRow)->setToolTip(I18n::tr(QStringLiteral("delRow")));
    // The tooltip names the mode a press would switch to, not the one in force.
    button(Button::selectionMode)
        ->setToolTip(I18n::tr(style->isMultiSelect ? QStringLiteral("singleSelect") : QStringLiteral("multipleSelect")));
    button(Button::mergeOrSplit)
        ->setToolTip(I18n::tr(isSplitMode(*style) ? QStringLiteral("split") : QStringLiteral("combine")));
    // A field being typed into keeps its text: it reported that very number.
    const auto show = [](DesktopNumberPicker *field, int value) {
        // After 12 is typed, the table holds 12 and the field reports 12, so a focused field is
        // left alone; had the table a different number, the field would be rewritten even while
        // focused.
        if (!field->controller()->hasFocus() || field->value() != value)
            field->rebuild(value);
    };
    show(_lineWidth, int(std::trunc(style->lineWidth)));
    // The fields show one cell's sizes, so they are put away while several cells can be selected.
    _sizeRows->setVisible(!style->isMultiSelect);
    const auto *cs = cellStyle(TableCellSizeIAction::gridCell(*style, currentCell(*style)));
    // Sizes are stored in dots and shown in whole millimetres with the fraction cut off: 240 dots
    // give 30, and 244 dots (30.5 mm) also give 30. A column number beyond the list leaves the
    // field as it was.
    if (cs && cs->col < style->colWidths.size())
        show(_colWidth, int(std::trunc(style->colWidths[cs->col] / kDotsPerMm)));
    if (cs && cs->row < style->rowHeights.size())
        show(_rowHeight, int(std::trunc(style->rowHeights[cs->row] / kDotsPerMm)));
}

// The flag passed to structureEdit asks for a rebuild. Removing can take away the very cell whose
// sizes are shown, so the two removals set it.
void TableAttributeMenu::press(Button which)
{
    switch (which) {
    case Button::addCol: structureEdit(&ElTableViewState::addEndColumn, false); break;
    case Button::delCol: structureEdit(&ElTableViewState::removeEndColumn, true); break;
    case Button::addRow: structureEdit(&ElTableViewState::addEndRow, false); break;
    case Button::delRow: structureEdit(&ElTableViewState::removeEndRow, true); break;
    case Button::selectionMode: toggleSelectionMode(); break;
    // Merge or split is decided from the live table at the moment of the press, not from the
    // picture the button last drew.
    case Button::mergeOrSplit: {
        const ElDataPtr element = liveElement();
        if (const ElTableStyle *style = tableOf(element))
            isSplitMode(*style) ? split() : merge();
        break;
    }
    }
}

// Takes the after copy itself, so it must be called once the edit is complete. The element must be
// a table, because its style is used without a check.
void TableAttributeMenu::recordStructure(const ElDataPtr &element, const ElTableStyle &before)
{
    ElTableStyle *style = tableOf(element);
    pushAction(std::make_unique<TableAttributesAction>(element, before, TableAttributesAction::saveCopy(*style)));
}

void TableAttributeMenu::structureEdit(const std::function<void(ElTableStyle &, ElFrame &)> &edit, bool rebuildAfter)
{
    const ElDataPtr element = liveElement();
    ElTableStyle *style = tableOf(element);
    if (!style)
        return;
    // Not used by name: it lives until the method returns, so the edit, the rebuild and the
    // refresh all run within its lifetime.
    CanvasUnits units;
    const ElTableStyle before = TableAttributesAction::saveCopy(*style);
    edit(*style, element->frame);
    // Removing the last remaining row or column changes nothing, and is still an entry: each
    // press of a button is one step back.
    recordStructure(element, before);
    if (rebuildAfter)
        rebuild();
    refreshFrame();
}

// Changes the selection only and pushes no undo entry.
void TableAttributeMenu::toggleSelectionMode()
{
    const ElDataPtr element = liveElement();
    ElTableStyle *style = tableOf(element);
    if (!style)
        return;
    style->isMultiSelect = !style->isMultiSelect;
    // Going back to single selection keeps the first cell: A, B and C selected leaves A. The
    // isSelected flags and the selectedCells list are changed together, as they describe the same
    // selection.
    if (!style->isMultiSelect && style->selectedCells.size() > 1) {
        // Taken as a copy because the list it comes from is cleared before the cell is put back.
        const ElDataPtr first = style->selectedCells.front();
        for (const ElDataPtr &cell : style->selectedCells)
            cell->state.isSelected = false;
        style->selectedCells.clear();
        first->state.isSelected = true;
        style->selectedCells.push_back(first);
    }
    rebuild();
    refreshFrame();
}

// Checks the selection size first, then conflicts, then whether to ask; each refusal shows a toast
// and leaves the table and the undo history untouched.
void TableAttributeMenu::merge()
{
    const ElDataPtr element = liveElement();
    ElTableStyle *style = tableOf(element);
    if (!style)
        return;
    if (style->selectedCells.size() <= 1) {
        toast(I18n::tr(style->isMultiSelect ? QStringLiteral("toastCombineError2") : QStringLiteral("toastCombineError")), 0);
        return;
    }
    if (ElTableViewState::haveMergeConflict(*style)) {
        toast(I18n::tr(QStringLiteral("toastCombineError3")), 0);
        return;
    }
    // Copied before any question is asked and captured by value, so the entry has its old state
    // even if the answer comes after this method has returned.
    const ElTableStyle before = TableAttributesAction::saveCopy(*style);
    const auto combine = [this, element, before] {
        ElTableStyle *live = tableOf(element);
        // The table may have been deselected while the dialog was open; then the late answer does
        // nothing.
        if (!live || !_holder || !_holder->isStillSelected(*element))
            return;
        // Created inside the lambda because a copy made in merge would be gone by the time a
        // dialog answer arrives.
        CanvasUnits units;
        ElTableViewState::combineCells(*live);
        recordStructure(element, before);
        rebuild();
        refreshFrame();
    };
    if (!isShowCombineHint(*style)) {
        combine();
        return;
    }
    AlertDialogOptions options;
    // Only the right button gets the merge as its callback, so no other answer merges from here.
    options.rightButtonCallBack = combine;
    showAlertDialog(this, I18n::tr(QStringLiteral("dialogFeedbackTitleRemind")),
                    I18n::tr(QStringLiteral("showCombineHint")), options);
}

void TableAttributeMenu::split()
{
    const ElDataPtr element = liveElement();
    ElTableStyle *style = tableOf(element);
    if (!style)
        return;
    CanvasUnits units;
    const ElTableStyle before = TableAttributesAction::saveCopy(*style);
    // A refused split ends with a toast and no undo entry; the before copy is simply dropped.
    if (!ElTableViewState::splitCell(*style, currentCell(*style))) {
        toast(I18n::tr(QStringLiteral("splitToast")), 0);
        return;
    }
    recordStructure(element, before);
    rebuild();
    refreshFrame();
}

void TableAttributeMenu::setLineWidth(int value)
{
    // The field has the same minimum; this check covers direct callers.
    if (value < kMinLineWidth)
        return;
    const ElDataPtr element = liveElement();
    ElTableStyle *style = tableOf(element);
    if (!style)
        return;
    // An equal width is recorded too; values typed in one go are one entry.
    const double old = typingOpen(_lineWidth, *element) ? _typedOld : style->lineWidth;
    TableLineWidthIAction::apply(*element, value);
    // Keeps the start of a typed run. From width 2, typing 10 and then 100 calls this twice; while
    // the run is open, old stays 2, so undo returns to 2 and not to 10.
    _typedOld = old;
    pushTyped(_lineWidth, *element, std::make_unique<TableLineWidthIAction>(element, double(value), old));
    rebuild();
    refreshFrame();
}

// Shared by the column and row fields; the flag picks the list, the index, the field and the
// action class, which must all belong to the same direction.
void TableAttributeMenu::setCellSize(int valueMm, bool column)
{
    if (valueMm < kMinSizeMm)
        return;
    const ElDataPtr element = liveElement();
    ElTableStyle *style = tableOf(element);
    if (!style)
        return;
    const ElDataPtr cell = currentCell(*style);
    const auto *cs = cellStyle(TableCellSizeIAction::gridCell(*style, cell));
    const QList<double> &sizes = column ? style->colWidths : style->rowHeights;
    // The value -1 stands for no cell style and leaves through the same range check as an index
    // past the list.
    const int index = cs ? (column ? cs->col : cs->row) : -1;
    if (index < 0 || index >= sizes.size())
        return;
    DesktopNumberPicker *field = column ? _colWidth : _rowHeight;
    // sizes refers to the live list, so the old size has to be read before apply changes it.
    const double old = typingOpen(field, *element) ? _typedOld : sizes[index];
    // Millimetres become dots here, so 30 mm is stored as 240; rebuild divides by the same factor.
    const double now = double(valueMm) * kDotsPerMm;
    _typedOld = old;
    if (column) {
        TableColWidthIAction::apply(*element, cell, now);
        pushTyped(field, *element, std::make_unique<TableColWidthIAction>(element, now, old, cell));
    } else {
        TableRowHeightIAction::apply(*element, cell, now);
        pushTyped(field, *element, std::make_unique<TableRowHeightIAction>(element, now, old, cell));
    }
    rebuild();
    refreshFrame();
}

void TableAttributeMenu::setColumnWidthMm(int value) { setCellSize(value, true); }
void TableAttributeMenu::setRowHeightMm(int value) { setCellSize(value, false); }
