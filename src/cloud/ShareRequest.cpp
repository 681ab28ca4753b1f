/*
 * Sends the share code calls to the service: two ways of creating a code, which use the same
 * endpoint and differ in their parameters, and one that reads a code back into a template record.
 */
#include "ShareRequest.h"

using namespace RequestReplies;

void ShareRequest::createShareCode(const QString &cloudTemplateId, int type, DioManager::Success success,
                                   DioManager::Failure failure)
{
    Json params = Json::object();
    params["cloudTemplateId"] = toStd(cloudTemplateId);
    params["expires"] = 0;
    params["type"] = type;
    // Sent in either case: without a source in the environment, ignoreLogin() gives false.
    params["ignoreLogin"] = ignoreLogin();
    DioManager::getInstance().post(QStringLiteral("shareCode/createShareCode"), params, std::move(success),
                                   std::move(failure));
}

void ShareRequest::createLocalShareCode(const QString &templateUrl, int width, int height, const QString &thumbnail,
                                        const QString &name, DioManager::Success success, DioManager::Failure failure)
{
    Json params = Json::object();
    params["templateUrl"] = toStd(templateUrl);
    params["width"] = width;
    params["height"] = height;
    params["thumbnail"] = toStd(thumbnail);
    params["name"] = toStd(name);
    params["expires"] = 0;
    // Fixed at 0, apart from the 1 and 2 that the header names for cloud templates.
    params["type"] = 0;
    params["ignoreLogin"] = ignoreLogin();
    DioManager::getInstance().post(QStringLiteral("shareCode/createShareCode"), params, std::move(success),
                                   std::move(failure));
}

void ShareRequest::getTemplateByShareCode(const QString &shareCode, RecordSuccess<NetTemplate> success,
                                          DioManager::Failure failure)
{
    Json params = Json::object();
    params["shareCode"] = toStd(shareCode);
    // record throws ReplyFormatError when the data does not read as a NetTemplate, so success runs
    // only with a record that was read.
    DioManager::getInstance().get(QStringLiteral("shareCode/getTemplateByShareCode"), params,
                                  record<NetTemplate>(std::move(success)), std::move(failure));
}
