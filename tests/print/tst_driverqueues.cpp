// Labels printed by the application's own run through a CUPS scheduler of the test's own
// (tests/OwnCupsServer.h), to queues made with each label printer's own driver: DYMO
// LabelWriter 450, Brother PT-P700 and QL-570 (ptouch), CUPS' sample Zebra ZPL driver. The
// queue's backend hands the driver's stream to a printer stand-in; the stream is turned back
// into the bitmap the head burns and every code is decoded with two readers against its row:
// zxing-cpp, and zbarimg (dmtxread for Data Matrix, which zbarimg does not read).
//
// VELLOMAR_DRIVER_LABELS sets how many bound labels each driver prints (3 unless set; the
// 200-label run is made by hand).
#include "BarcodeTestUtil.h"
#include "DriverStreams.h"
#include "EnglishTable.h"
#include "OwnCupsServer.h"
#include "PrintFixture.h"

#include "elements/ElCodeSizing.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "print/PrintRun.h"
#include "print/PrinterMedia.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Toast.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <ZXing/ReadBarcode.h>

#include <cups/cups.h>

#include <array>
#include <map>

namespace {

using DriverStreams::Burned;

constexpr int kDotsPerMm = 8; // of the templates, as the editor makes them

int labelCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VELLOMAR_DRIVER_LABELS", &ok);
    return ok && n > 0 ? n : 3;
}

int dots(double mm) { return int(std::lround(mm * kDotsPerMm)); }

// The codes of one spreadsheet row.
struct Row {
    QString code128, ean13, qr, dataMatrix;
};

QString eanOf(int i)
{
    const QString digits = QStringLiteral("590123") + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
    int sum = 0;
    for (int k = 0; k < 12; ++k)
        sum += digits[k].digitValue() * (k % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

Row rowOf(int i)
{
    const QString n = QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0'));
    return {QStringLiteral("VM-") + n, eanOf(i * 7919 % 1000000), QStringLiteral("https://vellomar.example/i/") + n,
            QStringLiteral("LOT") + n};
}

// Where the four codes lie on the label, in millimetres; bars this high.
struct Layout {
    QSizeF label;
    QPointF code128, ean13, qr, dataMatrix;
    double barsMm = 6;
};

// A code bound to a spreadsheet column as an import makes it: a quarter-millimetre module
// (2 dots), its frame fitted to the first row.
TElement boundCode(qint64 id, const QPointF &at, bool twoD, int kind, const QStringList &rows, int column, double barsMm)
{
    TElement e = twoD ? PrintFixture::code2D(id, dots(at.x()), dots(at.y()), 40, 40, kind, rows.front())
                      : PrintFixture::barcode(id, dots(at.x()), dots(at.y()), 200, dots(barsMm), kind, rows.front());
    if (twoD) {
        ElQRCodeStyle style;
        style.qrType = kind;
        style.lineWidth = 2;
        style.excelIndex = column;
        e.style = style.toStyle();
    } else {
        ElBarcodeStyle style;
        style.codeType = kind;
        style.lineWidth = 2;
        style.fontSize = 20;
        style.excelIndex = column;
        e.style = style.toStyle();
    }
    e.sourceType = 1;
    e.contents.clear();
    for (const QString &row : rows)
        e.contents.push_back(Content::fromText(row));
    ScreenUtils::Scope units;
    ScreenUtils::init1MM(kDotsPerMm, 1, kDotsPerMm);
    Result<ElDataPtr> el = ElData::fromElement(e, 1.0, false);
    if (!el)
        return e;
    ElCodeSizing::fitCode(**el, twoD);
    const std::optional<TElement> back = (*el)->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
    return back ? *back : e;
}

TemplateSet boundSet(const Layout &layout, int labels)
{
    QStringList code128, ean13, qr, dataMatrix;
    for (int i = 1; i <= labels; ++i) {
        const Row r = rowOf(i);
        code128 << r.code128;
        ean13 << r.ean13;
        qr << r.qr;
        dataMatrix << r.dataMatrix;
    }
    TemplateSet set = PrintFixture::set(dots(layout.label.width()), dots(layout.label.height()),
                                        {boundCode(1, layout.code128, false, 10, code128, 0, layout.barsMm),
                                         boundCode(2, layout.ean13, false, 16, ean13, 1, layout.barsMm + 2),
                                         boundCode(3, layout.qr, true, 0, qr, 2, 0),
                                         boundCode(4, layout.dataMatrix, true, 2, dataMatrix, 3, 0)},
                                        labels);
    set.name = QStringLiteral("Bound codes");
    return set;
}

QString toastsShown()
{
    QStringList shown;
    for (ToastBox *t : ToastBox::live())
        shown << t->message();
    return shown.join(QLatin1Char('\n'));
}

// What the two readers make of one burned label.
struct Read {
    std::map<QString, QString> zxing; // by format
    QStringList zbar;                 // "TYPE:text"
    QString dmtx;
    QRect dataMatrixAt;
};

// A scanner images a label finer than its printer's dots: each burned dot is read as 2 x 2
// pixels (zbarimg finds no QR code of two-dot modules at one pixel a dot).
QImage scanned(const QImage &burned)
{
    return burned.convertToFormat(QImage::Format_Grayscale8).scaled(burned.size() * 2, Qt::IgnoreAspectRatio,
                                                                     Qt::FastTransformation);
}

// dmtxread's reading of the symbol, and where it found it: the corners it writes to its
// error output as "x,y:x,y:x,y:x,y:".
std::pair<QString, QRect> dmtxRead(const QImage &image)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("label.png"));
    if (!image.save(path))
        return {};
    QProcess dmtx;
    dmtx.start(QStringLiteral("dmtxread"), {QStringLiteral("-N1"), QStringLiteral("--corners"), path});
    if (!dmtx.waitForFinished(60000))
        return {};
    QRect at;
    static const QRegularExpression corners(QStringLiteral("^(\\d+),(\\d+):(\\d+),(\\d+):(\\d+),(\\d+):(\\d+),(\\d+):"),
                                            QRegularExpression::MultilineOption);
    if (const auto m = corners.match(QString::fromUtf8(dmtx.readAllStandardError())); m.hasMatch())
        for (int i = 1; i <= 8; i += 2)
            at |= QRect(m.captured(i).toInt(), m.captured(i + 1).toInt(), 1, 1);
    return {QString::fromUtf8(dmtx.readAllStandardOutput()), at};
}

Read readLabel(const QImage &burned)
{
    Read read;
    const QImage grey = scanned(burned);
    using F = ZXing::BarcodeFormat;
    const auto zxing = [&read](const QImage &image, ZXing::BarcodeFormats formats) {
        ZXing::DecodeHints hints;
        hints.setFormats(formats);
        hints.setTryHarder(true);
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                    int(image.bytesPerLine()));
        const ZXing::Result r = ZXing::ReadBarcode(view, hints);
        if (r.isValid())
            read.zxing[QString::fromStdString(ZXing::ToString(r.format()))] = QString::fromStdString(r.text());
    };
    // One symbology at a time: zxing-cpp 1.4 asserts comparing linear results of several.
    for (const ZXing::BarcodeFormats formats : {ZXing::BarcodeFormats(F::Code128), F::EAN13 | F::UPCA,
                                                ZXing::BarcodeFormats(F::QRCode)})
        zxing(grey, formats);
    read.zbar = BarcodeTestUtil::zbarRead(grey);
    // zxing-cpp 1.4 finds no Data Matrix among other codes: it reads the symbol as a scanner
    // aimed at it sees it, with its quiet zone, where dmtxread found it.
    std::tie(read.dmtx, read.dataMatrixAt) = dmtxRead(grey);
    if (!read.dataMatrixAt.isEmpty()) {
        const int quiet = read.dataMatrixAt.width() / 2;
        zxing(grey.copy(read.dataMatrixAt.adjusted(-quiet, -quiet, quiet, quiet).intersected(grey.rect())),
              ZXing::BarcodeFormats(F::DataMatrix));
    }
    return read;
}

} // namespace

Q_DECLARE_METATYPE(Layout)

class TestDriverQueues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyRoadAsksForThePageItSends_data();
    void everyRoadAsksForThePageItSends();
    void boundLabelsScanWithBothReaders_data();
    void boundLabelsScanWithBothReaders();
    void quarterMillimetreModulesBurnWholeDots_data();
    void quarterMillimetreModulesBurnWholeDots();
    void queueWithoutSizeOfItsOwnRefusesTheLabel();
    void inkInTheUnprintedEdgeIsNamed_data();
    void inkInTheUnprintedEdgeIsNamed();

private:
    struct Job {
        QString failure;
        QString told;
        std::vector<Burned> labels;
        int documents = 0;
    };
    // Prints the set with the application's run to a queue of the driver, in PDF mode unless
    // dotsPerMm is given for pictures; held: to a queue that holds its jobs unprinted.
    Job print(const QString &driver, TemplateSet &set, int rotation = 0, int pictureDotsPerMm = 0, bool held = false);
    QString queueOf(const QString &driver, bool held = false);

    std::unique_ptr<OwnCupsServer> _cups;
    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<TemplateDbHelper> _db;
    std::unique_ptr<QWidget> _window;
    std::unique_ptr<PrinterStandIn> _printer;
    std::map<QString, QString> _queues;
};

void TestDriverQueues::initTestCase()
{
    QVERIFY(useEnglishTable());
    _cups = std::make_unique<OwnCupsServer>(0);
    if (!_cups->ready())
        SKIP_WITHOUT_CUPS(_cups->whyNot());
    // Before the first CUPS call of the process: each thread reads it once.
    qputenv("CUPS_SERVER", _cups->server().toUtf8());
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_dir->filePath(QStringLiteral("prefs"))).ok());
    _db = std::make_unique<TemplateDbHelper>(_dir->filePath(QStringLiteral("library.db")));
    _db->opened().waitForFinished();
    _printer = std::make_unique<PrinterStandIn>();
    _window = std::make_unique<QWidget>();
    _window->resize(900, 600);
    _window->show();
    setToastContext(_window.get());
}

void TestDriverQueues::init()
{
    ToastBox::dismissAll();
    _printer->documents.clear();
}

void TestDriverQueues::cleanup() { QVERIFY(!currentLoadingLayer()); }

QString TestDriverQueues::queueOf(const QString &driver, bool held)
{
    const QString key = driver + (held ? QStringLiteral("-held") : QString());
    if (auto it = _queues.find(key); it != _queues.end())
        return it->second;
    const QString ppd = DriverStreams::ppdOf(driver, _dir->path());
    if (ppd.isEmpty())
        return {};
    QString name = key;
    name.remove(QLatin1Char('-'));
    QString failure;
    if (!_cups->addQueue(name, ppd, _printer->uri(), &failure) ||
        (held && !_cups->admin(QStringLiteral("cupsdisable"), {name}, &failure))) {
        qWarning("%s", qPrintable(failure));
        return {};
    }
    return _queues[key] = name;
}

TestDriverQueues::Job TestDriverQueues::print(const QString &driver, TemplateSet &set, int rotation,
                                              int pictureDotsPerMm, bool held)
{
    Job job;
    const QString queue = queueOf(driver, held);
    if (queue.isEmpty()) {
        job.failure = QStringLiteral("no queue of the driver ") + driver;
        return job;
    }
    PrintTask task(set);
    task.rotation = rotation;
    task.startPage = 1;
    task.endPage = task.pageCount;
    PrintRun run(_window.get());
    run.setLibrary(_db.get());
    PrintRunParams p;
    p.tempSet = &set;
    p.task = &task;
    p.printerId = queue;
    p.printerName = queue;
    p.printMode = pictureDotsPerMm > 0 ? PrintMode::Picture : PrintMode::PDF;
    p.dotsPerMm = pictureDotsPerMm > 0 ? pictureDotsPerMm : 8;
    p.dpi = p.dotsPerMm == 8 ? 203 : 300;
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy failed(&run, &PrintRun::failed);
    run.start(p);
    if (!QTest::qWaitFor([&] { return failed.size() + finished.size() > 0; }, 120000))
        job.failure = QStringLiteral("the run did not answer");
    job.told = toastsShown();
    if (finished.isEmpty()) {
        if (job.failure.isEmpty())
            job.failure = failed.isEmpty() ? QStringLiteral("no answer") : failed.front().front().toString();
        return job;
    }
    if (held)
        return job;
    // The driver's filters work after the scheduler took the job.
    if (!QTest::qWaitFor([this] { return !_printer->documents.isEmpty(); }, 300000)) {
        job.failure = QStringLiteral("the printer got nothing: ") + _cups->log();
        return job;
    }
    job.documents = int(_printer->documents.size());
    for (const QByteArray &document : std::as_const(_printer->documents))
        for (Burned &label : DriverStreams::burned(driver, document))
            job.labels.push_back(std::move(label));
    return job;
}

// Every road a label's size takes to the queue, in both modes, at every rotation, on a stock
// and on a size of its own: the size the queue is asked for is the page the job holds, in
// whole points, as the filters take it, with no scaling; a stock only when it lies within
// 1 mm of the label. The scheduler holds the jobs, whose attributes and files are read back.
void TestDriverQueues::everyRoadAsksForThePageItSends_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QSizeF>("labelMm");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<int>("pictureDotsPerMm"); // 0: PDF mode
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<QSizeF>("points");
    QTest::newRow("LabelWriter stock 57 x 32 mm, PDF") << "lw450" << QSizeF(57, 32) << 0 << 0 << "w162h90" << QSizeF(162, 90);
    QTest::newRow("LabelWriter stock 57 x 32 mm, picture at 203")
        << "lw450" << QSizeF(57, 32) << 0 << 8 << "w162h90" << QSizeF(162, 90);
    QTest::newRow("LabelWriter 50 x 30 mm of its own, PDF") << "lw450" << QSizeF(50, 30) << 0 << 0 << "Custom.142x85"
                                                           << QSizeF(142, 85);
    QTest::newRow("LabelWriter 50 x 30 mm, PDF, rotation 90") << "lw450" << QSizeF(50, 30) << 90 << 0 << "Custom.85x142"
                                                             << QSizeF(85, 142);
    QTest::newRow("LabelWriter 50 x 30 mm, picture at 300, rotation 180")
        << "lw450" << QSizeF(50, 30) << 180 << 12 << "Custom.142x85" << QSizeF(142, 85);
    QTest::newRow("LabelWriter 50 x 30 mm, PDF, rotation 270") << "lw450" << QSizeF(50, 30) << 270 << 0 << "Custom.85x142"
                                                              << QSizeF(85, 142);
    QTest::newRow("QL-570 62 x 150 mm on the roll, picture at 300")
        << "ql570" << QSizeF(62, 150) << 0 << 12 << "Custom.176x425" << QSizeF(176, 425);
    QTest::newRow("QL-570 62 x 100 mm die-cut stock, PDF") << "ql570" << QSizeF(62, 100) << 0 << 0 << "62x100mm"
                                                          << QSizeF(176, 283);
    // CUPS would put it on the 63.5 x 25.4 mm stock, 1.5 mm off, as it matches within 1.76 mm.
    QTest::newRow("Zebra 65 x 26 mm, 1.5 mm off its 2.5 x 1 in stock: its own size")
        << "zebra" << QSizeF(65, 26) << 0 << 0 << "Custom.184x74" << QSizeF(184, 74);
    QTest::newRow("Zebra 80 x 50 mm goes turned onto its 50 x 80 mm stock, picture at 203")
        << "zebra" << QSizeF(80, 50) << 0 << 8 << "w142h227" << QSizeF(142, 227);
    QTest::newRow("PT-P700 60 x 12 mm goes turned along the tape") << "pt-p700" << QSizeF(60, 12) << 0 << 0
                                                                   << "Custom.34x170" << QSizeF(34, 170);
}

void TestDriverQueues::everyRoadAsksForThePageItSends()
{
    QFETCH(QString, driver);
    QFETCH(QSizeF, labelMm);
    QFETCH(int, rotation);
    QFETCH(int, pictureDotsPerMm);
    QFETCH(QString, pageSize);
    QFETCH(QSizeF, points);
    const int w = dots(labelMm.width()), h = dots(labelMm.height());
    TemplateSet set = PrintFixture::set(w, h, {PrintFixture::shape(1, 8, 8, w - 16, h - 16, 0, false)});
    const Job job = print(driver, set, rotation, pictureDotsPerMm, true);
    if (job.failure.startsWith(QStringLiteral("no queue")))
        QSKIP("the driver package is missing (printer-driver-dymo, printer-driver-ptouch, cups-ppdc)");
    QVERIFY2(job.failure.isEmpty(), qPrintable(job.failure));
    // The newest job of the queue as the scheduler holds it.
    const QString queue = queueOf(driver, true);
    const QByteArray uri = "ipp://localhost/printers/" + queue.toUtf8();
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-id");
    ipp_t *answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QVERIFY2(answer, cupsLastErrorString());
    int id = 0;
    for (ipp_attribute_t *a = ippFindAttribute(answer, "job-id", IPP_TAG_INTEGER); a;
         a = ippFindNextAttribute(answer, "job-id", IPP_TAG_INTEGER))
        id = std::max(id, ippGetInteger(a, 0));
    ippDelete(answer);
    request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.constData());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QVERIFY2(answer, cupsLastErrorString());
    std::map<QString, QString> attributes;
    for (ipp_attribute_t *a = ippFirstAttribute(answer); a; a = ippNextAttribute(answer)) {
        if (!ippGetName(a))
            continue;
        char value[256] = {};
        ippAttributeString(a, value, sizeof(value));
        attributes[QString::fromUtf8(ippGetName(a))] = QString::fromUtf8(value);
    }
    ippDelete(answer);
    QVERIFY(id > 0);
    QCOMPARE(attributes[QStringLiteral("PageSize")], pageSize);
    QCOMPARE(attributes[QStringLiteral("print-scaling")], QStringLiteral("none"));
    QVERIFY2(!attributes.count(QStringLiteral("media")), qPrintable(attributes[QStringLiteral("media")]));
    // The job's document as poppler reads it.
    bool ok = false;
    const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {_cups->jobFile(id)}, &ok);
    QVERIFY(ok);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QCOMPARE(QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()), points);
}

// Bound labels in PDF mode: one burned label a row, and every code read right by both
// readers; a wrong value from either fails as much as a code not read.
void TestDriverQueues::boundLabelsScanWithBothReaders_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<Layout>("layout");
    const Layout stock{QSizeF(57, 32), QPointF(2.5, 2.5), QPointF(2.5, 12), QPointF(44, 2.5), QPointF(46, 21), 6};
    // 18 mm tape, as wide as the head's 128 dots.
    const Layout tape{QSizeF(72, 18), QPointF(2, 1), QPointF(38, 1), QPointF(2, 8), QPointF(11, 9.5), 5.5};
    const Layout shelf{QSizeF(60, 40), QPointF(3, 3), QPointF(3, 14), QPointF(42, 3), QPointF(44, 26), 7};
    const Layout roll{QSizeF(62, 150), QPointF(5, 6), QPointF(5, 30), QPointF(5, 60), QPointF(5, 100), 10};
    QTest::newRow("LabelWriter 450, its 57 x 32 mm stock") << "lw450" << stock;
    QTest::newRow("PT-P700, 18 mm tape, turned to go along it") << "pt-p700" << tape;
    QTest::newRow("Zebra ZPL, 60 x 40 mm of its own") << "zebra" << shelf;
    QTest::newRow("QL-570, 62 x 150 mm on the 62 mm roll") << "ql570" << roll;
}

void TestDriverQueues::boundLabelsScanWithBothReaders()
{
    QFETCH(QString, driver);
    QFETCH(Layout, layout);
    const int n = labelCount();
    TemplateSet set = boundSet(layout, n);
    const Job job = print(driver, set);
    if (job.failure.startsWith(QStringLiteral("no queue")))
        QSKIP("the driver package is missing (printer-driver-dymo, printer-driver-ptouch, cups-ppdc)");
    QVERIFY2(job.failure.isEmpty(), qPrintable(job.failure));
    QCOMPARE(int(job.labels.size()), n);
    // Readers by symbology: right, not read, wrong.
    std::map<QString, std::array<int, 3>> tally;
    QStringList wrong;
    const auto count = [&](const QString &reader, bool found, bool right, const QString &got, int label) {
        std::array<int, 3> &t = tally[reader];
        ++t[right ? 0 : found ? 2 : 1];
        if (found && !right && wrong.size() < 10)
            wrong << QStringLiteral("label %1, %2 read %3").arg(label).arg(reader, got);
    };
    for (int i = 0; i < n; ++i) {
        const Row r = rowOf(i + 1);
        const Read read = readLabel(job.labels[size_t(i)].image);
        const std::pair<const char *, QString> zxing[] = {
            {"Code128", r.code128}, {"EAN-13", r.ean13}, {"QRCode", r.qr}, {"DataMatrix", r.dataMatrix}};
        for (const auto &[format, expected] : zxing) {
            const auto it = read.zxing.find(QString::fromLatin1(format));
            count(QStringLiteral("zxing ") + QString::fromLatin1(format), it != read.zxing.end(),
                  it != read.zxing.end() && it->second == expected, it != read.zxing.end() ? it->second : QString(), i + 1);
        }
        // A symbol of a kind not on the label (a UPC-A read off the EAN-13) is wrong too.
        for (const auto &[format, text] : read.zxing)
            if (std::none_of(std::begin(zxing), std::end(zxing), [&](const auto &z) { return format == QLatin1String(z.first); }))
                count(QStringLiteral("zxing ") + format, true, false, text, i + 1);
        const std::pair<const char *, QString> zbar[] = {
            {"CODE-128", r.code128}, {"EAN-13", r.ean13}, {"QR-Code", r.qr}};
        for (const auto &[type, expected] : zbar) {
            const QString want = QString::fromLatin1(type) + QLatin1Char(':') + expected;
            QStringList ofType;
            for (const QString &line : read.zbar)
                if (line.startsWith(QString::fromLatin1(type) + QLatin1Char(':')))
                    ofType << line;
            count(QStringLiteral("zbarimg ") + QString::fromLatin1(type), !ofType.isEmpty(),
                  ofType == QStringList{want}, ofType.join(QLatin1Char('|')), i + 1);
        }
        for (const QString &line : read.zbar)
            if (std::none_of(std::begin(zbar), std::end(zbar), [&](const auto &z) { return line.startsWith(QLatin1String(z.first)); }))
                count(QStringLiteral("zbarimg other"), true, false, line, i + 1);
        count(QStringLiteral("dmtxread DataMatrix"), !read.dmtx.isEmpty(), read.dmtx == r.dataMatrix, read.dmtx, i + 1);
    }
    QStringList figures;
    bool allRight = true;
    for (const auto &[reader, t] : tally) {
        figures << QStringLiteral("%1: %2 of %3 right, %4 not read, %5 wrong").arg(reader).arg(t[0]).arg(n).arg(t[1]).arg(t[2]);
        allRight = allRight && t[0] == n && t[1] == 0 && t[2] == 0;
    }
    qInfo("%s", qPrintable(driver + QStringLiteral(": ") + figures.join(QStringLiteral("; "))));
    QVERIFY2(allRight, qPrintable(figures.join(QLatin1Char('\n')) + QLatin1Char('\n') + wrong.join(QLatin1Char('\n'))));
}

// The page the queue is asked for is the page sent, to the point: no filter scales it, so a
// quarter-millimetre module burns as the printer's nearest whole dots, 3 at 300 dpi and 2 at
// 203 and 180, every bar and space a whole number of them, none a dot wider.
void TestDriverQueues::quarterMillimetreModulesBurnWholeDots_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<int>("module");
    QTest::newRow("LabelWriter 450 at 300 dpi") << "lw450" << 3;
    QTest::newRow("QL-570 at 300 dpi") << "ql570" << 3;
    QTest::newRow("Zebra ZPL at 203 dpi") << "zebra" << 2;
    QTest::newRow("PT-P700 at 180 dpi") << "pt-p700" << 2;
}

void TestDriverQueues::quarterMillimetreModulesBurnWholeDots()
{
    QFETCH(QString, driver);
    QFETCH(int, module);
    // A Code 128 alone, in the middle of a label the head prints whole.
    const bool tape = driver == QStringLiteral("pt-p700");
    const QSizeF label = tape ? QSizeF(60, 12) : QSizeF(60, 24);
    TemplateSet set = PrintFixture::set(dots(label.width()), dots(label.height()),
                                        {boundCode(1, QPointF(8, tape ? 3 : 8), false, 10, {QStringLiteral("VM84-0042")}, 0, 6)});
    const Job job = print(driver, set);
    if (job.failure.startsWith(QStringLiteral("no queue")))
        QSKIP("the driver package is missing (printer-driver-dymo, printer-driver-ptouch, cups-ppdc)");
    QVERIFY2(job.failure.isEmpty(), qPrintable(job.failure));
    QCOMPARE(int(job.labels.size()), 1);
    // Turned when the printer takes the label only turned (a stock of the LabelWriter's).
    QImage burned = job.labels.front().image;
    const PrinterMedia media = PrinterMedia::fromPpd(DriverStreams::readAll(DriverStreams::ppdOf(driver, _dir->path())));
    if (media.fit(label) == PrinterMedia::Fit::turned)
        burned = burned.transformed(QTransform().rotate(-90));
    QCOMPARE(BarcodeTestUtil::zxingRead(scanned(burned), ZXing::BarcodeFormat::Code128).text, QStringLiteral("VM84-0042"));
    // The runs from the first dark dot to the last on the rows across the bars: the row
    // most rows are the same as (the caption's rows differ from each other).
    std::map<std::vector<int>, int> rows;
    for (int y = 0; y < burned.height(); ++y) {
        std::vector<int> here;
        const uchar *line = burned.constScanLine(y);
        int x = 0;
        while (x < burned.width() && line[x] >= 128)
            ++x;
        while (x < burned.width()) {
            const bool ink = line[x] < 128;
            int n = 0;
            while (x < burned.width() && (line[x] < 128) == ink)
                ++x, ++n;
            if (x < burned.width() || ink)
                here.push_back(n);
        }
        if (here.size() > 20)
            ++rows[here];
    }
    QVERIFY(!rows.empty());
    const std::vector<int> runs =
        std::max_element(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.second < b.second; })->first;
    QVERIFY(runs.size() > 20);
    const int narrowest = *std::min_element(runs.begin(), runs.end());
    QStringList shown;
    for (size_t i = 0; i < std::min<size_t>(runs.size(), 16); ++i)
        shown << QString::number(runs[i]);
    QVERIFY2(narrowest == module && std::all_of(runs.begin(), runs.end(), [module](int r) { return r % module == 0; }),
             qPrintable(QStringLiteral("runs %1 …").arg(shown.join(QLatin1Char(' ')))));
}

// A queue whose driver offers neither a size of the job's own nor a stock near the label
// (the PT-P300BT's description names only Letter, Legal and A4): the run says so and sends
// nothing, where the driver would print the label turned and centred on a sheet of its own.
void TestDriverQueues::queueWithoutSizeOfItsOwnRefusesTheLabel()
{
    TemplateSet set = PrintFixture::set(480, 96, {PrintFixture::shape(1, 4, 4, 472, 88, 0, false)});
    const Job job = print(QStringLiteral("pt-p300bt"), set);
    if (job.failure.startsWith(QStringLiteral("no queue")))
        QSKIP("printer-driver-ptouch is missing");
    QVERIFY(!job.failure.isEmpty());
    QVERIFY2(job.told.contains(I18n::tr(QStringLiteral("printNoPageSize"),
                                        {QStringLiteral("ptp300bt"), QStringLiteral("60.0"), QStringLiteral("12.0")})),
             qPrintable(job.told));
    QTest::qWait(500);
    QCOMPARE(_printer->documents.size(), 0);
}

// The QL-570 leaves 1.5 mm of each side of its roll and 3 mm of each end of a label
// unprinted: a code reaching into them is named with the edge and the margin before the job
// goes out, as the user designed the label (a turned label's left edge runs along the roll's
// end), and a label clear of them is printed without a word.
void TestDriverQueues::inkInTheUnprintedEdgeIsNamed_data()
{
    QTest::addColumn<double>("x"); // mm, the code's left edge
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QString>("margin");
    QTest::newRow("0.5 mm from the left at rotation 0: 1.0 mm into 1.5 mm") << 0.5 << 0 << "1.0 mm into the 1.5";
    QTest::newRow("0.5 mm from the left, turned: 2.5 mm into 3.0 mm") << 0.5 << 90 << "2.5 mm into the 3.0";
    QTest::newRow("4 mm from the left: nothing said") << 4.0 << 0 << "";
}

void TestDriverQueues::inkInTheUnprintedEdgeIsNamed()
{
    QFETCH(double, x);
    QFETCH(int, rotation);
    QFETCH(QString, margin);
    TemplateSet set = PrintFixture::set(dots(50), dots(30),
                                        {boundCode(1, QPointF(x, 8), false, 10, {QStringLiteral("EDGE-42")}, 0, 10)});
    const Job job = print(QStringLiteral("ql570"), set, rotation);
    if (job.failure.startsWith(QStringLiteral("no queue")))
        QSKIP("printer-driver-ptouch is missing");
    QVERIFY2(job.failure.isEmpty(), qPrintable(job.failure));
    QCOMPARE(int(job.labels.size()), 1);
    const QString named = I18n::tr(QStringLiteral("elBarcode")) + QStringLiteral(" \u201CEDGE-42\u201D");
    if (margin.isEmpty()) {
        QVERIFY2(!job.told.contains(named), qPrintable(job.told));
        return;
    }
    QVERIFY2(job.told.contains(named) && job.told.contains(margin) &&
                 job.told.contains(I18n::tr(QStringLiteral("printEdgeLeft"))) && job.told.contains(QStringLiteral("ql570")),
             qPrintable(job.told));
}

QTEST_MAIN(TestDriverQueues)
#include "tst_driverqueues.moc"
