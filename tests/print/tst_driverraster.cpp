// Jobs through the CUPS drivers of label printers: the run's own job PDF goes through
// cupsfilter with the driver's PPD to the CUPS raster the driver's last filter turns into
// the printer's language. The raster is read back, its codes decoded with zxing-cpp and
// zbarimg, and the label's frame found: whole, and across no more than the printer's head.
#include "DriverStreams.h"
#include "EnglishTable.h"
#include "PrintFixture.h"
#include "BarcodeTestUtil.h"

#include "elements/ElCodeSizing.h"
#include "model/ElBarcodeStyle.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "print/PrintRender.h"
#include "print/PrintRun.h"
#include "print/PrinterMedia.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <cups/cups.h>

#include <unistd.h>

#include <cmath>
#include <map>

namespace {

using F = ZXing::BarcodeFormat;

using DriverStreams::RasterPage;
using DriverStreams::readAll;
using DriverStreams::readRaster;

// One driver's PPD, made once for the test.
QString ppdOf(const QString &key, QTemporaryDir &dir)
{
    static std::map<QString, QString> made;
    if (auto it = made.find(key); it != made.end())
        return it->second;
    return made[key] = DriverStreams::ppdOf(key, dir.path());
}

// A queue of one driver: its PPD says what the run learns of the printer, and a job's PDF
// is kept with the page size it was sent with.
class DriverQueue : public PrintService {
public:
    explicit DriverQueue(QString ppd, QString keep) : _ppd(std::move(ppd)), _keep(std::move(keep)) {}
    QSizeF sentSize;
    int jobs = 0;

    bool directPrint(const QString &path, const QString &, const QString &, const QSizeF &size) override
    {
        ++jobs;
        sentSize = size;
        QFile::remove(_keep);
        return QFile::copy(path, _keep);
    }
    std::optional<QString> systemPrintDialog(QWidget *, const QString &) override { return std::nullopt; }
    PrinterMedia media(const QString &) override { return PrinterMedia::fromPpd(readAll(_ppd)); }

private:
    QString _ppd, _keep;
};

// The label's frame: a rectangle drawn inset dots inside its edge.
TElement frame(int w, int h, int inset = 4)
{
    return PrintFixture::shape(90, inset, inset, w - 2 * inset, h - 2 * inset, 0, false);
}

// A 1D code whose frame holds its symbol exactly, as the editor sizes it.
TElement fittedCode(qint64 id, int x, int y, int h, int codeType, const QString &content, double lineWidth)
{
    TElement e = PrintFixture::barcode(id, x, y, 200, h, codeType, content);
    ElBarcodeStyle style;
    style.codeType = codeType;
    style.lineWidth = lineWidth;
    style.fontSize = 20;
    e.style = style.toStyle();
    ScreenUtils::Scope units;
    ScreenUtils::init1MM(8, 1, 8);
    Result<ElDataPtr> el = ElData::fromElement(e, 1.0, false);
    if (!el)
        return e;
    ElCodeSizing::fitCode(**el);
    const std::optional<TElement> back = (*el)->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
    return back ? *back : e;
}

// The box of the dark pixels, in pixels.
QRect inkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] < 128)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The leftmost and rightmost dark pixel of a row between two columns.
std::pair<int, int> inkAcross(const QImage &image, int y, int from, int to)
{
    int first = -1, last = -1;
    const uchar *line = image.constScanLine(y);
    for (int x = std::max(0, from); x < std::min(image.width(), to); ++x)
        if (line[x] < 128) {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last};
}

// A CUPS program by the path where it was found: cupsfilter, cupsd and lpadmin live in sbin,
// which a user's PATH lacks.
QString cupsProgram(const QString &program)
{
    return QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/bin")});
}

QString toastsShown()
{
    QStringList shown;
    for (ToastBox *t : ToastBox::live())
        shown << t->message();
    return shown.join(QLatin1Char('\n'));
}

} // namespace

class TestDriverRaster : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void mediaOfTheDrivers_data();
    void mediaOfTheDrivers();
    void labelsPrintWholeAndScan_data();
    void labelsPrintWholeAndScan();
    void tooWideEitherWayIsRefused();
    void codesThatCannotKeepTheirSizeAreNamed_data();
    void codesThatCannotKeepTheirSizeAreNamed();
    void theQueueDefaultsGoWithTheJob();

private:
    struct Printed {
        QString failure;
        QSizeF sentMm;
        std::vector<RasterPage> pages;
    };
    Printed printThrough(const QString &ppd, TemplateSet &set, PrintMode mode, int dotsPerMm, QString *toastText = nullptr);

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<QWidget> _window;
};

void TestDriverRaster::initTestCase()
{
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(useEnglishTable());
    _window = std::make_unique<QWidget>();
    _window->resize(800, 600);
    _window->show();
    setToastContext(_window.get());
    if (cupsProgram(QStringLiteral("cupsfilter")).isEmpty())
        QSKIP("cupsfilter is missing (cups)");
}

void TestDriverRaster::cleanup() { QVERIFY(!currentLoadingLayer()); }

// What the run learns from each driver's description: the resolution it prints at and the
// widest it prints across its head.
void TestDriverRaster::mediaOfTheDrivers_data()
{
    QTest::addColumn<QString>("ppd");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<QSizeF>("label");
    QTest::addColumn<int>("fit");
    using Fit = PrinterMedia::Fit;
    QTest::newRow("PT-P700 tape: 60 x 12 mm only turned") << "pt-p700" << 180 << 24.0 << QSizeF(60, 12) << int(Fit::turned);
    QTest::newRow("PT-P900W tape at 360 dpi: 12 x 60 mm as it is")
        << "pt-p900w" << 360 << 36.0 << QSizeF(12, 60) << int(Fit::asIs);
    // The roll's width bounds a size of the job's own, not the printable area of a stock.
    QTest::newRow("QL-570 62 mm roll: 62 x 150 mm as it is") << "ql570" << 300 << 62.09 << QSizeF(62, 150) << int(Fit::asIs);
    QTest::newRow("QL-570 62 mm roll: 60 x 12 mm as it is") << "ql570" << 300 << 62.09 << QSizeF(60, 12) << int(Fit::asIs);
    QTest::newRow("LabelWriter 450: 89 x 36 mm stock lies turned") << "lw450" << 300 << 56.9 << QSizeF(89, 36) << int(Fit::turned);
    QTest::newRow("LabelWriter 450: 57 x 32 mm stock as it is") << "lw450" << 300 << 56.9 << QSizeF(57, 32) << int(Fit::asIs);
    QTest::newRow("LabelWriter 450: 28 x 89 mm stock as it is") << "lw450" << 300 << 56.9 << QSizeF(28, 89) << int(Fit::asIs);
    QTest::newRow("LabelWriter 450: 100 x 70 mm fits neither way") << "lw450" << 300 << 56.9 << QSizeF(100, 70) << int(Fit::tooWide);
    QTest::newRow("Zebra ZPL sample at 203 dpi: 100 x 150 mm as it is")
        << "zebra" << 203 << 203.2 << QSizeF(100, 150) << int(Fit::asIs);
}

void TestDriverRaster::mediaOfTheDrivers()
{
    QFETCH(QString, ppd);
    QFETCH(int, dpi);
    QFETCH(double, widthMm);
    QFETCH(QSizeF, label);
    QFETCH(int, fit);
    const QString path = ppdOf(ppd, *_dir);
    if (path.isEmpty())
        QSKIP("the driver package is missing (printer-driver-dymo, printer-driver-ptouch, cups-ppdc)");
    const PrinterMedia media = PrinterMedia::fromPpd(readAll(path));
    QCOMPARE(media.dpi, dpi);
    QVERIFY2(std::abs(media.widestMm() - widthMm) < 0.1, qPrintable(QString::number(media.widestMm())));
    QCOMPARE(int(media.fit(label)), fit);
}

TestDriverRaster::Printed TestDriverRaster::printThrough(const QString &ppd, TemplateSet &set, PrintMode mode,
                                                         int dotsPerMm, QString *toastText)
{
    Printed printed;
    const QString pdf = _dir->filePath(QStringLiteral("job.pdf"));
    QFile::remove(pdf);
    PrintTask task(set);
    PrintRun run(_window.get());
    auto queue = std::make_unique<DriverQueue>(ppd, pdf);
    DriverQueue *sent = queue.get();
    run.setPrintService(std::move(queue));
    PrintRunParams p;
    p.tempSet = &set;
    p.task = &task;
    p.printerId = QStringLiteral("LabelQueue");
    p.printerName = QStringLiteral("LabelQueue");
    p.printMode = mode;
    p.dotsPerMm = dotsPerMm;
    p.dpi = dotsPerMm == 8 ? 203 : 300;
    run.setLibrary(nullptr);
    QSignalSpy finished(&run, &PrintRun::finished);
    QSignalSpy failed(&run, &PrintRun::failed);
    ToastBox::dismissAll();
    run.start(p);
    if (!QTest::qWaitFor([&] { return failed.size() + finished.size() > 0; }, 60000))
        printed.failure = QStringLiteral("no answer");
    if (finished.isEmpty()) {
        printed.failure = failed.isEmpty() ? QStringLiteral("no answer") : failed.front().front().toString();
        if (toastText)
            *toastText = toastsShown();
        return printed;
    }
    if (toastText)
        *toastText = toastsShown();
    printed.sentMm = sent->sentSize / PrintRender::kPointsPerMm;
    // The size the run asks the queue for: exactly its page.
    const QString size = QStringLiteral("PageSize=") + PrinterMedia::fromPpd(readAll(ppd)).pageSizeFor(sent->sentSize);
    QProcess filter;
    filter.start(cupsProgram(QStringLiteral("cupsfilter")),
                 {QStringLiteral("-p"), ppd, QStringLiteral("-m"), QStringLiteral("application/vnd.cups-raster"),
                  QStringLiteral("-o"), size, QStringLiteral("-o"), QStringLiteral("print-scaling=none"), pdf});
    if (!filter.waitForFinished(120000) || filter.exitCode() != 0) {
        printed.failure = QStringLiteral("cupsfilter: ") + QString::fromUtf8(filter.readAllStandardError()).right(600);
        return printed;
    }
    printed.pages = readRaster(filter.readAllStandardOutput());
    if (printed.pages.empty())
        printed.failure = QStringLiteral("no raster pages");
    return printed;
}

// Each driver's raster: one page a label, no wider than the head, the label's frame whole,
// and every code read by both decoders.
void TestDriverRaster::labelsPrintWholeAndScan_data()
{
    QTest::addColumn<QString>("ppd");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dotsPerMm");
    QTest::addColumn<QSize>("labelMm");
    QTest::addColumn<double>("headMm");
    QTest::addColumn<bool>("withEan");
    QTest::addColumn<double>("module"); // of the Code 128, in dots of 0.125 mm
    QTest::addColumn<int>("inset");     // of the frame, in those dots
    const int picture = int(PrintMode::Picture), pdf = int(PrintMode::PDF);
    // The QL-570 leaves 1.5 mm of each side and 3 mm of each end unprinted.
    QTest::newRow("60 x 12 mm on the PT-P700 at rotation 0 goes turned, whole")
        << "pt-p700" << picture << 8 << QSize(60, 12) << 24.0 << false << 2.0 << 4;
    QTest::newRow("60 x 20 mm vector on the QL-570's 62 mm roll goes as it is, whole")
        << "ql570" << pdf << 8 << QSize(60, 20) << 62.1 << false << 2.0 << 28;
    // 0.125 mm modules: 1.48 dots at 300 dpi, 1.77 at 360, 1 at 203.
    QTest::newRow("vector Code 128 and EAN-13 on the LabelWriter 450 at 300 dpi")
        << "lw450" << pdf << 8 << QSize(50, 30) << 56.9 << true << 1.0 << 4;
    QTest::newRow("vector Code 128 and EAN-13 on the PT-P900W at 360 dpi")
        << "pt-p900w" << pdf << 8 << QSize(30, 36) << 36.0 << true << 1.0 << 4;
    QTest::newRow("vector Code 128 and EAN-13 on the Zebra ZPL sample at 203 dpi")
        << "zebra" << pdf << 8 << QSize(50, 30) << 210.0 << true << 1.0 << 4;
    // 0.375 mm modules are 4.5 dots of the picture at "300": 5 would pass the frame.
    QTest::newRow("picture mode at 300 on the LabelWriter 450 keeps the codes in their frames")
        << "lw450" << picture << 12 << QSize(50, 30) << 56.9 << true << 3.0 << 4;
}

void TestDriverRaster::labelsPrintWholeAndScan()
{
    QFETCH(QString, ppd);
    QFETCH(int, mode);
    QFETCH(int, dotsPerMm);
    QFETCH(QSize, labelMm);
    QFETCH(double, headMm);
    QFETCH(bool, withEan);
    QFETCH(double, module);
    QFETCH(int, inset);
    const QString path = ppdOf(ppd, *_dir);
    if (path.isEmpty())
        QSKIP("the driver package is missing (printer-driver-dymo, printer-driver-ptouch, cups-ppdc)");
    const int w = labelMm.width() * 8, h = labelMm.height() * 8;
    const QString code128 = QStringLiteral("VM84-2026");
    const QString ean = QStringLiteral("5901234123457");
    std::vector<TElement> elements = {frame(w, h, inset)};
    QRectF code128Mm, eanMm;
    if (labelMm.width() == 60) {
        elements.push_back(fittedCode(1, inset + 20, inset + 12, h - 2 * inset - 24, 10, code128, module));
    } else {
        elements.push_back(fittedCode(1, 24, 24, 80, 10, code128, module));
        if (withEan)
            elements.push_back(fittedCode(2, 24, 128, 88, 16, ean, 2));
    }
    const auto mmBox = [](const TElement &e) { return QRectF(e.startX / 8.0, e.startY / 8.0, e.width / 8.0, e.height / 8.0); };
    code128Mm = mmBox(elements[1]);
    if (elements.size() > 2)
        eanMm = mmBox(elements[2]);
    TemplateSet set = PrintFixture::set(w, h, elements);
    set.name = QStringLiteral("Driver label");
    const Printed printed = printThrough(path, set, PrintMode(mode), dotsPerMm);
    QVERIFY2(printed.failure.isEmpty(), qPrintable(printed.failure));
    QCOMPARE(int(printed.pages.size()), 1);
    const RasterPage &page = printed.pages.front();
    QVERIFY(page.dpi > 0);
    const double dotsPerMmOut = page.dpi / 25.4;
    const double across = page.image.width() / dotsPerMmOut;
    QVERIFY2(across <= headMm + 0.3, qPrintable(QStringLiteral("%1 mm across a %2 mm head").arg(across).arg(headMm)));
    // The frame, 0.5 mm inside the label, is found whole: turned when the label went turned.
    const bool turned = printed.sentMm.width() < printed.sentMm.height() - 0.5 &&
                        labelMm.width() > labelMm.height();
    // Codes may grow past it onto the label, to the printer's nearest dots.
    const QSizeF frameMm(labelMm.width() - inset / 4.0, labelMm.height() - inset / 4.0);
    const QSizeF expected = turned ? frameMm.transposed() : frameMm;
    const QSizeF label = turned ? QSizeF(labelMm).transposed() : QSizeF(labelMm);
    const QRect ink = inkBox(page.image);
    const QSizeF inkMm(ink.width() / dotsPerMmOut, ink.height() / dotsPerMmOut);
    QVERIFY2(inkMm.width() > expected.width() - 0.4 && inkMm.height() > expected.height() - 0.4 &&
                 inkMm.width() < label.width() + 0.1 && inkMm.height() < label.height() + 0.1,
             qPrintable(QStringLiteral("ink %1 x %2 mm, the frame %3 x %4").arg(inkMm.width()).arg(inkMm.height())
                            .arg(expected.width()).arg(expected.height())));
    // Both decoders read every code, turned back upright first.
    const QImage upright = turned ? page.image.transformed(QTransform().rotate(-90)) : page.image;
    const QStringList zbar = BarcodeTestUtil::zbarRead(upright, {QStringLiteral("-q")});
    QVERIFY2(zbar.contains(QStringLiteral("CODE-128:") + code128), qPrintable(zbar.join(QLatin1Char(' '))));
    QCOMPARE(BarcodeTestUtil::zxingRead(upright, F::Code128).text, code128);
    if (withEan && !eanMm.isEmpty()) {
        QVERIFY2(zbar.contains(QStringLiteral("EAN-13:") + ean), qPrintable(zbar.join(QLatin1Char(' '))));
        QCOMPARE(BarcodeTestUtil::zxingRead(upright, F::EAN13).text, ean);
    }
    // A picture's modules half a dot off whole dots stay in the frame that holds them.
    if (turned || PrintMode(mode) != PrintMode::Picture)
        return;
    // The bars lie inside the code's frame: none runs past it towards the label's edge.
    const double k = dotsPerMmOut;
    for (const QRectF &box : {code128Mm, eanMm}) {
        if (box.isEmpty())
            continue;
        const int row = int((box.top() + box.height() / 3) * k);
        const auto [first, last] = inkAcross(upright, row, int(1.5 * k), int((labelMm.width() - 1.5) * k));
        QVERIFY(first >= 0);
        QVERIFY2(first >= int((box.left() - 0.2) * k) && last <= int((box.right() + 0.2) * k),
                 qPrintable(QStringLiteral("bars %1 to %2 mm, frame %3 to %4 mm")
                                .arg(first / k).arg(last / k).arg(box.left()).arg(box.right())));
    }
}

// A label wider than the head in both directions is not sent: the message names the
// printer's width.
void TestDriverRaster::tooWideEitherWayIsRefused()
{
    const QString path = ppdOf(QStringLiteral("pt-p700"), *_dir);
    if (path.isEmpty())
        QSKIP("printer-driver-ptouch is missing");
    TemplateSet set = PrintFixture::set(400, 240, {frame(400, 240)});
    QString told;
    const Printed printed = printThrough(path, set, PrintMode::PDF, 8, &told);
    QVERIFY(!printed.failure.isEmpty());
    QVERIFY2(told.contains(QStringLiteral("24.0")) && told.contains(QStringLiteral("LabelQueue")), qPrintable(told));
}

// Codes take the printer's nearest dots where the label has room (half the space the design
// leaves beside them, so that they keep a quiet zone), and the user is told before the job
// goes out when a code cannot keep its size: at 180 dpi (0.141 mm a dot) a code whose
// 0.125 mm modules fill the label has no room even at one dot, and one of 0.375 mm modules
// (2.66 dots) that 3 dots would grow past its room prints at 2, a quarter smaller. A code
// with room grows to its nearest dots and nothing is said.
void TestDriverRaster::codesThatCannotKeepTheirSizeAreNamed_data()
{
    QTest::addColumn<double>("module"); // dots of 0.125 mm
    QTest::addColumn<int>("room");      // dots the label leaves beside the code at the design
    QTest::addColumn<QString>("key");
    QTest::newRow("one dot has no room") << 1.0 << 2 << "printCodeOversized";
    QTest::newRow("the nearest dots have no room: a quarter smaller") << 3.0 << 8 << "printCodeShrunk";
    QTest::newRow("room to grow: nothing said") << 3.0 << 200 << "";
}

void TestDriverRaster::codesThatCannotKeepTheirSizeAreNamed()
{
    QFETCH(double, module);
    QFETCH(int, room);
    QFETCH(QString, key);
    const QString path = ppdOf(QStringLiteral("pt-p700"), *_dir);
    if (path.isEmpty())
        QSKIP("printer-driver-ptouch is missing");
    // A 12 mm high label as long as the code and the room beside it.
    const TElement sized = fittedCode(1, 0, 16, 64, 10, QStringLiteral("VM84-2026-000123"), module);
    const int length = sized.width + room;
    const TElement code = fittedCode(1, room / 2, 16, 64, 10, QStringLiteral("VM84-2026-000123"), module);
    TemplateSet set = PrintFixture::set(length, 96, {code});
    QString told;
    const Printed printed = printThrough(path, set, PrintMode::PDF, 8, &told);
    QVERIFY2(printed.failure.isEmpty(), qPrintable(printed.failure));
    const QString shrunk = I18n::tr(QStringLiteral("printCodeShrunk"), {QStringLiteral("1")});
    const QString past = I18n::tr(QStringLiteral("printCodeOversized"), {QStringLiteral("1")});
    if (key.isEmpty())
        QVERIFY2(!told.contains(shrunk) && !told.contains(past), qPrintable(told));
    else
        QVERIFY2(told.contains(I18n::tr(key, {QStringLiteral("1")})), qPrintable(told));
}

// The queue's and the user's own defaults (~/.cups/lpoptions) go with the job, as lp from
// the same home sends them, and the label's size over the size they name: a CUPS server of
// the test's own holds the job back (the user's job-hold-until) to show its attributes.
void TestDriverRaster::theQueueDefaultsGoWithTheJob()
{
    const QString ppd = ppdOf(QStringLiteral("lw450"), *_dir);
    if (ppd.isEmpty())
        QSKIP("printer-driver-dymo is missing");
    QTemporaryDir server(QStringLiteral("/tmp/vellomar-cups-XXXXXX"));
    QVERIFY(server.isValid());
    const QString root = server.path();
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    for (const char *sub : {"conf", "spool", "cache", "state", "log", "tmp", "home/.cups"})
        QVERIFY(QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)));
    for (const char *open : {"spool", "tmp", "cache", "state"})
        QFile::setPermissions(root + QLatin1Char('/') + QLatin1String(open), QFileDevice::Permissions(0x7777));
    const QString socket = root + QStringLiteral("/cups.sock");
    const auto write = [](const QString &path, const QString &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
    };
    QVERIFY(write(root + QStringLiteral("/conf/cupsd.conf"),
                  QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\nDefaultAuthType None\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                 "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                      .arg(socket)));
    // Root runs the scheduler's helpers as lp; any other user runs it and them as itself (the
    // job is held, so no filter runs).
    QVERIFY(write(root + QStringLiteral("/conf/cups-files.conf"),
                  QStringLiteral("ServerRoot %1/conf\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                 "TempDir %1/tmp\nErrorLog %1/log/error_log\nAccessLog %1/log/access_log\n"
                                 "PageLog %1/log/page_log\nFileDevice Yes\n%2")
                      .arg(root, getuid() == 0 ? QStringLiteral("User lp\nGroup lp\nSystemGroup root\n") : QString())));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socket);
    QProcess cupsd;
    cupsd.setProcessEnvironment(env);
    const QString scheduler = cupsProgram(QStringLiteral("cupsd"));
    QVERIFY2(!scheduler.isEmpty(), "cupsd is missing (cups)");
    cupsd.start(scheduler, {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/conf/cupsd.conf"),
                            QStringLiteral("-s"), root + QStringLiteral("/conf/cups-files.conf")});
    QVERIFY2(cupsd.waitForStarted(), qPrintable(cupsd.errorString()));
    const auto stop = qScopeGuard([&cupsd] {
        cupsd.terminate();
        if (!cupsd.waitForFinished(5000))
            cupsd.kill();
    });
    // The socket appears before the scheduler answers on it.
    const bool answering = QTest::qWaitFor(
        [&env] {
            QProcess status;
            status.setProcessEnvironment(env);
            status.start(cupsProgram(QStringLiteral("lpstat")), {QStringLiteral("-r")});
            return status.waitForFinished(5000) && status.readAllStandardOutput().contains("is running");
        },
        30000);
    QVERIFY2(answering, qPrintable(QStringLiteral("the test's own cupsd did not answer within 30 s: ") +
                                   QString::fromUtf8(readAll(root + QStringLiteral("/log/error_log"))).right(2000)));
    QProcess admin;
    admin.setProcessEnvironment(env);
    admin.start(cupsProgram(QStringLiteral("lpadmin")), {QStringLiteral("-p"), QStringLiteral("LW450"), QStringLiteral("-E"), QStringLiteral("-v"),
                                            QStringLiteral("file:/dev/null"), QStringLiteral("-P"), ppd});
    QVERIFY2(admin.waitForFinished(30000) && admin.exitCode() == 0, admin.readAllStandardError().constData());
    // The user's defaults: a print density, a size of the queue's own, a scaling, and the hold.
    QVERIFY(write(root + QStringLiteral("/home/.cups/lpoptions"),
                  QStringLiteral("Dest LW450 DymoPrintDensity=Dark PageSize=w167h288 print-scaling=fit "
                                 "job-hold-until=indefinite\n")));
    qputenv("CUPS_SERVER", socket.toUtf8());
    qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
    cupsSetServer(socket.toUtf8().constData());

    TemplateSet set = PrintFixture::set(400, 240, {frame(400, 240)});
    const QString pdf = _dir->filePath(QStringLiteral("defaults.pdf"));
    PrintTask task(set);
    QCOMPARE(PrintFixture::renderPdf(task, pdf, PrintMode::PDF), 1);
    const std::unique_ptr<PrintService> service = PrintService::createDefault();
    QVERIFY(service);
    // A 50 x 30 mm label goes on a page of whole points, asked for as exactly that.
    QVERIFY(service->directPrint(pdf, QStringLiteral("LW450"), QStringLiteral("Defaults"), QSizeF(142, 85)));
    // The queue's driver description reaches the run too.
    const PrinterMedia media = service->media(QStringLiteral("LW450"));
    QCOMPARE(media.dpi, 300);

    ipp_t *request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/printers/LW450");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    ipp_t *answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    QVERIFY2(answer, cupsLastErrorString());
    const auto text = [answer](const char *name) {
        ipp_attribute_t *a = ippFindAttribute(answer, name, IPP_TAG_ZERO);
        char value[256] = {};
        if (a)
            ippAttributeString(a, value, sizeof(value));
        return QString::fromUtf8(value);
    };
    const QString density = text("DymoPrintDensity"), state = text("job-state"), size = text("media"),
                  pageSize = text("PageSize"), scaling = text("print-scaling");
    ippDelete(answer);
    cupsSetServer(nullptr);
    QCOMPARE(density, QStringLiteral("Dark"));
    QCOMPARE(state, QStringLiteral("pending-held"));
    QCOMPARE(pageSize, QStringLiteral("Custom.142x85"));
    QVERIFY2(size.isEmpty(), qPrintable(size));
    QCOMPARE(scaling, QStringLiteral("none"));
}

QTEST_MAIN(TestDriverRaster)
#include "tst_driverraster.moc"
