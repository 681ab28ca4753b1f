/*
 * Feeds made-up displays to InterfaceRatio and made-up pointer packets to InnerWidgetsBinding,
 * then checks the sizes, positions and event order that come out. The ratio and the screen size
 * are static state shared by the tests, so init() sets both back before each one. A test that
 * needs a ratio installs a display source, calls initWindow() and only then reads results. The
 * pointer tests install a dispatcher that records what the binding delivers, with or without a
 * lock held.
 */
#include "shell/InnerWidgetsBinding.h"

#include "model/AutoSizeUtil.h"
#include "model/GlobalConfig.h"

#include <QtTest>

namespace {

// The numbers are captured by copy, so the returned source stays valid after this call and reports
// the same display each time it is asked.
InterfaceRatio::DisplaySource display(double w, double h, double dpr)
{
    return [w, h, dpr] { return Result<InterfaceRatio::Display>(InterfaceRatio::Display{QSizeF(w, h), dpr}); };
}

// The position is in physical pixels, before any division by the ratio. By default it is a press
// of pointer 1.
RawPointerData at(double x, double y, int pointer = 1, PointerEvent::Kind kind = PointerEvent::Kind::down)
{
    RawPointerData r;
    r.kind = kind;
    r.pointer = pointer;
    r.physicalPosition = QPointF(x, y);
    return r;
}

} // namespace

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // A ratio of 2 left by one test would change the next: windowSizeBeforeAndAfterInit()
        // reads the window size before it calls initWindow() and expects the unscaled 1166 x 778.
        InterfaceRatio::reset();
        AutoSizeUtil::setScreenSize({1920, 1080});
    }

    void ratioAtScreenHeights_data();
    void ratioAtScreenHeights();
    void windowSizeBeforeAndAfterInit();
    void failingDisplayKeepsTheRatio();
    void clickArrivesInDesignPixels();
    void cancelGoesBeforeWaitingEvents();
    void lockedPacketsWaitForUnlock();
    void pixelRatioChangeRecomputes();
};

// The expected ratio is height times dpr over 1080, so 1440 at 1.5 gives 2160 / 1080 = 2. The 1166
// x 778 view divided by that ratio is designOfView, here 583 x 389.
void TestScaling::ratioAtScreenHeights_data()
{
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSizeF>("designOfView");
    // The display's height as the window size reads it: a display under 1080 pixels is
    // shown scaled, 1080 design pixels high.
    QTest::addColumn<double>("screenHeight");
    QTest::newRow("1080 at 1") << 1080.0 << 1.0 << 1.0 << QSizeF(1166, 778) << 1080.0;
    QTest::newRow("1440 at 1.5") << 1440.0 << 1.5 << 2.0 << QSizeF(583, 389) << 1440.0;
    QTest::newRow("720 at 1") << 720.0 << 1.0 << (720.0 / 1080.0) << QSizeF(1749, 1167) << 1080.0;
    // 1166 x 1080 / 768 is 1639.69 and 778 x 1080 / 768 is 1094.06. Fractions like these are why
    // the test compares rounded sizes.
    QTest::newRow("768 at 1") << 768.0 << 1.0 << (768.0 / 1080.0) << QSizeF(1640, 1094) << 1080.0;
    QTest::newRow("1080 at 2 (4K scaled)") << 1080.0 << 2.0 << 2.0 << QSizeF(583, 389) << 1080.0;
    QTest::newRow("2160 at 1") << 2160.0 << 1.0 << 2.0 << QSizeF(583, 389) << 2160.0;
}

void TestScaling::ratioAtScreenHeights()
{
    QFETCH(double, height);
    QFETCH(double, dpr);
    QFETCH(double, ratio);
    QFETCH(QSizeF, designOfView);
    QFETCH(double, screenHeight);
    InterfaceRatio::setDisplaySource(display(height * 16 / 9, height, dpr));
    QVERIFY(InterfaceRatio::initWindow().ok());
    QCOMPARE(InterfaceRatio::ratio(), ratio);
    QCOMPARE(InterfaceRatio::recordedPixelRatio(), std::optional<double>(dpr));
    QCOMPARE(AutoSizeUtil::screenSize().height(), screenHeight);
    const QSizeF design = InterfaceRatio::getSize(QSizeF(1166, 778));
    QCOMPARE(qRound(design.width()), qRound(designOfView.width()));
    QCOMPARE(qRound(design.height()), qRound(designOfView.height()));
}

void TestScaling::windowSizeBeforeAndAfterInit()
{
    QCOMPARE(GlobalConfig::windowSize(), QSize(1166, 778));
    InterfaceRatio::setDisplaySource(display(2560, 1440, 1.5));
    QVERIFY(InterfaceRatio::initWindow().ok());
    // The window grows with the display height alone, 1440 / 1080 = 1.333: 1166 becomes 1554.67
    // and 778 becomes 1037.33, then both are rounded. The ratio of 2, which includes the dpr,
    // plays no part here.
    QCOMPARE(GlobalConfig::windowSize(), QSize(1555, 1037));
}

void TestScaling::failingDisplayKeepsTheRatio()
{
    InterfaceRatio::setDisplaySource(display(1920, 1080, 2));
    QVERIFY(InterfaceRatio::initWindow().ok());
    // The second source fails after a good first one. initWindow() must hand on the error text and
    // leave the ratio of 2 in force.
    InterfaceRatio::setDisplaySource([] { return Result<InterfaceRatio::Display>(Error{"no display"}); });
    QCOMPARE(InterfaceRatio::initWindow().error(), QStringLiteral("no display"));
    QCOMPARE(InterfaceRatio::ratio(), 2.0);
}

void TestScaling::clickArrivesInDesignPixels()
{
    InterfaceRatio::setDisplaySource(display(2560, 1440, 1.5));
    QVERIFY(InterfaceRatio::initWindow().ok());
    InnerWidgetsBinding &binding = InnerWidgetsBinding::ensureInitialized();
    std::vector<PointerEvent> got;
    // The dispatcher refers to a local vector, so a test that sends events installs its own before
    // the first packet.
    binding.setDispatcher([&got](const PointerEvent &e) { got.push_back(e); });
    RawPointerData scroll = at(300, 150, 1, PointerEvent::Kind::scroll);
    scroll.physicalDelta = QPointF(0, -240);
    // The ratio is 2, so (300, 150) arrives as (150, 75) and the scroll of -240 as -120. Nothing
    // waits here: an unlocked binding delivers before the call returns.
    binding.handlePointerDataPacket({at(300, 150), scroll});
    QCOMPARE(got.size(), std::size_t(2));
    QCOMPARE(got[0].position, QPointF(150, 75));
    QCOMPARE(got[1].delta, QPointF(0, -120));
}

void TestScaling::cancelGoesBeforeWaitingEvents()
{
    InnerWidgetsBinding &binding = InnerWidgetsBinding::ensureInitialized();
    std::vector<PointerEvent> got;
    binding.setDispatcher([&got](const PointerEvent &e) { got.push_back(e); });
    binding.lock();
    binding.handlePointerDataPacket({at(1, 1, 1), at(2, 2, 2), at(3, 3, 3)});
    // Three presses already wait, yet the cancel goes in front of them: unlock() delivers pointers
    // 7, 1, 2, 3.
    binding.cancelPointer(7);
    QVERIFY(got.empty());
    binding.unlock();
    QCOMPARE(got.size(), std::size_t(4));
    QCOMPARE(got[0].kind, PointerEvent::Kind::cancel);
    QCOMPARE(got[0].pointer, 7);
    QCOMPARE(got[1].pointer, 1);
    QCOMPARE(got[3].pointer, 3);

    // Unlocked and idle: the cancel goes out on the next turn of the event loop.
    got.clear();
    binding.cancelPointer(9);
    QVERIFY(got.empty());
    QTRY_COMPARE(got.size(), std::size_t(1));
    QCOMPARE(got[0].pointer, 9);
}

void TestScaling::lockedPacketsWaitForUnlock()
{
    InnerWidgetsBinding &binding = InnerWidgetsBinding::ensureInitialized();
    std::vector<int> order;
    binding.setDispatcher([&order](const PointerEvent &e) { order.push_back(e.pointer); });
    binding.lock();
    binding.handlePointerDataPacket({at(1, 1, 1)});
    binding.handlePointerDataPacket({at(1, 1, 2), at(1, 1, 3)});
    // The count is of events, not packets: one from the first packet and two from the second.
    QCOMPARE(binding.pendingCount(), std::size_t(3));
    binding.unlock();
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
    QCOMPARE(binding.pendingCount(), std::size_t(0));
}

void TestScaling::pixelRatioChangeRecomputes()
{
    double dpr = 1.0;
    // The source reads dpr by reference, so the assignment further down changes what the display
    // reports without installing a new source.
    InterfaceRatio::setDisplaySource([&dpr] {
        return Result<InterfaceRatio::Display>(InterfaceRatio::Display{QSizeF(1920, 1080), dpr});
    });
    QVERIFY(InterfaceRatio::initWindow().ok());
    int recomputed = 0;
    auto config = InterfaceRatio::viewConfiguration(QSizeF(1166, 778), 1.0, [&recomputed] { ++recomputed; });
    QCOMPARE(config.devicePixelRatio, 1.0);
    dpr = 1.25;
    // 1.25 differs from the 1.0 recorded by initWindow(), which sets off the recomputation. The
    // earlier call passed the recorded value, so the counter ends at 1, not 2. The size is divided
    // by the new value: 1166 / 1.25 = 932.8.
    config = InterfaceRatio::viewConfiguration(QSizeF(1166, 778), 1.25, [&recomputed] { ++recomputed; });
    QCOMPARE(config.devicePixelRatio, 1.25);
    QCOMPARE(config.size, QSizeF(1166 / 1.25, 778 / 1.25));
    QTRY_COMPARE(recomputed, 1);
    QCOMPARE(AutoSizeUtil::screenSize().height(), 1080.0);
}

QTEST_MAIN(TestScaling)
#include "tst_scaling.moc"
