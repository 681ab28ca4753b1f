// A kind armed from the palette's events is placed by a click on the canvas of its own tab
// only, selected, and the addition is undone and redone like any other edit.
#include "CanvasFixture.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include "model/FileUtils.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Types a path into the next open-file dialog once it shows, as a user does.
void answerNextDialog(const QString &path)
{
    QTimer::singleShot(50, qApp, [path] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) {
                d->findChild<QLineEdit *>()->setText(path);
                static_cast<QDialog *>(d)->done(QDialog::Accepted);
                return;
            }
        answerNextDialog(path);
    });
}

} // namespace

class AddElementTest : public QObject {
    Q_OBJECT

    QTemporaryDir _home;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", _home.path().toUtf8());
        QVERIFY(FileUtils::init().ok());
    }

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

    // The picture tool: after its file dialog the next click places the picture, on the
    // label where it was clicked, and on the label's nearest part when the click was on the
    // desk beside it, at the picture's own size. Undo and redo keep that place.
    void pictureLandsOnTheLabel_data()
    {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<QPointF>("fraction"); // of the label's width and height from its top-left corner
        QTest::addColumn<QPointF>("beyond");   // then this far, in canvas units
        QTest::newRow("on the label") << QSize(120, 80) << QPointF(0.25, 0.25) << QPointF();
        QTest::newRow("desk below right") << QSize(120, 80) << QPointF(1, 1) << QPointF(30, 20);
        QTest::newRow("desk above left") << QSize(120, 80) << QPointF(0, 0) << QPointF(-30, -20);
        QTest::newRow("desk right, a tall picture") << QSize(60, 180) << QPointF(1, 0.5) << QPointF(30, 0);
        QTest::newRow("desk below, a wide picture") << QSize(900, 90) << QPointF(0.5, 1) << QPointF(0, 20);
    }
    void pictureLandsOnTheLabel()
    {
        QFETCH(QSize, pixels);
        QFETCH(QPointF, fraction);
        QFETCH(QPointF, beyond);
        ScreenUtils::init(1.0);
        QTemporaryDir dir;
        QImage picture(pixels, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString file = dir.filePath(QStringLiteral("picked.png"));
        QVERIFY(picture.save(file));
        TemplateSet set = loadFixture(dir.path());
        ScaleController scale;
        TemplateScrollController scroll(scale);
        ActionStack stack;
        EditCanvas canvas(set, scale, scroll, &stack, nullptr);
        canvas.resize(1000, 640);
        canvas.show();
        QTRY_VERIFY(!canvas.elements().empty());
        const QRectF label(canvas.origin(), QSizeF(canvas.labelSize().width, canvas.labelSize().height));

        answerNextDialog(file);
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::image, set.id));
        QTRY_COMPARE(canvas.armedType(), std::optional<ElementType>(ElementType::image));
        const QPointF spot =
            label.topLeft() + QPointF(fraction.x() * label.width(), fraction.y() * label.height()) + beyond;
        const QPoint at = canvas.canvasToWidget(spot).toPoint();
        QVERIFY(canvas.rect().contains(at));
        const size_t before = canvas.elements().size();
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, at);
        QTRY_COMPARE(canvas.elements().size(), before + 1);
        const ElDataPtr added = canvas.elements().back();
        QCOMPARE(added->type, ElementType::image);
        QVERIFY(!canvas.armedType());
        const QRectF box(added->frame.x, added->frame.y, added->frame.width, added->frame.height);
        const QString where = QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
                                  .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                  .arg(label.x()).arg(label.y()).arg(label.width()).arg(label.height());
        QVERIFY2(box.width() > 0 && box.height() > 0, qPrintable(where));
        QVERIFY2(label.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(box), qPrintable(where));
        // The picture keeps its proportions.
        QVERIFY2(std::abs(box.width() / box.height() - double(pixels.width()) / pixels.height()) < 0.05,
                 qPrintable(where));
        if (label.contains(spot))
            QVERIFY2(std::abs(box.x() - spot.x()) < 1 && std::abs(box.y() - spot.y()) < 1, qPrintable(where));

        QVERIFY(stack.undoAction().has_value());
        QCOMPARE(canvas.elements().size(), before);
        QVERIFY(stack.doAction().has_value());
        QCOMPARE(canvas.elements().back(), added);
        QCOMPARE(QRectF(added->frame.x, added->frame.y, added->frame.width, added->frame.height), box);
    }
};

QTEST_MAIN(AddElementTest)
#include "tst_addelement.moc"
