#include "EditCanvasFixture.h"

#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"
#include "storage/SpUtils.h"

using namespace CanvasEdit;

class CanvasPagesTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    void dataPages()
    {
        TemplateSet set = TemplateSet::create(77, QStringLiteral("pages"), 400, 240, 0, 0);
        Template t = Template::create(77, 400, 240, std::nullopt, std::nullopt);
        for (int pages : {1, 3, 5}) {
            TElement e;
            e.type = 1;
            e.id = 1000 + pages;
            e.width = 120;
            e.height = 30;
            e.style = QStringLiteral("fontSize:20.0;versions:5.0;");
            for (int i = 0; i < pages; ++i)
                e.contents.push_back(Content{QStringLiteral("row %1").arg(i + 1), std::nullopt});
            t.elements.push_back(e);
        }
        if (set.templates.empty())
            set.templates.push_back(t);
        set.templates.front().elements = t.elements;
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->elements().size(), size_t(5));
        QCOMPARE(tab.canvas->pageCount(), 5);
        QCOMPARE(tab.canvas->pageIndex(), 1);
        for (int page : {0, 6}) {
            tab.canvas->switchTemplate(page);
            QCOMPARE(tab.canvas->pageIndex(), 1);
        }
        tab.canvas->switchTemplate(4);
        QCOMPARE(tab.canvas->pageIndex(), 4);
        QCOMPARE(tab.element(1005)->content.currentText(), QStringLiteral("row 4"));
        // An element with one content shows it on every page; one with three has none for
        // page 4 and shows a white box without handles.
        QCOMPARE(tab.element(1001)->content.currentText(), QStringLiteral("row 1"));
        auto view = ElWidget::create(tab.element(1003), nullptr, true);
        QVERIFY(view->isBlank());
        auto single = ElWidget::create(tab.element(1001), nullptr, true);
        QVERIFY(!single->isBlank());
    }

    // A page change composes every text for the new page: serial numbers step, quotes
    // read the quoted element's text of that page, current-time dates read the clock,
    // and sizes follow the new texts.
    void pageChangeComposesTexts()
    {
        TemplateSet set = TemplateSet::create(79, QStringLiteral("compose"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(79, 400, 240, std::nullopt, std::nullopt));
        TElement quoted;
        quoted.type = 1;
        quoted.id = 3001;
        quoted.width = 120;
        quoted.height = 30;
        quoted.style = QStringLiteral("fontSize:20.0;versions:5.0;");
        for (const char *row : {"apple", "a much longer pear", "fig"})
            quoted.contents.push_back(Content::fromText(QString::fromLatin1(row)));
        TElement composed = quoted;
        composed.id = 3002;
        composed.startY = 60;
        CustomData prefix = CustomData::typed(QStringLiteral("N"));
        CustomData serial = CustomData::create();
        serial.from = CustomData::kSerial;
        serial.content = QStringLiteral("0007");
        CustomData quote = CustomData::create();
        quote.from = CustomData::kQuote;
        quote.content = QStringLiteral("3001");
        Content parts;
        parts.list = std::vector<CustomData>{prefix, serial, quote};
        composed.contents = {parts};
        TElement date;
        date.type = 5;
        date.id = 3003;
        date.startY = 120;
        date.width = 120;
        date.height = 30;
        date.style = QStringLiteral("fontSize:20.0;timeType:0;versions:5.0;");
        date.contents = {Content::fromText(QStringLiteral("2001-01-01 00:00:00"))};
        set.templates.front().elements = {quoted, composed, date};

        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->pageCount(), 3);
        const ElDataPtr text = tab.element(3002);
        const double before = text->frame.height;
        const qint64 start = TimeUtils::currentTimeMillis();
        tab.canvas->switchTemplate(2);
        QCOMPARE(text->content.currentText(), QStringLiteral("N0008a much longer pear"));
        QVERIFY(text->frame.height > before); // the longer text takes more lines
        const double height = text->frame.height;
        ElWidget::setElTextWidgetSize(*text);
        QCOMPARE(text->frame.height, height); // already measured for its new text
        const ElDataPtr clock = tab.element(3003);
        auto *style = clock->styleAs<ElDateStyle>();
        QVERIFY(style->time >= start - 1000);
        QCOMPARE(clock->content.currentText(), style->getDisplayTime(style->time));
        tab.canvas->switchTemplate(3);
        QCOMPARE(text->content.currentText(), QStringLiteral("N0009fig"));
    }

    // A table's pages are those of its cells.
    void tablePagesCountTheCells()
    {
        ScreenUtils::initialize();
        ElDataPtr table = ElDataFactory::table(0, 0);
        auto *style = table->styleAs<ElTableStyle>();
        QVERIFY(style && !style->cells.empty());
        auto rows = std::make_shared<ElContent::ContentList>();
        for (int i = 1; i <= 4; ++i) {
            Content row; // cells hold their text as typed parts
            row.list = std::vector<CustomData>{CustomData::typed(QStringLiteral("cell %1").arg(i))};
            rows->push_back(std::make_shared<Content>(row));
        }
        style->cells.front()->content = ElContent::adopt(rows);
        std::optional<TElement> stored = table->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
        QVERIFY(stored);
        TemplateSet set = TemplateSet::create(80, QStringLiteral("table"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(80, 400, 240, std::nullopt, std::nullopt));
        set.templates.front().elements = {*stored};
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->pageCount(), 4);
        tab.canvas->switchTemplate(3);
        const ElDataPtr loaded = tab.canvas->elements().back();
        const auto *loadedStyle = loaded->styleAs<ElTableStyle>();
        QVERIFY(loadedStyle && !loadedStyle->cells.empty());
        QCOMPARE(loadedStyle->cells.front()->content.currentText(), QStringLiteral("cell 3"));
    }

    // The page last edited in a set comes back when it opens: 0 or below means page 1, a
    // page beyond the count leaves the page the load chose.
    void rememberedPage_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("page");
        QTest::newRow("page 2") << 2 << 2;
        QTest::newRow("page 0 means page 1") << 0 << 1;
        QTest::newRow("page 7 of 3 is ignored") << 7 << 1;
    }

    void rememberedPage()
    {
        QFETCH(int, stored);
        QFETCH(int, page);
        QTemporaryDir prefs;
        QVERIFY(SpUtils::init(prefs.path()).ok());
        TemplateSet set = TemplateSet::create(83, QStringLiteral("remembered"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(83, 400, 240, std::nullopt, std::nullopt));
        TElement rows;
        rows.type = 1;
        rows.id = 6001;
        rows.width = 120;
        rows.height = 30;
        rows.style = QStringLiteral("fontSize:20.0;versions:5.0;");
        for (int i = 1; i <= 3; ++i)
            rows.contents.push_back(Content::fromText(QStringLiteral("row %1").arg(i)));
        set.templates.front().elements = {rows};
        SpUtils::saveTemplateIndex(QString::number(set.id), stored);
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->pageCount(), 3);
        QCOMPARE(tab.canvas->pageIndex(), page);
        QCOMPARE(tab.element(6001)->content.currentText(), QStringLiteral("row %1").arg(page));
        SpUtils::removeTemplateIndex(QString::number(set.id));
    }
};

QTEST_MAIN(CanvasPagesTest)
#include "tst_canvaspages.moc"
