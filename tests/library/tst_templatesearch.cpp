/*
 * Drives the search box with real key presses and clicks and checks three results: the search
 * history kept by SpUtils, the refresh events sent over EventBusExt, and whether the history panel
 * is open. A listener set up once in initTestCase() writes each event into _events as
 * "route=search". init() empties history and log and then shows a new box, and cleanup() deletes
 * it, so no test sees what another one left. The history is compared at once after an action,
 * while events are polled for because they may arrive later.
 */
#include "library/SearchRecordsPage.h"
#include "library/TemplateSearchWidget.h"

#include "LibraryStoreFixture.h"
#include "ui/EditorShortcuts.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QtTest>

namespace {

// History lists run from newest to oldest, so in numbered(15) "k1" is the latest search and "k15"
// the oldest.
QStringList numbered(int n)
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list << QStringLiteral("k%1").arg(i);
    return list;
}

} // namespace

class TestTemplateSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StoreFixture::isolateHome(_home);
        QVERIFY(SpUtils::init(_home.path()).ok());
        _sub = EventBusExt::getDefault().listen<HomePageRefreshEvent>(nullptr, [this](const HomePageRefreshEvent &e) {
            _events << e.route + QLatin1Char('=') + e.search.value_or(QStringLiteral("<none>"));
        });
    }

    void init()
    {
        // The history is emptied before the box is built, so that the new box cannot pick up old
        // entries.
        SpUtils::saveSearchRecordsList({});
        _events.clear();
        _box = new TemplateSearchWidget(400, 40, std::nullopt);
        _box->show();
        QVERIFY(QTest::qWaitForWindowExposed(_box));
    }
    void cleanup() { delete _box; }

    void history_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("first search") << QStringList{} << "abc" << QStringList{"abc"};
        QStringList full = numbered(15);
        // The list is capped at fifteen: "new" goes to the front, k1 to k14 follow and k15 falls
        // out.
        QTest::newRow("fifteen entries drop the oldest") << full << "new" << (QStringList{"new"} + full.mid(0, 14));
        QStringList moved = full;
        // "k6" stands at index 5. It moves to the front and leaves no second copy behind: k6, k1
        // to k5, k7 to k15, still fifteen entries.
        moved.move(5, 0);
        QTest::newRow("the 6th entry moves to the front") << full << "k6" << moved;
        QTest::newRow("letter case makes another entry") << QStringList{"abc"} << "ABC" << QStringList{"ABC", "abc"};
    }
    void history()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, text);
        QFETCH(QStringList, after);
        // The box already exists when this is stored, so it must read the history at the time of
        // the search and not keep a copy from when it was built.
        SpUtils::saveSearchRecordsList(before);
        _box->field()->setText(text);
        QTest::keyClick(_box->field(), Qt::Key_Return);
        QCOMPARE(SpUtils::getSearchRecordsList(), after);
        QTRY_COMPARE(_events, QStringList{QStringLiteral("/template/list=") + text});
    }

    void typingAloneDoesNothingAndEmptySubmitListsAll()
    {
        QTest::keyClicks(_box->field(), QStringLiteral("label"));
        QTest::qWait(20);
        QVERIFY(_events.isEmpty());
        QVERIFY(SpUtils::getSearchRecordsList().isEmpty());
        // Emptying the field does not search either; the single event expected below comes from
        // the Return key. An empty search is sent as an empty text, not as an absent one, and is
        // not kept in the history.
        _box->field()->clear();
        QTest::keyClick(_box->field(), Qt::Key_Return);
        QTRY_COMPARE(_events, QStringList{QStringLiteral("/template/list=")});
        QVERIFY(SpUtils::getSearchRecordsList().isEmpty());
    }

    void typingNeverReachesTheWindowShortcuts()
    {
        // The shown box's field may have taken the focus with its window.
        _box->field()->clearFocus();
        // Starts from a known state: with the focus elsewhere the shortcuts must be on, or the
        // check after setFocus() would prove nothing.
        QTRY_VERIFY(editorShortcutsEnabled);
        _box->field()->setFocus();
        QTRY_VERIFY(_box->field()->hasFocus());
        QVERIFY(!editorShortcutsEnabled);
        _box->field()->clearFocus();
        QTRY_VERIFY(editorShortcutsEnabled);
    }

    void atMostTwentyCharacters()
    {
        // 21 letters are typed, a to u. The last one, "u", has to be dropped.
        QTest::keyClicks(_box->field(), QStringLiteral("abcdefghijklmnopqrstu"));
        QCOMPARE(_box->field()->text(), QStringLiteral("abcdefghijklmnopqrst"));
    }

    void panelOpensOnTapAndClosesOnEnterAtOnceEscapeLater()
    {
        SpUtils::saveSearchRecordsList({QStringLiteral("one"), QStringLiteral("two")});
        QTest::mouseClick(_box->field(), Qt::LeftButton);
        QVERIFY(_box->historyShown());
        QCOMPARE(_box->records()->records(), (QStringList{"one", "two"}));
        // The box was built 40 pixels high. The panel opens inside the same widget, so the box
        // itself has to grow.
        QVERIFY(_box->height() > 40);
        QTest::keyClick(_box->field(), Qt::Key_Return);
        QVERIFY(!_box->historyShown());
        // Focus is given back before the second click, so that the panel opens from the same state
        // as the first time.
        _box->field()->setFocus();
        QTest::mouseClick(_box->field(), Qt::LeftButton);
        QVERIFY(_box->historyShown());
        QTest::keyClick(_box->field(), Qt::Key_Escape);
        // Right after Escape the panel is still there; it goes a little later, within the second
        // allowed below. Return, by contrast, has closed it by the time the key press returns.
        QVERIFY(_box->historyShown());
        QTRY_VERIFY_WITH_TIMEOUT(!_box->historyShown(), 1000);
    }

    void chipsSearchAndDelete()
    {
        SpUtils::saveSearchRecordsList({QStringLiteral("one"), QStringLiteral("two")});
        QTest::mouseClick(_box->field(), Qt::LeftButton);
        QWidget *chip = _box->records()->chipOf(QStringLiteral("two"));
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(_box->field()->text(), QStringLiteral("two"));
        // A click on a chip is a full search: the text fills the field, the entry moves from
        // second to first place, and the panel closes.
        QCOMPARE(SpUtils::getSearchRecordsList(), (QStringList{"two", "one"}));
        QVERIFY(!_box->historyShown());
        QTRY_VERIFY(_events.contains(QStringLiteral("/template/list=two")));

        // Deleting the last chip leaves the panel open and empty.
        SpUtils::saveSearchRecordsList({QStringLiteral("only")});
        // The panel is closed at this point, so opening it shows the history stored just above.
        _box->openHistory();
        QAbstractButton *close = _box->records()->chipOf(QStringLiteral("only"))->findChild<QAbstractButton *>();
        QVERIFY(close);
        QTest::mouseClick(close, Qt::LeftButton);
        // The chip may be taken away only after the click has been handled, so the list is polled.
        // The chip and button pointers are not used again after the click.
        QTRY_VERIFY(_box->records()->records().isEmpty());
        QVERIFY(_box->historyShown());
        QVERIFY(SpUtils::getSearchRecordsList().isEmpty());

        // Closes the panel before other entries are stored, so that the next opening starts from
        // those two.
        _box->closeHistory();
        SpUtils::saveSearchRecordsList({QStringLiteral("a"), QStringLiteral("b")});
        _box->openHistory();
        QVERIFY(_box->records()->deleteAllButton());
        QTest::mouseClick(_box->records()->deleteAllButton(), Qt::LeftButton);
        QTRY_VERIFY(_box->records()->records().isEmpty());
        QVERIFY(SpUtils::getSearchRecordsList().isEmpty());
    }

    void clearButtonListsAllAndKeepsThePanel()
    {
        // setText() only fills the field. "abc" is never submitted, so it must appear neither in
        // the events nor in the history.
        _box->field()->setText(QStringLiteral("abc"));
        _box->openHistory();
        QVERIFY(_box->clearButton()->isVisible());
        QTest::mouseClick(_box->clearButton(), Qt::LeftButton);
        QCOMPARE(_box->field()->text(), QString());
        QVERIFY(_box->historyShown());
        // The button is visible only while the field holds text, so using it also hides it.
        QVERIFY(!_box->clearButton()->isVisible());
        QTRY_COMPARE(_events, QStringList{QStringLiteral("/template/list=")});
        QVERIFY(SpUtils::getSearchRecordsList().isEmpty());
    }

private:
    QTemporaryDir _home;
    EventSubscription _sub;
    QStringList _events;
    // Has no parent widget, so cleanup() must delete it; init() makes a new one for each test and
    // each data row.
    TemplateSearchWidget *_box = nullptr;
};

QTEST_MAIN(TestTemplateSearch)
#include "tst_templatesearch.moc"
