/*
 * Checks how the tip table is read into one list per language, how a tip is picked for the current
 * language and held for a while, and how the edit menu panel shows it. The tests share one
 * HelpTipManager, so init() empties it, sets English and gives it a clock that moves only through
 * later(). A test then loads its own small table, asks for a tip and moves the clock on. The panel
 * reaches the same manager through a source function that must be set before a page is built and
 * cleared at the end.
 */
#include "appservices/LangUtil.h"
#include "shell/HelpTipManager.h"

#include "model/TemplateSet.h"
#include "panels/EditMenuPage.h"
#include "ui/TextIcon.h"

#include <QPushButton>
#include <QTest>

namespace {

// 13 cells: the given ones first, the rest empty.
QByteArray row(const QStringList &cells)
{
    // Cells are joined as they stand, so a cell holding a comma must bring its own quotes.
    QStringList all = cells;
    while (all.size() < 13)
        all << QString();
    return all.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

} // namespace

class TestHelpTips : public QObject {
    Q_OBJECT

    QDateTime _now = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    HelpTipManager &tips() { return HelpTipManager::instance(); }

    // The clock given to the manager reads _now at each call, so moving _now is enough and no
    // second setClock() is needed.
    void later(int seconds) { _now = _now.addSecs(seconds); }

private slots:
    void init()
    {
        tips().setClock([this] { return _now; });
        tips().reset();
        LangUtil::currentLang = QStringLiteral("en");
    }

    // The clock function captures this test object, while the manager is a shared instance; it
    // must not keep the function once the object is gone.
    void cleanupTestCase() { tips().setClock({}); }

    void readingTheTable()
    {
        QByteArray csv;
        csv += row({"a", "b"});
        csv += "single cell row\r\n";
        csv += "\r\n";
        // The empty first cell adds nothing to zh_CN, the quotes keep the comma inside one English
        // tip, and ko-1 stands at index 11, the Korean column.
        csv += row({"", "\"Press [Ctrl+S], then wait\"", "", "", "", "", "", "", "", "", "", "ko-1", ""});
        csv += "short,row\r\n";
        QVERIFY(tips().load(csv).ok());
        // The row of one cell and the blank row leave no trace, while "short,row" counts although
        // it has two cells instead of 13.
        QCOMPARE(tips().tips().value("zh_CN"), (QStringList{"a", "short"}));
        QCOMPARE(tips().tips().value("en"), (QStringList{"b", "Press [Ctrl+S], then wait", "row"}));
        QCOMPARE(tips().tips().value("ko"), QStringList{"ko-1"});
        for (const QString &lang : HelpTipManager::columnLanguages()) {
            if (lang != "zh_CN" && lang != "en" && lang != "ko")
                QVERIFY2(tips().tips().value(lang).isEmpty(), qPrintable(lang));
        }
        // A language without tips still has its entry, with an empty list.
        QCOMPARE(tips().tips().size(), 13);
        QCOMPARE(HelpTipManager::columnLanguages().mid(3, 3), (QStringList{"de", "ru", "pl"}));
        QCOMPARE(HelpTipManager::columnLanguages().last(), QStringLiteral("it"));
    }

    void brokenTableIsAnError()
    {
        // An unclosed quote and bytes that are not UTF-8 both fail the load, and no tip can be had
        // afterwards.
        QVERIFY(!tips().load("\"unclosed,b\r\n").ok());
        QVERIFY(!tips().load(QByteArray("a,\xff\xfe\r\n")).ok());
        QCOMPARE(tips().getNextTip(false), std::nullopt);
    }

    void packagedTableServesEveryLanguage()
    {
        QVERIFY(tips().init().ok());
        for (const QString &lang : HelpTipManager::columnLanguages()) {
            const QStringList list = tips().tips().value(lang);
            // Two is the least that helps: a language with a single tip gets none, as the Korean
            // row of languageChoice shows.
            QVERIFY2(list.size() >= 2, qPrintable(lang));
            for (const QString &tip : list)
                QVERIFY2(tip.count('[') == tip.count(']'), qPrintable(tip));
        }
    }

    void tipRepeatsForTenSeconds()
    {
        QVERIFY(tips().load(row({"", "one"}) + row({"", "two"}) + row({"", "three"})).ok());
        const std::optional<QString> first = tips().getNextTip(false);
        QVERIFY(first);
        later(3);
        QCOMPARE(tips().getNextTip(false), first);
        // Asking must not restart the time. If the call at 3 s or 9 s did, the one at 12 s would
        // come only 3 s later and still give the first tip.
        later(6); // 9 s after the pick
        QCOMPARE(tips().getNextTip(false), first);
        later(3); // 12 s
        const std::optional<QString> second = tips().getNextTip(false);
        QVERIFY(second && *second != *first);
        later(1);
        QCOMPARE(tips().getNextTip(false), second);
    }

    void forceGivesAnotherTipAtOnce()
    {
        QVERIFY(tips().load(row({"", "one"}) + row({"", "two"})).ok());
        std::optional<QString> shown = tips().getNextTip(false);
        // With two texts a repeat could be missed by luck in one round, so twenty are run. The
        // forced tip also becomes the held one, which the unforced call confirms.
        for (int i = 0; i < 20; ++i) {
            const std::optional<QString> next = tips().getNextTip(true);
            QVERIFY(next && *next != *shown);
            QCOMPARE(tips().getNextTip(false), next);
            shown = next;
        }
    }

    void languageChoice_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("expected"); // the list the tip comes from; empty: none
        const QByteArray table = row({"zh-1", "en-1", "", "de-1", "", "", "", "", "", "", "", "ko-1"})
            + row({"zh-2", "en-2", "", "de-2"});
        QTest::newRow("Norwegian gets English") << "nb" << QStringList{"en-1", "en-2"};
        QTest::newRow("German gets German") << "de" << QStringList{"de-1", "de-2"};
        QTest::newRow("one Korean tip: none, no English fallback") << "ko" << QStringList{};
        QTest::newRow("no Thai tips: none") << "th" << QStringList{};
        QTest::newRow("English") << "en" << QStringList{"en-1", "en-2"};
        QTest::newRow("Simplified Chinese") << "zh_CN" << QStringList{"zh-1", "zh-2"};
    }

    void languageChoice()
    {
        QFETCH(QString, lang);
        QFETCH(QStringList, expected);
        QVERIFY(tips().load(row({"zh-1", "en-1", "", "de-1", "", "", "", "", "", "", "", "ko-1"})
                            + row({"zh-2", "en-2", "", "de-2"}))
                    .ok());
        // The language is set after the load, so the choice has to be made when the tip is asked
        // for.
        LangUtil::currentLang = lang;
        const std::optional<QString> tip = tips().getNextTip(true);
        if (expected.isEmpty())
            QCOMPARE(tip, std::nullopt);
        else
            QVERIFY(tip && expected.contains(*tip));
    }

    void listOfOneTextRepeatedEnds()
    {
        // Both texts are equal, so a search for a different one can never succeed; it has to end
        // and give the same text again.
        QVERIFY(tips().load(row({"", "same"}) + row({"", "same"})).ok());
        QCOMPARE(tips().getNextTip(false), std::optional<QString>("same"));
        QCOMPARE(tips().getNextTip(true), std::optional<QString>("same"));
    }

    void panelShowsTheTipAndTheNextButton()
    {
        // The holder keeps a bare pointer to this set, so the set is declared first and outlives
        // the pages below.
        TemplateSet set = TemplateSet::create(11, QStringLiteral("t"), 400, 240, 1, 1);
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = std::make_shared<QList<ElDataPtr>>();
        holder->allElements = std::make_shared<std::vector<ElDataPtr>>();
        holder->templateSet = &set;
        holder->refresh = [] {};

        // Before the table is read the panel shows the fixed hint.
        EditMenuPage::setHelpTipSource([this](bool force) { return tips().getNextTip(force); });
        {
            // init() emptied the manager, so the source gives no tip: there is no HelpTipText, but
            // the button is already there.
            EditMenuPage empty;
            empty.setHolder(holder);
            QVERIFY(!empty.findChild<HelpTipText *>());
            QVERIFY(empty.findChild<QPushButton *>(QStringLiteral("nextTip")));
        }

        QVERIFY(tips().load(row({"", "Press [Ctrl+S] to save"}) + row({"", "Press [Ctrl+P] to print"})).ok());
        EditMenuPage page;
        page.setHolder(holder);
        page.show();
        QCOMPARE(page.shown(), EditMenuPage::Shown::hint);
        auto *text = page.findChild<HelpTipText *>();
        QVERIFY(text);
        const QString first = text->sourceText();
        // Either tip may come first, so the text is compared with what the manager last gave, not
        // with a fixed string.
        QCOMPARE(std::optional<QString>(first), tips().lastTip());

        auto *next = page.findChild<QPushButton *>(QStringLiteral("nextTip"));
        QVERIFY(next);
        QTest::mouseClick(next, Qt::LeftButton);
        // Waits until one text widget is left, so that findChild() below cannot return the
        // replaced one.
        QTRY_VERIFY(page.findChildren<HelpTipText *>().size() == 1);
        const QString second = page.findChild<HelpTipText *>()->sourceText();
        QVERIFY(second != first);
        QCOMPARE(std::optional<QString>(second), tips().lastTip());
        // The source function captures this object and is set for the whole class, so it is taken
        // out again.
        EditMenuPage::setHelpTipSource({});
    }
};

QTEST_MAIN(TestHelpTips)
#include "tst_helptips.moc"
