// The date panel: its formats and the fixed time from the pickers.
#include "AttributePanelFixture.h"

using namespace AttributePanelTest;

namespace {
constexpr qint64 kSetId = 1765800000400;
} // namespace

// Each test builds a date element, hands it to the panel through panelFor, calls the panel's own
// methods and then reads the result from three places: the element's text, the undo stack and the
// toasts.
class TestDatePanel : public QObject, AttributePanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    // QtTest runs this before each data row too, so a row counts its undo entries from zero.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- date ----

    void dateFormatsNeverBothNone_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        // 0 toggles the date part, 1 toggles the time part and 2 picks the "none" entry of the
        // date formats; the switch in the test maps them.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("text");
        const QString none = QString::fromUtf8("无");
        // With no time format, dropping the date would leave nothing to show, so both ways of
        // doing it are refused and the text stays as it was.
        QTest::newRow("unticking the date while the time is none") << "yyyy-MM-dd" << none << 0 << true << "2026-03-04";
        QTest::newRow("choosing no date while the time is none") << "yyyy-MM-dd" << none << 2 << true << "2026-03-04";
        QTest::newRow("ticking the date beside a time") << none << "HH:mm" << 0 << false << "2026-03-04 05:06";
        QTest::newRow("unticking the time leaves no trailing space") << "yyyy-MM-dd" << "HH:mm:ss" << 1 << false
                                                                      << "2026-03-04";
    }

    void dateFormatsNeverBothNone()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, action);
        QFETCH(bool, refused);
        QFETCH(QString, text);
        ElDataPtr el = ElDataFactory::date(20, 20);
        auto *style = el->styleAs<ElDateStyle>();
        // Type 1 is the one chooseFixedTime() sets, so the shown text depends on the stored moment
        // and not on the clock.
        style->timeType = 1;
        style->time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch();
        style->dateFormat = date;
        style->timePattern = time;
        // The text is filled in before the panel exists, because it is what the undo must bring
        // back.
        el->content.current->content = style->getDisplayTime(style->time);
        const QString before = el->content.currentText();
        auto *panel = panelFor<DateContentMenu>(el);
        switch (action) {
        case 0: panel->toggleDatePart(); break;
        case 1: panel->toggleTimePart(); break;
        case 2: panel->chooseDateFormat(DateContentMenu::noneText()); break;
        }
        // A refusal shows the toast and records nothing; an accepted change records one entry and
        // shows no such toast.
        QCOMPARE(toasts(_window.get()).contains(I18n::tr(QStringLiteral("toastDateType"))), refused);
        QCOMPARE(_stack.size(), refused ? 0 : 1);
        QCOMPARE(el->content.currentText(), text);
        if (!refused) {
            _stack.undoAction();
            QCOMPARE(el->content.currentText(), before);
        }
    }

    void fixedTimeFromThePickers()
    {
        ElDataPtr el = ElDataFactory::date(20, 20);
        auto *style = el->styleAs<ElDateStyle>();
        style->time = QDateTime(QDate(2026, 3, 4), QTime(5, 6)).toMSecsSinceEpoch();
        auto *panel = panelFor<DateContentMenu>(el);
        panel->chooseFixedTime();
        QCOMPARE(style->timeType, 1);
        // This entry is the base for the counts below: it stays at 1 until the pickers give a
        // different moment.
        QCOMPARE(_stack.size(), 1);
        QVERIFY(panel->body()->findChild<QWidget *>(QStringLiteral("fixedTimeBox")));
        // The same moment records nothing; a cancelled time picker changes nothing.
        DateTimePickers::setAnswers([](QDate, QDate, QDate start) { return std::optional<QDate>(start); },
                                    [](QTime start) { return std::optional<QTime>(start); });
        panel->showDateTimePicker();
        QCOMPARE(_stack.size(), 1);
        // The date is answered but the time is not, so the new date must be dropped as well and
        // not stored on its own.
        DateTimePickers::setAnswers([](QDate, QDate, QDate) { return std::optional<QDate>(QDate(2027, 1, 2)); },
                                    [](QTime) { return std::optional<QTime>(); });
        panel->showDateTimePicker();
        QCOMPARE(_stack.size(), 1);
        // The date is taken from the last one the picker allows, 90 years back, so only the time
        // of day is compared with a fixed value afterwards.
        DateTimePickers::setAnswers([](QDate, QDate last, QDate) {
            return std::optional<QDate>(last.addYears(-90));
        }, [](QTime) { return std::optional<QTime>(QTime(8, 9)); });
        panel->showDateTimePicker();
        QCOMPARE(_stack.size(), 2);
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(style->time).time(), QTime(8, 9));
        QVERIFY(el->content.currentText().endsWith(QStringLiteral("08:09:00")));
        _stack.undoAction();
        // One undo takes back date and time together.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(style->time), QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    }
};

QTEST_MAIN(TestDatePanel)
#include "tst_datepanel.moc"
