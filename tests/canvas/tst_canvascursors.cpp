/*
 * Drives an edit canvas with synthetic mouse events and checks which cursor it shows and when the
 * red hint box appears. The platform override, the cursor registry and the load-once state of
 * MouseCursorUtil outlive a single test row, so the cursor test resets them before and after use.
 * Tests that need a canvas load their own fixture, wait until its elements have arrived, and only
 * then click or hover.
 */
#include "EditCanvasFixture.h"

#include "canvas/MouseCursorUtil.h"
#include "model/ElBarcodeStyle.h"
#include "model/ScreenUtils.h"
#include "ui/CustomCursors.h"
#include "ui/HintBubble.h"
#include "ui/KitPlatform.h"

#include <QToolTip>

using namespace CanvasEdit;

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for its
// namesake, and initTestCase runs once before them, so a failure there skips the rest.
class CanvasCursorsTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    // The registered cursors come from the event loop after init, once per run, and only
    // on macOS; there the diagonal handles show them.
    void customCursors_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::newRow("macOS") << true;
        QTest::newRow("other") << false;
    }
    void customCursors()
    {
        QFETCH(bool, mac);
        KitPlatform::setMacOverride(mac);
        // Without this reset the second row's init would do nothing, since only the first call
        // loads.
        MouseCursorUtil::resetForTests();
        MouseCursorUtil::init();
        // Loading is queued by init, so nothing may be registered until processEvents runs.
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("macResizeUpLeft")));
        QCoreApplication::processEvents();
        for (const QString &name : {QStringLiteral("macResizeUpLeft"), QStringLiteral("macResizeUpRight")}) {
            QCOMPARE(CustomCursors::isRegistered(name), mac);
            if (mac) {
                QCOMPARE(CustomCursors::cursor(name)->hotSpot(), QPoint(0, 0));
                QCOMPARE(CustomCursors::cursor(name)->pixmap().size(), QSize(24, 24));
            }
        }
        // Emptying the registry leaves the load-once state alone, so the next init must not fill
        // it again.
        CustomCursors::clear();
        MouseCursorUtil::init(); // only the first call loads
        QCoreApplication::processEvents();
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("macResizeUpLeft")));
        // Loads once more, because the macOS row needs the registered pictures for the corner
        // checks below.
        MouseCursorUtil::resetForTests();
        MouseCursorUtil::init();
        QCoreApplication::processEvents();

        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kBarcode));
        const ElFrame f = tab.element(kBarcode)->frame;
        const struct {
            QPointF corner;
            Qt::CursorShape system;
        } corners[] = {{{f.x, f.y}, Qt::SizeFDiagCursor},
                       {{f.x + f.width, f.y}, Qt::SizeBDiagCursor},
                       {{f.x, f.y + f.height}, Qt::SizeBDiagCursor},
                       {{f.x + f.width, f.y + f.height}, Qt::SizeFDiagCursor}};
        for (const auto &c : corners) {
            QTest::mouseMove(tab.canvas.get(), tab.at(c.corner));
            const QCursor shown = tab.canvas->cursor();
            if (!mac) {
                QCOMPARE(shown.shape(), c.system);
                continue;
            }
            const QString name = c.system == Qt::SizeFDiagCursor ? QStringLiteral("macResizeUpLeft")
                                                                 : QStringLiteral("macResizeUpRight");
            QCOMPARE(shown.shape(), Qt::BitmapCursor);
            // Any picture cursor reports BitmapCursor, so only the pixels tell the two diagonals
            // apart. They are compared as images because QPixmap has no equality operator.
            QCOMPARE(shown.pixmap().toImage(), CustomCursors::cursor(name)->pixmap().toImage());
        }
        // Drops the override so that later tests run with the real platform.
        KitPlatform::setMacOverride(std::nullopt);
        MouseCursorUtil::resetForTests();
    }

    void missingCursorPicture()
    {
        // Calls the loader directly, without init or the event loop, to see the failure in the
        // returned Status.
        const Status loaded = MouseCursorUtil::_loadCursorData({QStringLiteral("nothing"), QStringLiteral("images/none.png")});
        QVERIFY(!loaded.ok());
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("nothing")));
        // Bytes that do not decode as an image must be refused without leaving an entry under the
        // name.
        QVERIFY(!CustomCursors::registerCursor(QStringLiteral("bad"), QByteArray("not a png"), 4, 4, {}).ok());
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("bad")));
    }

    // The pointer over a handle, an element and the bare label.
    void hoverCursors()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const ElFrame f = tab.element(kText)->frame;
        // The middle of the right edge, where dragging changes only the width.
        QTest::mouseMove(tab.canvas.get(), tab.at(QPointF(f.x + f.width, f.y + f.height / 2)));
        QCOMPARE(tab.canvas->cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(tab.canvas.get(), tab.centreOf(kText));
        QCOMPARE(tab.canvas->cursor().shape(), Qt::SizeAllCursor);
        QTest::mouseMove(tab.canvas.get(), tab.at(tab.canvas->origin() + QPointF(2, 230)));
        QCOMPARE(tab.canvas->cursor().shape(), Qt::ArrowCursor);
        // The pointer's place is kept for a paste, and forgotten when it leaves.
        QCOMPARE(tab.canvas->pointerPosition(), QPointF(tab.at(tab.canvas->origin() + QPointF(2, 230))));
        // The leave event is sent by hand, and sendEvent delivers it before returning, so the
        // position can be checked at once. A null point means no pointer position.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tab.canvas.get(), &leave);
        QCOMPARE(tab.canvas->pointerPosition(), QPointF());
    }

    // A code whose content its symbology refuses is drawn as the sample and says why in the
    // red box under the pointer; an accepted or merely repaired one says nothing there.
    void refusedCodeSaysWhyOnHover_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("characterSet");
        QTest::addColumn<int>("state");
        // The last column is the expected contentState: 0 accepted, 1 repaired, 2 refused. Set C
        // encodes digits in pairs, so the three digits 123 become 0123, while the same text with
        // character set 0 passes unchanged.
        QTest::newRow("refused") << QStringLiteral("条码") << 0 << 2;
        QTest::newRow("repaired: set C takes a leading 0") << QStringLiteral("123") << 3 << 1;
        QTest::newRow("accepted") << QStringLiteral("123") << 0 << 0;
    }
    void refusedCodeSaysWhyOnHover()
    {
        QFETCH(QString, content);
        QFETCH(int, characterSet);
        QFETCH(int, state);
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr code = tab.element(kBarcode);
        auto *style = code->styleAs<ElBarcodeStyle>();
        style->codeType = 10;
        style->characterNum = characterSet;
        code->content = ElContent(Content::fromText(content));
        (void)tab.canvas->grab(); // the check runs when the code is drawn
        // Read only after the grab, which paints synchronously and so brings the state up to date
        // with the edited content.
        QCOMPARE(style->contentState, state);
        const QPoint spot = tab.centreOf(kBarcode) + QPoint(1, 1);
        QTest::mouseMove(tab.canvas.get(), spot);
        HintBubble *bubble = HintBubble::current();
        QVERIFY(!QToolTip::isVisible());
        if (state != 2) {
            // A bubble belonging to some other widget is acceptable here; only one aimed at this
            // canvas would be wrong.
            QVERIFY(!bubble || bubble->target() != tab.canvas.get());
            return;
        }
        QVERIFY(!style->contentMessage.isEmpty());
        QVERIFY(bubble);
        QCOMPARE(bubble->target(), tab.canvas.get());
        QCOMPARE(bubble->text(), style->contentMessage);
        QVERIFY(bubble->isVisible());
        QCOMPARE(bubble->width(), 200);
        QCOMPARE(bubble->style().decoration.fill.rgba(), 0xFFFF5252u);
        QCOMPARE(bubble->style().decoration.border.rgba(), 0xFFE4E4E4u);
        QCOMPARE(bubble->style().decoration.radius, 10.0);
        QCOMPARE(bubble->style().text.color, QColor(Qt::white));
        QCOMPARE(bubble->style().text.fontSize, 16.0);
        // 50 px below the pointer, in the window the canvas lies in.
        QWidget *host = bubble->parentWidget();
        // Both sides are in the parent widget's coordinates. If the spot maps to y = 200 there,
        // the top of the box must be at 251.
        QCOMPARE(bubble->y(), tab.canvas->mapTo(host, spot).y() + 1 + 50);
        // The red shows where the box is drawn.
        const QImage drawn = bubble->grab().toImage();
        // Sampled near the top at mid-width, away from the rounded corners and above the text, so
        // the pixel is plain fill.
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, 3).rgba(), 0xFFFF5252u);
        QTest::mouseMove(tab.canvas.get(), tab.at(tab.canvas->origin() + QPointF(2, 230)));
        // Leaving the code may either remove the bubble or just hide it; both pass.
        QVERIFY(HintBubble::current() == nullptr || !HintBubble::current()->isVisible());
    }
};

// Supplies main. The moc include after it is needed because a Q_OBJECT class is defined in this
// source file rather than in a header.
QTEST_MAIN(CanvasCursorsTest)
#include "tst_canvascursors.moc"
