/*
 * Checks the shortcut page against its two key lists and the English table. Each list is flat,
 * with the key label at an even index and the translation key right after it, and the macOS and
 * Windows lists must agree on the translation keys. The splitting of labels into caps and the page
 * height are tested as plain functions, and at the end a real page is built and its rows are read
 * back by object name.
 */
#include "TestPaths.h"
#include "appservices/ShortcutMapPage.h"

#include "model/I18n.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>

class TestShortcutMap : public QObject {
    Q_OBJECT

private slots:
    void thirtyThreeRowsEachWithAnEnglishText()
    {
        // 33 rows of two entries each make 66.
        QCOMPARE(ShortcutMapPage::macList().size(), 66);
        QCOMPARE(ShortcutMapPage::windowsList().size(), 66);
        QFile en(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
        QVERIFY(en.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(en.readAll()).object();
        const QStringList &pairs = ShortcutMapPage::windowsList();
        // Starts at 1 and steps by 2 to visit the translation keys alone; the labels between them
        // may differ by system.
        for (int i = 1; i < pairs.size(); i += 2) {
            QVERIFY2(table.value(pairs[i]).isString(), qPrintable(pairs[i]));
            QCOMPARE(ShortcutMapPage::macList()[i], pairs[i]);
        }
        // Rows 21 and 32 share the label "Esc" but say different things.
        QCOMPARE(pairs[40], QStringLiteral("Esc"));
        // Row n starts at index 2 * (n - 1): row 21 at 40 and row 32 at 62, each with its
        // translation key one further on.
        QCOMPARE(pairs[62], QStringLiteral("Esc"));
        QVERIFY(table.value(pairs[41]).toString() != table.value(pairs[63]).toString());
        QCOMPARE(table.value(QStringLiteral("k-c-t")).toString(), QStringLiteral("Switch template"));
        QCOMPARE(table.value(QStringLiteral("ke-e1")).toString(), QStringLiteral("Excel confirm"));
    }

    void caps_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("caps");
        QTest::newRow("macOS switch") << "Option+TAB" << QStringList{"Option", "TAB"};
        QTest::newRow("Windows switch") << "Ctrl+TAB" << QStringList{"Ctrl", "TAB"};
        QTest::newRow("no plus: one cap") << "Esc" << QStringList{"Esc"};
        // Only the ASCII plus separates caps. The full-width one is a key of its own, and the
        // space before the first symbol is kept.
        QTest::newRow("full-width plus is no split") << QString::fromUtf8(" ⌘+＋") << QStringList{QString::fromUtf8(" ⌘"), QString::fromUtf8("＋")};
        QTest::newRow("delete keys") << "Ctrl+Delete/Backspace" << QStringList{"Ctrl", "Delete/Backspace"};
    }
    void caps()
    {
        QFETCH(QString, label);
        QFETCH(QStringList, caps);
        QCOMPARE(ShortcutMapPage::caps(label), caps);
    }

    void height_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("page");
        // 200 is the least height: a window of 250 still gets it, while one of 900 gets 100 less
        // than its own height.
        QTest::newRow("short window keeps 200") << 250 << 200;
        QTest::newRow("900 gives 800") << 900 << 800;
    }
    void height()
    {
        QFETCH(int, window);
        QFETCH(int, page);
        QCOMPARE(ShortcutMapPage::heightFor(window), page);
    }

    void pageShowsEveryRowOfThisSystem()
    {
        ShortcutMapPage page;
        const QList<QWidget *> rows = page.findChildren<QWidget *>(QStringLiteral("shortcutRow"));
        QCOMPARE(rows.size(), ShortcutMapPage::kRows);
        QStringList firstCaps;
        // Only labels named "keyCap" are read, so other labels in the row stay out. Index 3 is the
        // fourth row, whose label differs between the systems and so shows which list the page
        // took.
        for (QLabel *cap : rows[3]->findChildren<QLabel *>(QStringLiteral("keyCap")))
            firstCaps << cap->text();
#ifdef Q_OS_MACOS
        QCOMPARE(firstCaps, (QStringList{"Option", "TAB"}));
#else
        QCOMPARE(firstCaps, (QStringList{"Ctrl", "TAB"}));
#endif
    }
};

QTEST_MAIN(TestShortcutMap)
#include "tst_shortcutmap.moc"
