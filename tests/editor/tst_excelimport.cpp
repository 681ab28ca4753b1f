/*
 * Drives the label editor's spreadsheet import through a real window, with mouse clicks, keys and
 * bus events, and checks what ends up on the canvas, in the data pages, in the undo history and in
 * the toasts. Test slots run between init(), which builds a fresh window and page, and cleanup(),
 * which destroys them. The usual path is palette or event, file list, column grid, Import, then
 * elements whose contents change with the data page. The list of remembered files is static and
 * outlives a window, so init() sets it again before the page is built. Much of the work finishes
 * after the triggering call returns, which is why so many checks wait rather than compare at once.
 */
#include "ComposedSet.h"
#include "ExcelDialogs.h"
#include "TestPaths.h"
#include "editor/TemplatePage.h"

#include "../dataimport/HostileWorkbooks.h"
#include "../dataimport/ReaderFixture.h"
#include "../dataimport/XlsxFixture.h"

#include "canvas/EditCanvas.h"
#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/ExcelRefreshPath.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/ModalLayer.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// The page is opened on a set with this id, and the events fired on the bus below carry the same
// one.
constexpr qint64 kSetId = 1765900000100;

TemplateSet labelSet() { return ExcelDialogs::labelSet(kSetId, QStringLiteral("Goods")); }

// Collects the messages of the toasts still standing anywhere under window. Those already being
// dismissed are left out, so a message on its way off the screen does not count as shown.
QStringList toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            texts << box->message();
    return texts;
}

// Three columns and four rows, the first row being titles. Names are Tea, "Milk, fresh" and Salt,
// codes 4001, 4002 and 4004, and the price of the milk is blank. The page counts expected below
// follow from this.
QString fixture() { return testDataPath(QStringLiteral("/goods.csv")); }

// An XLSX workbook written by libxlsxwriter: texts at cell references.
bool writeXlsx(const QString &path, const QStringList &cells) { return writeXlsx(QStringLiteral("cells"), path, cells); }

// Answers the next open-file dialog with path, as a user typing it would.
void answerFileDialog(const QString &path)
{
    // Shared, because this function returns before the first timer fires and the count has to live
    // across the retries.
    auto tries = std::make_shared<int>(0);
    // The function captures the pointer that holds it so that it can schedule itself again. That
    // is a reference cycle, broken by setting *poll to null on both ways out. The timer runs its
    // own copy of the function, so clearing *poll does not destroy the closure while it runs.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [path, tries, poll] {
        // The dialog is looked for among the top-level windows because the caller has no pointer
        // to it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) {
                dialog->selectFile(path);
                // QFileDialog::accept() is protected, so it is called by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
                *poll = nullptr;
                return;
            }
        // Gives up after 200 looks 20 ms apart, about four seconds, so that the polling ends even
        // if no dialog appears.
        if (++*tries < 200)
            QTimer::singleShot(20, *poll);
        else
            *poll = nullptr;
    };
    // Call this before the click that opens the dialog: the timer then fires inside the dialog's
    // own event loop, even if the click does not return until the dialog closes.
    QTimer::singleShot(20, *poll);
}

// Counts the paints of the loading overlay, and those made while the canvas was still
// making an import.
class OverlayPaints : public QObject {
public:
    // A null importing is allowed; then only painted is counted, which is enough for watching a
    // file being read.
    explicit OverlayPaints(std::function<bool()> importing) : _importing(std::move(importing))
    {
        // A filter on the application sees the events of all widgets in the interface thread, so
        // the overlay can be counted although it does not exist yet when counting starts.
        qApp->installEventFilter(this);
    }
    ~OverlayPaints() override { qApp->removeEventFilter(this); }
    int painted = 0;
    int paintedWhileImporting = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The overlay is told apart by its object name. If that name changes, both counts stay at
        // zero.
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("vellomarLoading")) {
            ++painted;
            if (_importing && _importing())
                ++paintedWhileImporting;
        }
        // Returning false lets the paint go on to the widget; the filter only watches.
        return false;
    }

private:
    std::function<bool()> _importing;
};

} // namespace

// Holds the window and page of the running test, with short ways to the dialog parts in them.
// QtTest calls initTestCase() once, then init() and cleanup() around each test, and around each
// row of a test that has a _data slot.
class TestExcelImport : public QObject {
    Q_OBJECT

    QTemporaryDir _prefs;
    // Owns the page as its child widget, so resetting this pointer deletes the page too.
    std::unique_ptr<QWidget> _window;
    // Not owned here. A test that destroys the page or the window early must not use this pointer
    // again unless it is null or init() has set it anew.
    TemplatePage *_page = nullptr;

    DialogLayer *dialog() const { return ExcelDialogs::topDialog(_window.get()); }
    ExcelImportPage *importPage() const { return ExcelDialogs::importPage(_window.get()); }
    // Null both when no import dialog is open and when the dialog shows its file list, so tests
    // that need to tell these apart also check importPage() or dialog().
    ExcelDetailPage *grid() const { return importPage() ? importPage()->detailPage() : nullptr; }
    void clickColumn(ExcelDetailPage *g, int column, Qt::KeyboardModifiers mods = {})
    {
        ExcelDialogs::clickColumn(g, column, mods);
    }
    // Elements bound to a spreadsheet have sourceType 1; the binding test sees it go from 0 to 1
    // and back on undo. They come in canvas order, which the tests compare with the order of the
    // columns.
    std::vector<ElDataPtr> imported() const
    {
        std::vector<ElDataPtr> out;
        for (const ElDataPtr &el : _page->canvas()->elements())
            if (el->state.sourceType == 1)
                out.push_back(el);
        return out;
    }
    // The page as it would be stored: parts counted, and how many ids they hold between them.
    QString storedPartIds() const
    {
        // The parts are saved into a copy of the set, and the counts are taken from that copy.
        TemplateSet copy = _page->templateSet();
        // A failed save returns its error text, so the comparison in the test fails with the
        // reason in its output.
        if (const Status saved = TemplateUtils::saveElWidgets2TemplateSet(copy, _page->canvas()->elements(), _page->canvas()->origin()); !saved)
            return saved.error();
        const ComposedSet::PartIds ids = ComposedSet::partIds(copy);
        // Two columns over three data pages give "6 parts, 6 ids". If two parts had the same id,
        // the second number would be smaller than the first.
        return QStringLiteral("%1 parts, %2 ids").arg(ids.parts).arg(ids.ids.size());
    }
    void openFromPalette()
    {
        // Goes through the palette as a user would, and returns once the dialog is up with its
        // file list.
        auto *button = _page->findChild<QPushButton *>(QStringLiteral("palette_excel"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(importPage());
    }
    void doubleClickFile(int index) { ExcelDialogs::doubleClickFile(importPage(), index); }
private slots:
    void initTestCase()
    {
        QVERIFY(_prefs.isValid());
        // The preferences live in a temporary directory, so the remembered files written by these
        // tests do not mix with those of the user running them.
        QVERIFY(SpUtils::init(_prefs.path()).ok());
        ScreenUtils::init(1.0);
        ExcelDialogs::everySetSaved();
    }

    void init()
    {
        // Set before the page is built, because the list is static and still holds what the
        // previous test left in it.
        ExcelImportPage::excelPaths = {fixture()};
        _window = std::make_unique<QWidget>();
        _window->resize(1500, 900);
        // toastsShown() searches under this window, so the toasts have to be put there.
        setToastContext(_window.get());
        _page = new TemplatePage(labelSet(), _window.get());
        _page->resize(1500, 900);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        // The label's own elements appear after the page is shown. Tests count them as their
        // starting point, and a count taken too early would make them look imported.
        QTRY_VERIFY(!_page->canvas()->elements().empty());
    }

    // Deletes the page along with the window. Where a test has already reset the window this does
    // nothing, so the stale page pointer is not touched.
    void cleanup() { _window.reset(); }

    void rememberedFilesAndBrowse()
    {
        QTemporaryDir dir;
        // Only the name is made; no file is ever written there, which is how it counts as
        // vanished.
        const QString gone = dir.filePath(QStringLiteral("gone.csv"));
        const QString picked = dir.filePath(QStringLiteral("picked.xlsx"));
        QVERIFY(writeXlsx(picked, {"A1", "x"}));
        ExcelImportPage::excelPaths = {gone, fixture()};
        openFromPalette();
        // A remembered file that vanished is gone from the list and from the preference.
        QCOMPARE(importPage()->files(), QStringList{fixture()});
        QCOMPARE(SpUtils::getExcelPaths().value_or(QStringList()), QStringList{fixture()});
        // Nothing is selected when the dialog opens, so there is nothing to open yet.
        QVERIFY(!importPage()->openButton()->isEnabled());

        // Browse puts the picked file first, and picking it again changes nothing.
        for (int round = 0; round < 2; ++round) {
            // Armed before the click, since the dialog it answers appears as a result of that
            // click.
            answerFileDialog(picked);
            QTest::mouseClick(importPage()->browseButton(), Qt::LeftButton);
            QTRY_COMPARE(importPage()->files(), (QStringList{picked, fixture()}));
        }
        QCOMPARE(SpUtils::getExcelPaths().value_or(QStringList()), (QStringList{picked, fixture()}));
        QVERIFY(!importPage()->selectedPath());

        // Enter with nothing selected asks for a file; the delete mark forgets one.
        QTest::keyClick(importPage(), Qt::Key_Return);
        QVERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("noFileSelect"))));
        // After browsing, row 0 is the picked workbook, and its tool button is the delete mark.
        auto *mark = importPage()->fileRow(0)->findChild<QToolButton *>();
        QVERIFY(mark);
        QTest::mouseClick(mark, Qt::LeftButton);
        QCOMPARE(importPage()->files(), QStringList{fixture()});
        // Deleting a row also changes the static list, which the next dialog starts from.
        QCOMPARE(ExcelImportPage::excelPaths, QStringList{fixture()});

        // Escape on the file list closes the dialog, and nothing is added.
        const size_t before = _page->canvas()->elements().size();
        QTest::keyClick(importPage(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog());
        // Compared with the count taken just before Escape: a closed dialog must leave the canvas
        // as it was.
        QCOMPARE(_page->canvas()->elements().size(), before);
    }

    void chosenColumnsBecomeElementsAndDataPages()
    {
        const size_t before = _page->canvas()->elements().size();
        // The editor's open shortcut reaches the same dialog.
        QTest::keyClick(_page, Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(importPage());
        // Mode 1 adds new elements to the label. Mode 0, seen in textInTheBindingGrid(), binds a
        // column to an element that is already there.
        QCOMPARE(importPage()->importMode(), 1);
        doubleClickFile(0);
        QTRY_VERIFY(grid());
        ExcelDetailPage *g = grid();
        // Counted before the first row is made the title row. Afterwards three rows of data
        // remain, hence the three pages expected below.
        QCOMPARE(g->rowCount(), 4);
        g->setFirstRowAsTitle(true);
        clickColumn(g, 0);
        // Ctrl adds the second column to the selection, so that columns 0 and 1 are both imported.
        clickColumn(g, 1, Qt::ControlModifier);
        // Only column 1 becomes a barcode; column 0 keeps the default kind and arrives as a text,
        // as the types below show.
        g->setColumnKind(1, ElementType::barcode);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        QCOMPARE(ExcelImportPage::excelList.size(), size_t(2));

        // The dialog closes before the elements are on the canvas, so their number is waited for.
        QTRY_COMPARE(_page->canvas()->elements().size(), before + 2);
        const std::vector<ElDataPtr> els = imported();
        QCOMPARE(els.size(), size_t(2));
        QCOMPARE(els[0]->type, ElementType::text);
        QCOMPARE(els[1]->type, ElementType::barcode);
        QCOMPARE(els[0]->excelName.value_or(QString()), QStringLiteral("goods.csv"));
        QCOMPARE(els[1]->excelPath.value_or(QString()), fixture());
        QVERIFY(els[0]->id != els[1]->id);
        // The imported elements stand side by side: same top edge, with the second column to the
        // right of the first.
        QCOMPARE(els[0]->frame.y, els[1]->frame.y);
        QVERIFY(els[1]->frame.x > els[0]->frame.x);
        QTRY_COMPARE(_page->pageCount(), 3);
        // Pages count from 1, and the import shows the first data row.
        QCOMPARE(_page->pageIndex(), 1);
        QCOMPARE(els[0]->content.currentText(), QStringLiteral("Tea"));
        QCOMPARE(els[1]->content.currentText(), QStringLiteral("4001"));
        // Every page of both columns has a part of its own.
        QCOMPARE(storedPartIds(), QStringLiteral("6 parts, 6 ids"));
        // This move is a step of the history of its own, so the undo further down has to take it
        // back before it reaches the import.
        _page->changePageIndex(2);
        QTRY_COMPARE(els[0]->content.currentText(), QStringLiteral("Milk, fresh"));
        QCOMPARE(els[1]->content.currentText(), QStringLiteral("4002"));
        // The template itself also keeps the path and the title-row choice, beside what each
        // element stores.
        const Template &t = _page->templateSet().templates.front();
        QCOMPARE(t.excelPath.value_or(QString()), fixture());
        QCOMPARE(t.excelFirstRowAsHeader.value_or(false), true);
        QVERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("importSuccess"))));

        // One undo takes the whole import off (the page move is undone first), redo puts it back.
        QVERIFY(_page->actionStack()->undoAction());
        QVERIFY(_page->actionStack()->undoAction());
        QCoreApplication::processEvents();
        QVERIFY(imported().empty());
        // With the imported elements gone nothing supplies data rows, and the label is back to a
        // single page.
        QTRY_COMPARE(_page->pageCount(), 1);
        QVERIFY(_page->actionStack()->doAction());
        QCOMPARE(imported().size(), size_t(2));
        QTRY_COMPARE(_page->pageCount(), 3);
    }

    // The keys stay with the dialog when the grid that held them goes: Escape there goes back to
    // the files, and Escape again, to whatever then has the keys, closes the dialog.
    void escapeTwiceFromTheGridClosesTheDialog()
    {
        const size_t before = _page->canvas()->elements().size();
        openFromPalette();
        // A widget gets keyboard focus only in an active window, and this test depends on where
        // the focus goes.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        // A guarded pointer, because closing the dialog may delete the page; the last wait accepts
        // either a deleted page or a hidden one.
        const QPointer<ExcelImportPage> dialogPage = importPage();
        doubleClickFile(0);
        QTRY_VERIFY(dialogPage->detailPage());
        const auto inDialog = [&](QWidget *w) { return w && (w == dialogPage || dialogPage->isAncestorOf(w)); };
        // A column's kind chooser has the keys, as after a kind was picked with the keyboard.
        auto *chooser = dialogPage->detailPage()->findChild<QComboBox *>();
        QVERIFY(chooser);
        chooser->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(chooser->hasFocus());
        QTest::keyClick(chooser, Qt::Key_Escape);
        QTRY_VERIFY(!dialogPage->detailPage());
        // Gives focus changes that were queued while the grid was taken down time to settle before
        // the focus is read.
        QTest::qWait(50);
        QWidget *keys = QApplication::focusWidget();
        // Class and object names from the focused widget up to the window, used only as the
        // failure message, to show where the focus went.
        QString chain;
        for (QWidget *w = keys; w; w = w->parentWidget())
            chain += QLatin1String(w->metaObject()->className()) + QLatin1Char('/') + w->objectName() + QLatin1Char(' ');
        QVERIFY2(inDialog(keys), qPrintable(chain));
        // Sent to the widget that really has the focus, not to the dialog, so the test fails if
        // the key would not reach the dialog from there.
        QTest::keyClick(keys, Qt::Key_Escape);
        QTRY_VERIFY(!dialogPage || !dialogPage->isVisible());
        QCOMPARE(_page->canvas()->elements().size(), before);
    }

    void cancelAndFailedImportsAddNothing()
    {
        const size_t before = _page->canvas()->elements().size();
        openFromPalette();
        doubleClickFile(0);
        QTRY_VERIFY(grid());
        // Escape on the grid goes back to the files; Import with nothing selected keeps the grid.
        QTest::keyClick(importPage(), Qt::Key_Escape);
        QTRY_VERIFY(!grid());
        QVERIFY(importPage());
        doubleClickFile(0);
        QTRY_VERIFY(grid());
        grid()->addExcelElement();
        // Lets a close that was merely queued take effect, so that the grid seen next is one that
        // really stayed.
        QCoreApplication::processEvents();
        QVERIFY(grid());
        grid()->cancel();
        QTRY_VERIFY(!grid());
        QVERIFY(closeDialogOf(importPage()));
        QTRY_VERIFY(!dialog());
        QCOMPARE(_page->canvas()->elements().size(), before);
        // Cancelling must not leave even an empty step in the history.
        QVERIFY(!_page->actionStack()->canUndo());
    }

    void unreadableFilesGiveAClearError_data()
    {
        // A row gives either cells, from which a workbook is written, or raw bytes. The vanished
        // file has neither: an empty file is made so that it can be listed, and then removed.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("cells"); // an XLSX written by another program
        // The UTF-16 row contains zero bytes, so its array is built with an explicit length: two
        // bytes of byte-order mark and five characters of two bytes each make 12.
        QTest::addColumn<QByteArray>("bytes");  // otherwise these bytes
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("listed"); // still in the list afterwards
        QTest::newRow("vanished since it was listed") << QStringLiteral("gone.csv") << QStringList() << QByteArray()
                                                      << QStringLiteral("fileNotExists") << false;
        // Begins with the signature of a zip entry, as a real workbook does, but what follows
        // cannot be unpacked.
        QTest::newRow("damaged workbook") << QStringLiteral("broken.xlsx") << QStringList()
                                          << QByteArray("PK\x03\x04 not a zip") << QStringLiteral("openFileFail") << true;
        // XFD1048576 is the last cell an XLSX sheet can have, column 16384 of row 1048576. The
        // file is tiny, but a grid reaching from A1 to that cell would be enormous.
        QTest::newRow("one cell at the sheet's far corner") << QStringLiteral("corner.xlsx")
                                                            << QStringList{"XFD1048576", "x"} << QByteArray()
                                                            << QStringLiteral("excelTooLarge") << true;
        // The reader's reason, where the user can act on it.
        QTest::newRow("a CSV saved as UTF-16 with its byte-order mark")
            << QStringLiteral("wide.csv") << QStringList()
            << QByteArray("\xFF\xFE" "a\0,\0b\0\r\0\n\0", 12) << QStringLiteral("csvNotUtf8") << true;
        // The cell is a shared string, index 0, and the text of that string is an entity defined
        // in the document type, so the declaration sits in a part the cell needs.
        QTest::newRow("a workbook whose shared strings declare a document type")
            << QStringLiteral("dtd.xlsx") << QStringList()
            << workbookWithSheetPart(R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)",
                                     "<!DOCTYPE sst [<!ENTITY e \"\">]><sst><si><t>&e;</t></si></sst>")
            << QStringLiteral("excelDocumentType") << true;
        QTest::newRow("a workbook saved with a password")
            << QStringLiteral("secret.xlsx") << QStringList()
            << HostileWorkbooks::encryptedPackage(HostileWorkbooks::Encryption::agile) << QStringLiteral("excelEncrypted")
            << true;
        // The size passed is 200 × 1024 × 1024 = 209,715,200, worked out in qsizetype before the
        // shift.
        QTest::newRow("a small file whose sheet expands a thousandfold")
            << QStringLiteral("expands.xlsx") << QStringList() << HostileWorkbooks::sheetsNamingOnePart(1, qsizetype(200) << 20)
            << QStringLiteral("excelExpandsTooFar") << true;
        QTest::newRow("a styles part with an element of 100,000 attributes")
            << QStringLiteral("attributes.xlsx") << QStringList()
            << HostileWorkbooks::workbookWithManyAttributes(HostileWorkbooks::Carrier::styles)
            << QStringLiteral("excelMarkupBeyondWorkbooks") << true;
        QTest::newRow("a sheet declaring a namespace on each of thousands of nested elements")
            << QStringLiteral("namespaces.xlsx") << QStringList()
            << HostileWorkbooks::workbookWithManyAttributes(HostileWorkbooks::Carrier::nestedNamespaces, 2000)
            << QStringLiteral("excelMarkupBeyondWorkbooks") << true;
    }
    void unreadableFilesGiveAClearError()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(bool, listed);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (!cells.isEmpty()) {
            QVERIFY(writeXlsx(path, cells));
        } else {
            // The file is closed at the end of this block, so the bytes are on disk before the
            // dialog looks at it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        ExcelImportPage::excelPaths = {path};
        openFromPalette();
        // Removed only after the dialog has listed it. Opening the dialog drops files that are
        // already missing, and then there would be no row to double-click.
        if (!listed)
            QVERIFY(QFile::remove(path));
        doubleClickFile(0);
        QTRY_VERIFY(toastsShown(_window.get()).contains(I18n::tr(key)));
        QVERIFY(!grid());
        // Only the vanished file leaves the list; one that exists but cannot be read stays, so the
        // user can try it again.
        QCOMPARE(importPage()->files().size(), listed ? 1 : 0);
    }

    void oldWorkbooksOverTheirLimitAreNotRemembered_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("accepted");
        // 307200 bytes is 300 × 1024, and the limit itself is still allowed: 307200 passes and
        // 307201 does not.
        QTest::newRow("at the limit") << 307200 << true;
        QTest::newRow("a byte over") << 307201 << false;
    }
    void oldWorkbooksOverTheirLimitAreNotRemembered()
    {
        QFETCH(int, size);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.xls"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content is no workbook at all. Picking a file judges it here by its size, without
        // opening it as a sheet.
        f.write(QByteArray(size, 'x'));
        // Closing writes out what is still buffered, so that the size found on disk is the one
        // under test.
        f.close();
        openFromPalette();
        QCOMPARE(importPage()->addPickedFile(path), accepted);
        QCOMPARE(importPage()->files().contains(path), accepted);
        // The message about the limit appears exactly when the file is refused.
        QCOMPARE(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("xlsLimitTip"))), !accepted);
    }

    // A text on the label takes a column: its rows become the data pages, and one undo
    // gives the text, its binding and the template's bound file back.
    // Places a text on the label and opens the grid that binds a column to it.
    ElDataPtr textInTheBindingGrid()
    {
        // Arms the canvas with the text tool; the text is placed only by the click that follows.
        // On failure this helper returns a null pointer, which its callers check.
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, kSetId));
        // The QTRY macros leave a function with a plain return, which does not compile in one that
        // returns an element, so the waits here use qWaitFor.
        if (!QTest::qWaitFor([this] { return _page->canvas()->armedType().has_value(); }))
            return {};
        // 16 units in from the label's corner, in canvas coordinates; canvasToWidget() turns that
        // into the pixel to click.
        const QPointF spot = _page->canvas()->origin() + QPointF(16, 16);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, _page->canvas()->canvasToWidget(spot).toPoint());
        // The newly placed text is selected by itself, which is how it is found among the label's
        // other elements.
        if (!QTest::qWaitFor([this] { return _page->selectedElements().size() == 1; }))
            return {};
        const ElDataPtr text = _page->selectedElements().front();
        // The content panel's "Import Excel" fires this.
        EventBusExt::getDefault().fire(ImportExcelElementEvent(text, kSetId));
        if (!QTest::qWaitFor([this] { return importPage() != nullptr; }) || importPage()->importMode() != 0)
            return {};
        doubleClickFile(0);
        // Binding takes one column, so the grid has to be in its single-column mode.
        if (!QTest::qWaitFor([this] { return grid() != nullptr; }) || !grid()->singleColumnMode())
            return {};
        return text;
    }

    void bindingAColumnToAnElement()
    {
        const ElDataPtr text = textInTheBindingGrid();
        QVERIFY(text);
        const QString typed = text->content.currentText(); // nothing is bound before Import
        QVERIFY(!_page->canvas()->selectedElements().empty());
        grid()->setFirstRowAsTitle(true);
        // In this mode the grid shows one column at a time, and the click on the next line still
        // names it by its index in the sheet.
        grid()->setShownColumn(2);
        clickColumn(grid(), 2);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());

        QCOMPARE(text->state.sourceType, 1);
        QCOMPARE(text->excelPath.value_or(QString()), fixture());
        // Columns and sheets are counted from 0: the price is the third column, index 2, on the
        // first sheet.
        QCOMPARE(text->style->excelIndex.value_or(-1), 2);
        QCOMPARE(text->style->sheetIndex.value_or(-1), 0);
        // Milk has no price: a row blank in the column is no data page.
        QTRY_COMPARE(_page->pageCount(), 2);
        QCOMPARE(text->content.currentText(), QStringLiteral("2.50"));
        _page->changePageIndex(2);
        // Page 2 is Salt, the third good, because the milk's row was left out.
        QTRY_COMPARE(text->content.currentText(), QStringLiteral("0.90"));
        QCOMPARE(_page->templateSet().templates.front().excelPath.value_or(QString()), fixture());
        // The content panel says where the text now comes from.
        const QPointF middle(text->frame.x + text->frame.width / 2, text->frame.y + text->frame.height / 2);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, _page->canvas()->canvasToWidget(middle).toPoint());
        QTRY_VERIFY(_page->findChild<QLabel *>(QStringLiteral("excelBinding")));
        // The panel counts columns from 1 for the reader, so index 2 is shown as 3.
        QCOMPARE(_page->findChild<QLabel *>(QStringLiteral("excelBinding"))->text(),
                 I18n::tr(QStringLiteral("excelBoundTo"), {QStringLiteral("goods.csv"), QStringLiteral("3")}));

        QVERIFY(_page->actionStack()->undoAction()); // the page move
        QVERIFY(_page->actionStack()->undoAction()); // the binding
        QCoreApplication::processEvents();
        QCOMPARE(text->state.sourceType, 0);
        QVERIFY(!text->excelPath);
        QVERIFY(!text->style->excelIndex);
        QCOMPARE(text->content.currentText(), typed);
        // Undo also drops the contents that came from the rows, leaving the single one that was
        // typed.
        QCOMPARE(int(text->content.contents->size()), 1);
        QVERIFY(!_page->templateSet().templates.front().excelPath);
        QTRY_COMPARE(_page->pageCount(), 1);
        // Redo has to bring back the element's binding, the number of pages and the template's
        // file together.
        QVERIFY(_page->actionStack()->doAction());
        QCOMPARE(text->state.sourceType, 1);
        QTRY_COMPARE(_page->pageCount(), 2);
        QCOMPARE(_page->templateSet().templates.front().excelPath.value_or(QString()), fixture());
    }

    void theColumnPickedInTheGridIsBoundAndShown_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("pages");
        // Each row names a column by its index and lists the texts expected on the data pages, in
        // order. The title row is not among them.
        QTest::newRow("Name") << 0 << QStringList{"Tea", "Milk, fresh", "Salt"};
        QTest::newRow("Code") << 1 << QStringList{"4001", "4002", "4004"};
    }

    // The column picked in the grid's chooser is the one the text takes, page by page.
    void theColumnPickedInTheGridIsBoundAndShown()
    {
        QFETCH(int, column);
        QFETCH(QStringList, pages);
        const ElDataPtr text = textInTheBindingGrid();
        QVERIFY(text);
        QTest::mouseClick(grid()->findChild<QCheckBox *>(), Qt::LeftButton); // first row as title
        QTRY_VERIFY(grid()->firstRowAsTitle());
        auto *chooser = grid()->columnHeader()->findChild<QComboBox *>();
        QVERIFY(chooser);
        chooser->setFocus();
        // End goes to the last column, index 2, and each Up goes back one: for column 0 the loop
        // presses Up twice, for column 1 once.
        QTest::keyClick(chooser, Qt::Key_End);
        for (int c = 2; c > column; --c)
            QTest::keyClick(chooser, Qt::Key_Up);
        QCOMPARE(grid()->shownColumn(), column);
        QTest::mouseClick(grid()->findChild<QToolButton *>(), Qt::LeftButton); // select all
        QTest::mouseClick(grid()->findChild<QPushButton *>(QStringLiteral("importButton")), Qt::LeftButton);
        QTRY_VERIFY(!dialog());

        // The index stored with the text has to be that of the sheet's column, although the grid
        // showed only one column.
        QCOMPARE(text->style->excelIndex.value_or(-1), column);
        QTRY_COMPARE(_page->pageCount(), int(pages.size()));
        for (int p = 0; p < int(pages.size()); ++p) {
            // Pages count from 1 and the list from 0, hence p + 1.
            _page->changePageIndex(p + 1);
            QTRY_COMPARE(text->content.currentText(), pages[p]);
        }
    }

    // The data-page box goes to the typed page on Enter; a page it cannot take (past the last,
    // 1.5) leaves the page shown and says the range.
    void dataPageBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("told");
        QTest::newRow("a page that exists") << QStringLiteral("2") << 2 << false;
        QTest::newRow("past the last") << QStringLiteral("9") << 1 << true;
        QTest::newRow("a fraction, never page 15") << QStringLiteral("1.5") << 1 << true;
    }
    void dataPageBox()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        QFETCH(bool, told);
        // Fires the event with a column made by hand, without the dialog, since only the resulting
        // pages matter here. Three contents give three pages.
        AddExcelElementsEvent::Column column;
        for (const char *text : {"a", "b", "c"}) {
            Content c;
            c.content = QString::fromLatin1(text);
            column.contents.push_back(c);
        }
        column.fileName = QStringLiteral("goods.csv");
        column.path = fixture();
        EventBusExt::getDefault().fire(AddExcelElementsEvent(kSetId, {column}));
        QTRY_COMPARE(_page->pageCount(), 3);
        auto *box = _page->findChild<QLineEdit *>(QStringLiteral("pageField"));
        QVERIFY(box);
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_VERIFY(box->hasFocus());
        box->selectAll();
        QTest::keyClicks(box, typed);
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_COMPARE(_page->pageIndex(), page);
        // Enter also hands the keyboard back, whether or not the page was taken.
        QVERIFY(!box->hasFocus());
        // The range named is 1 to 3, the pages that exist; it must be told for a refused entry and
        // not for an accepted one.
        QCOMPARE(toastsShown(_window.get()).contains(
                     I18n::tr(QStringLiteral("toastNumberRange"), {QStringLiteral("1"), QStringLiteral("3")})),
                 told);
    }

    // A bound file changed on disk is read again from the page's Refresh: the new rows are
    // the data pages, from the first.
    void boundFileChangedOnDiskIsReadAgain()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.csv"));
        // Replaces the whole file and reports whether all bytes were taken. The file closes as the
        // lambda returns, so the next read sees the new content.
        auto write = [&path](const QByteArray &bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        QVERIFY(write("Name,Code\nTea,4001\nMilk,4002\n"));
        ExcelImportPage::excelPaths = {path};
        openFromPalette();
        doubleClickFile(0);
        QTRY_VERIFY(grid());
        grid()->setFirstRowAsTitle(true);
        clickColumn(grid(), 1);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        QTRY_COMPARE(_page->pageCount(), 2);
        // Kept across the refresh: the same element must show the new rows, not a replacement for
        // it.
        const ElDataPtr code = imported().front();

        // Two more rows, so the two pages become four once the file is read again, and not before.
        QVERIFY(write("Name,Code\nTea,4001\nMilk,4002\nSalt,4004\nRice,4005\n"));
        QLabel *link = ExcelDialogs::refreshLink(_page);
        QVERIFY(link);
        emit link->linkActivated(QStringLiteral("#"));
        QTRY_VERIFY(dialog() && dialog()->findChild<ExcelRefreshPath *>());
        auto *body = dialog()->findChild<ExcelRefreshPath *>();
        QCOMPARE(body->shownPath(), path);
        // Both buttons show whole inside the dialog.
        for (const char *name : {"excelChangeFile", "excelRefresh"}) {
            auto *button = body->findChild<QWidget *>(QLatin1String(name));
            QVERIFY(button && button->isVisible());
            // The button's rectangle in the dialog's coordinates, so that it can be compared with
            // the dialog's own.
            const QRect inDialog(button->mapTo(dialog(), QPoint(0, 0)), button->size());
            QVERIFY2(dialog()->rect().contains(inDialog), name);
            // The visible region is also clipped by the widgets in between, so this catches a
            // button cut off by its container although it lies within the dialog.
            QVERIFY2(button->visibleRegion().boundingRect() == button->rect(), name);
        }
        QTest::mouseClick(body->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        QTRY_COMPARE(_page->pageCount(), 4);
        // A refresh starts again at the first page.
        QCOMPARE(_page->pageIndex(), 1);
        QCOMPARE(code->content.currentText(), QStringLiteral("4001"));
        _page->changePageIndex(4);
        QTRY_COMPARE(code->content.currentText(), QStringLiteral("4005"));
        // One column over four rows: the rows added by the refresh have ids of their own as well.
        QCOMPARE(storedPartIds(), QStringLiteral("4 parts, 4 ids"));
        QVERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("changeExcelSuccessMsg"))));

        // The file gone: the page says so and offers the dialog again.
        QVERIFY(QFile::remove(path));
        emit link->linkActivated(QStringLiteral("#"));
        QTRY_VERIFY(dialog() && dialog()->findChild<ExcelRefreshPath *>());
        QTest::mouseClick(dialog()->findChild<ExcelRefreshPath *>()->refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("changeExcelErrorMsg3"))));
        // A failed refresh leaves the pages from the last good read in place.
        QCOMPARE(_page->pageCount(), 4);
        // A failure, so on the error colour, with time to read it and the way back to the dialog.
        ToastBox *failure = nullptr;
        // Chosen by its message, since the toast of the earlier, successful refresh may still be
        // among the window's children.
        for (ToastBox *box : _window->findChildren<ToastBox *>())
            if (!box->isDismissing() && box->message() == I18n::tr(QStringLiteral("changeExcelErrorMsg3")))
                failure = box;
        QVERIFY(failure);
        QCOMPARE(failure->kind(), ToastBox::Kind::hover);
        QCOMPARE(failure->color().rgba(), ToastColors::kError);
        // 120000 ms is two minutes.
        QCOMPARE(failure->durationMs(), 120000);
    }

    // A sheet as wide as a workbook goes, every column imported: the overlay is painted
    // before the read and all the while the elements are made, and the window keeps painting;
    // the elements join the label together, as one step of the history. Closing the tab or
    // the window while they are made leaves nothing behind.
    void aWideImportShowsTheOverlayWhileTheWindowPaints_data()
    {
        QTest::addColumn<QString>("during"); // what the user does while the elements are made
        QTest::newRow("waits") << QStringLiteral("waits");
        QTest::newRow("presses undo") << QStringLiteral("undo");
        QTest::newRow("closes the tab") << QStringLiteral("tab");
        QTest::newRow("closes the window") << QStringLiteral("window");
    }
    void aWideImportShowsTheOverlayWhileTheWindowPaints()
    {
        QFETCH(QString, during);
        // The most columns an XLSX sheet can have, 2 to the power of 14, so the making of the
        // elements lasts long enough to be observed.
        constexpr int kColumns = 16384;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.xlsx"));
        QVERIFY(writeXlsx(QStringLiteral("wide"), path));
        ExcelImportPage::excelPaths = {path};
        openFromPalette();
        // Guarded, because two of the rows destroy the canvas in mid-import and the test then
        // checks that this pointer has become null.
        QPointer<EditCanvas> canvas = _page->canvas();
        const size_t before = canvas->elements().size();

        // No importing test is passed: the canvas makes nothing while the file is read, so all
        // overlay paints count.
        auto opening = std::make_unique<OverlayPaints>(nullptr);
        doubleClickFile(0);
        QTRY_VERIFY(grid());
        QVERIFY2(opening->painted > 0, "no overlay painted for the read");
        opening.reset();
        QVERIFY(!currentLoadingLayer());
        ExcelDetailPage *g = grid();
        QCOMPARE(int(g->columns().size()), kColumns);
        g->setFirstRowAsTitle(true);
        g->selectAllPressed();
        QVERIFY(g->selection().checkAllCellSelected());

        // The canvas is checked first, because the overlay may still be painted after the canvas
        // has gone.
        OverlayPaints placing([canvas] { return canvas && canvas->importing(); });
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        // The elements are being made: the overlay is up and painted, nothing is on the label yet.
        QVERIFY(canvas->importing());
        QVERIFY(currentLoadingLayer() && currentLoadingLayer()->isVisible());
        QCOMPARE(canvas->elements().size(), before);
        QVERIFY(placing.paintedWhileImporting > 0);
        // Asked to paint again, it is, before the making is done.
        const int painted = placing.paintedWhileImporting;
        // update() only asks for a paint. It arrives through the event loop, so it can be counted
        // only if the import gives way to events between its pieces of work.
        currentLoadingLayer()->update();
        // The wait also ends when the import does; the check after it tells whether the paint came
        // in time.
        QTRY_VERIFY(placing.paintedWhileImporting > painted || !canvas->importing());
        QVERIFY2(placing.paintedWhileImporting > painted, "the window did not paint while the elements were made");
        QVERIFY(canvas->importing());

        if (during == QLatin1String("tab")) {
            // Deletes the page in the middle of its work, as closing the tab does. The overlay has
            // to go with it.
            delete _page;
            _page = nullptr;
            QVERIFY(!canvas);
            QVERIFY(!currentLoadingLayer() || !currentLoadingLayer()->isVisible());
            // Runs the event loop for a while, so that work still queued for the deleted page
            // would show itself here.
            QTest::qWait(50);
            return;
        }
        if (during == QLatin1String("window")) {
            // This deletes the page too and leaves _page pointing at nothing, so the test returns
            // without using it.
            _window.reset();
            QVERIFY(!canvas);
            QTest::qWait(50);
            return;
        }
        if (during == QLatin1String("undo")) {
            QTest::keyClick(_page, Qt::Key_Z, Qt::ControlModifier);
            // The import is not in the history until its elements have joined the label, so undo
            // finds nothing to take back and the import goes on.
            QVERIFY(!_page->actionStack()->canUndo());
        }
        QTRY_VERIFY_WITH_TIMEOUT(!canvas->importing(), 60000);
        QTRY_VERIFY(!currentLoadingLayer() || !currentLoadingLayer()->isVisible());
        const std::vector<ElDataPtr> els = imported();
        QCOMPARE(int(els.size()), kColumns);
        QCOMPARE(els.front()->content.currentText(), QStringLiteral("Value 1"));
        // The texts carry their column's number counted from 1, so the first and the last together
        // show that the order was kept from end to end.
        QCOMPARE(els.back()->content.currentText(), QStringLiteral("Value %1").arg(kColumns));
        QVERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("importSuccess"))));
        // Undo takes every imported element off at once.
        while (_page->actionStack()->canUndo()) {
            QVERIFY(_page->actionStack()->undoAction());
            QCoreApplication::processEvents();
            // After each undo there are either all 16384 elements or none; anything in between
            // would mean the import was split into several steps.
            QVERIFY(imported().empty() || int(imported().size()) == kColumns);
        }
        QVERIFY(imported().empty());
        QCOMPARE(canvas->elements().size(), before);
    }

    // A local file is read off the interface thread: the call returns with the overlay up and
    // no grid yet, the window answering meanwhile, and the grid comes when the read is done.
    // The dialog's close mark, which the overlay lets through, closes the dialog while a file
    // is read; the read then ends unseen.
    void aFileIsReadWhileTheWindowAnswers()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.xlsx"));
        QVERIFY(writeXlsx(QStringLiteral("wide"), path));
        ExcelImportPage::excelPaths = {path};
        openFromPalette();
        // Called directly instead of by a double click, so that the state can be checked the
        // moment the call returns, before events are handled.
        importPage()->openExcelFile(path);
        QVERIFY(!grid());
        QVERIFY(currentLoadingLayer() && currentLoadingLayer()->isVisible());
        QTRY_VERIFY(grid());
        QVERIFY(!currentLoadingLayer());

        // Back to the list and straight into a second read, so that a read is under way when the
        // dialog is closed.
        importPage()->backToFiles();
        importPage()->openExcelFile(path);
        QAbstractButton *close = dialogCloseMark(importPage());
        QWidget *layer = currentLoadingLayer();
        QVERIFY(close && layer);
        // The overlay lies on top and receives the mouse, so the click goes to the overlay, at the
        // point where the close mark lies beneath it. The point is carried over through screen
        // coordinates.
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFromGlobal(close->mapToGlobal(close->rect().center())));
        QTRY_VERIFY(!dialog());
        QVERIFY(!currentLoadingLayer());
        // Time for the abandoned read to finish. Its result must bring back neither the overlay
        // nor the dialog, nor report a failed opening.
        QTest::qWait(300);
        QVERIFY(!currentLoadingLayer());
        QVERIFY(!dialog());
        QVERIFY(!toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("openFileFail"))));

        // The window's close button pressed during the read ends the read first: the question
        // it asks (quit and lose the changes?) takes its answer at once.
        auto *closer = new QPushButton(QStringLiteral("close"), _window.get());
        closer->setGeometry(_window->width() - 50, 0, 40, 30);
        closer->show();
        // Marks the button as one that ends running work; the click further down reaches it
        // through the overlay, as it does the dialog's close mark.
        markStopsWork(closer);
        int answered = 0;
        connect(closer, &QPushButton::clicked, this, [this, &answered] {
            AlertDialogOptions options;
            options.rightButtonCallBack = [&answered] { ++answered; };
            showAlertDialog(_window.get(), QStringLiteral("Quit?"), QStringLiteral("Changes are lost"), options);
        });
        openFromPalette();
        importPage()->openExcelFile(path);
        layer = currentLoadingLayer();
        QVERIFY(layer);
        QTest::mouseClick(layer, Qt::LeftButton, {}, layer->mapFromGlobal(closer->mapToGlobal(closer->rect().center())));
        // The import dialog goes along with the read, and the question is then the only dialog
        // left.
        QTRY_VERIFY(!importPage());
        QVERIFY(!currentLoadingLayer());
        QTRY_VERIFY(dialog());
        // The question must be on top of the window's modal layers; below another one it could not
        // be answered.
        QCOMPARE(ModalLayer::topLayerOf(_window.get()), dialog());
        // Found by its translated label among the dialog's buttons.
        QAbstractButton *sure = nullptr;
        for (auto *b : dialog()->findChildren<QAbstractButton *>())
            if (b->text() == I18n::tr(QStringLiteral("buttonSure")))
                sure = b;
        QVERIFY(sure);
        QTest::mouseClick(sure, Qt::LeftButton);
        // Exactly one call, so the click was neither lost nor delivered twice.
        QCOMPARE(answered, 1);
    }

    void refreshWithoutABoundFileSaysSo()
    {
        QLabel *link = ExcelDialogs::refreshLink(_page);
        QVERIFY(link);
        emit link->linkActivated(QStringLiteral("#"));
        QCoreApplication::processEvents();
        // With no file to refresh, the page answers with a toast and opens no dialog.
        QVERIFY(!dialog());
        QVERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("changeExcelErrorMsg1"))));
    }
};

// Creates the application and runs the slots. The include after it brings in the meta-object code
// that Q_OBJECT needs, as the class is declared in a source file and not in a header.
QTEST_MAIN(TestExcelImport)
#include "tst_excelimport.moc"
