// The print dialog driven as a user drives it: range fields, copies, preview paging,
// printers, advanced settings, the preferences it leaves behind, and its runs.
#include "EnglishTable.h"
#include "TestPaths.h"
#include "TypeText.h"
#include "PrintFixture.h"
#include "FailingDisks.h"

#include "print/PdfFonts.h"
#include "print/PrintEnvironment.h"
#include "print/PrintJobRecord.h"
#include "print/PrintPage.h"
#include "print/PrintPreview.h"
#include "print/PrintRender.h"
#include "print/PrintRun.h"
#include "print/PrinterList.h"

#include "editor/TemplatePage.h"
#include "model/CustomData.h"
#include "model/ElTextStyle.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// The id under which the tests save, find and delete their set in the library. Element ids are
// counted up from it, so they stay apart from the set's own id.
constexpr qint64 kSetId = 1765800000300;

// A 50 x 30 mm label with a text, one data page per text.
TemplateSet pagedSet(int pages, int colNum = 1)
{
    // The sizes are in dots at 8 per mm, which turns 50 x 30 mm into 400 x 240. The word "Row" is
    // replaced below by one content for each page.
    TemplateSet s = PrintFixture::set(400, 240, {PrintFixture::text(kSetId + 1, 16, 16, 360, 80, QStringLiteral("Row"))}, pages);
    s.id = kSetId;
    s.name = QStringLiteral("Shelf labels");
    std::vector<Content> contents;
    for (int i = 0; i < pages; ++i)
        contents.push_back(Content::fromText(QStringLiteral("Row %1").arg(i + 1)));
    s.templates.front().elements.front().contents = contents;
    s.templates.front().colNum = colNum;
    // Set for one column too, where there is no neighbour for the gap to part.
    s.templates.front().colMargin = 16;
    return s;
}

// The operating system's printing, answered by the test.
struct ServiceLog {
    // One entry for each job handed over, as "printer id:job name", for example "Office:Shelf
    // labels(1)".
    QStringList jobs;
    bool accept = true;
    int systemDialogs = 0;
    // What the system's print dialog returns. Left empty it stands for a user who cancels.
    std::optional<QString> systemAnswer;
};

// Answers the run from a shared log. The run owns this object and takes it along when the dialog
// goes, while the test holds the log as well and can still read the jobs afterwards.
class FakeService : public PrintService {
public:
    explicit FakeService(std::shared_ptr<ServiceLog> log) : _log(std::move(log)) {}
    bool directPrint(const QString &, const QString &printer, const QString &jobName, const QSizeF &) override
    {
        // Written down before the answer is given, so a refused job appears in the log too.
        _log->jobs << printer + QLatin1Char(':') + jobName;
        return _log->accept;
    }
    std::optional<QString> systemPrintDialog(QWidget *, const QString &) override
    {
        ++_log->systemDialogs;
        return _log->systemAnswer;
    }

private:
    std::shared_ptr<ServiceLog> _log;
};

// The messages on show right now, in the order the toasts are held. Tests that compare the whole
// list thereby also prove that no other message came up, and so they dismiss the old ones first.
QStringList toasts()
{
    QStringList out;
    for (ToastBox *t : ToastBox::live())
        out << t->message();
    return out;
}

// Id and name differ on purpose: jobs are addressed by the id, "Office", while the remembered
// printer is stored by its name, "Office laser". A mix-up of the two shows in the tests.
PrinterRecord queue(const QString &id, const QString &name) { return PrinterRecord{id, name, false, true}; }

// What zbarimg reads in a picture, one text per symbol.
QStringList decoded(const QImage &image, const QString &folder)
{
    const QString png = folder + QStringLiteral("/decode.png");
    // Grown with hard edges: the preview draws labels small.
    const int grow = image.width() < 600 ? 4 : 1;
    // Fast scaling repeats pixels and invents no greys at the edges of the modules. A preview 300
    // pixels wide is read at 1200, and pictures of 600 or more stay as they are.
    image.convertToFormat(QImage::Format_RGB32)
        .scaled(image.size() * grow, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(png);
    return PrintFixture::run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A serial number S, a text that quotes it and a QR code that quotes it: every data page
// shows its own number three times.
TemplateSet quotingSet()
{
    TElement serial = PrintFixture::serialText(kSetId + 11, 16, 16, 200, 60, 1);
    TElement text = PrintFixture::text(kSetId + 12, 16, 90, 200, 60, QString());
    TElement qr = PrintFixture::code2D(kSetId + 13, 240, 40, 150, 150, 0, QString());
    // Both elements are changed through pointers, because a loop over copies would leave the set
    // without its contents. The QR code gets the bare quote and the text a "Q" before it, so page
    // 2 shows 2, Q2 and a code reading 2.
    for (TElement *e : {&text, &qr}) {
        CustomData prefix = CustomData::typed(QStringLiteral("Q"));
        CustomData quote = CustomData::create();
        quote.from = CustomData::kQuote;
        // The quote names its source by the element's id written as text, so it has to match the
        // id given to the serial above.
        quote.content = QString::number(kSetId + 11);
        if (e == &qr)
            e->contents = {Content{std::nullopt, std::vector<CustomData>{quote}}};
        else
            e->contents = {Content{std::nullopt, std::vector<CustomData>{prefix, quote}}};
    }
    TemplateSet s = PrintFixture::set(400, 240, {serial, text, qr});
    s.id = kSetId;
    s.name = QStringLiteral("Quotes");
    return s;
}

} // namespace

// The printer table passes lists of these through QVariant, which needs the type to be known to
// Qt.
Q_DECLARE_METATYPE(PrinterRecord)

class TestPrintDialog : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Parent of every dialog in these tests and the place where findChild looks for them. It is
    // made anew for each test.
    std::unique_ptr<QWidget> _window;
    // The library shared by all tests. Rows written by one are still there for the next, so tests
    // compare with a count taken at their start or delete what they saved.
    std::unique_ptr<TemplateDbHelper> _db;
    // The dialog works on this set itself and not on a copy, so tests read its changes here. It is
    // a member because it has to live as long as the dialog does.
    TemplateSet _set;
    // The installed queues as the printer list will see them. The lister reads this each time it
    // is called, so a test changes it and then asks the dialog to refresh.
    std::vector<PrinterRecord> _installed;
    std::shared_ptr<ServiceLog> _service;

    // Shows the dialog and waits until it can be used: up to half a second for the page, then up
    // to 2 seconds for its print button and printers. Gives null when either wait runs out. A test
    // whose printer list stays empty cannot use it and opens the dialog itself.
    PrintPage *open(const TemplateSet &set, int page = 1)
    {
        _set = set;
        showPrintDialog(_window.get(), _set, page);
        PrintPage *p = nullptr;
        for (int i = 0; i < 50 && !(p = _window->findChild<PrintPage *>()); ++i)
            QTest::qWait(10);
        if (!p)
            return nullptr;
        // The printers arrive after the page is built, so the button alone does not mean that one
        // can be chosen.
        if (!QTest::qWaitFor([p] { return p->printButton() && !p->printers().empty(); }, 2000))
            return nullptr;
        // The library and the fake service go in before the page is handed out, so a print started
        // by the test reaches neither another library nor a real printer.
        p->setLibrary(_db.get());
        _service = std::make_shared<ServiceLog>();
        p->run()->setPrintService(std::make_unique<FakeService>(_service));
        return p;
    }

    // Enters a text as a user who clicks in, types and moves on. The field takes its text when the
    // focus goes, so setting the text alone would test nothing.
    void leave(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        // The focus may need a moment to arrive. Clearing a focus that was not there yet would
        // send the field no focus-out event.
        QTRY_VERIFY(field->hasFocus());
        field->setText(text);
        field->clearFocus();
        QCoreApplication::processEvents();
    }

    // Closes every dialog and clears what may outlive it, the toasts and the loading layer, then
    // forces the pending deletions. It can be called with nothing open.
    void closeAll()
    {
        for (PrintPage *p : _window->findChildren<PrintPage *>())
            p->handleOnClose();
        ToastBox::dismissAll();
        hideLoading();
        QTest::qWait(20);
        // Objects given to deleteLater may still be waiting. Sending those events by hand makes
        // sure that the next findChild cannot return a page already closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Blocks until the library has answered. A failed query gives an empty list, so callers
    // compare with a count taken earlier in the same way.
    QList<PrintLogEntity> printLog()
    {
        auto f = _db->getPrintLogListByDate(0, std::numeric_limits<qint64>::max());
        f.waitForFinished();
        return f.result() ? *f.result() : QList<PrintLogEntity>{};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // Preferences and library lie in the temporary folder, so the tests neither read nor
        // change those of the user running them.
        QVERIFY(SpUtils::init(_dir.filePath(QStringLiteral("prefs"))));
        ScreenUtils::init(1.0);
        _db = std::make_unique<TemplateDbHelper>(_dir.filePath(QStringLiteral("library.db")));
        QVERIFY(_db->opened().result().ok());
        // Hands out a copy of the member at each call. The lister is shared by the whole program,
        // so a test that puts in another one has to set this one again.
        PrinterList::setLister([this] { return std::optional<std::vector<PrinterRecord>>(_installed); });
        QVERIFY(useEnglishTable());
    }

    // Puts back what outlasts a dialog: the stored preferences, the program's print mode and the
    // two switches of the page class. Closing a dialog writes several of these, so without this
    // the result of a test would depend on the one before.
    void init()
    {
        for (const QString &k : {SpKeys::lastPrinter, SpKeys::printDpi, SpKeys::printRotation, SpKeys::globalPrintMode})
            SpUtils::saveValue(k, std::nullopt);
        GlobalConfig::globalPrintMode = PrintMode::Picture;
        PrintPage::setUseSystemPrintDialog(false);
        PrintPage::setAdvancedExpanded(true);
        // The dialog puts its PDF Generator ahead of these, so in its list they stand at places 1
        // and 2.
        _installed = {queue(QStringLiteral("Office"), QStringLiteral("Office laser")),
                      queue(QStringLiteral("Zebra"), QStringLiteral("Zebra ZD421"))};
        _window = std::make_unique<QWidget>();
        _window->resize(1600, 1000);
        setToastContext(_window.get());
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // The dialogs close while their window still stands, since closing looks them up among its
    // children.
    void cleanup()
    {
        closeAll();
        _window.reset();
    }

    // ---- range, copies and preview ----

    void previewWalksTheRows_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("counters");
        QTest::addColumn<QList<QList<int>>>("rows");
        // In the expected rows a number is a page counted from 0 and -1 an empty place. Copies of
        // a page follow each other: pages 2 to 4 three times give 3 x 3 = 9 rows, the first three
        // of them page 2.
        QTest::newRow("one column, 3 copies of pages 2 to 4: each page shows 3 times")
            << 1 << 3 << 2 << 4
            << QStringList{"1 / 9", "2 / 9", "3 / 9", "4 / 9", "5 / 9", "6 / 9", "7 / 9", "8 / 9", "9 / 9"}
            << QList<QList<int>>{{1}, {1}, {1}, {2}, {2}, {2}, {3}, {3}, {3}};
        // Five labels in rows of three need two rows, and the last place of the second has no
        // label. The counter still ends at 5, because it counts labels and not places.
        QTest::newRow("three columns, pages 1 to 5: the second row ends in an empty label")
            << 3 << 1 << 1 << 5 << QStringList{"( 1 ~ 3 ) / 5", "( 4 ~ 5 ) / 5"}
            << QList<QList<int>>{{0, 1, 2}, {3, 4, -1}};
        QTest::newRow("two columns, 3 copies of one page")
            << 2 << 3 << 1 << 1 << QStringList{"( 1 ~ 2 ) / 3", "( 3 ~ 3 ) / 3"} << QList<QList<int>>{{0, 0}, {0, -1}};
    }
    // Walks to the end and back through the public paging calls, comparing counter, pages and
    // number of pictures at every stop.
    void previewWalksTheRows()
    {
        QFETCH(int, columns);
        QFETCH(int, copies);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, counters);
        QFETCH(QList<QList<int>>, rows);
        PrintPage *p = open(pagedSet(10, columns));
        QVERIFY(p);
        leave(p->fromField(), QString::number(from));
        leave(p->toField(), QString::number(to));
        p->setCopies(copies);
        // Each turn checks and then steps on, so the last step is the one that runs against the
        // end.
        for (int i = 0; i < counters.size(); ++i) {
            QCOMPARE(p->counterText(), counters[i]);
            QCOMPARE(QList<int>(p->preview()->rows().begin(), p->preview()->rows().end()), rows[i]);
            // An empty place still gets a picture, so the count is that of the columns even in a
            // row that is not full.
            QCOMPARE(int(p->preview()->labels().size()), columns);
            p->nextPreview();
        }
        // Past the last row: the index stays and the user is told.
        QCOMPARE(p->counterText(), counters.last());
        QVERIFY(toasts().contains(QStringLiteral("Reached the last page preview")));
        // One step more than there are rows to go back, so the last one runs against the
        // beginning.
        for (int i = 0; i < counters.size(); ++i)
            p->previousPreview();
        QCOMPARE(p->counterText(), counters.first());
        QVERIFY(toasts().contains(QStringLiteral("Reached the first page preview")));
    }

    // The preview's labels against the printed pages: the codes decoded from both and the
    // printed text read back with pdftotext show the same number for every label.
    void previewShowsWhatPrints()
    {
        PrintPage *p = open(quotingSet());
        QVERIFY(p);
        leave(p->fromField(), QStringLiteral("1"));
        leave(p->toField(), QStringLiteral("3"));
        QStringList previewed;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(int(p->preview()->labels().size()), 1);
            // The code in the preview picture is decoded, not compared by pixels, because preview
            // and print differ in size.
            previewed << decoded(p->preview()->labels().front(), _dir.path());
            p->nextPreview();
        }
        QCOMPARE(previewed, (QStringList{"1", "2", "3"}));

        // Built afresh, so that nothing the dialog did to its own set can reach the printed pages.
        TemplateSet printed = quotingSet();
        PrintTask task(printed);
        task.startPage = 1;
        task.endPage = 3;
        const QString pdf = _dir.filePath(QStringLiteral("quotes.pdf"));
        QCOMPARE(PrintFixture::renderPdf(task, pdf, PrintMode::PDF), 3);
        QStringList codes;
        QStringList texts;
        for (int page = 1; page <= 3; ++page) {
            codes << decoded(PrintFixture::rasterise(pdf, page, 600), _dir.path());
            texts << PrintFixture::run(QStringLiteral("pdftotext"), {"-f", QString::number(page), "-l", QString::number(page),
                                                                      pdf, QStringLiteral("-")})
                         .simplified();
        }
        // Three sources have to agree for each page: the code in the preview, the code in the
        // printed page and the printed text. An error in counting the serial that hit just one of
        // the two paths would show here.
        QCOMPARE(codes, previewed);
        QCOMPARE(texts, (QStringList{"1 Q1", "2 Q2", "3 Q3"}));
    }

    // After a change of copies the old row number would mean another label, so the preview goes
    // back to the first row: 4 pages twice give "1 / 8".
    void copiesChangeRestartsThePreview()
    {
        PrintPage *p = open(pagedSet(4));
        leave(p->toField(), QStringLiteral("4"));
        p->nextPreview();
        p->nextPreview();
        QCOMPARE(p->previewIndex(), 2);
        // Typed into the picker as a user types.
        p->copiesPicker()->controller()->selectAll();
        // The old number is selected, so the key replaces it. Without the selection the digit
        // would be added to the 1 already there.
        QTest::keyClicks(p->copiesPicker()->controller(), QStringLiteral("2"));
        QCOMPARE(p->task().copies, 2);
        QCOMPARE(p->previewIndex(), 0);
        QCOMPARE(p->counterText(), QStringLiteral("1 / 8"));
    }

    // Each row gives the range held, the text typed into one of the two fields, and both fields
    // afterwards.
    void rangeFieldsNormaliseWhenLeft_data()
    {
        QTest::addColumn<bool>("fromField");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("fromAfter");
        QTest::addColumn<QString>("toAfter");
        // A page the field cannot take, or none, leaves the page it held: never another one.
        QTest::newRow("from past the pages keeps the page held") << true << "1" << "3" << "12" << "1" << "3";
        QTest::newRow("from below 1 keeps the page held") << true << "2" << "5" << "0" << "2" << "5";
        QTest::newRow("from left empty keeps the page held") << true << "2" << "5" << "" << "2" << "5";
        QTest::newRow("from of 1.5 keeps the page held, never 15") << true << "2" << "5" << "1.5" << "2" << "5";
        QTest::newRow("to past the pages keeps the page held") << false << "2" << "5" << "40" << "2" << "5";
        // The typed 3 lies within the pages but before the 6 in the other field, so that field
        // follows it and the range becomes 3 to 3.
        QTest::newRow("to below from pulls from down") << false << "6" << "8" << "3" << "3" << "3";
        QTest::newRow("to of 0 keeps the page held") << false << "6" << "8" << "0" << "6" << "8";
    }
    void rangeFieldsNormaliseWhenLeft()
    {
        QFETCH(bool, fromField);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, typed);
        QFETCH(QString, fromAfter);
        QFETCH(QString, toAfter);
        PrintPage *p = open(pagedSet(10));
        // The starting range is entered in the same way as the tested text, so the fields hold
        // pages they have really taken.
        leave(p->fromField(), from);
        leave(p->toField(), to);
        leave(fromField ? p->fromField() : p->toField(), typed);
        QCOMPARE(p->fromField()->text(), fromAfter);
        QCOMPARE(p->toField()->text(), toAfter);
        // A range that has been left shows its first row, whether the typed page was taken or
        // refused.
        QCOMPARE(p->previewIndex(), 0);
    }

    // Enter takes the typed page, also with the dialog in a page drawn by a graphics view (a
    // scaled window), where clearing the focus alone tells the field nothing.
    void enterTakesTheTypedPage_data()
    {
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<bool>("fromField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("counter");
        // The dialog opens on 1 to 1. A 3 in the second field makes three rows, and a 4 in the
        // first pulls the second up with it, which leaves one: "1 / 1".
        QTest::newRow("to, in a window") << false << false << "3" << "1 / 3";
        QTest::newRow("to, in a scaled window") << true << false << "3" << "1 / 3";
        QTest::newRow("from, in a window") << false << true << "4" << "1 / 1";
        QTest::newRow("from, in a scaled window") << true << true << "4" << "1 / 1";
    }
    void enterTakesTheTypedPage()
    {
        QFETCH(bool, proxied);
        QFETCH(bool, fromField);
        QFETCH(QString, typed);
        QFETCH(QString, counter);
        QGraphicsScene scene;
        QGraphicsView view(&scene);
        QGraphicsProxyWidget *proxy = nullptr;
        // A scene deletes the widgets embedded in it, but the window belongs to the test class.
        // The guard is declared after scene and view and therefore runs before they go, taking the
        // window out in time.
        const auto handBack = qScopeGuard([&] {
            if (proxy)
                proxy->setWidget(nullptr);
        });
        if (proxied) {
            _window->hide();
            proxy = scene.addWidget(_window.get());
            view.resize(1600, 1000);
            view.show();
            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
        }
        // Opened once the window is in its final place, so that the dialog is built inside the
        // scene in the rows that use one.
        PrintPage *p = open(pagedSet(10));
        QVERIFY(p);
        QLineEdit *field = fromField ? p->fromField() : p->toField();
        field->setFocus(Qt::MouseFocusReason);
        // Asks the field's own window for its focus widget, which works both for a window on the
        // screen and for one inside the scene.
        QTRY_VERIFY(field->window()->focusWidget() == field);
        field->selectAll();
        QTest::keyClicks(field, typed);
        // The focus is left alone here: Return by itself has to make the field take its text.
        QTest::keyClick(field, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(p->counterText(), counter);
        // The dialogs are closed while the window is still inside the scene. The guard then hands
        // back a window without them, and cleanup finds nothing left to close.
        closeAll();
    }

    // The range fields show the largest page they take whole: the text, the line edit's own
    // 2 px each side and the caret fit inside the frame the style draws.
    void rangeFieldsShowTheLargestPageWhole_data()
    {
        QTest::addColumn<int>("pages");
        QTest::newRow("10 pages") << 10;
        QTest::newRow("10000 pages") << 10000;
        QTest::newRow("123456 pages") << 123456;
    }
    // Works out the room for text as the style does and compares it with the width of the longest
    // page number, so the check follows the style and font of the machine.
    void rangeFieldsShowTheLargestPageWhole()
    {
        QFETCH(int, pages);
        PrintPage *p = open(pagedSet(pages));
        QVERIFY(p);
        const QString widest = QString::number(pages);
        for (QLineEdit *field : {p->fromField(), p->toField()}) {
            // The same option a line edit gives its style when it paints: its state, its full
            // rectangle and the width of its frame. With the frame width missing the style could
            // report too much room.
            QStyleOptionFrame frame;
            frame.initFrom(field);
            frame.rect = field->rect();
            frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
            const QRect inside = field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field)
                                     .marginsRemoved(field->textMargins());
            // Two margins of 2 px and one pixel for the caret come on top of the text: digits 40
            // px wide need 45.
            const int needed = field->fontMetrics().horizontalAdvance(widest) + 2 * 2 + 1;
            QVERIFY2(needed <= inside.width(), qPrintable(QStringLiteral("%1 needs %2 px, the field shows %3 at scale %4")
                                                             .arg(widest).arg(needed).arg(inside.width())
                                                             .arg(field->devicePixelRatioF())));
        }
    }

    // A single page's range takes no other page: 7 leaves the page held.
    void singlePageJobKeepsItsPage()
    {
        PrintPage *p = open(pagedSet(1));
        leave(p->fromField(), QStringLiteral("7"));
        QCOMPARE(p->fromField()->text(), QStringLiteral("1"));
        QCOMPARE(p->toField()->text(), QStringLiteral("1"));
    }

    // Each row sets up a label and the page shown in the editor, and gives the range and copies
    // the dialog offers on opening.
    void openingRange_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("startIndex");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("copies");
        // With two columns the range is one full row: it starts at the remembered 17 and ends at
        // 17 + 2 - 1 = 18.
        QTest::newRow("remembered serial at 17 with 2 columns") << true << true << 17 << 2 << 1 << "17" << "18" << 1;
        // Five pages counted from the editor's page 3 end at 7. Without memory the stored start of
        // 1 plays no part.
        QTest::newRow("serial without memory from page 3 offers five pages") << true << false << 1 << 1 << 3 << "3" << "7" << 1;
        QTest::newRow("paged set opens on the editor's page") << false << false << 1 << 1 << 4 << "4" << "4" << 1;
        // A single page in three columns would leave two places empty, so the copies start at 3.
        QTest::newRow("one page of 3 columns fills the row with copies") << false << false << 1 << 3 << 1 << "1" << "1" << 3;
    }
    void openingRange()
    {
        QFETCH(bool, serial);
        QFETCH(bool, remember);
        QFETCH(int, startIndex);
        QFETCH(int, columns);
        QFETCH(int, page);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, copies);
        // One page is enough for the row that fills its columns with copies. The row opening on
        // page 4 needs a set that has such a page.
        TemplateSet s = serial ? PrintFixture::set(400, 240, {PrintFixture::serialText(kSetId + 2, 16, 16, 300, 80, 1)})
                               : pagedSet(page > 1 ? 10 : 1);
        s.id = kSetId;
        s.templates.front().colNum = columns;
        s.templates.front().rememberSn = remember;
        s.templates.front().rememberSnStartIndex = startIndex;
        PrintPage *p = open(s, page);
        QCOMPARE(p->fromField()->text(), from);
        QCOMPARE(p->toField()->text(), to);
        QCOMPARE(p->task().copies, copies);
        // Both groups belong to labels with a serial number, so a set of plain pages shows
        // neither.
        QCOMPARE(p->rangeGroup()->isVisible(), serial);
        QCOMPARE(p->rememberRow()->isVisible(), serial);
    }

    // Switching off also sets the start back to 1, here from 9, and the change is in the caller's
    // set at once, before anything is closed or saved.
    void rememberSwitchTurnsOverInMemory()
    {
        TemplateSet s = PrintFixture::set(400, 240, {PrintFixture::serialText(kSetId + 2, 16, 16, 300, 80, 1)});
        s.templates.front().rememberSn = true;
        s.templates.front().rememberSnStartIndex = 9;
        PrintPage *p = open(s);
        p->toggleRememberSn();
        QCOMPARE(_set.templates.front().rememberSn, false);
        QCOMPARE(_set.templates.front().rememberSnStartIndex, 1);
        QVERIFY(toasts().contains(QStringLiteral("The serial number will start from the beginning next time")));
        p->toggleRememberSn();
        QCOMPARE(_set.templates.front().rememberSn, true);
    }

    // A print whose record the library cannot take (its disk full, or read-only): the labels
    // went out, so the user is told which pages printed and where the next print starts,
    // and the next print of the run starts there, though the library still holds the start
    // before the job. Turning the memory off and on starts from the beginning again.
    void aLostRecordIsToldAndNoSerialRepeats_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("the library's disk full") << false;
        QTest::newRow("the library's disk read-only") << true;
    }
    void aLostRecordIsToldAndNoSerialRepeats()
    {
        QFETCH(bool, readOnly);
        const QString tag = readOnly ? QStringLiteral("read-only") : QStringLiteral("full");
        TemplateSet s = PrintFixture::set(400, 240, {PrintFixture::serialText(kSetId + 2, 16, 16, 300, 80, 1)});
        // The session remembers a start for each set id. Different ids keep the two rows from
        // meeting each other's start, and keep both away from the set used elsewhere.
        s.id = kSetId + (readOnly ? 41 : 40);
        s.name = QStringLiteral("Asset tags");
        s.templates.front().rememberSn = true;
        const QString made = _dir.filePath(QStringLiteral("lost-%1.db").arg(tag));
        {
            // The block closes this library before its file is read, so that the bytes copied
            // below are those of a finished file.
            TemplateDbHelper db(made);
            QVERIFY(db.opened().result().ok());
            auto saved = db.save(s);
            QVERIFY(saved.result().ok());
        }
        QFile madeFile(made);
        QVERIFY(madeFile.open(QIODevice::ReadOnly));
        const QMap<QString, QByteArray> files{{QStringLiteral("library.db"), madeFile.readAll()}};
        const QString folder = _dir.filePath(QStringLiteral("disk-%1").arg(tag));
        // One of the two is filled, depending on the row. Both are declared ahead of the library
        // that will lie inside, so they are destroyed after it and the folder is still there while
        // the library closes.
        std::optional<FullFolder> full;
        std::optional<ReadOnlyFolder> frozen;
        QString whyNot;
        if (readOnly) {
            frozen.emplace(folder, files);
            whyNot = frozen->mounted() ? QString() : frozen->whyNot();
        } else {
            full.emplace(folder, files);
            whyNot = full->mounted() ? QString() : full->whyNot();
        }
        // Not every machine lets a test mount such a folder. There the row is skipped with the
        // reason given.
        if (!whyNot.isEmpty())
            QSKIP(qPrintable(whyNot));
        const QString reason = readOnly ? ReadOnlyFolder::kReason : FullFolder::kReason;
        auto onDisk = std::make_unique<TemplateDbHelper>(folder + QStringLiteral("/library.db"));
        QVERIFY(onDisk->opened().result().ok());
        // From here the dialogs and printLog use the library on the failing disk, while onDisk
        // keeps the shared one until the guard swaps them back.
        std::swap(_db, onDisk);
        // Runs on a failed check too. The dialogs close before the swap because they hold a
        // pointer to the library in use, and the remembered start is dropped so that no later test
        // begins at it.
        const auto back = qScopeGuard([this, &onDisk, id = s.id] {
            closeAll();
            std::swap(_db, onDisk);
            PrintJobRecorder::forgetSerialStart(id);
        });
        // Reads the set from the library again, as opening the label anew would. A failed read
        // gives an empty set, on which the checks that follow would fail.
        const auto stored = [this, id = s.id] {
            auto f = _db->getTemplateSetById(id);
            f.waitForFinished();
            return f.result().ok() && f.result().value() ? *f.result().value() : TemplateSet{};
        };

        PrintPage *p = open(stored());
        QVERIFY(p);
        QCOMPARE(p->fromField()->text(), QStringLiteral("1"));
        p->selectPrinter(_installed[0]);
        leave(p->toField(), QStringLiteral("3"));
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        // The job has to go out first. Only then is there a record to lose.
        QTRY_COMPARE_WITH_TIMEOUT(_service->jobs, QStringList{QStringLiteral("Office:Asset tags(1)")}, 30000);
        // The message carries the disk's own reason, the printed pages 1 to 3 and the number 3,
        // followed by the next start: 3 + 1 = 4.
        const QString told = I18n::tr(QStringLiteral("printRecordFail"), {reason, QStringLiteral("1"), QStringLiteral("3"),
                                                                         QStringLiteral("3")}) +
                             QLatin1Char(' ') + I18n::tr(QStringLiteral("printRecordNextStart"), {QStringLiteral("4")});
        // The texts of the dialog on top, or none while no dialog is open, so it can be asked
        // again and again during the wait.
        const auto shown = [] {
            QStringList texts;
            if (DialogLayer *d = DialogLayer::openDialogs().isEmpty() ? nullptr : DialogLayer::openDialogs().last())
                for (const QLabel *l : d->findChildren<QLabel *>())
                    texts << l->text();
            return texts;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(shown().contains(told), qPrintable(shown().join(QLatin1Char('|'))), 20000);
        QTest::keyClick(DialogLayer::openDialogs().last()->panel(), Qt::Key_Return);
        QTRY_VERIFY(DialogLayer::openDialogs().isEmpty() || !shown().contains(told));
        // The library holds the start before the job; the run goes on after it.
        QCOMPARE(stored().templates.front().rememberSnStartIndex, 1);
        // The two starts now differ on purpose: the library still says 1, the session says 4, and
        // the dialog opened next has to follow the session.
        QCOMPARE(PrintJobRecorder::sessionSerialStart(s.id), std::optional<int>(4));
        closeAll();
        // The set comes from the library with its old start of 1, so a 4 in the field can have
        // come from nowhere but the session.
        p = open(stored());
        QVERIFY(p);
        QCOMPARE(p->fromField()->text(), QStringLiteral("4"));
        // The user's own choice of starting over holds.
        p->toggleRememberSn();
        p->toggleRememberSn();
        closeAll();
        p = open(stored());
        QVERIFY(p);
        QCOMPARE(p->fromField()->text(), QStringLiteral("1"));
    }

    // The range messages name 1~10 because the set has ten pages. An empty message goes with a row
    // whose numbers are taken.
    void paramsCheckedBeforePrinting_data()
    {
        QTest::addColumn<QString>("copies");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("message");
        QTest::newRow("a sound range") << "2" << "3" << "5" << true << QString();
        QTest::newRow("no copies") << "" << "1" << "2" << false << "The number of printed copies must be at least 1";
        QTest::newRow("from after to") << "1" << "6" << "5" << false << "The printing range must be in 1~10";
        QTest::newRow("to past the pages") << "1" << "1" << "11" << false << "The printing range must be in 1~10";
        QTest::newRow("empty range field") << "1" << "" << "5" << false << "The printing range must be in 1~10";
    }
    void paramsCheckedBeforePrinting()
    {
        QFETCH(QString, copies);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, valid);
        QFETCH(QString, message);
        PrintPage *p = open(pagedSet(10));
        // Chosen before the check, to show that reading the fields into the task leaves the other
        // choices alone, whether the numbers are accepted or not.
        p->chooseRotation(90);
        // Texts as they stand, before any field is left.
        p->copiesPicker()->controller()->setText(copies);
        p->fromField()->setText(from);
        p->toField()->setText(to);
        // Reads the texts straight from the fields, so it also covers a print started while a
        // field is still being edited. Accepted numbers end up in the task, as the branch below
        // shows.
        QCOMPARE(p->paramsValid(), valid);
        QCOMPARE(p->task().rotation, 90);
        if (valid) {
            QCOMPARE(p->task().copies, copies.toInt());
            QCOMPARE(p->task().startPage, from.toInt());
            QCOMPARE(p->task().endPage, to.toInt());
        } else {
            QVERIFY2(toasts().contains(message), qPrintable(toasts().join(QLatin1Char('|'))));
        }
    }

    // Each picker of the dialog with a limit, given a number at or beyond it, then Print
    // pressed with the mouse while the field holds what was typed: the dialog's messages,
    // the set as it was, and a job only with numbers within the limits.
    void pickersAtTheirLimits_data()
    {
        QTest::addColumn<int>("field"); // -1 copies, else the advanced field's index
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pasted");
        // The message due while the field is filled, and atPrint the one due when Print is
        // pressed. An empty text means that no message may appear at that point.
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("atPrint");
        QTest::addColumn<bool>("printed");
        const QString width = QStringLiteral("The label width must be within 1~300");
        const QString height = QStringLiteral("The label height must be within 1~300");
        // A 0 says nothing while it is typed, because further digits could follow. Pressing Print
        // is what brings the message.
        QTest::newRow("typed 0 copies") << -1 << "0" << false << QString()
                                        << QStringLiteral("The number of printed copies must be at least 1") << false;
        // Width and height differ from the copies: the set's size would follow the field, so the
        // message comes while typing and again at Print.
        QTest::newRow("a typed width of 0") << 2 << "0" << false << width << width << false;
        QTest::newRow("a typed height of 0") << 3 << "0" << false << height << height << false;
        // Refused in the field, which says its range rather than keeping a shorter number.
        QTest::newRow("a width above 300 is refused in the field")
            << 2 << "400" << true << QStringLiteral("Enter a whole number from 1 to 300") << QString() << true;
        // No more digits bring it back into the range: the field refuses it and says its range.
        QTest::newRow("an x offset below -10 is refused where it is set")
            << 0 << "-11" << true << QStringLiteral("Enter a whole number from -10 to 10") << QString() << true;
    }
    void pickersAtTheirLimits()
    {
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(bool, pasted);
        QFETCH(QString, whileTyping);
        QFETCH(QString, atPrint);
        QFETCH(bool, printed);
        PrintPage *p = open(pagedSet(2));
        QVERIFY(p);
        p->selectPrinter(_installed[0]);
        // The focus goes to a field of the active window, and the click on Print later has to take
        // it away as it does for a user.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QLineEdit *text = (field < 0 ? p->copiesPicker() : p->settingPicker(field))->controller();
        text->setFocus();
        QTRY_VERIFY(text->hasFocus());
        replaceText(text, typed, pasted);
        // The whole list is compared, so a second message or a different one fails as well.
        QCOMPARE(toasts(), whileTyping.isEmpty() ? QStringList{} : QStringList{whileTyping});
        // Cleared between the two stages, so that the list after the click holds what the click
        // brought up.
        ToastBox::dismissAll();
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        QCOMPARE(toasts(), atPrint.isEmpty() ? QStringList{} : QStringList{atPrint});
        // Whatever was typed, the set keeps its 50 x 30 mm, 400 x 240 dots. A refused number must
        // not leave the nearest bound behind, such as a width of 1 or 300.
        QCOMPARE(_set.width, 400);
        QCOMPARE(_set.height, 240);
        QCOMPARE(_set.templates.front().width, 400);
        QCOMPARE(_set.templates.front().leftOffset, 0);
        // A number refused in the field leaves the old one standing, so that job prints. A number
        // refused at Print must leave no run behind and nothing sent.
        if (printed)
            QTRY_COMPARE_WITH_TIMEOUT(_service->jobs, QStringList{QStringLiteral("Office:Shelf labels(1)")}, 30000);
        else
            QVERIFY(!p->run()->isRunning() && _service->jobs.isEmpty());
    }

    // Offsets that leave the page no size: refused where they are set, and a job whose
    // offsets and rotation would give a page of no size is refused before anything goes.
    void offsetsMustLeaveAPage()
    {
        const QString noPage = QStringLiteral("The offset is larger than the label: nothing would be left to print");
        // 40 x 24 dots are 5 x 3 mm, small enough for offsets within the allowed 10 mm to use the
        // label up.
        TemplateSet s = PrintFixture::set(40, 24, {PrintFixture::text(kSetId + 1, 0, 0, 40, 24, QStringLiteral("A"))});
        s.id = kSetId;
        s.name = QStringLiteral("Tiny");
        PrintPage *p = open(s);
        QVERIFY(p);
        p->selectPrinter(_installed[0]);
        // 5 mm less 5 mm leaves a width of nothing. The offset is refused and the field goes back
        // to 0 along with the set.
        p->setXOffset(-5);
        QCOMPARE(toasts(), QStringList{noPage});
        QCOMPARE(_set.templates.front().leftOffset, 0);
        QCOMPARE(p->settingPicker(0)->controller()->text(), QStringLiteral("0"));
        ToastBox::dismissAll();
        // Unturned a 4 mm offset leaves a page; turned, the row is 3 mm across and none is left.
        p->setXOffset(-4);
        // 4 mm to the left are -32 dots and leave 1 mm of label, which is still a page.
        QCOMPARE(_set.templates.front().leftOffset, -32);
        QVERIFY(toasts().isEmpty());
        p->chooseRotation(90);
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        // Turned by 90 degrees the offset meets the 3 mm side, and 3 - 4 is below zero. Neither
        // choice was wrong when it was made, so the pair is caught at Print.
        QCOMPARE(toasts(), QStringList{noPage});
        QVERIFY(!p->run()->isRunning());
        QVERIFY(_service->jobs.isEmpty());
    }

    // A negative offset smaller than the label cuts the printed labels at the left or top:
    // the preview shows them cut the same way.
    void previewShowsTheCutOfANegativeOffset()
    {
        // A square of 20 x 20 mm without elements, so that nothing printed interrupts the white
        // that is counted below.
        TemplateSet s = PrintFixture::set(160, 160, {});
        s.id = kSetId;
        s.name = QStringLiteral("Square");
        PrintPage *p = open(s);
        QVERIFY(p);
        // Paper pixels across the preview below its middle, and down it right of its middle,
        // where the label shows whatever is cut.
        int wide = 0;
        // Counts white pixels along one line of the preview. In the first call wide is still 0 and
        // the line runs through the middle. Later calls move it a quarter of the label right or
        // down, into the part that a cut at the left or top leaves.
        const auto paper = [p, &wide](bool across) {
            const QImage shot = p->preview()->grab().toImage();
            int n = 0;
            const int length = across ? shot.width() : shot.height();
            for (int i = 0; i < length; ++i) {
                const QPoint at = across ? QPoint(i, shot.height() / 2 + wide / 4)
                                         : QPoint(shot.width() / 2 + wide / 4, i);
                n += shot.pixel(at) == qRgb(255, 255, 255) ? 1 : 0;
            }
            return n;
        };
        wide = paper(true);
        const int high = paper(false);
        // Makes sure that the lines really met the label before its halves and quarters are
        // compared.
        QVERIFY(wide > 50 && high > 50);
        p->setXOffset(-10);
        // 10 of the 20 mm are cut off, so half the white is left. Three pixels are allowed for
        // rounding in the scaled drawing.
        QVERIFY2(std::abs(paper(true) - wide / 2) <= 3, qPrintable(QString::number(paper(true))));
        // A cut across must not change the height.
        QCOMPARE(paper(false), high);
        p->setYOffset(-5);
        // 5 of the 20 mm are gone at the top, which leaves three quarters of the height.
        QVERIFY2(std::abs(paper(false) - high * 3 / 4) <= 3, qPrintable(QString::number(paper(false))));
        // What prints: a page of the label less the offsets, 10 x 15 mm.
        p->paramsValid();
        // The page built from the dialog's own task has to lose the same strips: 20 - 10 = 10 mm
        // across and 20 - 5 = 15 mm down, here in points.
        const QSizeF page = PrintRender::createPdfPage(p->task(), nullptr, nullptr).pageSize;
        QVERIFY(std::abs(page.width() - 10 * PrintRender::kPointsPerMm) < 1e-6);
        QVERIFY(std::abs(page.height() - 15 * PrintRender::kPointsPerMm) < 1e-6);
    }

    // ---- printers ----

    void printerChoice_data()
    {
        QTest::addColumn<QList<PrinterRecord>>("installed");
        QTest::addColumn<QString>("lastPrinter");
        QTest::addColumn<QString>("selected");
        // How many entries the list has, the PDF Generator included: two queues make three.
        QTest::addColumn<int>("listed");
        QTest::newRow("no printers: only the PDF Generator, chosen") << QList<PrinterRecord>{} << "" << "PDF Generator" << 1;
        QTest::newRow("the remembered printer is chosen")
            << QList<PrinterRecord>{queue("A", "Office laser"), queue("Z", "Zebra ZD421")} << "Zebra ZD421" << "Zebra ZD421" << 3;
        QTest::newRow("a remembered printer that is gone falls back to the PDF Generator")
            << QList<PrinterRecord>{queue("A", "Office laser")} << "Zebra ZD421" << "PDF Generator" << 2;
    }
    void printerChoice()
    {
        QFETCH(QList<PrinterRecord>, installed);
        QFETCH(QString, lastPrinter);
        QFETCH(QString, selected);
        QFETCH(int, listed);
        // In place before the dialog opens, because the list is read while it is being built.
        _installed.assign(installed.begin(), installed.end());
        if (!lastPrinter.isEmpty())
            SpUtils::saveValue(SpKeys::lastPrinter, lastPrinter);
        PrintPage *p = open(pagedSet(1));
        QCOMPARE(int(p->printers().size()), listed);
        QCOMPARE(p->printers().front().id, kPdfPrinterId);
        // The remembered value is a printer's name. When no installed queue carries it, the choice
        // goes to the PDF Generator and not to whichever queue comes next.
        QCOMPARE(p->selectedPrinter()->name, selected);
        QVERIFY(p->printerDropDown());
        QCOMPARE(p->printerDropDown()->items().size(), listed);
        QVERIFY(!p->propertiesButton()->isVisible());
    }

    void removedPrinterDropsOnRefresh()
    {
        PrintPage *p = open(pagedSet(1));
        p->selectPrinter(_installed[1]);
        QCOMPARE(p->selectedPrinter()->id, QStringLiteral("Zebra"));
        // The same queue renamed stays chosen by its id.
        _installed[1].name = QStringLiteral("Zebra (shipping)");
        p->refreshPrinters();
        // The refresh answers later, so the new name is waited for.
        QTRY_COMPARE(p->selectedPrinter()->name, QStringLiteral("Zebra (shipping)"));
        _installed.pop_back();
        p->refreshPrinters();
        // The PDF Generator and the office printer are left. The chosen queue is gone, and the
        // choice falls back to the PDF Generator.
        QTRY_COMPARE(int(p->printers().size()), 2);
        QCOMPARE(p->selectedPrinter()->id, kPdfPrinterId);
        // A failed listing leaves the list as it was.
        PrinterList::setLister([] { return std::optional<std::vector<PrinterRecord>>(); });
        p->refreshPrinters();
        QTest::qWait(20);
        // A lister without an answer is not the same as one with an empty list, which would have
        // left the PDF Generator alone: 1 and not 2.
        QCOMPARE(int(p->printers().size()), 2);
        PrinterList::setLister([this] { return std::optional<std::vector<PrinterRecord>>(_installed); });
    }

    void choosingFromTheListSelects()
    {
        PrintPage *p = open(pagedSet(1));
        // The list starts with the PDF Generator at 0, so 2 is the second installed queue.
        p->printerDropDown()->choose(2);
        QTRY_COMPARE(p->selectedPrinter()->name, QStringLiteral("Zebra ZD421"));
    }

    void propertiesAreWindowsOnly()
    {
        PrintPage *p = open(pagedSet(1));
        // Without a driver address from the vendor there is no driver button.
        QVERIFY(!p->driverButton()->isVisible());
        p->selectPrinter(_installed[0]);
        QVERIFY(!p->propertiesButton()->isVisible());
        QVERIFY(!PrinterList::showPrinterProperties(QStringLiteral("Office laser")));
    }

    void systemQueuesAreListed()
    {
        // Qt's list of CUPS queues and lpstat's must name the same queues.
        bool ok = false;
        // Prints one queue name on each line. ok turns false when the command fails, as it does
        // with no scheduler to ask.
        const QString lpstat = PrintFixture::run(QStringLiteral("lpstat"), {QStringLiteral("-e")}, &ok);
        if (!ok)
            SKIP_WITHOUT_CUPS(QStringLiteral("no CUPS scheduler on this machine"));
        QStringList expected = lpstat.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList listed;
        const std::optional<std::vector<PrinterRecord>> queues = PrinterList::systemPrinters();
        QVERIFY(queues);
        for (const PrinterRecord &r : *queues)
            listed << r.id;
        // The two sources may order the queues differently. The names are what has to agree.
        expected.sort();
        listed.sort();
        QCOMPARE(listed, expected);
    }

    void printsToTheCupsQueue()
    {
        // The dialog with the machine's own printer list, printing to the cups-pdf queue.
        const std::optional<PrinterRecord> target = PrintFixture::cupsTestQueue();
        if (!target)
            SKIP_WITHOUT_CUPS(QStringLiteral("no cups-pdf queue VellomarTestPDF (scripts/cups-test-server makes one)"));
        PrinterList::setLister({});
        TemplateSet s = pagedSet(2);
        // The time in the name makes it unique, so the file found afterwards belongs to this run
        // and not to an earlier one.
        s.name = QStringLiteral("Dialog check %1").arg(QDateTime::currentMSecsSinceEpoch());
        PrintPage *p = open(s);
        QVERIFY(p);
        // open() has put in the fake service, which would write the job down and send nothing.
        // This sets the real one in its place.
        p->run()->setPrintService(PrintService::createDefault());
        p->selectPrinter(*target);
        leave(p->toField(), QStringLiteral("2"));
        // Turns null when the dialog is deleted. After a run that went through the dialog closes
        // itself, so this marks the end of the job.
        QPointer<PrintPage> page(p);
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page, 30000);
        PrinterList::setLister([this] { return std::optional<std::vector<PrinterRecord>>(_installed); });
        const QString found = PrintFixture::cupsPdfOutput(s.name);
        QVERIFY2(!found.isEmpty(), "cups-pdf wrote no file for the job");
        bool ok = false;
        const QString info = PrintFixture::run(QStringLiteral("pdfinfo"), {found}, &ok);
        QVERIFY2(ok, qPrintable(found));
        // The word boundary keeps a count such as 20 from passing for 2.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))), qPrintable(info));
        QFile::remove(found);
    }

    // ---- preferences ----

    void closingStoresTheChoices()
    {
        PrintPage *p = open(pagedSet(1));
        p->selectPrinter(_installed[1]);
        p->chooseRotation(180);
        p->chooseDpi(*dpiEntryByLabel(QStringLiteral("300")));
        // 300 dpi are 12 dots per mm. Changing to PDF mode then puts the resolution back to 8, and
        // it is this 203 that is stored on closing.
        QCOMPARE(p->dotsPerMm(), 12);
        p->changePrintMode(PrintMode::PDF);
        QCOMPARE(p->dotsPerMm(), 8);
        p->onClose();
        // The dialog goes through a deferred deletion, so the page is waited for before the stored
        // values are read.
        QTRY_VERIFY(!_window->findChild<PrintPage *>());
        QCOMPARE(SpUtils::getValue(SpKeys::lastPrinter).value_or(QString()), QStringLiteral("Zebra ZD421"));
        QCOMPARE(SpUtils::Prefs::getInt(SpKeys::printRotation).value_or(-1), 180);
        QCOMPARE(SpUtils::getValue(SpKeys::printDpi).value_or(QString()), QStringLiteral("203"));
        // Preferences are texts, and the mode is kept as its number. The program's own mode
        // changes on closing as well.
        QCOMPARE(SpUtils::getValue(SpKeys::globalPrintMode).value_or(QString()), QStringLiteral("1"));
        QCOMPARE(GlobalConfig::globalPrintMode, PrintMode::PDF);

        // Read back by the next dialog.
        GlobalConfig::globalPrintMode = PrintMode::Picture;
        // Another value than the one just stored, so the 12 dots per mm below prove that the
        // dialog reads the preference. The mode is back at Picture because PDF mode would force
        // 203.
        SpUtils::saveValue(SpKeys::printDpi, QStringLiteral("300"));
        p = open(pagedSet(1));
        QCOMPARE(p->selectedPrinter()->name, QStringLiteral("Zebra ZD421"));
        QCOMPARE(p->rotation(), 180);
        QCOMPARE(p->dotsPerMm(), 12);
        QCOMPARE(p->dpiItem().label, QStringLiteral("300"));
    }

    // PDF mode has no use for a resolution: it opens at 203 whatever is stored and hides the
    // choice. Closing then stores 203 over the 300.
    void pdfModeOpensAt203()
    {
        SpUtils::saveValue(SpKeys::printDpi, QStringLiteral("300"));
        GlobalConfig::globalPrintMode = PrintMode::PDF;
        PrintPage *p = open(pagedSet(1));
        QCOMPARE(p->dotsPerMm(), 8);
        QCOMPARE(p->dpiItem().label, QStringLiteral("203"));
        QVERIFY(!p->dpiCell()->isVisible());
        p->changePrintMode(PrintMode::Picture);
        // Two conditions show the cell, picture mode and a printer other than the PDF Generator,
        // so the expected state is taken from the printer chosen here.
        QVERIFY(p->dpiCell()->isVisible() == (p->selectedPrinter()->id != kPdfPrinterId));
        QCOMPARE(p->dpiItem().label, QStringLiteral("203"));
        p->onClose();
        QTRY_VERIFY(!_window->findChild<PrintPage *>());
        QCOMPARE(SpUtils::getValue(SpKeys::printDpi).value_or(QString()), QStringLiteral("203"));
    }

    void resolutionRefusedWherePointless()
    {
        PrintPage *p = open(pagedSet(1));
        QCOMPARE(p->selectedPrinter()->id, kPdfPrinterId);
        QVERIFY(!p->dpiCell()->isVisible());
        // Refused for the PDF Generator: the resolution stays at 8 dots per mm and a message says
        // why. The same call is taken once a real printer is chosen, and 600 dpi give 24.
        p->chooseDpi(*dpiEntryByLabel(QStringLiteral("600")));
        QCOMPARE(p->dotsPerMm(), 8);
        QVERIFY(toasts().contains(QStringLiteral("PDF Generator does not support DPI")));
        p->selectPrinter(_installed[0]);
        QVERIFY(p->dpiCell()->isVisible());
        p->chooseDpi(*dpiEntryByLabel(QStringLiteral("600")));
        QCOMPARE(p->dotsPerMm(), 24);
    }

    // Several columns print unturned, so the stored 90 is not used and the cell for it gives way
    // to the one for the column gap.
    void multiColumnOpensUnturned()
    {
        SpUtils::Prefs::setInt(SpKeys::printRotation, 90);
        PrintPage *p = open(pagedSet(1, 2));
        QCOMPARE(p->rotation(), 0);
        QVERIFY(!p->rotationCell()->isVisible());
        QVERIFY(p->colSpacingCell()->isVisible());
        closeAll();
        // That dialog stored its rotation of 0 when it closed.
        QCOMPARE(SpUtils::Prefs::getInt(SpKeys::printRotation).value_or(-1), 0);
        // Stored anew because closing the first dialog replaced the 90 with its own 0.
        SpUtils::Prefs::setInt(SpKeys::printRotation, 90);
        p = open(pagedSet(1, 1));
        QCOMPARE(p->rotation(), 90);
        QVERIFY(p->rotationCell()->isVisible());
        QVERIFY(!p->colSpacingCell()->isVisible());
    }

    // ---- advanced settings ----

    void offsetRaisesTheBannerAndBack()
    {
        PrintPage *p = open(pagedSet(1));
        QVERIFY(!p->banner()->isVisible());
        p->setXOffset(2);
        QVERIFY(p->banner()->isVisible());
        // 2 mm at 8 dots per mm. The set and the task hold the same number, since the task is what
        // prints.
        QCOMPARE(_set.templates.front().leftOffset, 16);
        QCOMPARE(p->task().leftOffset, 16);
        p->setXOffset(0);
        // The banner follows the values and not the act of changing them: with the offset back at
        // 0 there is nothing left to save.
        QVERIFY(!p->banner()->isVisible());
    }

    // Sizes and gaps out of range leave the set as it was. They are not moved to the nearest
    // bound.
    void sizeLimits()
    {
        PrintPage *p = open(pagedSet(1, 2));
        p->setLabelWidth(0);
        QCOMPARE(_set.width, 400);
        QVERIFY(toasts().contains(QStringLiteral("The label width must be within 1~300")));
        // Leaving the field with 0 typed stores no bound in its place: the set keeps its width.
        DesktopNumberPicker *width = p->settingPicker(2);
        // Focus in, text, focus out: the way a field is left. This is where a picker could put its
        // lower bound in place of the 0.
        width->controller()->setFocus();
        width->controller()->setText(QStringLiteral("0"));
        width->controller()->clearFocus();
        QCOMPARE(_set.width, 400);
        QCOMPARE(_set.templates.front().width, 400);
        p->setColumnSpacing(10);
        // 10 mm is the largest gap taken, 80 dots. The 11 after it changes nothing.
        QCOMPARE(_set.templates.front().colMargin, 80);
        p->setColumnSpacing(11);
        QCOMPARE(_set.templates.front().colMargin, 80);
    }

    void closingWithoutSavingPutsTheSizeBack()
    {
        TemplateSet s = pagedSet(1);
        // The set is in the library before the dialog changes it, so that the stored copy can be
        // checked along with the one in memory.
        QVERIFY(_db->save(s).result().ok());
        PrintPage *p = open(s);
        p->setLabelHeight(40);
        // 40 mm at 8 dots per mm. The change is in the caller's set while the dialog is open,
        // which is why closing has to undo it.
        QCOMPARE(_set.height, 320);
        p->onClose();
        // Set and template each hold a height, and both have to return to 30 mm. It happens within
        // onClose, so no wait is needed.
        QCOMPARE(_set.height, 240);
        QCOMPARE(_set.templates.front().height, 240);
        const auto stored = _db->getTemplateSetById(kSetId).result();
        QVERIFY(stored && stored->has_value());
        QCOMPARE((*stored)->height, 240);
        // The library is shared, so the row goes again. A later test that saves under the same id
        // starts without it.
        QVERIFY(_db->delete_(kSetId).result().ok());
    }

    // Escape takes another way out than the close button, and the width has to return from 60 to
    // 50 mm on that way too.
    void escapePutsTheSizeBackToo()
    {
        PrintPage *p = open(pagedSet(1));
        p->setLabelWidth(60);
        QCOMPARE(_set.width, 480);
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QTest::qWait(350);
        QLineEdit *field = p->copiesPicker()->controller();
        // The key goes to a field and not to the dialog, because that is where the focus is when a
        // user presses it.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Escape);
        // The values are read after the dialog has gone, since the key starts the closing and does
        // not finish it.
        QTRY_VERIFY(!_window->findChild<PrintPage *>());
        QCOMPARE(_set.width, 400);
        QCOMPARE(_set.templates.front().width, 400);
    }

    void ownerGoingClosesTheDialog()
    {
        auto owner = std::make_unique<QWidget>(_window.get());
        // Held by a pointer so that the test can destroy the set while the dialog is still open.
        auto set = std::make_unique<TemplateSet>(pagedSet(1));
        showPrintDialog(owner.get(), *set, 1);
        PrintPage *p = nullptr;
        QTRY_VERIFY((p = _window->findChild<PrintPage *>()) && p->printButton());
        // Leaves a change that closing would normally undo in the set. Here the set no longer
        // exists when the dialog closes, so writing the old width back would touch freed memory.
        p->setLabelWidth(60);
        QPointer<PrintPage> page(p);
        // The set goes first, as a tab's members go before its QObject base.
        set.reset();
        // Deleting the owner is what has to close the dialog, although the dialog itself is found
        // among the children of the window.
        owner.reset();
        QTRY_VERIFY(!page);
    }

    void savingStoresTheSetAndTellsTheTabs()
    {
        TemplateSet s = pagedSet(1);
        QVERIFY(_db->save(s).result().ok());
        QStringList heard;
        // Listens on the program's own bus. heard is declared before the subscription and so
        // outlives it.
        EventSubscription sub = EventBusExt::getDefault().listen<BusEvent>(nullptr, [&heard](const BusEvent &e) {
            if (dynamic_cast<const LocalTemplateUpdateEvent *>(&e))
                heard << QStringLiteral("library");
            else if (auto *c = dynamic_cast<const TemplateSaveOrChangeEvent *>(&e))
                heard << QStringLiteral("saved %1 %2").arg(c->templateId).arg(c->changed);
        });
        PrintPage *p = open(s);
        p->setLabelHeight(40);
        QVERIFY(p->banner()->isVisible());
        // The banner goes as soon as saving starts, while the result is still on its way. Nothing
        // was refused here, so it has no reason to return.
        QFuture<bool> done = p->saveSettingChanges();
        QVERIFY(!p->banner()->isVisible());
        QTRY_VERIFY(done.isFinished());
        QVERIFY(done.result());
        // The order counts: first the news that the library changed, then the one for this set.
        // The 1 at the end is the changed flag, true, written as a number.
        QTRY_COMPARE(heard, (QStringList{QStringLiteral("library"), QStringLiteral("saved %1 1").arg(kSetId)}));
        p->onClose();
        // Saved: closing keeps the new height, in memory and in the library.
        QCOMPARE(_set.height, 320);
        const auto stored = _db->getTemplateSetById(kSetId).result();
        QVERIFY(stored && stored->has_value());
        QCOMPARE((*stored)->height, 320);
        QVERIFY(_db->delete_(kSetId).result().ok());
    }

    // Choosing the mode already in use tells nobody. A real change fires one event, and the
    // program's own mode stays as it was until later.
    void modeChangeTellsTheFontsAndTheBus()
    {
        int heard = 0;
        EventSubscription sub = EventBusExt::getDefault().listen<SwitchPrintModeEvent>(
            nullptr, [&heard](const SwitchPrintModeEvent &) { ++heard; });
        PrintPage *p = open(pagedSet(1));
        p->changePrintMode(PrintMode::Picture);
        // Gives an event that was posted by mistake the chance to arrive before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(heard, 0);
        p->changePrintMode(PrintMode::PDF);
        QTRY_COMPARE(heard, 1);
        // The mode is not the application's until the dialog closes or prints.
        QCOMPARE(GlobalConfig::globalPrintMode, PrintMode::Picture);
    }

    // ---- runs ----

    void printWithoutPrinterOnlyTells()
    {
        _installed.clear();
        // No answer at all from the system, which leaves the list without even the PDF Generator.
        // open() waits for a printer and would give up here, so the dialog is shown by hand.
        PrinterList::setLister([] { return std::optional<std::vector<PrinterRecord>>(); });
        _set = pagedSet(1);
        showPrintDialog(_window.get(), _set, 1);
        PrintPage *p = nullptr;
        QTRY_VERIFY((p = _window->findChild<PrintPage *>()) && p->printButton());
        // Lets the failed listing come back, so the empty list below is its result and not merely
        // the state before it.
        QTest::qWait(20);
        QVERIFY(p->printers().empty());
        QVERIFY(p->noPrinterLabel()->isVisible());
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        QVERIFY(toasts().contains(QStringLiteral("Please select a printer")));
        QVERIFY(!p->run()->isRunning());
        PrinterList::setLister([this] { return std::optional<std::vector<PrinterRecord>>(_installed); });
    }

    void closingMidRunStopsSending()
    {
        // Earlier tests have left entries in the log, so the test counts from here.
        const qsizetype logged = printLog().size();
        // The first section takes 30 of the 70 pages, which leaves work to be stopped when its
        // signal arrives.
        PrintPage *p = open(pagedSet(70));
        p->selectPrinter(_installed[1]);
        leave(p->toField(), QStringLiteral("70"));
        QPointer<PrintPage> page(p);
        int sent = 0;
        connect(p->run(), &PrintRun::sectionSent, p, [page, &sent](int k, int pages) {
            ++sent;
            QCOMPARE(k, 1);
            QCOMPARE(pages, 30);
            // The user closes the dialog while the second section is being made.
            QTimer::singleShot(0, page, [page] { page->onClose(); });
        });
        bool finished = false;
        connect(p->run(), &PrintRun::finished, p, [&finished] { finished = true; });
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        // The dialog closes at once for the user but may have to wait for the section in the
        // making, hence the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(!page, 60000);
        QCOMPARE(sent, 1);
        // One job went out, the section sent before the close. The one in progress must not follow
        // it.
        QCOMPARE(_service->jobs, QStringList{QStringLiteral("Zebra:Shelf labels(1)")});
        QVERIFY(!finished);
        // The section that went out is recorded as printed, and the user is told so.
        QTRY_COMPARE(printLog().size(), logged + 1);
        // The print count rises by what was really sent, 30, and not by the 70 that were asked
        // for.
        QCOMPARE(_set.tmCount.value_or(0), 30);
        QCOMPARE(toasts(), QStringList{QStringLiteral("Printing stopped: 30 labels were sent to the printer")});
    }

    // While "Printing..." covers the dialog, Escape and a click on the dialog's close mark
    // stop a run to the cups-pdf queue after its first section: the queue gets that section
    // alone, the user hears how many labels went, and the log and the print count agree.
    void overlayStopsARunToTheCupsQueue_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape on the overlay") << true;
        QTest::newRow("the close mark under the overlay") << false;
    }
    void overlayStopsARunToTheCupsQueue()
    {
        QFETCH(bool, byEscape);
        const std::optional<PrinterRecord> target = PrintFixture::cupsTestQueue();
        if (!target)
            SKIP_WITHOUT_CUPS(QStringLiteral("no cups-pdf queue VellomarTestPDF (scripts/cups-test-server makes one)"));
        TemplateSet s = pagedSet(70);
        // The time in the name tells this run's files from those of earlier runs, because cups-pdf
        // names its files after the job.
        s.name = QStringLiteral("Stop check %1").arg(QDateTime::currentMSecsSinceEpoch());
        (void)_db->delete_(kSetId).result();
        // Stored beforehand, since the print count is added to the set's row in the library and is
        // read from there at the end.
        QVERIFY(_db->save(s).result().ok());
        // Counts the log entries of this set alone, as the log holds those of other sets too.
        const auto rowsOfSet = [this] {
            QList<PrintLogEntity> rows;
            for (const PrintLogEntity &e : printLog())
                if (e.tempId == kSetId)
                    rows << e;
            return rows;
        };
        const qsizetype logged = rowsOfSet().size();
        PrinterList::setLister({});
        // The system's list is needed while the dialog opens. Right after that the test's own
        // lister is back for the tests that follow.
        PrintPage *p = open(s);
        PrinterList::setLister([this] { return std::optional<std::vector<PrinterRecord>>(_installed); });
        QVERIFY(p);
        p->run()->setPrintService(PrintService::createDefault());
        p->selectPrinter(*target);
        leave(p->toField(), QStringLiteral("70"));
        QPointer<PrintPage> page(p);
        int sections = 0;
        // Acts once, after the first section. A further section would still be counted, and the
        // check on the count would then fail.
        connect(p->run(), &PrintRun::sectionSent, p, [&sections, byEscape](int k) {
            ++sections;
            if (k != 1)
                return;
            // Waits for the run to return from its signal, so the key or click arrives from the
            // event loop as real input does.
            QTimer::singleShot(0, [byEscape] {
                ModalLayer *overlay = currentLoadingLayer();
                QVERIFY(overlay && overlay->isVisible());
                if (byEscape) {
                    QTest::keyClick(overlay, Qt::Key_Escape);
                    QTest::keyClick(overlay, Qt::Key_Escape); // a second press changes nothing
                    return;
                }
                const QList<DialogLayer *> open = DialogLayer::openDialogs();
                QVERIFY(!open.isEmpty());
                QWidget *mark = open.last()->closeMark();
                // The overlay lies over the close mark and receives the click in its place. The
                // middle of the mark is therefore turned into the overlay's own coordinates, by
                // way of the screen.
                const QPoint at = overlay->mapFromGlobal(mark->mapToGlobal(mark->rect().center()));
                QTest::mouseClick(overlay, Qt::LeftButton, {}, at);
            });
        });
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page, 60000);
        QCOMPARE(sections, 1);
        QCOMPARE(toasts(), QStringList{QStringLiteral("Printing stopped: 30 labels were sent to the printer")});

        // cups-pdf names each file after the job title "<name>(k)".
        const QDir out(QDir::homePath() + QStringLiteral("/PDF"));
        QString stem = s.name;
        // cups-pdf replaces the other characters of a title with underscores: "Stop check 17" is
        // looked for as "Stop_check_17".
        stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
        const auto arrived = [&] { return out.entryList({stem + QStringLiteral("_*.pdf")}, QDir::Files); };
        QTRY_VERIFY_WITH_TIMEOUT(!arrived().isEmpty(), 30000);
        QTest::qWait(1500); // a second job would have arrived by now
        const QStringList files = arrived();
        // The files are removed before they are checked, so a failed check leaves nothing in the
        // user's folder.
        for (const QString &f : files)
            QFile::remove(out.filePath(f));
        QCOMPARE(files.size(), 1);
        // The 1 is the section's number from the job title, which shows that the file is the first
        // section.
        QVERIFY2(files.front().startsWith(stem + QStringLiteral("_1_")), qPrintable(files.front()));

        QTRY_COMPARE(rowsOfSet().size(), logged + 1);
        const QList<PrintLogEntity> rows = rowsOfSet();
        // The log entry with the highest id is the latest. An entry without an id counts as 0 and
        // so loses to any other.
        const auto newest = std::max_element(rows.begin(), rows.end(), [](const PrintLogEntity &a, const PrintLogEntity &b) {
            return a.id.value_or(0) < b.id.value_or(0);
        });
        QCOMPARE(newest->copy, 30);
        // Asked again and again, because the count is written to the library after the dialog has
        // closed.
        QTRY_VERIFY(_db->getTemplateSetById(kSetId).result().value().value().tmCount.value_or(0) == 30);
        QVERIFY(_db->delete_(kSetId).result().ok());
    }

    // Three pages fit into one section, so a single job goes out, numbered 1. A run that ends well
    // closes the dialog and leaves one entry in the log.
    void sectionedRunClosesTheDialog()
    {
        const qsizetype logged = printLog().size();
        PrintPage *p = open(pagedSet(3));
        p->selectPrinter(_installed[0]);
        leave(p->toField(), QStringLiteral("3"));
        QPointer<PrintPage> page(p);
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!page, 30000);
        QCOMPARE(_service->jobs, QStringList{QStringLiteral("Office:Shelf labels(1)")});
        QTRY_COMPARE(printLog().size(), logged + 1);
    }

    void refusedSectionKeepsTheDialogOpen()
    {
        PrintPage *p = open(pagedSet(2));
        p->selectPrinter(_installed[0]);
        p->setXOffset(3);
        // From here the service turns every job down. It has to be set after open(), which makes a
        // new log for each dialog.
        _service->accept = false;
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        // p may be used after the run here, because a refused job leaves the dialog open.
        QTRY_VERIFY_WITH_TIMEOUT(!p->run()->isRunning(), 30000);
        QVERIFY(_window->findChild<PrintPage *>());
        QVERIFY(toasts().contains(QStringLiteral("Print failed")));
        // The dialog goes on with the set's own numbers, not the printer's copy.
        QCOMPARE(p->task().leftOffset, 24);
        QCOMPARE(p->settingPicker(0)->value(), 3);
    }

    // A PDF job never goes out with fonts the mode cannot show. A refused replacement leaves
    // the set as it was and Print asks again without starting a job; agreed, the job runs.
    void pdfFontsReplacedBeforePrinting()
    {
        TemplateSet set = pagedSet(2);
        // A reference into the local set, changed before open() copies it. The font has to be in
        // place when the dialog first looks at the set.
        TElement &text = set.templates.front().elements.front();
        ElTextStyle style;
        style.parseStyle(text.style.value_or(QString()));
        style.fontFamily = QStringLiteral("Some System Font");
        text.style = style.toStyle();
        const QString original = text.style.value_or(QString());
        // Stands in for the program's font replacement and reports whether it changed anything. On
        // its second call the font is already gone, so it answers false and no second alert is
        // due.
        PrintEnvironment::replaceUnsupportedFonts = [](TemplateSet &s) {
            TElement &e = s.templates.front().elements.front();
            if (!e.style || !e.style->contains(QStringLiteral("Some System Font")))
                return false;
            e.style->replace(QStringLiteral("Some System Font"), QStringLiteral("Font#25"));
            return true;
        };
        PrintPage *p = open(set);
        QVERIFY(p);
        p->selectPrinter(_installed[0]);
        // Finds the alerts alone: visible layers with a text button that do not hold the print
        // page. The print dialog is a layer of the same kind and is left out by its page.
        auto alerts = [this] {
            QList<DialogLayer *> shown;
            for (DialogLayer *l : _window->findChildren<DialogLayer *>())
                if (l->isVisible() && !l->findChildren<DialogTextButton *>().isEmpty() && !l->findChild<PrintPage *>())
                    shown << l;
            return shown;
        };
        auto close = [alerts] {
            QTRY_COMPARE(alerts().size(), 1);
            const QList<DialogTextButton *> buttons = alerts().front()->findChildren<DialogTextButton *>();
            // One button means that the alert informs and asks nothing. The replacement has been
            // made by then.
            QCOMPARE(buttons.size(), 1);
            QTest::mouseClick(buttons.front(), Qt::LeftButton);
            QTRY_COMPARE(alerts().size(), 0);
        };
        auto fontOfSet = [this] { return _set.templates.front().elements.front().style.value_or(QString()); };

        // Switching to PDF replaces the font in the caller's set at once; the alert only tells.
        p->changePrintMode(PrintMode::PDF);
        QTRY_VERIFY(fontOfSet().contains(QStringLiteral("Font#25")));
        QVERIFY(fontOfSet() != original);
        close();
        QPointer<PrintPage> page(p);
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        // The dialog may already be deleted when the condition is looked at, so the pointer is
        // tested before the run is asked.
        QTRY_VERIFY_WITH_TIMEOUT(!page || !page->run()->isRunning(), 30000);
        QTRY_COMPARE(_service->jobs.size(), 1);
        QCOMPARE(alerts().size(), 0);
        // The hook belongs to the whole program and the function set here knows this test's font
        // alone, so it is taken out again.
        PrintEnvironment::replaceUnsupportedFonts = {};
    }

    // In PDF mode the dialog notes, once, the families its page cannot embed (a family
    // nobody installed, not the packaged default font) and the stand-ins that print the
    // packaged fonts without a face of their own.
    void pdfModeNotesFontsItCannotEmbed()
    {
        TemplateSet set = pagedSet(2);
        TElement missing = PrintFixture::text(kSetId + 21, 16, 120, 300, 60, QStringLiteral("Elsewhere"));
        ElTextStyle style;
        style.parseStyle(missing.style);
        style.fontFamily = QStringLiteral("Nowhere Sans");
        missing.style = style.toStyle();
        set.templates.front().elements.push_back(missing);
        // The family that nobody installed is named, the default font of the other element is not,
        // though neither has been loaded by this test.
        QCOMPARE(PdfFonts::familiesNotLoaded(set), QStringList{QStringLiteral("Nowhere Sans")});
        // The default font has no free face of its own: the note names what prints it.
        QCOMPARE(PdfFonts::standIns(set), QStringList{QStringLiteral("HarmonyOS → Noto Sans CJK SC")});
        PrintPage *picture = open(set);
        QVERIFY(picture);
        // In picture mode the dialog draws its labels as pictures and has not loaded the PDF
        // fonts. The same set opened in PDF mode below has them.
        QVERIFY(!picture->pdfFontsLoaded());
        closeAll();
        // Set on the program, because a new dialog takes its mode from there.
        GlobalConfig::globalPrintMode = PrintMode::PDF;
        PrintPage *pdf = open(set);
        QVERIFY(pdf);
        QVERIFY(pdf->pdfFontsLoaded());
    }

    void systemDialogCancelIsHonoured()
    {
        // The choice of printer moves to the system's dialog, so the page's own list is hidden.
        // init() switches this off again for the next test.
        PrintPage::setUseSystemPrintDialog(true);
        const qsizetype logged = printLog().size();
        PrintPage *p = open(pagedSet(2));
        p->selectPrinter(_installed[0]);
        QVERIFY(!p->printerDropDown() || !p->printerDropDown()->isVisible());
        bool cancelled = false;
        connect(p->run(), &PrintRun::cancelled, p, [&cancelled] { cancelled = true; });
        // No answer from the system dialog, as when the user presses Cancel there.
        _service->systemAnswer = std::nullopt;
        QTest::mouseClick(p->printButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(cancelled, 30000);
        QCOMPARE(_service->systemDialogs, 1);
        QVERIFY(_service->jobs.isEmpty());
        QVERIFY(_window->findChild<PrintPage *>());
        // A cancelled print leaves no trace: no job, no log entry, no message and no loading
        // layer, while the dialog stays open for another try.
        QCOMPARE(printLog().size(), logged);
        QVERIFY(toasts().isEmpty());
        QVERIFY(!currentLoadingLayer());
    }

    // ---- fonts and empty sets ----

    // The caller's set stays as it was given, even when it has no template.
    void emptySetGetsNoTemplate()
    {
        TemplateSet s = pagedSet(1);
        s.templates.clear();
        PrintPage *p = open(s);
        QVERIFY(p);
        // Setting a width normally reaches into the first template. With none there it must
        // neither fail nor make one.
        p->setLabelWidth(30);
        QVERIFY(p->tempSet().templates.empty());
    }

    // ---- opening from the editor ----

    void editorPrintOpensTheDialog()
    {
        // Ties the print dialog to the editor's event, so the test fires the event and never calls
        // the dialog itself.
        installPrintDialog(_window.get());
        // Answers at once that the set has a row in the library, through a future that is already
        // finished. The tab then needs no database to go on to printing.
        TemplatePage::setSavedRowLookup([](qint64) {
            QPromise<bool> promise;
            promise.start();
            promise.addResult(true);
            promise.finish();
            return promise.future();
        });
        auto *tab = new TemplatePage(pagedSet(5), _window.get());
        tab->resize(1500, 900);
        tab->show();
        QTest::qWait(50);
        // Kind 2 is the save that leads to printing. Further down the same event with kind 0 has
        // to open nothing.
        EventBusExt::getDefault().fire(SaveTemplateEvent(2, BuildContext(tab), tab->templateId()));
        PrintPage *p = nullptr;
        QTRY_VERIFY((p = _window->findChild<PrintPage *>()) && p->printButton());
        // Compares addresses and not contents: the dialog has to work on the tab's own set, or its
        // changes would not reach the editor.
        QCOMPARE(&p->tempSet(), &tab->templateSet());
        QCOMPARE(p->fromField()->text(), QString::number(tab->pageIndex()));
        // Another kind of save opens nothing.
        closeAll();
        EventBusExt::getDefault().fire(SaveTemplateEvent(0, BuildContext(tab), tab->templateId()));
        QTest::qWait(50);
        QVERIFY(!_window->findChild<PrintPage *>());
        // The tab goes last. It owns the set that the dialog was using, and that dialog was closed
        // above.
        delete tab;
    }

    // ---- the picture ----

    void screenshot()
    {
        // Twelve pages in two columns with text, bar code, QR code and a line with accents and a
        // currency sign, so the picture shows a filled dialog.
        TemplateSet s = PrintFixture::set(
            400, 240,
            {PrintFixture::text(kSetId + 1, 24, 16, 352, 56, QStringLiteral("Organic Apples"), 40),
             PrintFixture::barcode(kSetId + 2, 24, 84, 200, 104, 0, QStringLiteral("4006381")),
             PrintFixture::code2D(kSetId + 3, 272, 80, 104, 104, 0, QStringLiteral("https://example.com/a/1")),
             PrintFixture::text(kSetId + 4, 24, 200, 352, 32, QStringLiteral("Batch 2026-12  ·  1.99 €"), 22)},
            12);
        s.id = kSetId;
        s.name = QStringLiteral("Shelf labels – fruit aisle");
        s.templates.front().colNum = 2;
        s.templates.front().colMargin = 24;
        _window->resize(1480, 960);
        // Without an address the driver button stays hidden, so the test supplies one. Both links
        // belong to the whole program and are cleared again below.
        PrintDialogLinks::driverUrl = [] { return std::optional<QString>(QStringLiteral("https://example.com/driver")); };
        PrintDialogLinks::helpHost = [] { return QStringLiteral("https://example.com"); };
        PrintPage *p = open(s);
        QVERIFY(p->driverButton()->isVisible());
        p->selectPrinter(_installed[1]);
        QTest::qWait(400);
        const QImage picture = _window->grab().toImage();
        QVERIFY(!picture.isNull());
        // The pictures are kept for looking at. Apart from being made and saved, they are not
        // compared with anything.
        const QString file = testShotPath(QStringLiteral("print-dialog.png"));
        QVERIFY(picture.save(file));
        qInfo() << "screenshot" << file;
        // The preview holds two labels with ink on white paper.
        QCOMPARE(int(p->preview()->labels().size()), 2);
        const QImage label = p->preview()->labels().front();
        // Every second pixel in both directions is looked at, a quarter of the picture. More than
        // 50 dark ones rule out an empty label without tying the test to exact drawing.
        int dark = 0;
        for (int y = 0; y < label.height(); y += 2)
            for (int x = 0; x < label.width(); x += 2)
                dark += qGray(label.pixel(x, y)) < 100 ? 1 : 0;
        QVERIFY2(dark > 50, "the preview label shows its elements");
        PrintDialogLinks::driverUrl = {};
        PrintDialogLinks::helpHost = {};

        // A serial-numbered label with a changed offset: range, memory and banner show.
        closeAll();
        // No id is set here, as nothing is stored under it. The offset of 2 mm is what brings up
        // the banner beside the range and the memory row.
        TemplateSet serial = PrintFixture::set(400, 240, {PrintFixture::serialText(kSetId + 5, 24, 24, 352, 80, 1)});
        serial.name = QStringLiteral("Asset tags");
        serial.templates.front().rememberSn = true;
        p = open(serial);
        p->setXOffset(2);
        QVERIFY(p->rangeGroup()->isVisible() && p->rememberRow()->isVisible() && p->banner()->isVisible());
        QTest::qWait(300);
        QVERIFY(_window->grab().toImage().save(testShotPath(QStringLiteral("print-dialog-serial.png"))));
    }
};

QTEST_MAIN(TestPrintDialog)
#include "tst_printdialog.moc"
