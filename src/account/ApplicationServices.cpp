/*
 * Connects the application layer and the service client to the login manager through callbacks, so
 * neither has to know it directly. One function supplies sign-in state, configuration requests,
 * downloads and event sending; the other gives the service client its request environment, the
 * token header, the workbook parser and the list of secrets. Most callbacks look up their value
 * when called, so changes made after installation are seen.
 */
#include "ApplicationServices.h"

#include "LoginManager.h"

#include "appservices/Application.h"
#include "appservices/ApplicationEnvironment.h"
#include "appservices/LangUtil.h"
#include "cloud/AppRequest.h"
#include "cloud/DioManager.h"

void ApplicationServices::install()
{
    ApplicationEnvironment::isSignedIn = [] { return LoginManager::currentUser().has_value(); };
    ApplicationEnvironment::signedInUserName = [] {
        const auto &user = LoginManager::currentUser();
        return user ? user->username : std::optional<QString>();
    };
    ApplicationEnvironment::restoreLogin = [](std::function<void()> done) { LoginManager::restoreLogin(std::move(done)); };
    ApplicationEnvironment::requestVendorConfig = [](ApplicationEnvironment::ConfigApply apply,
                                                     ApplicationEnvironment::RequestFailed failed) {
        AppRequest::getPConfig(
            [apply](const Json &data) {
                // A configuration that apply rejects leaves this callback as an exception with the
                // same error text; failed is not called from here.
                if (const Status applied = apply(data); !applied)
                    throw ReplyFormatError(applied.error().toStdString());
            },
            std::move(failed));
    };
    ApplicationEnvironment::downloadFile = [](const QString &address, const QString &file, std::function<void(bool)> done) {
        DioManager::getInstance().downloadFile(address, file, [done](const ServiceReply &reply) {
            // Only status 200 counts as success, and the caller may pass an empty callback.
            if (done)
                done(reply.statusCode == 200);
        });
    };
    // The name is optional, so an empty one is passed on too and replaces the earlier name.
    LoginManager::setUserNameSink([](const std::optional<QString> &name) { Application::labelClient().username = name; });
    ClientEventReporter::instance().setSender([](const Json &events, std::function<void(bool)> done) {
        // The reporter learns only whether the request succeeded; the reply, the error code and
        // the error text are dropped.
        AppRequest::labelClientStatistic(
            events, [done](const Json &) { done(true); }, [done](int, const QString &) { done(false); });
    });
}

void ApplicationServices::installServiceEnvironment()
{
    DioManager::Environment env;
    // These are functions, not stored values, so a language or region changed later is picked up
    // at the next call.
    env.languageCode = [] { return LangUtil::langCode; };
    env.platform = [] { return Application::osName(); };
    env.version = [] { return Application::getVersion(); };
    env.vendorId = [] { return Application::configuration.vendorId; };
    env.deviceId = [] { return Application::deviceId; };
    env.region = [] { return LangUtil::region; };
    env.appId = [] { return Application::getAppId(); };
    env.ignoreLogin = [] { return Application::configuration.disableLogin; };
    DioManager::getInstance().setEnvironment(std::move(env));
    // The restored sign-in is checked right after this, so its token must already go out.
    LoginManager::installTokenHeader();
    // XLS workbooks are parsed by the service.
    AppRequest::installExcelParser();
    // The login token never goes into an error report.
    ClientEventReporter::instance().setSecrets([] {
        // Empty when nobody is signed in or the user has no token. The token is read at each call,
        // so one from a later sign-in is covered as well.
        QStringList secrets;
        if (const auto &user = LoginManager::currentUser(); user && user->token)
            secrets << *user->token;
        return secrets;
    });
}
