/*
 * Builds the home page and its left menu in several languages and checks them by measuring titles
 * and by grabbing a picture of the page. The two tests share the preference store and the global
 * Application::configuration. Both write the language preference before calling LangUtil::init and
 * create their widgets last, so a round shows its own language. Each test also sets the
 * configuration it needs, so neither relies on what the other left behind.
 */
#include "TestPaths.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "shell/HomeLeftSide.h"
#include "shell/HomePage.h"
#include "shell/HomeRightSide.h"

#include "model/GlobalConfig.h"
#include "storage/SpUtils.h"
#include "ui/ThemeModelColors.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Pictures of the home page for a look by eye (saved to the temporary folder), with the
// checks a picture can make by itself: the highlighted entry in the primary colour, and
// every entry's title inside the menu column.
class TestHomeShot : public QObject {
    Q_OBJECT

    QTemporaryDir _prefs;

    // Scans row by row and stops at the first pixel whose red, green and blue each differ from the
    // wanted colour by less than 24. For a channel of 100, the values 77 to 123 pass. Alpha is not
    // compared, and an empty area gives false.
    static bool hasColourNear(const QImage &image, const QRect &area, const QColor &colour)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - colour.red()) < 24 && qAbs(c.green() - colour.green()) < 24
                    && qAbs(c.blue() - colour.blue()) < 24)
                    return true;
            }
        return false;
    }

private slots:
    // The store lies in a temporary folder, so the languages written by the tests do not reach the
    // user's own preferences.
    void initTestCase() { QVERIFY(SpUtils::init(_prefs.path()).ok()); }

    // Every entry's title is whole at the menu's size, in every language.
    void titlesFitInEveryLanguage()
    {
        // The menu is measured with a shop and a tutorial configured; the count of eight entries
        // below belongs to this configuration.
        Application::configuration = VendorPConfig::builtIn().value();
        Application::configuration.mall = QStringLiteral("https://shop.example.com");
        Application::configuration.tutorials =
            std::vector<TextPair>{{QStringLiteral("en"), QStringLiteral("https://learn.example.com")}};
        for (const auto &entry : LangUtil::localeTable()) {
            SpUtils::Prefs::setString(SpKeys::language, entry.code);
            LangUtil::init(QStringLiteral("en_US"));
            HomeLeftSide menu({});
            menu.resize(HomeLeftSide::kWidth, 700);
            QCOMPARE(menu.items().size(), qsizetype(8));
            for (HomeMenuItem *item : menu.items()) {
                const QFont f = item->titleFont();
                QVERIFY2(f.pixelSize() >= HomeMenuItem::kMinTitlePx, qPrintable(entry.code));
                const QStringList lines = item->titleLines();
                QVERIFY(lines.size() <= 2);
                // Wrapping may drop the space at a break, so spaces are removed on both sides:
                // "Recent use" cut into "Recent" and "use" gives "Recentuse" twice. Any other lost
                // letter, as from an ellipsis, makes the two differ.
                QVERIFY2(lines.join(QString()).remove(' ') == item->titleText().remove(' '),
                         qPrintable(entry.code + ": " + lines.join('|')));
                for (const QString &line : lines)
                    QVERIFY(QFontMetricsF(f).horizontalAdvance(line) <= item->titleRoom());
                QVERIFY(QFontMetricsF(f).height() * lines.size() <= HomeMenuItem::kHeight - 8);
            }
        }
    }

    void shot_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("links");
        QTest::newRow("English, built-in configuration") << "en" << false;
        QTest::newRow("German, vendor links") << "de" << true;
        QTest::newRow("Simplified Chinese, vendor links") << "zh_CN" << true;
        QTest::newRow("Spanish, vendor links") << "es" << true;
        QTest::newRow("Thai, vendor links") << "th" << true;
    }

    void shot()
    {
        QFETCH(QString, lang);
        QFETCH(bool, links);
        SpUtils::Prefs::setString(SpKeys::language, lang);
        LangUtil::init(QStringLiteral("en_US"));
        Application::configuration = VendorPConfig::builtIn().value();
        // The row without links keeps the built-in configuration, so its picture shows the page as
        // it starts.
        if (links) {
            Application::configuration.mall = QStringLiteral("https://shop.example.com");
            Application::configuration.homeWebsite = QStringLiteral("https://www.example.com");
            Application::configuration.appLink = QStringLiteral("https://app.example.com/get");
            Application::configuration.tutorials =
                std::vector<TextPair>{{QStringLiteral("en"), QStringLiteral("https://learn.example.com")}};
        }
        QWidget window;
        window.resize(GlobalConfig::windowSize());
        // The page is a child of the window on the stack and is deleted with it.
        auto *home = new HomePage(&window);
        home->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (links) {
            QTest::mouseClick(home->leftSide()->item(QStringLiteral("home.latestUse")), Qt::LeftButton);
            EventBusExt::getDefault().fire(DisplayDownloadAppQRCode(true));
            QTRY_VERIFY(home->qrBox());
        }
        // Gives pending layout and painting a moment before the page is grabbed.
        QTest::qWait(50);
        const QImage image = home->grab().toImage();
        const QString name = QStringLiteral("vellomar-home-%1.png").arg(lang);
        QVERIFY(image.save(testShotPath(name)));

        HomeLeftSide *menu = home->leftSide();
        for (HomeMenuItem *item : menu->items()) {
            // The entry's place in the page's coordinates. QRect::right() is x + width - 1, so an
            // entry that ends exactly at the column's edge still passes the check below.
            const QRect box(item->mapTo(home, QPoint(0, 0)), item->size());
            QVERIFY2(box.right() < HomeLeftSide::kWidth, qPrintable(item->titleKey()));
            // Entries that are not highlighted are not searched for the colour.
            if (item->isHighlighted())
                QVERIFY(hasColourNear(image, box, ThemeModelColors::primary_blue_black));
        }
    }
};

QTEST_MAIN(TestHomeShot)
#include "tst_homeshot.moc"
