/*
 * Turns each template operation into one HTTP request: arguments are packed into a Json object
 * under the service's key names and handed to the shared DioManager with the caller's callbacks.
 * Reads go out as get and changes as post. Reply helpers wrap the success callback where a typed
 * list or no data is wanted, while the failure callback is passed on untouched. Two file-local
 * builders shape the nested body that both public uploads share. Nothing is kept between calls, so
 * a caller that needs a fresh list after a change has to request it again.
 */
#include "TemplateRequest.h"

#include <QPromise>

#include <memory>

using namespace RequestReplies;

namespace {

DioManager &dio() { return DioManager::getInstance(); }

// Leaves colNum out altogether when it is not given, whereas the paperType key is written either
// way. Without colNum the object has seven keys, with it eight.
Json uploadedTemplate(const QString &templateUrl, int width, int height, const QString &thumbnail,
                      const QString &name, std::optional<int> colNum, std::optional<int> paperType)
{
    Json t = Json::object();
    t["templateUrl"] = toStd(templateUrl);
    t["width"] = width;
    t["height"] = height;
    t["thumbnail"] = toStd(thumbnail);
    t["name"] = toStd(name);
    if (colNum)
        t["colNum"] = *colNum;
    t["desc"] = "";
    t["paperType"] = jsonOf(paperType);
    return t;
}

// Puts the template one level down, under "template", with group and type beside it. The body is
// taken by value and moved in, so a temporary from uploadedTemplate is not copied.
Json publicUpload(int group, int type, Json templateBody)
{
    Json body = Json::object();
    body["group"] = group;
    body["type"] = type;
    body["template"] = std::move(templateBody);
    return body;
}

} // namespace

void TemplateRequest::getPrivateTemplateListByPath(const QString &parent, ListSuccess<PrivateCloudTemplate> success,
                                                   Failure failure)
{
    Json params = Json::object();
    params["parent"] = toStd(parent);
    params["pageSize"] = 0;
    params["pageIndex"] = 0;
    dio().get(QStringLiteral("personal/getTemplatesByParent"), params, list<PrivateCloudTemplate>(std::move(success)),
              std::move(failure));
}

// Takes no folder: the group id is fixed at 0, so a caller cannot narrow this list as it can with
// getPrivateTemplateListByPath.
void TemplateRequest::getPrivateTemplateListByGroup(ListSuccess<PrivateCloudTemplate> success, Failure failure)
{
    Json params = Json::object();
    params["groupId"] = 0;
    params["pageSize"] = 0;
    dio().get(QStringLiteral("personal/getTemplatesByGroup"), params, list<PrivateCloudTemplate>(std::move(success)),
              std::move(failure));
}

void TemplateRequest::createPrivateDir(const QString &parent, const QString &name, Success success, Failure failure)
{
    Json params = Json::object();
    params["parent"] = toStd(parent);
    params["name"] = toStd(name);
    // success is passed without the nothing() wrapper used by the other private changes, because
    // the caller has to look at the data to learn whether the folder was made.
    dio().post(QStringLiteral("personal/createDir"), params, std::move(success), std::move(failure));
}

void TemplateRequest::renamePrivateTemplate(const QString &id, const QString &name, Success success, Failure failure)
{
    Json params = Json::object();
    params["id"] = toStd(id);
    params["name"] = toStd(name);
    dio().post(QStringLiteral("personal/renameFile"), params, nothing(std::move(success)), std::move(failure));
}

void TemplateRequest::deletePrivateTemplate(const QString &templateId, Success success, Failure failure)
{
    Json params = Json::object();
    params["templateId"] = toStd(templateId);
    dio().post(QStringLiteral("personal/deleteTemplate"), params, nothing(std::move(success)), std::move(failure));
}

void TemplateRequest::deletePrivateDir(const QString &parent, const QString &id, Success success, Failure failure)
{
    Json params = Json::object();
    params["parent"] = toStd(parent);
    params["id"] = toStd(id);
    dio().post(QStringLiteral("personal/deleteDir"), params, nothing(std::move(success)), std::move(failure));
}

void TemplateRequest::movePrivateFile(const QString &newParent, const QString &id, Success success, Failure failure)
{
    Json params = Json::object();
    params["newParent"] = toStd(newParent);
    params["id"] = toStd(id);
    dio().post(QStringLiteral("personal/moveFile"), params, nothing(std::move(success)), std::move(failure));
}

// Sends the fields flat, with the folder among them, so it does not use uploadedTemplate. Here
// colNum is a plain int and is sent every time.
void TemplateRequest::upload2PrivateTemplate(const QString &templateUrl, int width, int height, const QString &name,
                                             const QString &thumbnail, Success success, Failure failure, int colNum,
                                             const QString &parent, std::optional<int> paperType)
{
    Json params = Json::object();
    params["templateUrl"] = toStd(templateUrl);
    params["width"] = width;
    params["height"] = height;
    params["thumbnail"] = toStd(thumbnail);
    params["name"] = toStd(name);
    params["colNum"] = colNum;
    params["desc"] = "";
    params["paperType"] = jsonOf(paperType);
    // This key is upper case, unlike the "parent" of createPrivateDir and deletePrivateDir. Case
    // is part of a key's name, so changing it changes the request.
    params["PARENT"] = toStd(parent);
    dio().post(QStringLiteral("personal/uploadTemplate"), params, nothing(std::move(success)), std::move(failure));
}

void TemplateRequest::getPublicTemplateGroups(ListSuccess<ListGroupEntity> success, Failure failure)
{
    Json params = Json::object();
    // Has to run before the request is handed over, since it works on the params that get() is
    // given.
    addUserVendorId(params);
    dio().get(QStringLiteral("template/industry/v1/groups"), params, list<ListGroupEntity>(std::move(success)),
              std::move(failure));
}

void TemplateRequest::getPublicTemplateListByType(int group, int type, ListSuccess<NetTemplate> success,
                                                  Failure failure)
{
    Json params = Json::object();
    params["group"] = group;
    params["type"] = type;
    params["count"] = 0;
    addUserVendorId(params);
    dio().get(QStringLiteral("template/industry/v1/listTemplateByType"), params, list<NetTemplate>(std::move(success)),
              std::move(failure));
}

// Callback form of the manager upload, for callers that have a column count and want the failure's
// code and message. uploadSingPublicTemplate posts to the same address but reports only a bool.
void TemplateRequest::uploadPublicTemplate(int group, int type, const QString &templateUrl, int width, int height,
                                           const QString &name, const QString &thumbnail, Success success,
                                           Failure failure, int colNum, std::optional<int> paperType)
{
    dio().post(QStringLiteral("template/industry/v1/uploadByManager"),
               publicUpload(group, type, uploadedTemplate(templateUrl, width, height, thumbnail, name, colNum, paperType)),
               nothing(std::move(success)), std::move(failure), jsonBody());
}

QFuture<bool> TemplateRequest::uploadSingPublicTemplate(int group, int type, const QString &templateUrl, int width,
                                                        int height, const QString &name, const QString &thumbnail,
                                                        std::optional<int> paperType)
{
    // QPromise can be moved but not copied, while both reply callbacks need it. The shared pointer
    // lets them hold the same promise and keeps it alive after this function returns.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Adds the result before finishing, because a finished future takes no more results. Only one
    // of the two callbacks should reach this, once per request.
    const auto settle = [promise](bool accepted) {
        promise->addResult(accepted);
        promise->finish();
    };
    dio().post(QStringLiteral("template/industry/v1/uploadByManager"),
               publicUpload(group, type,
                            uploadedTemplate(templateUrl, width, height, thumbnail, name, std::nullopt, paperType)),
               [settle](const Json &) { settle(true); }, [settle](int, const QString &) { settle(false); },
               jsonBody());
    // The future shares its state with the promise, so taking it after the post loses nothing,
    // even if a callback has already run.
    return promise->future();
}

// The whole record is sent as its own toJson() gives it, without the group/type wrapper of
// publicUpload, so whatever identifies the template must already be in edited.
void TemplateRequest::editPublicTemplate(const NetTemplate &edited, Success success, Failure failure)
{
    dio().post(QStringLiteral("template/industry/v1/editByManager"), edited.toJson(), nothing(std::move(success)),
               std::move(failure), jsonBody());
}

void TemplateRequest::deletePublicTemplate(const QString &templateId, int group, int type, Success success,
                                           Failure failure)
{
    // Three flat values, posted without the jsonBody() argument that the manager upload and edit
    // pass.
    Json params = Json::object();
    params["templateId"] = toStd(templateId);
    params["group"] = group;
    params["type"] = type;
    dio().post(QStringLiteral("template/industry/v1/deleteByManager"), params, nothing(std::move(success)),
               std::move(failure));
}
