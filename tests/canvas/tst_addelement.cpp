// A kind armed from the palette's events is placed by a click on the canvas of its own tab
// only, selected, and the addition is undone and redone like any other edit.
#include "CanvasFixture.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QTemporaryDir>
#include <QTest>

class AddElementTest : public QObject {
    Q_OBJECT

private slots:
    void addUndoRedo_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("text") << int(ElementType::text);
        QTest::newRow("barcode") << int(ElementType::barcode);
        QTest::newRow("2D code") << int(ElementType::qr);
        QTest::newRow("table") << int(ElementType::table);
    }

    void addUndoRedo()
    {
        QFETCH(int, type);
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
        const size_t before = canvas.elements().size();

        // Another tab's event changes nothing here.
        EventBusExt::getDefault().fire(AddElementEvent(ElementType(type), set.id + 1));
        QTest::qWait(50);
        QCOMPARE(canvas.elements().size(), before);

        EventBusExt::getDefault().fire(AddElementEvent(ElementType(type), set.id));
        QTRY_VERIFY(canvas.armedType().has_value());
        QCOMPARE(canvas.elements().size(), before); // armed: the click places it
        // The kind's picture is the pointer, its corner on the hot spot.
        QCOMPARE(canvas.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(canvas.cursor().hotSpot(), QPoint(0, 0));
        QCOMPARE(canvas.cursor().pixmap().size(), QSize(30, 30));
        const QPointF spot = canvas.origin() + QPointF(20, 20);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, canvas.canvasToWidget(spot).toPoint());
        QCOMPARE(canvas.elements().size(), before + 1);
        const ElDataPtr added = canvas.elements().back();
        QCOMPARE(int(added->type), type);
        QCOMPARE(canvas.selectedElements().size(), size_t(1));
        QCOMPARE(canvas.selectedElements().front(), added);
        QVERIFY(added->frame.x >= canvas.origin().x());

        QVERIFY(stack.undoAction().has_value());
        QCOMPARE(canvas.elements().size(), before);
        QTRY_VERIFY(canvas.selectedElements().empty());
        QVERIFY(stack.doAction().has_value());
        QCOMPARE(canvas.elements().size(), before + 1);
        QCOMPARE(canvas.elements().back(), added);
    }
};

QTEST_MAIN(AddElementTest)
#include "tst_addelement.moc"
