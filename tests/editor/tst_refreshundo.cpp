// A bound CSV file rewritten on disk and read again from the page's Refresh link, then
// undone and redone from the keyboard: every step shows one consistent data set, with the
// navigator's page count and the print dialog's range following it.
#include "BusSettled.h"
#include "ExcelDialogs.h"
#include "../library/LibraryStoreFixture.h"
#include "editor/TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/ExcelRefreshPath.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "print/PrintPage.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000700;

const QByteArray kFiveRows = "Name,Code,Link\n"
                             "Tea,4001,https://shop.example/1\n"
                             "Milk,4002,https://shop.example/2\n"
                             "Salt,4003,https://shop.example/3\n"
                             "Rice,4004,https://shop.example/4\n"
                             "Soap,4005,https://shop.example/5\n";
const QByteArray kOneRow = "Name,Code,Link\nOats,5001,https://shop.example/9\n";
// The link column is gone: asked, the user refreshes the others, and the code bound to it
// shows no data, as its rows are not the new ones.
const QByteArray kOneRowNoLink = "Name,Code\nOats,5001\n";
// A title and no row after it: the refresh fails.
const QByteArray kTitleOnly = "Name,Code,Link\n";

// Per bound column (name, code, link), its text on every data page; empty while the
// element is not on the label.
using Texts = QList<QStringList>;

const Texts kOld = {{"Tea", "Milk", "Salt", "Rice", "Soap"},
                    {"4001", "4002", "4003", "4004", "4005"},
                    {"https://shop.example/1", "https://shop.example/2", "https://shop.example/3",
                     "https://shop.example/4", "https://shop.example/5"}};
const Texts kNew = {{"Oats"}, {"5001"}, {"https://shop.example/9"}};
const Texts kNewNoLink = {{"Oats"}, {"5001"}, {""}};
const Texts kNone = {{}, {}, {}};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestRefreshUndo : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;
    EventSubscription _changes;
    int _marked = 0;
    BusSettled _bus;

    // What a step set off has reached both the canvas and the page.
    void settle() { QVERIFY2(_bus.wait(), "events still on their way"); }

    DialogLayer *dialog() const { return ExcelDialogs::topDialog(_window.get()); }
    ExcelImportPage *importPage() const { return ExcelDialogs::importPage(_window.get()); }
    ExcelDetailPage *grid() const { return importPage() ? importPage()->detailPage() : nullptr; }
    // The element bound to a column, looked up anew: a reload makes new element objects.
    ElDataPtr boundTo(int column) const
    {
        for (const ElDataPtr &el : _page->canvas()->elements())
            if (el->state.sourceType == 1 && el->style && el->style->excelIndex == column)
                return el;
        return nullptr;
    }
    // An element shows its last row on the pages past it.
    static QStringList pageTexts(const ElData &el, int pages)
    {
        QStringList out;
        const ContentList &list = *el.content.contents;
        for (int p = 0; p < pages && !list.empty(); ++p)
            out << list[std::min(size_t(p), list.size() - 1)]->displayText();
        return out;
    }
    // Every element of the label, its text shown and on every page, and the navigator.
    QString label() const
    {
        QStringList out{QStringLiteral("%1/%2").arg(_page->pageIndex()).arg(_page->pageCount())};
        if (_page->canvas()->pageIndex() != _page->pageIndex() || _page->canvas()->pageCount() != _page->pageCount())
            out << QStringLiteral("canvas %1/%2").arg(_page->canvas()->pageIndex()).arg(_page->canvas()->pageCount());
        for (const ElDataPtr &el : _page->canvas()->elements())
            if (el->type != ElementType::background)
                out << QStringLiteral("%1 %2 %3:%4")
                           .arg(el->id)
                           .arg(el->state.sourceType)
                           .arg(el->content.currentText(), pageTexts(*el, _page->pageCount()).join(u','));
        return out.join(u' ');
    }
    void pressOnPage(Qt::Key key)
    {
        QTest::keyClick(_page, key, Qt::ControlModifier);
        settle();
    }

    void chooseFileAndColumn(const QString &path, int column, std::optional<ElementType> kind = std::nullopt)
    {
        QTRY_VERIFY(importPage());
        QCOMPARE(importPage()->files().value(0), path);
        ExcelDialogs::doubleClickFile(importPage(), 0);
        QTRY_VERIFY(grid());
        grid()->setFirstRowAsTitle(true);
        grid()->setShownColumn(column);
        ExcelDialogs::clickColumn(grid(), column);
        if (kind)
            grid()->setColumnKind(column, *kind);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
    }
    void refreshFromTheLink()
    {
        ExcelDialogs::refreshFromTheLink(_page, _window.get());
        if (QTest::currentTestFailed())
            return;
        settle();
        // Asked about a lost column: refresh the others.
        if (dialog())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        settle();
    }

    // Five rows in three columns become two texts and a QR code; the label goes to page 3,
    // the file is rewritten and read again.
    void importGoToPage3AndRefresh(const QString &path, const QByteArray &rewritten)
    {
        QVERIFY(writeFile(path, kFiveRows));
        ExcelImportPage::excelPaths = {path};
        QTest::keyClick(_page, Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(importPage());
        ExcelDialogs::doubleClickFile(importPage(), 0);
        QTRY_VERIFY(grid());
        ExcelDetailPage *g = grid();
        g->setFirstRowAsTitle(true);
        for (int column = 0; column < 3; ++column)
            ExcelDialogs::clickColumn(g, column, column ? Qt::ControlModifier : Qt::NoModifier);
        g->setColumnKind(2, ElementType::qr);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        QTRY_COMPARE(_page->pageCount(), 5);
        QVERIFY(boundTo(0) && boundTo(1) && boundTo(2));
        QCOMPARE(boundTo(2)->type, ElementType::qr);
        _page->changePageIndex(3);
        QTRY_COMPARE(_page->canvas()->pageIndex(), 3);
        QCOMPARE(boundTo(0)->content.currentText(), QStringLiteral("Salt"));

        QVERIFY(writeFile(path, rewritten));
        settle();
        _marked = 0;
        refreshFromTheLink();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        StoreFixture::isolateHome(_home);
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
        ScreenUtils::init(1.0);
        ExcelDialogs::everySetSaved();
        _changes = EventBusExt::getDefault().listenTemplate<TemplateSaveOrChangeEvent>(
            this, kSetId, [this](const TemplateSaveOrChangeEvent &e) {
                if (e.changed)
                    ++_marked;
            });
    }

    void init()
    {
        ExcelDialogs::openPage(_window, _page, ExcelDialogs::labelSet(kSetId, QStringLiteral("Shelf")));
        installPrintDialog(_window.get());
    }

    void cleanup()
    {
        ToastBox::dismissAll();
        _window.reset();
    }

    // History: the import, the move to page 3, the refresh. Each row replays it, then the
    // keys (z: Ctrl+Z, y: Ctrl+Y), and looks at the navigator, every bound element on
    // every page, whether the last step left the tab unsaved, and the print dialog.
    void undoAndRedoAcrossARefresh_data()
    {
        QTest::addColumn<QByteArray>("rewritten");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("shown");
        QTest::addColumn<Texts>("texts");
        QTest::addColumn<bool>("marked");

        QTest::newRow("refreshed to one row") << kOneRow << "" << 1 << 1 << kNew << true;
        QTest::newRow("the refresh undone") << kOneRow << "z" << 5 << 3 << kOld << true;
        QTest::newRow("the page move undone") << kOneRow << "zz" << 5 << 1 << kOld << false;
        QTest::newRow("the import undone") << kOneRow << "zzz" << 1 << 1 << kNone << true;
        QTest::newRow("the import redone") << kOneRow << "zzzy" << 5 << 1 << kOld << true;
        QTest::newRow("the page move redone") << kOneRow << "zzzyy" << 5 << 3 << kOld << false;
        QTest::newRow("the refresh redone") << kOneRow << "zzzyyy" << 1 << 1 << kNew << true;
        QTest::newRow("undo, redo, undo") << kOneRow << "zyz" << 5 << 3 << kOld << true;

        QTest::newRow("a column gone: the others refreshed") << kOneRowNoLink << "" << 1 << 1 << kNewNoLink << true;
        QTest::newRow("a column gone: one undo brings all back") << kOneRowNoLink << "z" << 5 << 3 << kOld << true;
        QTest::newRow("a column gone: redone") << kOneRowNoLink << "zy" << 1 << 1 << kNewNoLink << true;
        QTest::newRow("a column gone: all undone") << kOneRowNoLink << "zzz" << 1 << 1 << kNone << true;
        QTest::newRow("a column gone: all redone") << kOneRowNoLink << "zzzyyy" << 1 << 1 << kNewNoLink << true;

        QTest::newRow("a failed refresh records nothing") << kTitleOnly << "" << 5 << 3 << kOld << false;
        QTest::newRow("a failed refresh: undo is the page move") << kTitleOnly << "z" << 5 << 1 << kOld << false;

        QTest::newRow("the same rows: page 1") << kFiveRows << "" << 5 << 1 << kOld << true;
        QTest::newRow("the same rows: undo goes back to page 3") << kFiveRows << "z" << 5 << 3 << kOld << true;
        QTest::newRow("the same rows: then the earlier page move") << kFiveRows << "zz" << 5 << 1 << kOld << false;
    }
    void undoAndRedoAcrossARefresh()
    {
        QFETCH(QByteArray, rewritten);
        QFETCH(QString, keys);
        QFETCH(int, pages);
        QFETCH(int, shown);
        QFETCH(Texts, texts);
        QFETCH(bool, marked);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.csv"));
        importGoToPage3AndRefresh(path, rewritten);
        if (QTest::currentTestFailed())
            return;
        const QString refreshed = label();
        for (const QChar key : keys) {
            _marked = 0;
            pressOnPage(key == QLatin1Char('z') ? Qt::Key_Z : Qt::Key_Y);
        }

        QCOMPARE(_page->pageCount(), pages);
        QCOMPARE(_page->pageIndex(), shown);
        QCOMPARE(_page->canvas()->pageCount(), pages);
        QCOMPARE(_page->canvas()->pageIndex(), shown);
        QCOMPARE(_page->pageField()->text(), QStringLiteral("%1 / %2").arg(shown).arg(pages));
        for (int column = 0; column < 3; ++column) {
            const ElDataPtr el = boundTo(column);
            const QStringList want = texts[column];
            QVERIFY2(bool(el) == !want.isEmpty(), qPrintable(QStringLiteral("column %1").arg(column)));
            if (!el)
                continue;
            QStringList expected;
            for (int p = 0; p < pages; ++p)
                expected << want[std::min(p, int(want.size()) - 1)];
            QCOMPARE(pageTexts(*el, pages), expected);
            QCOMPARE(el->content.currentText(), expected[shown - 1]);
            QCOMPARE(el->excelPath.value_or(QString()), path);
        }
        QCOMPARE(_marked > 0, marked);

        // The print dialog offers the pages the navigator counts, from the page shown.
        EventBusExt::getDefault().fire(SaveTemplateEvent(2, BuildContext(_page), kSetId));
        PrintPage *p = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (p = _window->findChild<PrintPage *>()) && p->printButton(); }, 20000));
        QCOMPARE(p->task().pageCount, pages);
        QCOMPARE(p->fromField()->text(), QString::number(shown));
        QCOMPARE(p->toField()->text(), QString::number(shown));
        dialog()->close();
        QTRY_VERIFY(!_window->findChild<PrintPage *>());

        // After the dialog's reload the history still runs to both of its ends.
        while (_page->actionStack()->canUndo())
            pressOnPage(Qt::Key_Z);
        QTRY_COMPARE(_page->pageCount(), 1);
        QVERIFY(!boundTo(0) && !boundTo(1) && !boundTo(2));
        while (_page->actionStack()->canDo())
            pressOnPage(Qt::Key_Y);
        QCOMPARE(label(), refreshed);
    }

    // Steps of every kind before the refresh: a text placed by hand and bound to a column
    // from its content panel, a page move, the text typed over in place, a bound QR code
    // deleted. Each undo gives back the label as it was before the step, each redo as it
    // was after, across the refresh and back.
    void everyEarlierStepUndoesOntoItsOwnData()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stock.csv"));
        QVERIFY(writeFile(path, kFiveRows));
        ExcelImportPage::excelPaths = {path};
        // Each step's events delivered before the next.
        const auto settled = [this] {
            settle();
            return label();
        };
        QStringList states{settled()};

        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, kSetId));
        QTRY_VERIFY(_page->canvas()->armedType().has_value());
        const QPointF spot = _page->canvas()->origin() + QPointF(16, 16);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, _page->canvas()->canvasToWidget(spot).toPoint());
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        const ElDataPtr text = _page->selectedElements().front();
        states << settled();

        EventBusExt::getDefault().fire(ImportExcelElementEvent(text, kSetId));
        chooseFileAndColumn(path, 0);
        QTRY_COMPARE(_page->pageCount(), 5);
        states << settled();

        QTest::keyClick(_page, Qt::Key_O, Qt::ControlModifier);
        chooseFileAndColumn(path, 2, ElementType::qr);
        QVERIFY(boundTo(2) && boundTo(2)->type == ElementType::qr);
        states << settled();

        _page->changePageIndex(2);
        QTRY_COMPARE(_page->canvas()->pageIndex(), 2);
        states << settled();

        const QPoint middle = _page->canvas()
                                  ->canvasToWidget(QPointF(text->frame.x + text->frame.width / 2,
                                                           text->frame.y + text->frame.height / 2))
                                  .toPoint();
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, middle);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, middle);
        QTRY_VERIFY(_page->canvas()->textEditor());
        ExtendedTextField *field = _page->canvas()->textEditor()->field();
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, QStringLiteral(" 42"));
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!_page->canvas()->textEditor());
        settle();
        QCOMPARE(text->content.currentText(), QStringLiteral("Milk 42"));
        states << settled();

        const ElDataPtr code = boundTo(2);
        EventBusExt::getDefault().fire(DeleteElementEvent(kSetId, QList<qint64>{code->id}));
        QTRY_VERIFY(!boundTo(2));
        states << settled();

        QVERIFY(writeFile(path, kOneRow));
        refreshFromTheLink();
        QCOMPARE(text->content.currentText(), QStringLiteral("Oats"));
        QCOMPARE(_page->pageCount(), 1);
        states << settled();

        const int steps = int(states.size()) - 1;
        for (int undone = 1; undone <= steps; ++undone) {
            pressOnPage(Qt::Key_Z);
            QCOMPARE(settled(), states[steps - undone]);
        }
        QVERIFY(!_page->actionStack()->canUndo());
        for (int redone = 1; redone <= steps; ++redone) {
            pressOnPage(Qt::Key_Y);
            QCOMPARE(settled(), states[redone]);
        }
        QVERIFY(!_page->actionStack()->canDo());
    }
};

QTEST_MAIN(TestRefreshUndo)
#include "tst_refreshundo.moc"
