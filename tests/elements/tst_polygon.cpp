// The free polygon: corners added with straightening, closing by the first corner or a
// double click, and the shape element it becomes.
#include "elements/ElPolygonCanvas.h"
#include "elements/PolygonGenerator.h"

#include "model/ElLineStyle.h"

#include <QTest>

class PolygonTest : public QObject {
    Q_OBJECT

private slots:
    // Near-level and near-upright segments are straightened; others stay as pressed.
    void straightening_data()
    {
        QTest::addColumn<QPointF>("next");
        QTest::addColumn<QPointF>("kept");
        QTest::newRow("100 right, 4 down: level") << QPointF(100, 4) << QPointF(100, 0);
        QTest::newRow("4 right, 100 down: upright") << QPointF(4, 100) << QPointF(0, 100);
        QTest::newRow("10 degrees stays") << QPointF(100, 17.6) << QPointF(100, 17.6);
        QTest::newRow("within the tolerance: unchanged") << QPointF(3, 1) << QPointF(3, 1);
    }
    void straightening()
    {
        QFETCH(QPointF, next);
        QFETCH(QPointF, kept);
        PolygonGenerator g;
        g.start();
        QVERIFY(g.addNewPoint({20, 20}, 1));
        QVERIFY(g.addNewPoint(QPointF(20, 20) + next, 1));
        QCOMPARE(g.points.back(), QPointF(20, 20) + kept);
    }

    // The closing tolerance is 10 screen pixels: 5 canvas units at zoom 2.
    void closingTolerance_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("away");
        QTest::addColumn<bool>("closes");
        QTest::newRow("zoom 2, 5 away closes") << 2.0 << 5.0 << true;
        QTest::newRow("zoom 2, 6 away adds a corner") << 2.0 << 6.0 << false;
        QTest::newRow("zoom 1, 10 away closes") << 1.0 << 10.0 << true;
    }
    void closingTolerance()
    {
        QFETCH(double, zoom);
        QFETCH(double, away);
        QFETCH(bool, closes);
        PolygonGenerator g;
        g.start();
        for (const QPointF &p : {QPointF(0, 0), QPointF(100, 0), QPointF(50, 80)})
            g.addNewPoint(p, zoom);
        QCOMPARE(g.addNewPoint({away * 0.6, away * 0.8}, zoom), !closes);
        QCOMPARE(g.isClosed, closes);
        // Once closed nothing is added.
        if (closes)
            QVERIFY(!g.addNewPoint({30, 30}, zoom));
    }

    // Collinear corners have no area: a press on the first corner is dropped.
    void collinearCannotClose()
    {
        PolygonGenerator g;
        g.start();
        for (const QPointF &p : {QPointF(0, 0), QPointF(50, 0), QPointF(100, 0)})
            g.addNewPoint(p, 1);
        QVERIFY(!g.addNewPoint({2, 0}, 1));
        QVERIFY(!g.isClosed);
        QCOMPARE(g.points.size(), size_t(3));
        QVERIFY(!g.generatePolygonShape(1));
    }

    // Corners (10, 10), (110, 10), (60, 90): frame and relative points; a third is 0.3333.
    void shapeElement()
    {
        PolygonGenerator g;
        g.start();
        for (const QPointF &p : {QPointF(10, 10), QPointF(110, 10), QPointF(60, 90), QPointF(10, 70)})
            g.addNewPoint(p, 1);
        g.points[3] = QPointF(10, 10 + 80.0 / 3);
        QVERIFY(g.closePolygon());
        const ElDataPtr el = g.generatePolygonShape(1234);
        QVERIFY(el);
        QCOMPARE(el->id, 1234);
        QCOMPARE(el->type, ElementType::shape);
        QVERIFY(el->state.isSelected);
        QVERIFY(!el->state.isLock);
        QCOMPARE(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height), QRectF(10, 10, 100, 80));
        const auto *style = el->styleAs<ElShapeStyle>();
        QCOMPARE(style->shape, 5);
        QCOMPARE(style->lineWidth, 2.0);
        QVERIFY(!style->isFill);
        QCOMPARE(*style->points, (QList<QPointF>{{0, 0}, {1, 0}, {0.5, 1}, {0, 0.3333}}));
    }

    // Two presses at one place 400 ms apart close the polygon; 600 ms apart add the corner twice.
    void doubleClick_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<bool>("closed");
        QTest::newRow("400 ms closes") << qint64(400) << true;
        QTest::newRow("600 ms adds the corner again") << qint64(600) << false;
    }
    void doubleClick()
    {
        QFETCH(qint64, gap);
        QFETCH(bool, closed);
        PolygonGenerator g;
        ElDataPtr made;
        g.onClosed = [&made](const ElDataPtr &el) { made = el; };
        g.start();
        ElPolygonCanvas overlay(g);
        qint64 t = 10000;
        overlay.press({10, 10}, 1, t += 1000);
        overlay.press({110, 10}, 1, t += 1000);
        overlay.press({60, 90}, 1, t += 1000);
        overlay.press({60, 90}, 1, t += gap);
        QCOMPARE(bool(made), closed);
        QCOMPARE(g.points.size(), closed ? size_t(3) : size_t(4));
        // A press on the first corner finishes it too.
        if (!closed) {
            overlay.press({12, 11}, 1, t += 1000);
            QVERIFY(made);
            QCOMPARE(made->frame.height, 80.0);
        }
    }
};

QTEST_MAIN(PolygonTest)
#include "tst_polygon.moc"
