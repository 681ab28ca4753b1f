/*
 * Declares a stateless set of static calls, so no object is created and no call depends on an
 * earlier one. Results come back through the success or failure callback given with the call,
 * except for one upload that returns a future instead. List calls hand over typed records, and
 * most changes report only that they succeeded.
 */
#pragma once

#include "RequestReplies.h"

#include "storage/ListGroupEntity.h"
#include "storage/NetTemplate.h"

#include <QFuture>

// The private cloud library ("personal/…") and the public industry library
// ("template/industry/v1/…"). Sizes are print dots; folders are addressed by path ("0"
// is the root).
class TemplateRequest {
public:
    using Failure = DioManager::Failure;
    using Success = DioManager::Success;

    // The page size and index are fixed inside, so callers cannot ask for a particular page.
    static void getPrivateTemplateListByPath(const QString &parent,
                                             RequestReplies::ListSuccess<PrivateCloudTemplate> success,
                                             Failure failure);
    static void getPrivateTemplateListByGroup(RequestReplies::ListSuccess<PrivateCloudTemplate> success,
                                              Failure failure);
    // success gets the data as is; a non-null value means the folder was made.
    static void createPrivateDir(const QString &parent, const QString &name, Success success, Failure failure);
    // Only the id and the new name are sent; the folder is not needed.
    static void renamePrivateTemplate(const QString &id, const QString &name, Success success, Failure failure);
    static void deletePrivateTemplate(const QString &templateId, Success success, Failure failure);
    // Needs the containing folder as well as the folder's own id, unlike deletePrivateTemplate,
    // which needs the id alone.
    static void deletePrivateDir(const QString &parent, const QString &id, Success success, Failure failure);
    // Names only the destination; the present folder is not sent.
    static void movePrivateFile(const QString &newParent, const QString &id, Success success, Failure failure);
    // templateUrl and thumbnail are sent as given and no file is read here, so the files must be
    // uploaded beforehand. Note that colNum and parent come after the callbacks.
    static void upload2PrivateTemplate(const QString &templateUrl, int width, int height, const QString &name,
                                       const QString &thumbnail, Success success, Failure failure, int colNum,
                                       const QString &parent, std::optional<int> paperType);

    static void getPublicTemplateGroups(RequestReplies::ListSuccess<ListGroupEntity> success, Failure failure);
    // group and type together choose the list, the same pair that uploadPublicTemplate files a
    // template under.
    static void getPublicTemplateListByType(int group, int type, RequestReplies::ListSuccess<NetTemplate> success,
                                            Failure failure);
    static void uploadPublicTemplate(int group, int type, const QString &templateUrl, int width, int height,
                                     const QString &name, const QString &thumbnail, Success success,
                                     Failure failure, int colNum, std::optional<int> paperType);
    // Completes after the reply: true when the service accepted it.
    static QFuture<bool> uploadSingPublicTemplate(int group, int type, const QString &templateUrl, int width,
                                                  int height, const QString &name, const QString &thumbnail,
                                                  std::optional<int> paperType);
    static void editPublicTemplate(const NetTemplate &edited, Success success, Failure failure);
    // Takes group and type besides the id, so a caller must keep the pair the template was listed
    // under.
    static void deletePublicTemplate(const QString &templateId, int group, int type, Success success,
                                     Failure failure);
};
