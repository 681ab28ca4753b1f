// The print dialog's life: opening on a set, the task it prints, the font checks, closing.
#include "PrintPage.h"

#include "PdfFonts.h"
#include "PrintFontCheck.h"
#include "PrintJobRecord.h"
#include "PrintPageParts.h"

#include "canvas/CanvasServices.h"
#include "model/AppLoop.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/WholeNumberField.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace PrintPageParts;

namespace {

bool gAdvancedExpanded = true;
bool gUseSystemPrintDialog = false;

} // namespace

bool PrintPage::advancedExpanded() { return gAdvancedExpanded; }

void PrintPage::setAdvancedExpanded(bool expanded) { gAdvancedExpanded = expanded; }

bool PrintPage::useSystemPrintDialog() { return gUseSystemPrintDialog; }

void PrintPage::setUseSystemPrintDialog(bool use) { gUseSystemPrintDialog = use; }

PrintPage::PrintPage(const PrintSettingArgument &argument, QWidget *parent)
    : KState(parent), _tempSet(argument.templateSet), _argumentPage(std::max(1, argument.page)),
      _pdfPrinter(PrinterList::pdfPrinter()), _printMode(GlobalConfig::globalPrintMode)
{
    Q_ASSERT(_tempSet);
    setObjectName(QStringLiteral("PrintPage"));
    _fromField = rangeField(this);
    _toField = rangeField(this);
    _fromField->hide();
    _toField->hide();
    // A page the range cannot take (1.5, a letter, one past the last) leaves the page held.
    _fromEntry = new WholeNumberField(_fromField, 1, 1);
    _toEntry = new WholeNumberField(_toField, 1, 1);
    connect(_fromField, &QLineEdit::textEdited, _fromEntry, [this](const QString &text) { _fromEntry->edited(text); });
    connect(_toField, &QLineEdit::textEdited, _toEntry, [this](const QString &text) { _toEntry->edited(text); });
    _printModeSubscription = EventBusExt::getDefault().listen<SwitchPrintModeEvent>(
        this, [this](const SwitchPrintModeEvent &) { checkFonts(); });
    _run = std::make_unique<PrintRun>(this);
    connect(_run.get(), &PrintRun::finished, this, [this] { handleOnClose(); });
    // A run that did not go through leaves the task on the printer's copy; the dialog goes
    // on with the set's own numbers.
    auto restore = [this] {
        if (_task)
            _task->setTemplate(*_tempSet);
        if (_closeAfterRun) {
            handleOnClose();
            return;
        }
        setState();
    };
    connect(_run.get(), &PrintRun::failed, this, restore);
    connect(_run.get(), &PrintRun::cancelled, this, restore);
    connect(_run.get(), &PrintRun::serialStartChanged, this, [this](int next) {
        _snStartIndex = next;
        // A dialog left open (a section refused part way) offers the next labels.
        _fromField->setText(QString::number(next));
        _toField->setText(QString::number(next));
    });
}

PrintPage::~PrintPage()
{
    if (_run)
        _run->cancel();
    _run.reset();
    // Escape closes the page dialog without asking the page, so unsaved settings are put
    // back here too, whatever way the dialog went.
    if (!_setGone && _advancedSettingRecovery && _advancedSettingRecovery->checkSettingsChanges())
        _advancedSettingRecovery->discardChanges();
    storePreferences();
}

void PrintPage::dropSet()
{
    _setGone = true;
    if (_run)
        _run->forgetSet();
    _run.reset();
    _advancedSettingRecovery.reset();
    closeDialogOf(this);
}

Template &PrintPage::firstTemplate()
{
    if (!_tempSet->templates.empty())
        return _tempSet->templates.front();
    // The set belongs to the caller, who stores it: an empty one is not given a template
    // here. The page reads and writes a template of its own instead.
    if (!_scratchTemplate)
        _scratchTemplate = Template::create(_tempSet->id, _tempSet->width, _tempSet->height, _tempSet->tmCreate,
                                            _tempSet->tmUpdate);
    return *_scratchTemplate;
}

int PrintPage::columns() const
{
    return _tempSet->templates.empty() ? 1 : std::max(1, _tempSet->templates.front().colNum);
}

void PrintPage::onFirstInit()
{
    // Resolution: the stored entry, else the template's own; PDF prints at 8 dots per mm.
    const std::optional<QString> storedDpi = SpUtils::getValue(SpKeys::printDpi);
    if (!storedDpi) {
        _dotsPerMm = _tempSet->templates.empty() ? 8 : _tempSet->templates.front().dotsPerMm;
    } else if (const std::optional<DpiEntry> e = dpiEntryByLabel(*storedDpi)) {
        _dpiItem = *e;
        _dotsPerMm = e->dotsPerMm;
    }
    if (_printMode == PrintMode::PDF)
        _dotsPerMm = 8;
    refreshPrinters();
    const int storedRotation = SpUtils::Prefs::getInt(SpKeys::printRotation).value_or(SpKeys::kDefaultPrintRotation);
    _rotation = (storedRotation % 90 == 0 && storedRotation >= 0 && storedRotation < 360) ? storedRotation : 0;
    // A run of this session whose record was lost has moved the serial on past the stored start.
    if (!_tempSet->templates.empty())
        _snStartIndex = PrintJobRecorder::sessionSerialStart(_tempSet->id)
                            .value_or(_tempSet->templates.front().rememberSnStartIndex);
    setupTemplateSet();
    QTimer::singleShot(kPreviewFontCheckDelayMs, this, [this] { checkFonts(); });
    _rangeListeners = _task->pageCount > 1;
    buildLayout();
    rebuild();
}

void PrintPage::setupTemplateSet()
{
    _task = std::make_unique<PrintTask>(*_tempSet);
    Template &t = firstTemplate();
    const int colNum = std::max(1, _task->colNum);
    int start;
    int end;
    if (t.isSupportRememberSN() && t.rememberSn) {
        start = std::max(1, _snStartIndex);
        end = std::min(_task->pageCount, start + colNum - 1);
    } else {
        // A page past the set's pages (a count from an older save) starts the range at its end.
        start = std::clamp(_argumentPage, 1, std::max(1, _task->pageCount));
        end = std::min(_task->pageCount, start + colNum - 1);
        if (_task->supportRememberSN && !_task->hasExcel)
            end = std::max(end, start + 4);
    }
    end = std::max(end, start);
    _fromField->setText(QString::number(start));
    _toField->setText(QString::number(end));
    for (WholeNumberField *entry : {_fromEntry, _toEntry}) {
        entry->setRange(1, std::max(1, _task->pageCount));
        entry->clearMark();
    }
    for (QLineEdit *field : {_fromField, _toField})
        fitRangeField(field, std::max(1, _task->pageCount));
    if (t.colNum > 1) {
        _rotation = 0;
        _task->copies = _task->pageCount <= 1 ? t.colNum : 1;
    }
    _advancedSettingRecovery = std::make_unique<PrintAdvancedSettingMonitor>(*_tempSet);
    ++_setupGeneration;
    if (_printMode == PrintMode::PDF)
        loadPdfFonts();
}

void PrintPage::loadPdfFonts()
{
    if (_pdfFontsLoaded)
        return;
    // The packaged and imported fonts are registered for the whole program at start; what
    // is left for a dialog is to say which of its set's families the page cannot embed.
    const QStringList missing = PdfFonts::familiesNotLoaded(*_tempSet);
    if (!missing.isEmpty())
        kLog(QStringLiteral("未加载的字体：") + missing.join(QStringLiteral(", ")));
    // Packaged fonts whose own face is not installed print in the face that stands in.
    if (const QStringList standIns = PdfFonts::standIns(*_tempSet); !standIns.isEmpty())
        kLog(QStringLiteral("替代字体：") + standIns.join(QStringLiteral(", ")));
    _pdfFontsLoaded = true;
}

void PrintPage::checkFonts()
{
    // A running job reads the set's templates; Print asks again before the next PDF job.
    if (!mounted() || _disposed || _setGone || (_run && _run->isRunning()))
        return;
    const KState::Ref self = ref();
    PrintFontCheck::checkAndReplaceUnsupportedFont2Default(
        this, *_tempSet, _printMode,
        [self] {
            if (!self.mounted())
                return;
            auto *page = static_cast<PrintPage *>(self.get());
            page->setupTemplateSet();
            self.setState();
        },
        _library);
}

void PrintPage::setLibrary(TemplateDbHelper *library)
{
    _library = library;
    _run->setLibrary(library);
}

void PrintPage::onClose() { handleOnClose(); }

void PrintPage::handleOnClose()
{
    // A section may be on its way to the printer: the run answers when it has gone, and
    // what it says and records must still find the dialog.
    if (_run && (_run->isPrinting() || (_closeAfterRun && _run->isRunning()))) {
        _closeAfterRun = true;
        _run->cancel();
        return;
    }
    _closeAfterRun = false;
    if (_run)
        _run->cancel();
    if (_advancedSettingRecovery && _advancedSettingRecovery->checkSettingsChanges())
        _advancedSettingRecovery->discardChanges();
    if (mounted())
        closeDialogOf(this);
}

void PrintPage::storePreferences()
{
    if (_disposed)
        return;
    _disposed = true;
    if (!_task)
        return; // never shown: nothing was chosen
    SpUtils::saveValue(SpKeys::lastPrinter,
                       _selectedPrinter ? std::optional<QString>(_selectedPrinter->name) : std::nullopt);
    SpUtils::Prefs::setInt(SpKeys::printRotation, _rotation);
    SpUtils::saveValue(SpKeys::printDpi, _dpiItem.label);
    GlobalConfig::globalPrintMode = _printMode;
    SpUtils::saveGlobalPrintMode(_printMode);
    _printModeSubscription.cancel();
}

// ---- opening ----

namespace {
PrintPage *openPrintDialog(QWidget *context, TemplateSet &set, int page)
{
    auto *printPage = new PrintPage(PrintSettingArgument{&set, page});
    (void)showPageDialog(context, I18n::tr(QStringLiteral("printingPreview")), printPage);
    // The dialog works on the caller's set: it may not outlive the view that holds it. By
    // the time destroyed arrives the set may be gone already, so the dialog lets it be.
    if (context) {
        QPointer<PrintPage> guard(printPage);
        QObject::connect(context, &QObject::destroyed, printPage, [guard] {
            if (guard)
                guard->dropSet();
        });
    }
    return printPage;
}
} // namespace

// Callers keep the set only until they hear of the end, and the page, deleted after the
// dialog closes, still reads it on its way out: the end is told once the page is gone.
DialogCompletion showPrintDialog(QWidget *context, TemplateSet &set, int page)
{
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    PrintPage *opened = openPrintDialog(context, set, page);
    // After the event, so that what the caller does next does not run inside the dialog's
    // teardown; at a quit still while the application exists.
    QObject::connect(opened, &QObject::destroyed, [promise] {
        AppLoop::runAfterThisEvent([promise] {
            promise->addResult(QVariant());
            promise->finish();
        });
    });
    return promise->future();
}

void installPrintDialog(QWidget *) { CanvasServices::showPrintPage = showPrintDialog; }
