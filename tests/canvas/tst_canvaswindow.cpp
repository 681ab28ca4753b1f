#include "EditCanvasFixture.h"

#include "model/ScreenUtils.h"

using namespace CanvasEdit;

class CanvasWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    // A window too small for any view keeps the earlier geometry.
    void smallWindowKeepsGeometry()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const double w = tab.canvas->canvasWidth(), z = tab.scale.value();
        const QPointF origin = tab.canvas->origin();
        tab.canvas->resize(0, 0);
        QCoreApplication::processEvents();
        QCOMPARE(tab.canvas->canvasWidth(), w);
        QCOMPARE(tab.scale.value(), z);
        QCOMPARE(tab.canvas->origin(), origin);
        // Growing again refits and keeps elements in place on the label.
        const ElDataPtr text = tab.element(kText);
        const QPointF onLabel = QPointF(text->frame.x, text->frame.y) - origin;
        tab.canvas->resize(1200, 700);
        QCoreApplication::processEvents();
        const QPointF now = QPointF(text->frame.x, text->frame.y) - tab.canvas->origin();
        QVERIFY(std::abs(now.x() - onLabel.x()) < 1e-9 && std::abs(now.y() - onLabel.y()) < 1e-9);
        QVERIFY(tab.scale.value() > z);
    }

    // Dragging a thumb pans the work area; at the fit zoom no bar takes the press.
    void scrollBarThumbs()
    {
        Tab tab(loadFixture(_dir.path()), QSize(900, 600));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const QPoint bottomMiddle(450, 600 - 4);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, bottomMiddle);
        QCOMPARE(tab.scroll.translateController.value(), QPointF(0, 0));
        tab.canvas->handleGestureScale(tab.scale.fitScale * 2);
        // Thumb half the track, centred: drag it 100 pixels right.
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, bottomMiddle);
        QTest::mouseMove(tab.canvas.get(), bottomMiddle + QPoint(100, 0));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, bottomMiddle + QPoint(100, 0));
        QCOMPARE(tab.scroll.horizontalPosition, 550.0);
        QCOMPARE(tab.scroll.translateController.value().x(), (450.0 - 550.0) * 2);
        QVERIFY(tab.canvas->selectedElements().empty());
    }

    // The delayed focus request dies with the canvas.
    void focusRequestCancelledWithTheCanvas()
    {
        QWidget window;
        auto *focusNode = new QWidget(&window);
        focusNode->setFocusPolicy(Qt::StrongFocus);
        auto *other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TemplateSet set = loadFixture(_dir.path());
        ScaleController scale;
        TemplateScrollController scroll(scale);
        {
            EditCanvas canvas(set, scale, scroll, nullptr, focusNode);
            other->setFocus();
            QTest::qWait(50);
        }
        QTest::qWait(EditCanvas::kFocusDelayMs + 150);
        QVERIFY(!focusNode->hasFocus());
        // While the canvas lives, the request lands.
        EditCanvas canvas(set, scale, scroll, nullptr, focusNode);
        other->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(focusNode->hasFocus(), 2000);
    }
};

QTEST_MAIN(CanvasWindowTest)
#include "tst_canvaswindow.moc"
