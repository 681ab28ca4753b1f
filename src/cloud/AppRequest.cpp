#include "AppRequest.h"

#include "dataimport/ExcelImportPage.h"
#include "model/Log.h"

void AppRequest::getPConfig(DioManager::Success success, DioManager::Failure failure)
{
    DioManager::getInstance().get(QStringLiteral("vendor/getPConfig"), Json(), std::move(success), std::move(failure));
}

void AppRequest::parseExcelFromServer(const QString &path, DioManager::Success success, DioManager::Failure failure)
{
    RequestOptions options;
    options.paramFormat = ParamFormat::multipart;
    options.files.push_back({QStringLiteral("file"), FilePart{path, {}}});
    DioManager::getInstance().post(QStringLiteral("tool/parseExcel"), Json::object(), std::move(success),
                                   std::move(failure), std::move(options));
}

void AppRequest::labelPrintStatistic(const Json &record)
{
    RequestOptions options;
    options.isBody = true;
    DioManager::getInstance().post(QStringLiteral("labelPrintStatistic/track"), record, [](const Json &) {},
                                   [](int, const QString &) {}, options);
}

void AppRequest::labelClientStatistic(const Json &events, DioManager::Success success, DioManager::Failure failure)
{
    DioManager &dio = DioManager::getInstance();
    dio.requestCustomHttp(dio.baseAddress() + QStringLiteral("labelPrintStatistic/trackClientEvents"),
                          QStringLiteral("post"), events, std::move(success), std::move(failure), true);
}

void AppRequest::trackAppUse(const QString &deviceId, const QString &lang, const QString &region,
                             const QString &appVersion)
{
    DioManager &dio = DioManager::getInstance();
    const auto appId = dio.environment().appId ? dio.environment().appId() : Result<QString>(Error{});
    Json body;
    body["appId"] = toStd(appId ? *appId : QString());
    body["deviceId"] = toStd(deviceId);
    body["appChannel"] = "Website";
    body["lang"] = toStd(lang);
    body["region"] = toStd(region);
    body["appVersion"] = toStd(appVersion);
    dio.requestCustomHttp(
        dio.statisticsAddress(), QStringLiteral("post"), body,
        [](const Json &) { kLog(QStringLiteral("trackAppUse success")); },
        [](int, const QString &message) { kLog(QStringLiteral("trackAppUse fail, error= ") + message); },
        true);
}

void AppRequest::installExcelParser()
{
    ExcelImportPage::setXlsParseRequest([](const QString &path, auto onData, auto onError) {
        parseExcelFromServer(path, std::move(onData), std::move(onError));
    });
}
