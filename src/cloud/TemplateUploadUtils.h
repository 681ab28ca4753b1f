#pragma once

#include "model/TemplateSet.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class RequestGroup;

enum class TemplateUploadLocation { privateCloud, publicLibrary, share };

// Sends one set of the local library to the cloud: a folder of the private library, a
// category of the public library, or a share code. Each road puts the set's pictures and
// its template file into the object store, then registers it with the service. A set
// already sent to the same place in this run is refused; a share shows its code again.
class TemplateUploadUtils {
public:
    // The library's "upload": administrators choose the destination, others go straight
    // to the private folder chooser. Nothing when the vendor has no accounts.
    static void selectUploadTemplateType(QWidget *context, const TemplateSet &set);
    static void selectPrivetTemplateType(QWidget *context, const TemplateSet &set);
    // parent: the private folder path ("0" is the root), for the private road only.
    static void handleUploadTemplate(QWidget *context, TemplateSet set, TemplateUploadLocation location,
                                     const QString &parent = QStringLiteral("0"));
    // The public road straight to a category (the category dialog's answer).
    static void uploadToPublicCategory(QWidget *context, const TemplateSet &set, int groupId, int typeId);

    // What the roads use of the private library and the share codes, installed with those
    // screens: the folder chooser (the set's own name left out), the share-code dialog, and
    // the copy of a shared set with its pictures local again. Without the chooser there is
    // no private road.
    static inline std::function<void(QWidget *context, const TemplateSet &set,
                                     std::function<void(const QString &folder)> chosen)>
        choosePrivateFolder;
    static inline std::function<void(QWidget *context, const QString &name, const QString &code)> showShareCode;
    static inline std::function<void(const TemplateSet &set, std::function<void(TemplateSet local)> done)>
        restoreTemplateImages;

    // What this run has sent, by template fingerprint.
    static const QStringList &uploadedPrivateMd5List() { return _uploadedPrivateMd5List; }
    static const QStringList &uploadedPublicMd5List() { return _uploadedPublicMd5List; }
    static const QHash<QString, QString> &uploadedShareMd5Map() { return _uploadedShareMd5Map; }
    // Forgets what was sent; the login calls it whenever the user changes.
    static void forgetUploads();

private:
    struct Upload;
    static void start(QWidget *context, TemplateSet set, TemplateUploadLocation location, const QString &parent,
                      int groupId, int typeId);
    static void uploadTemplate2QiNiu(QWidget *context, std::shared_ptr<Upload> upload);
    static void uploadTemplate2Sever(std::shared_ptr<Upload> upload);
    static void uploadPublicTemplateToSever(std::shared_ptr<Upload> upload);
    static void registerPublicTemplate(std::shared_ptr<Upload> upload);
    static void publicTemplateRegistered(const std::shared_ptr<Upload> &upload);
    static void createShareCodeFromServer(QWidget *context, std::shared_ptr<Upload> upload);

    static inline QStringList _uploadedPrivateMd5List;
    static inline QStringList _uploadedPublicMd5List;
    static inline QHash<QString, QString> _uploadedShareMd5Map;
    // Uploads under way, and the set id each set takes to each destination, by destination
    // and fingerprint: a set runs once at a time, and a try again names the same file.
    static inline QSet<QString> _running;
    static inline QHash<QString, qint64> _uploadIds;
    // Public registrations whose reply was lost, by fingerprint: where they went and under
    // which address, so that a try again looks there before it registers a second copy.
    struct UnsureRegistration {
        int groupId = 0;
        int typeId = 0;
        QString url;
    };
    static inline QHash<QString, UnsureRegistration> _unsurePublic;
    // Private registrations whose reply was lost, by fingerprint: the folder and address,
    // looked for there before a try again registers.
    struct UnsurePrivate {
        QString parent;
        QString url;
    };
    static inline QHash<QString, UnsurePrivate> _unsurePrivate;
    // The requests of the uploads under way, which the user may stop from the overlay.
    static inline std::shared_ptr<RequestGroup> _requests;
    static void stoppedByUser();
    static void registerPrivateTemplate(std::shared_ptr<Upload> upload);
    static void privateTemplateRegistered(const std::shared_ptr<Upload> &upload);
    static inline quint64 _generation = 0; // raised by forgetUploads
};
