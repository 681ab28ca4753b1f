// The print run: sections to a real CUPS queue, a saved PDF read back with pdfinfo, the
// record of a job (library rows, statistics received by a loopback stand-in of the
// service), closing and failures during a run, and the font check's agreement.
#include "TestPaths.h"
#include "PrintFixture.h"
#include "FailingDisks.h"

#include "../cloud/ServiceStandIn.h"

#include "cloud/AppRequest.h"
#include "cloud/DioManager.h"
#include "model/ElTextStyle.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "print/PrintEnvironment.h"
#include "print/PrintFontCheck.h"
#include "print/PrintJobRecord.h"
#include "print/PrintPreview.h"
#include "print/PrintRender.h"
#include "print/PrintRun.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// A printer that answers as told and remembers what it was given.
class FakePrintService : public PrintService {
public:
    // One accepted job. pages is counted from the PDF itself with pdfinfo, and is -1 when its
    // output has no page count, which matches no expected number.
    struct Job {
        QString printer, name;
        QSizeF size;
        int pages = 0;
    };
    // Gets the number of jobs accepted so far, so a refused section does not move the index on:
    // with "index == 0" the first section passes, and the second is asked about as 1 and refused.
    // It may also throw, and then directPrint throws to the run.
    std::function<bool(int index)> accept = [](int) { return true; };
    // Without a value the system dialog counts as cancelled; a value is the name of the printer
    // chosen in it.
    std::optional<QString> dialogAnswer;
    int dialogShown = 0;
    QList<Job> jobs; // only those accepted
    std::function<void(int index)> onJob;

    // Reads the page count during the call, so no test needs the section's file afterwards. The
    // job is appended last: a refusal or an exception leaves jobs as it was.
    bool directPrint(const QString &path, const QString &printer, const QString &name, const QSizeF &size) override
    {
        const int index = jobs.size();
        if (!accept(index))
            return false;
        bool ok = false;
        const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {path}, &ok);
        const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        jobs.push_back({printer, name, size, pages.hasMatch() ? pages.captured(1).toInt() : -1});
        return true;
    }
    // Answers at once without showing a window, and counts the calls so that a test can tell how
    // often a run asked.
    std::optional<QString> systemPrintDialog(QWidget *, const QString &) override
    {
        ++dialogShown;
        return dialogAnswer;
    }
};

// Value of one line of pdfinfo's output, trimmed, or empty when the field is missing. The
// multiline option lets ^ and $ match at each line, so "Pages" finds "Pages:  6" and gives "6",
// and is not confused with "Page size:". The field goes into the pattern unescaped, so it must
// hold no regular expression characters.
QString pdfInfoField(const QString &info, const QString &field)
{
    const auto m = QRegularExpression(QLatin1Char('^') + field + QStringLiteral(":\\s*(.*)$"),
                                      QRegularExpression::MultilineOption)
                       .match(info);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// The cups-pdf queue of scripts/cups-test-server; empty with the reason when there is none.
QString cupsQueue(QString *reason)
{
    QProcess setup;
    // The script takes no arguments here. On success it prints the queue name to standard output
    // and exits with 0; otherwise its standard error gives the reason for the skip.
    setup.start(testSourcePath(QStringLiteral("/scripts/cups-test-server")), {});
    if (!setup.waitForFinished(20000)) {
        setup.kill();
        *reason = QStringLiteral("the CUPS test server did not answer within 20 s");
        // An empty name is the sign for "no queue": callers test for it and skip with the reason
        // instead of failing.
        return {};
    }
    if (setup.exitCode() != 0) {
        *reason = QStringLiteral("no CUPS server: ") + QString::fromUtf8(setup.readAllStandardError()).trimmed();
        return {};
    }
    // Trimmed because the name is used as the printer id as it is, and a line break at its end
    // would name another queue.
    return QString::fromUtf8(setup.readAllStandardOutput()).trimmed();
}

// 50 × 30 mm with one serial number: every data page differs.
TemplateSet serialSet(qint64 id, const QString &name)
{
    // Sizes are in dots at 8 dots per millimetre: 400 / 8 = 50 mm wide and 240 / 8 = 30 mm high.
    TemplateSet set = PrintFixture::set(400, 240, {PrintFixture::serialText(1, 8, 8, 300, 60, 1)});
    set.id = id;
    set.name = name;
    // With the serial remembered, a run moves the stored start past what it printed: after pages 5
    // to 8 the next start is 9. The tests of the record depend on this flag.
    set.templates.front().rememberSn = true;
    return set;
}

// The parameters point to the caller's set and task and do not own them, so both have to outlive
// the run; the tests declare them before the PrintRun. The run also writes the new serial start
// back into this set.
PrintRunParams params(TemplateSet &set, PrintTask &task, const QString &printer, PrintMode mode)
{
    PrintRunParams p;
    p.tempSet = &set;
    p.task = &task;
    p.printerId = printer;
    // Saving as PDF is chosen by a fixed id with a display name of its own; for a real or fake
    // queue the id and the name are the same string.
    p.printerName = printer == kPdfPrinterId ? kPdfPrinterName : printer;
    p.printMode = mode;
    // The two values describe the same resolution: 8 dots per mm × 25.4 is 203.2 dpi.
    p.dotsPerMm = 8;
    p.dpi = 203;
    return p;
}

} // namespace

class TestPrintRun : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test, and init and cleanup around each test
    // and each of its data rows.
    void initTestCase();
    void init();
    void cleanup();

    void sectionLimits_data();
    void sectionLimits();
    void namesOfSectionsAndFiles();

    void seventyPagesReachTheCupsQueue();
    void theTestServerFindsCupsdOutsideTheUsersPath();
    void sectionsFollowTheLimit_data();
    void sectionsFollowTheLimit();
    void jobIsRecorded();
    void recordValues_data();
    void recordValues();
    void hugeJobsCountIn64Bits();
    void savedPdfCarriesItsNameAndMetadata();
    void cancelledSaveRecordsNothing();
    void failedSaveTellsAndRecordsNothing_data();
    void failedSaveTellsAndRecordsNothing();
    void closingMidRunRecordsWhatWasPrinted();
    void offsetsLeavingNoPageSendNothing_data();
    void offsetsLeavingNoPageSendNothing();
    void refusedSectionFails();
    void serviceErrorClosesTheOverlay();
    void systemDialogCancelIsHonoured();
    void noPrinterOnlyTells();
    void fontReplacedAndStoredAtOnce_data();
    void fontReplacedAndStoredAtOnce();

private:
    std::unique_ptr<TemplateDbHelper> _db;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QWidget> _window;
    ServiceStandIn _service;
    int _setId = 0;

    // Counts up from a fixed base, so ids are unique within a run of the program, which is enough
    // for a library made anew in the temporary folder. Tests that store nothing use the id 1
    // instead.
    qint64 nextId() { return 1765000000000 + (++_setId); }
    // Saving is asynchronous; waiting here makes sure the row exists before a run raises its count
    // or moves its serial start.
    void storeSet(const TemplateSet &set)
    {
        auto saved = _db->save(set);
        saved.waitForFinished();
        QVERIFY2(saved.result().ok(), qPrintable(saved.result().error()));
    }
    // Reads the library anew on each call, so it can stand inside QTRY_ macros, which repeat the
    // call until the run's own write has arrived. A failed read and a missing set both give no
    // value.
    std::optional<TemplateSet> storedSet(qint64 id)
    {
        auto f = _db->getTemplateSetById(id);
        f.waitForFinished();
        return f.result().ok() ? f.result().value() : std::nullopt;
    }
    // Style of the first element of the first template, empty when the set or the style is
    // missing. The set must have at least one template with one element.
    QString storedStyle(qint64 id)
    {
        const std::optional<TemplateSet> set = storedSet(id);
        return set ? set->templates.front().elements.front().style.value_or(QString()) : QString();
    }
    // The range from 0 to the largest 64-bit time takes in the whole log. The order of the rows is
    // not relied on: callers look for their set's id. A failed read gives an empty list.
    QList<PrintLogEntity> logRows()
    {
        auto f = _db->getPrintLogListByDate(0, std::numeric_limits<qint64>::max());
        f.waitForFinished();
        return f.result().ok() ? f.result().value() : QList<PrintLogEntity>{};
    }
};

void TestPrintRun::initTestCase()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_dir->filePath(QStringLiteral("prefs"))).ok());
    // This id is expected back as deviceId in the statistics record of jobIsRecorded.
    SpUtils::saveValue(SpKeys::deviceId, QStringLiteral("linux#device-1"));
    _db = std::make_unique<TemplateDbHelper>(_dir->filePath(QStringLiteral("library.db")));
    // The library opens asynchronously; the result is looked at after the wait, so a library that
    // cannot open stops the tests here and not at their first save.
    _db->opened().waitForFinished();
    QVERIFY(_db->opened().result().ok());

    DioManager &dio = DioManager::getInstance();
    dio.setBaseAddress(_service.baseAddress());
    DioManager::Environment env;
    env.appId = [] { return Result<QString>(QStringLiteral("Vm8LxQ4d")); };
    env.networkReachable = [] { return true; };
    dio.setEnvironment(std::move(env));
    dio.setLogSink([](const QString &) {});
    // The print code reaches the network through this hook. Wiring it to the real request function
    // lets a record pass through the real client before the tests look at it.
    PrintEnvironment::postStatistic = [](const Json &record) { AppRequest::labelPrintStatistic(record); };
    PrintEnvironment::appVersion = [] { return QStringLiteral("2.4.0"); };

    // The window carries what a run shows: the loading overlay, the toasts and the font alert. It
    // is shown because the font test sends keys to the widget that has the focus.
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    _window->show();
    setToastContext(_window.get());
}

void TestPrintRun::init()
{
    // Set before each test because recordValues replaces it with "nobody signed in"; otherwise
    // that would carry over into the tests after it.
    PrintEnvironment::userName = [] { return std::optional<QString>(QStringLiteral("ada")); };
    // Drops what has arrived so far. A request of an earlier test may still come in later, which
    // is why jobIsRecorded also filters by printer name.
    _service.received.clear();
}

// However a run ended, whether finished, cancelled, failed or refused at the start, no loading
// overlay may be left over the window. Checking it here covers each test without a line of its
// own.
void TestPrintRun::cleanup() { QVERIFY(!currentLoadingLayer()); }

void TestPrintRun::sectionLimits_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("limit");
    // The picture rows fit a budget of 45000 mm² per section: 45000 / (50 × 30) = 30, less one is
    // 29, and 45000 / (100 × 150) = 3, less one is 2. The vector row fits a budget a hundred times
    // as large: 4500000 / 1500 = 3000, less one is 2999.
    QTest::newRow("50 x 30 picture") << int(PrintMode::Picture) << 50 << 30 << 29;
    QTest::newRow("50 x 30 vector") << int(PrintMode::PDF) << 50 << 30 << 2999;
    QTest::newRow("100 x 150 picture") << int(PrintMode::Picture) << 100 << 150 << 2;
    // 300 × 200 = 60000 mm² is more than the whole budget; the limit stops at 0 and does not
    // become negative.
    QTest::newRow("label larger than the picture budget") << int(PrintMode::Picture) << 300 << 200 << 0;
    // An area of 0 counts as 1: 4500000 / 1, less one, is 4499999.
    QTest::newRow("zero-sized label does not divide by zero") << int(PrintMode::PDF) << 0 << 30 << 4499999;
}

void TestPrintRun::sectionLimits()
{
    QFETCH(int, mode);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, limit);
    // The mode travels through the data table as an int and is turned back into the enum here.
    QCOMPARE(PrintRun::sectionLimit(PrintMode(mode), w, h), limit);
}

void TestPrintRun::namesOfSectionsAndFiles()
{
    QCOMPARE(PrintRun::sectionJobName(QStringLiteral("Shelf labels"), 2), QStringLiteral("Shelf labels(2)"));
    const QDateTime at(QDate(2026, 3, 7), QTime(21, 5, 9));
    // The stamp is year, month, day, hour, minute and second with two digits each, padded with
    // zeros: 7 March 2026, 21:05:09 becomes 260307210509.
    QCOMPARE(PrintRun::pdfFileName(QStringLiteral("Shelf labels"), at), QStringLiteral("Shelf labels_260307210509.pdf"));
}

// A user's PATH on Debian has no sbin, where cupsd lives: the script that starts the
// queue finds it all the same. Only the lookup runs; the shared server is left alone.
void TestPrintRun::theTestServerFindsCupsdOutsideTheUsersPath()
{
    const QString installed = QStringLiteral("/usr/sbin/cupsd");
    // Where cupsd is not installed at this path there is nothing to find, so the test skips.
    if (!QFileInfo(installed).isExecutable())
        SKIP_WITHOUT_CUPS(QStringLiteral("cupsd is not installed"));
    QProcess lookup;
    QProcessEnvironment env;
    // The process gets this environment in place of the inherited one, so a PATH with sbin in the
    // tester's own shell cannot make the lookup succeed by accident. HOME has to be given again
    // for the same reason.
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), QDir::homePath());
    lookup.setProcessEnvironment(env);
    lookup.start(testSourcePath(QStringLiteral("/scripts/cups-test-server")), {QStringLiteral("--which-cupsd")});
    QVERIFY(lookup.waitForFinished(20000));
    QCOMPARE(lookup.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(lookup.readAllStandardOutput()).trimmed(), installed);
}

// 70 data pages of a 50 × 30 mm label in picture mode: sections of 30, 30 and 10 pages
// arrive at the queue under the set's name and their numbers.
void TestPrintRun::seventyPagesReachTheCupsQueue()
{
    QProcess setup;
    setup.start(testSourcePath(QStringLiteral("/scripts/cups-test-server")), {});
    if (!setup.waitForFinished(20000)) {
        setup.kill();
        SKIP_WITHOUT_CUPS(QStringLiteral("the CUPS test server did not answer within 20 s"));
    }
    if (setup.exitCode() != 0)
        SKIP_WITHOUT_CUPS(QStringLiteral("no CUPS server: ") + QString::fromUtf8(setup.readAllStandardError()).trimmed());
    const QString queue = QString::fromUtf8(setup.readAllStandardOutput()).trimmed();
    // The cups-pdf queue writes its files here, in the home folder and not in the test's temporary
    // one, so the test has to remove them itself.
    const QString outFolder = QDir::homePath() + QStringLiteral("/PDF");

    // At most eight digits of the current time in milliseconds. They tell this run's files from
    // those that earlier runs left in the same folder.
    const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    TemplateSet set = serialSet(nextId(), QStringLiteral("Shelf run ") + tag);
    storeSet(set);
    PrintTask task(set);
    task.startPage = 1;
    task.endPage = 70;
    task.copies = 1;

    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    // Both spies exist before start(), so no signal can be missed. No print service is set here,
    // unlike in the tests with the fake one, so the run uses its own and really prints.
    QSignalSpy sent(&run, &PrintRun::sectionSent);
    QSignalSpy finished(&run, &PrintRun::finished);
    run.start(params(set, task, queue, PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(sent.size(), 3);
    // The second argument of sectionSent is the section's page count: 70 - 30 - 30 = 10.
    QCOMPARE(sent[2].at(1).toInt(), 10);

    // cups-pdf names each file from the job title: "Shelf run <tag>(k)" -> Shelf_run_<tag>_k_...
    const QList<int> expected{30, 30, 10};
    QMap<int, int> pages;
    QElapsedTimer waited;
    waited.start();
    // The run is finished once its sections are handed over, but cups-pdf writes the files later
    // and in its own time. The folder is therefore polled until three sections are read or 30
    // seconds have passed.
    while (pages.size() < 3 && waited.elapsed() < 30000) {
        QTest::qWait(250);
        for (int k = 1; k <= 3; ++k) {
            if (pages.contains(k))
                continue;
            // The section number stands between underscores, as the brackets of the job title
            // become underscores too; so the pattern for section 1 cannot match the file of
            // section 2.
            const QStringList found = QDir(outFolder).entryList(
                {QStringLiteral("Shelf_run_%1_%2_*.pdf").arg(tag).arg(k)}, QDir::Files);
            if (found.isEmpty())
                continue;
            bool ok = false;
            const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {outFolder + QLatin1Char('/') + found.front()}, &ok);
            // A file still being written may not be readable yet. It is not entered in the map, so
            // the next round tries it again.
            if (!ok)
                continue;
            pages[k] = pdfInfoField(info, QStringLiteral("Pages")).toInt();
            // The label is the job's medium: 50 × 30 mm is 141.7 × 85.0 pt.
            const auto size = QRegularExpression(QStringLiteral("([\\d.]+) x ([\\d.]+) pts"))
                                  .match(pdfInfoField(info, QStringLiteral("Page size")));
            QVERIFY(size.hasMatch());
            // 50 / 25.4 × 72 = 141.7 pt. The tolerance of 1.5 pt is about half a millimetre, far
            // less than the difference to a standard paper size.
            QVERIFY(qAbs(size.captured(1).toDouble() - 141.7) < 1.5);
            QVERIFY(qAbs(size.captured(2).toDouble() - 85.0) < 1.5);
        }
    }
    // Listed and removed before the comparisons below, because a failing QCOMPARE returns from the
    // test and would leave the files in the home folder.
    const QStringList arrived = QDir(outFolder).entryList({QStringLiteral("Shelf_run_%1_*.pdf").arg(tag)}, QDir::Files);
    for (const QString &file : arrived)
        QFile::remove(outFolder + QLatin1Char('/') + file);
    QCOMPARE(pages.size(), 3);
    // The map is sorted by its key, so the values come in the order of the sections, whichever
    // file arrived first.
    QCOMPARE(pages.values(), expected);
    // Three files in all: no section was sent twice and none came in addition.
    QCOMPARE(arrived.size(), 3);
}

void TestPrintRun::sectionsFollowTheLimit_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QList<int>>("sections");
    // The limit for this label is 29, yet a full section has 30 pages: the limit acts as the
    // zero-based index of the last page in a section.
    QTest::newRow("70 data pages: 30, 30, 10") << 70 << 1 << QList<int>{30, 30, 10};
    // Copies of one data page are not divided: 100 pages stay in one section although the limit is
    // 29.
    QTest::newRow("one page 100 copies: one section of 100") << 1 << 100 << QList<int>{100};
    QTest::newRow("exactly the limit stays one section") << 29 << 1 << QList<int>{29};
    // Page 30 has index 29, which reaches the limit and closes the section. Nothing follows it,
    // and no empty second section may be sent.
    QTest::newRow("one over the limit is one full section") << 30 << 1 << QList<int>{30};
}

void TestPrintRun::sectionsFollowTheLimit()
{
    QFETCH(int, pages);
    QFETCH(int, copies);
    QFETCH(QList<int>, sections);
    TemplateSet set = serialSet(nextId(), QStringLiteral("Limits"));
    PrintTask task(set);
    task.startPage = 1;
    task.endPage = pages;
    task.copies = copies;
    PrintRun run(_window.get());
    // The run takes ownership two lines below. The plain pointer stays usable to the end of the
    // test, as long as the run lives and no other service is set.
    auto *service = new FakePrintService;
    run.setPrintService(std::unique_ptr<PrintService>(service));
    run.setLibrary(_db.get());
    QSignalSpy finished(&run, &PrintRun::finished);
    run.start(params(set, task, QStringLiteral("Q"), PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QList<int> got;
    for (int i = 0; i < service->jobs.size(); ++i) {
        got << service->jobs[i].pages;
        // The number is part of the name even when there is just one section: "Limits(1)".
        QCOMPARE(service->jobs[i].name, QStringLiteral("Limits(%1)").arg(i + 1));
        QCOMPARE(service->jobs[i].printer, QStringLiteral("Q"));
        // The label is the medium: 50 × 30 mm in points.
        QCOMPARE(qRound(service->jobs[i].size.width() * 25.4 / 72), 50);
        // The size arrives in points; × 25.4 / 72 turns it back into millimetres, and rounding
        // takes up the small loss of the conversion.
        QCOMPARE(qRound(service->jobs[i].size.height() * 25.4 / 72), 30);
    }
    QCOMPARE(got, sections);
}

// After a job: the print count rises by copies × pages, the serial start moves past the
// range, a log row is added and the statistics record reaches the service in its order.
void TestPrintRun::jobIsRecorded()
{
    TemplateSet set = serialSet(nextId(), QStringLiteral("Recorded"));
    // A count other than zero shows that the job adds to it: 7 + 4 pages × 3 copies = 19.
    set.tmCount = 7;
    storeSet(set);
    PrintTask task(set);
    task.startPage = 5;
    task.endPage = 8;
    task.copies = 3;
    const int rowsBefore = int(logRows().size());

    PrintRun run(_window.get());
    run.setPrintService(std::make_unique<FakePrintService>());
    run.setLibrary(_db.get());
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy serial(&run, &PrintRun::serialStartChanged);
    _service.setJson(QStringLiteral("/label/labelPrintStatistic/track"), R"({"code":200,"data":null})");
    run.start(params(set, task, QStringLiteral("Recorder"), PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    QCOMPARE(serial.size(), 1);
    // One past the last page, 8 + 1. The three copies repeat the same serials and do not move the
    // start.
    QCOMPARE(serial[0].at(0).toInt(), 9);
    QCOMPARE(set.templates.front().rememberSnStartIndex, 9);
    // The set in memory is changed by the time the run finishes, but the library is written
    // asynchronously, so the stored copy needs waiting for.
    QTRY_VERIFY(storedSet(set.id) && storedSet(set.id)->templates.front().rememberSnStartIndex == 9);
    const TemplateSet stored = *storedSet(set.id);
    // Stored again for the serial memory, the row keeps the raised count.
    QCOMPARE(stored.tmCount.value_or(0), 7 + 12);

    QTRY_COMPARE(logRows().size(), rowsBefore + 1);
    PrintLogEntity row;
    // The log also holds rows of earlier tests, so the row is found by the set's id and not by its
    // place.
    for (const PrintLogEntity &e : logRows())
        if (e.tempId == set.id)
            row = e;
    QCOMPARE(row.tempId, set.id);
    QCOMPARE(row.tempName, QStringLiteral("Recorded"));
    // The log row holds the set's count after the job, 7 + 12 = 19, and not the 12 labels of the
    // job alone.
    QCOMPARE(row.copy, 19);
    // Width and height are logged in template dots, while the statistics record below has them in
    // millimetres.
    QCOMPARE(row.width, 400);
    QCOMPARE(row.height, 240);
    QCOMPARE(row.printer, QStringLiteral("Recorder"));
    QCOMPARE(row.platform, QStringLiteral("linux"));
    QCOMPARE(row.username, std::optional<QString>(QStringLiteral("ada")));
    QCOMPARE(row.appVersion, QStringLiteral("2.4.0"));

    // Records of earlier jobs may still be on their way; this job's is the one for its printer.
    const auto ours = [this] {
        QList<Json> found;
        for (const auto &request : _service.received) {
            // With exceptions switched off, a body that is not JSON gives a discarded value, which
            // is no object and is passed over by the test below.
            const Json body = Json::parse(request.body.toStdString(), nullptr, false);
            // is_object is asked before value(), since value() throws on anything that is not an
            // object.
            if (request.path == QLatin1String("/label/labelPrintStatistic/track") && body.is_object() &&
                body.value("ptName", std::string()) == "Recorder")
                found << body;
        }
        return found;
    };
    QTRY_COMPARE(ours().size(), 1);
    const Json body = ours().front();
    // The order of the keys is part of what is checked, so they are collected as the body lists
    // them. This needs a Json type that keeps the order of insertion; a sorted one would begin
    // with "appVersion".
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    const std::vector<std::string> order{"width", "height", "shape", "bg", "count", "colNum", "region", "platform",
                                         "dpi", "updateTime", "paperType", "appVersion", "username", "deviceId",
                                         "ptType", "ptName"};
    QCOMPARE(keys, order);
    // The service gets this job's labels, 4 pages × 3 copies = 12, and not the running total of
    // the log row.
    QCOMPARE(body["count"].get<int>(), 12);
    QCOMPARE(body["width"].get<int>(), 50);
    QCOMPARE(body["height"].get<int>(), 30);
    QCOMPARE(body["paperType"].get<int>(), 0);
    // Values that are not known are sent as null; their keys stay in the record, as the order
    // above demands.
    QVERIFY(body["updateTime"].is_null() && body["ptType"].is_null());
    QCOMPARE(body["deviceId"].get<std::string>(), std::string("linux#device-1"));
    QCOMPARE(body["ptName"].get<std::string>(), std::string("Recorder"));
    QCOMPARE(body["bg"].get<bool>(), false);
}

// Values of the log row and the statistics record from the job alone, no library needed.
void TestPrintRun::recordValues_data()
{
    QTest::addColumn<int>("dotsPerMm");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("logWidth");
    QTest::addColumn<int>("statWidth");
    // At 12 dots per mm the task works with a template scaled by 12 / 8 = 1.5, while the set keeps
    // its 400 × 240 dots. The log must show the 400 and not the scaled width, and the statistics
    // still 50 mm.
    QTest::newRow("300 dpi logs template dots, sends millimetres") << 12 << true << 400 << 50;
    QTest::newRow("203 dpi, nobody signed in") << 8 << false << 400 << 50;
}

void TestPrintRun::recordValues()
{
    QFETCH(int, dotsPerMm);
    QFETCH(bool, signedIn);
    QFETCH(int, logWidth);
    QFETCH(int, statWidth);
    // Changes the hook for the whole program; init() puts the signed-in user back before the next
    // row.
    if (!signedIn)
        PrintEnvironment::userName = [] { return std::optional<QString>(); };
    TemplateSet set = serialSet(1, QStringLiteral("Values"));
    PrintTask task(set);
    // The task gets the scaled copy and set stays unscaled. The job facts below point to both,
    // which makes it visible which of the two a value is taken from.
    task.setTemplate(TemplateUtils::changeTemplateSet(set, dotsPerMm / 8.0).value());
    PrintJobFacts job{&task, &set, QStringLiteral("Q"), dotsPerMm == 12 ? 300 : 203, dotsPerMm, PrintMode::PDF, std::nullopt, 0};
    const PrintLogEntity row = PrintJobRecorder::printLog(job, 5, 42);
    QCOMPARE(row.width, logWidth);
    QCOMPARE(row.height, 240);
    QCOMPARE(row.dpi, dotsPerMm == 12 ? 300 : 203);
    QCOMPARE(row.username.has_value(), signedIn);
    // Without a user the log row leaves the column out altogether, whereas the statistics record
    // keeps the key with null.
    QCOMPARE(row.toDb().contains(QStringLiteral("username")), signedIn);
    const Json stat = PrintJobRecorder::statistic(job).toJson();
    QCOMPARE(stat["width"].get<int>(), statWidth);
    QCOMPARE(stat["height"].get<int>(), 30);
    QCOMPARE(stat["paperType"].get<int>(), 1);
    QCOMPARE(stat["username"].is_null(), !signedIn);
}

// A million copies of 3000 pages: 3 × 10^9 labels, past 2^31, in the counter and the record;
// the stored 32-bit counts stop at their largest value instead of wrapping.
void TestPrintRun::hugeJobsCountIn64Bits()
{
    // Pages 1 to 3000 times 1000000 copies. In 32 bits the product would wrap to -1294967296.
    QCOMPARE(PrintPreviewLogic::previewCount(1, 3000, 1000000), Q_INT64_C(3000000000));
    QCOMPARE(PrintPreviewLogic::counterText(0, PrintPreviewLogic::previewCount(1, 3000, 1000000), 1),
             QStringLiteral("1 / 3000000000"));
    // The third view, index 2, with three labels in each: it starts at 2 × 3 + 1 = 7 and ends at
    // 9.
    QCOMPARE(PrintPreviewLogic::counterText(2, Q_INT64_C(3000000000), 3), QStringLiteral("( 7 ~ 9 ) / 3000000000"));
    // A total wrapped to a negative number would make the very first view look like the last one.
    QVERIFY(!PrintPreviewLogic::holdsLastLabel(0, 1, Q_INT64_C(3000000000)));
    TemplateSet set = serialSet(1, QStringLiteral("Huge"));
    set.tmCount = 5;
    PrintTask task(set);
    task.startPage = 1;
    task.endPage = 3000;
    task.copies = 1000000;
    PrintJobFacts job{&task, &set, QStringLiteral("Q"), 203, 8, PrintMode::Picture, std::nullopt, 0};
    QCOMPARE(PrintJobRecorder::labelCount(job), Q_INT64_C(3000000000));
    QCOMPARE(PrintJobRecorder::statistic(job).toJson()["count"].get<qint64>(), Q_INT64_C(3000000000));
    // The raised count is 5 + 3000000000. The column is a 32-bit int, so the value stops at
    // 2147483647.
    QCOMPARE(PrintJobRecorder::printLog(job, Q_INT64_C(3000000005), 42).copy, std::numeric_limits<int>::max());
}

void TestPrintRun::savedPdfCarriesItsNameAndMetadata()
{
    // The accent takes the name through the file name and the PDF's title as text outside ASCII.
    TemplateSet set = serialSet(nextId(), QStringLiteral("Shelf labels é"));
    set.tmCount = 2;
    storeSet(set);
    PrintTask task(set);
    task.startPage = 1;
    task.endPage = 3;
    task.copies = 2;
    PrintRun run(_window.get());
    auto *service = new FakePrintService;
    run.setPrintService(std::unique_ptr<PrintService>(service));
    run.setLibrary(_db.get());
    QString proposed;
    const QString target = _dir->filePath(QStringLiteral("saved.pdf"));
    // One second earlier, to leave room for the file name's stamp, which knows whole seconds only.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // Stands in for the save dialog: it notes the proposed name and answers with a different one,
    // so the test also shows that the answer decides where the file goes.
    run.setSavePathPicker([&](const QString &name) {
        proposed = name;
        return std::optional<QString>(target);
    });
    QSignalSpy finished(&run, &PrintRun::finished);
    // Both the mode in memory and the stored one start as Picture, so that the change to PDF can
    // be seen in each.
    GlobalConfig::globalPrintMode = PrintMode::Picture;
    SpUtils::saveGlobalPrintMode(PrintMode::Picture);
    run.start(params(set, task, kPdfPrinterId, PrintMode::PDF));
    // The dialog's mode becomes the application's, and is remembered.
    QCOMPARE(GlobalConfig::globalPrintMode, PrintMode::PDF);
    // Checked without waiting: start() has set and stored the mode by the time it returns.
    QCOMPARE(SpUtils::getGlobalPrintMode(), PrintMode::PDF);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    // The fake printer is there to show that saving as PDF sends it nothing.
    QVERIFY(service->jobs.isEmpty());

    const auto m = QRegularExpression(QStringLiteral("^Shelf labels é_(\\d{12})\\.pdf$")).match(proposed);
    QVERIFY2(m.hasMatch(), qPrintable(proposed));
    const QDateTime stamp = QDateTime::fromString(QStringLiteral("20") + m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    // The milliseconds are cut from the lower bound because the stamp has none: a start at 08.700
    // s would otherwise be later than a stamp of 08 s.
    QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= QDateTime::currentDateTime());

    bool ok = false;
    const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {target}, &ok);
    QVERIFY(ok);
    QCOMPARE(pdfInfoField(info, QStringLiteral("Title")), QStringLiteral("Shelf labels é"));
    QCOMPARE(pdfInfoField(info, QStringLiteral("Author")), QStringLiteral("Vellomar+"));
    QCOMPARE(pdfInfoField(info, QStringLiteral("Producer")), QStringLiteral("Vellomar+"));
    // Copies are written out as pages of their own: 3 pages × 2 copies = 6.
    QCOMPARE(pdfInfoField(info, QStringLiteral("Pages")), QStringLiteral("6"));
    QVERIFY(!pdfInfoField(info, QStringLiteral("CreationDate")).isEmpty());
    // Still a sound document for a renderer.
    QVERIFY(PrintFixture::run(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QStringLiteral("6"), QStringLiteral("-r"),
                                                       QStringLiteral("30"), target, _dir->filePath(QStringLiteral("p"))},
                              &ok)
                .isEmpty() &&
            ok);
    // A saved PDF counts like a printed job: its 6 pages are added to the 2 from before.
    QTRY_COMPARE(storedSet(set.id)->tmCount.value_or(0), 2 + 6);
}

void TestPrintRun::cancelledSaveRecordsNothing()
{
    TemplateSet set = serialSet(nextId(), QStringLiteral("Not saved"));
    storeSet(set);
    PrintTask task(set);
    task.endPage = 2;
    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    // An answer without a path means that the user closed the save dialog.
    run.setSavePathPicker([](const QString &) { return std::optional<QString>(); });
    QSignalSpy cancelled(&run, &PrintRun::cancelled);
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy failed(&run, &PrintRun::failed);
    const int rows = int(logRows().size());
    run.start(params(set, task, kPdfPrinterId, PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
    QCOMPARE(finished.size() + failed.size(), 0);
    // Gives a write that should not happen some time to show itself before the library is read.
    QTest::qWait(50);
    QCOMPARE(logRows().size(), rows);
    QCOMPARE(storedSet(set.id)->tmCount.value_or(0), 0);
    QVERIFY(!run.isRunning());
}

void TestPrintRun::failedSaveTellsAndRecordsNothing_data()
{
    QTest::addColumn<QString>("disk");
    QTest::newRow("a folder below a plain file") << QStringLiteral("below a file");
    QTest::newRow("a full disk") << QStringLiteral("full");
    QTest::newRow("files may not grow") << QStringLiteral("limit");
}

// The save says why it failed, as the system does, leaves no file and records nothing.
void TestPrintRun::failedSaveTellsAndRecordsNothing()
{
    QFETCH(QString, disk);
    TemplateSet set = serialSet(nextId(), QStringLiteral("Unwritable"));
    storeSet(set);
    PrintTask task(set);
    task.endPage = 1;
    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    QStringList reports;
    // The hook refers to the local list, so it has to be cleared before the test ends; that is
    // done right after the run has failed.
    PrintEnvironment::reportClientError = [&reports](const QString &, const QString &detail) { reports << detail; };
    // The row's name makes the folder different for each row, so the plain file of one row is not
    // in the way of the next.
    const QString folder = _dir->filePath(QStringLiteral("failing ") + QString::fromUtf8(QTest::currentDataTag()));
    std::optional<FullFolder> full;
    QString target = folder + QStringLiteral("/out.pdf");
    QString reason = FileSizeLimit::kReason;
    if (disk == QLatin1String("below a file")) {
        // A plain file takes the place of a folder in the path, so the system answers with
        // ENOTDIR, "not a directory". The expected reason is that system text itself.
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        target = folder + QStringLiteral("/inside/out.pdf");
        reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    } else if (disk == QLatin1String("full")) {
        full.emplace(folder);
        // The full disk is a mount, which not every machine allows; there the row is skipped with
        // the reason.
        if (!full->mounted())
            QSKIP(qPrintable(full->whyNot()));
        reason = FullFolder::kReason;
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    // The document is made in the temporary folder first; only its saving meets the disk.
    auto limit = std::make_shared<std::optional<FileSizeLimit>>();
    // The picker is called after the document is made, so setting the limit inside it keeps the
    // limit away from the temporary file. The holder is shared because the picker is stored as a
    // copy, while the test must still be able to lift the limit.
    run.setSavePathPicker([target, disk, limit](const QString &) {
        if (disk == QLatin1String("limit"))
            limit->emplace();
        return std::optional<QString>(target);
    });
    QSignalSpy failed(&run, &PrintRun::failed);
    QSignalSpy finished(&run, &PrintRun::finished);
    // Toasts of earlier tests may still be up, and the list compared below must hold this run's
    // alone.
    ToastBox::dismissAll();
    run.start(params(set, task, kPdfPrinterId, PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    // Lifted before the checks: the limit holds for the writing of the whole process and not just
    // for the PDF.
    limit->reset();
    PrintEnvironment::reportClientError = {};
    QVERIFY(!failed[0].at(0).toString().isEmpty());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.front().startsWith(QStringLiteral("保存打印PDF文件失败\n")));
    QStringList toasts;
    for (ToastBox *t : ToastBox::live())
        toasts << t->message();
    // Exactly one toast: the general text together with the system's own reason.
    QCOMPARE(toasts, QStringList{I18n::withReason(I18n::tr(QStringLiteral("saveFail")), reason)});
    QVERIFY(!QFile::exists(target));
    // Not even a partial or hidden temporary file may stay beside the target. The first row has no
    // folder to list, so it checks the target alone.
    if (full)
        QCOMPARE(full->entries(), QStringList{});
    else if (disk == QLatin1String("limit"))
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
    QTest::qWait(50);
    QCOMPARE(storedSet(set.id)->tmCount.value_or(0), 0);
    QVERIFY(!run.isRunning());
}

// The dialog closes while the second section renders: the first stays printed, nothing
// more is sent, and there is no message and no record.
// The dialog closed after the first section reached the CUPS queue: that section is all
// that prints, and it is recorded, so the next job does not repeat its serial numbers.
void TestPrintRun::closingMidRunRecordsWhatWasPrinted()
{
    QString reason;
    const QString queue = cupsQueue(&reason);
    if (queue.isEmpty())
        SKIP_WITHOUT_CUPS(reason);
    const QString outFolder = QDir::homePath() + QStringLiteral("/PDF");
    const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    TemplateSet set = serialSet(nextId(), QStringLiteral("Closed run ") + tag);
    // The count starts at 4, so the 30 printed labels must bring it to 34, and not to the 74 of a
    // complete run.
    set.tmCount = 4;
    storeSet(set);
    PrintTask task(set);
    task.endPage = 70;
    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    // The cancel is put off to the event loop and so does not run inside the signal that reports
    // the section; it comes the way a user's click would, between two steps of the run.
    connect(&run, &PrintRun::sectionSent, &run, [&run](int k) {
        if (k == 1)
            QTimer::singleShot(0, &run, [&run] { run.cancel(); });
    });
    QSignalSpy cancelled(&run, &PrintRun::cancelled);
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy failed(&run, &PrintRun::failed);
    QSignalSpy serial(&run, &PrintRun::serialStartChanged);
    const int rows = int(logRows().size());
    run.start(params(set, task, queue, PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 30000);
    QCOMPARE(finished.size() + failed.size(), 0);

    // What the queue printed: one section of 30 pages, serials 1 to 30.
    QStringList arrived;
    QElapsedTimer waited;
    waited.start();
    while (arrived.isEmpty() && waited.elapsed() < 30000) {
        QTest::qWait(250);
        arrived = QDir(outFolder).entryList({QStringLiteral("Closed_run_%1_*.pdf").arg(tag)}, QDir::Files);
    }
    // After the first file there is another half second in which a wrongly sent second section
    // could arrive. The folder is then listed again, so that such a file would be counted.
    QTest::qWait(500);
    arrived = QDir(outFolder).entryList({QStringLiteral("Closed_run_%1_*.pdf").arg(tag)}, QDir::Files);
    int printed = 0;
    for (const QString &file : arrived) {
        bool ok = false;
        const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {outFolder + QLatin1Char('/') + file}, &ok);
        printed += pdfInfoField(info, QStringLiteral("Pages")).toInt();
        QFile::remove(outFolder + QLatin1Char('/') + file);
    }
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(printed, 30);

    // The start moves past what was printed, 30 + 1 = 31, and not past the whole range to 71.
    QCOMPARE(serial.size(), 1);
    QCOMPARE(serial[0].at(0).toInt(), 31);
    QCOMPARE(set.templates.front().rememberSnStartIndex, 31);
    QTRY_VERIFY(storedSet(set.id) && storedSet(set.id)->templates.front().rememberSnStartIndex == 31);
    QCOMPARE(storedSet(set.id)->tmCount.value_or(0), 4 + 30);
    QTRY_COMPARE(logRows().size(), rows + 1);
    for (const PrintLogEntity &e : logRows())
        if (e.tempId == set.id)
            QCOMPARE(e.copy, 34);
}

void TestPrintRun::offsetsLeavingNoPageSendNothing_data()
{
    QTest::addColumn<PrintMode>("mode");
    QTest::addColumn<bool>("toFile");
    QTest::newRow("picture mode to the CUPS queue") << PrintMode::Picture << false;
    QTest::newRow("vector mode to the CUPS queue") << PrintMode::PDF << false;
    // This row needs no queue, so it also runs where there is no CUPS server.
    QTest::newRow("saved as PDF") << PrintMode::PDF << true;
}

// A 1 x 1 mm label moved by -10 mm each way has no page: the run refuses with its reason,
// and neither the queue nor a file gets one (a page of no size prints as A4).
void TestPrintRun::offsetsLeavingNoPageSendNothing()
{
    QFETCH(PrintMode, mode);
    QFETCH(bool, toFile);
    QString reason;
    const QString queue = toFile ? kPdfPrinterId : cupsQueue(&reason);
    if (queue.isEmpty())
        SKIP_WITHOUT_CUPS(reason);
    const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    TemplateSet set = PrintFixture::set(8, 8, {PrintFixture::text(1, 0, 0, 8, 8, QStringLiteral("A"))});
    set.id = nextId();
    set.name = QStringLiteral("No page ") + tag;
    // Offsets are in dots as well: -80 / 8 = -10 mm, ten times the label's own size of 8 dots or 1
    // mm.
    set.templates.front().leftOffset = -80;
    set.templates.front().topOffset = -80;
    storeSet(set);
    PrintTask task(set);
    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    int asked = 0;
    // Would answer with a usable path if it were asked. It must not be: the refusal comes before
    // the user has to choose a file name.
    run.setSavePathPicker([&asked, this](const QString &name) -> std::optional<QString> {
        ++asked;
        return _dir->filePath(name);
    });
    QSignalSpy failed(&run, &PrintRun::failed);
    QSignalSpy finished(&run, &PrintRun::finished);
    const qsizetype rows = logRows().size();
    ToastBox::dismissAll();
    run.start(params(set, task, queue, mode));
    // Waits for either signal, so a run that wrongly finishes is reported at once by the next line
    // and not after 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size() + finished.size(), 1, 20000);
    QCOMPARE(failed.size(), 1);
    QStringList toasts;
    for (ToastBox *t : ToastBox::live())
        toasts << t->message();
    QCOMPARE(toasts, QStringList{I18n::tr(QStringLiteral("printOffsetNoPage"))});
    QCOMPARE(asked, 0);
    QTest::qWait(1500); // a job would have reached cups-pdf by now
    const QString stem = QStringLiteral("No_page_") + tag;
    // Looks for the name under which cups-pdf would have stored the job, with the spaces of the
    // title turned into underscores.
    QCOMPARE(QDir(QDir::homePath() + QStringLiteral("/PDF")).entryList({stem + QStringLiteral("*")}, QDir::Files),
             QStringList{});
    QCOMPARE(logRows().size(), rows);
    QCOMPARE(storedSet(set.id)->tmCount.value_or(0), 0);
}

void TestPrintRun::refusedSectionFails()
{
    TemplateSet set = serialSet(nextId(), QStringLiteral("Refused"));
    storeSet(set);
    PrintTask task(set);
    task.endPage = 70;
    PrintRun run(_window.get());
    auto *service = new FakePrintService;
    // The first section is taken and the second refused, which ends the run: the third is not
    // offered any more.
    service->accept = [](int index) { return index == 0; };
    run.setPrintService(std::unique_ptr<PrintService>(service));
    run.setLibrary(_db.get());
    QSignalSpy failed(&run, &PrintRun::failed);
    QSignalSpy finished(&run, &PrintRun::finished);
    run.start(params(set, task, QStringLiteral("Q"), PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(service->jobs.size(), 1);
    QCOMPARE(finished.size(), 0);
    // Both states have to be cleared, or the same object could not be started again as it is
    // below.
    QVERIFY(!run.isRunning() && !run.isPrinting());
    // The first section printed: its 30 labels count, and the serial goes on after them.
    QTRY_COMPARE(storedSet(set.id)->tmCount.value_or(0), 30);
    QTRY_COMPARE(storedSet(set.id)->templates.front().rememberSnStartIndex, 31);
    // The dialog can try again.
    service->accept = [](int) { return true; };
    // A new spy counts from here on and is not touched by the first attempt. The same run, set and
    // task are used again, as a dialog left open would do.
    QSignalSpy done(&run, &PrintRun::finished);
    run.start(params(set, task, QStringLiteral("Q"), PrintMode::Picture));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 20000);
}

// A printing service that throws ends the run: the overlay closes and the user is told.
void TestPrintRun::serviceErrorClosesTheOverlay()
{
    TemplateSet set = serialSet(nextId(), QStringLiteral("Thrown"));
    PrintTask task(set);
    task.endPage = 40;
    PrintRun run(_window.get());
    auto *service = new FakePrintService;
    // The exception leaves directPrint in the middle of the run, and its text is expected again as
    // the argument of failed.
    service->accept = [](int) -> bool { throw std::runtime_error("printer went away"); };
    run.setPrintService(std::unique_ptr<PrintService>(service));
    run.setLibrary(_db.get());
    QSignalSpy failed(&run, &PrintRun::failed);
    run.start(params(set, task, QStringLiteral("Q"), PrintMode::Picture));
    // The overlay is up as soon as start() returns, while the sections are still to be made in the
    // event loop. Without this check its absence at the end would prove little.
    QVERIFY(currentLoadingLayer());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(failed[0].at(0).toString(), QStringLiteral("printer went away"));
    QVERIFY(!currentLoadingLayer());
    QVERIFY(!run.isRunning());
}

void TestPrintRun::systemDialogCancelIsHonoured()
{
    TemplateSet set = serialSet(nextId(), QStringLiteral("System"));
    storeSet(set);
    PrintTask task(set);
    task.endPage = 2;
    PrintRun run(_window.get());
    auto *service = new FakePrintService;
    run.setPrintService(std::unique_ptr<PrintService>(service));
    run.setLibrary(_db.get());
    PrintRunParams p = params(set, task, QStringLiteral("Q"), PrintMode::Picture);
    // With the system's dialog the user's answer there decides whether and where the job prints;
    // the printer "Q" given above is not used.
    p.useSystemPrintDialog = true;

    QSignalSpy cancelled(&run, &PrintRun::cancelled);
    QSignalSpy finished(&run, &PrintRun::finished);
    run.start(p);
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 20000);
    // The fake dialog has no answer yet, so it is asked once and the run ends as cancelled with no
    // job sent.
    QCOMPARE(service->dialogShown, 1);
    QVERIFY(service->jobs.isEmpty());
    QCOMPARE(finished.size(), 0);
    QCOMPARE(storedSet(set.id)->tmCount.value_or(0), 0);

    service->dialogAnswer = QStringLiteral("Chosen");
    // The same parameters again, this time with an answer. The cancelled run must have left the
    // object ready for another start.
    run.start(p);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(service->jobs.size(), 1);
    QCOMPARE(service->jobs[0].printer, QStringLiteral("Chosen"));
    // Through the dialog the job carries the set's plain name, without the section number that
    // direct printing adds.
    QCOMPARE(service->jobs[0].name, QStringLiteral("System"));
    QCOMPARE(service->jobs[0].pages, 2);
    QTRY_COMPARE(storedSet(set.id)->tmCount.value_or(0), 2);
}

void TestPrintRun::noPrinterOnlyTells()
{
    TemplateSet set = serialSet(nextId(), QStringLiteral("Nobody"));
    PrintTask task(set);
    const PrintMode mode = GlobalConfig::globalPrintMode;
    PrintRun run(_window.get());
    QSignalSpy any(&run, &PrintRun::cancelled);
    // Passes the mode that is not set at the moment, so that a run which took it over without
    // having a printer would be noticed.
    run.start(params(set, task, QString(), mode == PrintMode::PDF ? PrintMode::Picture : PrintMode::PDF));
    // No waiting here: with an empty printer id start() gives up before it returns.
    QVERIFY(!run.isRunning());
    QVERIFY(!currentLoadingLayer());
    QCOMPARE(GlobalConfig::globalPrintMode, mode);
}

void TestPrintRun::fontReplacedAndStoredAtOnce_data()
{
    QTest::addColumn<QString>("closedBy");
    QTest::newRow("OK") << QStringLiteral("ok");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("the dialog going first") << QStringLiteral("dialog closed");
}

// The unsupported font is replaced and stored before the alert is answered; its one
// button cannot refuse, and however it closes the dialog sets up again (unless gone).
void TestPrintRun::fontReplacedAndStoredAtOnce()
{
    QFETCH(QString, closedBy);
    TemplateSet set = serialSet(nextId(), QStringLiteral("Fonts"));
    ElTextStyle style;
    // The existing style is read and written back with just the font changed, so the element keeps
    // its other settings.
    style.parseStyle(set.templates.front().elements.front().style.value_or(QString()));
    style.fontFamily = QStringLiteral("Some System Font");
    set.templates.front().elements.front().style = style.toStyle();
    storeSet(set);
    // The replacement itself belongs to the template utilities; here it marks the element.
    PrintEnvironment::replaceUnsupportedFonts = [](TemplateSet &s) {
        TElement &e = s.templates.front().elements.front();
        // The return value says whether something was replaced. A second call finds the old name
        // gone and returns false, which the last check of this test relies on.
        if (!e.style || !e.style->contains(QStringLiteral("Some System Font")))
            return false;
        e.style->replace(QStringLiteral("Some System Font"), QStringLiteral("Font#25"));
        return true;
    };

    int after = 0;
    // The pointer becomes null when the widget is deleted, so the code under test can notice that
    // the dialog is gone, and the second delete at the end does nothing in the row that has
    // already deleted it.
    QPointer<QWidget> dialog = new QWidget(_window.get());
    // Picture mode leaves the font as it is, shows no alert and does not call back.
    QVERIFY(!PrintFontCheck::checkAndReplaceUnsupportedFont2Default(dialog, set, PrintMode::Picture, [&] { ++after; },
                                                                    _db.get()));
    QVERIFY(!set.templates.front().elements.front().style->contains(QStringLiteral("Font#25")));
    QVERIFY(PrintFontCheck::checkAndReplaceUnsupportedFont2Default(dialog, set, PrintMode::PDF, [&] { ++after; },
                                                                   _db.get()));
    // Replaced in memory and in the library while the alert is still up.
    QVERIFY(set.templates.front().elements.front().style->contains(QStringLiteral("Font#25")));
    // The save runs on its own beside the open alert, so it is waited for; nobody has answered the
    // alert yet.
    QTRY_VERIFY(storedStyle(set.id).contains(QStringLiteral("Font#25")));

    // The alert hangs on the window and not on the dialog, so it is still there after the dialog
    // has been deleted.
    QList<DialogLayer *> layers = _window->findChildren<DialogLayer *>();
    QCOMPARE(layers.size(), 1);
    const QList<DialogTextButton *> buttons = layers.front()->findChildren<DialogTextButton *>();
    QCOMPARE(buttons.size(), 1);
    if (closedBy == QLatin1String("dialog closed")) {
        // The dialog goes while the alert is open. The click on the button must then not call
        // back, since there is nothing left to set up again.
        delete dialog;
        QTest::mouseClick(buttons.front(), Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(after, 0);
        // If the alert is still there after the click, Escape closes it, so that the common check
        // below holds for this row too.
        if (!_window->findChildren<DialogLayer *>().isEmpty())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        if (closedBy == QLatin1String("ok"))
            QTest::mouseClick(buttons.front(), Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget(),
                            closedBy == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Escape);
        // However the alert was closed, the callback is made, and the count of 1 also shows that
        // the earlier check in picture mode did not make it.
        QTRY_COMPARE(after, 1);
    }
    QTRY_VERIFY(_window->findChildren<DialogLayer *>().isEmpty());
    // Nothing is left to replace: a second check shows nothing.
    QVERIFY(!PrintFontCheck::checkAndReplaceUnsupportedFont2Default(_window.get(), set, PrintMode::PDF, {}, _db.get()));
    delete dialog;
    // The hook belongs to the whole program; it is cleared so that the next row starts without it.
    PrintEnvironment::replaceUnsupportedFonts = {};
}

// QTEST_MAIN also creates the application object that the widgets need. The class with Q_OBJECT
// stands in this source file, so its generated meta-object code is included after it.
QTEST_MAIN(TestPrintRun)
#include "tst_printrun.moc"
