// The application started on a library file that is damaged, another program's, empty or
// of a newer schema. A damaged or foreign file is named to the user at the start and kept
// byte for byte and with its rights: the library
// page does not call it empty, and a save says why it fails and writes nothing. An empty
// file and one of a newer schema are libraries as before. The library opens once a run,
// so each start runs in a process of its own: this test started again with the kind of
// file in kKindVariable.
#include "ShownLayers.h"

#include "account/ApplicationServices.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "cloud/CloudPages.h"
#include "cloud/CloudPublicScreens.h"
#include "editor/TemplatePage.h"
#include "library/CanvasServicesInstall.h"
#include "library/LibraryScreens.h"
#include "library/LocalTemplateV1Page.h"
#include "library/TemplateStore.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "shell/MainPage.h"
#include "shell/ScaledWindow.h"
#include "shell/ShellScreens.h"
#include "shell/StartupSequence.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/PageLoadView.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

const char *const kKindVariable = "VELLOMAR_TEST_LIBRARY_FILE";
// The kind of preferences file the start finds: "damaged" contents, "unreadable" at mode
// 000, a "folder" at its path; none when unset.
const char *const kPreferencesVariable = "VELLOMAR_TEST_PREFERENCES_FILE";
// The height of the display the start runs on: below 1080 pixels the page shows in a
// scaled window, from 1080 on the page is the window.
const char *const kScreenVariable = "VELLOMAR_TEST_SCREEN_HEIGHT";
constexpr qint64 kNewSetId = 1765900000900;

template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// The file's rights as stat tells them, in octal.
QString modeOf(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool sqlite3(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// "foreign-<user_version>": another program's database, which numbers its own schema.
bool foreign(const QString &kind) { return kind.startsWith(QLatin1String("foreign-")); }
// "unreadable-<kind>": a file of that kind at mode 000; "folder": a folder at the file's path.
// Neither can be opened at all.
bool unreadable(const QString &kind) { return kind.startsWith(QLatin1String("unreadable-")); }
bool unopenable(const QString &kind) { return kind == QLatin1String("folder") || unreadable(kind); }
// Kept as it is and named to the user: a damaged file, another program's database, and a
// file that cannot be opened.
bool damaged(const QString &kind)
{
    return kind == QLatin1String("half") || kind == QLatin1String("random") || foreign(kind) || unopenable(kind);
}

// A library of sets made by the application, then the kind of file the row asks for.
QString makeFile(const QString &file, const QString &kind)
{
    if (unreadable(kind))
        return makeFile(file, kind.section(QLatin1Char('-'), 1));
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(file + QStringLiteral("/inside")) ? QString() : QStringLiteral("the folder was not made");
    if (kind == QLatin1String("empty")) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) ? QString() : f.errorString();
    }
    if (foreign(kind)) {
        if (!sqlite3(file, QStringLiteral("create table notes (id integer primary key, body text); "
                                          "insert into notes (body) values ('keep me'); PRAGMA user_version = %1")
                               .arg(kind.section(QLatin1Char('-'), 1))))
            return QStringLiteral("sqlite3 could not make the other program's database");
        // Readable by all, as that program left it.
        return QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
                   ? QString()
                   : QStringLiteral("the other program's database keeps its rights");
    }
    {
        TemplateDbHelper helper(file);
        if (const Status opened = await(helper.opened()); !opened)
            return opened.error();
        for (int i = 1; i <= 60; ++i) {
            TemplateSet set = TemplateSet::create(i, QStringLiteral("Label %1").arg(i), 400, 240, i, i);
            set.templates.push_back(Template::create(i, 400, 240, i, i));
            if (const Result<int> stored = await(helper.replace(set)); !stored)
                return stored.error();
        }
    }
    // "own": the user's library as the application left it.
    if (kind == QLatin1String("own"))
        return {};
    if (kind == QLatin1String("newer"))
        return sqlite3(file, QStringLiteral("alter table table_templateSet add 'future' TEXT default ''; "
                                            "PRAGMA user_version = 4"))
                   ? QString()
                   : QStringLiteral("sqlite3 could not make the newer schema");
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return f.errorString();
    const qint64 size = f.size();
    if (kind == QLatin1String("half"))
        return f.resize(size / 2) ? QString() : f.errorString();
    QByteArray noise(size, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32 *>(noise.data()), size / 4);
    return f.write(noise) == size ? QString() : f.errorString();
}

QStringList labelTexts(const QWidget *in)
{
    QStringList out;
    if (in)
        for (const QLabel *l : in->findChildren<QLabel *>())
            if (l->isVisible())
                out << l->text();
    return out;
}

} // namespace

// Each kind of file, started in a process of its own.
class TestDamagedLibrary : public QObject {
    Q_OBJECT

private slots:
    void startOnTheFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("screenHeight");
        QTest::addColumn<QString>("preferences");
        QTest::newRow("cut to half its size") << QStringLiteral("half") << 1080 << QString();
        QTest::newRow("cut to half its size, a scaled window") << QStringLiteral("half") << 600 << QString();
        QTest::newRow("overwritten with random bytes") << QStringLiteral("random") << 1080 << QString();
        QTest::newRow("overwritten with random bytes, a scaled window") << QStringLiteral("random") << 600 << QString();
        QTest::newRow("a file of no bytes") << QStringLiteral("empty") << 1080 << QString();
        QTest::newRow("a file of a newer schema") << QStringLiteral("newer") << 1080 << QString();
        for (const int version : {0, 1, 2, 3, 7})
            QTest::newRow(qPrintable(QStringLiteral("another program's database at version %1").arg(version)))
                << QStringLiteral("foreign-%1").arg(version) << 1080 << QString();
        QTest::newRow("a folder at its path") << QStringLiteral("folder") << 1080 << QString();
        QTest::newRow("the user's own library at mode 000") << QStringLiteral("unreadable-own") << 1080 << QString();
        QTest::newRow("another program's database at mode 000") << QStringLiteral("unreadable-foreign-2") << 1080 << QString();
        // The user's library, and a preferences file the start cannot read or write.
        QTest::newRow("preferences of damaged contents") << QStringLiteral("own") << 1080 << QStringLiteral("damaged");
        QTest::newRow("preferences at mode 000") << QStringLiteral("own") << 1080 << QStringLiteral("unreadable");
        QTest::newRow("a folder at the preferences' path") << QStringLiteral("own") << 1080 << QStringLiteral("folder");
    }

    void startOnTheFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, screenHeight);
        QFETCH(QString, preferences);
        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kKindVariable), kind);
        env.insert(QString::fromLatin1(kPreferencesVariable), preferences);
        env.insert(QString::fromLatin1(kScreenVariable), QString::number(screenHeight));
        start.setProcessEnvironment(env);
        start.setProcessChannelMode(QProcess::MergedChannels);
        // Root reads a file of mode 000 all the same: its start goes without the rights that
        // pass over a file's mode, as any user's does.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if ((unreadable(kind) || preferences == QLatin1String("unreadable")) && ::geteuid() == 0) {
            QVERIFY2(!setpriv.isEmpty(), "setpriv is missing (util-linux)");
            start.start(setpriv, {QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QStringLiteral("--"),
                                  QCoreApplication::applicationFilePath()});
        } else {
            start.start(QCoreApplication::applicationFilePath(), {});
        }
        QVERIFY(start.waitForFinished(300000));
        const QString output = QString::fromUtf8(start.readAll());
        QVERIFY2(start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0, qPrintable(output));
    }
};

// One start of the application on the file of kKindVariable.
class TestStartOnFile : public QObject {
    Q_OBJECT

private slots:
    void startTellsAndKeepsTheFile()
    {
        const QString kind = qEnvironmentVariable(kKindVariable);
        const QString file = TemplateDbHelper::getDatabasePath() + QLatin1Char('/') + TemplateDbHelper::kDatabaseFileName;
        const QString made = makeFile(file, kind);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        const QByteArray before = digestOf(file);
        if (unreadable(kind))
            QVERIFY(QFile::setPermissions(file, {}));
        const QString modeBefore = modeOf(file);
        // What the start cannot read it cannot name: such a file is not looked into.
        const bool seenForeign = foreign(kind) && !unreadable(kind);
        const QString preferences = qEnvironmentVariable(kPreferencesVariable);
        const QString settings =
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
        const QByteArray settingsBytes = preferences == QLatin1String("damaged")
                                             ? QByteArray("{\"Language\": \"de\", cut off here")
                                             : QByteArray("{\"Language\": \"de\", \"LastPrinter\": \"Office\"}");
        if (!preferences.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
            if (preferences == QLatin1String("folder")) {
                QVERIFY(QDir().mkpath(settings));
            } else {
                QFile out(settings);
                QVERIFY(out.open(QIODevice::WriteOnly) && out.write(settingsBytes) == settingsBytes.size());
                out.close();
                if (preferences == QLatin1String("unreadable"))
                    QVERIFY(QFile::setPermissions(settings, {}));
            }
        }
        const QString settingsMode = preferences.isEmpty() ? QString() : modeOf(settings);

        MainPage *window = StartupSequence::run();
        QVERIFY(window && window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(ScaledWindow::hostOf(window)));
        // Told in the user's language by the window, not as a start-up problem.
        QCOMPARE(StartupSequence::startProblems, QStringList{});
        if (!preferences.isEmpty()) {
            // Said once, over the window, in the user's words; the file is kept as it was.
            const QString shownFile = QDir::toNativeSeparators(settings);
            const QString aside = settings + QStringLiteral(".unreadable");
            const QString shownAside = QDir::toNativeSeparators(aside);
            const QString toldOfSettings =
                preferences == QLatin1String("damaged")
                    ? I18n::tr(QStringLiteral("preferencesDamagedMsg"), {shownFile, shownAside})
                : preferences == QLatin1String("unreadable")
                    ? I18n::tr(QStringLiteral("preferencesUnopenableMsg"),
                               {shownFile, QString::fromLocal8Bit(std::strerror(EACCES)), shownAside})
                    : I18n::tr(QStringLiteral("preferencesNotStoredMsg"),
                               {shownFile, QString::fromLocal8Bit(std::strerror(EISDIR))});
            QTRY_VERIFY2(topDialog() && labelTexts(topDialog()).contains(toldOfSettings),
                         qPrintable(labelTexts(topDialog()).join(QLatin1Char('|'))));
            QTest::keyClick(topDialog()->panel(), Qt::Key_Return);
            QTRY_VERIFY(!topDialog());
            QTest::qWait(300);
            QVERIFY(!topDialog());
            if (preferences == QLatin1String("folder")) {
                QVERIFY(QFileInfo(settings).isDir());
            } else {
                QCOMPARE(modeOf(aside), settingsMode);
                QVERIFY(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner));
                QFile kept(aside);
                QVERIFY(kept.open(QIODevice::ReadOnly));
                QCOMPARE(kept.readAll(), settingsBytes);
            }
        }
        QCOMPARE(TemplateDbHelper::getInstance().isUnreadable(), damaged(kind));
        QCOMPARE(TemplateDbHelper::getInstance().isForeign(), seenForeign);
        const QString why = kind == QLatin1String("folder") ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                            : QString::fromLocal8Bit(std::strerror(EACCES));
        const QString told =
            unopenable(kind)
                ? I18n::tr(QStringLiteral("libraryUnopenableMsg"), {QDir::toNativeSeparators(file), why})
                : I18n::tr(seenForeign ? QStringLiteral("libraryForeignMsg") : QStringLiteral("libraryUnreadableMsg"),
                           {QDir::toNativeSeparators(file)});
        QVERIFY(told.contains(QDir::toNativeSeparators(file)));
        if (damaged(kind)) {
            QTRY_VERIFY(topDialog() && labelTexts(topDialog()).contains(told));
            // Over everything of the window, not below what the window built after it.
            QWidget *panel = topDialog()->panel();
            QWidget *host = panel->window();
            QWidget *seen = host->childAt(host->mapFromGlobal(panel->mapToGlobal(panel->rect().center())));
            QVERIFY(seen && (seen == panel || panel->isAncestorOf(seen)));
            // Enter answers as its one button does.
            QTest::keyClick(panel, Qt::Key_Return);
            QTRY_VERIFY(!topDialog());
        } else {
            QTest::qWait(300);
            QVERIFY(!topDialog() || !labelTexts(topDialog()).contains(told));
        }

        // The library page: a failure notice that names the cause, never the empty library.
        LocalTemplateV1Page *page = nullptr;
        QTRY_VERIFY(window->homePage() && (page = window->homePage()->findChild<LocalTemplateV1Page *>()));
        auto *view = page->findChild<PageLoadView *>();
        QVERIFY(view);
        const PageLoadState expected = damaged(kind)                    ? PageLoadState::fail
                                       : kind == QLatin1String("empty") ? PageLoadState::empty
                                                                        : PageLoadState::content;
        QTRY_COMPARE(view->loadState(), expected);
        const QString noTemplates = I18n::tr(QStringLiteral("localPageLoadStatusNoTemplate"));
        if (damaged(kind)) {
            QTRY_VERIFY(labelTexts(view->stateView()).contains(I18n::tr(QStringLiteral("libraryUnreadable"))));
            QVERIFY(!labelTexts(window).contains(noTemplates));
        }

        // A save of a new set: it fails and says why, and leaves no folder of the set.
        TemplateSet set = TemplateSet::create(kNewSetId, QStringLiteral("Shelf"), 400, 240, kNewSetId, kNewSetId);
        set.templates.push_back(Template::create(kNewSetId, 400, 240, kNewSetId, kNewSetId));
        EventBusExt::getDefault().fire(CreateTemplatePageEvent(std::make_shared<const TemplateSet>(set)));
        QTRY_COMPARE(window->tabCount(), 2);
        TemplatePage *tab = window->templatePage(1);
        QVERIFY(tab);
        QTest::qWait(200);
        tab->handleSaveTemplate();
        // The folder chooser shows the library page too.
        QTRY_VERIFY(topDialog());
        if (damaged(kind)) {
            QTRY_VERIFY(labelTexts(topDialog()).contains(I18n::tr(QStringLiteral("libraryUnreadable"))));
            QVERIFY(!labelTexts(topDialog()).contains(noTemplates));
        }
        // The start's requests go nowhere here: their network toasts are not the save's.
        ToastBox::dismissAll();
        QVERIFY(confirmTopDialog());
        const QString saved = I18n::tr(QStringLiteral("templateSaveSucceed"));
        const QString failed = I18n::withReason(I18n::tr(QStringLiteral("templateSaveFail")),
                                                I18n::tr(QStringLiteral("libraryUnreadable")));
        QTRY_VERIFY_WITH_TIMEOUT(toastTexts().contains(damaged(kind) ? failed : saved), 20000);
        const QString setFolder = FileUtils::root() + QLatin1Char('/') + FileUtils::getTemplateSetDirPath(kNewSetId);
        if (damaged(kind)) {
            QVERIFY(!toastTexts().contains(saved));
            QVERIFY2(!QFileInfo::exists(setFolder), qPrintable(setFolder));
            // Straight through the library too.
            const Result<int> stored = await(TemplateDbHelper::getInstance().replace(set));
            QVERIFY(!stored);
            QCOMPARE(stored.error(), TemplateDbHelper::kLibraryUnreadable);
            QCOMPARE(modeOf(file), modeBefore);
            if (unreadable(kind))
                QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
            QCOMPARE(digestOf(file), before);
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-journal")));
            QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        } else {
            const Result<std::optional<TemplateSet>> back =
                await(TemplateDbHelper::getInstance().getTemplateSetById(kNewSetId));
            QVERIFY(back && back->has_value());
        }
        ToastBox::dismissAll();
    }
};

int main(int argc, char **argv)
{
    const QString kind = qEnvironmentVariable(kKindVariable);
    if (kind.isEmpty()) {
        QCoreApplication app(argc, argv);
        TestDamagedLibrary test;
        return QTest::qExec(&test, argc, argv);
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral(".cache")).toUtf8());
    qunsetenv("XDG_DOCUMENTS_DIR");
    QFile config(home.filePath(QStringLiteral("screens.json")));
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    const int height = qEnvironmentVariableIntValue(kScreenVariable);
    config.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(height * 16 / 9)
                     .arg(height)
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    StartupSequence::applyDesignScale(argc, argv);
    VellomarApplication app(argc, argv);
    LangUtil::init(QStringLiteral("en_US"));
    TemplateUtils::installTemplateStore();
    TemplateUtils::installCanvasServices();
    ApplicationServices::install();
    LibraryScreens::install();
    CloudPages::install();
    CloudPublicScreens::install();
    ShellScreens::install();
    TestStartOnFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_damagedlibrary.moc"
