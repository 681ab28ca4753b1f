#include "editor/ExcelImportEntry.h"
#include "editor/TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000100;

TemplateSet labelSet()
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Goods"), 400, 240, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, 400, 240, kSetId, kSetId));
    return set;
}

QStringList toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            texts << box->message();
    return texts;
}

QString fixture() { return QStringLiteral(VELLOMAR_TEST_DATA "/goods.csv"); }

} // namespace

class TestExcelImport : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;

    ExcelDetailPage *grid() const
    {
        const QList<DialogLayer *> open = DialogLayer::openDialogs(_window.get());
        return open.isEmpty() ? nullptr : open.back()->findChild<ExcelDetailPage *>();
    }
    void clickColumn(ExcelDetailPage *g, int column, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(g->columnHeader(), Qt::LeftButton, mods, g->columnHeaderRect(column).center());
    }
    std::vector<ElDataPtr> imported() const
    {
        std::vector<ElDataPtr> out;
        for (const ElDataPtr &el : _page->canvas()->elements())
            if (el->state.sourceType == 1)
                out.push_back(el);
        return out;
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        TemplatePage::setSavedRowLookup([](qint64) {
            QPromise<bool> p;
            p.start();
            p.addResult(true);
            p.finish();
            return p.future();
        });
    }

    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1500, 900);
        setToastContext(_window.get());
        _page = new TemplatePage(labelSet(), _window.get());
        _page->resize(1500, 900);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        QTRY_VERIFY(!_page->canvas()->elements().empty());
    }

    void cleanup() { _window.reset(); }

    void theLeftStripHasTheSpreadsheetButton()
    {
        auto *button = _page->findChild<QPushButton *>(QStringLiteral("palette_excel"));
        QVERIFY(button);
        QCOMPARE(button->text(), I18n::tr(QStringLiteral("titleExcel")));
        QVERIFY(button->isVisibleTo(_page));
    }

    void chosenColumnsBecomeElementsAndDataPages()
    {
        const size_t before = _page->canvas()->elements().size();
        ExcelImportEntry::openFile(_page, kSetId, fixture());
        QTRY_VERIFY(grid());
        ExcelDetailPage *g = grid();
        QCOMPARE(g->rowCount(), 4);
        g->setFirstRowAsTitle(true);
        clickColumn(g, 0);
        clickColumn(g, 1, Qt::ControlModifier);
        g->setColumnKind(1, ElementType::barcode);
        g->addExcelElement();
        QTRY_VERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        QCOMPARE(ExcelImportPage::excelList.size(), size_t(2));

        QTRY_COMPARE(_page->canvas()->elements().size(), before + 2);
        const std::vector<ElDataPtr> els = imported();
        QCOMPARE(els.size(), size_t(2));
        QCOMPARE(els[0]->type, ElementType::text);
        QCOMPARE(els[1]->type, ElementType::barcode);
        QCOMPARE(els[0]->excelName.value_or(QString()), QStringLiteral("goods.csv"));
        QCOMPARE(els[1]->excelPath.value_or(QString()), fixture());
        QVERIFY(els[0]->id != els[1]->id);
        // The two columns share the first row of places: left edge and middle of the label.
        QCOMPARE(els[0]->frame.y, els[1]->frame.y);
        QVERIFY(els[1]->frame.x > els[0]->frame.x);
        // Three rows, three data pages, announced to the page.
        QTRY_COMPARE(_page->pageCount(), 3);
        QCOMPARE(_page->pageIndex(), 1);
        QCOMPARE(els[0]->content.currentText(), QStringLiteral("Tea"));
        QCOMPARE(els[1]->content.currentText(), QStringLiteral("4001"));
        _page->changePageIndex(2);
        QTRY_COMPARE(els[0]->content.currentText(), QStringLiteral("Milk, fresh"));
        QCOMPARE(els[1]->content.currentText(), QStringLiteral("4002"));
        const Template &t = _page->templateSet().templates.front();
        QCOMPARE(t.excelPath.value_or(QString()), fixture());
        QCOMPARE(t.excelFirstRowAsHeader.value_or(false), true);
        QVERIFY(toastsShown(_window.get()).contains(I18n::tr(QStringLiteral("importSuccess"))));

        // One undo takes the whole import off (the page move is undone first), redo puts it back.
        QVERIFY(_page->actionStack()->undoAction()); // back to page 1
        QVERIFY(_page->actionStack()->undoAction());
        QCoreApplication::processEvents();
        QVERIFY(imported().empty());
        QTRY_COMPARE(_page->pageCount(), 1);
        QVERIFY(_page->actionStack()->doAction());
        QCOMPARE(imported().size(), size_t(2));
        QTRY_COMPARE(_page->pageCount(), 3);
    }

    void cancelAndFailedImportsAddNothing()
    {
        const size_t before = _page->canvas()->elements().size();
        ExcelImportEntry::openFile(_page, kSetId, fixture());
        QTRY_VERIFY(grid());
        grid()->cancel();
        QTRY_VERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        // Import with nothing selected keeps the grid open.
        ExcelImportEntry::openFile(_page, kSetId, fixture());
        QTRY_VERIFY(grid());
        grid()->addExcelElement();
        QCoreApplication::processEvents();
        QVERIFY(grid());
        grid()->cancel();
        QTRY_VERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        QCOMPARE(_page->canvas()->elements().size(), before);
        QVERIFY(!_page->actionStack()->canUndo());
    }

    void unreadableFilesGiveAClearError_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing file") << QStringLiteral("-") << QByteArray() << QStringLiteral("fileNotExists");
        QTest::newRow("damaged workbook") << QStringLiteral("broken.xlsx") << QByteArray("PK\x03\x04 not a zip")
                                          << QStringLiteral("openFileFail");
        QTest::newRow("old workbook over its limit") << QStringLiteral("big.xls") << QByteArray(307201, 'x')
                                                     << QStringLiteral("xlsLimitTip");
    }
    void unreadableFilesGiveAClearError()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("gone.csv"));
        if (name != QLatin1String("-")) {
            path = dir.filePath(name);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        ExcelImportEntry::openFile(_page, kSetId, path);
        QCoreApplication::processEvents();
        QVERIFY(DialogLayer::openDialogs(_window.get()).isEmpty());
        QCOMPARE(toastsShown(_window.get()), QStringList{I18n::tr(key)});
    }
};

QTEST_MAIN(TestExcelImport)
#include "tst_excelimport.moc"
