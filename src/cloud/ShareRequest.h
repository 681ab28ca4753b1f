#pragma once

#include "RequestReplies.h"

#include "storage/NetTemplate.h"

// Share codes: made for a cloud template or for a template file already in the object
// store, and read back into the template record they stand for.
class ShareRequest {
public:
    static constexpr int kPrivateTemplate = 1;
    static constexpr int kPublicTemplate = 2;

    // success gets the share code as the service sends it.
    static void createShareCode(const QString &cloudTemplateId, int type, DioManager::Success success,
                                DioManager::Failure failure);
    static void createLocalShareCode(const QString &templateUrl, int width, int height, const QString &thumbnail,
                                     const QString &name, DioManager::Success success, DioManager::Failure failure);
    static void getTemplateByShareCode(const QString &shareCode, RequestReplies::RecordSuccess<NetTemplate> success,
                                       DioManager::Failure failure);
};
