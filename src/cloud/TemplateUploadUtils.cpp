#include "TemplateUploadUtils.h"

#include "CloudRoles.h"
#include "DioManager.h"
#include "PublicTemplateTypeDialog.h"
#include "ShareCodeManager.h"
#include "ShareRequest.h"
#include "TemplateRequest.h"
#include "TemplateTransfer.h"
#include "UploadUtil.h"

#include "appservices/Application.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/Dialogs.h"
#include "ui/HttpExchange.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

// One upload in flight. Each keeps its own fingerprint and category, so two uploads
// started one after the other never record each other's template.
struct TemplateUploadUtils::Upload {
    TemplateSet copy;
    QString md5;
    TemplateUploadLocation location = TemplateUploadLocation::privateCloud;
    QString parent = QStringLiteral("0");
    int groupId = 0;
    int typeId = 0;
    QString url;
    QString thumb;
    quint64 generation = 0; // the memory it may write to: none once the user changed
    QString runKey;         // destination and fingerprint, while it runs
    std::shared_ptr<RequestGroup> requests; // what the user stops from the overlay

    // The loading overlay stays while any upload runs; a flow that ends on a path nobody
    // ended it on still ends when its last callback goes.
    ~Upload() { end(); }
    void end()
    {
        if (runKey.isEmpty())
            return;
        _running.remove(std::exchange(runKey, QString()));
        // A stopped upload's overlay is down already; a later one is not its own.
        if (_running.isEmpty() && !stopped())
            hideLoading();
    }
    // The user stopped it: its failures are no news to them.
    bool stopped() const { return requests && requests->stopped(); }
    // The failure told, unless the user stopped the upload.
    void fail(const QString &message, int kind = -1)
    {
        end();
        if (!stopped())
            toast(message, kind);
    }
};

namespace {

// A destination tile of the choice dialog: a picture of width 40 over its label.
class LocationTile : public QWidget {
public:
    LocationTile(bool publicLibrary, const QString &label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _public(publicLibrary), _label(label), _onTap(std::move(onTap))
    {
        setFixedSize(160, 110);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor blue = QColor::fromRgba(0xFF397CE8);
        const QRectF icon(width() / 2.0 - 20, 16, 40, 40);
        p.setPen(QPen(blue, 2.5));
        p.setBrush(Qt::NoBrush);
        if (_public) {
            // A globe: the library everyone sees.
            p.drawEllipse(icon);
            p.drawEllipse(icon.adjusted(11, 0, -11, 0));
            p.drawLine(QPointF(icon.left(), icon.center().y()), QPointF(icon.right(), icon.center().y()));
        } else {
            // A cloud with a lock: the user's own library.
            QPainterPath cloud;
            cloud.addEllipse(icon.adjusted(0, 14, -18, -4));
            cloud.addEllipse(icon.adjusted(10, 4, -4, -10));
            cloud.addEllipse(icon.adjusted(20, 14, 0, -4));
            p.fillPath(cloud.simplified(), blue);
        }
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor::fromRgba(0xFF333333));
        p.drawText(QRect(0, 66, width(), 30), Qt::AlignCenter, _label);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _public;
    QString _label;
    std::function<void()> _onTap;
};

// A failure after which the registration may still have been taken: the reply timed out,
// broke off or could not be read. A refusal comes with the service's code or an HTTP
// status; a connection that never stood sent nothing.
bool replyLost(int code) { return code == DioManager::kReceiveTimeoutCode || code == DioManager::kClientFailureCode; }

QString unknownResult() { return I18n::tr(QStringLiteral("uploadResultUnknown")); }

QString textOf(const Json &data)
{
    if (data.is_string())
        return fromStd(data.get<std::string>());
    if (data.is_null())
        return {};
    return fromStd(data.dump());
}

} // namespace

void TemplateUploadUtils::forgetUploads()
{
    ++_generation;
    _uploadedPrivateMd5List.clear();
    _uploadedPublicMd5List.clear();
    _uploadedShareMd5Map.clear();
    _uploadIds.clear();
    _unsurePublic.clear();
    _unsurePrivate.clear();
}

void TemplateUploadUtils::stoppedByUser()
{
    // Every upload under the overlay stops; each may be started again at once.
    _running.clear();
}

void TemplateUploadUtils::selectUploadTemplateType(QWidget *context, const TemplateSet &set)
{
    if (Application::configuration.disableLogin)
        return;
    if (!CloudRoles::isAdministrator()) {
        selectPrivetTemplateType(context, set);
        return;
    }
    auto *choice = new QWidget;
    auto *row = new QHBoxLayout(choice);
    row->setContentsMargins(40, 20, 40, 30);
    row->setSpacing(40);
    QPointer<QWidget> ctx(context);
    if (choosePrivateFolder)
        row->addWidget(new LocationTile(false, I18n::tr(QStringLiteral("personalTemplate")), [choice, ctx, set] {
            closeDialogOf(choice);
            if (ctx)
                selectPrivetTemplateType(ctx, set);
        }, choice));
    row->addWidget(new LocationTile(true, I18n::tr(QStringLiteral("fragmentTemplatePub")), [choice, ctx, set] {
        closeDialogOf(choice);
        if (!ctx)
            return;
        PublicTemplateTypeDialog::loadGroups(ctx, [ctx, set](const QList<ListGroupEntity> &) {
            if (!ctx)
                return;
            PublicTemplateTypeDialog::chooseUploadCategory(ctx, [ctx, set](int groupId, int typeId) {
                if (ctx)
                    uploadToPublicCategory(ctx, set, groupId, typeId);
            });
        });
    }, choice));
    SecondaryPageDialogOptions options;
    options.maxHeight = 220;
    showSecondaryPageDialog(context, I18n::tr(QStringLiteral("selectUploadLocation")), choice, options);
}

void TemplateUploadUtils::selectPrivetTemplateType(QWidget *context, const TemplateSet &set)
{
    if (!choosePrivateFolder) {
        toast(I18n::tr(QStringLiteral("notAllowToast")), -1);
        return;
    }
    QPointer<QWidget> ctx(context);
    choosePrivateFolder(context, set, [ctx, set](const QString &folder) {
        if (ctx)
            handleUploadTemplate(ctx, set, TemplateUploadLocation::privateCloud, folder);
    });
}

void TemplateUploadUtils::uploadToPublicCategory(QWidget *context, const TemplateSet &set, int groupId, int typeId)
{
    start(context, set, TemplateUploadLocation::publicLibrary, QStringLiteral("0"), groupId, typeId);
}

void TemplateUploadUtils::handleUploadTemplate(QWidget *context, TemplateSet set, TemplateUploadLocation location,
                                               const QString &parent)
{
    start(context, std::move(set), location, parent, 0, 0);
}

void TemplateUploadUtils::start(QWidget *context, TemplateSet set, TemplateUploadLocation location,
                                const QString &parent, int groupId, int typeId)
{
    // Without a picture of its own the set is shown with the store's placeholder. A web
    // thumbnail (a set that came from the cloud) stays as it is.
    const QString thumbnail = set.thumbnail.value_or(QString());
    const auto thumbFile = thumbnail.isEmpty() ? Result<QString>(QStringLiteral("none")) : FileUtils::getFile(thumbnail);
    if (!thumbnail.startsWith(QLatin1String("http")) && !(thumbFile && QFileInfo(*thumbFile).isFile()))
        set.thumbnail = UploadUtil::getRemoteFileUrl(QStringLiteral("ic_error.png"));

    auto upload = std::make_shared<Upload>();
    upload->copy = set;
    upload->md5 = TemplateUtils::getTemplateMd5(upload->copy);
    upload->location = location;
    upload->parent = parent;
    upload->groupId = groupId;
    upload->typeId = typeId;
    upload->generation = _generation;

    if (location == TemplateUploadLocation::share && _uploadedShareMd5Map.contains(upload->md5)) {
        kLog(QStringLiteral("此模板刚分享过，已缓存其分享码，直接使用"));
        if (showShareCode)
            showShareCode(context, set.name, _uploadedShareMd5Map.value(upload->md5));
        return;
    }
    if ((location == TemplateUploadLocation::privateCloud && _uploadedPrivateMd5List.contains(upload->md5)) ||
        (location == TemplateUploadLocation::publicLibrary && _uploadedPublicMd5List.contains(upload->md5))) {
        toast(I18n::tr(QStringLiteral("notAgain")), 0);
        return;
    }
    const QString runKey = QString::number(int(location)) + QLatin1Char(':') + upload->md5;
    if (_running.contains(runKey)) {
        toast(I18n::tr(QStringLiteral("uploadInProgress")), 0);
        return;
    }
    // One overlay for every upload under way; Escape or the window's close stops them all.
    if (_running.isEmpty() || !_requests || _requests->stopped())
        _requests = std::make_shared<RequestGroup>();
    _running.insert(runKey);
    upload->runKey = runKey;
    upload->requests = _requests;
    showLoading(I18n::tr(QStringLiteral("uploadFile")), _requests, [] { stoppedByUser(); });
    // A try again after a lost reply puts the same file under the same key, so the store
    // keeps one copy and the service is named the same address.
    if (!_uploadIds.contains(runKey))
        _uploadIds.insert(runKey, TemplateUtils::newUploadId());
    upload->copy.id = _uploadIds.value(runKey);
    QPointer<QWidget> ctx(context);
    const RequestGroup::Enter within(upload->requests);
    TemplateUtils::uploadTemplateResources(upload->copy, [ctx, upload](bool ok) {
        if (!ok)
            return upload->fail(I18n::tr(QStringLiteral("uploadFilePicFail")));
        uploadTemplate2QiNiu(ctx, upload);
    });
}

void TemplateUploadUtils::uploadTemplate2QiNiu(QWidget *context, std::shared_ptr<Upload> upload)
{
    QPointer<QWidget> ctx(context);
    TemplateUtils::saveTemplate2File(upload->copy).then(qApp, [ctx, upload](const Result<QString> &file) {
        if (!file)
            return upload->fail(TemplateUtils::uploadFailText(file.error()));
        const QString key = FileUtils::createTemplateFileName(upload->copy.id, upload->copy.name, false);
        const QString path = *file;
        const RequestGroup::Enter within(upload->requests);
        UploadUtil::uploadFile(UploadFile{path, key}, [ctx, upload, path](int code, const QString &reported,
                                                                        const std::optional<QString> &message) {
            TemplateUtils::removeTemplateFile(path);
            if (code != 0)
                return upload->fail(TemplateUtils::uploadFailText(message));
            upload->url = UploadUtil::getRemoteFileUrl(reported);
            upload->thumb = upload->copy.thumbnail.value_or(QString());
            switch (upload->location) {
            case TemplateUploadLocation::publicLibrary: uploadPublicTemplateToSever(upload); break;
            case TemplateUploadLocation::privateCloud: uploadTemplate2Sever(upload); break;
            case TemplateUploadLocation::share: createShareCodeFromServer(ctx, upload); break;
            }
        });
    });
}

namespace {
const Template *firstTemplate(const TemplateSet &set) { return set.templates.empty() ? nullptr : &set.templates.front(); }
} // namespace

void TemplateUploadUtils::uploadTemplate2Sever(std::shared_ptr<Upload> upload)
{
    const auto unsure = _unsurePrivate.constFind(upload->md5);
    if (unsure == _unsurePrivate.constEnd())
        return registerPrivateTemplate(upload);
    // An earlier registration of this set lost its reply: it may be in its folder already.
    const UnsurePrivate earlier = *unsure;
    TemplateRequest::getPrivateTemplateListByPath(
        earlier.parent,
        [upload, earlier](const QList<PrivateCloudTemplate> &listed) {
            const bool there = std::any_of(listed.begin(), listed.end(), [&earlier](const PrivateCloudTemplate &t) {
                return !t.isDir && t.url == earlier.url;
            });
            if (upload->generation == _generation)
                _unsurePrivate.remove(upload->md5);
            if (there)
                privateTemplateRegistered(upload);
            else
                registerPrivateTemplate(upload);
        },
        [upload](int, const QString &) { upload->fail(unknownResult(), 0); });
}

void TemplateUploadUtils::registerPrivateTemplate(std::shared_ptr<Upload> upload)
{
    const Template *first = firstTemplate(upload->copy);
    // Counted before it is sent: a registration refused by the service counts as sent for
    // the rest of the run. One whose reply was lost is looked for by the try again instead.
    if (upload->generation == _generation && !_uploadedPrivateMd5List.contains(upload->md5))
        _uploadedPrivateMd5List << upload->md5;
    TemplateRequest::upload2PrivateTemplate(
        upload->url, upload->copy.width, upload->copy.height, upload->copy.name, upload->thumb,
        [upload](const Json &) { privateTemplateRegistered(upload); },
        [upload](int code, const QString &message) {
            if (!replyLost(code))
                return upload->fail(I18n::tr(QStringLiteral("warnUpFail")) + QStringLiteral("，") + message);
            if (upload->generation == _generation) {
                _uploadedPrivateMd5List.removeAll(upload->md5);
                _unsurePrivate.insert(upload->md5, UnsurePrivate{upload->parent, upload->url});
            }
            upload->fail(unknownResult(), 0);
        },
        first ? first->colNum : 1, upload->parent, first ? first->recommendPaperType : std::nullopt);
}

void TemplateUploadUtils::privateTemplateRegistered(const std::shared_ptr<Upload> &upload)
{
    upload->end();
    if (upload->generation == _generation && !_uploadedPrivateMd5List.contains(upload->md5))
        _uploadedPrivateMd5List << upload->md5;
    toast(I18n::tr(QStringLiteral("warnUpSucceed")), 1);
    EventBusExt::getDefault().fire(HomePageRefreshEvent(QStringLiteral("/template/list")));
}

void TemplateUploadUtils::uploadPublicTemplateToSever(std::shared_ptr<Upload> upload)
{
    const auto unsure = _unsurePublic.constFind(upload->md5);
    if (unsure == _unsurePublic.constEnd())
        return registerPublicTemplate(upload);
    // An earlier registration of this set lost its reply: it may be in its category already.
    const UnsureRegistration earlier = *unsure;
    TemplateRequest::getPublicTemplateListByType(
        earlier.groupId, earlier.typeId,
        [upload, earlier](const QList<NetTemplate> &listed) {
            const bool there = std::any_of(listed.begin(), listed.end(),
                                           [&earlier](const NetTemplate &t) { return t.url == earlier.url; });
            if (upload->generation == _generation)
                _unsurePublic.remove(upload->md5);
            if (there)
                publicTemplateRegistered(upload);
            else
                registerPublicTemplate(upload);
        },
        [upload](int, const QString &) { upload->fail(unknownResult(), 0); });
}

void TemplateUploadUtils::registerPublicTemplate(std::shared_ptr<Upload> upload)
{
    const Template *first = firstTemplate(upload->copy);
    TemplateRequest::uploadPublicTemplate(
        upload->groupId, upload->typeId, upload->url, upload->copy.width, upload->copy.height, upload->copy.name,
        upload->thumb, [upload](const Json &) { publicTemplateRegistered(upload); },
        [upload](int code, const QString &message) {
            if (!replyLost(code))
                return upload->fail(I18n::tr(QStringLiteral("warnUpFail")) + QStringLiteral("，") + message);
            if (upload->generation == _generation)
                _unsurePublic.insert(upload->md5, UnsureRegistration{upload->groupId, upload->typeId, upload->url});
            upload->fail(unknownResult(), 0);
        },
        first ? first->colNum : 1, first ? first->recommendPaperType : std::nullopt);
}

void TemplateUploadUtils::publicTemplateRegistered(const std::shared_ptr<Upload> &upload)
{
    upload->end();
    if (upload->generation == _generation && !_uploadedPublicMd5List.contains(upload->md5))
        _uploadedPublicMd5List << upload->md5;
    toast(I18n::tr(QStringLiteral("warnUpSucceed")), 1);
}

void TemplateUploadUtils::createShareCodeFromServer(QWidget *context, std::shared_ptr<Upload> upload)
{
    QPointer<QWidget> ctx(context);
    ShareRequest::createLocalShareCode(
        upload->url, upload->copy.width, upload->copy.height, upload->thumb, upload->copy.name,
        [ctx, upload](const Json &data) {
            upload->end();
            if (data.is_null())
                return;
            const QString code = textOf(data);
            if (upload->generation == _generation)
                _uploadedShareMd5Map.insert(upload->md5, code);
            if (ctx && showShareCode)
                showShareCode(ctx, upload->copy.name, code);
            // The shared-by-me record keeps local pictures again.
            const auto store = [](TemplateSet local) {
                local.tmUpdate = TimeUtils::currentTimeMillis();
                ShareCodeManager::keepSharedByMe(local);
            };
            if (restoreTemplateImages)
                restoreTemplateImages(upload->copy, store);
            else
                store(upload->copy);
        },
        [upload](int, const QString &message) { upload->fail(message); });
}
