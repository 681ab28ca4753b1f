/*
 * Checks that the frames of barcodes, QR codes and pictures get the size their content calls for,
 * and that drawn codes stay inside those frames. The tests build an element with the factory, set
 * its content and module width, then run a sizing function that writes the result back into the
 * element's frame. Some compare that frame with the symbol's own measurements; others paint the
 * element onto a white image and look at the dark pixels. The order matters: a frame measured
 * before the text or module changes no longer fits the code.
 */
#include "elements/ElCodeSizing.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <ZXing/ReadBarcode.h>

namespace {

// Replaces the content only. The frame keeps its old size, so callers run a sizing function
// afterwards.
void setText(ElData &el, const QString &text) { el.content = ElContent(Content::fromText(text)); }

// The box of the dark pixels of a picture; empty when there are none.
QRect inkBox(const QImage &image)
{
    // Starts as a null rectangle, which a union ignores, so the first dark pixel alone sets the
    // box. qGray takes no account of alpha: a fully transparent pixel would count as dark, which
    // is why the pictures are filled with white before painting.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Reads a code back from a picture. An unreadable picture gives an empty string, which fails the
// caller's comparison with the expected text.
std::string decode(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into the pixels of grey, so grey has to outlive the read. The row
    // stride is passed because QImage pads its rows to four bytes: 401 grey pixels take 404 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setTryHarder(true));
    return result.isValid() ? result.text() : std::string();
}

// The canvas view of an element drawn at a zoom onto white, with its frame at (20, 20).
QImage drawAtZoom(const ElDataPtr &el, double zoom, const QSize &size)
{
    auto view = ElWidget::create(el, nullptr, true, zoom);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    view->paint(painter, true);
    return image;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row and reads its columns with QFETCH, so column
// names and types must match on both sides.
class TestCodeSizing : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the first test; the sizes expected below are computed with
    // ScreenUtils::widgetRatio().
    void initTestCase()
    {
        ScreenUtils::initialize();
        installBarcodeLoadRepairs();
    }

    void barcodeLengthFollowsContentAndModule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<int>("rotation");
        QTest::newRow("thirteen digits, two-dot modules") << QStringLiteral("6901234567892") << 2.0 << 0;
        QTest::newRow("same digits, three-dot modules") << QStringLiteral("6901234567892") << 3.0 << 0;
        QTest::newRow("a short text") << QStringLiteral("AB") << 2.0 << 0;
        QTest::newRow("turned a quarter: the length is the frame height")
            << QStringLiteral("6901234567892") << 2.0 << 90;
        QTest::newRow("a character outside the set measures the sample code")
            << QStringLiteral("ü€") << 2.0 << 0;
    }

    void barcodeLengthFollowsContentAndModule()
    {
        QFETCH(QString, text);
        QFETCH(double, lineWidth);
        QFETCH(int, rotation);
        ElDataPtr el = ElDataFactory::barcode(20, 20);
        setText(*el, text);
        auto *style = el->styleAs<ElBarcodeStyle>();
        style->lineWidth = lineWidth;
        style->rotation = rotation;
        // The side across the code's length, kept before sizing: the width for a quarter turn,
        // otherwise the height. Sizing may change only the other side.
        const double across = rotation ? el->frame.width : el->frame.height;
        ElWidget::setElBarCodeWidgetSize(*el);
        const double p = ScreenUtils::widgetRatio();
        // contentState is read after the sizing call. State 2 means the text could not be encoded,
        // as in the "ü€" row, and the expected length is then that of the sample 1234567.
        const QString measured = style->contentState == 2 ? QStringLiteral("1234567") : text;
        // The expected length comes from the barcode type's own measurement, not a fixed number.
        // Module width and font size both carry the widget ratio, and the font size is cut to a
        // whole number first.
        const double expected = getBarcodeType(*style)->getWidth(getChangedContent(*style, measured), true,
                                                                 lineWidth * p, std::trunc(style->fontSize) * p);
        QCOMPARE(rotation ? el->frame.height : el->frame.width, expected);
        QCOMPARE(rotation ? el->frame.width : el->frame.height, across);
    }

    void barcodeDrawsInsideItsFrameAndDecodes()
    {
        ElDataPtr el = ElDataFactory::barcode(20, 20);
        setText(*el, QStringLiteral("6901234567892"));
        ElWidget::setElBarCodeWidgetSize(*el);
        // With the frame at (20, 20), the extra 80 pixels leave 60 white ones to the right and
        // below. They give the reader a quiet margin and keep bars that overrun the frame visible
        // instead of clipped.
        const QImage image = drawAtZoom(el, 1.0, QSize(int(el->frame.width) + 80, int(el->frame.height) + 80));
        const QRect ink = inkBox(image);
        const QRectF frame(el->frame.x, el->frame.y, el->frame.width, el->frame.height);
        QVERIFY2(frame.adjusted(-2, -2, 2, 2).contains(ink), "the bars run outside the frame");
        QCOMPARE(decode(image), std::string("6901234567892"));
    }

    // The kept bitmap of a code is made at the zoom it is shown at, also below 1.
    void codeBitmapMatchesTheZoom_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("zoom");
        QTest::newRow("barcode at a fit zoom below 1") << int(ElementType::barcode) << 0.735;
        QTest::newRow("barcode at zoom 2") << int(ElementType::barcode) << 2.0;
        QTest::newRow("QR code at a fit zoom below 1") << int(ElementType::qr) << 0.735;
    }

    void codeBitmapMatchesTheZoom()
    {
        QFETCH(int, type);
        QFETCH(double, zoom);
        ElDataPtr el = ElementType(type) == ElementType::qr ? ElDataFactory::qr(20, 20) : ElDataFactory::barcode(20, 20);
        setText(*el, QStringLiteral("12345678"));
        if (el->type == ElementType::qr)
            ElQRCode::setElQRWidgetSize(*el, true);
        else
            ElWidget::setElBarCodeWidgetSize(*el);
        // The margin is added before scaling, so the picture grows with the zoom: at 0.735 the 60
        // spare units become about 44 pixels.
        const QSize size(int((el->frame.x + el->frame.width + 60) * zoom), int((el->frame.y + el->frame.height + 60) * zoom));
        auto view = ElWidget::create(el, nullptr, true, zoom);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        // Cleared before painting so that nothing drawn for a selected element can count as ink.
        el->state.isSelected = false;
        view->paint(painter, true);
        painter.end();
        // The frame in image pixels, to match the scaled painter: a frame at 20 starts at 14.7 for
        // zoom 0.735.
        const QRectF frame(el->frame.x * zoom, el->frame.y * zoom, el->frame.width * zoom, el->frame.height * zoom);
        const QRect ink = inkBox(image);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(frame.adjusted(-3, -3, 3, 3).contains(ink),
                 qPrintable(QStringLiteral("ink %1,%2 %3x%4 outside frame %5,%6 %7x%8")
                                .arg(ink.x()).arg(ink.y()).arg(ink.width()).arg(ink.height())
                                .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        // The code fills its frame rather than a part of it.
        QVERIFY(ink.width() > frame.width() * 0.8);
    }

    void qrSizeIsTheSymbolSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("measured");
        QTest::newRow("a content") << QStringLiteral("https://example.com/a") << QStringLiteral("https://example.com/a");
        QTest::newRow("no content measures the sample code") << QString() << QStringLiteral("1234567");
        // 8000 letters are well past the 4296 alphanumeric characters that the largest QR symbol
        // holds.
        QTest::newRow("too long for a QR symbol measures the sample code")
            << QString(8000, QLatin1Char('A')) << QStringLiteral("1234567");
    }

    void qrSizeIsTheSymbolSize()
    {
        QFETCH(QString, text);
        QFETCH(QString, measured);
        ElDataPtr el = ElDataFactory::qr(20, 20);
        setText(*el, text);
        auto *style = el->styleAs<ElQRCodeStyle>();
        ElQRCode::setElQRWidgetSize(*el, true);
        // The text measured here is the one the row names, not always the one set: empty and
        // overlong contents must still give a frame, that of the sample code.
        const QSizeF symbol = getBarcodeType(*style)->getBarSize(measured, style->lineWidth * ScreenUtils::widgetRatio());
        QCOMPARE(el->frame.width, symbol.width());
        QCOMPARE(el->frame.height, symbol.height());
    }

    // A code rescaled for a printer takes the nearest whole printer dots that keep it in its
    // room on the label: a quarter-millimetre module is 3 dots at 300 dpi and 2 at 180, where
    // the nearest that keeps it inside its frame would drop a whole dot (2 at 300 dpi, 1 at
    // 180: a third and a half shorter). Without room it shrinks, and says so past a tenth;
    // an imported code never goes below 0.25 mm, but a thinner module chosen by hand is kept.
    void printerModuleIsTheNearestThatStaysInItsRoom_data()
    {
        QTest::addColumn<bool>("twoD");
        QTest::addColumn<double>("module");    // template dots, 8 a millimetre
        QTest::addColumn<int>("printerDpi");   // 0: picture mode at 12 dots a millimetre
        QTest::addColumn<QString>("room");     // "label", "frame" (none to grow), "neighbours"
        QTest::addColumn<bool>("imported");
        QTest::addColumn<int>("dots");         // printer dots a module
        QTest::addColumn<int>("outcome");
        using P = ElCodeSizing::PrinterModules;
        // At 300 dpi a template dot is 300 / 25.4 / 8 = 1.476 printer dots, so a module of 2 is
        // 2.95 and rounds to 3. At 180 dpi it is 1.77 and rounds to 2.
        QTest::newRow("0.25 mm at 300 dpi with room: 3 dots") << false << 2.0 << 300 << "label" << false << 3 << int(P::asDesigned);
        QTest::newRow("0.25 mm QR at 300 dpi with room: 3 dots") << true << 2.0 << 300 << "label" << false << 3 << int(P::asDesigned);
        QTest::newRow("0.25 mm at 180 dpi with room: 2 dots") << false << 2.0 << 180 << "label" << false << 2 << int(P::asDesigned);
        QTest::newRow("0.25 mm at 300 dpi held to its frame: 2 dots, shrunk")
            << false << 2.0 << 300 << "frame" << false << 2 << int(P::shrunk);
        QTest::newRow("neighbours two dots away each side: half the gaps is no room, shrunk")
            << false << 2.0 << 300 << "neighbours" << false << 2 << int(P::shrunk);
        QTest::newRow("imported, held to its frame: never below 0.25 mm, past its room")
            << false << 2.0 << 300 << "frame" << true << 3 << int(P::noRoom);
        // 1 x 1.476 = 1.48 dots becomes 1. That loses about a third, hence shrunk, and the minimum
        // for imported codes does not lift it.
        QTest::newRow("imported with bars thinned by hand to 0.125 mm: kept at 1 dot")
            << false << 1.0 << 300 << "label" << true << 1 << int(P::shrunk);
        QTest::newRow("1.5 dots of a picture at 300: 2, not a single dot") << false << 1.0 << 0 << "label" << false << 2
                                                                          << int(P::asDesigned);
        // 3 x 1.5 = 4.5 dots becomes 4, a loss of 11 percent and so just past the tenth that
        // counts as shrunk.
        QTest::newRow("4.5 dots of a picture at 300: the 4 its frame holds") << false << 3.0 << 0 << "label" << false << 4
                                                                             << int(P::shrunk);
    }

    void printerModuleIsTheNearestThatStaysInItsRoom()
    {
        QFETCH(bool, twoD);
        QFETCH(double, module);
        QFETCH(int, printerDpi);
        QFETCH(QString, room);
        QFETCH(bool, imported);
        QFETCH(int, dots);
        QFETCH(int, outcome);
        ScreenUtils::Scope units;
        ScreenUtils::init1MM(8, 1, 8);
        ElDataPtr el = twoD ? ElDataFactory::qr(40, 40) : ElDataFactory::barcode(40, 40);
        setText(*el, twoD ? QStringLiteral("https://vellomar.example/i/00042") : QStringLiteral("VM-00042"));
        // Points into the element's own style, so the module set through it is what the sizing
        // sees, and the value read at the end is what toPrinterDots left there.
        double *width = twoD ? &el->styleAs<ElQRCodeStyle>()->lineWidth : &el->styleAs<ElBarcodeStyle>()->lineWidth;
        *width = module;
        // Fitted after text and module are set, so the frame taken as room below is that of the
        // unconverted code.
        ElCodeSizing::fitCode(*el, twoD);
        if (imported)
            el->style->excelIndex = 0;
        // Picture mode rescales the template to 12 dots a millimetre: the code's dots are the
        // printer's, scaled by 1.5 first.
        double perDot = printerDpi > 0 ? printerDpi / 25.4 / 8 : 1.0;
        // Module and frame are scaled together, or the frame would no longer match the code.
        // perDot stays 1 because these dots are already the printer's.
        if (printerDpi == 0) {
            *width *= 1.5;
            el->frame.x *= 1.5;
            el->frame.y *= 1.5;
            el->frame.width *= 1.5;
            el->frame.height *= 1.5;
        }
        const QRectF frame(el->frame.x, el->frame.y, el->frame.width, el->frame.height);
        const QRectF label(0, 0, 1600, 800);
        QRectF space = label;
        if (room == QStringLiteral("frame"))
            space = frame;
        else if (room == QStringLiteral("neighbours"))
            space = ElCodeSizing::roomOnLabel(frame, label,
                                              {QRectF(frame.right() + 2, frame.top(), 100, frame.height()),
                                               QRectF(frame.left() - 102, frame.top(), 100, frame.height())});
        const double printerDpm = perDot * (printerDpi > 0 ? 8 : 12);
        // The fewest dots an imported module may take, rounded up so it does not fall below the
        // reliable width. The 0.01 taken off keeps a product a hair above a whole number from
        // costing another dot.
        const double least = imported ? std::ceil(ElCodeSizing::kReliableModuleMm * printerDpm - 0.01) : 1.0;
        const ElCodeSizing::PrinterModules got = ElCodeSizing::toPrinterDots(*el, perDot, space, least);
        // The module stays in template dots, so it is multiplied back: 3 printer dots at 300 dpi
        // are stored as about 2.03.
        QCOMPARE(std::lround(*width * perDot), long(dots));
        QCOMPARE(int(got), outcome);
        // A code reported as noRoom is allowed past its space, so only the other outcomes are held
        // to it, with about one dot of tolerance.
        if (got != ElCodeSizing::PrinterModules::noRoom)
            QVERIFY(space.adjusted(-1.001, -1.001, 1.001, 1.001)
                        .contains(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height)));
    }

    void pictureTakesItsProportions_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("height");
        // 100 x 300 / 400 = 75. The tall picture gives 100 x 300 / 100 = 300.
        QTest::newRow("400 x 300 in a frame 100 wide") << QSize(400, 300) << 75.0;
        QTest::newRow("a tall picture") << QSize(100, 300) << 300.0;
        QTest::newRow("a missing picture makes it square") << QSize() << 100.0;
    }

    void pictureTakesItsProportions()
    {
        QFETCH(QSize, picture);
        QFETCH(double, height);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("missing.png"));
        // A default QSize is invalid, so that row writes no file and the path leads nowhere; the
        // height then falls back to the width.
        if (picture.isValid()) {
            path = dir.filePath(QStringLiteral("p.png"));
            QImage image(picture, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(path));
        }
        ElDataPtr el = ElDataFactory::image(0, 0, path);
        el->frame.width = 100;
        ElWidget::recalculateImageHeight(path, *el);
        QCOMPARE(el->frame.width, 100.0);
        QCOMPARE(el->frame.height, height);
    }
};

// Supplies main() with the application object the slots run under. The moc output is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestCodeSizing)
#include "tst_codesizing.moc"
