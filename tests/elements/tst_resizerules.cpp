// The resize step of a handle drag: the minimum size of each kind, proportion, and the
// module width a code's new box implies.
#include "elements/DragView.h"
#include "elements/ElDataFactory.h"
#include "elements/ElText.h"
#include "elements/ElTextPainter.h"
#include "elements/ElementView.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"

#include <QTest>

#include <cmath>
#include <memory>

namespace {

using HP = HandlePlace;

// 8 px a millimetre, one print dot a pixel: 6 mm is 48.
constexpr double kSixMM = 48;

struct Frame {
    double x, y, w, h;
};

ElDataPtr box(ElementType type, const Frame &f)
{
    auto el = std::make_shared<ElData>(77, type);
    el->frame = ElFrame{f.x, f.y, f.w, f.h, 0, f.x, f.y};
    el->content = ElContent(Content{QStringLiteral("1234567"), std::nullopt});
    el->state.isSelected = true;
    return el;
}

// Holds the handle at its canvas place and moves it by the offsets in turn.
Frame drag(const ElDataPtr &el, HP canvasPlace, std::initializer_list<QPointF> moves)
{
    const auto view = ElWidget::create(el, {}, true, 1.0);
    std::optional<DragView::Handle> handle;
    for (const DragView::Handle &h : view->dragView->visibleHandles())
        if (h.canvasPlace == canvasPlace)
            handle = h;
    if (!handle)
        qFatal("no such handle");
    view->dragView->pointerDown(handle->centre, Qt::LeftButton, handle);
    for (const QPointF &m : moves)
        view->dragView->pointerMove(m);
    view->dragView->pointerUp(handle->centre);
    const ElFrame &f = el->frame;
    return {f.x, f.y, f.width, f.height};
}

} // namespace

class ResizeRulesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ScreenUtils::init1MM(8, 1); }

    // A free picture stops at 6 mm, from either side; the far edge stays.
    void sixMillimetres_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("w");
        QTest::newRow("right handle past the left edge") << int(HP::centerRight) << QPointF(-300, 0) << 100.0 << kSixMM;
        QTest::newRow("left handle past the right edge")
            << int(HP::centerLeft) << QPointF(300, 0) << 100.0 + 200 - kSixMM << kSixMM;
        QTest::newRow("left handle, some way") << int(HP::centerLeft) << QPointF(50, 0) << 150.0 << 150.0;
    }
    void sixMillimetres()
    {
        QFETCH(int, handle);
        QFETCH(QPointF, by);
        QFETCH(double, x);
        QFETCH(double, w);
        const ElDataPtr el = box(ElementType::image, {100, 100, 200, 120});
        el->styleAs<ElImageStyle>()->scale = 1;
        const Frame f = drag(el, HP(handle), {by / 2, by / 2});
        QCOMPARE(f.x, x);
        QCOMPARE(f.w, w);
        QCOMPARE(f.h, 120.0);
    }

    // A uniform picture grows in proportion at its top-right corner; its bottom stays.
    void uniformCorner()
    {
        const ElDataPtr el = box(ElementType::image, {100, 100, 200, 100});
        const Frame f = drag(el, HP::topRight, {{20, 0}});
        QCOMPARE(f.w, 220.0);
        QCOMPARE(f.h, 110.0);
        QCOMPARE(f.y, 90.0);
        QCOMPARE(f.y + f.h, 200.0);
        QCOMPARE(f.x, 100.0);
    }

    // Shapes: at least 6 mm and twice the line width; a circle stays square.
    void shapes_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<double>("lineWidth"); // dots
        QTest::addColumn<int>("handle");
        QTest::addColumn<QPointF>("by");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("a 4 mm outline keeps 8 mm")
            << 0 << 32.0 << int(HP::bottomRight) << QPointF(-500, -500) << QRectF(100, 100, 64, 64);
        QTest::newRow("a thin outline keeps 6 mm")
            << 0 << 2.0 << int(HP::topLeft) << QPointF(500, 500) << QRectF(200 - kSixMM, 200 - kSixMM, kSixMM, kSixMM);
        QTest::newRow("a circle follows its height")
            << 3 << 2.0 << int(HP::bottomRight) << QPointF(10, 30) << QRectF(100, 100, 130, 130);
        QTest::newRow("a circle's left handles keep its right edge")
            << 3 << 2.0 << int(HP::bottomLeft) << QPointF(0, 20) << QRectF(80, 100, 120, 120);
    }
    void shapes()
    {
        QFETCH(int, shape);
        QFETCH(double, lineWidth);
        QFETCH(int, handle);
        QFETCH(QPointF, by);
        QFETCH(QRectF, frame);
        const ElDataPtr el = box(ElementType::shape, {100, 100, 100, 100});
        auto *style = el->styleAs<ElShapeStyle>();
        style->shape = shape;
        style->lineWidth = lineWidth;
        const Frame f = drag(el, HP(handle), {by});
        QCOMPARE(QRectF(f.x, f.y, f.w, f.h), frame);
    }

    // A 1D code is never narrower than its bars at one dot a module, nor lower than 6 mm
    // plus its text; its module width follows the width.
    void barcodeMinimums()
    {
        const ElDataPtr el = box(ElementType::barcode, {100, 100, 300, 100});
        auto *style = el->styleAs<ElBarcodeStyle>();
        const auto code = getBarcodeType(*style);
        const QString content = getChangedContent(*style, QStringLiteral("1234567"));
        const double fontPx = std::trunc(style->fontSize);
        const double least = code->getWidth(content, true, 1, fontPx);
        // The first step computes the module for the box it was given; the next one for the raised box.
        const Frame f = drag(el, HP::bottomRight, {{-1000, -1000}, {-1, -1}});
        QCOMPARE(f.w, least);
        QCOMPARE(f.h, kSixMM + std::trunc(style->textPadding) + fontPx);
        QCOMPARE(style->lineWidth, 1.0);
        // Wider again: the stretched module width is the width's.
        const Frame g = drag(el, HP::centerRight, {{least * 2 - f.w, 0}});
        QVERIFY(std::abs(g.w - 2 * least) < 1e-9);
        QVERIFY(std::abs(style->lineWidth - code->getLineWidth(content, g.w, true, fontPx)) < 1e-6);
    }

    // Whole-dot modules move with slack: 2 becomes 3 at 2.9, 3 becomes 2 below 2.1.
    void wholeDotModules_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("module"); // dots the new width implies
        QTest::addColumn<double>("to");
        QTest::newRow("2 at 2.85 stays") << 2.0 << 2.85 << 2.0;
        QTest::newRow("2 at 2.95 becomes 3") << 2.0 << 2.95 << 3.0;
        QTest::newRow("3 at 2.15 stays") << 3.0 << 2.15 << 3.0;
        QTest::newRow("3 at 2.05 becomes 2") << 3.0 << 2.05 << 2.0;
    }
    void wholeDotModules()
    {
        QFETCH(double, from);
        QFETCH(double, module);
        QFETCH(double, to);
        const ElDataPtr el = box(ElementType::barcode, {100, 100, 300, 100});
        auto *style = el->styleAs<ElBarcodeStyle>();
        style->operateType = 1;
        style->lineWidth = from;
        const auto code = getBarcodeType(*style);
        const QString content = getChangedContent(*style, QStringLiteral("1234567"));
        const double fontPx = std::trunc(style->fontSize);
        const double width = code->getWidth(content, true, module, fontPx);
        drag(el, HP::centerRight, {{width - 300, 0}});
        QCOMPARE(style->lineWidth, to);
    }

    // A uniform 2D code cannot get below one dot a module: that step leaves it as it was.
    void qrTakesTheStepBack()
    {
        const ElDataPtr el = box(ElementType::qr, {100, 100, 120, 120});
        auto *style = el->styleAs<ElQRCodeStyle>();
        const QSizeF least = qrBar(*style)->getBarSize(QStringLiteral("1234567"), 1, 1.0);
        QVERIFY(least.width() < 120);
        const Frame f = drag(el, HP::bottomRight, {{-(120 - least.width()) - 5, 0}});
        QCOMPARE(QRectF(f.x, f.y, f.w, f.h), QRectF(100, 100, 120, 120));
        const Frame g = drag(el, HP::bottomRight, {{-(120 - least.width()), 0}});
        QCOMPARE(g.w, least.width());
        QCOMPARE(g.h, least.height());
    }

    // A PDF417 of 30 columns makes no symbol of a short content, the sample included: its
    // handles resize it as a plain box instead of failing at every pointer move.
    void aCodeWithoutASymbolResizesAsABox()
    {
        const ElDataPtr el = box(ElementType::qr, {100, 100, 120, 60});
        auto *style = el->styleAs<ElQRCodeStyle>();
        style->qrType = 1;
        style->pdfCols = 30;
        getBarcodeType(*style);
        Frame f{};
        try {
            f = drag(el, HP::centerRight, {{10, 0}, {10, 0}});
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QCOMPARE(QRectF(f.x, f.y, f.w, f.h), QRectF(100, 100, 140, 60));
    }

    // A text's height follows its width; a text entry keeps 80 screen pixels.
    void textsFollowTheirWidth()
    {
        const ElDataPtr el = ElDataFactory::text(100, 100);
        el->content = ElContent(Content{QStringLiteral("one two three four five six seven"), std::nullopt});
        el->state.isSelected = true;
        ElWidget::setElTextWidgetSize(*el);
        const double h1 = el->frame.height;
        const Frame f = drag(el, HP::centerRight, {{-el->frame.width / 2, 0}});
        QVERIFY(f.h > h1);
        auto *style = el->styleAs<ElTextStyle>();
        const double four = ElTextPainter::dotsToDisplay(4);
        ElTextStyle probe(*style);
        QCOMPARE(f.h, ElText::calculateParagraphHeight(f.w - four, el->content.currentText(), probe) + four);

        const ElDataPtr entry = box(ElementType::textEntry, {100, 100, 200, 30});
        entry->frame.minWidth = 80;
        const Frame g = drag(entry, HP::centerRight, {{-190, 0}});
        QVERIFY(g.w >= 80);
        QCOMPARE(g.x, 100.0);
    }
};

QTEST_MAIN(ResizeRulesTest)
#include "tst_resizerules.moc"
