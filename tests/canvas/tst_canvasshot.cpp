// Pictures of the fixture canvas at the fit zoom and at twice it, with the text and the
// Code 128 selected: the label is white where it lies, the work area around it is not,
// and zxing-cpp reads each code back from the place of its element.
#include "CanvasFixture.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include "model/ScreenUtils.h"

#include <ZXing/ReadBarcode.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr qint64 kText = 1765800000001;
constexpr qint64 kCode128 = 1765800000002;
constexpr qint64 kQr = 1765800000003;

QString zxingRead(const QImage &image, ZXing::BarcodeFormat format)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(format).setTryHarder(true));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

QRect onWidget(const EditCanvas &canvas, const QRectF &box)
{
    return QRectF(canvas.canvasToWidget(box.topLeft()), canvas.canvasToWidget(box.bottomRight())).toAlignedRect();
}

ElDataPtr element(const EditCanvas &canvas, qint64 id)
{
    for (const ElDataPtr &el : canvas.elements())
        if (el->id == id)
            return el;
    return nullptr;
}

} // namespace

class CanvasShotTest : public QObject {
    Q_OBJECT

private slots:
    void twoZooms()
    {
        ScreenUtils::init(1.0);
        QTemporaryDir dir;
        TemplateSet set = loadFixture(dir.path());
        ScaleController scale;
        TemplateScrollController scroll(scale);
        ActionStack stack;
        EditCanvas canvas(set, scale, scroll, &stack, nullptr);
        canvas.resize(1000, 640);
        canvas.show();
        QTRY_VERIFY(!canvas.elements().empty());
        for (const ElDataPtr &el : canvas.elements())
            if (el->id == kText || el->id == kCode128)
                el->state.isSelected = true;
        const QImage fit = canvas.grab().toImage();
        const QSizeF labelSize(canvas.labelSize().width, canvas.labelSize().height);
        const QRect label = onWidget(canvas, QRectF(canvas.origin(), labelSize));
        QVERIFY(fit.rect().contains(label));

        // The label is white where no element lies; the work area around it is grey.
        const QPointF blank = canvas.origin() + QPointF(labelSize.width() * 0.55, labelSize.height() * 0.9);
        QCOMPARE(fit.pixelColor(canvas.canvasToWidget(blank).toPoint()), QColor(Qt::white));
        for (const QPoint &outside : {label.topLeft() - QPoint(8, 0), label.bottomRight() + QPoint(8, 0),
                                      label.center() - QPoint(0, label.height() / 2 + 8),
                                      label.center() + QPoint(0, label.height() / 2 + 8)})
            QVERIFY2(qGray(fit.pixel(outside)) < 245, qPrintable(fit.pixelColor(outside).name()));

        // Each code reads back from its element's own place (with room for its quiet zone).
        const struct {
            qint64 id;
            ZXing::BarcodeFormat format;
            QString content;
        } codes[] = {{kCode128, ZXing::BarcodeFormat::Code128, QStringLiteral("VM-2026-0042")},
                     {kQr, ZXing::BarcodeFormat::QRCode, QStringLiteral("https://vellomar.invalid/l/42")}};
        for (const auto &code : codes) {
            const ElDataPtr el = element(canvas, code.id);
            QVERIFY(el);
            const QRectF frame(el->frame.x, el->frame.y, el->frame.width, el->frame.height);
            QCOMPARE(zxingRead(fit.copy(onWidget(canvas, frame.adjusted(-8, -8, 8, 8))), code.format), code.content);
        }

        // Where the label shows at twice the zoom, scrolled, each point is as dark or light
        // as the same point of the label at the fit zoom.
        QList<QPointF> points;
        QList<bool> darkAtFit;
        for (double fy = 0.02; fy < 1; fy += 0.013)
            for (double fx = 0.02; fx < 1; fx += 0.013) {
                const QPointF p = canvas.origin() + QPointF(labelSize.width() * fx, labelSize.height() * fy);
                // Only points well inside ink or well inside blank space count.
                const QPoint at = canvas.canvasToWidget(p).toPoint();
                int darkAround = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        darkAround += qGray(fit.pixel(at + QPoint(dx, dy))) < 128 ? 1 : 0;
                if (darkAround != 0 && darkAround != 25)
                    continue;
                points << p;
                darkAtFit << (darkAround == 25);
            }
        canvas.handleGestureScale(scale.fitScale * 2);
        (void)scroll.vScrollBarLength();
        (void)scroll.hScrollBarLength();
        scroll.doVerticalScroll(-60);
        scroll.doHorizontalScroll(-40);
        const QImage zoomed = canvas.grab().toImage();
        // Inside the canvas, clear of the rulers.
        const QRect view = zoomed.rect().adjusted(30, 30, -10, -10);
        int compared = 0, comparedDark = 0, differing = 0;
        for (int i = 0; i < points.size(); ++i) {
            const QPoint at = canvas.canvasToWidget(points[i]).toPoint();
            if (!view.contains(at))
                continue;
            ++compared;
            comparedDark += darkAtFit[i] ? 1 : 0;
            if ((qGray(zoomed.pixel(at)) < 128) != darkAtFit[i])
                ++differing;
        }
        QVERIFY2(compared > points.size() / 5 && comparedDark > 50, qPrintable(QStringLiteral("%1 %2").arg(compared).arg(comparedDark)));
        QVERIFY2(differing <= compared / 200, qPrintable(QStringLiteral("%1 of %2").arg(differing).arg(compared)));

        const QString out = qEnvironmentVariable("VELLOMAR_SHOT_DIR");
        if (!out.isEmpty()) {
            QVERIFY(fit.save(QDir(out).filePath(QStringLiteral("canvas-fit.png"))));
            QVERIFY(zoomed.save(QDir(out).filePath(QStringLiteral("canvas-zoom2.png"))));
        }
    }
};

QTEST_MAIN(CanvasShotTest)
#include "tst_canvasshot.moc"
