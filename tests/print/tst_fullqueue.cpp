// A print run to a CUPS queue that holds only a few jobs: the run waits for room and sends
// each section once, closing the dialog still stops it, and a queue that rejects jobs or is
// gone still fails. The scheduler is the test's own (tests/OwnCupsServer.h); its queue
// prints through CUPS's socket backend to a printer stand-in of this test, whose documents
// are read back with pdfimages and zbarimg; the record is read with sqlite3.
#include "OwnCupsServer.h"
#include "PrintFixture.h"

#include "model/I18n.h"
#include "print/PrintRun.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Toast.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int kMaxJobs = 3;

// 100 × 150 mm, as a shipping label: picture sections of 3 pages. A QR code carries the
// label's serial number, so each printed label can be read back.
TemplateSet shippingSet(qint64 id, const QString &name)
{
    TElement code = PrintFixture::code2D(1, 100, 100, 480, 480, 0, QStringLiteral("1"));
    CustomData serial = CustomData::create();
    serial.from = CustomData::kSerial;
    serial.content = QStringLiteral("1");
    serial.length = 1;
    code.contents = {Content{std::nullopt, std::vector<CustomData>{serial}}};
    TemplateSet set = PrintFixture::set(800, 1200, {code});
    set.id = id;
    set.name = name;
    set.templates.front().rememberSn = true;
    return set;
}

} // namespace

class TestFullQueue : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runLongerThanTheQueueSendsEveryLabelOnce();
    void closingStopsAWaitingRun();
    void queueThatTakesNoJobsStillFails_data();
    void queueThatTakesNoJobsStillFails();

private:
    std::unique_ptr<OwnCupsServer> _cups;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TemplateDbHelper> _db;
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<PrinterStandIn> _printer;
    qint64 _id = 1766000000000;

    void storeSet(const TemplateSet &set)
    {
        auto saved = _db->save(set);
        saved.waitForFinished();
        QVERIFY(saved.result().ok());
    }
    // Starts the run of the task to the own queue in pictures, recording in the library.
    void start(PrintRun &run, TemplateSet &set, PrintTask &task)
    {
        run.setLibrary(_db.get());
        PrintRunParams p;
        p.tempSet = &set;
        p.task = &task;
        p.printerId = OwnCupsServer::queue();
        p.printerName = OwnCupsServer::queue();
        p.printMode = PrintMode::Picture;
        run.start(p);
    }
    static QStringList toasts()
    {
        QStringList shown;
        for (ToastBox *t : ToastBox::live())
            shown << t->message();
        return shown;
    }
    // The library as sqlite3 reads it.
    QString sql(const QString &query)
    {
        bool ok = false;
        const QString out =
            PrintFixture::run(QStringLiteral("sqlite3"), {_dir->filePath(QStringLiteral("library.db")), query}, &ok);
        return out.trimmed();
    }
    // Serial numbers read from the labels of a printed document, in order.
    QStringList labelsOf(const QByteArray &document);
};

void TestFullQueue::initTestCase()
{
    _cups = std::make_unique<OwnCupsServer>(kMaxJobs);
    if (!_cups->ready())
        QSKIP(qPrintable(_cups->whyNot()));
    // Before the first CUPS call of the process: each thread reads it once.
    qputenv("CUPS_SERVER", _cups->server().toUtf8());
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_dir->filePath(QStringLiteral("prefs"))).ok());
    _db = std::make_unique<TemplateDbHelper>(_dir->filePath(QStringLiteral("library.db")));
    _db->opened().waitForFinished();
    QVERIFY(_db->opened().result().ok());
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    _window->show();
    setToastContext(_window.get());
}

void TestFullQueue::init()
{
    // A fresh queue that holds its jobs until the test lets the printer work.
    _cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-x"), OwnCupsServer::queue()});
    _printer = std::make_unique<PrinterStandIn>();
    QString failure;
    QVERIFY2(_cups->admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), OwnCupsServer::queue(), QStringLiteral("-E"),
                                                      QStringLiteral("-v"), _printer->uri()},
                          &failure),
             qPrintable(failure));
    QVERIFY(_cups->admin(QStringLiteral("cupsdisable"), {OwnCupsServer::queue()}));
    ToastBox::dismissAll();
}

void TestFullQueue::cleanup() { QVERIFY(!currentLoadingLayer()); }

QStringList TestFullQueue::labelsOf(const QByteArray &document)
{
    QTemporaryDir pictures;
    const QString pdf = pictures.filePath(QStringLiteral("job.pdf"));
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(document) != document.size())
        return {};
    file.close();
    bool ok = false;
    PrintFixture::run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, pictures.filePath(QStringLiteral("p"))}, &ok);
    if (!ok)
        return {};
    QStringList read;
    for (const QString &f : QDir(pictures.path()).entryList({QStringLiteral("p-*.png")}, QDir::Files, QDir::Name)) {
        const QString text =
            PrintFixture::run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), pictures.filePath(f)})
                .trimmed();
        read << (text.isEmpty() ? QStringLiteral("?") : text);
    }
    return read;
}

// 8 sections of 3 labels to a queue that holds 3 jobs: the run waits while the queue is
// full, says so, and once the printer works every label goes out once, in its own section.
void TestFullQueue::runLongerThanTheQueueSendsEveryLabelOnce()
{
    TemplateSet set = shippingSet(++_id, QStringLiteral("Parcels"));
    storeSet(set);
    PrintTask task(set);
    task.endPage = 24;
    PrintRun run(_window.get());
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy failed(&run, &PrintRun::failed);
    QSignalSpy sent(&run, &PrintRun::sectionSent);
    start(run, set, task);
    QTRY_VERIFY_WITH_TIMEOUT(run.isWaitingForRoom(), 60000);
    QCOMPARE(currentLoadingMessage(), I18n::tr(QStringLiteral("printQueueFull")));
    QCOMPARE(_cups->jobCount(), kMaxJobs);
    QCOMPARE(failed.size(), 0);

    QVERIFY(_cups->admin(QStringLiteral("cupsenable"), {OwnCupsServer::queue()}));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
    QCOMPARE(failed.size(), 0);

    // Every section reached the printer once, in order, with its three labels.
    QTRY_COMPARE_WITH_TIMEOUT(_printer->documents.size(), 8, 30000);
    QStringList labels;
    for (const QByteArray &document : std::as_const(_printer->documents)) {
        const QStringList read = labelsOf(document);
        QCOMPARE(read.size(), 3);
        labels << read;
    }
    QStringList expectedLabels;
    for (int label = 1; label <= 24; ++label)
        expectedLabels << QString::number(label);
    QCOMPARE(labels, expectedLabels);
    QCOMPARE(sent.size(), 8);
    // One log row with all 24 labels; the next job starts after them.
    QTRY_COMPARE(sql(QStringLiteral("SELECT count(*), max(copy) FROM table_print_log WHERE temp_id = %1").arg(set.id)),
                 QStringLiteral("1|24"));
    QTRY_COMPARE(set.templates.front().rememberSnStartIndex, 25);
}

// The dialog closed (Escape, its close mark) while a section waits for room: the run stops
// at once, the three sections the queue took are the ones recorded, and nothing more
// reaches the queue.
void TestFullQueue::closingStopsAWaitingRun()
{
    TemplateSet set = shippingSet(++_id, QStringLiteral("Stopped parcels"));
    set.tmCount = 5;
    storeSet(set);
    PrintTask task(set);
    task.endPage = 24;
    PrintRun run(_window.get());
    QSignalSpy cancelled(&run, &PrintRun::cancelled);
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy failed(&run, &PrintRun::failed);
    start(run, set, task);
    QTRY_VERIFY_WITH_TIMEOUT(run.isWaitingForRoom(), 60000);
    run.cancel();
    // Stopped without waiting for the next try.
    QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, PrintRun::kFullQueueRetryMs / 2);
    QCOMPARE(finished.size() + failed.size(), 0);
    QCOMPARE(toasts(), QStringList{I18n::tr(QStringLiteral("printStopped"), {QStringLiteral("9")})});
    QTRY_COMPARE(sql(QStringLiteral("SELECT count(*), max(copy) FROM table_print_log WHERE temp_id = %1").arg(set.id)),
                 QStringLiteral("1|14"));
    QTRY_COMPARE(set.templates.front().rememberSnStartIndex, 10);

    QVERIFY(_cups->admin(QStringLiteral("cupsenable"), {OwnCupsServer::queue()}));
    QTRY_COMPARE_WITH_TIMEOUT(_printer->documents.size(), kMaxJobs, 30000);
    QTest::qWait(2 * PrintRun::kFullQueueRetryMs);
    QCOMPARE(_printer->documents.size(), kMaxJobs);
}

void TestFullQueue::queueThatTakesNoJobsStillFails_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::newRow("queue rejects jobs") << QStringLiteral("cupsreject") << QStringList{OwnCupsServer::queue()};
    QTest::newRow("queue removed") << QStringLiteral("lpadmin") << QStringList{QStringLiteral("-x"), OwnCupsServer::queue()};
}

// Only a full queue is waited for: a queue that takes no jobs fails the run at once.
void TestFullQueue::queueThatTakesNoJobsStillFails()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QVERIFY(_cups->admin(program, args));
    TemplateSet set = shippingSet(++_id, QStringLiteral("Refused parcels"));
    storeSet(set);
    PrintTask task(set);
    task.endPage = 6;
    PrintRun run(_window.get());
    QSignalSpy failed(&run, &PrintRun::failed);
    QSignalSpy sent(&run, &PrintRun::sectionSent);
    start(run, set, task);
    // A run that waited here would never fail.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
    QCOMPARE(sent.size(), 0);
    QCOMPARE(toasts(), QStringList{I18n::tr(QStringLiteral("printFail"))});
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM table_print_log WHERE temp_id = %1").arg(set.id)),
             QStringLiteral("0"));
}

QTEST_MAIN(TestFullQueue)
#include "tst_fullqueue.moc"
