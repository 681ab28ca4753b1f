// A workbook bound through the import grid with titles, without them, and as a template of
// the earlier format (no sheet name, no titles), then rewritten in every way a sheet or a
// column can move and read again from the page's Refresh link. The labels are printed and
// read back from the PDF (text by pdftotext, codes by zxing-cpp): each one carries its own
// columns' data from one row, or the page named what it could not follow and nothing
// changed until the user chose.
#include "BarcodeTestUtil.h"
#include "BusSettled.h"
#include "EnglishTable.h"
#include "ExcelDialogs.h"
#include "../library/LibraryStoreFixture.h"
#include "../print/PrintFixture.h"
#include "dataimport/RawWorkbook.h"

#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "elements/ElementView.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElTableStyle.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "panels/EditMenuPage.h"
#include "panels/TextContentMenu.h"
#include "panels/Glyphs.h"
#include "print/PrintPreview.h"
#include "print/PrintTask.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/fsuid.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000950;

// Id, Name and Code on the sheet "Products", an archive of the same titles after it. Id is
// imported as a text, Name as a Code 128, Code as a QR code.
const QString kProducts = QStringLiteral("Products:Id,Name,Code;A1,Tea,4001;A2,Milk,4002;A3,Salt,4003");
const QString kBase = kProducts + QStringLiteral("|Archive:Id,Name,Code;Z1,Old,9001");
const QStringList kBaseLabels{"A1 Tea 4001", "A2 Milk 4002", "A3 Salt 4003"};

enum class Binding { titles, noTitles, earlier };
// What the re-read does: read at once; or stop with a question, Escape leaving everything
// as it was, then the dialog's own button (Enter): read as listed, refresh the others, or
// none when the only way on is another file or no choice prints the right data.
enum class Answer { followed, readListed, refreshOthers, askedOnly };

// A workbook as one CSV file: its first sheet, a line per row.
QByteArray csvOf(const QString &workbook)
{
    const QString first = workbook.section(QLatin1Char('|'), 0, 0);
    return first.mid(first.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(';')).join(QLatin1Char('\n')).toUtf8()
        + '\n';
}

bool writeWorkbook(const QString &path, const QString &workbook)
{
    if (path.endsWith(QLatin1String(".xlsx")))
        return RawWorkbook::write(path, workbook);
    QFile file(path);
    const QByteArray bytes = csvOf(workbook);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The texts pdftotext reads inside a box of a page, in points.
QString textIn(const QString &pdf, int page, const QRectF &box)
{
    bool ok = false;
    const QString text = PrintFixture::run(
        QStringLiteral("pdftotext"),
        {"-f", QString::number(page), "-l", QString::number(page), "-x", QString::number(int(box.x())), "-y",
         QString::number(int(box.y())), "-W", QString::number(int(std::ceil(box.width()))), "-H",
         QString::number(int(std::ceil(box.height()))), "-raw", pdf, "-"},
        &ok);
    return ok ? text.simplified() : QStringLiteral("<pdftotext failed>");
}

QRectF pointsOf(const TElement &e)
{
    const double k = 72.0 / 25.4 / 8.0; // points per print dot
    return QRectF(e.startX * k, e.startY * k, e.width * k, e.height * k).adjusted(-2, -2, 2, 2);
}

} // namespace

Q_DECLARE_METATYPE(Binding)
Q_DECLARE_METATYPE(Answer)

class TestRefreshShapes : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;
    BusSettled _bus;

    void settle() { QVERIFY2(_bus.wait(), "events still on their way"); }
    DialogLayer *dialog() const { return ExcelDialogs::topDialog(_window.get()); }
    ExcelImportPage *importPage() const { return ExcelDialogs::importPage(_window.get()); }
    QString dialogText() const { return ExcelDialogs::alertText(_window.get()); }
    ToastBox *lastToast() const { return ExcelDialogs::lastToast(); }

    TemplateSet savedSet() const { return ExcelDialogs::savedSet(_page); }
    QByteArray stored() const { return ExcelDialogs::storedTemplate(_page); }

    void open(const TemplateSet &set)
    {
        _window.reset();
        ExcelDialogs::openPage(_window, _page, set);
    }

    // Columns imported as a user does: with titles, each column's header clicked; without
    // them, the data rows dragged over, the title row left out. kinds: the element made for
    // each column, a text where none is given.
    void importColumns(const QString &path, int sheet, bool titles, int columns,
                       const std::map<int, ElementType> &kinds)
    {
        ExcelImportPage::excelPaths = {path};
        // The page takes one file command at a time.
        QTest::qWait(TemplatePage::kBusyLockMs);
        _page->setFocus();
        QTest::keyClick(_page, Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(importPage());
        ExcelDialogs::doubleClickFile(importPage(), 0);
        QTRY_VERIFY(importPage()->detailPage());
        ExcelDetailPage *grid = importPage()->detailPage();
        grid->showSheet(sheet);
        grid->setFirstRowAsTitle(titles);
        if (titles) {
            for (int column = 0; column < columns; ++column)
                ExcelDialogs::clickColumn(grid, column, column ? Qt::ControlModifier : Qt::NoModifier);
        } else {
            const QPoint last = grid->cellRect(grid->rowCount() - 1, columns - 1).center();
            QTest::mousePress(grid->body(), Qt::LeftButton, {}, grid->cellRect(1, 0).center());
            QTest::mouseMove(grid->body(), last);
            QTest::mouseRelease(grid->body(), Qt::LeftButton, {}, last);
        }
        for (const auto &[column, kind] : kinds)
            grid->setColumnKind(column, kind);
        QTest::keyClick(importPage(), Qt::Key_Return);
        QTRY_VERIFY(!dialog());
        settle();
        ToastBox::dismissAll();
    }
    // Id, Name and Code: a text, a Code 128 and a QR code.
    void importProducts(const QString &path, bool titles)
    {
        importColumns(path, 0, titles, 3, {{1, ElementType::barcode}, {2, ElementType::qr}});
    }

    // The same template as an earlier build stored it: each element bound by its sheet's
    // and column's numbers alone, the template by its path and title flag.
    void storeAsEarlierFormat()
    {
        TemplateSet set = savedSet();
        Template &templ = set.templates.front();
        templ.excelSheetNames.reset();
        static const QRegularExpression kept(
            QStringLiteral("(sheetName|excelTitle|excelTitleRow|excelFirstRow|sheetColumns):[^;]*;"));
        for (TElement &e : templ.elements)
            if (e.style)
                e.style = QString(*e.style).remove(kept);
        open(set);
    }

    void refreshFromTheLink()
    {
        ExcelDialogs::refreshFromTheLink(_page, _window.get());
        if (QTest::currentTestFailed())
            return;
        settle();
    }

    // Every label of the set printed as vector PDF, read back: the text element's text, the
    // Code 128 and the QR code, "" where nothing reads.
    QStringList printedLabels()
    {
        TemplateSet set = savedSet();
        const Template &templ = set.templates.front();
        QRectF idBox;
        for (const TElement &e : templ.elements)
            if (e.elementType() == ElementType::text)
                idBox = pointsOf(e);
        PrintTask task(set);
        task.startPage = 1;
        task.endPage = task.pageCount;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        const int pages = PrintFixture::renderPdf(task, pdf, PrintMode::PDF);
        QStringList labels;
        for (int page = 1; page <= pages; ++page) {
            const QImage image = PrintFixture::rasterise(pdf, page, 300);
            const auto bar = BarcodeTestUtil::zxingRead(image, ZXing::BarcodeFormat::Code128);
            const auto qr = BarcodeTestUtil::zxingRead(image, ZXing::BarcodeFormat::QRCode);
            labels << QStringLiteral("%1 %2 %3").arg(textIn(pdf, page, idBox), bar.ok ? bar.text : QString(),
                                                   qr.ok ? qr.text : QString());
        }
        return labels;
    }

private slots:
    void initTestCase() { ExcelDialogs::setUpEnglishHome(_home); }

    void init() { open(ExcelDialogs::labelSet(kSetId, QStringLiteral("Products"))); }

    void cleanup()
    {
        ToastBox::dismissAll();
        _window.reset();
    }

    void everyShapeIsFollowedOrNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Binding>("binding");
        QTest::addColumn<QString>("rewritten");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QStringList>("labels"); // printed after the answer

        struct Shape {
            const char *name;
            QString workbook;
            bool oneSheet; // also written as CSV
            Answer titles, noTitles, earlier;
            QStringList labels;   // with titles and without, after the answer
            QStringList earlierLabels; // the earlier format's, when they differ
        };
        const QStringList sorted{"A3 Salt 4003", "A2 Milk 4002", "A1 Tea 4001"};
        const std::vector<Shape> all = {
            {"unchanged", kBase, true, Answer::followed, Answer::followed, Answer::followed, kBaseLabels, {}},
            {"a column put in front", "Products:Note,Id,Name,Code;n,A1,Tea,4001;n,A2,Milk,4002;n,A3,Salt,4003", true,
             Answer::followed, Answer::readListed, Answer::readListed, kBaseLabels, {}},
            {"a column put in front, every row new",
             "Products:Note,Id,Name,Code;n,B1,Oats,5001;n,B2,Rice,5002", true, Answer::followed, Answer::readListed,
             Answer::askedOnly, {"B1 Oats 5001", "B2 Rice 5002"}, kBaseLabels},
            {"two columns swapped", "Products:Name,Id,Code;Tea,A1,4001;Milk,A2,4002;Salt,A3,4003", true,
             Answer::followed, Answer::readListed, Answer::readListed, kBaseLabels, {}},
            {"a bound column removed, the rows the same", "Products:Id,Code;A1,4001;A2,4002;A3,4003", true,
             Answer::refreshOthers, Answer::readListed, Answer::readListed, kBaseLabels, {}},
            {"a column titled like a bound one put at its place",
             "Products:Id,Name,Name,Code;A1,New1,Tea,4001;A2,New2,Milk,4002;A3,New3,Salt,4003", true,
             Answer::refreshOthers, Answer::readListed, Answer::readListed, kBaseLabels, {}},
            {"rows sorted", "Products:Id,Name,Code;A3,Salt,4003;A2,Milk,4002;A1,Tea,4001", true, Answer::followed,
             Answer::followed, Answer::followed, sorted, {}},
            {"a row deleted", "Products:Id,Name,Code;A1,Tea,4001;A3,Salt,4003", true, Answer::followed,
             Answer::followed, Answer::followed, {"A1 Tea 4001", "A3 Salt 4003"}, {}},
            {"a bound column removed and the rows sorted", "Products:Id,Code;A3,4003;A2,4002;A1,4001", true,
             Answer::refreshOthers, Answer::readListed, Answer::readListed, {"A3  4003", "A2  4002", "A1  4001"}, {}},
            {"a sheet put in front", "Summary:Total,Count;99,3|" + kBase, false, Answer::followed, Answer::followed,
             Answer::readListed, kBaseLabels, {}},
            {"the bound sheet renamed", "Goods:Id,Name,Code;A1,Tea,4001;A2,Milk,4002;A3,Salt,4003|Archive:Id;Z1",
             false, Answer::followed, Answer::followed, Answer::followed, kBaseLabels, {}},
            {"the bound sheet deleted, one of the same titles now first", "Archive:Id,Name,Code;Z1,Old,9001", false,
             Answer::askedOnly, Answer::askedOnly, Answer::askedOnly, kBaseLabels, {}},
        };
        for (const Shape &shape : all)
            for (const char *file : {"xlsx", "csv"}) {
                if (QLatin1String(file) == QLatin1String("csv") && !shape.oneSheet)
                    continue;
                for (const Binding binding : {Binding::titles, Binding::noTitles, Binding::earlier}) {
                    const char *how = binding == Binding::titles     ? "titles"
                                      : binding == Binding::noTitles ? "no titles"
                                                                     : "earlier format";
                    const Answer answer = binding == Binding::titles     ? shape.titles
                                          : binding == Binding::noTitles ? shape.noTitles
                                                                         : shape.earlier;
                    const QStringList labels = binding == Binding::earlier && !shape.earlierLabels.isEmpty()
                        ? shape.earlierLabels
                        : shape.labels;
                    QTest::addRow("%s, %s, %s", shape.name, file, how)
                        << QString::fromLatin1(file) << binding << shape.workbook << answer << labels;
                }
            }
    }
    void everyShapeIsFollowedOrNamed()
    {
        QFETCH(QString, file);
        QFETCH(Binding, binding);
        QFETCH(QString, rewritten);
        QFETCH(Answer, answer);
        QFETCH(QStringList, labels);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("products.") + file);
        QVERIFY(writeWorkbook(path, kBase));
        importProducts(path, binding != Binding::noTitles);
        if (binding == Binding::earlier)
            storeAsEarlierFormat();
        QCOMPARE(printedLabels(), kBaseLabels);
        const QByteArray before = stored();

        QVERIFY(writeWorkbook(path, rewritten));
        refreshFromTheLink();
        if (answer == Answer::followed) {
            QVERIFY2(!dialog(), qPrintable(dialogText()));
            QTRY_VERIFY(lastToast());
            QVERIFY2(lastToast()->message().startsWith(QStringLiteral("Data refreshed success")),
                     qPrintable(lastToast()->message()));
        } else {
            // Asked: nothing has changed, and Escape leaves it so.
            QTRY_VERIFY(!dialogText().isEmpty());
            QCOMPARE(stored(), before);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!dialog());
            settle();
            QCOMPARE(stored(), before);
            QVERIFY(!lastToast());
            if (answer != Answer::askedOnly) {
                refreshFromTheLink();
                QTRY_VERIFY(!dialogText().isEmpty());
                const QString button = answer == Answer::readListed ? QStringLiteral("Read as listed")
                                                                    : QStringLiteral("Refresh the others");
                bool offered = false;
                for (const QAbstractButton *b : dialog()->findChildren<QAbstractButton *>())
                    offered = offered || b->text() == button;
                QVERIFY2(offered, qPrintable(dialogText()));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QTRY_VERIFY(!dialog());
                settle();
            }
        }
        QCOMPARE(printedLabels(), labels);
    }

    // Asked about columns that may have moved, the user keeps each where it was bound: the
    // columns are read at their places, each label from one row.
    void keepingTheirColumnsReadsThePlaces()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("products.csv"));
        QVERIFY(writeWorkbook(path, kBase));
        importProducts(path, false);
        // Titles changed, data as before: the first row's cells point elsewhere.
        QVERIFY(writeWorkbook(path, QStringLiteral("Products:Name,Id,Code;A1,Tea,4001;A2,Milk,4002;A3,Salt,4003")));
        refreshFromTheLink();
        QTRY_VERIFY(!dialogText().isEmpty());
        QAbstractButton *keep = dialog()->findChild<QAbstractButton *>(QStringLiteral("readByPlace"));
        QVERIFY(keep);
        QCOMPARE(keep->text(), QStringLiteral("Keep their columns"));
        QTest::mouseClick(keep, Qt::LeftButton);
        QTRY_VERIFY(!dialog());
        settle();
        QTRY_VERIFY(lastToast());
        QCOMPARE(lastToast()->message(), QStringLiteral("Data refreshed success"));
        QCOMPARE(printedLabels(), kBaseLabels);
    }

    // Two imports of different lengths: on the pages past the shorter one's rows, the
    // canvas shows nothing of it, and so do the print dialog's preview and both kinds of
    // print; the pages before carry its rows.
    void pastAnElementsRowsNothingOfItShows()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("products.xlsx"));
        QVERIFY(writeWorkbook(path, kProducts + QStringLiteral("|Archive:Ref,Kind;Z1,Old;Z2,Older")));
        importColumns(path, 0, true, 3, {}); // texts; the shorter column a Code 128
        importColumns(path, 1, true, 1, {{0, ElementType::barcode}});
        QCOMPARE(_page->pageCount(), 3);
        ElDataPtr archive;
        for (const ElDataPtr &el : _page->canvas()->elements())
            if (el->type == ElementType::barcode && el->content.contents->size() == 2)
                archive = el;
        QVERIFY(archive);

        // The same label without it: what a page that shows nothing of it looks like.
        TemplateSet set = savedSet();
        TemplateSet without = set;
        std::erase_if(without.templates.front().elements, [&archive](const TElement &e) { return e.id == archive->id; });
        QTemporaryDir out;
        const auto print = [&out](const TemplateSet &labels, PrintMode mode, const QString &name) {
            PrintTask task(labels);
            task.startPage = 1;
            task.endPage = 3;
            const QString pdf = out.filePath(name);
            return PrintFixture::renderPdf(task, pdf, mode) == 3 ? pdf : QString();
        };
        const std::pair<QString, QString> jobs[] = {
            {print(set, PrintMode::PDF, QStringLiteral("vector.pdf")), print(without, PrintMode::PDF, QStringLiteral("vector-without.pdf"))},
            {print(set, PrintMode::Picture, QStringLiteral("picture.pdf")), print(without, PrintMode::Picture, QStringLiteral("picture-without.pdf"))},
        };
        const double perDot = 300.0 / 25.4 / 8.0;
        for (int page = 1; page <= 3; ++page) {
            const bool shows = page <= 2;
            const QString row = QStringLiteral("page %1").arg(page);
            _page->changePageIndex(page);
            settle();
            QCOMPARE(archive->content.pageIndex, page - 1);
            QCOMPARE(!ElWidget::create(archive, {}, true)->isBlank(), shows);
            const QImage preview = renderPreviewLabel(set.templates.front(), page - 1, perDot);
            QVERIFY2((preview != renderPreviewLabel(without.templates.front(), page - 1, perDot)) == shows, qPrintable(row));
            for (const auto &[with, bare] : jobs) {
                QVERIFY(!with.isEmpty() && !bare.isEmpty());
                const QImage printed = PrintFixture::rasterise(with, page, 300);
                QVERIFY2((printed != PrintFixture::rasterise(bare, page, 300)) == shows, qPrintable(row + u' ' + with));
                const auto read = BarcodeTestUtil::zxingRead(printed, ZXing::BarcodeFormat::Code128);
                const QString expected = shows ? QStringList{"Z1", "Z2"}[page - 1] : QString();
                QCOMPARE(read.ok ? read.text : QString(), expected);
            }
        }
    }

    // A table shows its cells, which no column feeds: its content panel offers no import,
    // nor does the in-place editor of a cell; an import asked for it all the same is
    // refused, and nothing is said to be imported.
    void aTableIsNotOfferedAColumn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("products.csv"));
        QVERIFY(writeWorkbook(path, kBase));
        ExcelImportPage::excelPaths = {path};
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::table, kSetId));
        QTRY_VERIFY(_page->canvas()->armedType().has_value());
        const QPointF spot = _page->canvas()->origin() + QPointF(16, 16);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, _page->canvas()->canvasToWidget(spot).toPoint());
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        const ElDataPtr table = _page->selectedElements().front();
        QCOMPARE(table->type, ElementType::table);
        TextContentMenu *panel = _page->menuPage()->textContentMenu();
        QTRY_VERIFY(panel && panel->isVisible());
        QVERIFY(panel->importExcelButton()->isHidden());
        const QByteArray before = stored();

        EventBusExt::getDefault().fire(ImportExcelElementEvent(table, kSetId));
        settle();
        QVERIFY(!importPage());
        QTRY_VERIFY(lastToast());
        QCOMPARE(lastToast()->message(),
                 QStringLiteral("A table cannot be bound to a spreadsheet column; bind a text or a code instead"));
        QCOMPARE(lastToast()->color(), ToastColors::forKind(-1));
        QCOMPARE(stored(), before);
        QVERIFY(!table->excelPath);

        // A cell edited in place.
        auto *cells = table->styleAs<ElTableStyle>();
        QVERIFY(cells && !cells->cells.empty());
        const QPoint cell = _page->canvas()
                                ->canvasToWidget(QPointF(table->frame.x + table->frame.width / cells->colCount / 2,
                                                         table->frame.y + table->frame.height / cells->rowCount / 2))
                                .toPoint();
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, cell);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, cell);
        QTRY_VERIFY(_page->canvas()->textEditor());
        QVERIFY(_page->canvas()->textEditor()->excelButton()->isHidden());
    }

    // A file the system will not open says so with the system's reason, not as damaged,
    // and nothing changes.
    void anUnreadableFileSaysWhy()
    {
        // In a folder others may enter, so that the file is there for a user without rights to it.
        QTemporaryDir dir(QStringLiteral("/tmp/vellomar-unreadable-XXXXXX"));
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                      | QFileDevice::ExeOther));
        const QString path = dir.filePath(QStringLiteral("products.csv"));
        QVERIFY(writeWorkbook(path, kBase));
        importProducts(path, true);
        const QByteArray before = stored();
        QVERIFY(QFile::setPermissions(path, {}));
        // Root reads any file: the check is made as a user without rights to it.
        const bool root = ::geteuid() == 0;
        constexpr uid_t kNobody = 65534;
        if (root) {
            ::setfsgid(kNobody);
            ::setfsuid(kNobody);
        }
        ExcelDialogs::refreshFromTheLink(_page, _window.get());
        settle();
        (void)QTest::qWaitFor([this] { return lastToast() != nullptr; });
        if (root) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        QVERIFY(lastToast());
        QCOMPARE(lastToast()->message(), QStringLiteral("The data source file cannot be read: Permission denied"));
        QCOMPARE(stored(), before);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
};

QTEST_MAIN(TestRefreshShapes)
#include "tst_refreshshapes.moc"
