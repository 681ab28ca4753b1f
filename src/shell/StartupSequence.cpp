#include "StartupSequence.h"

#include "HelpTipManager.h"
#include "InnerWidgetsBinding.h"
#include "MainPage.h"
#include "PrintServices.h"
#include "ScaledWindow.h"

#include "account/ApplicationServices.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "appservices/SystemFontList.h"
#include "appservices/TemplateFontUtils.h"
#include "barcode/BarcodeStyles.h"
#include "canvas/EditCanvas.h"
#include "canvas/MouseCursorUtil.h"
#include "editor/TemplatePage.h"
#include "elements/ElCodeSizing.h"
#include "elements/FontRegistry.h"
#include "model/AutoSizeUtil.h"
#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/ProductBuild.h"
#include "model/ScreenUtils.h"
#include "storage/FontManager.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QDir>
#include <QDebug>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>
#include <QTimer>

#include <exception>

namespace {

std::function<void(const QString &)> &stepObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

bool gAttached = false;

// The guarded zone around one step: whatever it throws or answers as an error is
// reported and kept for the user, and the start-up goes on.
void guarded(const QString &name, const std::function<Status()> &body)
{
    StartupSequence::startupStep(name);
    QString problem;
    try {
        const Status status = body();
        if (!status.ok())
            problem = status.error();
    } catch (const std::exception &e) {
        problem = QString::fromUtf8(e.what());
    } catch (...) {
        problem = QStringLiteral("unknown error");
    }
    if (problem.isEmpty())
        return;
    kLog(name + QStringLiteral(" failed: ") + problem);
    Application::uploadedLabelClient(problem, name);
    StartupSequence::startProblems << problem;
}

void guardedVoid(const QString &name, const std::function<void()> &body)
{
    guarded(name, [&body] {
        body();
        return Status{};
    });
}

#if defined(Q_OS_WIN)
bool isOpenDll(const QString &name)
{
    QLibrary library(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    if (library.load())
        return true;
    qInfo().noquote() << QStringLiteral("Not Found ") + name + QStringLiteral(" e = ") + library.errorString();
    return false;
}
#endif

void checkoutDllFile()
{
#if defined(Q_OS_WIN)
    for (const QString &name : {QStringLiteral("sqlite3.dll")})
        if (!isOpenDll(name)) {
            StartupSequence::dllMissing = true;
            StartupSequence::missingDllName = name;
            return;
        }
#endif
}

} // namespace

// ---- the one-time set-up ----

void StartupSequence::setStepObserver(std::function<void(const QString &step)> observer)
{
    stepObserver() = std::move(observer);
}

void StartupSequence::startupStep(const QString &name)
{
    if (stepObserver())
        stepObserver()(name);
}

namespace {
std::function<void()> &shareCodesInit()
{
    static std::function<void()> init;
    return init;
}
} // namespace

void StartupSequence::onAttachContext()
{
    if (gAttached)
        return;
    isRelease = isProductBuild();
    gAttached = true;
    if (isRelease)
        setLogEnabled(false);
    Application::installErrorReporting();
    installPrintEnvironment();

    guardedVoid(QStringLiteral("ScreenUtils.init"), [] {
        const QScreen *screen = QGuiApplication::primaryScreen();
        ScreenUtils::init(screen ? screen->devicePixelRatio() : 1.0);
    });
    guarded(QStringLiteral("FileUtils.init"), [] {
        const Result<QString> root = FileUtils::init();
        return root.ok() ? Status{} : Status(Error{root.error()});
    });
#if defined(Q_OS_WIN)
    guardedVoid(QStringLiteral("_checkoutDllFile"), checkoutDllFile);
    guardedVoid(QStringLiteral("initWinDbPath"), [] { TemplateDbHelper::initWinDbPath(); });
#else
    checkoutDllFile();
#endif
    guarded(QStringLiteral("SpUtils.init"), [] {
        const Status status = SpUtils::init();
        // A file the store could not read or cannot write is told by the main window, in
        // the user's language.
        if (SpUtils::startProblem()) {
            kLog(status.error());
            return Status{};
        }
        return status;
    });
    guardedVoid(QStringLiteral("_setThemeColors"), [] {
        if (const std::optional<QString> stored = SpUtils::getThemeColor(); stored && !stored->isEmpty())
            if (!ThemeModelColors::initFromStored(*stored))
                kLog(QStringLiteral("unreadable ThemeColor ") + *stored);
    });
    guardedVoid(QStringLiteral("_trackAppStartUp"), [] {
        Application::trackAppStartUp();
        ApplicationServices::installServiceEnvironment();
    });
    guardedVoid(QStringLiteral("_checkStartAppUpgrade"), [] { checkUpgradeOnStart = true; });
    guardedVoid(QStringLiteral("getDevUserInfo"), [] { Application::getDevUserInfo(); });
    guardedVoid(QStringLiteral("_initLogin"), [] { Application::initLogin(); });
    guardedVoid(QStringLiteral("ShareCodeManager.init"), [] {
        if (shareCodesInit())
            shareCodesInit()();
    });
    guardedVoid(QStringLiteral("_getExcelPaths"), [] {
        if (const std::optional<QStringList> paths = SpUtils::getExcelPaths())
            Application::excelPaths << *paths;
    });
    guardedVoid(QStringLiteral("_getBackupsMd5List"), [] {
        if (const std::optional<QStringList> digests = SpUtils::getBackupsMd5List())
            Application::backupsMd5List << *digests;
    });
    guardedVoid(QStringLiteral("getLocalConfig"), [] { getLocalConfig(); });
    guardedVoid(QStringLiteral("MouseCursorUtil.init"), [] { MouseCursorUtil::init(); });
    guardedVoid(QStringLiteral("_initAppSpParams"), [] {
        // A vendor of its own in the built-in configuration has already turned it off.
        Application::showChangeVendor = Application::showChangeVendor && SpUtils::getShowChangeVendor();
        GlobalConfig::globalPrintMode = SpUtils::getGlobalPrintMode();
    });
}

void StartupSequence::getLocalConfig()
{
    VendorPConfig &configuration = Application::configuration;
    Application::configLoaded = false;
    if (const std::optional<QString> stored = SpUtils::getMineConfig()) {
        Result<VendorPConfig> config = Application::loadStartConfig();
        if (!config) {
            kLog(config.error());
            return;
        }
        configuration = std::move(config).value();
        if (configuration.banner)
            for (NavImageEntity &picture : *configuration.banner)
                picture.getDownFile();
        if (configuration.localLogo)
            configuration.localLogo->getDownFile();
        return;
    }
    Result<VendorPConfig> builtIn = VendorPConfig::builtIn();
    if (!builtIn) {
        // An empty list leaves the initial configuration in force.
        kLog(builtIn.error());
        return;
    }
    configuration = std::move(builtIn).value();
    if (configuration.vendorId && *configuration.vendorId != Application::kDefaultVendorId) {
        Application::showChangeVendor = false;
        SpUtils::saveShowChangeVendor();
    }
}

// ---- the application object ----

VellomarApplication::VellomarApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Vellomar+"));
    setOrganizationName(QStringLiteral("Kestrova"));
}

bool VellomarApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        qWarning().noquote() << text;
        Application::uploadedLabelClient(text, receiver ? QString::fromLatin1(receiver->metaObject()->className())
                                                        : QString());
        toast(text, -1);
    } catch (...) {
        Application::uploadedLabelClient(QStringLiteral("unknown error"), QString());
        toast(QStringLiteral("unknown error"), -1);
    }
    return false;
}

// ---- the start-up body ----

namespace {
std::function<void()> &backupsInit()
{
    static std::function<void()> init;
    return init;
}
} // namespace

void StartupSequence::setBackupsInit(std::function<void()> init) { backupsInit() = std::move(init); }
void StartupSequence::setShareCodesInit(std::function<void()> init) { shareCodesInit() = std::move(init); }

void StartupSequence::applyDesignScale(int &argc, char **argv)
{
    // Qt takes its scale factor only before the application object exists, so a short-
    // lived one reads the primary display first.
    double height = 0;
    {
        QGuiApplication probe(argc, argv);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            height = screen->size().height();
    }
    // Below 1 Qt 6.4 leaves widgets unpainted: a display under 1080 pixels gets a scaled
    // window instead (ScaledWindow, once the ratio is known).
    const double factor = height / InterfaceRatio::kDesignHeight;
    if (factor > 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(factor, 'g', 15));
}

MainPage *StartupSequence::run()
{
    guardedVoid(QStringLiteral("InnerWidgetsBinding.ensureInitialized"), [] { InnerWidgetsBinding::ensureInitialized(); });
    guardedVoid(QStringLiteral("onAttachContext"), [] { onAttachContext(); });
    guardedVoid(QStringLiteral("LangUtil.init"), [] { LangUtil::init(); });
    guarded(QStringLiteral("TemplateDbHelper.getInstance"), [] {
        TemplateDbHelper &db = TemplateDbHelper::getInstance();
        CanvasLibrary::updateOpenTime = [&db](qint64 setId, qint64 ms) { return db.updateById(setId, ms); };
        // The mark of a set opened for the first time; a failure leaves only the mark.
        CanvasLibrary::updateTemplates = [&db](const TemplateSet &set) {
            db.updateTemplates(set).then(qApp, [](const Result<int> &n) {
                if (!n)
                    kLog(QStringLiteral("new mark not cleared: ") + n.error() + QStringLiteral(" ") + n.reason());
            });
        };
        QFuture<Status> opened = db.opened();
        opened.waitForFinished();
        // A library file that cannot be read is kept as it is, and the main window tells
        // the user so in the user's language.
        if (db.isUnreadable()) {
            kLog(opened.result().error());
            return Status{};
        }
        return opened.result();
    });
    guarded(QStringLiteral("AutoSizeUtil.initWindow"), [] { return InterfaceRatio::initWindow(); });
    guardedVoid(QStringLiteral("BackupsFile.init"), [] {
        if (backupsInit())
            backupsInit()();
        kLog(QStringLiteral("backups: ") + FileUtils::backupsFolder());
    });
    guardedVoid(QStringLiteral("FontManager.init"), [] {
        FontManager::instance().setSystemFontLoader(SystemFontList::load);
        FontRegistry::initFontManager();
        installBarcodeLoadRepairs();
        ElData::setCodeFitRepair([](ElData &e) { ElCodeSizing::fitCode(e); });
        TemplatePage::setUnsupportedFontCheck([](const std::vector<ElDataPtr> &elements) {
            return TemplateUtils::findElDataUnsupportedFontAndReplace2Default(elements);
        });
    });

    startupStep(QStringLiteral("MyApp"));
    auto *window = new MainPage;
    installPrintDialogEntry(window);
    // The panels ask for tips as soon as a template opens; the tips file is small.
    if (const Status tips = HelpTipManager::instance().init(); !tips.ok())
        kLog(QStringLiteral("help tips: ") + tips.error());
    startupStep(QStringLiteral("runApp"));
    kLog(QStringLiteral("view physical size ") + QString::number(AutoSizeUtil::screenSize().width()) +
         QLatin1Char('x') + QString::number(AutoSizeUtil::screenSize().height()));

    guardedVoid(QStringLiteral("windowReady"), [window] {
        const QSize size = GlobalConfig::windowSize();
        window->setMinimumSize(size);
        window->resize(size);
        window->setWindowTitle(QStringLiteral("Vellomar+"));
        QWidget *shown = window;
        // Below 1080 display pixels the page keeps its design size, drawn scaled down.
        if (const double ratio = InterfaceRatio::ratio(); ratio < 1) {
            auto *host = new ScaledWindow(window, ratio);
            host->setMinimumSize(host->windowSizeFor(size));
            host->resize(host->windowSizeFor(size));
            shown = host;
        }
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            shown->move(area.x() + (area.width() - shown->width()) / 2, area.y() + (area.height() - shown->height()) / 2);
        }
        shown->show();
    });
    // After the first frame, so that the messages show over the finished window.
    QStringList problems = startProblems;
    if (const std::optional<QString> refused = FileUtils::refusedDataFolder())
        problems << I18n::tr(QStringLiteral("dataFolderOfAnotherUser"),
                             {*refused, QDir::toNativeSeparators(FileUtils::root())});
    QTimer::singleShot(0, window, [problems] {
        for (const QString &p : problems)
            toast(p, -1);
    });
    return window;
}
