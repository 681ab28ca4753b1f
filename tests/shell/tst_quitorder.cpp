// A quit with something open over an editor tab, in the order the application ends: its
// event loop has returned, then the window is deleted, then the application object. Each
// case runs in a process of its own, since the application object goes with it.
#include "MainWindowKit.h"
#include "account/ApplicationServices.h"
#include "appservices/LangUtil.h"
#include "canvas/CanvasServices.h"
#include "editor/TemplatePage.h"
#include "model/events/Events.h"
#include "panels/Glyphs.h"
#include "print/PrintPage.h"
#include "shell/MainPage.h"
#include "shell/MainTitleBar.h"
#include "shell/StartupSequence.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

constexpr qint64 kSetId = 1765950001000;
const char kChildSwitch[] = "--quit-with";

// Opens what the case names over the editor tab, keeps every result that is still to come,
// and quits as the user does. False when the case could not be set up.
bool openAndQuit(MainPage *window, const QString &what, QList<QFuture<QVariant>> &results)
{
    TemplatePage *page = openTemplateTab(window, kSetId);
    if (!page)
        return false;
    if (what == QLatin1String("print preview")) {
        QTest::mouseClick(page->toolbarButton(QStringLiteral("print")), Qt::LeftButton);
    } else if (what == QLatin1String("close question")) {
        EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(kSetId, true));
        settle();
        QTest::mouseClick(window->titleBar()->tabItems().at(1)->pageTitle()->closeButton(), Qt::LeftButton);
    } else if (what == QLatin1String("spreadsheet dialog")) {
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::excel, kSetId));
    } else if (what == QLatin1String("drop-down list")) {
        DropDownButton *list = nullptr;
        for (DropDownButton *b : page->findChildren<DropDownButton *>())
            if (b->isVisible() && b->isEnabled())
                list = b;
        if (!list)
            return false;
        list->open();
        settle();
        if (!list->isOpen())
            return false;
    }
    settle();
    const bool dialog = what != QLatin1String("drop-down list");
    if (dialog && !QTest::qWaitFor([&] { return !DialogLayer::openDialogs(window).isEmpty(); }))
        return false;
    for (DialogLayer *d : DialogLayer::openDialogs(window))
        results << d->completion();
    // The quit: the window's close, and its question answered with Quit when it asks.
    window->close();
    settle();
    if (window->quitDialogShowing())
        DialogLayer::openDialogs(window).constLast()->close(QVariant(true));
    return true;
}

// The child: the application's own order of ending. Exit status 3 when a result of what was
// open was still untold once the window had gone.
int quitWith(int argc, char **argv, const QString &what)
{
    VellomarApplication app(argc, argv);
    if (!SpUtils::init(QDir::homePath()).ok())
        return 2;
    ApplicationServices::install();
    LangUtil::init(QStringLiteral("en_US"));
    TemplatePage::setSavedRowLookup([](qint64) { return QtFuture::makeReadyFuture(true); });
    auto *window = new MainPage;
    window->resize(1166, 778);
    window->show();
    installPrintDialog(window);
    QList<QFuture<QVariant>> results;
    const auto shown = CanvasServices::showPrintPage;
    CanvasServices::showPrintPage = [&results, shown](QWidget *context, TemplateSet &set, int page) {
        QFuture<QVariant> done = shown(context, set, page);
        results << done;
        return done;
    };
    bool opened = false;
    QTimer::singleShot(0, window, [&] {
        opened = openAndQuit(window, what, results);
        if (!opened)
            QCoreApplication::exit(2);
    });
    const int code = VellomarApplication::exec();
    (void)SpUtils::flush();
    delete window;
    if (!opened)
        return 2;
    for (const QFuture<QVariant> &result : results)
        if (!result.isFinished())
            return 3;
    return code;
}

} // namespace

class TestQuitOrder : public QObject {
    Q_OBJECT

private slots:
    void quitWithSomethingOpen_data()
    {
        QTest::addColumn<QString>("what");
        for (const char *what : {"print preview", "close question", "spreadsheet dialog", "drop-down list"})
            QTest::newRow(what) << QString::fromLatin1(what);
    }

    // Exits 0, every result told while the window and the application were there, and no
    // assertion or sanitizer report on the way out.
    void quitWithSomethingOpen()
    {
        QFETCH(QString, what);
        // A home of its own: the child opens the library and the preferences there.
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kChildSwitch), what});
        QVERIFY(child.waitForFinished(120000));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QVERIFY2(child.exitCode() != 3, "a result was still untold when the window had gone");
        QVERIFY2(child.exitCode() == 0, qPrintable(QStringLiteral("exit %1: %2").arg(child.exitCode()).arg(errors)));
        for (const char *report : {"ASSERT", "runtime error:", "AddressSanitizer", "LeakSanitizer"})
            QVERIFY2(!errors.contains(QLatin1String(report)), qPrintable(errors));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildSwitch) == 0)
        return quitWith(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestQuitOrder test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quitorder.moc"
