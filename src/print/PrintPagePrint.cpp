// The printers on offer and the Print button's run.
#include "PrintPage.h"

#include "PrintCodeNotice.h"
#include "PrintEnvironment.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "storage/SpUtils.h"
#include "ui/Toast.h"

#include <QTimer>

void PrintPage::selectPrinter(const PrinterRecord &printer)
{
    setState([this, printer] { _selectedPrinter = printer; });
}

bool PrintPage::isPrinting() const { return _run && _run->isPrinting(); }

void PrintPage::refreshPrinters()
{
    const KState::Ref self = ref();
    QTimer::singleShot(0, this, [this, self] {
        const std::optional<std::vector<PrinterRecord>> answer = PrinterList::listPrinters();
        if (!answer)
            return; // the list stays as it was
        self.setState([this, &answer] {
            _printers = PrinterList::offered(*answer);
            bool removed = false;
            _selectedPrinter = PrinterList::reselect(_printers, _selectedPrinter,
                                                     SpUtils::getValue(SpKeys::lastPrinter).value_or(QString()), &removed);
            if (removed)
                kLog(QStringLiteral("之前选中的打印机已被移除"));
        });
    });
}

void PrintPage::showWindowsPrinterProperties()
{
    if (!_selectedPrinter) {
        toast(I18n::tr(QStringLiteral("noPrinter")), -1);
        return;
    }
    const bool shown = PrinterList::showPrinterProperties(_selectedPrinter->name);
    kLog(shown ? QStringLiteral("打开设置成功") : QStringLiteral("打开失败或用户取消修改设置"));
}

void PrintPage::print()
{
    if (_setGone || _run->isRunning())
        return;
    if (!_selectedPrinter) {
        toast(I18n::tr(QStringLiteral("selectPrinter")));
        return;
    }
    if (!paramsValid())
        return;
    // A PDF never goes out with fonts it cannot show: fonts the user would not have replaced
    // (the alert cancelled) are asked about again, and nothing prints meanwhile.
    if (_printMode == PrintMode::PDF && PrintEnvironment::replaceUnsupportedFonts) {
        TemplateSet probe = *_tempSet;
        if (PrintEnvironment::replaceUnsupportedFonts(probe)) {
            checkFonts();
            return;
        }
    }
    PrintRunParams params;
    params.tempSet = _tempSet;
    params.task = _task.get();
    params.printerId = _selectedPrinter->id;
    params.printerName = _selectedPrinter->name;
    params.useSystemPrintDialog = useSystemPrintDialog();
    params.dotsPerMm = _dotsPerMm;
    params.printMode = _printMode;
    params.dpi = _dpiItem.label.toInt();
    // Labels whose codes would not carry their row are named first; the user may go back.
    confirmCodeNotice(this, *_task, [this, params] {
        if (!_setGone && !_run->isRunning())
            _run->start(params);
    });
}
