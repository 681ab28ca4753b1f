#pragma once

#include "PrintAdvancedSettingMonitor.h"
#include "PrintRun.h"
#include "PrintTask.h"
#include "PrinterList.h"

#include "model/Enums.h"
#include "model/TemplateSet.h"
#include "model/events/EventBus.h"
#include "ui/Dialogs.h"
#include "ui/KState.h"

#include <QFuture>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CheckBocks;
class CustomHiddenWidget;
class DesktopNumberPicker;
class DialogTextButton;
class DropDownButton;
class GlyphButton;
class PrintPreviewView;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class TemplateDbHelper;
class WholeNumberField;

// What the print dialog opens on: the caller's own set (changes made in the dialog stay in
// it) and the data page the range starts at, from 1.
struct PrintSettingArgument {
    TemplateSet *templateSet = nullptr;
    int page = 1;
};

// Links of the dialog's bottom row, installed by the shell from the vendor configuration
// and the language. An empty function leaves its link out.
struct PrintDialogLinks {
    // The vendor's driver address when the driver button is to be shown.
    static inline std::function<std::optional<QString>()> driverUrl;
    // The service's web host ("https://host"), for the help page on blurred text.
    static inline std::function<QString()> helpHost;
    static inline std::function<bool()> isChinese;
};

// The print dialog: printer, range, copies and advanced settings on the left; the set's
// name, size and a preview of one printed row on the right; the Print button starts a run.
class PrintPage : public KState, public PageCloseHandler {
    Q_OBJECT
public:
    static constexpr int kPreviewFontCheckDelayMs = 300;
    static constexpr int kRefreshOverlayMs = 1000;
    static constexpr int kMinMm = 1;
    static constexpr int kMaxMm = 300;
    static constexpr int kMaxOffsetMm = 10;
    static constexpr int kMaxColSpacingMm = 10;
    static constexpr int kMaxCopies = 1000000;

    explicit PrintPage(const PrintSettingArgument &argument, QWidget *parent = nullptr);
    ~PrintPage() override;

    // The close mark and Escape of the page dialog.
    void onClose() override;
    // Ends any run, puts unsaved advanced settings back and closes the dialog. A sectioned
    // run stops sending first: the dialog closes once it has answered what went out.
    void handleOnClose();
    // The set's owner is going: the run stops at once and the dialog closes without
    // touching the set again.
    void dropSet();

    // Lasts for the run of the program: whether the advanced section is open, and whether
    // the system print dialog is used (changed only by the macOS check box).
    static bool advancedExpanded();
    static void setAdvancedExpanded(bool expanded);
    static bool useSystemPrintDialog();
    static void setUseSystemPrintDialog(bool use);

    // Checks the copies, the range and the advanced texts and the page the offsets leave,
    // and writes the copies, the range and the rotation into the task.
    bool paramsValid();
    void refreshPrinters();
    void showWindowsPrinterProperties();
    void print();

    // State, for the tests and the run.
    TemplateSet &tempSet() { return *_tempSet; }
    PrintTask &task() { return *_task; }
    const std::vector<PrinterRecord> &printers() const { return _printers; }
    const std::optional<PrinterRecord> &selectedPrinter() const { return _selectedPrinter; }
    void selectPrinter(const PrinterRecord &printer);
    int dotsPerMm() const { return _dotsPerMm; }
    DpiEntry dpiItem() const { return _dpiItem; }
    int rotation() const { return _rotation; }
    PrintMode printMode() const { return _printMode; }
    bool pdfFontsLoaded() const { return _pdfFontsLoaded; }
    int previewIndex() const { return _previewIndex; }
    qint64 previewCount() const { return _previewCount; }
    QString counterText() const;
    bool isPrinting() const;
    PrintRun *run() const { return _run.get(); }
    PrintAdvancedSettingMonitor *advancedSettingRecovery() const { return _advancedSettingRecovery.get(); }

    // The controls' actions, as a click or a choice runs them.
    void previousPreview();
    void nextPreview();
    void setCopies(int copies);
    void chooseDpi(const DpiEntry &entry);
    void chooseRotation(int degrees);
    void changePrintMode(PrintMode mode);
    void setXOffset(int mm);
    void setYOffset(int mm);
    void setLabelWidth(int mm);
    void setLabelHeight(int mm);
    void setColumnSpacing(int mm);
    void toggleRememberSn();
    QFuture<bool> saveSettingChanges();
    // The library that stores the set and the job; the application's one unless replaced.
    void setLibrary(TemplateDbHelper *library);

    // Controls, for the tests.
    QLineEdit *fromField() const { return _fromField; }
    QLineEdit *toField() const { return _toField; }
    DesktopNumberPicker *copiesPicker() const { return _copiesPicker; }
    DialogTextButton *printButton() const { return _printButton; }
    PrintPreviewView *preview() const { return _preview; }
    QWidget *banner() const { return _banner; }
    QWidget *rangeGroup() const { return _rangeGroup; }
    QWidget *rememberRow() const { return _rememberRow; }
    QWidget *dpiCell() const { return _dpiCell; }
    QWidget *rotationCell() const { return _rotationCell; }
    QWidget *colSpacingCell() const { return _colSpacingCell; }
    QWidget *systemDialogCell() const { return _systemDialogCell; }
    QWidget *propertiesButton() const { return _propertiesButton; }
    QWidget *driverButton() const { return _driverButton; }
    QLabel *noPrinterLabel() const { return _noPrinterLabel; }
    DropDownButton *printerDropDown() const { return _printerDropDown; }
    CustomHiddenWidget *advancedSection() const { return _advanced; }
    DesktopNumberPicker *settingPicker(int index) const { return _settingPickers[size_t(index)]; }

protected:
    void onFirstInit() override;
    void rebuild() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    QWidget *buildSettingsPanel();
    QWidget *buildAdvancedSettingsView();
    QWidget *buildInfoPanel();
    QWidget *buildMenuItem(const QString &label, QWidget *control, int width, const QString &hintMessage = {},
                           int hintWidth = 150);
    void setupTemplateSet();
    // Once per dialog in PDF mode: notes the families that will print in the fallback font.
    void loadPdfFonts();
    void checkFonts();
    void rangeFocusLeft(bool fromField);
    void rebuildPrinterSelector();
    void rebuildChoices();
    void storePreferences();
    Template &firstTemplate();
    int columns() const;
    // Whether the task's rows would have a page with these offsets at the chosen rotation.
    bool offsetsLeavePage(int leftOffset, int topOffset);
    bool offsetAccepted(int mm, int leftOffset, int topOffset);
    // The advanced fields as shown: a number a field refused (a typed 0 in Width) stops
    // the job with the field's message.
    bool settingFieldsHold();

    TemplateSet *_tempSet;
    std::optional<Template> _scratchTemplate;
    int _argumentPage;
    std::vector<PrinterRecord> _printers;
    std::optional<PrinterRecord> _selectedPrinter;
    PrinterRecord _pdfPrinter;
    std::unique_ptr<PrintTask> _task;
    int _dotsPerMm = 8;
    std::unique_ptr<PrintAdvancedSettingMonitor> _advancedSettingRecovery;
    int _rotation = 0;
    int _snStartIndex = 1;
    int _previewIndex = 0;
    qint64 _previewCount = 0;
    DpiEntry _dpiItem{QStringLiteral("203"), 8};
    PrintMode _printMode;
    bool _rangeListeners = false;
    bool _pdfFontsLoaded = false;
    bool _disposed = false;
    bool _setGone = false;
    bool _closeAfterRun = false; // closed while sections were going out: closes once the run stops
    EventSubscription _printModeSubscription;
    QString _previewKey;
    int _setupGeneration = 0;
    TemplateDbHelper *_library = nullptr;

    QWidget *_banner = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_printerHeading = nullptr;
    QWidget *_printerRow = nullptr;
    QHBoxLayout *_printerSlot = nullptr;
    QLabel *_noPrinterLabel = nullptr;
    DropDownButton *_printerDropDown = nullptr;
    QString _printerKey;
    QWidget *_propertiesButton = nullptr;
    QWidget *_rangeGroup = nullptr;
    QLabel *_rangeBounds = nullptr;
    QLineEdit *_fromField = nullptr;
    QLineEdit *_toField = nullptr;
    WholeNumberField *_fromEntry = nullptr;
    WholeNumberField *_toEntry = nullptr;
    QWidget *_rememberRow = nullptr;
    CheckBocks *_rememberBox = nullptr;
    QLabel *_copiesHeading = nullptr;
    DesktopNumberPicker *_copiesPicker = nullptr;
    CustomHiddenWidget *_advanced = nullptr;
    QWidget *_dpiCell = nullptr;
    QHBoxLayout *_dpiSlot = nullptr;
    QWidget *_dpiSpace = nullptr;
    QWidget *_rotationCell = nullptr;
    QHBoxLayout *_rotationSlot = nullptr;
    QWidget *_colSpacingCell = nullptr;
    QHBoxLayout *_modeSlot = nullptr;
    QWidget *_systemDialogCell = nullptr;
    CheckBocks *_systemDialogBox = nullptr;
    std::vector<DesktopNumberPicker *> _settingPickers;
    QString _choiceKey;
    DialogTextButton *_printButton = nullptr;
    QWidget *_driverButton = nullptr;
    QWidget *_helpLink = nullptr;
    QLabel *_nameLabel = nullptr;
    QLabel *_sizeLabel = nullptr;
    PrintPreviewView *_preview = nullptr;
    GlyphButton *_previousButton = nullptr;
    GlyphButton *_nextButton = nullptr;
    QLabel *_counter = nullptr;

    // Declared last: the run reads the task and the set, so it goes first.
    std::unique_ptr<PrintRun> _run;
};

// Opens the print dialog over context's window on the set; the completion arrives when the
// dialog has closed. The set must outlive the dialog (the dialog closes with context).
DialogCompletion showPrintDialog(QWidget *context, TemplateSet &set, int page);

// Lets the editor canvas open the print dialog after it has saved a set for printing (a
// save of kind 2 or a PDF export). Call once at start-up.
void installPrintDialog(QWidget *window);
