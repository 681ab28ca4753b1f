#include "BarcodeTestUtil.h"

#include "barcode/BarcodePainter.h"
#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "barcode/Aztec.h"
#include "barcode/DataMatrix.h"
#include "barcode/PDF417.h"
#include "barcode/QRCode.h"

#include "model/ElData.h"

#include <QPainter>
#include <QtTest>

#include <ZXing/BarcodeFormat.h>

#include <stdexcept>

namespace {

constexpr int kQuiet = 30;

struct Painted {
    QImage image; // grey, with a quiet zone around the box
    bool drawn = false;
};

Painted paintInto(const Barcode &code, const QString &text, const QSizeF &box, const BarcodePaintOptions &o)
{
    QImage rgb(int(box.width()) + 2 * kQuiet, int(box.height()) + 2 * kQuiet, QImage::Format_RGB32);
    rgb.fill(Qt::white);
    QPainter p(&rgb);
    const bool drawn = paintBarcode(p, QRectF(QPointF(kQuiet, kQuiet), box), code, text, o);
    p.end();
    return {rgb, drawn};
}

bool hasRed(const QImage &image, const QPoint &at)
{
    const QColor c = image.pixelColor(at);
    return c.red() > 200 && c.green() < 120 && c.blue() < 120;
}

BarcodePaintOptions textOptions(int position)
{
    BarcodePaintOptions o;
    o.textPosition = position;
    o.font = QFont(QStringLiteral("DejaVu Sans"));
    o.font.setPixelSize(14);
    o.textPadding = 2;
    o.textTopPadding = 2;
    o.moduleWidth = 3;
    return o;
}

// A symbology that fails in a way no symbology should.
class BrokenCode : public Barcode1D {
public:
    QString name() const override { return QStringLiteral("broken"); }
    BarcodeCharSet charSet() const override { return BarcodeCharSet().set(); }
    BarcodeModules convert(const QString &) const override { throw std::runtime_error("out of memory"); }
};

} // namespace

class TestPainter : public QObject {
    Q_OBJECT

private slots:
    void linearKinds_data();
    void linearKinds();
    void matrixKinds_data();
    void matrixKinds();
    void noDataMarkDrawsNothingReadable_data();
    void noDataMarkDrawsNothingReadable();
    void failures();
    void refusedMatrixContents_data();
    void refusedMatrixContents();
    void errorMarkGeometry();
    void boxSizes();
};

void TestPainter::linearKinds_data()
{
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<int>("textPosition");

    struct Row { const char *name; int type; const char *content; const char *decoded; };
    const Row rows[] = {
        {"Code 128", 10, "Vellomar 42", "Vellomar 42"},
        {"Codabar", 11, "123456", "123456"},
        {"Code 39", 12, "CODE39", "CODE39"},
        {"Code 93", 13, "CODE93", "CODE93"},
        {"UPC-A", 14, "03600029145", "036000291452"},
        {"UPC-E", 15, "0123456", "01234565"},
        {"EAN-13", 16, "400638133393", "4006381333931"},
        {"EAN-8", 17, "9638507", "96385074"},
        {"ITF", 18, "123456", "123456"},
        {"ITF-14", 20, "1234567890123", "12345678901231"},
        {"EAN-13 + EAN-5", 32, "40063813339312345", "4006381333931"},
        {"UPC-A + EAN-2", 27, "0360002914512", "036000291452"},
    };
    for (const Row &r : rows) {
        for (int position : {0, 1, 2}) {
            QTest::addRow("%s, text position %d", r.name, position)
                << r.type << QString::fromLatin1(r.content) << QString::fromLatin1(r.decoded) << position;
        }
    }
    QTest::newRow("ISBN with its caption") << 24 << "978316148410" << "9783161484100" << 3;
    QTest::newRow("EAN-13 + EAN-5, split text 4") << 32 << "40063813339312345" << "4006381333931" << 4;
    QTest::newRow("EAN-8 + EAN-2, split text 5") << 33 << "963850712" << "96385074" << 5;
}

void TestPainter::linearKinds()
{
    QFETCH(int, codeType);
    QFETCH(QString, content);
    QFETCH(QString, decoded);
    QFETCH(int, textPosition);

    ElData el(1, ElementType::barcode);
    auto *style = el.styleAs<ElBarcodeStyle>();
    style->codeType = codeType;
    style->textPosition = textPosition;
    QVERIFY(TemplateUtils::checkBarContent(el, content));
    const QString drawn = getChangedContent(*style, content);
    const auto code = getBarcodeType(*style);
    const BarcodePaintOptions o = textOptions(textPosition);
    const double width = code->getWidth(drawn, textPosition != 0, 3, 14);
    const Painted painted = paintInto(*code, drawn, QSizeF(width, 120), o);
    QVERIFY(painted.drawn);
    const auto result = BarcodeTestUtil::zxingRead(painted.image.convertToFormat(QImage::Format_Grayscale8),
                                                   ZXing::BarcodeFormat::Any);
    QVERIFY2(result.ok, qPrintable(drawn));
    QCOMPARE(result.text, decoded);
}

void TestPainter::matrixKinds_data()
{
    QTest::addColumn<int>("qrType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("QR") << 0 << "https://example.org/p/1" << "https://example.org/p/1";
    QTest::newRow("PDF417") << 1 << "PDF417 on a label" << "PDF417 on a label";
    QTest::newRow("Data Matrix") << 2 << "DM 0123456789" << "DM 0123456789";
    QTest::newRow("Aztec") << 3 << "Aztec on a label" << "Aztec on a label";
    QTest::newRow("template QR") << 4 << "https://x.org/t" << "https://x.org/t?KL-tid=9_Shelf&KL-pid=2";
}

void TestPainter::matrixKinds()
{
    QFETCH(int, qrType);
    QFETCH(QString, content);
    QFETCH(QString, decoded);
    ElQRCodeStyle style;
    style.qrType = qrType;
    style.relevanceId = QStringLiteral("9");
    style.relevanceName = QStringLiteral("Shelf");
    const QString text = style.getContent(content, 2);
    const auto code = getBarcodeType(style);
    BarcodePaintOptions o;
    o.moduleWidth = 4;
    const QSizeF size = code->getBarSize(text, 4);
    const Painted painted = paintInto(*code, text, size, o);
    QVERIFY(painted.drawn);
    const auto result = BarcodeTestUtil::zxingRead(painted.image.convertToFormat(QImage::Format_Grayscale8),
                                                   ZXing::BarcodeFormat::Any);
    QVERIFY(result.ok);
    QCOMPARE(result.text, decoded);
}

void TestPainter::noDataMarkDrawsNothingReadable_data()
{
    QTest::addColumn<bool>("twoD");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("printed");
    for (const bool printed : {false, true}) {
        const char *where = printed ? "printed" : "canvas";
        QTest::addRow("Code 128, %s", where) << false << 10 << printed;
        QTest::addRow("EAN-13, %s", where) << false << 16 << printed;
        QTest::addRow("QR, %s", where) << true << 0 << printed;
    }
}

void TestPainter::noDataMarkDrawsNothingReadable()
{
    // A code that cannot carry its data: no bars of the sample code, which a scanner would
    // take for the data, only the mark; red on the canvas, black on a printed label.
    QFETCH(bool, twoD);
    QFETCH(int, type);
    QFETCH(bool, printed);
    std::shared_ptr<const Barcode> code;
    QString sample = QString::fromLatin1(kPlaceholderContent);
    QSizeF box;
    BarcodePaintOptions o = textOptions(twoD ? 0 : 2);
    if (twoD) {
        ElQRCodeStyle style;
        style.qrType = type;
        const auto matrix = getBarcodeType(style);
        o.moduleWidth = 4;
        box = matrix->getBarSize(sample, 4);
        code = matrix;
    } else {
        ElBarcodeStyle style;
        style.codeType = type;
        sample = getChangedContent(style, sample);
        const auto linear = getBarcodeType(style);
        box = QSizeF(linear->getWidth(sample, true, 3, 14), 120);
        code = linear;
    }
    o.printed = printed;
    // The same code without the flag reads, so the mark alone makes the difference.
    const Painted readable = paintInto(*code, sample, box, o);
    QVERIFY(BarcodeTestUtil::zxingRead(readable.image.convertToFormat(QImage::Format_Grayscale8),
                                       ZXing::BarcodeFormat::Any).ok);
    o.error = true;
    const Painted painted = paintInto(*code, sample, box, o);
    const QImage grey = painted.image.convertToFormat(QImage::Format_Grayscale8);
    const auto read = BarcodeTestUtil::zxingRead(grey, ZXing::BarcodeFormat::Any);
    QVERIFY2(!read.ok, qPrintable(read.text));
    QCOMPARE(BarcodeTestUtil::zbarRead(grey), QStringList());
    int red = 0, ink = 0;
    for (int y = 0; y < painted.image.height(); ++y)
        for (int x = 0; x < painted.image.width(); ++x) {
            red += hasRed(painted.image, QPoint(x, y));
            ink += qGray(painted.image.pixel(x, y)) < (printed ? 128 : 200);
        }
    QCOMPARE(red > 0, !printed);
    QVERIFY(ink > 0);
    // The mark crosses the whole box, corner to corner.
    const QImage &i = painted.image;
    QVERIFY(qGray(i.pixel(kQuiet + 1, kQuiet + 1)) < 200);
    QVERIFY(qGray(i.pixel(kQuiet + int(box.width()) - 2, kQuiet + int(box.height()) - 2)) < 200);
}

void TestPainter::failures()
{
    // A symbology that breaks outside its own errors is a fault, not an invalid content:
    // it passes on, unmarked, and the painter is left as it was.
    BrokenCode broken;
    QImage image(100 + 2 * kQuiet, 60 + 2 * kQuiet, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setBrush(Qt::green);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, paintBarcode(p, QRectF(kQuiet, kQuiet, 100, 60), broken,
                                                              QStringLiteral("x"), BarcodePaintOptions()));
    QCOMPARE(p.brush().color(), QColor(Qt::green));
    p.end();
    QVERIFY(!hasRed(image, QPoint(kQuiet + 56, kQuiet + 30)));

    // A content the symbology refuses shows no code and no mark unless flagged.
    const auto code39 = Barcode::code39(true);
    const Painted refused = paintInto(*code39, QStringLiteral("lower"), QSizeF(100, 60), BarcodePaintOptions());
    QVERIFY(!refused.drawn);
    QVERIFY(!hasRed(refused.image, QPoint(kQuiet + 50, kQuiet + 30)));
    QCOMPARE(refused.image.pixelColor(kQuiet + 50, kQuiet + 30), QColor(Qt::white));
}

Q_DECLARE_METATYPE(std::shared_ptr<const Barcode2D>)

void TestPainter::refusedMatrixContents_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode2D>>("code");
    QTest::addColumn<QString>("text");
    const QString link = QStringLiteral("https://vendor.example/app?ref=") + QString(2400, u'x');
    const auto row = [](const char *name, std::shared_ptr<const Barcode2D> code, const QString &text) {
        QTest::newRow(name) << std::move(code) << text;
    };
    row("QR version 1 at H, 18 letters", Barcode2D::qrCode(1, BarcodeQRCorrectionLevel::high), QString(18, u'a'));
    row("QR of an app link past version 40 at M",
        Barcode2D::qrCode(std::nullopt, BarcodeQRCorrectionLevel::medium), link);
    row("QR of a version past 40", Barcode2D::qrCode(41), QStringLiteral("a"));
    row("PDF417 of one row in 30 columns", Barcode2D::pdf417(30, 3, Pdf417SecurityLevel::level0), QStringLiteral("A"));
    row("Data Matrix past its largest size", Barcode2D::dataMatrix(), QString(1600, u'a'));
    row("Aztec past its largest size", Barcode2D::aztec(), QString(3100, u'a'));
}

// A matrix content its symbology refuses shows no code, throws nothing and leaves the
// mark where the caller flags the error: painted in an event handler, anything else would
// end the process or come back as a toast at every repaint.
void TestPainter::refusedMatrixContents()
{
    QFETCH(std::shared_ptr<const Barcode2D>, code);
    QFETCH(QString, text);
    BarcodePaintOptions o;
    Painted quiet;
    try {
        quiet = paintInto(*code, text, QSizeF(120, 120), o);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    QVERIFY(!quiet.drawn);
    for (int y = 0; y < quiet.image.height(); y += 3)
        for (int x = 0; x < quiet.image.width(); x += 3)
            QCOMPARE(quiet.image.pixelColor(x, y), QColor(Qt::white));
    o.error = true;
    const Painted marked = paintInto(*code, text, QSizeF(120, 120), o);
    QVERIFY(!marked.drawn);
    QVERIFY(hasRed(marked.image, QPoint(kQuiet + 1, kQuiet + 1))); // the no-data mark's frame
}

void TestPainter::errorMarkGeometry()
{
    // 40 × 20: s = 9, r = 6; the red disc reaches 6 px from the centre, white to 7.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    paintErrorMark(p, QRectF(0, 0, 40, 20));
    p.end();
    QVERIFY(hasRed(image, QPoint(20 + 4, 10)));
    QCOMPARE(image.pixelColor(20 + 9, 10), QColor(Qt::black));
    QVERIFY(image.pixelColor(20, 10).lightness() > 200); // the cross crosses at the centre
}

void TestPainter::boxSizes()
{
    QCOMPARE(barcodeBoxSize(-1, 30), QSizeF(60, 30));
    QCOMPARE(barcodeBoxSize(-1, -1), QSizeF(200, 100));
    QCOMPARE(barcodeBoxSize(80, -1), QSizeF(80, 40));
    QCOMPARE(barcodeBoxSize(80, 10), QSizeF(80, 10));
}

QTEST_MAIN(TestPainter)
#include "tst_painter.moc"
