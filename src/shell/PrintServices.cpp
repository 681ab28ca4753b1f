#include "PrintServices.h"

#include "Application.h"
#include "TemplateFontUtils.h"

#include "account/LoginManager.h"
#include "cloud/AppRequest.h"
#include "print/PrintEnvironment.h"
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
}
