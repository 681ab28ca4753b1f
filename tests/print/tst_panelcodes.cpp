// Every symbology picked in the code panels on a selected code: the canvas draws it, and
// its PDF print reads back as that symbology with the content, by zxing-cpp, zbarimg,
// dmtxread or, where no reader knows the symbology, module for module against zint.
#include "BarcodeTestUtil.h"
#include "PrintFixture.h"
#include "TestPaths.h"

#include "print/PrintTask.h"

#include "barcode/CodeContentCheck.h"
#include "canvas/ActionStack.h"
#include "elements/ElDataFactory.h"
#include "elements/ElKindPainter.h"
#include "elements/ElementView.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/GlobalConfig.h"
#include "model/ScreenUtils.h"
#include "panels/BarcodeAttributeMenu.h"
#include "ui/SingleItemSelector.h"
#include "panels/QrAttributeMenu.h"
#include "ui/DropDownButton.h"

#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <map>

using namespace PrintFixture;

namespace {

constexpr qint64 kSetId = 1765800002300;
constexpr int kLabelW = 640, kLabelH = 320; // dots, 80 × 40 mm

// How a row is read back: a zxing format, zbarimg, dmtxread, or a zint module comparison.
enum class Reader { zxing, zbar, dmtx, zintTelepen, zintFourState };

// The content goes in before the size call, which also brings the style's contentState up to date.
// A caller that changes the type or the style afterwards must call the size method again, as the
// refused-content and ITF tests do.
ElDataPtr codeElement(bool twoD, const QString &content)
{
    ElDataPtr el = twoD ? ElDataFactory::qr(60, 40) : ElDataFactory::barcode(40, 60);
    el->content.setContent(Content::fromText(content));
    if (twoD)
        ElQRCode::setElQRWidgetSize(*el, true);
    else
        ElWidget::setElBarCodeWidgetSize(*el);
    return el;
}

// The element's part of a picture of the label at that many pixels a dot, with a margin.
QImage around(const QImage &image, const ElData &el, double pixelsPerDot)
{
    // QImage::copy fills whatever lies outside the picture with zero pixels, which are black in a
    // grey picture. The 16 dots around the element therefore have to lie on the label, or the
    // readers and inkBox would meet a dark border.
    constexpr double kMargin = 16;
    const QRectF dots(el.frame.x - kMargin, el.frame.y - kMargin, el.frame.width + 2 * kMargin,
                      el.frame.height + 2 * kMargin);
    return image.copy(QRectF(dots.topLeft() * pixelsPerDot, dots.size() * pixelsPerDot).toRect());
}

constexpr double kCanvasScale = 4;
constexpr int kPrintDpi = 300;
constexpr double kPrintPixelsPerDot = kPrintDpi / 25.4 / 8;

// The canvas's drawing of the label at 4 pixels a dot, as the editor paints it.
QImage canvasImage(const ElDataPtr &el)
{
    const double scale = kCanvasScale;
    QImage image(int(kLabelW * ScreenUtils::widgetRatio() * scale), int(kLabelH * ScreenUtils::widgetRatio() * scale),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto view = ElWidget::create(el, {}, true);
    QPainter p(&image);
    p.scale(scale, scale);
    // The painter already scales by 4, so the size handed over is the picture's divided by 4, in
    // the canvas's own units.
    Palette::paint(p, {view.get()}, QSizeF(image.size()) / scale, false);
    p.end();
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Dark and light run lengths along a row, from the first dark pixel to the last.
QList<int> runs(const QImage &image, int y)
{
    // The list starts with a dark run and then alternates: two light pixels, three dark, one
    // light, one dark and one light give 3, 1, 1. A row with no dark pixel gives an empty list.
    QList<int> out;
    int x = 0, last = image.width() - 1;
    while (x < image.width() && !dark(image, x, y))
        ++x;
    while (last > x && !dark(image, last, y))
        --last;
    while (x <= last) {
        const bool d = dark(image, x, y);
        int n = 0;
        while (x <= last && dark(image, x, y) == d) {
            ++n;
            ++x;
        }
        out << n;
    }
    return out;
}

QList<int> moduleRuns(const std::vector<bool> &row)
{
    QList<int> out;
    // Here last is one past the final dark module, unlike in runs, where it is the pixel itself.
    // The index is unsigned, so for an empty row size - 1 would wrap round to a huge number.
    std::size_t x = 0, last = row.size();
    while (x < row.size() && !row[x])
        ++x;
    while (last > x && !row[last - 1])
        --last;
    while (x < last) {
        const bool d = row[x];
        int n = 0;
        while (x < last && row[x] == d) {
            ++n;
            ++x;
        }
        out << n;
    }
    return out;
}

// The bars of a picture of a code without text, as zint's modules: each run in whole modules.
QString telepenMismatch(const QImage &image, const QString &content)
{
    const auto rows = BarcodeTestUtil::zintDump(QStringLiteral("TELEPEN"), content);
    if (rows.size() != 1)
        return QStringLiteral("zint gave no Telepen");
    const QList<int> theirs = moduleRuns(rows[0]);
    const QRect ink = inkBox(image);
    // The row through the middle of the ink is taken to cross the bars, and the ink's width to be
    // the width of the code. Text beside the bars could upset both, which is why linearTypes turns
    // it off first.
    const QList<int> ours = runs(image, ink.center().y());
    int modules = 0;
    for (int n : theirs)
        modules += n;
    // Pixels a module: 600 pixels of ink over 200 modules give 3, so a run of 7 pixels comes to
    // 2.33 and rounds to 2. Rounding absorbs edges that are off by less than half a module.
    const double unit = double(ink.width()) / modules;
    QList<int> quantised;
    for (int n : ours)
        quantised << int(std::lround(n / unit));
    return quantised == theirs ? QString() : QStringLiteral("runs differ from zint's");
}

// Each bar of a four-state code: whether it reaches up and down, against zint's three rows.
QString fourStateMismatch(const QImage &image, const QString &content)
{
    const auto rows = BarcodeTestUtil::zintDump(QStringLiteral("RM4SCC"), content);
    if (rows.size() != 3)
        return QStringLiteral("zint gave no RM4SCC");
    // Bars stand on every second column, and the middle row is dark in each bar, so the first such
    // column without it ends the code. The value 1 means the bar reaches up and 2 that it reaches
    // down: 0 is the shortest bar, 3 the full one.
    QList<int> theirs;
    for (std::size_t x = 0; x < rows[1].size(); x += 2) {
        if (!rows[1][x])
            break;
        theirs << ((rows[0][x] ? 1 : 0) | (rows[2][x] ? 2 : 0));
    }
    const QRect ink = inkBox(image);
    const int tracker = ink.center().y();
    // The probes sit an eighth of the height inside the ink, away from its edges: for 80 pixels,
    // 10 from the top and 10 from the bottom.
    const int up = ink.top() + ink.height() / 8, down = ink.bottom() - ink.height() / 8;
    QList<int> ours;
    // The loop head has no step: a light pixel moves x on by one, and a bar moves it to the bar's
    // end. Each bar is thus counted once, however many pixels wide it is.
    for (int x = ink.left(); x <= ink.right();) {
        if (!dark(image, x, tracker)) {
            ++x;
            continue;
        }
        int end = x;
        while (end <= ink.right() && dark(image, end, tracker))
            ++end;
        const int mid = (x + end) / 2;
        ours << ((dark(image, mid, up) ? 1 : 0) | (dark(image, mid, down) ? 2 : 0));
        x = end;
    }
    return ours == theirs ? QString() : QStringLiteral("bars differ from zint's");
}

} // namespace

// QTest's columns and QFETCH can carry a Reader only once it is a metatype, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Reader)

class TstPanelCodes : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    TemplateSet _set;
    // Every holder from holderFor shares this stack, and init empties it before each data row, so
    // its size counts the changes of that row alone.
    ActionStack _stack;

    std::shared_ptr<EditBottomMenuParent> holderFor(const ElDataPtr &el) { return panelHolder(el, _set, _stack); }

    // The image read the way the row says; empty when it reads as expected.
    QString mismatch(const QImage &image, Reader reader, int format, const QString &content, const QString &expected)
    {
        switch (reader) {
        case Reader::zxing: {
            const auto r = BarcodeTestUtil::zxingRead(image, ZXing::BarcodeFormat(format));
            return r.ok && r.text == expected ? QString() : QStringLiteral("zxing read \"%1\"").arg(r.text);
        }
        case Reader::zbar: {
            const QStringList read = BarcodeTestUtil::zbarRead(
                image, {QStringLiteral("-Sean2.enable"), QStringLiteral("-Sean5.enable")});
            // zbarRead gives one entry for each symbol, its type and its text, and the order in
            // which symbols are found means nothing, so both lists are sorted. EAN_8+2 expects two
            // entries, EAN-8:12345670 and EAN-2:05.
            QStringList want = expected.split(QLatin1Char('|'));
            QStringList got = read;
            want.sort();
            got.sort();
            return got == want ? QString() : QStringLiteral("zbar read ") + read.join(QLatin1Char(','));
        }
        case Reader::dmtx: {
            // Each call writes to the same file, which is read back before the next call replaces
            // it. The -n option ends the output with a newline, which trimmed() takes off again.
            const QString png = _dir.filePath(QStringLiteral("dmtx.png"));
            image.save(png);
            const QString read = run(QStringLiteral("dmtxread"), {QStringLiteral("-n"), png}).trimmed();
            return read == expected ? QString() : QStringLiteral("dmtxread read \"%1\"").arg(read);
        }
        // The zint readers have zint encode the content and compare the bars, so format and
        // expected go unused for them.
        case Reader::zintTelepen: return telepenMismatch(image, content);
        case Reader::zintFourState: return fourStateMismatch(image, content);
        }
        return QStringLiteral("no reader");
    }

    // A null picture means that the element could not be saved to the set or that the PDF did not
    // come out as one page; callers test for it before reading. The name keeps the PDFs of
    // different rows apart.
    QImage printed(const ElDataPtr &el, const QString &name)
    {
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("codes"), kLabelW, kLabelH, 1, 1);
        if (!TemplateUtils::saveElWidgets2TemplateSet(set, {el}, QPointF(0, 0)))
            return {};
        PrintTask task(set);
        const QString pdf = _dir.filePath(name + QStringLiteral(".pdf"));
        if (renderPdf(task, pdf, PrintMode::PDF) != 1)
            return {};
        return rasterise(pdf, 1, kPrintDpi);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
        ScreenUtils::initialize();
        _set = TemplateSet::create(kSetId, QStringLiteral("codes"), kLabelW, kLabelH, 1, 1);
    }

    void init() { _stack.clear(); }

    // content is what goes into the element and expected what the reader gives back, often with a
    // check digit added. The format travels as an int and is cast back in mismatch; rows whose
    // reader needs none pass 0.
    void linearTypes_data()
    {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        using F = ZXing::BarcodeFormat;
        const auto zx = [](const char *name, int type, const char *content, F format, const char *expected) {
            QTest::newRow(name) << type << QString(content) << Reader::zxing << int(format) << QString(expected);
        };
        const auto zb = [](const char *name, int type, const char *content, const char *expected) {
            QTest::newRow(name) << type << QString(content) << Reader::zbar << 0 << QString(expected);
        };
        zx("Code_128", 10, "Ab-12345", F::Code128, "Ab-12345");
        zx("Codabar", 11, "123456", F::Codabar, "123456");
        zx("Code_39", 12, "CODE39", F::Code39, "CODE39");
        zx("Code_93", 13, "CODE93", F::Code93, "CODE93");
        zb("EAN_2", 23, "12", "EAN-2:12");
        zb("EAN_5", 22, "52495", "EAN-5:52495");
        // Seven digits go in and the eighth is the check digit: 9638507 weighted 3, 1, 3 and so on
        // adds up to 86, and 4 brings it to 90.
        zx("EAN_8", 17, "9638507", F::EAN8, "96385074");
        // The content is the code without its check digit, followed at once by the add-on: 1234567
        // and 05. The main symbol gains its check digit 0, while the add-on is read as it was
        // given.
        zb("EAN_8+2", 33, "123456705", "EAN-8:12345670|EAN-2:05");
        zb("EAN_8+5", 34, "123456790000", "EAN-8:12345670|EAN-5:90000");
        zx("EAN_13", 16, "590123412345", F::EAN13, "5901234123457");
        zb("EAN_13+2", 31, "40063813339312", "EAN-13:4006381333931|EAN-2:12");
        zb("EAN_13+5", 32, "400638133393152495", "EAN-13:4006381333931|EAN-5:52495");
        // The brackets only mark the identifier and are not encoded, so the text read back lacks
        // them.
        zx("GS_128", 19, "(01)09501101530003", F::Code128, "0109501101530003");
        zx("ISBN", 24, "978030640615", F::EAN13, "9780306406157");
        zx("ITF", 18, "12345678", F::ITF, "12345678");
        // zxing-cpp wants more light space inside the bearer frame than the frame leaves.
        zb("ITF_14", 20, "1234567890123", "I2/5:12345678901231");
        zb("ITF_16", 21, "123456789012345", "I2/5:1234567890123452");
        QTest::newRow("RM4SCC") << 26 << QString("SN34RD1A") << Reader::zintFourState << 0 << QString();
        QTest::newRow("TELEPEN") << 25 << QString("1234567890") << Reader::zintTelepen << 0 << QString();
        zx("UPC_A", 14, "03600029145", F::UPCA, "036000291452");
        // zbarimg reports a UPC-A code as an EAN-13 with a zero in front: 03600029145 with its
        // check digit 2 becomes 0036000291452. The last two digits of the content, 34, are the
        // add-on.
        zb("UPC_A+2", 27, "0360002914534", "EAN-13:0036000291452|EAN-2:34");
        zb("UPC_A+5", 28, "03600029145224680", "EAN-13:0036000291452|EAN-5:24680");
        zx("UPC_E", 15, "0425261", F::UPCE, "04252614");
        // The UPC-E code is reported in its expanded form. The six digits 425261 end in 1, so they
        // become 42100 and 00526; with number system 0, check digit 4 and the zero in front that
        // is 0042100005264. The final 99 is the add-on.
        zb("UPC_E+2", 29, "42526199", "EAN-13:0042100005264|EAN-2:99");
        zb("UPC_E+5", 30, "042526112345", "EAN-13:0042100005264|EAN-5:12345");
    }
    void linearTypes()
    {
        QFETCH(int, codeType);
        QFETCH(QString, content);
        QFETCH(Reader, reader);
        QFETCH(int, format);
        QFETCH(QString, expected);
        const ElDataPtr el = codeElement(false, content);
        BarcodeAttributeMenu panel;
        panel.setHolder(holderFor(el));
        const QList<BarCodeType> &types = ElBarcodeStyle::barcodeTypes();
        // The drop-down takes a position in the list, not a type number, so the position of
        // codeType is looked up first; -1 says the list lacks it.
        int index = -1;
        for (int i = 0; i < types.size(); ++i)
            if (types[i].codeType == codeType)
                index = i;
        QVERIFY(index >= 0);
        panel.typeDropDown()->choose(index);
        const auto *style = el->styleAs<ElBarcodeStyle>();
        QCOMPARE(style->codeType, codeType);
        QCOMPARE(panel.typeName()->text(), types[index].codeName);
        // The type a new code has already is no change.
        QCOMPARE(_stack.size(), codeType == ElBarcodeStyle::kDefaultCodeType ? 0 : 1);
        // 0 is the state of a content the symbology accepts; the refused contents further down
        // give 2.
        QCOMPARE(style->contentState, 0);
        // The two symbologies no reader knows are compared bar for bar, without their text.
        if (reader == Reader::zintTelepen || reader == Reader::zintFourState) {
            panel.positionRow()->buttons()->button(1)->click();
            QCOMPARE(style->textPosition, 0);
        }
        // The same crop and the same reader judge both pictures and only the scale differs: 4
        // pixels a dot here, about 1.48 on the printed page.
        const QImage canvas = around(canvasImage(el), *el, kCanvasScale);
        const QString onCanvas = mismatch(canvas, reader, format, content, expected);
        QVERIFY2(onCanvas.isEmpty(), qPrintable(QStringLiteral("canvas: ") + onCanvas));
        const QImage page = printed(el, QStringLiteral("linear-%1").arg(codeType));
        QVERIFY(!page.isNull());
        const QString inPrint = mismatch(around(page, *el, kPrintPixelsPerDot), reader, format, content, expected);
        QVERIFY2(inPrint.isEmpty(), qPrintable(QStringLiteral("print: ") + inPrint));
    }

    // A content its symbology refuses: neither the canvas nor a printed label, as a picture
    // or as PDF, shows bars a scanner reads; each shows the no-data mark across the code's
    // box, red on the canvas and black in print.
    void refusedContentIsMarkedOnCanvasAndPrint_data()
    {
        QTest::addColumn<bool>("twoD");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::newRow("Code 39 with lower case") << false << 12 << QStringLiteral("ab");
        QTest::newRow("EAN-13 with letters") << false << 16 << QStringLiteral("12345ABC90128");
        QTest::newRow("Data Matrix with a Chinese character") << true << 2 << QStringLiteral("\u4e2d");
        // A QR code holds at most 2953 bytes, so 3000 lower-case letters fit in no version.
        QTest::newRow("QR past its capacity") << true << 0 << QString(3000, QLatin1Char('x'));
    }
    void refusedContentIsMarkedOnCanvasAndPrint()
    {
        QFETCH(bool, twoD);
        QFETCH(int, type);
        QFETCH(QString, content);
        const ElDataPtr el = codeElement(twoD, content);
        if (twoD) {
            // The type is set on the style directly, not through a panel, so the size call has to
            // follow: it judges the content against the new type and leaves contentState at 2.
            el->styleAs<ElQRCodeStyle>()->qrType = type;
            ElQRCode::setElQRWidgetSize(*el, true);
            QCOMPARE(el->styleAs<ElQRCodeStyle>()->contentState, 2);
        } else {
            el->styleAs<ElBarcodeStyle>()->codeType = type;
            ElWidget::setElBarCodeWidgetSize(*el);
            QCOMPARE(el->styleAs<ElBarcodeStyle>()->contentState, 2);
        }
        // Black, white and the greys between have equal channels and so can't be above 200 in red
        // and below 140 in green and blue at once; only coloured pixels count.
        const auto reddish = [](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += c.red() > 200 && c.green() < 140 && c.blue() < 140;
                }
            return n;
        };
        // QVERIFY2 inside a lambda returns from the lambda only, and the test would run on after a
        // failure. That is why currentTestFailed is asked after the calls on printed pictures.
        const auto unreadable = [](const QImage &image, const QString &where, bool printed = true) {
            const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
            const auto read = BarcodeTestUtil::zxingRead(grey, ZXing::BarcodeFormat::Any);
            const QStringList zbar = BarcodeTestUtil::zbarRead(grey);
            QVERIFY2(!read.ok, qPrintable(where + QStringLiteral(": zxing read ") + read.text));
            QVERIFY2(zbar.isEmpty(), qPrintable(where + QStringLiteral(": zbarimg read ") + zbar.join(',')));
            // The mark is there for a person to see (on the canvas it is red, see below).
            if (printed)
                QVERIFY2(!inkBox(grey).isEmpty(), qPrintable(where));
        };
        const auto draw = [&](bool isEditPage) {
            constexpr int kQuiet = 40;
            QImage image(int(el->frame.width * kCanvasScale) + 2 * kQuiet,
                         int(el->frame.height * kCanvasScale) + 2 * kQuiet, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            // Moving comes before scaling, so the 40 counts in picture pixels and matches the
            // margin added to the image's size; the other way round it would be 160.
            p.translate(kQuiet, kQuiet);
            p.scale(kCanvasScale, kCanvasScale);
            ElKindPainter::paintContent(p, *el, isEditPage, kCanvasScale);
            return image;
        };
        const QImage canvas = draw(true);
        const QString shot = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        canvas.save(testShotPath(QStringLiteral("no-data-canvas-%1.png").arg(shot)));
        QVERIFY(reddish(canvas) > 0);
        unreadable(canvas, QStringLiteral("canvas"), false);
        // A printed label's mark is black: a one-colour printer drops the red.
        const QImage bitmapPrint = draw(false);
        QCOMPARE(reddish(bitmapPrint), 0);
        unreadable(bitmapPrint, QStringLiteral("bitmap"));
        if (QTest::currentTestFailed())
            return;

        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("refused"), kLabelW, kLabelH, 1, 1);
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {el}, QPointF(0, 0)));
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            PrintTask task(set);
            const QString pdf = _dir.filePath(QStringLiteral("refused-%1.pdf").arg(int(mode)));
            QCOMPARE(renderPdf(task, pdf, mode), 1);
            // 203 dpi is almost exactly 8 pixels a millimetre, so a pixel of this page stands for
            // one dot.
            const QImage page = rasterise(pdf, 1, 203);
            QVERIFY(!page.isNull());
            page.save(testShotPath(QStringLiteral("no-data-print-%1-%2.png").arg(shot).arg(int(mode))));
            QCOMPARE(reddish(page), 0);
            unreadable(page, mode == PrintMode::PDF ? QStringLiteral("PDF") : QStringLiteral("picture"));
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The ITF-14 bearer frame is as thick on a PDF page as in a picture print: whole dots,
    // then the page's unit, for either width the style can give it.
    void itfBearersAreAlikeInEveryMode_data()
    {
        QTest::addColumn<int>("itfType");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<double>("borderWidth");
        QTest::addColumn<int>("dots"); // the frame's thickness
        // With itfType 0 the frame takes its thickness from lineWidth, with 1 from borderWidth;
        // the other width is set to a different value, so a mix-up shows. Part dots are cut off,
        // not rounded: 2.6 gives 2.
        QTest::newRow("as wide as a module of 2 dots") << 0 << 2.0 << 1.0 << 2;
        QTest::newRow("as wide as a module of 3 dots") << 0 << 3.0 << 1.0 << 3;
        QTest::newRow("a border of 4 dots") << 1 << 2.0 << 4.0 << 4;
        QTest::newRow("a border of 2.6 dots is 2") << 1 << 2.0 << 2.6 << 2;
    }
    void itfBearersAreAlikeInEveryMode()
    {
        QFETCH(int, itfType);
        QFETCH(double, lineWidth);
        QFETCH(double, borderWidth);
        QFETCH(int, dots);
        // At 600 dpi a dot is 600 / 25.4 / 8 = 2.95 pixels, so a frame of 2 dots should measure
        // about 5.9. One that is a whole dot too thick or too thin misses by nearly twice the
        // tolerance of 1.5.
        constexpr int kMeasureDpi = 600;
        const ElDataPtr el = codeElement(false, QStringLiteral("1234567890123"));
        auto *style = el->styleAs<ElBarcodeStyle>();
        // 20 is the ITF_14 type of linearTypes_data. The size call comes after all four fields are
        // set, so it works from their final values.
        style->codeType = 20;
        style->itfType = itfType;
        style->lineWidth = lineWidth;
        style->borderWidth = borderWidth;
        ElWidget::setElBarCodeWidgetSize(*el);
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("itf"), kLabelW, kLabelH, 1, 1);
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {el}, QPointF(0, 0)));
        // The left bearer at half height, and the top one where the quiet zone lies below it.
        const auto bearers = [](const QImage &page) {
            // The frame is the outermost ink, so counting dark pixels inwards from the edge of the
            // ink gives its thickness.
            const QRect ink = inkBox(page);
            int left = 0, top = 0;
            while (dark(page, ink.left() + left, ink.center().y()))
                ++left;
            // A point 4 percent in from the left lies past the left bearer and before the first
            // bar. Above a bar, the downward count would run through the top bearer and on into
            // the bar.
            const int x = ink.left() + int(ink.width() * 0.04);
            while (dark(page, x, ink.top() + top))
                ++top;
            return std::make_pair(left, top);
        };
        std::map<PrintMode, std::pair<int, int>> measured;
        for (const PrintMode mode : {PrintMode::Picture, PrintMode::PDF}) {
            PrintTask task(set);
            const QString pdf = _dir.filePath(QStringLiteral("itf-%1.pdf").arg(int(mode)));
            QCOMPARE(renderPdf(task, pdf, mode), 1);
            measured[mode] = bearers(rasterise(pdf, 1, kMeasureDpi));
        }
        // A picture print is resampled by the reader: a pixel and a half either way.
        const double expected = dots * kMeasureDpi / 25.4 / 8;
        for (const auto &[mode, size] : measured) {
            const QString where = mode == PrintMode::PDF ? QStringLiteral("PDF") : QStringLiteral("picture");
            QVERIFY2(std::abs(size.first - expected) <= 1.5,
                     qPrintable(where + QStringLiteral(": left %1 px, not %2").arg(size.first).arg(expected)));
            QVERIFY2(std::abs(size.second - expected) <= 1.5,
                     qPrintable(where + QStringLiteral(": top %1 px, not %2").arg(size.second).arg(expected)));
        }
    }

    void twoDKinds_data()
    {
        QTest::addColumn<int>("qrType");
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<int>("format");
        using F = ZXing::BarcodeFormat;
        QTest::newRow("QR") << 0 << Reader::zxing << int(F::QRCode);
        QTest::newRow("PDF_417") << 1 << Reader::zxing << int(F::PDF417);
        QTest::newRow("DATA_Matrix") << 2 << Reader::dmtx << 0;
        QTest::newRow("Aztec") << 3 << Reader::zxing << int(F::Aztec);
    }
    void twoDKinds()
    {
        QFETCH(int, qrType);
        QFETCH(Reader, reader);
        QFETCH(int, format);
        const QString content = QStringLiteral("Vellomar 2D kind %1").arg(qrType);
        const ElDataPtr el = codeElement(true, content);
        auto *style = el->styleAs<ElQRCodeStyle>();
        // Start from another kind, so that every row is a change.
        style->qrType = qrType == 0 ? 3 : 0;
        ElQRCode::setElQRWidgetSize(*el, true);
        QrAttributeMenu panel;
        panel.setHolder(holderFor(el));
        // For these kinds the type number is also the position in the drop-down and in
        // barCodeTypes(), so no lookup is needed as in linearTypes. A kind inserted among them
        // would shift the positions and break this.
        panel.kindDropDown()->choose(qrType);
        QCOMPARE(style->qrType, qrType);
        QCOMPARE(panel.kindName()->text(), ElQRCodeStyle::barCodeTypes()[qrType].codeName);
        // One choice has to make exactly one entry, so that the single undoAction below leads
        // straight back to the former kind.
        QCOMPARE(_stack.size(), 1);
        const QString onCanvas = mismatch(around(canvasImage(el), *el, kCanvasScale), reader, format, content, content);
        QVERIFY2(onCanvas.isEmpty(), qPrintable(QStringLiteral("canvas: ") + onCanvas));
        const QImage page = printed(el, QStringLiteral("twoD-%1").arg(qrType));
        QVERIFY(!page.isNull());
        const QString inPrint = mismatch(around(page, *el, kPrintPixelsPerDot), reader, format, content, content);
        QVERIFY2(inPrint.isEmpty(), qPrintable(QStringLiteral("print: ") + inPrint));
        // Undo gives the code its former kind back.
        _stack.undoAction();
        QCOMPARE(style->qrType, qrType == 0 ? 3 : 0);
    }
};

QTEST_MAIN(TstPanelCodes)
#include "tst_panelcodes.moc"
