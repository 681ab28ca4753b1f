#include "PrintRun.h"

#include "PrintEnvironment.h"
#include "PrintJobRecord.h"
#include "PrintRender.h"
#include "PrintableArea.h"

#include "model/AtomicFile.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/WhileAlive.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"
#include "ui/WindowHost.h"

#include <QFile>
#include <QFileDevice>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUnhandledException>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#if defined(Q_OS_UNIX)
#include <cups/cups.h>
#endif

#include <cmath>

namespace {

constexpr int kToastError = -1;
constexpr int kToastSuccess = 1;
const QString kProducer = QStringLiteral("Vellomar+");

// A PDF text string in UTF-16 with its byte order mark, so every set name survives.
QByteArray pdfText(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

QByteArray pdfDate(const QDateTime &t)
{
    const int offset = t.offsetFromUtc() / 60;
    const char sign = offset < 0 ? '-' : '+';
    return "(D:" + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + sign +
           QByteArray::number(std::abs(offset) / 60).rightJustified(2, '0') + '\'' +
           QByteArray::number(std::abs(offset) % 60).rightJustified(2, '0') + "')";
}

// The writer knows no author and names itself as producer: an incremental update appends
// a new information dictionary with title, author and producer. Empty when the file's end
// is not the classic trailer this needs.
QByteArray infoUpdate(const QByteArray &tail, qint64 fileSize, const QString &title)
{
    static const QRegularExpression trailer(QStringLiteral("trailer\\s*<<(.*?)>>\\s*startxref\\s*(\\d+)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch last;
    for (auto it = trailer.globalMatch(QString::fromLatin1(tail)); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return {};
    const QString dict = last.captured(1);
    const auto size = QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(dict);
    const auto root = QRegularExpression(QStringLiteral("/Root\\s+(\\d+\\s+\\d+\\s+R)")).match(dict);
    if (!size.hasMatch() || !root.hasMatch())
        return {};
    const qint64 object = size.captured(1).toLongLong();
    QByteArray out = "\n";
    const qint64 objectAt = fileSize + out.size();
    out += QByteArray::number(object) + " 0 obj\n<<\n/Title " + pdfText(title) + "\n/Author " + pdfText(kProducer) +
           "\n/Producer " + pdfText(kProducer) + "\n/Creator " + pdfText(kProducer) + "\n/CreationDate " +
           pdfDate(QDateTime::currentDateTime()) + "\n>>\nendobj\n";
    const qint64 xrefAt = fileSize + out.size();
    out += "xref\n" + QByteArray::number(object) + " 1\n" + QByteArray::number(objectAt).rightJustified(10, '0') +
           " 00000 n \n";
    out += "trailer\n<<\n/Size " + QByteArray::number(object + 1) + "\n/Root " + root.captured(1).toLatin1() +
           "\n/Info " + QByteArray::number(object) + " 0 R\n/Prev " + last.captured(2).toLatin1() +
           "\n>>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

// The printer's answer; a printing service that threw counts as a refusal with its reason.
template <typename T>
T answerOf(QFuture<T> &answer, QString &reason, T refused)
{
    try {
        try {
            return answer.result();
        } catch (const QUnhandledException &wrapped) {
            // The worker's own exception, wrapped on its way between threads.
            if (wrapped.exception())
                std::rethrow_exception(wrapped.exception());
            throw;
        }
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    } catch (...) {
        reason = QStringLiteral("the printing service failed");
    }
    return refused;
}

bool accepted(QFuture<bool> &answer, QString &reason) { return answerOf(answer, reason, false); }

// What the printer said to one offer of a section.
struct Offer {
    bool taken = false;
    bool fullQueue = false;
};

#if defined(Q_OS_UNIX)
// A destination's options hold the queue's own description too (its state, address, make);
// those are the printer's attributes, not the job's.
bool isJobOption(const char *name)
{
    const QByteArrayView n(name);
    return !n.startsWith("printer-") && !n.startsWith("marker-") && n != "device-uri";
}

// Defaults that name another size, or scale, turn or move the page: the label's page goes
// at its own size, which is the size the queue is asked for.
bool namesThePage(const char *name)
{
    static const char *const page[] = {"PageSize", "PageRegion", "media", "media-col", "media-size",
                                       "fit-to-page", "fitplot", "fill", "crop-to-fit", "scaling",
                                       "natural-scaling", "print-scaling", "number-up", "number-up-layout",
                                       "landscape", "orientation-requested"};
    return std::any_of(std::begin(page), std::end(page), [name](const char *p) { return qstrcmp(p, name) == 0; });
}

// The size a destination's defaults name (PageSize, or the PPD name of a medium); empty
// when none.
QString defaultSize(const cups_dest_t &dest)
{
    for (const char *name : {"PageSize", "media"})
        if (const char *value = cupsGetOption(name, dest.num_options, dest.options))
            return QString::fromUtf8(value);
    return {};
}

constexpr qint64 kLargestPpd = 16 * 1024 * 1024;

class CupsPrintService : public PrintService {
public:
    bool directPrint(const QString &pdfPath, const QString &printer, const QString &jobName,
                     const QSizeF &pageSizePt) override
    {
        cups_option_t *options = nullptr;
        int count = 0;
        // The queue's own defaults and the user's (lpoptions), as lp from the same home sends them.
        QString preferred;
        if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr)) {
            for (int i = 0; i < dest->num_options; ++i)
                if (isJobOption(dest->options[i].name) && !(pageSizePt.isValid() && namesThePage(dest->options[i].name)))
                    count = cupsAddOption(dest->options[i].name, dest->options[i].value, count, &options);
            preferred = defaultSize(*dest);
            cupsFreeDests(1, dest);
        }
        if (pageSizePt.isValid()) {
            // The defaults were read above: only the description is asked for.
            PrinterMedia known = describedMedia(printer).value_or(PrinterMedia());
            if (known.described) {
                // Exactly the page's size: a stock of that size, else a size of its own in
                // points. A size in millimetres is turned into whole points by the scheduler,
                // which scales the page, and one within 1.76 mm of a stock into that stock.
                if (!preferred.isEmpty())
                    known.preferredStock = preferred;
                count = cupsAddOption("PageSize", known.pageSizeFor(pageSizePt).toUtf8().constData(), count, &options);
                count = cupsAddOption("print-scaling", "none", count, &options);
            } else {
                // A queue without a driver description takes the size as a medium.
                const auto mm = [](double pt) { return QString::number(pt * 25.4 / 72.0, 'f', 2); };
                const QByteArray size = (QStringLiteral("Custom.") + mm(pageSizePt.width()) + QLatin1Char('x') +
                                         mm(pageSizePt.height()) + QStringLiteral("mm"))
                                            .toUtf8();
                count = cupsAddOption("media", size.constData(), count, &options);
            }
        }
        count = cupsAddOption("document-format", "application/pdf", count, &options);
        const int job = cupsPrintFile(printer.toUtf8().constData(), QFile::encodeName(pdfPath).constData(),
                                      jobName.toUtf8().constData(), count, options);
        cupsFreeOptions(count, options);
        if (job <= 0)
            kLog(QStringLiteral("打印任务失败: ") + QString::fromUtf8(cupsLastErrorString()));
        return job > 0;
    }

    // The scheduler refuses a new job with "not possible" while it holds its most active
    // jobs; a queue that rejects jobs or is gone answers otherwise.
    bool refusedForFullQueue() const override { return cupsLastError() == IPP_STATUS_ERROR_NOT_POSSIBLE; }

    PrinterMedia media(const QString &printer) override
    {
        std::optional<PrinterMedia> read = describedMedia(printer);
        if (!read)
            return {};
        PrinterMedia media = std::move(*read);
        // The roll loaded is the one the queue or the user names as the default.
        if (cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), nullptr)) {
            if (const QString preferred = defaultSize(*dest); !preferred.isEmpty())
                media.preferredStock = preferred;
            cupsFreeDests(1, dest);
        }
        return media;
    }

    std::optional<QString> systemPrintDialog(QWidget *parent, const QString &jobName) override
    {
        QPrinter printer;
        printer.setDocName(jobName);
        QPrintDialog dialog(&printer, WindowHost::nativeWindow(parent));
        if (dialog.exec() != QDialog::Accepted || printer.printerName().isEmpty())
            return std::nullopt;
        return printer.printerName();
    }

private:
    // The queue's driver description as it reads, without the queue's default size; none
    // when the queue has none to give.
    static std::optional<PrinterMedia> describedMedia(const QString &printer)
    {
        QTemporaryDir folder;
        if (!folder.isValid())
            return std::nullopt;
        const QString path = folder.filePath(QStringLiteral("queue.ppd"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return std::nullopt;
        const QByteArray resource = "/printers/" + QUrl::toPercentEncoding(printer) + ".ppd";
        const http_status_t status = cupsGetFd(CUPS_HTTP_DEFAULT, resource.constData(), file.handle());
        file.close();
        // A queue without a driver description (IPP Everywhere, raw) tells nothing here.
        if (status != HTTP_STATUS_OK || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // A description is a few hundred kilobytes at most; a larger answer is no PPD.
        if (file.size() > kLargestPpd)
            return std::nullopt;
        return PrinterMedia::fromPpd(file.readAll());
    }
};
#endif

} // namespace

std::unique_ptr<PrintService> PrintService::createDefault()
{
#if defined(Q_OS_UNIX)
    return std::make_unique<CupsPrintService>();
#else
    return nullptr;
#endif
}

PrintRun::PrintRun(QWidget *dialog, QObject *parent)
    : QObject(parent), _dialog(dialog), _service(PrintService::createDefault()), _roomTimer(new QTimer(this))
{
    _roomTimer->setSingleShot(true);
    connect(_roomTimer, &QTimer::timeout, this, [this] {
        if (std::function<void()> retry = std::exchange(_retry, nullptr))
            retry();
    });
}

PrintRun::~PrintRun()
{
    // A run ends with its dialog; the overlay must not outlive it.
    if (_overlay)
        hideLoading();
    // The dialog went before the run could answer: what was printed is still counted.
    if (_running)
        _recordWhatWasSent(false);
}

void PrintRun::setPrintService(std::unique_ptr<PrintService> service) { _service = std::move(service); }
void PrintRun::setSavePathPicker(SavePathPicker picker) { _savePathPicker = std::move(picker); }
void PrintRun::setLibrary(TemplateDbHelper *library) { _library = library; }

int PrintRun::sectionLimit(PrintMode mode, int widthMm, int heightMm)
{
    const qint64 area = std::max<qint64>(1, qint64(widthMm) * heightMm);
    return int((mode == PrintMode::PDF ? 4499999 : 44999) / area);
}

QString PrintRun::sectionJobName(const QString &setName, int k)
{
    return setName + QLatin1Char('(') + QString::number(k) + QLatin1Char(')');
}

QString PrintRun::pdfFileName(const QString &setName, const QDateTime &now)
{
    return setName + QLatin1Char('_') + now.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".pdf");
}

bool PrintRun::_mounted() const { return !_dialog.isNull(); }

void PrintRun::start(const PrintRunParams &params)
{
    if (_running)
        return;
    if (params.printerId.isEmpty()) {
        toast(I18n::tr(QStringLiteral("selectPrinter")));
        return;
    }
    if (!params.task || !params.tempSet)
        return;
    _p = params;
    _media = PrinterMedia();
    _running = true;
    _pageRefused = false;
    _sentLabels = 0;
    _documentLabels = 0;
    if (GlobalConfig::globalPrintMode != _p.printMode) {
        GlobalConfig::globalPrintMode = _p.printMode;
        SpUtils::saveGlobalPrintMode(_p.printMode);
    }
    if (_p.printerId == kPdfPrinterId || _p.useSystemPrintDialog)
        _doFullDocumentsPrint();
    else
        _doSectionPrint();
}

void PrintRun::cancel()
{
    _isPrinting = false;
    // A section waiting for room stops waiting now, not at the next try.
    if (_retry)
        _roomTimer->start(0);
}

void PrintRun::forgetSet()
{
    _isPrinting = false;
    _sentLabels = 0;
    _p.tempSet = nullptr;
}

void PrintRun::_recordWhatWasSent(bool notify)
{
    if (_sentLabels <= 0 || !_p.tempSet || !_p.task)
        return;
    if (!notify)
        disconnect(this, &PrintRun::serialStartChanged, nullptr, nullptr);
    _savePrintCount(false);
    _sentLabels = 0;
}

bool PrintRun::_preparePrinterCopy()
{
    const TemplateSet &set = *_p.tempSet;
    const int templateDpm = set.templates.empty() ? 8 : std::max(1, set.templates.front().dotsPerMm);
    // Vector pages are laid out in 8 dots a millimetre; a printer whose driver names its own
    // resolution gets its codes in whole dots of its own.
    const bool vector = _p.printMode == PrintMode::PDF;
    const int printerDpi = vector ? _media.dpi : 0;
    const double perDot = printerDpi > 0 ? printerDpi / 25.4 / std::max(1, _p.dotsPerMm) : 0;
    Result<TemplateSet> copy = TemplateUtils::changeTemplateSet(set, double(_p.dotsPerMm) / templateDpm, perDot, &_codes);
    if (!copy) {
        _renderError = copy.error();
        return false;
    }
    _p.task->setTemplate(std::move(copy).value());
    _p.task->printerDpi = printerDpi;
    _p.task->printerDpiAlong = vector ? _media.dpiAlong : 0;
    _p.task->sheetPt.reset();
    if (!PrintRender::hasPage(*_p.task)) {
        _renderError = QStringLiteral("the offsets leave no page");
        _pageRefused = true;
        return false;
    }
    return true;
}

bool PrintRun::_fitToPrinter()
{
    const QSizeF pageMm = PrintRender::createPdfPage(*_p.task, nullptr, nullptr).pageSize / PrintRender::kPointsPerMm;
    const PrinterMedia::Choice choice = _media.sheetFor(pageMm);
    const auto mm = [](double v) { return QString::number(v, 'f', 1); };
    switch (choice.fit) {
    case PrinterMedia::Fit::asIs:
        break;
    case PrinterMedia::Fit::turned:
        // Across the head it would be cut: it goes turned, as Rotate 90° sends it.
        _p.task->rotation = (_p.task->rotation + 90) % 360;
        break;
    case PrinterMedia::Fit::tooWide:
        _fail(QStringLiteral("the page is wider than the printer prints either way"),
              I18n::tr(QStringLiteral("printTooWide"),
                       {mm(pageMm.width()), mm(pageMm.height()), _p.printerName, mm(_media.widestMm())}));
        return false;
    case PrinterMedia::Fit::noSize:
        // Sent all the same, the driver would put it on its default stock, turned and centred.
        _fail(QStringLiteral("the queue takes neither the label's size nor a size of its own"),
              I18n::tr(QStringLiteral("printNoPageSize"), {_p.printerName, mm(pageMm.width()), mm(pageMm.height())}));
        return false;
    }
    // The page is the sheet the queue is asked for, to the point: the filters would scale
    // any other, and every bar would grow by a dot.
    if (choice.sheet)
        _p.task->sheetPt = choice.sheet->points;
    _printablePt = choice.sheet ? choice.sheet->printable : QRectF();
    return true;
}

// Before anything is sent: codes that cannot keep their size, and ink the driver's
// unprinted edges cut.
void PrintRun::_tellWhatPrintsOtherwise()
{
    if (_codes.noRoom > 0)
        toast(I18n::tr(QStringLiteral("printCodeOversized"), {QString::number(_codes.noRoom)}));
    if (_codes.shrunk > 0)
        toast(I18n::tr(QStringLiteral("printCodeShrunk"), {QString::number(_codes.shrunk)}));
    if (_printablePt.isValid()) {
        const QString cut = PrintableArea::message(PrintableArea::cutsOf(*_p.task, _printablePt), _p.printerName);
        if (!cut.isEmpty())
            toast(cut);
    }
}

void PrintRun::_openDocument(const QString &title)
{
    if (!_folder)
        _folder = std::make_unique<QTemporaryDir>();
    _documentPath = _folder->filePath(QStringLiteral("section.pdf"));
    _documentFile = std::make_unique<QFile>(_documentPath);
    if (!_documentFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        _renderError = _documentFile->errorString();
        _documentFile.reset();
        return;
    }
    _document = std::make_unique<PrintDocument>(_documentFile.get(), title);
    _firstPageSize = QSizeF();
}

// The PDF writer reports success whatever its device did: the file says what failed.
Status PrintRun::_closeDocument()
{
    const bool finished = _document && _document->finish();
    _document.reset();
    QString reason;
    if (_documentFile) {
        if (!_documentFile->flush() || _documentFile->error() != QFileDevice::NoError)
            reason = _documentFile->errorString();
        _documentFile->close();
        if (reason.isEmpty() && _documentFile->error() != QFileDevice::NoError)
            reason = _documentFile->errorString();
        _documentFile.reset();
    }
    if (!reason.isEmpty())
        return AtomicFile::failure(QStringLiteral("cannot write"), _documentPath, reason);
    if (!finished)
        return Error{QStringLiteral("the document could not be finished")};
    return {};
}

void PrintRun::_dropDocument()
{
    _documentLabels = 0;
    _document.reset();
    _documentFile.reset();
    if (!_documentPath.isEmpty())
        QFile::remove(_documentPath);
}

// Renders the package's current row into the open document; false with _renderError.
bool PrintRun::_renderCurrentRow()
{
    if (!_document) {
        _openDocument(QString());
        if (!_document)
            return false;
    }
    SingleRowPrintTask &row = *_package->current;
    PrintResult result = PrintResult::fail;
    try {
        result = row.execute(*_document);
    } catch (const std::exception &e) {
        row.error = QString::fromUtf8(e.what());
    }
    if (result != PrintResult::success) {
        _renderError = row.error;
        return false;
    }
    _documentLabels += qint64(row.labelCount) * row.repeat;
    _documentLastPage = row.lastPage();
    if (!_firstPageSize.isValid()) {
        // Every page of a run has the format of the run's first row.
        const PdfPageInfo page = PrintRender::createPdfPage(*_p.task, nullptr, nullptr);
        _firstPageSize = page.pageSize;
    }
    return true;
}

void PrintRun::_fail(const QString &reason, const QString &message)
{
    _recordWhatWasSent();
    if (!reason.isEmpty())
        kLog(QStringLiteral("打印失败: ") + reason);
    if (_overlay) {
        hideLoading();
        _overlay = false;
    }
    _isPrinting = false;
    _running = false;
    _package.reset();
    _dropDocument();
    toast(message.isEmpty() ? I18n::tr(QStringLiteral("printFail")) : message, kToastError);
    emit failed(reason);
}

// Sections ------------------------------------------------------------------------------

void PrintRun::_doSectionPrint()
{
    _showSectionOverlay(QStringLiteral("Printing..."));
    _media = _service ? _service->media(_p.printerId) : PrinterMedia();
    if (!_preparePrinterCopy()) {
        _fail(_renderError, _pageRefused ? I18n::tr(QStringLiteral("printOffsetNoPage")) : QString());
        return;
    }
    if (!_fitToPrinter())
        return;
    Template &t = _p.task->templ;
    if (t.isSupportRememberSN() && t.rememberSn)
        t.upDataContentForSN(t.rememberSnStartIndex);
    _tellWhatPrintsOtherwise();
    _k = 0;
    _buildPDFInSections();
}

// A run the user sees going wrong can be stopped: the dialog's close mark and Escape reach
// the page through the overlay.
void PrintRun::_showSectionOverlay(const QString &message)
{
    showLoading(message, _mounted() ? dialogCloseMark(_dialog) : nullptr);
    _overlay = true;
}

void PrintRun::_buildPDFInSections()
{
    _isPrinting = true;
    _package = std::make_unique<TemplatePrintTaskPackage>(*_p.task);
    const TemplateSet &copy = _p.task->templateSet;
    const int dpm = std::max(1, _p.dotsPerMm);
    _limit = sectionLimit(_p.printMode, copy.width / dpm, copy.height / dpm);
    _dropDocument();
    QTimer::singleShot(0, this, &PrintRun::_sectionStep);
}

void PrintRun::_sectionStep()
{
    if (!_package || !_isPrinting) {
        _endSections(Answer::True);
        return;
    }
    if (!_package->current && !_package->next()) {
        _package.reset();
        _endSections(Answer::True);
        return;
    }
    if (!_renderCurrentRow()) {
        _fail(_renderError);
        return;
    }
    if (_document->pageCount() <= _limit) {
        _package->next();
        QTimer::singleShot(0, this, &PrintRun::_sectionStep);
        return;
    }
    _sendSection([this](Sent sent) {
        if (sent == Sent::no) {
            _endSections(Answer::False);
            return;
        }
        if (sent == Sent::stopped) {
            _sectionRunAnswered(Answer::None);
            return;
        }
        // Each vector section renders its first full row afresh; a picture stays valid.
        if (_p.printMode == PrintMode::PDF && _package)
            _package->cachedPage.reset();
        if (_package)
            _package->next();
        QTimer::singleShot(0, this, &PrintRun::_sectionStep);
    });
}

void PrintRun::_sendSection(std::function<void(Sent)> done)
{
    Section section;
    section.pages = _document ? _document->pageCount() : 0;
    section.labels = _documentLabels;
    section.lastPage = _documentLastPage;
    _documentLabels = 0;
    if (const Status closed = _closeDocument(); !closed) {
        _renderError = closed.error();
        done(Sent::no);
        return;
    }
    ++_k;
    section.k = _k;
    section.jobName = sectionJobName(_p.tempSet->name, _k);
    _offerSection(section, std::move(done));
}

void PrintRun::_offerSection(const Section &section, std::function<void(Sent)> done)
{
    std::shared_ptr<PrintService> service = _service;
    if (!service) {
        done(Sent::no);
        return;
    }
    // The printer is asked off the interface thread; the dialog stays responsive meanwhile.
    QtConcurrent::run([service, path = _documentPath, printer = _p.printerId, jobName = section.jobName,
                       size = _firstPageSize] {
        Offer offer;
        offer.taken = service->directPrint(path, printer, jobName, size);
        if (!offer.taken)
            offer.fullQueue = service->refusedForFullQueue();
        return offer;
    }).then(qApp, whileAlive(this, [this, done = std::move(done), section](QFuture<Offer> answer) {
        const Offer offer = answerOf(answer, _renderError, Offer{});
        if (!offer.taken && offer.fullQueue && _isPrinting) {
            _waitForRoom(section, done);
            return;
        }
        QFile::remove(_documentPath);
        if (std::exchange(_roomWaitShown, false) && _overlay)
            _showSectionOverlay(QStringLiteral("Printing..."));
        if (offer.taken) {
            _sentLabels += section.labels;
            _sentLastPage = section.lastPage;
            emit sectionSent(section.k, section.pages);
            done(Sent::yes);
            return;
        }
        // Stopped while the queue had no room: this section never went out.
        done(offer.fullQueue ? Sent::stopped : Sent::no);
    }));
}

// The queue holds as many jobs as it may: the section waits and is offered again, so a
// long run goes out as fast as the printer works and the sections keep their size.
void PrintRun::_waitForRoom(const Section &section, std::function<void(Sent)> done)
{
    if (!_roomWaitShown) {
        _roomWaitShown = true;
        kLog(QStringLiteral("打印队列已满，等待: ") + section.jobName);
        _showSectionOverlay(I18n::tr(QStringLiteral("printQueueFull")));
    }
    _retry = [this, section, done = std::move(done)] {
        if (!_isPrinting) {
            QFile::remove(_documentPath);
            done(Sent::stopped);
            return;
        }
        _offerSection(section, done);
    };
    _roomTimer->start(kFullQueueRetryMs);
}

void PrintRun::_endSections(Answer answer)
{
    if (answer == Answer::True && _document && _document->pageCount() > 0 && _isPrinting) {
        _sendSection([this](Sent sent) {
            _sectionRunAnswered(sent == Sent::yes ? Answer::True : sent == Sent::stopped ? Answer::None : Answer::False);
        });
        return;
    }
    _sectionRunAnswered(answer);
}

void PrintRun::_sectionRunAnswered(Answer answer)
{
    // The dialog was closed while rows were left: nothing more was sent.
    if (!_isPrinting && _package)
        answer = Answer::None;
    _package.reset();
    _dropDocument();
    _isPrinting = false;
    // A run that stopped part way leaves the sections already printed: they are counted
    // and a remembered serial moves past them, or the next job would print them again.
    if (answer == Answer::None) {
        toast(I18n::tr(QStringLiteral("printStopped"), {QString::number(_sentLabels)}));
        _recordWhatWasSent();
    }
    if (answer == Answer::False) {
        _fail(_renderError);
        return;
    }
    if (_overlay) {
        hideLoading();
        _overlay = false;
    }
    _running = false;
    if (answer == Answer::None) {
        emit cancelled();
        return;
    }
    _sentLabels = 0;
    _savePrintCount();
    emit finished();
}

// Whole documents -----------------------------------------------------------------------

void PrintRun::_doFullDocumentsPrint()
{
    showLoading(QStringLiteral("Loading..."));
    _overlay = true;
    if (!_preparePrinterCopy()) {
        _fail(_renderError, _pageRefused ? I18n::tr(QStringLiteral("printOffsetNoPage")) : QString());
        return;
    }
    _printablePt = QRectF();
    _tellWhatPrintsOtherwise();
    _package = std::make_unique<TemplatePrintTaskPackage>(*_p.task);
    _dropDocument();
    _openDocument(_p.tempSet->name);
    if (!_document) {
        _fail(_renderError);
        return;
    }
    QTimer::singleShot(0, this, &PrintRun::_fullDocumentStep);
}

// Closing the dialog does not stop a whole document: it has no sections to leave out.
void PrintRun::_fullDocumentStep()
{
    if (!_package->current && !_package->next()) {
        _package.reset();
        _fullDocumentBuilt();
        return;
    }
    if (!_renderCurrentRow()) {
        _fail(_renderError);
        return;
    }
    _package->next();
    QTimer::singleShot(0, this, &PrintRun::_fullDocumentStep);
}

void PrintRun::_fullDocumentBuilt()
{
    const int pages = _document ? _document->pageCount() : 0;
    const Status written = _closeDocument();
    if (_overlay) {
        hideLoading();
        _overlay = false;
    }
    if (pages == 0) {
        _dropDocument();
        _running = false;
        emit cancelled();
        return;
    }
    if (!written) {
        // Saving as PDF goes through this file first: a full temporary folder fails the save.
        const QString key = _p.useSystemPrintDialog ? QStringLiteral("printFail") : QStringLiteral("saveFail");
        _fail(written.error(), I18n::withReason(I18n::tr(key), written.reason()));
        return;
    }
    if (_p.useSystemPrintDialog) {
        _printThroughSystemDialog();
        return;
    }
    if (!saveAsPdf()) {
        _dropDocument();
        _running = false;
        // saveAsPdf has told the user when something failed; a cancelled dialog says nothing.
        if (_saveError.isEmpty())
            emit cancelled();
        else
            emit failed(_saveError);
        return;
    }
    _dropDocument();
    _running = false;
    _savePrintCount();
    emit finished();
}

void PrintRun::_printThroughSystemDialog()
{
    std::optional<QString> printer;
    if (_mounted() && _service)
        printer = _service->systemPrintDialog(_dialog, _p.tempSet->name);
    if (!printer) {
        _dropDocument();
        _running = false;
        emit cancelled();
        return;
    }
    showLoading(QStringLiteral("Printing..."));
    _overlay = true;
    std::shared_ptr<PrintService> service = _service;
    QtConcurrent::run([service, path = _documentPath, name = *printer, job = _p.tempSet->name,
                       size = _firstPageSize] { return service->directPrint(path, name, job, size); })
        .then(qApp, whileAlive(this, [this, name = *printer](QFuture<bool> answer) {
            QString reason = QStringLiteral("the system printer refused the job");
            if (!accepted(answer, reason)) {
                _fail(reason);
                return;
            }
            if (_overlay) {
                hideLoading();
                _overlay = false;
            }
            _dropDocument();
            _running = false;
            _p.printerName = name;
            _savePrintCount();
            emit finished();
        }));
}

bool PrintRun::saveAsPdf()
{
    _saveError.clear();
    if (!_mounted())
        return false;
    const QString proposed = pdfFileName(_p.tempSet->name, QDateTime::currentDateTime());
    const std::optional<QString> target =
        _savePathPicker ? _savePathPicker(proposed) : FileUtils::pickFileSavePath(proposed, {QStringLiteral("pdf")});
    if (!target)
        return false;

    showLoading(QStringLiteral("Saving..."));
    _overlay = true;
    QString failure;
    QString reason;
    {
        // The section file is read and the target written whole, or nothing is left there.
        QFile source(_documentPath);
        AtomicFile out(*target);
        Status written = source.open(QIODevice::ReadOnly)
                             ? out.open()
                             : Status(AtomicFile::failure(QStringLiteral("cannot read"), _documentPath, source.errorString()));
        const qint64 size = source.size();
        QByteArray tail;
        while (written && !source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
                written = AtomicFile::failure(QStringLiteral("cannot read"), _documentPath, source.errorString());
            else
                written = out.write(chunk);
            tail = (tail + chunk).right(4096);
        }
        if (const QByteArray info = written ? infoUpdate(tail, size, _p.tempSet->name) : QByteArray(); !info.isEmpty())
            written = out.write(info);
        if (written)
            written = out.commit();
        if (!written) {
            failure = written.error();
            reason = written.reason();
        }
    }
    hideLoading();
    _overlay = false;
    if (!failure.isEmpty()) {
        if (PrintEnvironment::reportClientError)
            PrintEnvironment::reportClientError(failure, QStringLiteral("保存打印PDF文件失败\nPrintRun::saveAsPdf"));
        toast(I18n::withReason(I18n::tr(QStringLiteral("saveFail")), reason), kToastError);
        _saveError = failure;
        return false;
    }
    toast(I18n::tr(QStringLiteral("pdfGenerateSuccess")), kToastSuccess);
    return true;
}

void PrintRun::_savePrintCount(bool whole)
{
    PrintJobFacts job;
    if (!whole) {
        job.sentLabels = _sentLabels;
        job.sentLastPage = _sentLastPage;
    }
    job.task = _p.task;
    job.tempSet = _p.tempSet;
    job.printerName = _p.printerName;
    job.dpi = _p.dpi;
    job.dotsPerMm = _p.dotsPerMm;
    job.printMode = _p.printMode;
    QPointer<PrintRun> self(this);
    PrintJobRecorder::savePrintCount(job, _library ? *_library : TemplateDbHelper::getInstance(), [self](int next) {
        if (self)
            emit self->serialStartChanged(next);
    });
}
