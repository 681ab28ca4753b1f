// The real start-up in a fresh home folder: what it makes, and in which order.
#include "FreshHome.h"

#include "appservices/Application.h"
#include "shell/MainPage.h"
#include "shell/StartupSequence.h"

#include "model/GlobalConfig.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Toast.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QTemporaryDir *gHome = nullptr;

QString documents() { return gHome->filePath(QStringLiteral("Documents")); }
QString templatesFolder() { return documents() + QStringLiteral("/Kestrova/tempaltes"); }
QString databaseFile()
{
    return gHome->filePath(QStringLiteral(".local/share/Kestrova/Vellomar+/")) + TemplateDbHelper::kDatabaseFileName;
}

struct Snapshot {
    QString step;
    bool templates = false;
    bool database = false;
    bool preferences = false;
    bool window = false;
    bool shown = false;
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void runsInOrder();
    void secondAttachDoesNothing();

private:
    QList<Snapshot> _steps;
};

void TestStartup::runsInOrder()
{
    QVERIFY(!QFileInfo::exists(documents()));
    StartupSequence::setStepObserver([this](const QString &step) {
        Snapshot s;
        s.step = step;
        s.templates = QFileInfo(templatesFolder()).isDir();
        s.database = QFileInfo::exists(databaseFile());
        s.preferences = SpUtils::isReady();
        s.window = MainPage::instance() != nullptr;
        s.shown = s.window && MainPage::instance()->isVisible();
        _steps << s;
    });
    // The share-code history is read from the preferences, once, before the lists.
    std::optional<QStringList> shareHistory;
    int shareLoads = 0;
    StartupSequence::setShareCodesInit([&] {
        ++shareLoads;
        shareHistory = SpUtils::getShareList();
    });
    MainPage *window = StartupSequence::run();
    QVERIFY(window);
    QCOMPARE(shareLoads, 1);
    QVERIFY(!shareHistory); // nothing shared yet on a fresh installation

    QStringList names;
    for (const Snapshot &s : _steps)
        names << s.step;
    const QStringList expected{
        "InnerWidgetsBinding.ensureInitialized", "onAttachContext", "ScreenUtils.init", "FileUtils.init",
        "SpUtils.init", "_setThemeColors", "_trackAppStartUp", "_checkStartAppUpgrade", "getDevUserInfo",
        "_initLogin", "ShareCodeManager.init", "_getExcelPaths", "_getBackupsMd5List", "getLocalConfig",
        "MouseCursorUtil.init", "_initAppSpParams",
        "LangUtil.init", "TemplateDbHelper.getInstance", "AutoSizeUtil.initWindow", "BackupsFile.init",
        "FontManager.init", "MyApp", "runApp", "windowReady"};
    QCOMPARE(names, expected);
    auto at = [this](const QString &step) {
        for (const Snapshot &s : _steps)
            if (s.step == step)
                return s;
        return Snapshot{};
    };
    // The data folder comes with FileUtils, before the preferences.
    QVERIFY(!at("FileUtils.init").templates);
    QVERIFY(at("SpUtils.init").templates);
    QVERIFY(!at("SpUtils.init").preferences);
    QVERIFY(at("_setThemeColors").preferences);
    QVERIFY(at("ShareCodeManager.init").preferences);
    // The database is made by its own step, after the language.
    QVERIFY(!at("TemplateDbHelper.getInstance").database);
    QVERIFY(at("AutoSizeUtil.initWindow").database);
    // The window is built last and shown by the window-ready step.
    QVERIFY(!at("FontManager.init").window);
    QVERIFY(at("windowReady").window);
    QVERIFY(!at("windowReady").shown);
    QVERIFY(window->isVisible());
    QCOMPARE(StartupSequence::startProblems, QStringList{});

    // The database holds its three tables, read by the sqlite3 tool.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {databaseFile(), QStringLiteral(".tables")});
    QVERIFY(sqlite.waitForFinished(10000));
    const QString tables = QString::fromUtf8(sqlite.readAllStandardOutput());
    for (const char *table : {"table_templateSet", "table_templateSet_share", "table_print_log"})
        QVERIFY2(tables.contains(QLatin1String(table)), qPrintable(tables));

    // The window: frameless, titled, its size also its minimum, centred, the home tab only.
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->windowTitle(), QStringLiteral("Vellomar+"));
    QCOMPARE(window->size(), GlobalConfig::windowSize());
    QCOMPARE(window->minimumSize(), GlobalConfig::windowSize());
    QCOMPARE(window->tabCount(), 1);
    QCOMPARE(toastContext(), window);
    // Print mode and change-vendor default on a first start.
    QCOMPARE(GlobalConfig::globalPrintMode, PrintMode::Picture);
    QVERIFY(Application::showChangeVendor);
    QVERIFY(StartupSequence::checkUpgradeOnStart);
    QVERIFY(!StartupSequence::dllMissing);
    QVERIFY(Application::configuration.vendorId.has_value());
}

void TestStartup::secondAttachDoesNothing()
{
    _steps.clear();
    const auto vendor = Application::configuration.vendorId;
    StartupSequence::onAttachContext();
    QVERIFY(_steps.isEmpty());
    QCOMPARE(Application::configuration.vendorId, vendor);
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    gHome = &home;
    useFreshHome(home);
    VellomarApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
