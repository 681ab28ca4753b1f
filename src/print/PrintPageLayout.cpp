// The print dialog's layout: the settings column with its Print button, and what a rebuild shows.
#include "PrintPage.h"

#include "PrintPageParts.h"
#include "PrintPreview.h"

#include "model/I18n.h"
#include "panels/CustomHiddenWidget.h"
#include "panels/Glyphs.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/KeyboardState.h"
#include "ui/KitText.h"
#include "ui/TextIcon.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace PrintPageParts;

// Builds the widget tree once: the banner on top, then two halves of equal stretch, settings on
// the left and info on the right. The task and both range fields must exist before the call,
// because buildSettingsPanel() uses them. Texts and visibility that depend on state are left to
// rebuild().
void PrintPage::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 16, 24, 16);
    root->setSpacing(12);

    _banner = new QWidget(this);
    _banner->setObjectName(QStringLiteral("settingsBanner"));
    _banner->setAttribute(Qt::WA_StyledBackground, true);
    // The mask drops the alpha byte, and the number is padded to six hex digits: 0xFF00AB12 would
    // become #00ab12, where an unpadded value would lose its leading zeros. The object name in the
    // selector keeps the style off the text and the link inside the banner.
    _banner->setStyleSheet(QStringLiteral("#settingsBanner { background: #%1; border-radius: 6px; }")
                               .arg(kBannerFill & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(14, 6, 8, 6);
    auto *bannerText = label(I18n::tr(QStringLiteral("labelSizeChangeInfo")), 14, kBannerOrange);
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    bannerRow->addWidget(new TextLinkButton(I18n::tr(QStringLiteral("save")), 14, [this] { saveSettingChanges(); }, _banner));
    root->addWidget(_banner);

    auto *content = new QHBoxLayout;
    content->setSpacing(20);
    root->addLayout(content, 1);

    auto *left = new QWidget(this);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);
    _scroll = new QScrollArea(left);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(buildSettingsPanel());
    // The viewport and the panel must both stop filling their background for the dialog's own to
    // show through. The panel's flag is cleared further down, after setWidget(), because
    // setWidget() turns it on.
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
        " QScrollBar::handle:vertical { background: #c8c8c8; border-radius: 4px; min-height: 40px; }"
        " QScrollBar::handle:vertical:hover { background: #a8a8a8; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    _scroll->widget()->setAutoFillBackground(false);
    // Only the settings scroll. The Print button and the links are added below the scroll area, so
    // they stay in view however long the advanced section gets.
    leftColumn->addWidget(_scroll, 1);

    _printButton = new DialogTextButton(true, I18n::tr(QStringLiteral("print")), [this] { print(); }, left);
    _printButton->setFixedHeight(kPrintButtonHeight);
    // A click leaves the field being typed in as it is, so Print checks what was typed.
    _printButton->setFocusPolicy(Qt::TabFocus);
    _printButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    leftColumn->addWidget(_printButton);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    _driverButton = new TextLinkButton(I18n::tr(QStringLiteral("driveDRNH")), 14, [] {
        // The address is asked for at the click, so it is the current one and not the one from
        // when the dialog was built.
        const std::optional<QString> url = PrintDialogLinks::driverUrl ? PrintDialogLinks::driverUrl() : std::nullopt;
        const QUrl u(url.value_or(QString()));
        // An empty address gives an invalid QUrl, and a text such as "driver/setup" a valid one
        // without a scheme; neither is opened.
        if (u.isValid() && !u.scheme().isEmpty())
            QDesktopServices::openUrl(u);
    }, left);
    _helpLink = new TextLinkButton(I18n::tr(QStringLiteral("printTextFuzzyTip")), 14, [] {
        // Calling an empty std::function throws, so a shell that installed no host makes this a
        // click without effect.
        if (!PrintDialogLinks::helpHost)
            return;
        QUrl u(PrintDialogLinks::helpHost() + QStringLiteral("/label/helpDoc/redirect"));
        // Without an installed language function the page is asked for in English.
        const bool chinese = PrintDialogLinks::isChinese && PrintDialogLinks::isChinese();
        u.setQuery(QStringLiteral("id=fuzzy_text&lang=") + (chinese ? QStringLiteral("zh") : QStringLiteral("en")));
        QDesktopServices::openUrl(u);
    }, left);
    bottom->addWidget(_driverButton);
    bottom->addStretch(1);
    bottom->addWidget(_helpLink);
    leftColumn->addLayout(bottom);

    content->addWidget(left, 1);
    content->addWidget(buildInfoPanel(), 1);
}

// Builds the left column from top to bottom: printer, range, remembered serial, copies and the
// advanced section. The rows are kept in members because rebuild() shows or hides them by the
// set's data and the platform.
QWidget *PrintPage::buildSettingsPanel()
{
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(2, 4, 12, 12);
    col->setSpacing(10);

    // Printer.
    auto *refresh = new RefreshButton(panel);
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        refreshPrinters();
        showLoading(I18n::tr(QStringLiteral("reloadingPrinters")));
        // Hidden after a second, answered or not; the timer outlives a closed dialog so
        // the overlay never stays behind.
        QTimer::singleShot(kRefreshOverlayMs, qApp, [] { hideLoading(); });
    });
    _printerHeading = hbox(panel, {label(I18n::tr(QStringLiteral("printer")), 16, kTextColor, true), refresh}, 6);
    col->addWidget(_printerHeading);
    _printerRow = new QWidget(panel);
    auto *printerRow = new QHBoxLayout(_printerRow);
    printerRow->setContentsMargins(0, 0, 0, 0);
    printerRow->setSpacing(8);
    // A layout of its own, so that rebuildPrinterSelector() can swap the drop-down without
    // disturbing the label and the link beside it.
    _printerSlot = new QHBoxLayout;
    _printerSlot->setContentsMargins(0, 0, 0, 0);
    printerRow->addLayout(_printerSlot);
    _noPrinterLabel = label(I18n::tr(QStringLiteral("noPrinter")), 14, kTextColor, true, _printerRow);
    printerRow->addWidget(_noPrinterLabel);
    auto *props = new TextLinkButton(I18n::tr(QStringLiteral("mineInfoSet")), 14, [this] { showWindowsPrinterProperties(); },
                                     _printerRow);
    props->setMinimumSize(75, 40);
    _propertiesButton = props;
    printerRow->addWidget(_propertiesButton);
    printerRow->addStretch(1);
    col->addWidget(_printerRow);
    col->addSpacing(8);

    // Range.
    _rangeGroup = new QWidget(panel);
    auto *rangeCol = new QVBoxLayout(_rangeGroup);
    rangeCol->setContentsMargins(0, 0, 0, 8);
    rangeCol->setSpacing(10);
    _rangeBounds = label(QString(), 14, kGreyText, false);
    rangeCol->addWidget(hbox(_rangeGroup, {label(I18n::tr(QStringLiteral("printScope")), 16, kTextColor, true), _rangeBounds,
                                           new TooltipWidget(I18n::tr(QStringLiteral("printScopeTip")))}));
    _fromField->show();
    _toField->show();
    rangeCol->addWidget(hbox(_rangeGroup, {_fromField, new RangeDivider(_rangeGroup), _toField}));
    // The page watches both fields through its eventFilter() in addition to the returnPressed
    // signals connected below.
    for (QLineEdit *f : {_fromField, _toField})
        f->installEventFilter(this);
    // Return leads through the range: from the first field to the second, and from there out of
    // the fields.
    connect(_fromField, &QLineEdit::returnPressed, this, [this] { _toField->setFocus(Qt::TabFocusReason); });
    connect(_toField, &QLineEdit::returnPressed, this, [this] { giveUpFocus(_toField); });
    col->addWidget(_rangeGroup);

    // Remembered serial.
    _rememberBox = new CheckBocks(false, [this] { toggleRememberSn(); });
    auto *rememberText = label(I18n::tr(QStringLiteral("rememberSn")), 14);
    rememberText->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the page has to watch the text's events itself for it to
    // act along with the box.
    rememberText->installEventFilter(this);
    rememberText->setObjectName(QStringLiteral("rememberText"));
    _rememberRow = hbox(panel, {_rememberBox, rememberText}, 8);
    _rememberRow->setContentsMargins(0, 0, 0, 8);
    col->addWidget(_rememberRow);

    // Copies.
    _copiesHeading = label(QString(), 16, kTextColor, true);
    col->addWidget(hbox(panel, {_copiesHeading, new TooltipWidget(I18n::tr(QStringLiteral("printNumTips")))}));
    DesktopNumberPicker::Options copies;
    copies.minValue = 1;
    copies.maxValue = kMaxCopies;
    copies.value = _task->copies;
    copies.width = kCopiesWidth;
    copies.height = kPickerHeight;
    copies.textStyle = KTextStyle(QColor::fromRgba(kTextColor), 16);
    copies.onChanged = [this](int v) { setCopies(v); };
    _copiesPicker = new DesktopNumberPicker(copies, panel);
    col->addWidget(hbox(panel, {_copiesPicker}));
    col->addSpacing(12);

    // buildAdvancedSettingsView() may run only once per page: a second call would append five more
    // pickers, while rebuild() goes on filling the first five.
    _advanced = new CustomHiddenWidget(I18n::tr(QStringLiteral("titlePrintAdvancedSet")), buildAdvancedSettingsView(),
                                       advancedExpanded(),
                                       [this](bool open) { setState([open] { setAdvancedExpanded(open); }); }, nullptr,
                                       CustomHiddenWidget::TitleStyle{16, QColor::fromRgba(kTextColor), true}, panel);
    col->addWidget(_advanced);
    col->addStretch(1);
    return panel;
}

// Brings every control in line with the page's state; the setters only change values and rely on
// this to show them. Order matters within it: the preview index is fitted before the counter and
// arrows use it, and _dpiItem is found before rebuildChoices() reads it.
void PrintPage::rebuild()
{
    // Before the task and the preview exist there is nothing to show. Once the set is gone
    // _tempSet must not be read, and nearly everything below reads it.
    if (!_task || !_preview || _setGone)
        return;
    Template &first = firstTemplate();
    // The range is taken from the fields and not from the task, so the preview follows what is
    // typed before paramsValid() has written it to the task.
    const int from = intOr1(_fromField->text());
    const int to = intOr1(_toField->text());
    // The count comes first because the index is then fitted to it: after a shorter range or fewer
    // copies the old index could lie past the last label.
    _previewCount = PrintPreviewLogic::previewCount(from, to, _task->copies);
    _previewIndex = PrintPreviewLogic::clampIndex(_previewIndex, _previewCount);
    const int c = columns();

    _banner->setVisible(_advancedSettingRecovery && _advancedSettingRecovery->checkSettingsChanges());

    // Right half.
    const QString name = I18n::tr(QStringLiteral("templateName")) + QStringLiteral(": ") + _tempSet->name;
    // The width can still be tiny before the first layout, so at least 40 pixels are assumed for
    // the shortened name. The tooltip carries the whole name.
    _nameLabel->setText(_nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, _nameLabel->width())));
    _nameLabel->setToolTip(_tempSet->name);
    // Sizes are held in eighths of a millimetre, so 400 shows as 50. The division drops any
    // remainder: 404 also shows as 50.
    _sizeLabel->setText(I18n::tr(QStringLiteral("templateSize")) + QStringLiteral(": ") + QString::number(_tempSet->width / 8)
                        + QStringLiteral(" x ") + QString::number(_tempSet->height / 8) + QStringLiteral(" mm      ")
                        + I18n::tr(QStringLiteral("columnNum")) + QStringLiteral(": ") + QString::number(c));
    _counter->setText(counterText());
    _previousButton->setLooksEnabled(_previewIndex >= 1);
    // A preview row can hold several labels, so the arrow goes by whether the row contains the
    // last label, not by whether the index is the last one.
    _nextButton->setLooksEnabled(!PrintPreviewLogic::holdsLastLabel(_previewIndex, c, _previewCount));
    const int copies = _task->copies;
    // The key lists the values on which the drawn row depends, and the preview is set again only
    // when it differs. A new input to the drawing has to be added here or the preview will go
    // stale; a changed _setupGeneration forces a redraw even when all the numbers are equal.
    const QString key = QStringList{QString::number(_setupGeneration), QString::number(_previewIndex),
                                    QString::number(from), QString::number(to), QString::number(copies),
                                    QString::number(c), QString::number(first.width), QString::number(first.height),
                                    QString::number(first.colMargin), QString::number(_rotation),
                                    QString::number(first.shapeType), QString::number(first.leftOffset),
                                    QString::number(first.topOffset)}
                            .join(QLatin1Char(','));
    if (key != _previewKey) {
        _previewKey = key;
        // The preview refreshes a copy for each slot's row, so the caller's set stays as it was.
        Template shown = first;
        shown.width = _tempSet->width;
        shown.height = _tempSet->height;
        _preview->setRow(shown, PrintPreviewLogic::slotRows(_previewIndex, c, from, to, copies), first.colMargin, _rotation);
    }

    // Bottom row: links only where they lead somewhere.
    const std::optional<QString> driver = PrintDialogLinks::driverUrl ? PrintDialogLinks::driverUrl() : std::nullopt;
    _driverButton->setVisible(driver && !driver->isEmpty());
    _helpLink->setVisible(bool(PrintDialogLinks::helpHost) && !PrintDialogLinks::helpHost().isEmpty());

    // Left half.
    const bool system = useSystemPrintDialog();
    // With the system dialog in use, the page's own printer choice is hidden.
    _printerHeading->setVisible(!system);
    _printerRow->setVisible(!system);
    rebuildPrinterSelector();
#ifdef Q_OS_WIN
    // The properties link needs a selected printer from a non-empty list, and not the page's own
    // PDF printer; it is offered on Windows only.
    _propertiesButton->setVisible(!_printers.empty() && _selectedPrinter && _selectedPrinter->id != _pdfPrinter.id);
#else
    _propertiesButton->setVisible(false);
#endif
    // A range has a meaning only when the task has a remembered serial or Excel data. The copies
    // heading below changes its wording on the same condition.
    _rangeGroup->setVisible(_task->supportRememberSN || _task->hasExcel);
    _rangeBounds->setText(QStringLiteral("  [1 - ") + QString::number(_task->pageCount) + QLatin1Char(']'));
    _rememberRow->setVisible(first.isSupportRememberSN());
    _rememberBox->setSelected(first.rememberSn);
    _copiesHeading->setText(I18n::tr(_task->supportRememberSN || _task->hasExcel ? QStringLiteral("copeTime")
                                                                                 : QStringLiteral("printNum")));
    _copiesPicker->rebuild(_task->copies);

    // Advanced section.
    _advanced->setExpanded(advancedExpanded());
    // Finds the entry for the current dots per mm, so 8 selects the listed entry with that value.
    // If none matches, the previous _dpiItem stays.
    for (const DpiEntry &e : printDpiList())
        if (e.dotsPerMm == _dotsPerMm) {
            _dpiItem = e;
            break;
        }
    // The same two cases in which chooseDpi() refuses a choice.
    const bool hideDpi = (_selectedPrinter && _selectedPrinter->id == _pdfPrinter.id) || _printMode == PrintMode::PDF;
    _dpiCell->setVisible(!hideDpi);
    _dpiSpace->setVisible(!hideDpi);
    // Rotation is offered for a single column, and column spacing when there is more than one.
    _rotationCell->setVisible(first.colNum == 1);
    _colSpacingCell->setVisible(_task->colNum > 1);
#ifdef Q_OS_MACOS
    _systemDialogCell->setVisible(true);
#else
    _systemDialogCell->setVisible(false);
#endif
    _systemDialogBox->setSelected(useSystemPrintDialog());
    // The order must match that in which the pickers were created in buildAdvancedSettingsView().
    // Stored values are turned back into millimetres, so an offset of -80 shows as -10.
    const int values[5] = {_task->leftOffset / 8, _task->topOffset / 8, _tempSet->width / 8, _tempSet->height / 8,
                           _task->colMargin / 8};
    for (int i = 0; i < 5; ++i)
        _settingPickers[size_t(i)]->rebuild(values[i]);
    rebuildChoices();
    update();
}

// Replaces the printer drop-down when the names or the one shown have changed, and otherwise keeps
// the existing button. An empty list leaves the slot empty and shows the label for no printer
// instead.
void PrintPage::rebuildPrinterSelector()
{
    QStringList names;
    for (const PrinterRecord &p : _printers)
        names << p.name;
    // With nothing selected the first printer's name is shown; this does not select it.
    const QString shown = _selectedPrinter ? _selectedPrinter->name : (_printers.empty() ? QString() : _printers.front().name);
    // Control characters separate the names, so that the lists "AB", "C" and "A", "BC" give
    // different keys.
    const QString key = names.join(QChar(0x1F)) + QChar(0x1E) + shown;
    _noPrinterLabel->setVisible(_printers.empty());
    if (key == _printerKey && (_printerDropDown || _printers.empty()))
        return;
    _printerKey = key;
    // Cleared before the slot is emptied or refilled, so printerDropDown() does not hand out the
    // replaced button.
    _printerDropDown = nullptr;
    if (_printers.empty()) {
        replaceIn(_printerSlot, nullptr);
        return;
    }
    const int panelWidth = _scroll ? _scroll->viewport()->width() : 400;
#ifdef Q_OS_WIN
    // Windows keeps 85 pixels free because the properties link, at least 75 wide, stands on the
    // same row. The width used below never drops under 160: a viewport of 200 would leave 115
    // here, and 160 is taken.
    const int boxWidth = std::min(panelWidth - 85, kPrinterBoxMax);
#else
    const int boxWidth = std::min(panelWidth - 10, kPrinterBoxMax);
#endif
    QList<DropDownEntry<QString>> items;
    for (const PrinterRecord &p : _printers)
        items.append({p.id, [name = p.name] { return itemText(name); }, true});
    std::optional<QString> current;
    for (const PrinterRecord &p : _printers)
        if (p.name == shown) {
            current = p.id;
            break;
        }
    auto *drop = buildDropDownButton<QString>(
        choiceFace(itemText(shown, false, 12), std::max(160, boxWidth), 34), std::max(160, boxWidth), items,
        [this](const QString &id) {
            // The id is looked up in the list as it is at the time of the choice, and one no
            // longer there does nothing. The return ends the loop at once, so it does not go on
            // over the list after selectPrinter() has run.
            for (const PrinterRecord &p : _printers)
                if (p.id == id) {
                    selectPrinter(p);
                    return;
                }
        },
        current);
    _printerDropDown = drop;
    replaceIn(_printerSlot, drop);
}
