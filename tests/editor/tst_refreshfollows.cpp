// A workbook bound through the import grid, then changed the way a user changes it in a
// spreadsheet program, and read again from the page's Refresh link: every element keeps to
// its own column's data and the message says what was followed, or the page names what is
// lost and stays as it was until the user chooses. Undo gives back the stored template byte
// for byte.
#include "BusSettled.h"
#include "EnglishTable.h"
#include "ExcelDialogs.h"
#include "../library/LibraryStoreFixture.h"
#include "dataimport/RawWorkbook.h"
#include "editor/TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "dataimport/ExcelDetailPage.h"
#include "dataimport/ExcelImportPage.h"
#include "dataimport/ExcelRefreshPath.h"
#include "elements/TemplateWriteBack.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000850;

// Name, Code and Price on the sheet "Goods", a second sheet after it.
const QString kGoods = QStringLiteral("Goods:Name,Code,Price;Tea,4001,1.50;Milk,4002,0.99|Notes:Note;x");
const QStringList kBefore{"Tea,Milk", "4001,4002", "1.50,0.99"};

} // namespace

class TestRefreshFollows : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;
    BusSettled _bus;
    std::vector<ElDataPtr> _bound; // the elements made for Name, Code and Price

    void settle() { QVERIFY2(_bus.wait(), "events still on their way"); }
    DialogLayer *dialog() const { return ExcelDialogs::topDialog(_window.get()); }
    ExcelImportPage *importPage() const { return ExcelDialogs::importPage(_window.get()); }

    QByteArray stored() const { return ExcelDialogs::storedTemplate(_page); }
    // Per bound element, its pages' texts.
    QStringList pages() const
    {
        QStringList out;
        for (const ElDataPtr &el : _bound) {
            QStringList texts;
            for (const auto &content : *el->content.contents)
                texts << content->displayText();
            out << texts.join(u',');
        }
        return out;
    }
    QString dialogText() const { return ExcelDialogs::alertText(_window.get()); }
    ToastBox *lastToast() const { return ExcelDialogs::lastToast(); }

    // The three columns imported with their titles, Code as a barcode.
    void importGoods(const QString &path)
    {
        QVERIFY(RawWorkbook::write(path, kGoods));
        ExcelImportPage::excelPaths = {path};
        QTest::keyClick(_page, Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(importPage());
        ExcelDialogs::doubleClickFile(importPage(), 0);
        QTRY_VERIFY(importPage()->detailPage());
        ExcelDetailPage *grid = importPage()->detailPage();
        grid->setFirstRowAsTitle(true);
        for (int column = 0; column < 3; ++column)
            ExcelDialogs::clickColumn(grid, column, column ? Qt::ControlModifier : Qt::NoModifier);
        grid->setColumnKind(1, ElementType::barcode);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        settle();
        _bound.clear();
        for (int column = 0; column < 3; ++column)
            for (const ElDataPtr &el : _page->canvas()->elements())
                if (el->state.sourceType == 1 && el->style && el->style->excelIndex == column)
                    _bound.push_back(el);
        QCOMPARE(int(_bound.size()), 3);
        QCOMPARE(_bound[1]->type, ElementType::barcode);
        QCOMPARE(pages(), kBefore);
        ToastBox::dismissAll();
    }
    void refreshFromTheLink()
    {
        ExcelDialogs::refreshFromTheLink(_page, _window.get());
        if (QTest::currentTestFailed())
            return;
        settle();
    }

    void open(const TemplateSet &set)
    {
        _window.reset();
        ExcelDialogs::openPage(_window, _page, set);
    }

private slots:
    void initTestCase() { ExcelDialogs::setUpEnglishHome(_home); }

    void init() { open(ExcelDialogs::labelSet(kSetId, QStringLiteral("Goods"))); }

    void cleanup()
    {
        ToastBox::dismissAll();
        _bound.clear();
        _window.reset();
    }

    // The import keeps, beside the indexes, the sheet's name and each column's title.
    void theBindingKeepsSheetAndTitle()
    {
        QTemporaryDir dir;
        importGoods(dir.filePath(QStringLiteral("goods.xlsx")));
        const QByteArray json = stored();
        for (const char *binding : {"excelIndex:0;sheetIndex:0;sheetName:Goods;excelTitle:Name;",
                                    "excelIndex:1;sheetIndex:0;sheetName:Goods;excelTitle:Code;",
                                    "excelIndex:2;sheetIndex:0;sheetName:Goods;excelTitle:Price;"})
            QVERIFY2(json.contains(binding), binding);
    }

    void followsWhatMoved_data()
    {
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<QString>("message");
        QTest::newRow("a column put in front")
            << "Goods:Id,Name,Code,Price;7,Oats,5001,2.10;8,Rice,5002,3.20|Notes:Note;x"
            << "Data refreshed success\nMoved data was followed:\ncolumn \"Name\" is now column 2\n"
               "column \"Code\" is now column 3\ncolumn \"Price\" is now column 4";
        QTest::newRow("two columns swapped")
            << "Goods:Code,Name,Price;5001,Oats,2.10;5002,Rice,3.20|Notes:Note;x"
            << "Data refreshed success\nMoved data was followed:\ncolumn \"Name\" is now column 2\n"
               "column \"Code\" is now column 1";
        QTest::newRow("a sheet put in front")
            << "Summary:Total,Count;99,2|Goods:Name,Code,Price;Oats,5001,2.10;Rice,5002,3.20|Notes:Note;x"
            << "Data refreshed success\nMoved data was followed:\nsheet \"Goods\" is now sheet 2";
    }
    void followsWhatMoved()
    {
        QFETCH(QString, rewritten);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
        importGoods(path);
        const QByteArray before = stored();
        QVERIFY(RawWorkbook::write(path, rewritten));
        refreshFromTheLink();
        QCOMPARE(pages(), (QStringList{"Oats,Rice", "5001,5002", "2.10,3.20"}));
        QCOMPARE(_bound[1]->content.currentText(), QStringLiteral("5001"));
        QTRY_VERIFY(lastToast());
        QCOMPARE(lastToast()->message(), message);
        QCOMPARE(lastToast()->color(), ToastColors::forKind(1));

        // A second read of the same file finds every column at the place the first one
        // recorded, and says plainly that it is done.
        ToastBox::dismissAll();
        refreshFromTheLink();
        QTRY_VERIFY(lastToast());
        QCOMPARE(lastToast()->message(), QStringLiteral("Data refreshed success"));
        QCOMPARE(pages(), (QStringList{"Oats,Rice", "5001,5002", "2.10,3.20"}));

        QTest::keyClick(_page, Qt::Key_Z, Qt::ControlModifier);
        settle();
        QTest::keyClick(_page, Qt::Key_Z, Qt::ControlModifier);
        settle();
        QCOMPARE(pages(), kBefore);
        QCOMPARE(stored(), before);
    }

    // A bound column removed: the page names the element and the column and changes
    // nothing; Escape leaves it so. Refresh the others (Enter) re-fills the rest, the lost
    // one shows no data beside the new rows and the message says so. Nothing is deleted,
    // and undo gives back the template as stored before.
    void namesWhatIsLost()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
        importGoods(path);
        const QByteArray before = stored();
        const size_t onCanvas = _page->canvas()->elements().size();
        QVERIFY(RawWorkbook::write(path, QStringLiteral("Goods:Name,Price;Oats,2.10|Notes:Note;x")));
        const QString lost = QStringLiteral("Some elements no longer find their column in the data source, so nothing "
                                            "has been changed:\nBarcode \"4001\": column \"Code\" is not in the file");

        refreshFromTheLink();
        QTRY_COMPARE(dialogText(), lost);
        QVERIFY(!lastToast());
        QCOMPARE(stored(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!dialog());
        settle();
        QCOMPARE(stored(), before);
        QVERIFY(!_page->actionStack()->canDo());

        refreshFromTheLink();
        QTRY_COMPARE(dialogText(), lost);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        settle();
        // The rows changed: the barcode's earlier rows would sit beside the new ones, so it
        // shows nothing.
        QCOMPARE(pages(), (QStringList{"Oats", "", "2.10"}));
        QCOMPARE(_page->canvas()->elements().size(), onCanvas);
        QTRY_VERIFY(lastToast());
        QCOMPARE(lastToast()->message(), QStringLiteral("Data refreshed success\nMoved data was followed:\n"
                                                        "column \"Price\" is now column 2\nThe rows have changed, so "
                                                        "these elements show no data now:\nBarcode \"4001\": column "
                                                        "\"Code\" is not in the file"));
        QCOMPARE(lastToast()->color(), ToastColors::forKind(0));

        QTest::keyClick(_page, Qt::Key_Z, Qt::ControlModifier);
        settle();
        QCOMPARE(stored(), before);
    }

    // A template stored before sheet names and titles were kept is read by its indexes
    // where its pages are still found; from then on it keeps them, and follows a column put
    // in front on the next read.
    void aTemplateStoredWithoutNamesReadsByIndex()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
        QVERIFY(RawWorkbook::write(path, QStringLiteral("Goods:Name,Code,Price;Oats,5001,2.10;Rice,5002,3.20")));
        TemplateSet set = ExcelDialogs::labelSet(kSetId, QStringLiteral("Older"));
        Template &templ = set.templates.front();
        templ.excelPath = path;
        templ.excelFirstRowAsHeader = true;
        for (const int column : {0, 2}) {
            TElement e;
            e.id = kSetId + 10 + column;
            e.type = int(ElementType::text);
            e.startX = 16;
            e.startY = 16 + 40 * column;
            e.width = 200;
            e.height = 40;
            e.style = QStringLiteral("fontSize:20.0;versions:5.0;excelIndex:%1;sheetIndex:0;").arg(column);
            // The rows it imported then.
            for (const QString &text : column ? QStringList{"2.10", "3.20"} : QStringList{"Oats", "Rice"})
                e.contents.push_back(Content{text, std::vector<CustomData>{CustomData::typed(text)}});
            e.sourceType = 1;
            e.excelName = QStringLiteral("goods.xlsx");
            e.excelPath = path;
            templ.elements.push_back(e);
        }
        open(set);
        for (const qint64 id : {kSetId + 10, kSetId + 12})
            for (const ElDataPtr &el : _page->canvas()->elements())
                if (el->id == id)
                    _bound.push_back(el);
        QCOMPARE(int(_bound.size()), 2);

        refreshFromTheLink();
        QCOMPARE(pages(), (QStringList{"Oats,Rice", "2.10,3.20"}));
        QTRY_VERIFY(lastToast());
        QCOMPARE(lastToast()->message(), QStringLiteral("Data refreshed success"));
        const QByteArray json = stored();
        QVERIFY(json.contains("excelIndex:0;sheetIndex:0;sheetName:Goods;excelTitle:Name;"));
        QVERIFY(json.contains("excelIndex:2;sheetIndex:0;sheetName:Goods;excelTitle:Price;"));

        ToastBox::dismissAll();
        QVERIFY(RawWorkbook::write(path, QStringLiteral("Goods:Id,Name,Code,Price;1,Tea,4001,1.50")));
        refreshFromTheLink();
        QCOMPARE(pages(), (QStringList{"Tea", "1.50"}));
    }

    // The bound sheet gone and no column found anywhere: nothing to re-read, so the choice
    // is another file.
    void everyColumnLostOffersAnotherFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
        importGoods(path);
        const QByteArray before = stored();
        QVERIFY(RawWorkbook::write(path, QStringLiteral("Notes:Note;x")));
        refreshFromTheLink();
        QTRY_VERIFY(dialogText().startsWith(QStringLiteral("Some elements no longer find their column")));
        QCOMPARE(dialogText().count(QStringLiteral("sheet \"Goods\" is not in the file")), 3);
        QCOMPARE(stored(), before);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(dialog() && dialog()->findChild<ExcelRefreshPath *>());
        dialog()->close();
        QTRY_VERIFY(!dialog());
        QCOMPARE(stored(), before);
    }
};

QTEST_MAIN(TestRefreshFollows)
#include "tst_refreshfollows.moc"
