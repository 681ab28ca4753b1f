/*
 * Tests how a print task divides pages and copies into rows of labels, and what the task and
 * TemplateUtils::changeTemplateSet make of a template set. The row tests build a set with
 * PrintFixture, put the column count on its template, create the task, adjust copies and range on
 * it and only then walk a TemplatePrintTaskPackage, reading current after each next() that returns
 * true. No row is drawn, so neither a printer nor an output document is needed. The remaining
 * tests compare sets and tasks field by field and check that the caller's set is left unchanged.
 */
#include "PrintFixture.h"

#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "model/ScreenUtils.h"

#include <QtTest>

// Rows as "startPage/startPageCopyLeft/labelCount/repeat" joined by spaces.
static QString rowsOf(PrintTask &task)
{
    // Rows only: no worker draws them ahead.
    task.workerThreads = 0;
    // The package is made last, when the worker count, copies and range of the task are already
    // settled.
    TemplatePrintTaskPackage package(task);
    QStringList rows;
    while (package.next())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(package.current->startPage)
                    .arg(package.current->startPageCopyLeft)
                    .arg(package.current->labelCount)
                    .arg(package.current->repeat);
    // A task without rows gives an empty string, which is what the reversed range in rows_data
    // expects.
    return rows.join(QLatin1Char(' '));
}

// Each test builds its own set and task, so the tests depend on no order among themselves.
class TstPrintRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ScreenUtils::init(1.0); }

    void rows_data()
    {
        QTest::addColumn<int>("colNum");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("rows");
        // Eight labels fill the rows as 1,1,2 then 2,3,3 then 4,4. The second row starts at page 2
        // with one copy left, because the first row already took the other; the last has two
        // labels for three columns.
        QTest::newRow("3 per row, 2 copies, pages 1-4: only the last row is short")
            << 3 << 2 << 1 << 4 << QStringLiteral("1/2/3/1 2/1/3/1 4/2/2/1");
        // The copies left fall by the row's labels, 5 then 3 then 1, so the third row holds a
        // single label.
        QTest::newRow("2 per row, 5 copies of one page") << 2 << 5 << 1 << 1 << QStringLiteral("1/5/2/1 1/3/2/1 1/1/1/1");
        // With one column the copies don't become rows of their own: each page gives one row with
        // repeat 3, and its copies left stay at 3.
        QTest::newRow("1 per row, 3 copies, pages 2-4: one row per page repeated")
            << 1 << 3 << 2 << 4 << QStringLiteral("2/3/1/3 3/3/1/3 4/3/1/3");
        QTest::newRow("copies below the columns give one short row") << 4 << 3 << 1 << 1 << QStringLiteral("1/3/3/1");
        // Four copies fill two rows exactly, and no empty row may follow.
        QTest::newRow("copies a multiple of the columns give full rows") << 2 << 4 << 1 << 1
                                                                         << QStringLiteral("1/4/2/1 1/2/2/1");
        // From 3 to 2 is an empty range: the first next() already returns false.
        QTest::newRow("a range past its end gives no rows") << 1 << 1 << 3 << 2 << QString();
    }
    void rows()
    {
        QFETCH(int, colNum);
        QFETCH(int, copies);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, rows);
        // Ten pages, so that every range in the table lies within the set.
        TemplateSet set = PrintFixture::set(400, 240, {}, 10);
        // The task takes its column count from the template when it is created, so this has to
        // come before it.
        set.templates[0].colNum = colNum;
        PrintTask task(set);
        task.copies = copies;
        // Pages count from 1 and endPage is included: 2 to 4 prints three pages.
        task.startPage = from;
        task.endPage = to;
        QCOMPARE(rowsOf(task), rows);
    }

    void labelsFollowTheCopies()
    {
        TemplateSet set = PrintFixture::set(400, 240, {}, 4);
        set.templates[0].colNum = 3;
        PrintTask task(set);
        task.copies = 2;
        TemplatePrintTaskPackage package(task);
        QStringList pages;
        // forEachLabel works with pages from 0 while startPage counts from 1, hence the minus one
        // going in and the plus one coming out.
        while (package.next()) {
            QStringList row;
            package.current->forEachLabel(package.current->labelCount, package.current->startPage - 1,
                                          package.current->startPageCopyLeft,
                                          [&](int, int page) { row << QString::number(page + 1); });
            pages << row.join(QLatin1Char(','));
        }
        // Row two begins with the single copy of page 2 that is left and then goes on to both
        // copies of page 3.
        QCOMPARE(pages, QStringList({"1,1,2", "2,3,3", "4,4"}));
    }

    void nextStaysFalseWhenExhausted()
    {
        PrintTask task(PrintFixture::set(400, 240, {}, 1));
        TemplatePrintTaskPackage package(task);
        // One page with the default copies gives exactly one row, so the second call already meets
        // the end.
        QVERIFY(package.next());
        QVERIFY(!package.next());
        QVERIFY(!package.next());
        // At the end both the current row and the one prepared ahead are gone, so current must not
        // be used after next() has returned false.
        QVERIFY(!package.current && !package.lookahead);
    }

    void pageCount_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<std::optional<int>>("pageSize");
        QTest::addColumn<int>("pageCount");
        QTest::newRow("no page size counts one page") << false << std::optional<int>() << 1;
        QTest::newRow("the set's page size") << false << std::optional<int>(7) << 7;
        // The page size of 3 has no say here: a template whose only element is a serial counts on
        // for a million steps.
        QTest::newRow("serial-only template has a million steps") << true << std::optional<int>(3) << 1000000;
    }
    void pageCount()
    {
        QFETCH(bool, serial);
        QFETCH(std::optional<int>, pageSize);
        QFETCH(int, pageCount);
        std::vector<TElement> elements;
        if (serial)
            elements.push_back(PrintFixture::serialText(1, 0, 0, 200, 60, 1));
        TemplateSet set = PrintFixture::set(400, 240, elements);
        // Set after the fixture has built the set, so that the case without a page size can be
        // tested too.
        set.pageSize = pageSize;
        PrintTask task(set);
        QCOMPARE(task.pageCount, pageCount);
        // Unless a range is chosen, the task runs to its last page.
        QCOMPARE(task.endPage, pageCount);
    }

    // A million serial steps are produced one row at a time: never more than two rows.
    void millionSerialRowsStreamed()
    {
        TemplateSet set = PrintFixture::set(400, 240, {PrintFixture::serialText(1, 0, 0, 200, 60, 1)});
        PrintTask task(set);
        QCOMPARE(task.endPage, 1000000);
        // The rows alone, not drawn: workers would draw every row they are handed.
        task.workerThreads = 0;
        TemplatePrintTaskPackage package(task);
        // Rows are only counted and not collected, so the test itself holds no growing list
        // either.
        int rows = 0;
        int last = 0;
        while (package.next()) {
            ++rows;
            last = package.current->startPage;
        }
        // The count would show a lost or doubled row, the last page a run that stops at the wrong
        // place.
        QCOMPARE(rows, 1000000);
        QCOMPARE(last, 1000000);
    }

    void changeTemplateSetRescalesACopy()
    {
        TemplateSet set = PrintFixture::set(406, 240, {PrintFixture::text(1, 10, 20, 200, 60, QStringLiteral("x"))});
        set.templates[0].leftOffset = -3;
        const Result<TemplateSet> copy = TemplateUtils::changeTemplateSet(set, 1.5);
        // The result may hold an error instead of a set, so it is checked before it is read.
        QVERIFY(copy);
        // 406 x 1.5 is exactly 609, so no rounding is involved here.
        QCOMPARE(copy->width, 609);
        QCOMPARE(copy->templates[0].width, 609);
        // -3 x 1.5 is -4.5, which has to come out as -4 and not -5. The negative offset is the
        // case where ways of rounding differ.
        QCOMPARE(copy->templates[0].leftOffset, -4);
        QCOMPARE(copy->templates[0].dotsPerMm, 12);
        QCOMPARE(copy->templates[0].elements[0].width, 300);
        QCOMPARE(copy->templates[0].elements[0].startX, 15);
        // The source set must keep its own size, as it is still the caller's.
        QCOMPARE(set.width, 406);
        QCOMPARE(set.templates[0].elements[0].width, 200);
    }

    // A background without a picture drops out of the copy; the rest keep their order,
    // frames and every data page's content.
    void changeTemplateSetKeepsOrderAndPages()
    {
        // The background sits between two texts, so its removal has to close the gap without
        // swapping its neighbours.
        TElement paper;
        paper.id = 2;
        paper.type = int(ElementType::background);
        paper.width = 406;
        paper.height = 240;
        TElement first = PrintFixture::text(1, 10, 20, 200, 60, QStringLiteral("a"));
        first.contents = {Content::fromText(QStringLiteral("a1")), Content::fromText(QStringLiteral("a2"))};
        TElement last = PrintFixture::text(3, 40, 100, 100, 40, QStringLiteral("b"));
        TemplateSet set = PrintFixture::set(406, 240, {first, paper, last}, 2);
        const Result<TemplateSet> copy = TemplateUtils::changeTemplateSet(set, 1.5);
        QVERIFY(copy);
        const std::vector<TElement> &e = copy->templates[0].elements;
        QCOMPARE(int(e.size()), 2);
        QCOMPARE(e[0].id, qint64(1));
        QCOMPARE(e[1].id, qint64(3));
        // 40 x 1.5 = 60: the element that moved up to index 1 was rescaled with its own frame.
        QCOMPARE(e[1].startX, 60);
        QCOMPARE(int(e[0].contents.size()), 2);
        // value_or turns missing content into an empty text, so a lost second page fails the
        // comparison instead of throwing.
        QCOMPARE(e[0].contents[1].content.value_or(QString()), QStringLiteral("a2"));
        QCOMPARE(int(set.templates[0].elements.size()), 3);
    }

    // A task made from a set it takes over equals one made from a copy.
    void taskFromMovedSet()
    {
        TemplateSet set = PrintFixture::set(320, 240, {PrintFixture::serialText(1, 8, 8, 200, 60, 5)});
        set.templates[0].colNum = 2;
        set.templates[0].colMargin = 16;
        const PrintTask copied(set);
        // A second copy is given away, so set stays whole and nothing reads moved afterwards.
        TemplateSet moved = set;
        const PrintTask taken(std::move(moved));
        QCOMPARE(taken.pageCount, copied.pageCount);
        QCOMPARE(taken.endPage, copied.endPage);
        QCOMPARE(taken.colNum, 2);
        QCOMPARE(taken.colMargin, 16);
        QCOMPARE(taken.supportRememberSN, copied.supportRememberSN);
        // The element has to be present both in the template the task draws from and in the set it
        // keeps; moving it into one must not empty the other.
        QCOMPARE(int(taken.templ.elements.size()), 1);
        QCOMPARE(int(taken.templateSet.templates.size()), 1);
        QCOMPARE(int(taken.templateSet.templates[0].elements.size()), 1);
    }

    // A job holds a merged set's data pages once: in the template it draws from. The set keeps
    // the same elements without their pages, and the caller's set stays whole.
    void dataPagesHeldOnce()
    {
        std::vector<TElement> elements = {PrintFixture::text(1, 8, 8, 200, 60, QStringLiteral("a1")),
                                          PrintFixture::text(2, 8, 80, 200, 60, QStringLiteral("b1"))};
        // Each text gets pages 2 and 3 from the first letter of its page 1: "a1" gives "a2" and
        // "a3".
        for (TElement &e : elements)
            for (const char *page : {"2", "3"})
                e.contents.push_back(Content::fromText(e.contents.front().content.value_or(QString()).left(1)
                                                       + QLatin1String(page)));
        const TemplateSet set = PrintFixture::set(320, 240, elements, 3);
        // The first task copies the set, the second takes over a temporary; both ways must end in
        // the same state.
        for (const PrintTask &task : {PrintTask(set), PrintTask(TemplateSet(set))}) {
            QCOMPARE(task.pageCount, 3);
            QCOMPARE(int(task.templ.elements.size()), 2);
            QCOMPARE(task.templ.elements[1].contents[2].content, std::optional<QString>(QStringLiteral("b3")));
            const std::vector<TElement> &kept = task.templateSet.templates.front().elements;
            QCOMPARE(int(kept.size()), 2);
            for (size_t i = 0; i < kept.size(); ++i) {
                // Id, position and style stay on the kept element and only its contents are empty,
                // so code that needs the data pages has to read them from task.templ.
                QCOMPARE(kept[i].id, task.templ.elements[i].id);
                QCOMPARE(kept[i].startY, task.templ.elements[i].startY);
                QCOMPARE(kept[i].style, task.templ.elements[i].style);
                QVERIFY(kept[i].contents.empty());
                QCOMPARE(int(task.templ.elements[i].contents.size()), 3);
            }
        }
        QCOMPARE(int(set.templates.front().elements[0].contents.size()), 3);
    }
};

QTEST_MAIN(TstPrintRows)
#include "tst_printrows.moc"
