#pragma once

#include "RequestReplies.h"

#include "storage/ListGroupEntity.h"
#include "storage/MaterialEntity.h"

// The picture library: categories, the pictures of a category, deleting and saving.
class MaterialRequest {
public:
    static void getMaterialGroups_V1(RequestReplies::ListSuccess<ListGroupEntity> success,
                                     DioManager::Failure failure);
    static void getMaterialListByType_V1(int type, RequestReplies::ListSuccess<MaterialEntity> success,
                                         DioManager::Failure failure);
    // Only an administrator may delete; for anybody else nothing is sent and the failure
    // callback answers with "notAllowToast".
    static void materialDeleteById_V1(int type, const QString &id, DioManager::Success success,
                                      DioManager::Failure failure);
    static void setMaterialBatchSave_V1(const BatchActions &actions, DioManager::Success success,
                                        DioManager::Failure failure);
};
