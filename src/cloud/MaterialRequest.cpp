/*
 * Builds the calls of the picture library and hands them to the shared DioManager: reading and
 * deleting go out through get, the batch save through post. Each request that is sent first has
 * its parameters passed through addUserVendorId. The success callback is wrapped by list or
 * nothing, while the failure callback is handed on as it came.
 */
#include "MaterialRequest.h"

#include "model/I18n.h"

#include <QTimer>

using namespace RequestReplies;

void MaterialRequest::getMaterialGroups_V1(ListSuccess<ListGroupEntity> success, DioManager::Failure failure)
{
    Json params = Json::object();
    addUserVendorId(params);
    DioManager::getInstance().get(QStringLiteral("material/v1/types"), params, list<ListGroupEntity>(std::move(success)),
                                  std::move(failure));
}

void MaterialRequest::getMaterialListByType_V1(int type, ListSuccess<MaterialEntity> success,
                                               DioManager::Failure failure)
{
    Json params = Json::object();
    params["type"] = type;
    addUserVendorId(params);
    DioManager::getInstance().get(QStringLiteral("material/v1/listByType"), params,
                                  list<MaterialEntity>(std::move(success)), std::move(failure));
}

void MaterialRequest::materialDeleteById_V1(int type, const QString &id, DioManager::Success success,
                                            DioManager::Failure failure)
{
    // Refused here, but still answered: a caller waiting behind its loading overlay must
    // hear of it. The service checks the right again in any case.
    if (!userIsAdministrator()) {
        // The zero timer answers from the event loop, after this method has returned, so the
        // caller's own lines after the call run first, as they would with a reply from the
        // network. The callback is moved into the lambda and must not be used here again.
        QTimer::singleShot(0, &DioManager::getInstance(), [failure = std::move(failure)] {
            if (failure)
                failure(DioManager::kClientFailureCode, I18n::tr(QStringLiteral("notAllowToast")));
        });
        return;
    }
    Json params = Json::object();
    params["type"] = type;
    params["id"] = toStd(id);
    addUserVendorId(params);
    DioManager::getInstance().get(QStringLiteral("material/v1/deleteById"), params, nothing(std::move(success)),
                                  std::move(failure));
}

void MaterialRequest::setMaterialBatchSave_V1(const BatchActions &actions, DioManager::Success success,
                                              DioManager::Failure failure)
{
    Json body = actions.toJson();
    addUserVendorId(body);
    DioManager::getInstance().post(QStringLiteral("material/v1/batchSave"), body, nothing(std::move(success)),
                                   std::move(failure), jsonBody());
}
