/*
 * Drives a canvas, its quote picker and the in-place text editor with simulated mouse and key
 * input, then checks which elements may be quoted and what ends up in a text's content parts. A
 * quote starts as an empty part appended to the text's content list and announced by an event; the
 * picker opens in response, and confirming it fills that part with the chosen ids and texts. The
 * canvas tests build their own tab and poll for elements, dialogs and the editor to appear or go
 * before the next step, because acting early would hit a null picker or editor. Later tests carry
 * the parts through an undo and redo, or through JSON and back.
 */
#include "CanvasFixture.h"
#include "CanvasTab.h"
#include "ComposedSet.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "canvas/QuotePage.h"

#include "elements/TemplateWriteBack.h"
#include "elements/TypedText.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Ids of elements in the set that loadFixture supplies. The tests look elements up by them, so
// they must agree with that fixture.
constexpr qint64 kText = 1765800000001;
constexpr qint64 kCode = 1765800000002;
constexpr qint64 kQr = 1765800000003;

struct Tab : CanvasTab {
    explicit Tab(TemplateSet s) : CanvasTab(std::move(s), QSize(1100, 800)) {}
    // Looks only in the last dialog of the open list and gives null when there is none or it holds
    // no quote page, so the tests can poll it both for opening and for closing.
    QuotePage *picker() const
    {
        const QList<DialogLayer *> open = DialogLayer::openDialogs(canvas.get());
        return open.isEmpty() ? nullptr : open.back()->findChild<QuotePage *>();
    }
    // A click on an element in the picker's picture.
    void choose(qint64 id)
    {
        // The picker must already be open, since the page is used without a null check; wait on
        // picker() first.
        QuotePage *page = picker();
        QWidget *picture = page->findChild<QWidget *>(QStringLiteral("quoteCanvas"));
        // The rectangle is in the page's coordinates but the click goes to the picture inside it,
        // so the picture's position is subtracted: a centre at x 120 with the picture at x 20 is
        // clicked at x 100.
        const QRectF r = page->elementRect(element(id)).translated(-picture->pos());
        QTest::mouseClick(picture, Qt::LeftButton, {}, r.center().toPoint());
    }
    // As the text content panel adds a quote: a new part in the text's content, then the event.
    CustomData addQuotePart(qint64 id)
    {
        // This points at the canvas's own element data, so the push below changes the live text
        // and not a copy.
        const ElDataPtr el = element(id);
        CustomData part = CustomData::create();
        part.from = CustomData::kQuote;
        Content &content = *el->content.current;
        // A text without a list keeps its words in the plain content field. They become the first
        // typed part before the quote is appended, so that the existing words stay in front of it.
        if (!content.list)
            content.list = std::vector<CustomData>{CustomData::typed(content.content.value_or(QString()))};
        content.list->push_back(part);
        // The flag is true for a part just added and false when an existing part is opened for
        // editing.
        EventBusExt::getDefault().fire(AddQuoteElementEvent(el, part, true, set.id));
        return part;
    }
    // Returns a copy, so a list taken before an action can be compared with the one after it. A
    // text without a list gives an empty one.
    std::vector<CustomData> parts(qint64 id) const
    {
        return element(id)->content.current->list.value_or(std::vector<CustomData>{});
    }
};

QString idText(qint64 id) { return QString::number(id); }

// The set the canvas holds, written back and read again as its stored file is.
TemplateSet storedAndRead(CanvasTab &tab)
{
    // Writes the canvas's elements into tab.set itself, so the tab's set is changed too. Failure
    // ends in qFatal because the QVERIFY macros return without a value and cannot be used in a
    // function that returns a set.
    if (const Status saved = TemplateUtils::saveElWidgets2TemplateSet(tab.set, tab.canvas->elements(), tab.canvas->origin()); !saved)
        qFatal("%s", qPrintable(saved.error()));
    Result<TemplateSet> read = TemplateSet::fromJson(tab.set.toJson());
    if (!read)
        qFatal("%s", qPrintable(read.error()));
    return std::move(read).value();
}

} // namespace

// The tests share only the temporary directory; each one that needs a canvas builds a new Tab, so
// edits in one do not reach the next.
class QuotesTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // Qt Test runs this slot once before the others, so the screen scale is set before the first
    // canvas is built.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    // Choosing B, A, then B again leaves A alone, badge 1; choosing B then gives A's text
    // followed by B's, and the part quotes their ids in that order.
    void chosenInOrder()
    {
        Tab tab(loadFixture(_dir.path()));
        // The elements may not be there straight after construction; QTRY_VERIFY keeps the event
        // loop running until they are, or fails on timeout.
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.click(kText);
        const CustomData part = tab.addQuotePart(kText);
        QTRY_VERIFY(tab.picker());
        QuotePage *page = tab.picker();
        // Only codes and texts are offered, and never the quoting element.
        QStringList offered;
        for (const ElDataPtr &el : page->offered())
            offered << idText(el->id);
        QCOMPARE(offered, (QStringList{idText(kCode), idText(kQr)}));
        QVERIFY(page->chosen().empty());
        // The clicks give the list kQr, then kQr and kCode, then kCode alone, because choosing a
        // chosen element again removes it. The fourth click appends kQr at the end.
        tab.choose(kQr);
        tab.choose(kCode);
        tab.choose(kQr);
        QCOMPARE(page->chosen().size(), size_t(1));
        // The index counts from zero, so badge 1 is index 0.
        QCOMPARE(page->getScaleViewsIndex(*tab.element(kCode)), 0);
        tab.choose(kQr);
        QCOMPARE(page->getScaleViewsIndex(*tab.element(kQr)), 1);
        const QString codeText = tab.element(kCode)->content.currentText();
        const QString qrText = tab.element(kQr)->content.currentText();
        QCOMPARE(page->chosenIds(), idText(kCode) + QLatin1Char(',') + idText(kQr));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("quoteText"))->text(), codeText + qrText);
        QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!tab.picker());

        const std::vector<CustomData> parts = tab.parts(kText);
        // The stored part has been filled in since the local copy was taken, so this search needs
        // an equality that still holds after the picker has written its result.
        const auto stored = std::find(parts.begin(), parts.end(), part);
        QVERIFY(stored != parts.end());
        QCOMPARE(stored->content, idText(kCode) + QLatin1Char(',') + idText(kQr));
        QCOMPARE(stored->changeContent, codeText + qrText);
        // The new part was appended last, so the quoted texts come after whatever the text already
        // said.
        QVERIFY(tab.element(kText)->content.currentText().endsWith(codeText + qrText));

        // Editing the part opens with both chosen; an element that quotes is never offered.
        EventBusExt::getDefault().fire(AddQuoteElementEvent(tab.element(kText), *stored, false, tab.set.id));
        QTRY_VERIFY(tab.picker());
        QCOMPARE(tab.picker()->chosen().size(), size_t(2));
        QCOMPARE(tab.picker()->getScaleViewsIndex(*tab.element(kQr)), 1);
        closeDialogOf(tab.picker());
        QTRY_VERIFY(!tab.picker());
        QCOMPARE(tab.parts(kText), parts); // closed without a choice: unchanged
        tab.click(kCode);
        tab.addQuotePart(kCode);
        QTRY_VERIFY(tab.picker());
        // kText now holds a quote itself, so it must be missing here; otherwise quotes could chain
        // or run in a circle.
        for (const ElDataPtr &el : tab.picker()->offered())
            QVERIFY(el->id != kText);
        closeDialogOf(tab.picker());
        QTRY_VERIFY(!tab.picker());
    }

    // Confirm with nothing chosen: a new part goes again, an edited one stays.
    void closedWithoutAChoice()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.click(kText);
        const CustomData part = tab.addQuotePart(kText);
        // The snapshot is taken after the part was added and then stripped of it. That way it
        // already has the list form that addQuotePart may have created from plain content.
        std::vector<CustomData> before = tab.parts(kText);
        before.erase(std::find(before.begin(), before.end(), part));
        QTRY_VERIFY(tab.picker());
        QTest::mouseClick(tab.picker()->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!tab.picker());
        QCOMPARE(tab.parts(kText), before);
    }

    void whatMayBeQuoted_data()
    {
        QTest::addColumn<int>("change"); // 0 bound to a spreadsheet, 1 still the placeholder, 2 typed
        QTest::addColumn<bool>("offered");
        QTest::newRow("a text filled from a spreadsheet") << 0 << false;
        QTest::newRow("a new text still showing its placeholder") << 1 << false;
        QTest::newRow("the same text once typed") << 2 << true;
    }
    void whatMayBeQuoted()
    {
        QFETCH(int, change);
        QFETCH(bool, offered);
        // The rule is checked on bare element data, without a canvas or a dialog.
        ElData text(1, ElementType::text);
        auto list = std::make_shared<ElContent::ContentList>();
        list->push_back(std::make_shared<Content>(Content{
            QString(), std::vector<CustomData>{CustomData::typed(change == 2 ? QStringLiteral("Tea")
                                                                             : QLatin1String(Content::kPlaceholderEn))}}));
        text.content = ElContent::adopt(list);
        if (change == 0) {
            // The placeholder is replaced by real words here, so the refusal can only come from
            // the source type and not from the placeholder rule.
            text.state.sourceType = 1;
            (*list)[0]->list->front().content = QStringLiteral("Tea");
        }
        ElData quoting(2, ElementType::text);
        QCOMPARE(QuotePage::canBeQuoted(text, &quoting), offered);
        // The same element on both sides: a text cannot quote itself.
        QVERIFY(!QuotePage::canBeQuoted(quoting, &quoting));
    }

    // The in-place editor's toolbar: a serial number at the cursor between typed letters, a
    // quote the picker fills, a chip deleted; ending the edit records one undoable change.
    void editorToolbar()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        const QString before = text->content.currentText();
        tab.doubleClick(kText);
        QTRY_VERIFY(tab.canvas->textEditor());
        ElCustomContent *editor = tab.canvas->textEditor();
        ExtendedTextField *field = editor->field();
        // With everything selected, the first typed letter replaces the old text, leaving just
        // "ab".
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("ab"));
        QTextCursor cursor = field->textCursor();
        // Position 1 lies between the two letters, so the serial number has to split the typed
        // part into "a" and "b".
        cursor.setPosition(1);
        field->setTextCursor(cursor);
        QTest::mouseClick(editor->serialButton(), Qt::LeftButton);
        // Reads the live list on every call, giving "#" for a serial number, "q" for a quote and
        // the words themselves for typed parts.
        auto kinds = [&] {
            QStringList out;
            for (const CustomData &p : *text->content.current->list)
                out << (p.isSerial() ? QStringLiteral("#") : p.isQuote() ? QStringLiteral("q") : p.content);
            return out;
        };
        QCOMPARE(kinds(), (QStringList{"a", "#", "b"}));
        QVERIFY(text->content.currentText().startsWith(QStringLiteral("a0000b")));

        cursor = field->textCursor();
        cursor.movePosition(QTextCursor::End);
        field->setTextCursor(cursor);
        QTest::mouseClick(editor->quoteButton(), Qt::LeftButton);
        QTRY_VERIFY(tab.picker());
        tab.choose(kCode);
        QTest::mouseClick(tab.picker()->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(!tab.picker());
        QCOMPARE(kinds(), (QStringList{"a", "#", "b", "q"}));
        const QString code = tab.element(kCode)->content.currentText();
        QTRY_VERIFY(field->text().contains(code));
        QVERIFY(text->content.currentText().endsWith(code));

        // The chip's own delete item.
        const CustomData serialPart = text->content.current->list->at(1);
        EventBusExt::getDefault().fire(CustomDeleteEvent(serialPart));
        // The typed parts on either side of the deleted chip stay separate and are not joined into
        // "ab".
        QTRY_COMPARE(kinds(), (QStringList{"a", "b", "q"}));

        // Counted just before the edit ends. The click on an empty spot of the canvas closes the
        // editor and must add exactly one action.
        const int stacked = tab.stack.size();
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!tab.canvas->textEditor());
        QCOMPARE(tab.stack.size(), stacked + 1);
        // One undo goes back to the text from before the double click, so typing, serial number,
        // quote and deletion all belong to that one action.
        tab.stack.undoAction();
        QCOMPARE(text->content.currentText(), before);
        tab.stack.doAction();
        QVERIFY(text->content.currentText().endsWith(code));
    }

    // Quote after quote in one in-place edit: each opens the picker and gets its own element.
    void severalQuotesInOneEdit()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        tab.click(kText);
        tab.doubleClick(kText);
        QTRY_VERIFY(tab.canvas->textEditor());
        ElCustomContent *editor = tab.canvas->textEditor();
        editor->field()->selectAll();
        QTest::keyClicks(editor->field(), QStringLiteral("A:"));
        for (qint64 quoted : {kCode, kQr}) {
            QTest::mouseClick(editor->quoteButton(), Qt::LeftButton);
            QTRY_VERIFY(tab.picker());
            tab.choose(quoted);
            QTest::mouseClick(tab.picker()->confirmButton(), Qt::LeftButton);
            QTRY_VERIFY(!tab.picker());
            // Opening and confirming the picker must not end the edit; a new editor would leave
            // the saved pointer dangling for the next round.
            QCOMPARE(tab.canvas->textEditor(), editor);
            // Ctrl+End puts the cursor behind the new quote, so the slash becomes a typed part of
            // its own and the next quote lands after it.
            QTest::keyClick(editor->field(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(editor->field(), QStringLiteral("/"));
        }
        QStringList parts;
        for (const CustomData &p : *text->content.current->list)
            parts << (p.isQuote() ? QStringLiteral("q") + p.content : p.content);
        QCOMPARE(parts, (QStringList{"A:", "q" + idText(kCode), "/", "q" + idText(kQr), "/"}));
    }

    void typingInPlaceKeepsEveryPart_data()
    {
        QTest::addColumn<int>("opened"); // 0 as made, 1 reopened, 2 stored by a build that gave every part one id
        QTest::newRow("in the session that made the text") << 0;
        QTest::newRow("reopened from its stored file") << 1;
        QTest::newRow("a file whose parts all share one id") << 2;
    }
    // One character typed after the last part of a text holding three quotes and a serial
    // number: every part stays what it was, each quote shows its own element, and the set
    // written back holds them so, with no two parts sharing an id.
    void typingInPlaceKeepsEveryPart()
    {
        QFETCH(int, opened);
        constexpr qint64 kSet = 1765800100000;
        TemplateSet set = ComposedSet::make(kSet);
        // Gives every part the same id and then goes through JSON, so the canvas receives the set
        // as it would come from such a file.
        if (opened == 2) {
            for (TElement &e : set.templates.front().elements)
                for (Content &c : e.contents)
                    if (c.list)
                        for (CustomData &p : *c.list)
                            p.id = kSet + 100;
            set = TemplateSet::fromJson(set.toJson()).value();
        }
        // The first tab lives only in this block. It is gone before the second one opens the set
        // read back from it.
        if (opened == 1) {
            Tab first(std::move(set));
            QTRY_VERIFY(!first.canvas->elements().empty());
            set = storedAndRead(first);
        }
        Tab tab(std::move(set));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const qint64 text = ComposedSet::composedId(kSet);
        // Checks the parts before any typing, so a later mismatch can be blamed on the edit and
        // not on loading.
        QCOMPARE(ComposedSet::describe(*tab.element(text)->content.current), ComposedSet::designed(kSet));
        tab.click(text);
        tab.doubleClick(text);
        QTRY_VERIFY(tab.canvas->textEditor());
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        QTRY_VERIFY(field->hasFocus());
        // Ctrl+End goes to the end of the whole document, where plain End would stop at the end of
        // the line.
        QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(field, '!');
        QStringList expected = ComposedSet::designed(kSet);
        // Only the last part may change: the typed character joins it and does not start a new
        // one.
        expected.back() += QLatin1Char('!');
        QCOMPARE(ComposedSet::describe(*tab.element(text)->content.current), expected);
        QCOMPARE(tab.element(text)->content.currentText(), QStringLiteral("P:Charlie/S:No.0007/D:18日12月2026年/N0042/E!"));

        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!tab.canvas->textEditor());
        const TemplateSet saved = storedAndRead(tab);
        QCOMPARE(ComposedSet::describe(ComposedSet::find(saved, text)->contents.front()), expected);
        const ComposedSet::PartIds ids = ComposedSet::partIds(saved);
        // Every part must have an id, and there must be as many different ids as parts: eight
        // parts with two alike would give seven.
        QCOMPARE(ids.withoutId, 0);
        QCOMPARE(int(ids.ids.size()), ids.parts);
    }

    // Two labels per row: no quote icon.
    void noQuotesOnSeveralLabelsPerRow()
    {
        TemplateSet set = loadFixture(_dir.path());
        // Set before the tab is built, so the canvas opens with two columns from the start.
        set.templates.front().colNum = 2;
        Tab tab(std::move(set));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.doubleClick(kText);
        QTRY_VERIFY(tab.canvas->textEditor());
        // isVisibleTo tests whether the button is hidden relative to the editor, whatever the
        // state of the window around it. The serial button must stay, so only quoting is
        // withdrawn.
        QVERIFY(!tab.canvas->textEditor()->quoteButton()->isVisibleTo(tab.canvas->textEditor()));
        QVERIFY(tab.canvas->textEditor()->serialButton()->isVisibleTo(tab.canvas->textEditor()));
    }
};

// Supplies main with a QApplication and runs the slots. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(QuotesTest)
#include "tst_quotes.moc"
