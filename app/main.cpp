#include "account/AccountPages.h"
#include "account/ApplicationServices.h"
#include "account/SettingPage.h"
#include "cloud/CloudPages.h"
#include "cloud/CloudPublicScreens.h"
#include "library/BackupsFile.h"
#include "library/BackupsPage.h"
#include "library/CanvasServicesInstall.h"
#include "library/LibraryScreens.h"
#include "library/TemplateStore.h"
#include "shell/MainPage.h"
#include "shell/ShellScreens.h"
#include "shell/StartupSequence.h"

#include "storage/SpUtils.h"

#include <QDebug>
#include <QGuiApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    StartupSequence::applyDesignScale(argc, argv);
    VellomarApplication app(argc, argv);
    // The window and the task bar show the icon of the desktop entry.
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vellomar-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName(QStringLiteral("vellomar"));
    // Large and spreadsheet-bound sets keep their elements in the set's template file.
    TemplateUtils::installTemplateStore();
    // The editor saves, exports and copies into the library.
    TemplateUtils::installCanvasServices();
    // The application's services reach the login and the service client through these.
    ApplicationServices::install();
    StartupSequence::setBackupsInit(&BackupsFile::init);
    AccountPages::install();
    LibraryScreens::install();
    CloudPages::install();
    CloudPublicScreens::install();
    ShellScreens::install();
    // The settings page opens the backups page; the page closes the settings dialog after a restore.
    SettingPage::setBackupsPageFactory([](QWidget *settings) { return new BackupsPage(settings); });
    MainPage *window = StartupSequence::run();
    const int code = VellomarApplication::exec();
    // A backup or restore still under way ends whole before anything it reports to goes;
    // meanwhile no window stands on the screen that answers nothing.
    if (BackupsFile::isBusy()) {
        window->hide();
        QGuiApplication::sync();
    }
    BackupsFile::settle();
    // Whatever the quit left pending reaches the disk before the process ends; when the disk
    // takes nothing, the file of the last write stays.
    if (const Status flushed = SpUtils::flush(); !flushed)
        qWarning().noquote() << flushed.error();
    delete window;
    return code;
}
