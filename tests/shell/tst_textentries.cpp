// The window's text entries as a user meets them: a paste with nothing to paste, and the
// in-place editor of a tab that was left and shown again.
#include "MainWindowKit.h"
#include "account/ApplicationServices.h"
#include "account/FeedbackPage.h"
#include "appservices/LangUtil.h"
#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "elements/ExtendedTextField.h"
#include "editor/CreateTemplatePage.h"
#include "editor/TemplatePage.h"
#include "model/events/Events.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/EditMenuPage.h"
#include "panels/LocationMenu.h"
#include "panels/TextContentMenu.h"
#include "shell/MainPage.h"
#include "shell/MainTitleBar.h"
#include "storage/SpUtils.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWindow>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765900001000;

// These widget classes do not derive from one another, so each needs its own cast. Any other
// widget reads as empty text, so a new kind of entry needs a branch here and in focusAndSelect().
QString textOf(const QWidget *entry)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(entry))
        return line->text();
    if (const auto *box = qobject_cast<const QPlainTextEdit *>(entry))
        return box->toPlainText();
    if (const auto *edit = qobject_cast<const QTextEdit *>(entry))
        return edit->toPlainText();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(entry))
        return spin->text();
    return QString();
}

// The entry takes the keys with its text selected, as a tap on a number field leaves it.
void focusAndSelect(QWidget *entry)
{
    // The focus comes first because taking it can change the selection. With the mouse reason a
    // line edit does not select its text by itself, so the selection is made explicitly
    // afterwards.
    entry->setFocus(Qt::MouseFocusReason);
    if (auto *line = qobject_cast<QLineEdit *>(entry))
        line->selectAll();
    else if (auto *box = qobject_cast<QPlainTextEdit *>(entry))
        box->selectAll();
    else if (auto *edit = qobject_cast<QTextEdit *>(entry))
        edit->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(entry))
        spin->selectAll();
    settle();
}

// What the clipboard holds when the paste comes: with nothing copied, X11 still hands out
// data, without a single format.
void fillClipboard(const QString &kind, const QString &bigText)
{
    // The names must match the clipboard list in pasteWithNothingToPaste_data(): an unknown name
    // ends in the last branch and puts the big text on the clipboard. The clipboard takes
    // ownership of the mime data given to it.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (kind == QLatin1String("nothing copied")) {
        clipboard->setMimeData(new QMimeData);
    } else if (kind == QLatin1String("no data at all")) {
        clipboard->clear();
    } else if (kind == QLatin1String("a picture only")) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        clipboard->setImage(picture);
    } else if (kind == QLatin1String("HTML only")) {
        // There is markup but no plain text beside it. The test expects an entry to leave its text
        // alone in this case too.
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<b>bold</b>"));
        clipboard->setMimeData(data);
    } else {
        clipboard->setText(bigText);
    }
}

// Typed as the display delivers keys: to whatever has the focus.
void typeKeys(QWindow *window, const QString &keys)
{
    // The keys go to the window and not to a widget, so they reach the entry only if it really has
    // the focus. Sending them to the field would hide a lost focus. Only Latin-1 characters can be
    // typed this way.
    for (const QChar c : keys)
        QTest::keyClick(window, c.toLatin1());
    settle();
}

} // namespace

class TestTextEntries : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs init() and cleanup() around each data row, so every row gets a new main window,
    // while initTestCase() runs once.
    void init();
    void cleanup();

    void pasteWithNothingToPaste_data();
    void pasteWithNothingToPaste();
    void typingAfterATabSwitch_data();
    void typingAfterATabSwitch();

private:
    // These helpers stay out of the private slots, where Qt Test would run them as tests.
    // openEntry() uses the other three to reach the entries that live in an editor tab.
    TemplatePage *openEditor();
    ElDataPtr placeElement(TemplatePage *page, ElementType type);
    void editInPlace(TemplatePage *page, const ElDataPtr &element, QPointF at);
    QWidget *openEntry(const QString &entry);

    // The folder is deleted with this object, so it is a member and lasts as long as the
    // preferences that were given its path.
    std::unique_ptr<QTemporaryDir> _home;
    MainPage *_window = nullptr;
};

void TestTextEntries::initTestCase()
{
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(SpUtils::init(_home->path()).ok());
    ApplicationServices::install();
    LangUtil::init(QStringLiteral("en_US"));
    // The empty handler keeps an exit request from the window from ending the test process before
    // the remaining rows have run.
    MainPage::setExitHandler([](int) {});
}

void TestTextEntries::init()
{
    _window = new MainPage;
    _window->resize(1166, 778);
    _window->show();
    _window->activateWindow();
    // Key events find a focus widget only in an active window. If this check fails, Qt Test skips
    // the test function for that row.
    QVERIFY(QTest::qWaitForWindowActive(_window));
    settle();
}

void TestTextEntries::cleanup()
{
    closeWindow(_window);
    // The clipboard outlives the window, so it is emptied here; otherwise one row's content would
    // still be there when the next row starts.
    QGuiApplication::clipboard()->clear();
    settle();
}

TemplatePage *TestTextEntries::openEditor() { return openTemplateTab(_window, kSetId); }

// Placed with a click, as from the element bar: the new element is the selection.
ElDataPtr TestTextEntries::placeElement(TemplatePage *page, ElementType type)
{
    EditCanvas *canvas = page->canvas();
    // The event only arms the canvas for the given type. The click must wait for that, since a
    // click on an unarmed canvas places nothing.
    EventBusExt::getDefault().fire(AddElementEvent(type, page->templateId()));
    if (!QTest::qWaitFor([&] { return canvas->armedType().has_value(); }))
        return nullptr;
    // Each element is placed at the same spot, 16 units from the canvas origin. A test that needs
    // two elements has to move the first one away.
    clickThroughWindow(canvas, canvas->canvasToWidget(canvas->origin() + QPointF(16, 16)).toPoint());
    // The result is whatever single element is selected, so a caller that already has one should
    // check that it got a different one. A timeout gives null.
    if (!QTest::qWaitFor([&] { return page->selectedElements().size() == 1; }))
        return nullptr;
    return page->selectedElements().front();
}

// Two clicks on the selected element (or cell), as a mouse gives a double click.
void TestTextEntries::editInPlace(TemplatePage *page, const ElDataPtr &, QPointF at)
{
    // The element argument is unused: the point alone decides what is hit. It is in canvas
    // coordinates and must lie inside the selected element or cell.
    EditCanvas *canvas = page->canvas();
    const QPoint point = canvas->canvasToWidget(at).toPoint();
    QTest::qWait(350); // so that the two clicks that follow make the double click
    QTest::mouseClick(canvas, Qt::LeftButton, {}, point);
    QTest::mouseClick(canvas, Qt::LeftButton, {}, point);
    settle();
}

// Brings up the screen that holds the named entry and returns the widget that takes the keys, or
// null if it does not appear. Dialogs and the home page come first because they need no editor
// tab; the remaining entries share one tab with one new element.
QWidget *TestTextEntries::openEntry(const QString &entry)
{
    if (entry == QLatin1String("rename field")) {
        auto *content = new RenameDialogContent();
        // The entry starts with text so that a paste which wrongly wipes the selection shows up.
        // With an empty field, before and after would be equal anyway.
        content->setText(QStringLiteral("Shelf"));
        showAlertDialog(_window, QStringLiteral("Rename"), content);
        settle();
        return content->field();
    }
    if (entry == QLatin1String("home search")) {
        // findChildren() also returns hidden fields, so the first visible one is taken.
        for (QLineEdit *field : _window->homePage()->findChildren<QLineEdit *>())
            if (field->isVisible()) {
                field->setText(QStringLiteral("milk"));
                return field;
            }
        return nullptr;
    }
    if (entry.startsWith(QLatin1String("new template"))) {
        showCreateTemplateDialog(_window);
        settle();
        auto *create = _window->findChild<CreateTemplatePage *>();
        if (!create)
            return nullptr;
        create->nameField()->setText(QStringLiteral("Shelf"));
        // "new template name" and "new template width" share this dialog, and the ending of the
        // name picks the field.
        if (entry.endsWith(QLatin1String("name")))
            return create->nameField();
        return create->widthPicker()->controller();
    }
    if (entry == QLatin1String("feedback problem")) {
        auto *feedback = new FeedbackPage;
        showPageDialog(_window, QStringLiteral("mineInfoSuggestion"), feedback);
        settle();
        feedback->problemField()->setPlainText(QStringLiteral("The printer skips a label"));
        return feedback->problemField();
    }

    TemplatePage *page = openEditor();
    if (!page)
        return nullptr;
    // Both names that begin with "table cell" place a table; the other entries here, such as "font
    // size", place a text element.
    const bool table = entry.startsWith(QLatin1String("table cell"));
    const ElDataPtr element = placeElement(page, table ? ElementType::table : ElementType::text);
    if (!element)
        return nullptr;
    EditCanvas *canvas = page->canvas();
    // A point 8 units in from the table's top left corner, taken to be inside its first cell.
    const QPointF firstCell = QPointF(element->frame.x, element->frame.y) + QPointF(8, 8);
    if (table) {
        // The press on a cell selects it: the panel then edits that cell.
        clickThroughWindow(canvas, canvas->canvasToWidget(firstCell).toPoint());
    }
    // The table and text cases use the same box. What it edits was settled by the selection made
    // before: the clicked cell or the new text element.
    if (entry == QLatin1String("Content box") || entry == QLatin1String("table cell, Content box")) {
        QPlainTextEdit *box = page->menuPage()->textContentMenu()->textEditor();
        return QTest::qWaitFor([&] { return box->isVisible(); }) ? box : nullptr;
    }
    if (entry == QLatin1String("in-place editor") || entry == QLatin1String("table cell, in place")) {
        // A text element is hit in its middle: with x 10 and width 40 the clicks land at x 30. A
        // table is hit in its first cell, because its middle may belong to another cell.
        editInPlace(page, element, table ? firstCell : QPointF(element->frame.x + element->frame.width / 2,
                                                               element->frame.y + element->frame.height / 2));
        if (!QTest::qWaitFor([&] { return canvas->textEditor() != nullptr; }))
            return nullptr;
        return canvas->textEditor()->field();
    }
    if (entry == QLatin1String("font size")) {
        // The page can hold several of these buttons, so the one whose field is visible is chosen.
        for (CustomFontSizeButton *size : page->findChildren<CustomFontSizeButton *>())
            if (size->field()->isVisible())
                return size->field();
        return nullptr;
    }
    if (entry == QLatin1String("position width")) {
        auto *location = page->findChild<LocationMenu *>();
        // Visibility is not checked here; the test itself waits for the returned field to show.
        return location ? location->widthField()->controller() : nullptr;
    }
    return nullptr;
}

void TestTextEntries::pasteWithNothingToPaste_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clipboard");
    const char *entries[] = {"Content box",   "in-place editor", "table cell, Content box", "table cell, in place",
                             "font size",     "position width",  "rename field",
                             "home search",   "new template name", "new template width",    "feedback problem"};
    const char *clipboards[] = {"nothing copied", "no data at all", "a picture only", "HTML only", "1 MB of text"};
    // Every entry meets every clipboard: 11 x 5 = 55 rows. An entry name added to the list needs a
    // branch in openEntry(), which otherwise returns null and fails the row.
    for (const char *entry : entries)
        for (const char *clipboard : clipboards)
            QTest::addRow("%s, %s", entry, clipboard) << QString::fromLatin1(entry) << QString::fromLatin1(clipboard);
}

// Ctrl+V through the window, with the entry's text selected: nothing to paste leaves the
// text as it was; a megabyte of text is taken as far as the entry takes text.
void TestTextEntries::pasteWithNothingToPaste()
{
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);
    QWidget *field = openEntry(entry);
    QVERIFY(field);
    QTRY_VERIFY(field->isVisible());
    focusAndSelect(field);
    // Without this check a paste that went to another widget would leave the text unchanged and
    // pass for the wrong reason.
    QTRY_COMPARE(QApplication::focusWidget(), field);
    const QString before = textOf(field);
    // The integer division gives 174762 repeats of six characters, 1048572 in all, just under a
    // megabyte.
    const QString big = QStringLiteral("label ").repeated(1024 * 1024 / 6);
    fillClipboard(clipboard, big);

    QTest::keyClick(_window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    settle();
    const QString after = textOf(field);
    // An entry may cut the text short or refuse it, so whatever was added only has to be a
    // beginning of the big text. "Shelflabel la" loses its old "Shelf" and leaves "label la"; a
    // refused paste leaves an empty string, which also passes.
    if (clipboard == QLatin1String("1 MB of text")) {
        // Pasted over the selection, or after the text where the entry put the cursor.
        const QString pasted = after.startsWith(before) ? after.mid(before.size()) : after;
        QVERIFY2(big.startsWith(pasted), qPrintable(after.left(40)));
    } else
        QCOMPARE(after, before);
}

void TestTextEntries::typingAfterATabSwitch_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("away and back with tab clicks") << "clicks";
    QTest::newRow("away with a tab click, back with Ctrl+Tab") << "click, Ctrl+Tab";
    QTest::newRow("its own tab clicked") << "own tab";
}

// The in-place editor is open when its tab is left and shown again: what is typed then goes
// on into the editor, and the canvas's commands do not act on the other elements.
void TestTextEntries::typingAfterATabSwitch()
{
    QFETCH(QString, road);
    TemplatePage *page = openEditor();
    QVERIFY(page);
    const ElDataPtr other = placeElement(page, ElementType::text);
    QVERIFY(other);
    // The second element lands where the first was placed. Moving the first down keeps the double
    // click from hitting it.
    other->frame.y += 120;
    const ElDataPtr text = placeElement(page, ElementType::text);
    // If the first element were still the only selection, placeElement() would return it again,
    // and the later checks on the other element would mean nothing.
    QVERIFY(text && text != other);
    editInPlace(page, text, QPointF(text->frame.x + text->frame.width / 2, text->frame.y + text->frame.height / 2));
    EditCanvas *canvas = page->canvas();
    QTRY_VERIFY(canvas->textEditor());
    ExtendedTextField *field = canvas->textEditor()->field();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    // The typed "ab" replaces any text the new element starts with, so the comparison does not
    // depend on it.
    field->selectAll();
    QWindow *window = _window->windowHandle();
    typeKeys(window, QStringLiteral("ab"));
    QCOMPARE(field->text(), QStringLiteral("ab"));
    // Taken before the tab is left, so that a canvas command acting on this element later shows as
    // a changed style.
    const QString otherStyle = other->style->toStyle();

    MainTitleBar *bar = _window->titleBar();
    const int tab = _window->currentIndex();
    if (road != QLatin1String("own tab")) {
        clickThroughWindow(bar->tabItems().at(0));
        // Makes sure the editor's tab was really left; otherwise coming back would prove nothing.
        QCOMPARE(_window->currentIndex(), 0);
        // Ctrl+Tab steps on from tab 0, so this road relies on the editor's tab being the next
        // one.
        if (road == QLatin1String("clicks"))
            clickThroughWindow(bar->tabItems().at(tab));
        else
            QTest::keyClick(window, Qt::Key_Tab, Qt::ControlModifier);
    } else {
        // The tab does not change on this road, but the click lands outside the editor and could
        // still take the focus from it.
        clickThroughWindow(bar->tabItems().at(tab));
    }
    settle();
    QCOMPARE(_window->currentIndex(), tab);
    QVERIFY(canvas->textEditor() && canvas->textEditor()->isVisible());

    // Nothing clicks into the field first, so the focus must have come back by itself. "abcd" also
    // shows that the cursor stayed behind "ab" with nothing selected.
    typeKeys(window, QStringLiteral("cd"));
    QCOMPARE(field->text(), QStringLiteral("abcd"));
    // Select all and turn act on the editor's text, not on the canvas.
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    settle();
    // Ctrl+A reaching the canvas would have selected this element, and Ctrl+T would have changed
    // its style.
    QVERIFY(!other->state.isSelected);
    QCOMPARE(other->style->toStyle(), otherStyle);
    QCOMPARE(field->textCursor().selectedText(), QStringLiteral("abcd"));
    // A plain letter must replace the selected text, which shows that the selection is live and
    // the key still goes to the editor.
    QTest::keyClick(window, Qt::Key_Z);
    settle();
    QCOMPARE(field->text(), QStringLiteral("z"));
}

QTEST_MAIN(TestTextEntries)
#include "tst_textentries.moc"
