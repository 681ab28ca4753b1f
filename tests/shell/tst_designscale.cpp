// On a display 1440 pixels high the interface is laid out in design pixels: Qt sees a
// display 1080 high, and the window is the size of 0.72 of the real display.
#include "shell/InnerWidgetsBinding.h"
#include "shell/MainPage.h"
#include "shell/StartupSequence.h"

#include "model/GlobalConfig.h"

#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

class TestDesignScale : public QObject {
    Q_OBJECT

private slots:
    void windowInDesignPixels()
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->size().height(), 1080);
        QCOMPARE(screen->devicePixelRatio(), 1440.0 / 1080.0);

        MainPage *window = StartupSequence::run();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(InterfaceRatio::ratio(), 1440.0 / 1080.0);
        // 1166 by 778 design pixels: 1555 by 1037 of the display's, as 0.72 of 1440 gives.
        QCOMPARE(window->size(), QSize(1166, 778));
        QCOMPARE(window->size(), GlobalConfig::windowSize());
        const QImage shot = window->grab().toImage();
        QCOMPARE(shot.size(), QSize(1555, 1037));
        // The title bar keeps its 41 design pixels: 55 of the display's.
        QCOMPARE(qRound(41 * shot.devicePixelRatio()), 55);
        // Centred on the display.
        const QRect area = screen->availableGeometry();
        QCOMPARE(window->geometry().center().x(), area.center().x());
    }
};

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")).toUtf8());
    QFile config(home.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    config.write(R"({"screens": [{"name": "big", "x": 0, "y": 0, "width": 2560, "height": 1440,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    StartupSequence::applyDesignScale(argc, argv);
    VellomarApplication app(argc, argv);
    TestDesignScale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_designscale.moc"
