// The canvas's layout aids driven with the mouse: snapping with its alignment lines, the
// rubber band, the rulers and the drag of a line's end.
#include "CanvasTab.h"
#include "canvas/ActionStack.h"
#include "canvas/CustomCreateRightLineView.h"
#include "canvas/EditCanvas.h"
#include "canvas/GuideLineView.h"
#include "canvas/ScalePainter.h"

#include "elements/EditorFlags.h"
#include "model/ElLineStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QTest>

#include <memory>

namespace {

constexpr qint64 kA = 1765900000001; // the dragged rectangle
constexpr qint64 kB = 1765900000002; // the resting one
constexpr qint64 kC = 1765900000003; // a second resting one, later in the page
constexpr qint64 kLine = 1765900000004;

TElement rect(qint64 id, int x, int y, int w, int h, int z)
{
    TElement e;
    e.id = id;
    e.type = 7;
    e.startX = x;
    e.startY = y;
    e.width = w;
    e.height = h;
    e.zOrder = z;
    e.style = QStringLiteral("lineWidth:2.0;versions:3.0;");
    e.contents.push_back(Content{QString(), std::nullopt});
    return e;
}

// A 60 × 40 mm label (480 × 320 dots, one dot a display pixel at zoom 1): A at (40, 40),
// B at (240, 160), both 80 × 80; optionally C and a level line.
TemplateSet layoutSet(bool withC = false, bool withLine = false)
{
    TemplateSet set = TemplateSet::create(4242, QStringLiteral("aids"), 480, 320, 0, 0);
    std::vector<TElement> els{rect(kA, 40, 40, 80, 80, 1), rect(kB, 240, 160, 80, 80, 2)};
    if (withC)
        els.push_back(rect(kC, 240, 20, 80, 80, 3));
    if (withLine) {
        TElement l;
        l.id = kLine;
        l.type = 2;
        l.startX = 100;
        l.startY = 278;
        l.width = 200;
        l.height = 4;
        l.zOrder = 4;
        l.style = QStringLiteral("lineWidth:4.0;versions:3.0;endPoints:100,280,300,280;");
        l.contents.push_back(Content{QString(), std::nullopt});
        els.push_back(l);
    }
    if (set.templates.empty())
        set.templates.push_back(Template::create(4242, 480, 320, std::nullopt, std::nullopt));
    set.templates.front().elements = els;
    return set;
}

struct Tab : CanvasTab {
    explicit Tab(TemplateSet s) : CanvasTab(std::move(s))
    {
        // Zoom 1: a screen pixel is a canvas unit and a print dot.
        canvas->handleGestureScale(1);
    }
    QPointF origin() const { return canvas->origin(); }
    // A label point (dots) on screen.
    QPoint at(double x, double y) const { return CanvasTab::at(origin() + QPointF(x, y)); }
    void press(QPoint p) { QTest::mousePress(canvas.get(), Qt::LeftButton, {}, p); }
    void moveTo(QPoint p) { QTest::mouseMove(canvas.get(), p); }
    void release(QPoint p)
    {
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, {}, p);
        settle();
    }
    // The label position of an element's frame.
    QPointF placeOf(qint64 id) const
    {
        const ElFrame &f = element(id)->frame;
        return QPointF(f.x, f.y) - origin();
    }
};

} // namespace

class LayoutAidsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ScreenUtils::init(1.0); }

    // A drag of A from the centre of its box, in steps of the given screen offset; where
    // it shows while the pointer is still down, and the alignment lines drawn then.
    void snapping_data()
    {
        QTest::addColumn<QPoint>("drag");
        QTest::addColumn<bool>("guides");
        QTest::addColumn<QPointF>("shown");
        QTest::addColumn<QString>("lines");  // "v@x" and "h@y" in label dots, in order
        QTest::addColumn<QString>("target"); // whose border shows: "B", "label" or ""
        QTest::newRow("left edges 3 dots apart snap") << QPoint(203, 0) << true << QPointF(240, 40) << "v@240" << "B";
        QTest::newRow("exactly 4 dots apart snaps") << QPoint(196, 0) << true << QPointF(240, 40) << "v@240" << "B";
        QTest::newRow("5 dots apart does not") << QPoint(195, 0) << true << QPointF(235, 40) << "" << "";
        QTest::newRow("right edge onto the other's left edge")
            << QPoint(118, 0) << true << QPointF(160, 40) << "v@240" << "B";
        QTest::newRow("left and top edges on both axes")
            << QPoint(198, 122) << true << QPointF(240, 160) << "v@240,h@160" << "B";
        QTest::newRow("the label's right edge") << QPoint(357, 0) << true << QPointF(400, 40) << "v@480" << "label";
        QTest::newRow("the label's centre line") << QPoint(0, 78) << true << QPointF(40, 120) << "h@160" << "label";
        QTest::newRow("guides off: no snap") << QPoint(203, 0) << false << QPointF(243, 40) << "" << "";
    }
    void snapping()
    {
        QFETCH(QPoint, drag);
        QFETCH(bool, guides);
        QFETCH(QPointF, shown);
        QFETCH(QString, lines);
        QFETCH(QString, target);
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        if (!guides)
            EventBusExt::getDefault().fire(AuxiliarylineEvent(false, tab.set.id));
        QCoreApplication::processEvents();
        const QPoint from = tab.at(80, 80);
        tab.press(from);
        tab.moveTo(from + drag / 2);
        tab.moveTo(from + drag);
        QVERIFY(EditorFlags::elementDragging);
        QCOMPARE(tab.placeOf(kA), shown);
        QStringList drawn;
        for (const AligningOffset &l : tab.canvas->alignLines())
            drawn << (l.isVertical ? QStringLiteral("v@%1").arg(l.startOffset.x() - tab.origin().x())
                                   : QStringLiteral("h@%1").arg(l.startOffset.y() - tab.origin().y()));
        QCOMPARE(drawn.join(QLatin1Char(',')), lines);
        // The line's owner is marked while the drag lasts.
        QCOMPARE(tab.element(kB)->state.isAlignTarget, target == QStringLiteral("B"));
        QCOMPARE(tab.canvas->elements()[1]->state.isAlignTarget, target == QStringLiteral("label"));
        tab.release(from + drag);
        QVERIFY(!EditorFlags::elementDragging);
        // The release keeps the snapped place, and one undo puts A back.
        QCOMPARE(tab.placeOf(kA), shown);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(tab.placeOf(kA), QPointF(40, 40));
    }

    // Leaving a line: once the pointer is more than 4 dots past it, A follows the pointer again.
    void snapReleases()
    {
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const QPoint from = tab.at(80, 80);
        tab.press(from);
        tab.moveTo(from + QPoint(198, 0));
        QCOMPARE(tab.placeOf(kA).x(), 240.0);
        tab.moveTo(from + QPoint(194, 0)); // origin 6 dots short of the line
        QCOMPARE(tab.placeOf(kA).x(), 234.0);
        QVERIFY(tab.canvas->alignLines().empty());
        tab.release(from + QPoint(194, 0));
    }

    // Two elements offer lines at the same distance: the later one in the page wins.
    void laterElementWinsATie()
    {
        Tab tab(layoutSet(true));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const QPoint from = tab.at(80, 80);
        tab.press(from);
        tab.moveTo(from + QPoint(202, 0));
        QCOMPARE(tab.canvas->alignLines().size(), size_t(1));
        QVERIFY(tab.element(kC)->state.isAlignTarget);
        QVERIFY(!tab.element(kB)->state.isAlignTarget);
        tab.release(from + QPoint(202, 0));
    }

    // A group snaps as its bounding box and moves as one.
    void groupSnapsAsOneBox()
    {
        Tab tab(layoutSet(false, true));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.canvas->setSingleSelectMode(false);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(80, 80));
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(200, 280));
        tab.canvas->setSingleSelectMode(true);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(2));
        // Box from x 40 to 300: its right edge 3 dots short of the label's right edge at 480.
        const QPoint from = tab.at(80, 80);
        tab.press(from);
        tab.moveTo(from + QPoint(177, 0));
        QCOMPARE(tab.placeOf(kA).x(), 220.0);
        const auto *line = tab.element(kLine)->styleAs<ElLineStyle>();
        QCOMPARE(line->x2 - tab.origin().x(), 480.0);
        tab.release(from + QPoint(177, 0));
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(tab.placeOf(kA).x(), 40.0);
        QCOMPARE(line->x2 - tab.origin().x(), 300.0);
    }

    // The band selects what lies inside it (with a millimetre to spare) and drops what leaves it.
    void band()
    {
        Tab tab(layoutSet(false, true));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const double mm = ScreenUtils::mm1OrDefault();
        const QPoint from = tab.at(30, 30);
        tab.press(from);
        QVERIFY(tab.canvas->selectedElements().empty());
        // A sticks out by less than a millimetre at the bottom right: still inside.
        tab.moveTo(tab.at(120 - mm + 1, 120 - mm + 1));
        QVERIFY(tab.canvas->circling());
        QVERIFY(tab.element(kA)->state.isSelected);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(1));
        // By more than a millimetre: out again.
        tab.moveTo(tab.at(120 - mm - 2, 120));
        QVERIFY(!tab.element(kA)->state.isSelected);
        QVERIFY(tab.canvas->selectedElements().empty());
        // Over A, B and the line, never the backgrounds.
        tab.moveTo(tab.at(330, 300));
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(3));
        // Shrinking again drops what is no longer inside.
        tab.moveTo(tab.at(330, 250));
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(2));
        QVERIFY(!tab.element(kLine)->state.isSelected);
        tab.release(tab.at(330, 250));
        QVERIFY(!tab.canvas->circling());
        QVERIFY(tab.canvas->singleSelectMode());
        QCOMPARE(tab.stack.size(), 0);
    }

    // No band from a secondary drag.
    void noBand()
    {
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mousePress(tab.canvas.get(), Qt::RightButton, {}, tab.at(30, 30));
        QTest::mouseMove(tab.canvas.get(), tab.at(200, 200));
        QVERIFY(!tab.canvas->circling());
        QTest::mouseRelease(tab.canvas.get(), Qt::RightButton, {}, tab.at(200, 200));
        QVERIFY(tab.canvas->selectedElements().empty());
    }

    // With the multi-select key held a press on the empty canvas keeps the selection, and a
    // band adds what it holds to it; the key still holds when the band ends.
    void bandAddsWithTheMultiSelectKey()
    {
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(80, 80));
        QVERIFY(tab.element(kA)->state.isSelected);
        tab.canvas->setSingleSelectMode(false);
        tab.press(tab.at(200, 20));
        tab.moveTo(tab.at(340, 300));
        QVERIFY(tab.canvas->circling());
        QVERIFY(!tab.canvas->singleSelectMode());
        tab.release(tab.at(340, 300));
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(2));
        QVERIFY(tab.element(kA)->state.isSelected);
        QVERIFY(tab.element(kB)->state.isSelected);
        QVERIFY(!tab.canvas->singleSelectMode());
        tab.canvas->setSingleSelectMode(true);
    }

    // The rulers: ticks per millimetre, the numbers every 10, and the band of the selection.
    void rulerMarks_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("53 mm, 8 px a millimetre") << 53 << 1.0 << 54 << QList<int>{0, 10, 20, 30, 40, 50};
        QTest::newRow("53 mm, 6 px a millimetre: no millimetre ticks")
            << 53 << 0.75 << 11 << QList<int>{0, 10, 20, 30, 40, 50};
        QTest::newRow("53 mm, 16 px a millimetre") << 53 << 2.0 << 54 << QList<int>{0, 10, 20, 30, 40, 50};
        QTest::newRow("0 mm: the 0 mark only") << 0 << 1.0 << 1 << QList<int>{0};
    }
    void rulerMarks()
    {
        QFETCH(int, length);
        QFETCH(double, zoom);
        QFETCH(int, ticks);
        QFETCH(QList<int>, numbers);
        ScaleController scale;
        scale.setValue(zoom);
        TranslateController pan;
        pan.setValue(QPointF(30, -12));
        const ScalePainter ruler(length, scale, std::nullopt, std::nullopt, pan);
        const auto marks = ruler.ticks(900);
        QCOMPARE(int(marks.size()), ticks);
        QList<int> shown;
        for (const auto &t : marks)
            if (t.number)
                shown << *t.number;
        QCOMPARE(shown, numbers);
        const double s = ScreenUtils::mm1OrDefault() * zoom;
        QCOMPARE(ruler.zeroAt(900), (900 - length * s) / 2 + 30);
        QCOMPARE(marks.front().at, ruler.zeroAt(900));
        // The 10 mm ticks are the longest, wherever they lie.
        for (const auto &t : marks)
            QCOMPARE(t.end == 13, t.number.has_value());
        QVERIFY(!ruler.band(900));
    }

    // On the canvas the 0 mark lies on the label's edge and the band over the selected element.
    void rulersFollowTheCanvas()
    {
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.canvas->handleGestureScale(2);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(80, 80));
        const double box = (tab.canvas->width() - tab.canvas->canvasWidth()) / 2;
        const ScalePainter ruler(60, tab.scale, 40, QSizeF(80, 80), tab.scroll.translateController);
        QCOMPARE(ruler.zeroAt(tab.canvas->canvasWidth()) + box, tab.canvas->canvasToWidget(tab.origin()).x());
        const auto band = ruler.band(tab.canvas->canvasWidth());
        QVERIFY(band);
        QCOMPARE(band->first + box, tab.canvas->canvasToWidget(tab.origin() + QPointF(40, 0)).x());
        QCOMPARE(band->second, 160.0);
        // Drawn in the view's top 20 pixels: the band is blue there, the grey elsewhere.
        QImage shot(tab.canvas->size(), QImage::Format_ARGB32);
        tab.canvas->render(&shot);
        const QColor inBand = shot.pixelColor(int(band->first + box + band->second / 2), 18);
        QVERIFY2(inBand.blue() > inBand.red() + 10, qPrintable(inBand.name()));
        QCOMPARE(shot.pixelColor(5, 18), QColor(0xE4, 0xE4, 0xE4));
    }

    // A line's end dragged on the canvas: the guide follows, the end snaps level within 2
    // degrees, point 1 stays the left end, and one undo puts the line back.
    void lineEndDrag()
    {
        Tab tab(layoutSet(false, true));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr line = tab.element(kLine);
        auto *style = line->styleAs<ElLineStyle>();
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(200, 280));
        QVERIFY(line->state.isSelected);
        const ElFrame before = line->frame;
        // The right end, dragged past the left end and 3 dots down (under 1 degree).
        const QPoint end = tab.at(300, 280);
        tab.press(end);
        tab.moveTo(end + QPoint(-100, 2));
        tab.moveTo(end + QPoint(-300, 3));
        QCoreApplication::processEvents();
        QCOMPARE(style->x2 - tab.origin().x(), 300.0); // nothing changes before the release
        tab.release(end + QPoint(-300, 3));
        QCOMPARE(QPointF(style->x1, style->y1) - tab.origin(), QPointF(0, 280));
        QCOMPARE(QPointF(style->x2, style->y2) - tab.origin(), QPointF(100, 280));
        QCOMPARE(line->frame.width, 100.0);
        QCOMPARE(line->frame.height, 4.0);
        QCOMPARE(line->frame.x - tab.origin().x(), 0.0);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(QPointF(style->x2, style->y2) - tab.origin(), QPointF(300, 280));
        QCOMPARE(line->frame.x, before.x);
        QCOMPARE(line->frame.width, before.width);
        QVERIFY(tab.stack.doAction());
        QCOMPARE(QPointF(style->x1, style->y1) - tab.origin(), QPointF(0, 280));

        // An end released where it was taken records nothing.
        const QPoint left = tab.at(0, 280);
        tab.press(left);
        tab.moveTo(left + QPoint(30, 0));
        tab.moveTo(left);
        tab.release(left);
        QCOMPARE(tab.stack.size(), 1);
    }

    // A slanted end keeps where the pointer put it; the frame is the thickened segment's box.
    void slantedLineEnd()
    {
        Tab tab(layoutSet(false, true));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr line = tab.element(kLine);
        auto *style = line->styleAs<ElLineStyle>();
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(200, 280));
        const QPoint end = tab.at(300, 280);
        tab.press(end);
        tab.moveTo(end + QPoint(0, -50));
        tab.moveTo(end + QPoint(0, -100));
        tab.release(end + QPoint(0, -100));
        QCOMPARE(QPointF(style->x2, style->y2) - tab.origin(), QPointF(300, 180));
        const double theta = std::atan(100.0 / 200.0);
        QVERIFY(std::abs(line->frame.width - (200 + std::sin(theta) * 4)) < 1e-9);
        QVERIFY(std::abs(line->frame.height - (100 + std::cos(theta) * 4)) < 1e-9);
        QVERIFY(std::abs(line->frame.y - tab.origin().y() - (180 - std::cos(theta) * 2)) < 1e-9);
    }

    // The free polygon tool: corners clicked on the label become one selected shape, undone at once.
    void polygonByClicks()
    {
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const size_t before = tab.canvas->elements().size();
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::shape, tab.set.id,
                                                       QMap<QString, int>{{QStringLiteral("secondary"), 5}}));
        QTRY_VERIFY(tab.canvas->polygonActive());
        QVERIFY(tab.canvas->selectedElements().empty());
        for (const QPointF &corner : {QPointF(150, 20), QPointF(250, 22), QPointF(200, 100)}) {
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(corner.x(), corner.y()), 600);
            QTest::qWait(10);
        }
        QCOMPARE(tab.canvas->polygonGenerator().points.size(), size_t(3));
        // The second corner was straightened onto the first one's row.
        QCOMPARE(tab.canvas->polygonGenerator().points[1].y(), tab.origin().y() + 20);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(153, 24));
        QVERIFY(!tab.canvas->polygonActive());
        QCOMPARE(tab.canvas->elements().size(), before + 1);
        const ElDataPtr shape = tab.canvas->elements().back();
        QCOMPARE(shape->type, ElementType::shape);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(1));
        QCOMPARE(QRectF(shape->frame.x, shape->frame.y, shape->frame.width, shape->frame.height),
                 QRectF(tab.origin() + QPointF(150, 20), QSizeF(100, 80)));
        QCOMPARE(shape->styleAs<ElShapeStyle>()->points->size(), 3);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(tab.canvas->elements().size(), before);
    }

    // A secondary click leaves the tool without a polygon.
    void polygonCancelled()
    {
        Tab tab(layoutSet());
        QTRY_VERIFY(!tab.canvas->elements().empty());
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::shape, tab.set.id,
                                                       QMap<QString, int>{{QStringLiteral("secondary"), 5}}));
        QTRY_VERIFY(tab.canvas->polygonActive());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(150, 20));
        QTest::mouseClick(tab.canvas.get(), Qt::RightButton, {}, tab.at(200, 200));
        QVERIFY(!tab.canvas->polygonActive());
        QVERIFY(!tab.canvas->armedType());
        QCOMPARE(tab.stack.size(), 0);
    }

    // Guide rays: from the edges of a text, 5 screen pixels off a picture's, none for 0 × 0.
    void guideLines_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("firstLeftDash"); // where the top edge's leftward ray starts
        QTest::addColumn<int>("count"); // in a 200 x 120 area: two level rays per edge row, two upright per column
        QTest::newRow("text: right at its edge") << int(ElementType::text) << QRectF(100, 50, 40, 20) << 1.0 << 100.0
                                                 << 2 * (12 + 7) + 2 * (6 + 6);
        QTest::newRow("picture: 5 away") << int(ElementType::image) << QRectF(100, 50, 40, 20) << 1.0 << 95.0
                                         << 2 * (12 + 7) + 2 * (5 + 5);
        QTest::newRow("picture at zoom 2: 2.5 away")
            << int(ElementType::image) << QRectF(100, 50, 40, 20) << 2.0 << 97.5 << 2 * (12 + 7) + 2 * (6 + 6);
        QTest::newRow("0 x 0: nothing") << int(ElementType::image) << QRectF(100, 50, 0, 0) << 1.0 << -1.0 << 0;
        QTest::newRow("3 from the border: no dash on that side")
            << int(ElementType::text) << QRectF(3, 50, 40, 20) << 1.0 << -1.0 << 2 * (0 + 19) + 2 * (6 + 6);
    }
    void guideLines()
    {
        QFETCH(int, type);
        QFETCH(QRectF, frame);
        QFETCH(double, zoom);
        QFETCH(double, firstLeftDash);
        QFETCH(int, count);
        auto el = std::make_shared<ElData>(5, ElementType(type));
        el->frame = ElFrame{frame.x(), frame.y(), frame.width(), frame.height(), 0, frame.x(), frame.y()};
        const QVector<QLineF> dashes = GuideLineView(el, zoom).dashes(QSizeF(200, 120));
        QCOMPARE(int(dashes.size()), count);
        if (firstLeftDash >= 0) {
            QCOMPARE(dashes.front().p1(), QPointF(firstLeftDash, frame.y()));
            QCOMPARE(dashes.front().p2(), QPointF(firstLeftDash - 5, frame.y()));
        }
    }

    // Moving the element repaints the guides; an unchanged frame does not.
    void guideLinesRepaintOnMoves()
    {
        auto el = std::make_shared<ElData>(5, ElementType::image);
        el->frame = ElFrame{10, 10, 40, 40, 0, 10, 10};
        GuideLineView view(el, 1);
        view.shouldRepaint();
        QVERIFY(!view.shouldRepaint());
        el->frame.x += 0.5;
        QVERIFY(view.shouldRepaint());
        QVERIFY(!view.shouldRepaint());
    }

    // The preview's width dimension runs to the box's edge in a row, and stops 8 short for one label.
    void createPreviewLines_data()
    {
        QTest::addColumn<double>("inset");
        QTest::addColumn<double>("widthEnd");
        QTest::newRow("several labels") << 0.0 << 120.0;
        QTest::newRow("a single label") << 8.0 << 112.0;
    }
    void createPreviewLines()
    {
        QFETCH(double, inset);
        QFETCH(double, widthEnd);
        const CustomCreateRightLineView view(inset);
        const auto lines = view.dimensionLines(QSizeF(120, 80));
        QCOMPARE(lines[0], QLineF(8, 4, widthEnd, 4));
        QCOMPARE(lines[1], QLineF(4, 8, 4, 72));
        QCOMPARE(view.ticks(QSizeF(120, 80))[1], QLineF(widthEnd, 0, widthEnd, 8));
        QVERIFY(view.shouldRepaint(CustomCreateRightLineView(8 - inset)));
        QVERIFY(!view.shouldRepaint(CustomCreateRightLineView(inset)));
    }
};

QTEST_MAIN(LayoutAidsTest)
#include "tst_layoutaids.moc"
