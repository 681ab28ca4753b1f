#include "CanvasFixture.h"
#include "CanvasTab.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"

#include "elements/TypedText.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kText = 1765800000001;

struct Tab : CanvasTab {
    using CanvasTab::CanvasTab;
    void deliver() const { settle(); }
    // Two clicks within the double-click time, as a mouse gives them.
    void doubleClick(qint64 id)
    {
        const QPoint at = centreOf(id);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, at);
        deliver();
    }
    void clickEmptyCanvas()
    {
        QTest::mouseClick(canvas.get(), Qt::LeftButton, {}, QPoint(5, 5));
        deliver();
    }
};

CustomData serial(const QString &start)
{
    CustomData part = CustomData::create();
    part.from = CustomData::kSerial;
    part.content = start;
    part.length = int(start.size());
    part.changeContent = start;
    return part;
}

CustomData quote(const QString &shown)
{
    CustomData part = CustomData::create();
    part.id = *part.id + 7;
    part.from = CustomData::kQuote;
    part.content = QStringLiteral("42");
    part.changeContent = shown;
    return part;
}

} // namespace

class TextEditTest : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    // A double click puts the editor over the text; typing goes into the element's content;
    // a click on the empty canvas ends it with one undoable content change.
    void typeInPlaceAndUndo()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        const QString before = text->content.currentText();
        tab.doubleClick(kText);
        QVERIFY(tab.canvas->textEditor());
        QVERIFY(!text->state.isVisible);
        QCOMPARE(tab.canvas->editingElement()->type, ElementType::textEntry);
        QCOMPARE(tab.canvas->selectedElements().front(), tab.canvas->editingElement());
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        QVERIFY(field->isVisible());
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral(" 42"));
        QCOMPARE(text->content.currentText(), before + QStringLiteral(" 42"));
        const int stacked = tab.stack.size();

        tab.clickEmptyCanvas();
        QVERIFY(!tab.canvas->textEditor());
        QVERIFY(text->state.isVisible);
        QCOMPARE(tab.stack.size(), stacked + 1);
        QVERIFY(tab.stack.canUndo());
        tab.stack.undoAction();
        QCOMPARE(text->content.currentText(), before);
        tab.stack.doAction();
        QCOMPARE(text->content.currentText(), before + QStringLiteral(" 42"));
    }

    // Emptied in place, each kind keeps what it stores for no text: a text nothing, a code
    // its sample digits, which it can draw.
    void emptiedInPlace_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("stored");
        QTest::newRow("text") << kText << QString();
        QTest::newRow("Code 128") << kText + 1 << QStringLiteral("1234567");
        QTest::newRow("QR code") << kText + 2 << QStringLiteral("1234567");
    }
    void emptiedInPlace()
    {
        QFETCH(qint64, id);
        QFETCH(QString, stored);
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr element = tab.element(id);
        tab.doubleClick(id);
        QVERIFY(tab.canvas->textEditor());
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->text(), QString());
        tab.clickEmptyCanvas();
        QVERIFY(!tab.canvas->textEditor());
        QCOMPARE(element->content.currentText(), stored);
    }

    // A click and then, at once, a drag of the same text moves it: no edit starts.
    void dragAfterClickIsNoDoubleClick()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const QPoint at = tab.centreOf(kText);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, at);
        QTest::mouseMove(tab.canvas.get(), at + QPoint(20, 10));
        QTest::mouseMove(tab.canvas.get(), at + QPoint(40, 20));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, at + QPoint(40, 20));
        tab.deliver();
        QVERIFY(!tab.canvas->textEditor());
        QVERIFY(tab.element(kText)->state.isVisible);
    }

    // A right click (its menu dismissed) and a left click at once are no double click.
    void rightThenLeftClickIsNoDoubleClick()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const QPoint at = tab.centreOf(kText);
        QTimer::singleShot(50, [] {
            if (QWidget *menu = QApplication::activePopupWidget())
                menu->close();
        });
        QTest::mouseClick(tab.canvas.get(), Qt::RightButton, {}, at);
        tab.deliver();
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, at);
        tab.deliver();
        QVERIFY(!tab.canvas->textEditor());
    }

    // A resize of the text entry being edited hands the focus back to its field at the end.
    void resizeEndFocusesTheField()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.doubleClick(kText);
        QVERIFY(tab.canvas->textEditor());
        ExtendedTextField *field = tab.canvas->textEditor()->field();
        tab.canvas->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        EventBusExt::getDefault().fire(RefreshElementSizeEndEvent());
        tab.deliver();
        QTRY_VERIFY(field->hasFocus());
    }

    // Ending an edit that changed nothing records nothing.
    void untouchedEditRecordsNothing()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.doubleClick(kText);
        QVERIFY(tab.canvas->textEditor());
        const int stacked = tab.stack.size();
        tab.clickEmptyCanvas();
        QVERIFY(!tab.canvas->textEditor());
        QCOMPARE(tab.stack.size(), stacked);
    }

    // The editor's text keeps a marker on both sides of every serial and quotation part,
    // and writing it back gives the same parts, plain runs as typed parts.
    void composeAndApply_data()
    {
        QTest::addColumn<QString>("typed");   // what the user leaves in the field
        QTest::addColumn<QStringList>("kinds"); // the parts after writing it back
        QTest::addColumn<QString>("shown");
        QTest::newRow("unchanged") << QString() << QStringList{"t", "s", "t", "q"} << "No.0007 of Box A";
        QTest::newRow("text after the quote") << "!" << QStringList{"t", "s", "t", "q", "t"} << "No.0007 of Box A!";
    }
    void composeAndApply()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, kinds);
        QFETCH(QString, shown);
        Content content;
        content.list = std::vector<CustomData>{CustomData::typed(QStringLiteral("No.")), serial(QStringLiteral("0007")),
                                               CustomData::typed(QStringLiteral(" of ")), quote(QStringLiteral("Box A"))};
        QHash<QChar, CustomData> markers;
        const QString text = ElCustomContent::composeText(content, markers);
        const QChar s(TypedText::kFirstSerialMarker), q(TypedText::kFirstQuoteMarker);
        QCOMPARE(text, QStringLiteral("No.") + s + "0007" + s + " of " + q + "Box A" + q);
        QCOMPARE(markers.size(), 2);
        ElCustomContent::applyText(content, text + typed, markers, 0);
        QStringList got;
        for (const CustomData &part : *content.list)
            got << (part.isSerial() ? "s" : part.isQuote() ? "q" : "t");
        QCOMPARE(got, kinds);
        QCOMPARE(content.displayText(), shown);
    }

    // Removing a chip's marker removes its part; a content without parts takes the text.
    void brokenChipAndPlainText()
    {
        Content content;
        content.list = std::vector<CustomData>{CustomData::typed(QStringLiteral("A")), serial(QStringLiteral("12"))};
        QHash<QChar, CustomData> markers;
        QString text = ElCustomContent::composeText(content, markers);
        text.chop(1); // the closing marker
        ElCustomContent::applyText(content, text, markers, 0);
        QCOMPARE(content.list->size(), size_t(1));
        QVERIFY(!content.isHaveSN());

        Content plain = Content::fromText(QStringLiteral("old"));
        ElCustomContent::applyText(plain, QStringLiteral("new"), {}, 0);
        QCOMPARE(plain.content.value_or(QString()), QStringLiteral("new"));
        QVERIFY(!plain.hasParts());
    }
};

QTEST_MAIN(TextEditTest)
#include "tst_textedit.moc"
