#include "EditCanvasFixture.h"

#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/ElLineStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

using namespace CanvasEdit;

class EditCanvasTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    void opensTheFixture()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const auto &els = tab.canvas->elements();
        QCOMPARE(els.size(), size_t(8)); // two backgrounds and six elements, in layer order
        QCOMPARE(els[0]->type, ElementType::background);
        QCOMPARE(els[1]->type, ElementType::background);
        QCOMPARE(els[0]->frame.width, tab.canvas->canvasWidth());
        QCOMPARE(els[1]->frame.x, tab.canvas->origin().x());
        // Stored positions are relative to the label; one dot is one display pixel here.
        const ElDataPtr text = tab.element(kText);
        QCOMPARE(text->frame.x, tab.canvas->origin().x() + 16);
        QCOMPARE(text->frame.y, tab.canvas->origin().y() + 16);
        // A line keeps its place on the label with both end points.
        const auto *line = tab.element(kLine)->styleAs<ElLineStyle>();
        QCOMPARE(line->x1, tab.canvas->origin().x() + 16);
        QCOMPARE(line->y2, tab.canvas->origin().y() + 210);
        QCOMPARE(tab.canvas->pageCount(), 1);
    }

    void selectMoveUndoRedo()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        const Geometry before = geometryOf(*text);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        QVERIFY(text->state.isSelected);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(1));
        QCOMPARE(tab.stack.size(), 0); // a click moves nothing

        const double z = tab.scale.value();
        tab.drag(tab.centreOf(kText), QPoint(40, 24));
        const Geometry moved = geometryOf(*text);
        QVERIFY(std::abs(moved.x - (before.x + 40 / z)) < 1e-9);
        QVERIFY(std::abs(moved.y - (before.y + 24 / z)) < 1e-9);
        QCOMPARE(moved.w, before.w);
        QCOMPARE(tab.stack.size(), 1);

        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*text), before);
        QVERIFY(tab.stack.doAction());
        QCOMPARE(geometryOf(*text), moved);

        // A press on the empty canvas clears the selection.
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!text->state.isSelected);
        QVERIFY(tab.canvas->selectedElements().empty());
    }

    // A press on a handle resizes from the first move on: the element never moves first.
    void resizeByHandleUndoRedo()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr bar = tab.element(kBarcode);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kBarcode));
        QVERIFY(bar->state.isSelected);
        const Geometry before = geometryOf(*bar);
        const double z = tab.scale.value();
        const QPoint corner = tab.at(QPointF(bar->frame.x + bar->frame.width, bar->frame.y + bar->frame.height));
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, corner);
        QTest::mouseMove(tab.canvas.get(), corner + QPoint(1, 1));
        QCOMPARE(bar->frame.x, before.x);
        QCOMPARE(bar->frame.y, before.y);
        QTest::mouseMove(tab.canvas.get(), corner + QPoint(30, 12));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, corner + QPoint(30, 12));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const Geometry after = geometryOf(*bar);
        QCOMPARE(after.x, before.x);
        QCOMPARE(after.y, before.y);
        QVERIFY(std::abs(after.w - (before.w + 30 / z)) < 1e-9);
        QVERIFY(std::abs(after.h - (before.h + 12 / z)) < 1e-9);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*bar), before);
        QVERIFY(tab.stack.doAction());
        QCOMPARE(geometryOf(*bar), after);

        // The top-left handle moves the corner, keeping the opposite one.
        const QPoint topLeft = tab.at(QPointF(bar->frame.x, bar->frame.y));
        tab.drag(topLeft, QPoint(-20, -10), 2);
        QVERIFY(std::abs(bar->frame.x + bar->frame.width - (after.x + after.w)) < 1e-9);
        QVERIFY(std::abs(bar->frame.y + bar->frame.height - (after.y + after.h)) < 1e-9);
        QCOMPARE(tab.stack.size(), 2);
    }

    // A text grows sideways by its side handle; its height follows its lines.
    void textResizeRemeasures()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const Geometry before = geometryOf(*text);
        const QPoint right = tab.at(QPointF(text->frame.x + text->frame.width, text->frame.y + text->frame.height / 2));
        // Narrow enough to wrap the text on more lines.
        tab.drag(right, QPoint(-int(before.w * tab.scale.value() * 0.6), 0), 3);
        QVERIFY(text->frame.width < before.w);
        QVERIFY(text->frame.height > before.h);
        const auto *style = text->styleAs<ElTextStyle>();
        QVERIFY(style->lineTextList.size() > 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*text), before);
        QCOMPARE(style->lineTextList.size(), qsizetype(1));
    }

    void undoLimitOfFifty()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const Geometry start = geometryOf(*text);
        Geometry afterFirst{};
        for (int i = 0; i < 51; ++i) {
            tab.drag(tab.centreOf(kText), QPoint(i % 2 ? -6 : 8, 2), 1);
            if (i == 0)
                afterFirst = geometryOf(*text);
        }
        QCOMPARE(tab.stack.size(), ActionStack::kUndoLimit);
        for (int i = 0; i < 50; ++i)
            QVERIFY(tab.stack.undoAction());
        QVERIFY(!tab.stack.undoAction());
        // The oldest move fell off the history: undoing all leaves it in place.
        QVERIFY(std::abs(text->frame.x - afterFirst.x) < 1e-9);
        QVERIFY(std::abs(text->frame.y - afterFirst.y) < 1e-9);
        QVERIFY(!(geometryOf(*text) == start));
    }

    // After a reload the history either follows the new elements or is gone; an undo never
    // reports success while changing nothing.
    void undoAfterReload()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const Geometry before = geometryOf(*tab.element(kText));
        tab.drag(tab.centreOf(kText), QPoint(32, 16));
        QCOMPARE(tab.stack.size(), 1);
        const ElDataPtr old = tab.element(kText);
        tab.canvas->reload(EditCanvas::Reload::keepHistory);
        const ElDataPtr reloaded = tab.element(kText);
        QVERIFY(reloaded != old);
        QVERIFY(tab.stack.canUndo());
        QVERIFY(tab.stack.undoAction());
        // Positions went through whole print dots on the way; the fixture's moves are whole.
        QVERIFY(std::abs(reloaded->frame.x - before.x) < 1.0);
        QVERIFY(std::abs(reloaded->frame.y - before.y) < 1.0);

        QVERIFY(tab.stack.doAction());
        tab.canvas->reload(EditCanvas::Reload::clearHistory);
        QVERIFY(!tab.stack.canUndo());
        QVERIFY(!tab.stack.undoAction());
    }

    // With the multi-select key held, a drag moves the whole selection as one entry.
    void groupMove()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.canvas->setSingleSelectMode(false);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kLine));
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(2));
        const Geometry text = geometryOf(*tab.element(kText));
        const double x1 = tab.element(kLine)->styleAs<ElLineStyle>()->x1;
        tab.drag(tab.centreOf(kText), QPoint(20, 10));
        const double dx = 20 / tab.scale.value();
        QVERIFY(std::abs(tab.element(kLine)->styleAs<ElLineStyle>()->x1 - (x1 + dx)) < 1e-9);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*tab.element(kText)), text);
        QVERIFY(std::abs(tab.element(kLine)->styleAs<ElLineStyle>()->x1 - x1) < 1e-9);
    }

    // Locked elements neither move nor resize.
    void lockedElementStays()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr bar = tab.element(kBarcode);
        bar->state.isLock = true;
        const Geometry before = geometryOf(*bar);
        tab.drag(tab.centreOf(kBarcode), QPoint(30, 30));
        QCOMPARE(geometryOf(*bar), before);
        QCOMPARE(tab.stack.size(), 0);
        QVERIFY(bar->state.isSelected);
    }

    void writesBackOnClose()
    {
        TemplateSet set = loadFixture(_dir.path());
        {
            Tab tab(set);
            QTRY_VERIFY(!tab.canvas->elements().empty());
            tab.canvas->handleGestureScale(1);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
            tab.drag(tab.centreOf(kText), QPoint(8, 0), 1);
            tab.canvas.reset();
            const std::vector<TElement> &stored = tab.set.templates.front().elements;
            QCOMPARE(stored.size(), size_t(6));
            QCOMPARE(stored.front().id, kText);
            QCOMPARE(stored.front().startX, 16 + 8);
            QCOMPARE(stored.front().startY, 16);
            // The line's stored end points stay in label coordinates.
            QVERIFY(stored[4].style->contains(QStringLiteral("endPoints:16.0,210.0,256.0,210.0")));
        }
    }

    // Another screen may leave its own units in the process-wide state (the background
    // page sets them and does not put them back). The canvas still places, sizes and
    // draws a new text in its own units, and writes its elements back unchanged.
    void foreignUnitsLeaveTheCanvasAlone()
    {
        // What a plain open and close writes back (texts are measured when they load).
        std::vector<TElement> before;
        {
            Tab plain(loadFixture(_dir.path()));
            QTRY_VERIFY(!plain.canvas->elements().empty());
            plain.canvas.reset();
            before = plain.set.templates.front().elements;
        }
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        ScreenUtils::initialize();
        ElDataPtr reference = ElDataFactory::text(0, 0);
        (void)ElWidget::create(reference, nullptr, true);

        ScreenUtils::init1MM(1.0, 1); // one pixel per millimetre, left behind
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, tab.set.id));
        QTRY_VERIFY(tab.canvas->armedType().has_value());
        const QPointF spot = tab.canvas->origin() + QPointF(16, 16); // 2 mm at 8 pixels per mm
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(spot));
        QTRY_COMPARE(tab.canvas->elements().back()->type, ElementType::text);
        const ElDataPtr added = tab.canvas->elements().back();
        QVERIFY(std::abs(added->frame.x - spot.x()) < 1 / tab.scale.value());
        QCOMPARE(added->frame.width, reference->frame.width);
        QCOMPARE(added->frame.height, reference->frame.height);
        const QImage shot = tab.canvas->grab().toImage();
        const QRect box = QRectF(tab.canvas->canvasToWidget(QPointF(added->frame.x, added->frame.y)),
                                 tab.canvas->canvasToWidget(QPointF(added->frame.x + added->frame.width,
                                                                    added->frame.y + added->frame.height)))
                              .toRect()
                              .adjusted(4, 4, -4, -4);
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += qGray(shot.pixel(x, y)) < 80;
        QVERIFY2(ink > box.width() * box.height() / 50, qPrintable(QString::number(ink)));

        QVERIFY(tab.stack.undoAction().has_value()); // the added text goes again
        ScreenUtils::init1MM(1.0, 1);
        tab.canvas.reset();
        ScreenUtils::initialize();
        const std::vector<TElement> &after = tab.set.templates.front().elements;
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].id, before[i].id);
            QCOMPARE(after[i].startX, before[i].startX);
            QCOMPARE(after[i].startY, before[i].startY);
            QCOMPARE(after[i].width, before[i].width);
            QCOMPARE(after[i].height, before[i].height);
        }
    }
};

QTEST_MAIN(EditCanvasTest)
#include "tst_editcanvas.moc"
