/*
 * Tests the print log, from the texts behind its table up to a job that is really printed. The
 * first tests call functions that need no window; the later ones put a PrintLogListPage or a print
 * dialog into one shared window and wait with the QTRY macros, since loading, toasts and closing
 * may finish after the call returns. initTestCase redirects the home directory before it opens the
 * preferences and the database. Log rows saved by one test stay for those after it, so checks use
 * a lower bound or count by set id.
 */
#include "TestPaths.h"
#include "print/MyTableDataSource.h"
#include "print/PrintLogListPage.h"
#include "print/PrintPage.h"
#include "print/PrintRun.h"
#include "print/PrinterList.h"

#include "PrintFixture.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Rows from logRow carry this id, while printedJobShowsAndPrintsAgain takes its set id from the
// clock, so these rows never enter its count.
constexpr qint64 kSetId = 1765700000000;

// createTime is in milliseconds since the epoch, and leaving out user gives a job without a user
// name. The dpi of 300 must not influence the size shown: 400 x 240 dots read 50 x 30, which is 8
// dots a unit.
PrintLogEntity logRow(qint64 createTime, const std::optional<QString> &user = std::nullopt)
{
    PrintLogEntity e;
    e.tempId = kSetId;
    e.tempName = QStringLiteral("Shelf");
    e.width = 400;
    e.height = 240;
    e.column = 1;
    e.dpi = 300;
    e.printer = QStringLiteral("Office");
    e.username = user;
    e.createTime = createTime;
    e.copy = 2;
    return e;
}

} // namespace

// Pages are built on the stack with the shared window as parent. Each is destroyed when its test
// ends and leaves the parent's child list then, so deleting the window later doesn't delete it
// twice.
class TestPrintLog : public QObject {
    Q_OBJECT

    static void useStrings(const QJsonObject &strings)
    {
        // A key without a translation comes back as itself. The lambda holds its own copy of the
        // strings, so the caller's object may go out of scope.
        I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
    }

private slots:
    void initTestCase()
    {
        // The variables must be set before anything asks for a path, or preferences and data could
        // land in the real home directory.
        qputenv("HOME", _home.path().toUtf8());
        qputenv("XDG_DATA_HOME", (_home.path() + QStringLiteral("/share")).toUtf8());
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
        ScreenUtils::init(1.0);
        // result() blocks until the database is open, so no test starts on a store that is still
        // opening.
        QVERIFY(TemplateDbHelper::getInstance().opened().result().ok());
        QFile en(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
        QVERIFY(en.open(QIODevice::ReadOnly));
        _english = QJsonDocument::fromJson(en.readAll()).object();
        useStrings(_english);
        _window = new QWidget;
        _window->resize(1400, 900);
        setToastContext(_window);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }
    void cleanupTestCase() { delete _window; }

    void rangeAndBounds()
    {
        // An afternoon time shows that the range is cut to midnight: 10 May 14:03:07 gives 3 May
        // 00:00 to 10 May 00:00, seven days apart.
        const QDateTime now(QDate(2024, 5, 10), QTime(14, 3, 7));
        const auto [start, end] = PrintLogListPage::initialRange(now);
        QCOMPARE(start, QDateTime(QDate(2024, 5, 3), QTime(0, 0)));
        QCOMPARE(end, QDateTime(QDate(2024, 5, 10), QTime(0, 0)));
        const auto [from, to] = PrintLogListPage::queryBounds(start, end);
        QCOMPARE(from, QDateTime(QDate(2024, 5, 3), QTime(0, 0)).toMSecsSinceEpoch());
        // The upper bound lies one day after the chosen end date, so that jobs printed during 10
        // May itself are found.
        QCOMPARE(to, QDateTime(QDate(2024, 5, 11), QTime(0, 0)).toMSecsSinceEpoch());
    }

    void userNames_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("shown");
        // Eleven characters keep the first three and the last four, with four stars between. The
        // ten-character row below marks the limit: one digit fewer and nothing is masked.
        QTest::newRow("phone number of 11") << std::optional<QString>("13812345678") << "138****5678";
        QTest::newRow("e-mail address") << std::optional<QString>("anna.berg@example.com") << "anna.berg";
        QTest::newRow("ten characters unchanged") << std::optional<QString>("1381234567") << "1381234567";
        // A missing name must give an empty text, not a placeholder.
        QTest::newRow("no user") << std::optional<QString>() << "";
    }
    void userNames()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, shown);
        QCOMPARE(MyTableDataSource::displayUsername(name), shown);
    }

    void rowTexts()
    {
        const qint64 at = QDateTime(QDate(2024, 5, 10), QTime(14, 3, 7)).toMSecsSinceEpoch();
        // Row 0 shows the number 1, as numbering starts at one for the reader. With the last
        // argument false the row ends at the time; with true the user name is appended, which is
        // why the next check reads last().
        MyTableDataSource source({logRow(at)}, {}, false);
        // The size is in template dots whatever the printer's resolution.
        QCOMPARE(source.getRow(0), (QStringList{"1", "Shelf", "50 x 30 x 1", "Office", "2", "2024-05-10 14:03:07"}));
        MyTableDataSource withUser({logRow(at, QStringLiteral("13812345678"))}, {}, true);
        QCOMPARE(withUser.getRow(0).last(), QStringLiteral("138****5678"));
    }

    void pageListsTheRangeAndHidesTheUserColumnWhenNarrow()
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Two jobs fall inside the page's first range and one is a month old. Waiting for each
        // result makes sure they are stored before the page loads.
        for (qint64 at : {now - 1000, now - 2000, now - 30LL * 24 * 3600 * 1000})
            QVERIFY(TemplateDbHelper::getInstance().savePrintLog(logRow(at)).result().ok());
        PrintLogListPage page(_window);
        page.resize(1200, 700);
        page.show();
        QTRY_VERIFY(!page.loading());
        QTRY_COMPARE(page.loadState(), PageLoadState::content);
        // Not an exact count, because the database may hold rows from elsewhere in the run.
        QVERIFY(page.logRows().size() >= 2);
        // The range begins at midnight seven days back, which late in the day is almost eight days
        // ago. A limit of seven days could reject a row that rightly belongs to the list.
        for (const PrintLogEntity &e : page.logRows())
            QVERIFY(e.createTime > now - 8LL * 24 * 3600 * 1000); // the month-old job is outside
        QTRY_VERIFY(page.userColumnShown());
        // Columns 0 to 5 hold the texts checked in rowTexts, 6 the user and 7 the print button.
        QTRY_VERIFY(!page.table()->isColumnHidden(6));
        page.resize(600, 700);
        QTRY_VERIFY(page.table()->isColumnHidden(6));
        QVERIFY(page.headerText().contains(QStringLiteral(" ~ ")));
    }

    // The captions show whole in the narrow table of a small window (the user column hidden)
    // and in the wide one, in the languages with the longest captions.
    void captionsShowWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        // Two languages by two widths give four rows, named like "de 660".
        for (const char *language : {"en", "de"})
            for (int width : {660, 1200})
                QTest::addRow("%s %d", language, width) << QString::fromLatin1(language) << width;
    }
    void captionsShowWhole()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFile file(testSourcePath(QStringLiteral("/assets/i18n/") + language + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
        useStrings(strings);
        // Saving a row here gives the table content even when this test is run alone.
        QVERIFY(TemplateDbHelper::getInstance().savePrintLog(logRow(QDateTime::currentMSecsSinceEpoch())).result().ok());
        PrintLogListPage page(_window);
        page.resize(width, 700);
        page.show();
        QTRY_COMPARE(page.loadState(), PageLoadState::content);
        // The widths below count only once the page's own flag and the table agree on the user
        // column, so the switch has to settle first.
        QTRY_COMPARE(page.userColumnShown(), !page.table()->isColumnHidden(6));
        QHeaderView *header = page.table()->horizontalHeader();
        // Captions are measured in bold, as regular metrics would give too small a width for bold
        // text.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int c = 0; c < page.table()->columnCount(); ++c) {
            // A hidden section has size 0, so every caption in one would fail the width check.
            if (page.table()->isColumnHidden(c))
                continue;
            const QString caption = page.table()->horizontalHeaderItem(c)->text();
            // 6 px of padding on either side
            QVERIFY2(metrics.horizontalAdvance(caption) + 12 <= header->sectionSize(c), qPrintable(caption));
        }
        // The translator is shared by the whole run, so the tests that follow get English back.
        useStrings(_english);
    }

    void deletedSetSaysSo()
    {
        PrintLogListPage page(_window);
        QTRY_VERIFY(!page.loading());
        // No test stores a template under this id, so the click has to end in the toast rather
        // than in a dialog.
        page.onItemClick(1, kSetId + 777);
        QTRY_VERIFY([] {
            for (ToastBox *t : ToastBox::live())
                if (t->message() == I18n::tr(QStringLiteral("msgTemplateDeleted")))
                    return true;
            return false;
        }());
    }

    // The library and the print log hand the dialog a set they keep only until it ends: the
    // page, which is deleted after the dialog closes, must be gone by then.
    void theEndComesAfterThePageIsGone()
    {
        TemplateSet set = PrintFixture::set(400, 240, {PrintFixture::text(1, 16, 16, 300, 60, QStringLiteral("END"))});
        auto held = std::make_shared<TemplateSet>(set);
        bool ended = false;
        bool pageLeftAtTheEnd = true;
        // The continuation holds its own reference to the set and runs in the thread of qApp. It
        // captures the flags by reference, so the test must not return normally before ended is
        // set.
        showPrintDialog(_window, *held, 1).then(qApp, [&, held](const QVariant &) {
            ended = true;
            pageLeftAtTheEnd = _window->findChild<PrintPage *>() != nullptr;
        });
        // From here the continuation's copy alone keeps the set alive. A page still present when
        // it ends would be left with a set about to be freed.
        held.reset();
        PrintPage *p = nullptr;
        QTRY_VERIFY(p = _window->findChild<PrintPage *>());
        p->handleOnClose();
        QTRY_VERIFY(ended);
        QVERIFY(!pageLeftAtTheEnd);
    }

    void printedJobShowsAndPrintsAgain()
    {
        const std::optional<PrinterRecord> target = PrintFixture::cupsTestQueue();
        if (!target)
            SKIP_WITHOUT_CUPS(QStringLiteral("no cups-pdf queue VellomarTestPDF (scripts/cups-test-server makes one)"));
        TemplateSet set = PrintFixture::set(400, 240, {PrintFixture::text(1, 16, 16, 300, 60, QStringLiteral("LOG"))});
        // An id from the clock sets this job apart from all other rows, and its last five digits
        // make the name recognisable.
        set.id = QDateTime::currentMSecsSinceEpoch();
        set.name = QStringLiteral("Log check %1").arg(set.id % 100000);
        // The set has to be stored, because the log's print button opens it from there and not
        // from this variable.
        QVERIFY(TemplateDbHelper::getInstance().replace(set).result().ok());

        // Opens the dialog, waits until its printers are listed, prints on the target queue and
        // returns once the page has been deleted.
        const auto printOnce = [&](const std::function<void()> &open) {
            open();
            PrintPage *p = nullptr;
            QTRY_VERIFY((p = _window->findChild<PrintPage *>()) && p->printButton() && !p->printers().empty());
            p->run()->setPrintService(PrintService::createDefault());
            p->selectPrinter(*target);
            // The page is deleted when the job is done, so p would dangle; QPointer turns null
            // instead, which the wait below relies on.
            QPointer<PrintPage> guard(p);
            QTest::mouseClick(p->printButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!guard, 30000);
        };
        auto held = std::make_shared<TemplateSet>(set);
        printOnce([&] { showPrintDialog(_window, *held, 1); });

        PrintLogListPage page(_window);
        page.resize(1200, 700);
        page.show();
        const auto rowsOfSet = [&] {
            int n = 0;
            for (const PrintLogEntity &e : page.logRows())
                n += e.tempId == set.id ? 1 : 0;
            return n;
        };
        // The comma expression runs again on each try: it fires a refresh, gives the page 100 ms
        // to reload and then counts. One refresh might come before the job's row is written.
        QTRY_VERIFY_WITH_TIMEOUT((EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/print/log"))),
                                  QTest::qWait(100), rowsOfSet() == 1),
                                 10000);
        // The newest job is expected on top, in row 0, with the set's name in column 1.
        QCOMPARE(page.table()->item(0, 1)->text(), set.name);
        // The row's print button opens the dialog again on the stored set.
        printOnce([&] {
            auto *button = page.table()->cellWidget(0, 7)->findChild<QToolButton *>(QStringLiteral("logPrint"));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        // The reprint adds a second row under the same set id and leaves the first in place.
        QTRY_VERIFY_WITH_TIMEOUT((EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/print/log"))),
                                  QTest::qWait(100), rowsOfSet() == 2),
                                 10000);
    }

private:
    QTemporaryDir _home;
    // Kept so that captionsShowWhole can restore it after loading another language.
    QJsonObject _english;
    QWidget *_window = nullptr;
};

QTEST_MAIN(TestPrintLog)
#include "tst_printlog.moc"
