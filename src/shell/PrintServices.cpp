#include "PrintServices.h"

#include "AppMethodChannel.h"
#include "GlobalRouters.h"
#include "MainPage.h"
#include "TemplateFontUtils.h"

#include "account/LoginManager.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "appservices/VendorPConfig.h"
#include "cloud/AppRequest.h"
#include "cloud/DioManager.h"
#include "print/PrintEnvironment.h"
#include "print/PrintLogListPage.h"
#include "print/PrintPage.h"
#include "print/PrinterList.h"
#include "storage/SpUtils.h"

void installPrintEnvironment()
{
    PrintEnvironment::postStatistic = [](const Json &record) { AppRequest::labelPrintStatistic(record); };
    PrintEnvironment::userName = []() -> std::optional<QString> {
        const std::optional<UserModel> &user = LoginManager::currentUser();
        return user ? user->username : std::nullopt;
    };
    PrintEnvironment::appVersion = [] { return Application::appVersion.value_or(QString()); };
    PrintEnvironment::rememberDevice = [](const std::optional<QString> &deviceId, const QString &platform,
                                          const QString &printerName) {
        FeedbackUserInfo &info = Application::feedbackUserInfo;
        info.phoneInfo = deviceId;
        info.connectType = platform;
        info.deviceName = printerName;
        SpUtils::saveDevUserInfo(QString::fromStdString(info.toJson().dump()));
    };
    PrintEnvironment::reportClientError = [](const QString &name, const QString &detail) {
        Application::uploadedLabelClient(name, detail);
    };
    PrintEnvironment::replaceUnsupportedFonts = [](TemplateSet &set) {
        return TemplateUtils::findElementUnsupportedFontAndReplace2Default(set);
    };
    PrintEnvironment::isOpenInTab = [](qint64 setId) { return MainPage::isOpen(setId); };
    PrintEnvironment::showEditHint = [](QWidget *context) { TemplateUtils::showEditHint(context); };
    GlobalRouters::setBuilder(Routes::printLog, [](QWidget *context) { return new PrintLogListPage(context); });
}

void installPrintDialogEntry(QWidget *window)
{
    PrintDialogLinks::driverUrl = []() -> std::optional<QString> {
        const VendorPConfig &config = Application::configuration;
        if (config.isHidden(HideCode::driver) || !config.driverUrl || config.driverUrl->isEmpty())
            return std::nullopt;
        return config.driverUrl;
    };
    PrintDialogLinks::helpHost = [] {
        // The web host is the service's own scheme and host, without its path.
        const QUrl base(DioManager::getInstance().baseAddress());
        return base.isValid() && !base.host().isEmpty() ? base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString()
                                                        : QString();
    };
    PrintDialogLinks::isChinese = [] { return LangUtil::isChinese(); };
    PrinterList::setPropertiesHandler([](const QString &printer) { return AppMethodChannel::showPrinterProperties(printer); });
    installPrintDialog(window);
}
