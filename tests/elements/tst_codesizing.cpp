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

void setText(ElData &el, const QString &text) { el.content = ElContent(Content::fromText(text)); }

// The box of the dark pixels of a picture; empty when there are none.
QRect inkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

std::string decode(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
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

class TestCodeSizing : public QObject {
    Q_OBJECT

private slots:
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
        const double across = rotation ? el->frame.width : el->frame.height;
        ElWidget::setElBarCodeWidgetSize(*el);
        const double p = ScreenUtils::widgetRatio();
        const QString measured = style->contentState == 2 ? QStringLiteral("1234567") : text;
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
        const QSize size(int((el->frame.x + el->frame.width + 60) * zoom), int((el->frame.y + el->frame.height + 60) * zoom));
        auto view = ElWidget::create(el, nullptr, true, zoom);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(zoom, zoom);
        el->state.isSelected = false;
        view->paint(painter, true);
        painter.end();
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
        const QSizeF symbol = getBarcodeType(*style)->getBarSize(measured, style->lineWidth * ScreenUtils::widgetRatio());
        QCOMPARE(el->frame.width, symbol.width());
        QCOMPARE(el->frame.height, symbol.height());
    }

    void pictureTakesItsProportions_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("height");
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

QTEST_MAIN(TestCodeSizing)
#include "tst_codesizing.moc"
