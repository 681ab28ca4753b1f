#include "EditCanvasFixture.h"

#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/Toast.h"

using namespace CanvasEdit;

class CanvasOpeningTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    // A stored first background without text is the canvas's own: no more are added; one
    // with an empty text gets both backgrounds in front of it.
    void storedBackgrounds_data()
    {
        QTest::addColumn<int>("kind"); // 0 no contents, 1 a content without text, 2 an empty text
        QTest::addColumn<int>("backgrounds");
        QTest::newRow("no contents at all") << 0 << 1;
        QTest::newRow("a content without text") << 1 << 1;
        QTest::newRow("an empty text") << 2 << 3;
    }

    void storedBackgrounds()
    {
        QFETCH(int, kind);
        QFETCH(int, backgrounds);
        TemplateSet set = TemplateSet::create(81, QStringLiteral("paper"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(81, 400, 240, std::nullopt, std::nullopt));
        TElement paper;
        paper.type = 8;
        paper.id = 4001;
        paper.width = 400;
        paper.height = 240;
        if (kind == 1)
            paper.contents = {Content{}};
        else if (kind == 2)
            paper.contents = {Content::fromText(QString())};
        set.templates.front().elements = {paper};
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(int(tab.canvas->elements().size()), backgrounds);
        for (const ElDataPtr &el : tab.canvas->elements())
            QCOMPARE(el->type, ElementType::background);
    }

    void emptyTemplateGetsBackgrounds()
    {
        TemplateSet set = TemplateSet::create(78, QStringLiteral("empty"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(78, 400, 240, std::nullopt, std::nullopt));
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->elements().size(), size_t(2));
        QCOMPARE(tab.canvas->pageCount(), 1);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(tab.canvas->origin() + QPointF(5, 5)));
        QVERIFY(tab.canvas->selectedElements().empty()); // backgrounds are never selected
    }

    // A line stored before end points existed moves down (a turned one right) by half of
    // 3 mm less its whole line width, at the unit the canvas really works in.
    void oldLinesAtTheCanvasUnit_data()
    {
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<int>("rotation");
        QTest::newRow("ratio 1.25, width 8") << 1.25 << 8.0 << 0;
        QTest::newRow("ratio 1.25, width 2") << 1.25 << 2.0 << 0;
        QTest::newRow("ratio 1.5, width 8") << 1.5 << 8.0 << 0;
        QTest::newRow("ratio 1.25, width 5") << 1.25 << 5.0 << 0;
        QTest::newRow("ratio 1.25, width 8, turned") << 1.25 << 8.0 << 90;
    }
    void oldLinesAtTheCanvasUnit()
    {
        QFETCH(double, pixelRatio);
        QFETCH(double, lineWidth);
        QFETCH(int, rotation);
        ScreenUtils::Scope units;
        ScreenUtils::init(pixelRatio);
        TemplateSet set = loadFixture(_dir.path());
        TElement *stored = nullptr;
        for (TElement &e : set.templates.front().elements)
            if (e.id == kLine)
                stored = &e;
        QVERIFY(stored);
        stored->startX = 40;
        stored->startY = 200;
        stored->width = rotation ? 24 : 240;
        stored->height = rotation ? 240 : 24;
        stored->style = QStringLiteral("lineWidth:%1;rotation:%2;versions:3.0;").arg(lineWidth).arg(rotation);
        Tab tab(set);
        QTRY_VERIFY(tab.element(kLine));
        const double mm1 = 8 / pixelRatio, k = mm1 / 8;
        const double shift = (3 * mm1 - std::trunc(lineWidth) * mm1 / 8) / 2;
        const ElFrame &f = tab.element(kLine)->frame;
        QCOMPARE(f.x - tab.canvas->origin().x(), 40 * k + (rotation ? shift : 0));
        QCOMPARE(f.y - tab.canvas->origin().y(), 200 * k + (rotation ? 0 : shift));
    }

    // Half a second after opening, one warning for a template of another platform (even
    // when its styles are newer too) or with newer styles; none once "noTips" was chosen.
    void versionWarnings_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("versions");
        QTest::addColumn<bool>("warningOff");
        QTest::addColumn<QString>("expected");
        QTest::newRow("another platform, newer styles too") << 3 << QStringLiteral("9.0") << false << QStringLiteral("toastPlatformError");
        QTest::newRow("newer styles") << 1 << QStringLiteral("9.0") << false << QStringLiteral("toastVersionError");
        QTest::newRow("nothing to say") << 1 << QStringLiteral("5.0") << false << QString();
        QTest::newRow("after noTips") << 3 << QStringLiteral("9.0") << true << QString();
    }

    void versionWarnings()
    {
        QFETCH(int, platform);
        QFETCH(QString, versions);
        QFETCH(bool, warningOff);
        QFETCH(QString, expected);
        ToastBox::dismissAll();
        CanvasFlags::versionWarningOff = warningOff;
        TemplateSet set = TemplateSet::create(82, QStringLiteral("versions"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(82, 400, 240, std::nullopt, std::nullopt));
        set.templates.front().platform = platform;
        TElement text;
        text.type = 1;
        text.id = 5001;
        text.width = 120;
        text.height = 30;
        text.style = QStringLiteral("fontSize:20.0;versions:%1;").arg(versions);
        text.contents = {Content::fromText(QStringLiteral("v"))};
        set.templates.front().elements = {text};
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::qWait(EditCanvas::kVersionCheckDelayMs + 150);
        QStringList shown;
        for (ToastBox *box : ToastBox::live())
            shown << box->message();
        QCOMPARE(shown, expected.isEmpty() ? QStringList() : QStringList{expected});
        ToastBox::dismissAll();
        CanvasFlags::versionWarningOff = false;
    }

    // Opening records the open time through the library and marks a first-stored set as seen.
    void openTimeAndNewFlag()
    {
        qint64 recordedId = 0;
        int rewrites = 0;
        CanvasLibrary::updateOpenTime = [&](qint64 id, qint64) {
            recordedId = id;
            return QtFuture::makeReadyFuture(Result<int>(1));
        };
        CanvasLibrary::updateTemplates = [&](const TemplateSet &) { ++rewrites; };
        int updates = 0;
        EventSubscription sub = EventBusExt::getDefault().listen<LocalTemplateUpdateEvent>(
            nullptr, [&](const LocalTemplateUpdateEvent &) { ++updates; });
        TemplateSet set = loadFixture(_dir.path());
        set.templates.front().isNew = 2;
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTRY_COMPARE(updates, 1);
        QCOMPARE(recordedId, set.id);
        QCOMPARE(tab.set.templates.front().isNew, std::optional<int>(0));
        QCOMPARE(rewrites, 1);
        CanvasLibrary::updateOpenTime = nullptr;
        CanvasLibrary::updateTemplates = nullptr;
    }

    // From the first frame on, the canvas shows the template QR's placeholder, never the
    // code made at print time.
    void templateQRPlaceholderFromTheFirstFrame()
    {
        TemplateSet set = loadFixture(_dir.path());
        for (TElement &e : set.templates.front().elements)
            if (e.type == 4)
                e.style = QStringLiteral("lineWidth:4.0;qrCodeType:4;versions:2.0;");
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr qr = tab.element(1765800000003);
        QCOMPARE(qr->styleAs<ElQRCodeStyle>()->qrType, ElQRCodeStyle::kTemplateQR);
        const QImage shot = tab.canvas->grab().toImage();
        const QRect box = QRectF(tab.canvas->canvasToWidget(QPointF(qr->frame.x, qr->frame.y)),
                                 tab.canvas->canvasToWidget(QPointF(qr->frame.x + qr->frame.width,
                                                                    qr->frame.y + qr->frame.height)))
                              .toRect()
                              .adjusted(3, 3, -3, -3);
        int black = 0, grey = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const int g = qGray(shot.pixel(x, y));
                black += g < 60;
                grey += g > 120 && g < 200;
            }
        QCOMPARE(black, 0);
        QVERIFY(grey > box.width() * box.height() / 5);
    }
};

QTEST_MAIN(CanvasOpeningTest)
#include "tst_canvasopening.moc"
