#pragma once

#include "PrintTask.h"
#include "PrintRender.h"
#include "PrinterMedia.h"

#include "model/Enums.h"
#include "model/TemplateSet.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PrintDocument;
class QWidget;
class QFile;
class QTemporaryDir;
class QTimer;
class TemplateDbHelper;

// The pseudo printer that saves the job as one PDF file.
inline const QString kPdfPrinterId = QStringLiteral("DRPDFGenerator");
inline const QString kPdfPrinterName = QStringLiteral("PDF Generator");

// What the print dialog hands to a run when its Print button passed the checks.
struct PrintRunParams {
    // The dialog's own set (the caller's object): a remembered serial start is stored in it.
    TemplateSet *tempSet = nullptr;
    // The dialog's task with the range, copies, rotation, columns and offsets already set;
    // the run gives it the printer copy of the set and reads it after the job.
    PrintTask *task = nullptr;
    QString printerId;   // the queue name; kPdfPrinterId for the pseudo printer
    QString printerName; // display name, logged and reported
    bool useSystemPrintDialog = false;
    int dotsPerMm = 8;
    PrintMode printMode = PrintMode::Picture;
    int dpi = 203; // the number of the chosen resolution entry
};

// The operating system's printing: a whole PDF file to a named printer as one job, and
// the system print dialog. Replaceable, so that tests can refuse jobs or answer the dialog.
class PrintService {
public:
    virtual ~PrintService() = default;
    // True when the printer accepted the job.
    virtual bool directPrint(const QString &pdfPath, const QString &printer, const QString &jobName,
                             const QSizeF &pageSizePt) = 0;
    // Asked on the thread of a directPrint that answered false, right after it: whether the
    // printer refused only because its queue holds as many jobs as it may take, so the same
    // job goes through once the printer has worked some off.
    virtual bool refusedForFullQueue() const { return false; }
    // The printer the user chose in the system dialog; none when the dialog was cancelled.
    virtual std::optional<QString> systemPrintDialog(QWidget *parent, const QString &jobName) = 0;
    // What the printer's driver says of its media and resolution; nothing known unless told.
    virtual PrinterMedia media(const QString &printer)
    {
        Q_UNUSED(printer);
        return {};
    }

    // CUPS on Linux and macOS.
    static std::unique_ptr<PrintService> createDefault();
};

// One print run of the print dialog, from the Print button to the job's record. Rows are
// rendered one at a time on the interface thread; between rows the event loop runs, so the
// dialog can be closed (cancel) during a run.
class PrintRun : public QObject {
    Q_OBJECT

public:
    // The dialog: the parent of the save-file and system dialogs; once it is gone the run
    // acts as closed.
    explicit PrintRun(QWidget *dialog, QObject *parent = nullptr);
    ~PrintRun() override;

    // The Print button after the dialog's own checks passed: stores a changed print mode as
    // the application's, then runs in sections (an operating-system printer) or as one
    // document (the PDF pseudo printer, the system print dialog). No printer: the
    // "selectPrinter" toast and nothing else. A second start while running is ignored.
    void start(const PrintRunParams &params);

    // The dialog closes: no further section is sent and the run answers cancelled().
    // Sections the printer already took are recorded, at the latest when the run goes.
    void cancel();
    // The set is going away with its owner: nothing more is recorded into it.
    void forgetSet();

    bool isPrinting() const { return _isPrinting; }
    bool isRunning() const { return _running; }

    void setPrintService(std::unique_ptr<PrintService> service);
    // The save-file dialog of the PDF pseudo printer: the chosen path for the proposed file
    // name, none when cancelled. FileUtils::pickFileSavePath unless replaced.
    using SavePathPicker = std::function<std::optional<QString>(const QString &proposedName)>;
    void setSavePathPicker(SavePathPicker picker);
    // The library that records the job; the application's one unless replaced.
    void setLibrary(TemplateDbHelper *library);

    // The section limit: a section is sent once it holds more pages than this.
    static int sectionLimit(PrintMode mode, int widthMm, int heightMm);
    // "<set name>(k)".
    static QString sectionJobName(const QString &setName, int k);
    // "<set name>_yyMMddHHmmss.pdf" at the given local time.
    static QString pdfFileName(const QString &setName, const QDateTime &now);
    // How long a section refused by a full queue waits before it is offered again.
    static constexpr int kFullQueueRetryMs = 1000;
    // Whether a section is waiting for room in the printer's queue.
    bool isWaitingForRoom() const { return _retry != nullptr; }

signals:
    // A section was accepted by the printer: its number from 1 and its pages.
    void sectionSent(int k, int pages);
    // The job went through and was recorded; the dialog closes now (handleOnClose).
    void finished();
    // The run failed; the user has been told. The dialog stays open.
    void failed(const QString &message);
    // The run ended without a whole job: the dialog was closed, or a file or system dialog
    // was cancelled. Nothing is shown; sections already printed have been recorded.
    void cancelled();
    // After a job of a remembered-serial set: the next start, for the dialog's range fields.
    void serialStartChanged(int nextStart);

private:
    enum class Answer { True, False, None };
    // How a section went: taken by the printer, refused, or left unsent because the run was
    // stopped while the section waited for room in the queue.
    enum class Sent { yes, no, stopped };
    struct Section {
        QString jobName;
        int k = 0;
        int pages = 0;
        qint64 labels = 0;
        int lastPage = 0;
    };

    void _doSectionPrint();
    void _buildPDFInSections();
    void _sectionStep();
    void _sendSection(std::function<void(Sent)> done);
    void _offerSection(const Section &section, std::function<void(Sent)> done);
    void _waitForRoom(const Section &section, std::function<void(Sent)> done);
    void _showSectionOverlay(const QString &message);
    void _endSections(Answer answer);
    void _sectionRunAnswered(Answer answer);
    void _doFullDocumentsPrint();
    void _fullDocumentStep();
    void _fullDocumentBuilt();
    bool saveAsPdf();
    void _printThroughSystemDialog();
    // message: what the user is told, "printFail" unless given.
    void _fail(const QString &reason, const QString &message = {});
    void _savePrintCount(bool whole = true);
    void _recordWhatWasSent(bool notify = true);
    bool _mounted() const;
    // The printer copy given to the task; false with _renderError, and the user told
    // when the offsets leave no page.
    bool _preparePrinterCopy();
    // The sheet the queue is asked for, the pages turned when the printer takes them only
    // turned; false, with the user told, when it takes them in neither direction or on no
    // size of its own.
    bool _fitToPrinter();
    void _tellWhatPrintsOtherwise();
    bool _renderCurrentRow();
    void _openDocument(const QString &title);
    Status _closeDocument();
    void _dropDocument();

    QPointer<QWidget> _dialog;
    std::shared_ptr<PrintService> _service;
    SavePathPicker _savePathPicker;
    TemplateDbHelper *_library = nullptr;
    PrintRunParams _p;
    PrinterMedia _media; // of the printer a sectioned run goes to
    QRectF _printablePt; // of the sheet the run's pages go on; empty when not known
    TemplateUtils::PrinterCodes _codes;
    bool _isPrinting = false;
    bool _running = false;
    bool _overlay = false;
    bool _pageRefused = false;
    int _k = 0;
    int _limit = 0;
    // The section that waits for room in the queue: offered again when the timer fires.
    QTimer *_roomTimer = nullptr;
    std::function<void()> _retry;
    bool _roomWaitShown = false;
    std::unique_ptr<TemplatePrintTaskPackage> _package; // the run's queue: one package or none
    std::unique_ptr<QTemporaryDir> _folder;
    QString _documentPath;
    std::unique_ptr<QFile> _documentFile;
    std::unique_ptr<PrintDocument> _document;
    QSizeF _firstPageSize;
    QString _renderError;
    QString _saveError;
    // Labels of the open document and of the sections the printer took, with the last
    // data page each reached: a run that ends early records what went out.
    qint64 _documentLabels = 0;
    int _documentLastPage = 0;
    qint64 _sentLabels = 0;
    int _sentLastPage = 0;
};
