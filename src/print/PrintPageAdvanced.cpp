// The advanced settings: resolution, rotation, offsets, size, column spacing and print mode.
#include "PrintPage.h"

#include "PrintPageParts.h"
#include "PrintRender.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/KitText.h"
#include "ui/TextIcon.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using namespace PrintPageParts;

// Stacks a caption row over a control in a cell of fixed width; both rows end in a stretch, so
// their contents stay at the left. An empty hintMessage leaves the tooltip out, and hintWidth then
// has no effect. The cell has no parent here: the layout the caller adds it to takes it over.
QWidget *PrintPage::buildMenuItem(const QString &text, QWidget *control, int width, const QString &hintMessage,
                                  int hintWidth)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *col = new QVBoxLayout(cell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(label(text, 14, 0xFF333333));
    if (!hintMessage.isEmpty()) {
        TooltipWidget::Options o;
        o.hintWidth = hintWidth;
        head->addWidget(new TooltipWidget(hintMessage, o));
    }
    head->addStretch(1);
    col->addLayout(head);
    auto *controlRow = new QHBoxLayout;
    controlRow->addWidget(control);
    controlRow->addStretch(1);
    col->addLayout(controlRow);
    return cell;
}

// Builds the section once, with empty slots and pickers that hold no values yet. rebuild() later
// fills the pickers and shows or hides the cells, and rebuildChoices() puts the drop-down buttons
// into the slots.
QWidget *PrintPage::buildAdvancedSettingsView()
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(kGroupGap);
    const int w = 160;

    // Takes the member pointer by reference, so one call both creates the holder and stores its
    // layout in _dpiSlot, _rotationSlot or _modeSlot for rebuildChoices() to fill.
    auto slotWidget = [](QHBoxLayout *&slot) {
        auto *holder = new QWidget;
        slot = new QHBoxLayout(holder);
        slot->setContentsMargins(0, 0, 0, 0);
        return holder;
    };
    // Each call appends to _settingPickers, so the order of the calls fixes the index by which
    // rebuild() and settingPicker() find a picker.
    auto picker = [this](int min, int max, std::function<void(int)> onChanged) {
        DesktopNumberPicker::Options o;
        o.minValue = min;
        o.maxValue = max;
        o.width = kPickerWidth;
        o.height = kPickerHeight;
        o.textStyle = KTextStyle(QColor::fromRgba(kTextColor), 14);
        o.onChanged = std::move(onChanged);
        auto *p = new DesktopNumberPicker(o);
        _settingPickers.push_back(p);
        return p;
    };

    // Row 1: resolution and rotation.
    _dpiCell = buildMenuItem(QStringLiteral("DPI"), slotWidget(_dpiSlot), w, I18n::tr(QStringLiteral("dpiHint")));
    // The gap is a widget of its own rather than layout spacing, so that rebuild() can hide it
    // together with the DPI cell. Otherwise the rotation cell would stay indented when it stands
    // alone.
    _dpiSpace = new QWidget;
    _dpiSpace->setFixedWidth(kCellGap);
    _rotationCell = buildMenuItem(I18n::tr(QStringLiteral("rotate")), slotWidget(_rotationSlot), w);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(0);
    row1->addWidget(_dpiCell);
    row1->addWidget(_dpiSpace);
    row1->addWidget(_rotationCell);
    row1->addStretch(1);
    col->addLayout(row1);

    // Rows 2 to 4: offsets, size, column spacing, in the order of the setting texts.
    auto *x = picker(-kMaxOffsetMm, kMaxOffsetMm, [this](int v) { setXOffset(v); });
    auto *y = picker(-kMaxOffsetMm, kMaxOffsetMm, [this](int v) { setYOffset(v); });
    auto *width = picker(kMinMm, kMaxMm, [this](int v) { setLabelWidth(v); });
    auto *height = picker(kMinMm, kMaxMm, [this](int v) { setLabelHeight(v); });
    auto *spacing = picker(0, kMaxColSpacingMm, [this](int v) { setColumnSpacing(v); });
    // Puts one or two cells on a left-aligned row; a null second cell gives a row with a single
    // cell.
    auto pair = [&](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->setSpacing(kCellGap);
        row->addWidget(a);
        if (b)
            row->addWidget(b);
        row->addStretch(1);
        col->addLayout(row);
    };
    pair(buildMenuItem(I18n::tr(QStringLiteral("xOffset")), x, w), buildMenuItem(I18n::tr(QStringLiteral("yOffset")), y, w));
    pair(buildMenuItem(I18n::tr(QStringLiteral("labelWidth")), width, w),
         buildMenuItem(I18n::tr(QStringLiteral("labelHeight")), height, w));
    _colSpacingCell = buildMenuItem(I18n::tr(QStringLiteral("columnSpacing")), spacing, w);
    pair(_colSpacingCell, nullptr);

    // Row 5: print mode.
    pair(buildMenuItem(I18n::tr(QStringLiteral("printMode")), slotWidget(_modeSlot), kModeCellWidth,
                       I18n::tr(QStringLiteral("printModeHint")), 260),
         nullptr);

    // Row 6: the system print dialog, offered on macOS.
    _systemDialogBox = new CheckBocks(useSystemPrintDialog(), [this] {
        setState([] { setUseSystemPrintDialog(!useSystemPrintDialog()); });
    });
    _systemDialogCell = hbox(body, {_systemDialogBox, label(I18n::tr(QStringLiteral("printUseSystemUI")), 14)}, 8);
    col->addWidget(_systemDialogCell);
    return body;
}

// Recreates the three drop-down buttons when the resolution, rotation or mode shown has changed.
// It reads _dpiItem, so rebuild() has to bring that in line with _dotsPerMm before calling it.
void PrintPage::rebuildChoices()
{
    // The key joins what the three faces show, for example "203|90|" followed by the mode's
    // number. While it is unchanged the buttons are kept, so a rebuild for some other reason does
    // not replace them.
    const QString key = _dpiItem.label + QLatin1Char('|') + QString::number(_rotation) + QLatin1Char('|')
        + QString::number(int(_printMode));
    if (key == _choiceKey)
        return;
    _choiceKey = key;

    QList<DropDownEntry<QString>> dpis;
    for (const DpiEntry &e : printDpiList())
        dpis.append({e.label, [l = e.label] { return itemText(l); }, true});
    // The entries carry labels, so the choice is looked up again by label; one that matches no
    // entry changes nothing.
    replaceIn(_dpiSlot, buildDropDownButton<QString>(
                            choiceFace(itemText(_dpiItem.label, false, 12), 100, kPickerHeight), 100, dpis,
                            [this](const QString &l) {
                                if (const std::optional<DpiEntry> e = dpiEntryByLabel(l))
                                    chooseDpi(*e);
                            },
                            _dpiItem.label));

    QList<DropDownEntry<int>> angles;
    for (int a : {0, 90, 180, 270})
        angles.append({a, [a] { return itemText(QString::number(a) + QChar(0x00B0)); }, true});
    replaceIn(_rotationSlot, buildDropDownButton<int>(
                                 choiceFace(itemText(QString::number(_rotation) + QChar(0x00B0), false, 12), 80, kPickerHeight),
                                 80, angles, [this](const int &a) { chooseRotation(a); }, _rotation));

    const QString picture = I18n::tr(QStringLiteral("standardMode"));
    const QString pdf = I18n::tr(QStringLiteral("compatibilityMode"));
    QList<DropDownEntry<int>> modes{
        {int(PrintMode::Picture), [picture] { return itemText(picture); }, true},
        {int(PrintMode::PDF), [pdf] { return itemText(pdf, true); }, true},
    };
    const bool isPdf = _printMode == PrintMode::PDF;
    replaceIn(_modeSlot, buildDropDownButton<int>(choiceFace(itemText(isPdf ? pdf : picture, isPdf, 12), 140, kPickerHeight),
                                                  140, modes, [this](const int &m) { changePrintMode(PrintMode(m)); },
                                                  int(_printMode)));
}

// Stores only the dots per millimetre; the next rebuild derives _dpiItem from them. Two cases are
// refused with a toast and leave the value alone: PDF mode, and the PDF printer as the selected
// one. rebuild() hides the DPI cell in the same two cases.
void PrintPage::chooseDpi(const DpiEntry &entry)
{
    if (_printMode == PrintMode::PDF) {
        toast(QStringLiteral("PDF打印模式无需设置 DPI"));
        return;
    }
    if (_selectedPrinter && _selectedPrinter->id == _pdfPrinter.id) {
        toast(QStringLiteral("PDF Generator does not support DPI"), -1);
        return;
    }
    setState([this, entry] { _dotsPerMm = entry.dotsPerMm; });
}

// Changes the page's own rotation only. The task receives it in paramsValid(), which is why
// offsetsLeavePage() has to lend it to the task for its test.
void PrintPage::chooseRotation(int degrees)
{
    setState([this, degrees] { _rotation = degrees; });
}

void PrintPage::changePrintMode(PrintMode mode)
{
    // Choosing the current mode again must not notify the font manager or fire the event a second
    // time.
    if (mode == _printMode)
        return;
    setState([this, mode] {
        _printMode = mode;
        // PDF mode goes back to 8 dots per mm, the value the page starts with. Returning to
        // picture mode does not bring back a resolution chosen earlier.
        if (mode == PrintMode::PDF)
            _dotsPerMm = 8;
    });
    // The font manager is told before the event goes out, so listeners run after it has handled
    // the new mode.
    FontManager::instance().handlePrintModeChanged(mode);
    EventBusExt::getDefault().fire(SwitchPrintModeEvent{});
}

// Tries the offsets on the real task: the candidate offsets and the chosen rotation are swapped
// in, hasPage() is asked, and the three old values are put back. The task is therefore unchanged
// on return, whatever the answer. Offsets are in eighths of a millimetre.
bool PrintPage::offsetsLeavePage(int leftOffset, int topOffset)
{
    PrintTask &t = *_task;
    const int left = std::exchange(t.leftOffset, leftOffset);
    const int top = std::exchange(t.topOffset, topOffset);
    const int rotation = std::exchange(t.rotation, _rotation);
    const bool page = PrintRender::hasPage(t);
    t.leftOffset = left;
    t.topOffset = top;
    t.rotation = rotation;
    return page;
}

// An offset is refused where it is set when it is out of range or leaves no page; the
// field then shows again what the set holds.
bool PrintPage::offsetAccepted(int mm, int leftOffset, int topOffset)
{
    QString refusal;
    // The range is tested first, so hasPage() is asked only about offsets within it. With mm = 11
    // the message ends in "-10~10" and the page test is skipped.
    if (mm < -kMaxOffsetMm || mm > kMaxOffsetMm)
        refusal = I18n::tr(QStringLiteral("toastTemplateOffset")) + QString::number(-kMaxOffsetMm) + QLatin1Char('~')
            + QString::number(kMaxOffsetMm);
    else if (!offsetsLeavePage(leftOffset, topOffset))
        refusal = I18n::tr(QStringLiteral("printOffsetNoPage"));
    if (refusal.isEmpty())
        return true;
    toast(refusal);
    // Nothing has been stored at this point; the rebuild writes the task's old offset back into
    // the picker over the refused number.
    setState();
    return false;
}

void PrintPage::setXOffset(int mm)
{
    // Both offsets are tested together, the new one with the other as the task holds it, because a
    // page can be lost through their combination. An entry of 5 mm is passed on as 40.
    if (!offsetAccepted(mm, mm * 8, _task->topOffset))
        return;
    setState([this, mm] {
        // The task and the template must stay equal: rebuild() fills the picker from the task, but
        // its preview key reads the template. Writing only one would leave either the field or the
        // preview on the old offset.
        _task->leftOffset = mm * 8;
        firstTemplate().leftOffset = mm * 8;
    });
}

void PrintPage::setYOffset(int mm)
{
    if (!offsetAccepted(mm, _task->leftOffset, mm * 8))
        return;
    setState([this, mm] {
        // The task's copy is also what the next X offset is tested against.
        _task->topOffset = mm * 8;
        firstTemplate().topOffset = mm * 8;
    });
}

void PrintPage::setLabelWidth(int mm)
{
    if (mm < kMinMm || mm > kMaxMm) {
        toast(I18n::tr(QStringLiteral("toastTemplateWidth")) + QStringLiteral("1~300"));
        return;
    }
    setState([this, mm] {
        // The size is kept in three places. The set's value feeds the size text, the picker and
        // the drawn preview, the first template's value is part of the preview key, and the task
        // has its own template. Without the second write the key would not change and the preview
        // would keep the old size.
        _tempSet->width = mm * 8;
        firstTemplate().width = mm * 8;
        _task->templ.width = mm * 8;
    });
}

void PrintPage::setLabelHeight(int mm)
{
    if (mm < kMinMm || mm > kMaxMm) {
        toast(I18n::tr(QStringLiteral("toastTemplateHeight")) + QStringLiteral("1~300"));
        return;
    }
    setState([this, mm] {
        _tempSet->height = mm * 8;
        firstTemplate().height = mm * 8;
        _task->templ.height = mm * 8;
    });
}

// Takes 0 to 10 mm, where 0 means no gap; a number outside that is dropped without a message. The
// task's value feeds the picker and the template's value the preview.
void PrintPage::setColumnSpacing(int mm)
{
    if (mm < 0 || mm > kMaxColSpacingMm)
        return;
    setState([this, mm] {
        _task->colMargin = mm * 8;
        firstTemplate().colMargin = mm * 8;
    });
}

QFuture<bool> PrintPage::saveSettingChanges()
{
    kLog(QStringLiteral("save"));
    const KState::Ref self = ref();
    // The save is started before setState(), since the banner's visibility comes from comparing
    // the settings with the monitor's record.
    QFuture<bool> done = _advancedSettingRecovery->saveChanges(_library);
    // The banner goes as soon as the record holds the set's values.
    setState();
    // The continuation runs on the application's thread and hands the result on unchanged, so a
    // caller can still tell whether the set was stored. The page may close while the save is under
    // way, hence the checks before it is touched.
    return done.then(qApp, whileAlive(this, [self](bool stored) {
        kLog(QStringLiteral("afterSave"));
        if (self.mounted())
            self.setState();
        return stored;
    }));
}
