// The shape and line painters, and the line segment's geometry.
#include "elements/ElDataFactory.h"
#include "elements/ElShapePainter.h"
#include "elements/ElementView.h"
#include "elements/LineSegmentDragView.h"

#include "model/ElLineStyle.h"
#include "model/ScreenUtils.h"

#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// The lengths of the drawn pieces and of the gaps between them along one open subpath list:
// "d6 g2 d6 …" per subpath, walking each dash's polygon.
QStringList pieces(const QPainterPath &path)
{
    QStringList out;
    for (const QPolygonF &p : path.toSubpathPolygons()) {
        double length = 0;
        for (int i = 1; i < p.size(); ++i)
            length += QLineF(p[i - 1], p[i]).length();
        out << QString::number(length, 'g', 4);
    }
    return out;
}

int inkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++n;
    return n;
}

} // namespace

class ShapesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ScreenUtils::init1MM(8, 1); }

    void dashPatterns_data()
    {
        QTest::addColumn<int>("lineType");
        QTest::addColumn<QVector<double>>("pattern");
        QTest::newRow("1: dash 3x, gap x") << 1 << QVector<double>{6, 2};
        QTest::newRow("2: dash x, gap x") << 2 << QVector<double>{2, 2};
        QTest::newRow("3: dash-dot") << 3 << QVector<double>{6, 2, 2, 2};
        QTest::newRow("4: dash-dot-dot") << 4 << QVector<double>{6, 2, 2, 2, 2, 2};
        QTest::newRow("0: solid") << 0 << QVector<double>{};
        QTest::newRow("5: unknown is solid") << 5 << QVector<double>{};
    }
    void dashPatterns()
    {
        QFETCH(int, lineType);
        QFETCH(QVector<double>, pattern);
        QCOMPARE(ElDash::pattern(lineType, 2), pattern);
    }

    // A dash past the end of the path is cut; a dash over a corner goes round it as one piece.
    void dashingWalksThePath()
    {
        QPainterPath open;
        open.moveTo(0, 0);
        open.lineTo(17, 0);
        QCOMPARE(pieces(ElDash::dash(open, {6, 2})), (QStringList{"6", "6", "1"}));
        QPainterPath corner;
        corner.moveTo(0, 0);
        corner.lineTo(4, 0);
        corner.lineTo(4, 4);
        QCOMPARE(pieces(ElDash::dash(corner, {6, 2})), (QStringList{"6"}));
    }

    // Each edge of a dashed rectangle starts with a dash at its own corner.
    void dashedRectangleEdges()
    {
        ElShapePainter shape{2, 1, 0, false, Qt::black, std::nullopt, std::nullopt};
        const QPainterPath path = shape.path(QSizeF(50, 30));
        const auto polygons = path.toSubpathPolygons();
        // Top edge from (0, 1) to (48, 1): 6 dashes of 6.
        QCOMPARE(polygons.front().front(), QPointF(0, 1));
        QCOMPARE(polygons.front().back(), QPointF(6, 1));
        QCOMPARE(polygons[1].front(), QPointF(8, 1));
        // The right edge's first dash starts at its corner (49, 0).
        bool rightStarts = false;
        for (const QPolygonF &p : polygons)
            rightStarts |= p.front() == QPointF(49, 0) && p.back() == QPointF(49, 6);
        QVERIFY(rightStarts);
        const QStringList all = pieces(path);
        QVERIFY(std::all_of(all.begin(), all.end(), [](const QString &l) { return l.toDouble() <= 6; }));
        // Line type 5 is solid: four whole edges.
        ElShapePainter solid = shape;
        solid.lineType = 5;
        QCOMPARE(pieces(solid.path(QSizeF(50, 30))), (QStringList{"48", "28", "48", "28"}));
    }

    // A circle keeps its radius in a box that is not square, solid and dashed alike.
    void circle_data()
    {
        QTest::addColumn<int>("lineType");
        QTest::newRow("solid") << 0;
        QTest::newRow("dashed stays a circle") << 2;
    }
    void circle()
    {
        QFETCH(int, lineType);
        ElShapePainter shape{2, lineType, 3, false, Qt::black, std::nullopt, std::nullopt};
        const QRectF bounds = shape.path(QSizeF(100, 60)).boundingRect();
        QVERIFY(std::abs(bounds.width() - 58) < 0.5);
        QVERIFY(std::abs(bounds.height() - 58) < 0.5);
        QVERIFY(std::abs(bounds.center().x() - 50) < 0.5);
        QVERIFY(std::abs(bounds.center().y() - 30) < 0.5);
    }

    // What draws nothing, and what is filled whatever its dashes.
    void shapeKinds_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("isFill");
        QTest::addColumn<int>("lineType");
        QTest::addColumn<bool>("withPoints");
        QTest::addColumn<bool>("draws");
        QTest::newRow("shape 6 draws nothing") << 6 << false << 0 << false << false;
        QTest::newRow("a polygon without points draws nothing") << 5 << false << 1 << false << false;
        QTest::newRow("a polygon with points") << 5 << false << 0 << true << true;
        QTest::newRow("a filled dashed rectangle is one area") << 0 << true << 1 << false << true;
        QTest::newRow("a dashed triangle") << 4 << false << 2 << false << true;
    }
    void shapeKinds()
    {
        QFETCH(int, shape);
        QFETCH(bool, isFill);
        QFETCH(int, lineType);
        QFETCH(bool, withPoints);
        QFETCH(bool, draws);
        ElShapePainter painter{2, lineType, shape, isFill, Qt::black, std::nullopt, std::nullopt};
        if (withPoints)
            painter.points = QList<QPointF>{{0, 0}, {1, 0}, {0.5, 1}};
        const QPainterPath path = painter.path(QSizeF(40, 40));
        QCOMPARE(!path.isEmpty(), draws);
        if (isFill)
            QCOMPARE(path.toSubpathPolygons().size(), 1);
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(p, QSizeF(40, 40));
        p.end();
        QCOMPARE(inkPixels(image) > 0, draws);
    }

    // The rounded rectangle's corner radius is 2 mm unless given.
    void roundedRadius()
    {
        ElShapePainter shape{0.01, 0, 1, false, Qt::black, std::nullopt, std::nullopt};
        const QPainterPath path = shape.path(QSizeF(100, 100));
        // The corner leaves the box's corner 2 mm in along the top edge.
        const double r = 2 * ScreenUtils::mm1OrDefault();
        QVERIFY(!path.contains(QPointF(r * 0.2, r * 0.2)));
        QVERIFY(path.contains(QPointF(r, r)));
    }

    // A level line of type 3 and width 1: dash 3, gap 1, dash 1, gap 1, repeated.
    void linePainter()
    {
        const QPainterPath path = ElLine2Painter{1, 3}.path(QSizeF(12, 1));
        QCOMPARE(pieces(path), (QStringList{"3", "1", "3", "1"}));
        QCOMPARE(path.toSubpathPolygons().front().front(), QPointF(0, 0.5));
        QCOMPARE(pieces(ElLineDottedPainter{{0, 0}, {0, 23}}.path()), (QStringList{"5", "5", "3"}));
    }

    // The end snap: within 2 degrees of level or upright the end takes the fixed end's row or column.
    void endSnap_data()
    {
        QTest::addColumn<QPointF>("dragged");
        QTest::addColumn<QPointF>("snapped");
        const double d15 = 100 * std::tan(1.5 * M_PI / 180), d25 = 100 * std::tan(2.5 * M_PI / 180);
        QTest::newRow("1.5 degrees off level") << QPointF(100, d15) << QPointF(100, 0);
        QTest::newRow("2.5 degrees stays") << QPointF(100, d25) << QPointF(100, d25);
        QTest::newRow("1.5 degrees off upright") << QPointF(d15, -100) << QPointF(0, -100);
        QTest::newRow("exactly above") << QPointF(0, -40) << QPointF(0, -40);
        QTest::newRow("10 degrees, leftward") << QPointF(-100, 17.6) << QPointF(-100, 17.6);
    }
    void endSnap()
    {
        QFETCH(QPointF, dragged);
        QFETCH(QPointF, snapped);
        const QPointF fixed(10, 20);
        QCOMPARE(LineSegmentDragView::snapEnd(fixed, fixed + dragged), fixed + snapped);
    }

    // Missing end points come from the frame; the frame then follows the end points.
    void endPointsAndFrame_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QLineF>("ends");
        QTest::addColumn<QRectF>("frame");
        // Frame (10, 20) 160 × 24, line width 4 dots = 4 px (8 px a millimetre).
        QTest::newRow("level") << 0 << QLineF(10, 22, 170, 22) << QRectF(10, 20, 160, 4);
        QTest::newRow("upright at 90") << 90 << QLineF(12, 20, 12, 44) << QRectF(10, 20, 4, 24);
    }
    void endPointsAndFrame()
    {
        QFETCH(int, rotation);
        QFETCH(QLineF, ends);
        QFETCH(QRectF, frame);
        auto el = std::make_shared<ElData>(7, ElementType::line);
        el->frame = ElFrame{10, 20, 160, 24, 0, 10, 20};
        auto *line = el->styleAs<ElLineStyle>();
        line->lineWidth = 4;
        line->rotation = rotation;
        LineSegmentDragView::ensureEndPoints(*el);
        QCOMPARE(QLineF(line->x1, line->y1, line->x2, line->y2), ends);
        QCOMPARE(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height), frame);
        LineSegmentDragView::frameFromEnds(*el);
        QCOMPARE(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height), frame);
    }

    // The frame of a line is the box of its stroke: every corner of the stroke lies in it
    // and each side of the frame touches one. A slanted line whose horizontal (or
    // vertical) extent equals the width exactly is the case an extent-equals-width test
    // got wrong: it took the upright rule and cut the stroke's corners off.
    void lineFrameHoldsTheStroke_data()
    {
        QTest::addColumn<QLineF>("ends");
        QTest::addColumn<double>("widthDots");
        // At 8 px a millimetre a dot is one display pixel.
        QTest::newRow("level") << QLineF(10, 22, 170, 22) << 4.0;
        QTest::newRow("upright") << QLineF(12, 20, 12, 44) << 4.0;
        QTest::newRow("rising") << QLineF(10, 60, 90, 20) << 6.0;
        QTest::newRow("falling") << QLineF(10, 20, 90, 60) << 10.0;
        QTest::newRow("slanted, horizontal extent equals the width") << QLineF(10, 10, 16, 50) << 6.0;
        QTest::newRow("slanted, vertical extent equals the width") << QLineF(10, 10, 80, 18) << 8.0;
    }
    void lineFrameHoldsTheStroke()
    {
        QFETCH(QLineF, ends);
        QFETCH(double, widthDots);
        ElLineStyle style;
        style.lineWidth = widthDots;
        style.x1 = ends.x1();
        style.y1 = ends.y1();
        style.x2 = ends.x2();
        style.y2 = ends.y2();
        const QRectF frame = LineSegmentDragView::frameOfEnds(style);
        const double w = LineSegmentDragView::lineWidthPx(style);
        const QPointF d = ends.p2() - ends.p1();
        const QPointF normal = QPointF(-d.y(), d.x()) / std::hypot(d.x(), d.y()) * (w / 2);
        const QPointF corners[] = {ends.p1() + normal, ends.p1() - normal, ends.p2() + normal, ends.p2() - normal};
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const QPointF &c : corners) {
            left = std::min(left, c.x());
            top = std::min(top, c.y());
            right = std::max(right, c.x());
            bottom = std::max(bottom, c.y());
        }
        constexpr double kEps = 1e-9;
        QVERIFY2(std::abs(frame.left() - left) < kEps, qPrintable(QString::number(frame.left())));
        QVERIFY2(std::abs(frame.top() - top) < kEps, qPrintable(QString::number(frame.top())));
        QVERIFY2(std::abs(frame.right() - right) < kEps, qPrintable(QString::number(frame.right())));
        QVERIFY2(std::abs(frame.bottom() - bottom) < kEps, qPrintable(QString::number(frame.bottom())));
    }

    // A line placed from the palette shows once deselected and in print (no decorations).
    void newLineDraws()
    {
        const ElDataPtr line = ElDataFactory::line(20, 20);
        line->state.isSelected = false;
        const auto view = ElWidget::create(line, {}, true);
        QImage image(300, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        Palette::paint(p, {view.get()}, QSizeF(300, 120), false);
        p.end();
        const auto *style = line->styleAs<ElLineStyle>();
        QVERIFY(style->x2 > style->x1);
        QVERIFY(inkPixels(image) > int(line->frame.width * 0.8));
    }
};

QTEST_MAIN(ShapesTest)
#include "tst_shapes.moc"
