// The position and size panel: which sizes each kind of element locks or holds, and the
// moves and sizes it records.
#include "AttributePanelFixture.h"

using namespace AttributePanelTest;

namespace {
constexpr qint64 kSetId = 1765800000400;
} // namespace

// The tests set up an element first and then give it to the panel, since most of them read the
// fields straight away. Changes go through the panel's setters or through real typing, and each
// test checks the frame together with the number of undo entries.
class TestLocationPanel : public QObject, AttributePanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- location ----

    void locksByKind_data()
    {
        // Holds an ElementType as an int; the test casts it back to choose the factory.
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("widthLocked");
        QTest::addColumn<bool>("heightLocked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("proportionRow");
        // Direction 0 is horizontal, 2 vertical and 3 arc text. The locked side is the one the
        // text itself decides.
        QTest::newRow("horizontal text: height") << int(ElementType::text) << 0 << false << true
                                                 << QStringLiteral("noSetElementHeightText") << false;
        QTest::newRow("vertical text: width") << int(ElementType::text) << 2 << true << false
                                              << QStringLiteral("noSetElementWidthText") << false;
        QTest::newRow("arc text: both") << int(ElementType::text) << 3 << true << true
                                        << QStringLiteral("noSetElementSizeText") << false;
        // Both fields can be edited, yet the proportion row is hidden, because a QR code leaves no
        // choice about it. The barcode below does show the row.
        QTest::newRow("QR code: free, always in proportion") << int(ElementType::qr) << 0 << false << false << QString()
                                                             << false;
        QTest::newRow("barcode: free") << int(ElementType::barcode) << 0 << false << false << QString() << true;
    }

    void locksByKind()
    {
        QFETCH(int, kind);
        QFETCH(int, direction);
        QFETCH(bool, widthLocked);
        QFETCH(bool, heightLocked);
        QFETCH(QString, message);
        QFETCH(bool, proportionRow);
        ElDataPtr el = ElementType(kind) == ElementType::qr        ? ElDataFactory::qr(20, 20)
                       : ElementType(kind) == ElementType::barcode ? ElDataFactory::barcode(20, 20)
                                                                   : ElDataFactory::text(20, 20, nullptr, QStringLiteral("Kiwis"));
        // Only a text style takes the direction. It is set before the panel is built, because the
        // locks are read right after that.
        if (auto *s = el->styleAs<ElTextStyle>())
            s->textDirection = direction;
        auto *panel = panelFor<LocationMenu>(el);
        QCOMPARE(panel->widthField()->isReadOnly(), widthLocked);
        QCOMPARE(panel->heightField()->isReadOnly(), heightLocked);
        QCOMPARE(panel->lockMessage(), message);
        // isVisibleTo() asks whether the row would show if the panel did, so the answer does not
        // depend on the panel being on screen.
        QCOMPARE(panel->proportionRow()->isVisibleTo(panel), proportionRow);
    }

    void sizesAreHeldToTheKindsMinimum_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("an image 5 mm wide is refused") << int(ElementType::image) << 5.0 << false;
        QTest::newRow("an image 12 mm wide") << int(ElementType::image) << 12.0 << true;
        QTest::newRow("a barcode narrower than its bars at one dot") << int(ElementType::barcode) << 7.0 << false;
        QTest::newRow("a barcode of 60 mm") << int(ElementType::barcode) << 60.0 << true;
    }

    void sizesAreHeldToTheKindsMinimum()
    {
        QFETCH(int, kind);
        QFETCH(double, width);
        QFETCH(bool, allowed);
        ElDataPtr el = ElementType(kind) == ElementType::image ? ElDataFactory::image(20, 20, QString())
                                                               : ElDataFactory::barcode(20, 20);
        // The content decides how many bars have to fit, which is why 7 mm is too narrow here and
        // 60 mm is not.
        if (el->type == ElementType::barcode)
            el->content = ElContent(Content::fromText(QStringLiteral("6901234567892")));
        // A known start of 80 by 80, which a refusal must keep and an undo must restore.
        el->frame.width = el->frame.height = 80;
        auto *panel = panelFor<LocationMenu>(el);
        // Remembered to show that the new length also changes the bars; the 0 for an image is
        // never compared.
        const double lineWidth = el->type == ElementType::barcode ? el->styleAs<ElBarcodeStyle>()->lineWidth : 0;
        panel->setWidthMm(width);
        QCOMPARE(_stack.size(), allowed ? 1 : 0);
        QCOMPARE(toasts(_window.get()).contains(I18n::tr(QStringLiteral("toastOutOfRange"))), !allowed);
        if (!allowed)
            QCOMPARE(el->frame.width, 80.0);
        if (allowed && el->type == ElementType::barcode) {
            // The module width fits the new length, and the frame is that length.
            QVERIFY(el->styleAs<ElBarcodeStyle>()->lineWidth != lineWidth);
            // Converting the frame back must give exactly the typed width, not just the nearest
            // one that whole bars would make.
            QCOMPARE(LocationMenu::toMm(el->frame.width), width);
        }
        if (allowed) {
            _stack.undoAction();
            QCOMPARE(el->frame.width, 80.0);
        }
    }

    void circleStaysRound()
    {
        ElDataPtr el = ElDataFactory::shape(20, 20);
        // Shape 3 is the circle. It is set before the panel is built so that keepProportion()
        // already reports true.
        el->styleAs<ElShapeStyle>()->shape = 3;
        el->frame.width = el->frame.height = 80;
        auto *panel = panelFor<LocationMenu>(el);
        QVERIFY(panel->keepProportion());
        panel->setWidthMm(15);
        // Only the width was set, so the height must have followed it, and both changes share one
        // undo entry.
        QCOMPARE(el->frame.width, el->frame.height);
        QCOMPARE(_stack.size(), 1);
    }

    // X 10.0 for an element shown at 7.5 moves it 2.5 mm right as one entry, whose undo
    // gives back the very position; the panel records it itself, so the canvas is not
    // asked to as well; the value shown records nothing.
    // A width typed below the field's minimum and left, or an emptied position: the element
    // keeps its frame, the fields show it again, and an out-of-range number is named.
    void fieldsLeftOutOfRangeChangeNothing_data()
    {
        QTest::addColumn<int>("field"); // 0 width, 2 x
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("told");
        QTest::newRow("a width of 1 mm, below 3") << 0 << "1" << true;
        QTest::newRow("an emptied x position") << 2 << "" << false;
    }
    void fieldsLeftOutOfRangeChangeNothing()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(bool, told);
        ElDataPtr el = ElDataFactory::shape(0, 0);
        el->frame.width = el->frame.height = 80;
        auto *panel = panelFor<LocationMenu>(el);
        DesktopDoubleNumberPicker *picker = field == 0 ? panel->widthField() : panel->xField();
        // A copy of the frame, so later changes to the element do not reach it.
        const ElFrame before = el->frame;
        const QString shown = picker->controller()->text();
        // A field only gets keyboard focus in an active window; without this the wait for
        // hasFocus() below would run out.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QLineEdit *text = picker->controller();
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        // With everything selected the typed text replaces the shown number; otherwise "1" would
        // be added to the digits already there.
        text->selectAll();
        // keyClicks() with an empty string sends no key at all, so the emptied field needs a
        // Backspace on the selection.
        if (typed.isEmpty())
            QTest::keyClick(text, Qt::Key_Backspace);
        else
            QTest::keyClicks(text, typed);
        // Leaving the field is what ends the edit. The height field takes the focus because
        // neither row tests it.
        panel->heightField()->controller()->setFocus();
        QTRY_VERIFY(!text->hasFocus());
        QCOMPARE(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height),
                 QRectF(before.x, before.y, before.width, before.height));
        QCOMPARE(_stack.size(), 0);
        QCOMPARE(text->text(), shown);
        // The out-of-range width is named in a toast, while the emptied position goes back without
        // one.
        QCOMPARE(toasts(_window.get()).contains(I18n::tr(QStringLiteral("toastOutOfRange"))), told);
    }

    void positionMovesAndRecordsOneStep()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        const double mm = ScreenUtils::mm1OrDefault();
        // Positions are stored from an origin at 10, so the shown value is (x - 10) / mm, here
        // 7.5. originX starts equal to x because both have to come back on undo.
        el->frame.x = el->frame.originX = 10 + 7.5 * mm;
        el->frame.y = el->frame.originY = 10 + 2 * mm;
        const double x = el->frame.x;
        auto *panel = panelFor<LocationMenu>(el);
        QCOMPARE(panel->xField()->value(), 7.5);
        int canvasAsked = 0;
        // Counts the requests that would make the canvas record the move a second time.
        auto sub = EventBusExt::getDefault().listen<MoveElementFinishEvent>(
            _window.get(), [&](const MoveElementFinishEvent &) { ++canvasAsked; });
        panel->setXMm(10.0);
        // Lets an event that is still queued reach the listener, so a count of zero really means
        // that none was sent.
        QCoreApplication::processEvents();
        QCOMPARE(el->frame.x, 10 + 10 * mm);
        QCOMPARE(_stack.size(), 1);
        QCOMPARE(canvasAsked, 0);
        // The field already shows 10.0, so the count must stay at 1.
        panel->setXMm(10.0);
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(el->frame.x, x);
        QCOMPARE(el->frame.originX, x);
        _stack.doAction();
        QCOMPARE(el->frame.x, 10 + 10 * mm);
        // The listener refers to a local counter and must be gone before the function returns.
        sub.cancel();
    }

    // The frame's refresh keeps the holder whose callback runs alive, also when the page
    // hands every panel a new one inside it.
    void refreshKeepsItsHolderWhileItRuns()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        // Built directly and not with panelFor, because the test needs to supply and watch the
        // holder itself.
        auto *panel = new LocationMenu(_window.get());
        auto holder = holderFor({el});
        // A weak pointer sees when the holder dies without keeping it alive.
        std::weak_ptr<EditBottomMenuParent> watch = holder;
        bool aliveAfterRebuild = false;
        // The callback does what a page rebuild does: it replaces the panel's holder while the old
        // holder's own function is still running. Were the old one destroyed at that point, the
        // running callback would lose its captured values.
        holder->refresh = [&, panel] {
            panel->setHolder(holderFor({el}));
            aliveAfterRebuild = !watch.expired();
        };
        panel->setHolder(holder);
        // From here the test no longer owns the holder, so only the panel's side can keep it
        // alive.
        holder.reset();
        panel->setYMm(20.0);
        QVERIFY(aliveAfterRebuild);
        // The extra hold ends with the call; a holder that stayed alive would be a leak.
        QVERIFY(watch.expired());
    }
};

QTEST_MAIN(TestLocationPanel)
#include "tst_locationpanel.moc"
