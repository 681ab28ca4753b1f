/*
 * Checks that pages whose single typed part only repeats their text can be kept as packed texts
 * and still behave like a list of page objects. It starts at the packed store, PageTexts, which
 * takes or refuses a page, then goes up to ContentList in the editor and Contents in the stored
 * element. Most tests hold the same pages in both forms, make the same edits to both and compare
 * what is written out. A list stays compact while single pages are read or edited, and turns into
 * objects when a page is added or one page does not fit the packed form.
 */
#include "model/ContentList.h"
#include "model/ElData.h"
#include "model/PageTexts.h"

#include <QtTest>

#include <thread>

// Needed so that a Content can be a column of test data: addColumn and QFETCH pass values through
// QVariant, which has to know the type. It has to stand outside the namespace and before the first
// use.
Q_DECLARE_METATYPE(Content)

namespace {

// Builds a page in the plain form the packed store accepts: one typed part with the same text as
// the page. An absent text stays absent on the page but gives the part an empty string. With
// computed set, the part's changeContent repeats the text too, which is still plain.
Content typedPage(const std::optional<QString> &text, std::optional<qint64> id, bool computed = false)
{
    Content c;
    c.content = text;
    CustomData part = CustomData::typed(text.value_or(QString()));
    part.id = id;
    if (computed)
        part.changeContent = part.content;
    c.list = std::vector<CustomData>{part};
    return c;
}

QByteArray json(const Content &c) { return dumpJson(c.toJson()); }

Json jsonWithoutIds(const Content &c)
{
    // Works on the JSON tree, so taking the ids out leaves the page itself as it was.
    Json j = c.toJson();
    if (j.contains("list"))
        for (auto &part : j["list"])
            part.erase("id");
    return j;
}

// The stored form of every page, ids left out (copies take new ones).
QByteArray withoutIds(const TElement &e)
{
    QByteArray all;
    for (const Content &c : e.contents)
        all += dumpJson(jsonWithoutIds(c)) + '\n';
    return all;
}

// Makes a spreadsheet column in which rows 2, 5, 8 and so on have no text, so absent texts are
// mixed with present ones. column(4) gives row 0, row 1, an absent text and row 3. The letters
// outside ASCII make characters and bytes differ in number, and all parts share the id 42.
std::vector<Content> column(int pages)
{
    std::vector<Content> out;
    for (int i = 0; i < pages; ++i)
        out.push_back(typedPage(i % 3 == 2 ? std::nullopt : std::optional<QString>(QStringLiteral("row %1 ü😀").arg(i)), 42));
    return out;
}

TElement textElement(const std::vector<Content> &pages)
{
    TElement e;
    e.type = int(ElementType::text);
    e.id = 7;
    e.contents = pages;
    return e;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the rows for the test of
// the same name, which then runs once a row.
class TestContentList : public QObject {
    Q_OBJECT

private slots:
    // The rows are the variations that plain pages may have: an absent or an empty text, a missing
    // part id, a computed text equal to the shown one, and characters that a careless store would
    // cut or garble.
    void plainPagesComeBackExactly_data()
    {
        QTest::addColumn<Content>("page");
        QTest::newRow("ASCII text") << typedPage(QStringLiteral("4711"), 1700000000000);
        QTest::newRow("absent text, empty part") << typedPage(std::nullopt, 5);
        QTest::newRow("present but empty") << typedPage(QString(), 5);
        QTest::newRow("letters outside the BMP") << typedPage(QStringLiteral("Grüße 😀 中"), 9);
        QTest::newRow("computed text kept") << typedPage(QStringLiteral("shown"), 9, true);
        QTest::newRow("part without id") << typedPage(QStringLiteral("x"), std::nullopt);
        // Five characters with the NUL in fourth place: a store that took NUL as the end of the
        // text would lose the c.
        QTest::newRow("line breaks and NUL") << typedPage(QStringLiteral("a\nb") + QChar(0) + QStringLiteral("c"), 3);
    }
    // The page is stored between two others, so a wrong start or end of its text would also show
    // in a neighbour.
    void plainPagesComeBackExactly()
    {
        QFETCH(Content, page);
        QVERIFY(PageTexts::isPlain(page));
        PageTexts texts;
        texts.append(typedPage(QStringLiteral("before"), 1));
        QVERIFY(texts.append(page));
        texts.append(typedPage(QStringLiteral("after"), 2));
        QCOMPARE(texts.size(), size_t(3));
        QCOMPARE(json(texts.page(1)), json(page));
        QCOMPARE(json(texts.page(0)), json(typedPage(QStringLiteral("before"), 1)));
        QCOMPARE(json(texts.page(2)), json(typedPage(QStringLiteral("after"), 2)));
        // text() gives an empty string for an absent text; page(), compared as JSON above, has to
        // bring back the page as it was given.
        QCOMPARE(texts.text(1), page.content.value_or(QString()));
    }

    // Each row breaks one condition of the plain form and leaves the rest intact, so a condition
    // that isPlain() stops checking shows up as one failing row.
    void otherPagesStayObjects_data()
    {
        QTest::addColumn<Content>("page");
        Content noParts = Content::fromText(QStringLiteral("a"));
        QTest::newRow("no parts") << noParts;
        Content two = typedPage(QStringLiteral("a"), 1);
        two.list->push_back(CustomData::typed(QStringLiteral("b")));
        QTest::newRow("two parts") << two;
        Content serial = typedPage(QStringLiteral("0001"), 1);
        serial.list->front().from = CustomData::kSerial;
        QTest::newRow("a serial part") << serial;
        Content quote = typedPage(QStringLiteral("12"), 1);
        quote.list->front().from = CustomData::kQuote;
        QTest::newRow("a quotation") << quote;
        Content wide = typedPage(QStringLiteral("a"), 1);
        wide.list->front().length = 6;
        QTest::newRow("a changed default") << wide;
        Content differs = typedPage(QStringLiteral("a"), 1);
        differs.list->front().content = QStringLiteral("b");
        QTest::newRow("part differs from the text") << differs;
        Content computed = typedPage(QStringLiteral("a"), 1);
        computed.list->front().changeContent = QStringLiteral("b");
        QTest::newRow("computed text differs") << computed;
        // Half of a surrogate pair has no valid UTF-8 form, so such a text has to stay in a page
        // object.
        QTest::newRow("unpaired surrogate") << typedPage(QString(QChar(0xD800)), 1);
    }
    void otherPagesStayObjects()
    {
        QFETCH(Content, page);
        QVERIFY(!PageTexts::isPlain(page));
        PageTexts texts;
        QVERIFY(!texts.append(page));
        // A refused page must leave no trace, or the pages after it would be counted one too far.
        QVERIFY(texts.empty());

        // One such page keeps the whole list as objects, each page as before.
        std::vector<Content> pages = column(4);
        // The page goes to index 2 of five, among pages that are plain, so this page alone decides
        // the form of the list.
        pages.insert(pages.begin() + 2, page);
        const ContentList list = ContentList::copiedFrom(pages);
        QVERIFY(!list.isCompact());
        QCOMPARE(list.size(), pages.size());
        QCOMPARE(dumpJson(jsonWithoutIds(*list[2])), dumpJson(jsonWithoutIds(page)));
    }

    // A spreadsheet column stays compact through everything but asking for a page, and a page
    // asked for keeps its edits.
    void compactListBehavesAsObjects()
    {
        const std::vector<Content> pages = column(10);
        ElContent compact = ElContent::fromTElement(textElement(pages), 0);
        QVERIFY(compact.contents->isCompact());
        QCOMPARE(compact.contents->size(), size_t(10));

        // The same element held page by page, as lists were before.
        ElContent objects;
        for (const Content &c : pages)
            objects.contents->push_back(std::make_shared<Content>(Content::copyContent(c)));
        // The pages were pushed into the list directly, so current is set only now, to page 0.
        objects.setPageIndex(0);
        QVERIFY(!objects.contents->isCompact());

        TElement a, b;
        compact.toTElement(a);
        objects.toTElement(b);
        QCOMPARE(withoutIds(a), withoutIds(b));

        // An edit through the current page is kept and saved; the rest stays compact.
        compact.setPageIndex(4);
        objects.setPageIndex(4);
        // Text and part are changed together, as typing would do, and then refreshed for page 4,
        // so that both forms go through the same steps.
        for (ElContent *c : {&compact, &objects}) {
            c->current->content = QStringLiteral("edited");
            c->current->list->front().content = QStringLiteral("edited");
            c->current->updateContentAndSN(4);
        }
        // Asking for page 4 again has to give the object that current points to. If the list built
        // a new one from the packed text, the edit would be lost on saving.
        QVERIFY(compact.current == (*compact.contents)[4]);
        QCOMPARE((*compact.contents)[4]->content, std::optional<QString>(QStringLiteral("edited")));
        QVERIFY(compact.contents->isCompact());
        TElement c2, d2;
        compact.toTElement(c2);
        objects.toTElement(d2);
        QCOMPARE(withoutIds(c2), withoutIds(d2));
        QVERIFY(compact.contents->isCompact());

        // A copy is a list of its own: editing it leaves the original alone.
        ElContent copy = ElContent::copyElContent(compact);
        copy.setPageIndex(4);
        QCOMPARE(copy.currentText(), QStringLiteral("edited"));
        // Row 5 has no text in the column (5 % 3 is 2), so this also edits a page whose text was
        // absent. The original must still show it that way.
        copy.setPageIndex(5);
        copy.current->content = QStringLiteral("only in the copy");
        copy.current->list->front().content = QStringLiteral("only in the copy");
        copy.current->updateContentAndSN(5);
        QCOMPARE(copy.currentText(), QStringLiteral("only in the copy"));
        QCOMPARE((*compact.contents)[5]->displayText(), pages[5].displayText());

        // Adding a page turns the list into objects, in order and with the edit.
        compact.contents->push_back(std::make_shared<Content>(typedPage(QStringLiteral("new"), 1)));
        QVERIFY(!compact.contents->isCompact());
        QCOMPARE(compact.contents->size(), size_t(11));
        QCOMPARE((*compact.contents)[4]->displayText(), QStringLiteral("edited"));
        QCOMPARE((*compact.contents)[10]->displayText(), QStringLiteral("new"));
        // The change to objects must take over the pages already handed out. With a new object at
        // index 4, current would go on editing a page that is no longer in the list.
        QVERIFY(compact.current == (*compact.contents)[4]);
        // Counts the pages passed, so a loop that ends early or runs too long fails at the end
        // even if the pages it did see were right.
        int n = 0;
        for (const auto &page : *compact.contents) {
            const QString expected = n == 4 ? QStringLiteral("edited")
                : n == 10                   ? QStringLiteral("new")
                                            : pages[size_t(n)].displayText();
            QCOMPARE(page->displayText(), expected);
            ++n;
        }
        QCOMPARE(n, 11);
    }

    // With equal lengths, assignCopy() writes into the existing page objects, so whoever holds one
    // sees the new text. With different lengths the list takes the length of the source, here 5
    // instead of 2.
    void assignCopyKeepsThePageObjects()
    {
        ContentList target = ContentList::copiedFrom(std::vector<Content>{Content::fromText(QStringLiteral("a")), Content::fromText(QStringLiteral("b"))});
        // Taken before the assignment, so that the same object can be looked for afterwards.
        const auto held = target[1];
        const ContentList source = ContentList::copiedFrom(column(2));
        QVERIFY(source.isCompact());
        target.assignCopy(source);
        QVERIFY(held == target[1]);
        QCOMPARE(held->displayText(), QStringLiteral("row 1 ü😀"));

        // A list of another length is replaced.
        target.assignCopy(ContentList::copiedFrom(column(5)));
        QCOMPARE(target.size(), size_t(5));
        QCOMPARE(target[3]->displayText(), QStringLiteral("row 3 ü😀"));
    }

    // The stored element keeps a column's pages compact and shared by its copies, and reads,
    // writes and changes like the list of objects it stands for.
    void storedPagesStayCompact()
    {
        const std::vector<Content> pages = column(10);
        ElContent editor = ElContent::fromTElement(textElement(pages), 4);
        editor.current->content = QStringLiteral("edited");
        editor.current->list->front().content = QStringLiteral("edited");
        editor.current->updateContentAndSN(4);
        TElement stored;
        editor.toTElement(stored);
        QVERIFY(stored.contents.isCompact());
        QCOMPARE(stored.contents.size(), size_t(10));

        TElement objects = stored;
        // The expanded copy is the yardstick: what the compact element writes below is compared
        // with what these objects write.
        objects.contents.expand();
        QVERIFY(!objects.contents.isCompact());
        QCOMPARE(objects.contents[4].content, std::optional<QString>(QStringLiteral("edited")));
        const QByteArray saved = dumpJson(objects.toJson());
        QCOMPARE(dumpJson(stored.toJson()), saved);
        QVERIFY(stored.contents == objects.contents);
        QCOMPARE(stored.contents.toVector().size(), size_t(10));

        // Read back and written again, the record is the same.
        Result<TElement> read = TElement::fromJson(stored.toJson());
        QVERIFY(read);
        QCOMPARE(dumpJson(read->toJson()), saved);

        // Refreshed for a data page, compact pages read as refreshed objects do.
        TElement refreshed = stored;
        TElement refreshedObjects = objects;
        for (TElement *e : {&refreshed, &refreshedObjects}) {
            // Both elements get the same source type and the same page number, so any difference
            // in their JSON can come only from the form of their pages.
            e->sourceType = 1;
            e->updateContentAndSN(3);
        }
        QVERIFY(refreshed.contents.isCompact());
        QVERIFY(dumpJson(refreshed.toJson()) != saved);
        QCOMPARE(dumpJson(refreshed.toJson()), dumpJson(refreshedObjects.toJson()));

        // A copy shares the texts; a page changed in it leaves the original as it was.
        TElement copy = stored;
        QVERIFY(copy.contents.texts() == stored.contents.texts());
        // Indexing a non-const Contents gives a page that may be written to. The edit belongs to
        // this copy alone, although the packed texts are still shared.
        Content &changed = copy.contents[6];
        changed.content = QStringLiteral("copy only");
        changed.list->front().content = QStringLiteral("copy only");
        QCOMPARE(copy.contents[6].content, std::optional<QString>(QStringLiteral("copy only")));
        // as_const picks the const access, so the original is only read here and not asked for a
        // writable page.
        QCOMPARE(std::as_const(stored.contents)[6].content, pages[6].content);
        QCOMPARE(copy.contents.page(6).content, std::optional<QString>(QStringLiteral("copy only")));
        QVERIFY(copy.contents.isCompact());

        // The page of one data page, as printing takes it.
        const TElement slim = copy.pageCopy(6);
        QCOMPARE(slim.contents.size(), size_t(1));
        QCOMPARE(slim.contents.front().content, std::optional<QString>(QStringLiteral("copy only")));
        // An index past the last page falls back to the first: page 99 of 10 gives row 0.
        QCOMPARE(copy.pageCopy(99).contents.front().content, pages[0].content);
        QVERIFY(copy.contents.isCompact());

        // Changing the pages makes them objects, every edit kept and in order.
        copy.contents.push_back(typedPage(QStringLiteral("new"), 1));
        QVERIFY(!copy.contents.isCompact());
        QCOMPARE(copy.contents.size(), size_t(11));
        QStringList shown;
        // Iterating over the const view reads the pages without asking for writable ones. Index 4
        // was edited before the copy was made, 6 in the copy, and 10 was just added.
        for (const Content &c : std::as_const(copy.contents))
            shown << c.displayText();
        QCOMPARE(shown[4], QStringLiteral("edited"));
        QCOMPARE(shown[6], QStringLiteral("copy only"));
        QCOMPARE(shown[10], QStringLiteral("new"));
        copy.contents.erase(copy.contents.begin());
        QCOMPARE(copy.contents.front().displayText(), pages[1].displayText());

        // Taken into the editor again, the pages are shared and the edit is there.
        ElContent again = ElContent::fromTElement(stored, 4);
        QVERIFY(again.contents->isCompact());
        QCOMPARE(again.currentText(), QStringLiteral("edited"));

        // Moving leaves nothing behind.
        Contents moved = std::move(stored.contents);
        // The standard leaves a moved-from object in an unspecified state; Contents keeps the
        // stronger rule that it is empty.
        QVERIFY(stored.contents.empty());
        QCOMPARE(moved.size(), size_t(10));
    }

    void compactPagesReadFromSeveralThreads()
    {
        std::vector<Content> pages = column(2000);
        // ofPlainPages() needs pages that are plain, as those of column() are. The same vector
        // serves the threads below as the expected values.
        const Contents shared = Contents::ofTexts(PageTexts::ofPlainPages(pages));
        QVERIFY(shared.isCompact());
        std::vector<int> wrong(4, 0);
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            // t is captured by value because the loop changes it while the threads run. Each
            // thread counts into its own slot, so the counts need no lock, and the comparison is
            // left to the main thread.
            readers.emplace_back([&shared, &pages, &wrong, t] {
                for (size_t k = 0; k < shared.size(); ++k) {
                    // The threads start at pages 0, 97, 194 and 291 and wrap around at 2000, so
                    // each one reads all the pages while the others are at different places.
                    const size_t i = (k + size_t(t) * 97) % shared.size();
                    if (shared[i].content != pages[i].content)
                        ++wrong[size_t(t)];
                }
            });
        }
        // Joining comes first for two reasons: the counts are final only then, and destroying a
        // std::thread that was not joined ends the program.
        for (std::thread &reader : readers)
            reader.join();
        QCOMPARE(wrong, std::vector<int>(4, 0));
    }

    void quotationsAreFound()
    {
        ContentList list = ContentList::copiedFrom(column(6));
        QVERIFY(!list.anyHasQuote());
        // The mark is set on a page object taken from a compact list, so the search has to look at
        // the pages handed out as well as at the packed texts.
        list[3]->list->front().from = CustomData::kQuote;
        QVERIFY(list.anyHasQuote());
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in a .cpp file and
// not in a header.
QTEST_MAIN(TestContentList)
#include "tst_contentlist.moc"
