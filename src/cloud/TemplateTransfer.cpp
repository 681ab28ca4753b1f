#include "TemplateTransfer.h"

#include "DioManager.h"
#include "UploadUtil.h"

#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"
#include "model/WebAddress.h"
#include "storage/TemplateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kMiB = 1024 * 1024;

bool isPictureKind(int type)
{
    return type == int(ElementType::image) || type == int(ElementType::logo) || type == int(ElementType::background);
}

// The picture elements of the set's first template whose first content is a text.
std::vector<TElement *> pictureElements(TemplateSet &set)
{
    std::vector<TElement *> out;
    if (set.templates.empty())
        return out;
    for (TElement &e : set.templates.front().elements)
        if (isPictureKind(e.type) && !e.contents.empty() && e.contents.front().content)
            out.push_back(&e);
    return out;
}

QString &pictureOf(TElement *e) { return *e->contents.front().content; }

// Uploads compare as written: only a text that starts with "http" is already remote.
std::optional<QString> existingLocalFile(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1String("http")))
        return std::nullopt;
    const Result<QString> file = FileUtils::getFile(path);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    return *file;
}

std::optional<Json> jsonObjectOf(const Json &body)
{
    if (body.is_object())
        return body;
    if (body.is_string()) {
        Result<Json> parsed = parseJson(fromStd(body.get<std::string>()).toUtf8());
        if (parsed && parsed->is_object())
            return *parsed;
    }
    return std::nullopt;
}

// A downloaded picture's relative path, or why it is missing.
struct Fetched {
    std::optional<QString> path;
    QString why;
};
using Paths = std::vector<Fetched>;

// A reply that came but told no reason still names its status.
QString reasonOf(int code, const QString &message)
{
    if (message.isEmpty())
        return QStringLiteral("HTTP %1").arg(code);
    // A refusal keeps its code beside its words, as a download's does ("404 Not Found").
    return code >= 400 ? QStringLiteral("%1 %2").arg(code).arg(message) : message;
}

// Downloads one picture into the set's folder; done gets its relative path, or why not.
void downloadElementImage(qint64 id, const QString &address, int n, std::function<void(Fetched)> done)
{
    const QString relative = FileUtils::getTemplateSetDirPath(id) + QLatin1Char('/') + FileUtils::createNewImageName(n);
    // Not made empty first: the download puts the picture there whole, or nothing.
    const Result<QString> file = TemplateUtils::isWebAddress(address) ? FileUtils::getFile(relative)
                                                                      : Result<QString>(Error{address});
    if (!file) {
        // Answered later, like a download, so callers see one order of events.
        QTimer::singleShot(0, &DioManager::getInstance(), [done, why = file.error()] { done(Fetched{std::nullopt, why}); });
        return;
    }
    DioManager::getInstance().downloadFile(address, *file, [relative, done](const ServiceReply &reply) {
        if (reply.statusCode == 200)
            done(Fetched{relative, {}});
        else
            done(Fetched{std::nullopt, reasonOf(reply.statusCode, reply.statusMessage)});
    });
}

// Downloads the web pictures of the set's elements at once; done gets the elements and
// their results matched by position, not by finishing order.
void downloadPictures(const std::shared_ptr<TemplateSet> &set,
                      std::function<void(const std::vector<TElement *> &, const Paths &)> done)
{
    std::vector<TElement *> web;
    for (TElement *e : pictureElements(*set))
        if (TemplateUtils::isWebAddress(pictureOf(e)))
            web.push_back(e);
    if (web.empty()) {
        done(web, {});
        return;
    }
    struct Pending {
        Paths paths;
        size_t left = 0;
    };
    auto pending = std::make_shared<Pending>();
    pending->paths.resize(web.size());
    pending->left = web.size();
    for (size_t n = 0; n < web.size(); ++n)
        downloadElementImage(set->id, pictureOf(web[n]), int(n), [set, web, pending, n, done](Fetched fetched) {
            pending->paths[n] = std::move(fetched);
            if (--pending->left == 0)
                done(web, pending->paths);
        });
}

} // namespace

bool TemplateUtils::isWebAddress(const QString &text) { return WebAddress::isFetchable(text); }

void TemplateUtils::downloadNetTemplate(const QString &fileUrl, qint64 newId, NetSetDone reported)
{
    const qint64 stamp = TimeUtils::currentTimeMillis();
    const QString folder = FileUtils::getTemplateSetDirPath(newId);
    const Result<QString> existing = FileUtils::getFile(folder);
    const bool madeHere = existing && !QFileInfo::exists(*existing);
    // A download that fails takes back the folder it made, pictures and all.
    const NetSetDone done = [reported, folder, madeHere](const Result<TemplateSet> &set) {
        if (!set && madeHere)
            (void)FileUtils::delDir(folder);
        reported(set);
    };
    const auto failLater = [done](QString why) {
        QTimer::singleShot(0, &DioManager::getInstance(), [done, why] { done(Error{why}); });
    };
    // An address that is no web address is a record the client cannot use.
    if (!isWebAddress(fileUrl))
        return failLater(I18n::tr(QStringLiteral("netError.badReply")));
    if (const Result<QString> made = FileUtils::createTemplateSetDir(newId); !made)
        return failLater(made.reason().isEmpty() ? made.error() : made.reason());
    DioManager::getInstance().requestCustomHttp(
        fileUrl, QStringLiteral("get"), Json(),
        [done, newId, stamp](const Json &body) {
            const std::optional<Json> object = jsonObjectOf(body);
            Result<TemplateSet> read = object ? TemplateSet::fromNet(newId, *object)
                                              : Result<TemplateSet>(Error{QStringLiteral("not a template file")});
            if (!read || read->templates.empty()) {
                kLog(QStringLiteral("模板文件无法读取"));
                done(Error{I18n::tr(QStringLiteral("netError.badReply"))});
                return;
            }
            auto set = std::make_shared<TemplateSet>(std::move(read).value());
            set->tmCreate = stamp;
            set->tmUpdate = stamp;
            set->tmOpen = stamp;
            if (!set->thumbnail || set->thumbnail->isEmpty())
                if (auto it = object->find("thumbnail"); it != object->end() && it->is_string())
                    set->thumbnail = fromStd(it->get<std::string>());
            // Only pictures the client can fetch itself are kept; never a local path from the service.
            if (set->thumbnail && !isWebAddress(*set->thumbnail))
                set->thumbnail.reset();
            for (TElement *e : pictureElements(*set))
                if (!isWebAddress(pictureOf(e)))
                    pictureOf(e).clear();
            downloadPictures(set, [set, done](const std::vector<TElement *> &web, const Paths &paths) {
                for (size_t i = 0; i < web.size(); ++i) {
                    if (!paths[i].path) {
                        done(Error{paths[i].why});
                        return;
                    }
                    pictureOf(web[i]) = *paths[i].path;
                }
                done(*set);
            });
        },
        [done](int code, const QString &message) {
            kLog(QStringLiteral("code=") + QString::number(code) + QStringLiteral(",msg=") + message);
            done(Error{reasonOf(code, message)});
        },
        false, {}, ReplyKind::templateFile);
}

void TemplateUtils::downloadTemplateImage(const TemplateSet &source, SetDone done)
{
    // A deep copy through the library row, so the caller's set keeps its addresses.
    Result<TemplateSet> copy = TemplateRows::fromDb(TemplateRows::toDb(source));
    if (!copy) {
        QTimer::singleShot(0, &DioManager::getInstance(), [done] { done(std::nullopt); });
        return;
    }
    auto set = std::make_shared<TemplateSet>(std::move(copy).value());
    downloadPictures(set, [set, done](const std::vector<TElement *> &web, const Paths &paths) {
        for (size_t i = 0; i < web.size() && paths[i].path; ++i)
            pictureOf(web[i]) = *paths[i].path;
        done(*set);
    });
}

void TemplateUtils::uploadTemplateResources(TemplateSet &set, std::function<void(bool ok)> done)
{
    QList<UploadFile> files;
    std::vector<TElement *> candidates;
    for (TElement *e : pictureElements(set))
        if (const auto file = existingLocalFile(pictureOf(e))) {
            files << UploadFile{*file, FileUtils::createImageRemoteFileName(*file)};
            candidates.push_back(e);
        }
    const std::optional<QString> thumbnail = existingLocalFile(set.thumbnail.value_or(QString()));
    if (thumbnail)
        files << UploadFile{*thumbnail, FileUtils::createImageRemoteFileName(*thumbnail)};
    // The set is rewritten in place when the puts report back.
    TemplateSet *target = &set;
    UploadUtil::uploadFiles(files, [target, files, candidates, done](const std::optional<QStringList> &keys,
                                                                     const std::optional<QString> &) {
        if (!keys) {
            done(false);
            return;
        }
        bool ok = keys->size() == files.size();
        for (int i = 0; i < keys->size() && i < files.size(); ++i) {
            if (keys->at(i).isEmpty()) {
                ok = false;
                continue;
            }
            const QString address = UploadUtil::getRemoteFileUrl(files[i].remoteKey);
            if (size_t(i) < candidates.size())
                pictureOf(candidates[size_t(i)]) = address;
            else
                target->thumbnail = address;
        }
        done(ok);
    });
}

QString TemplateUtils::getTemplateMd5(const TemplateSet &set)
{
    Json json = set.toJson();
    json.erase("tm_open");
    json.erase("tm_count");
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromStdString(json.dump()), QCryptographicHash::Md5).toHex());
}

namespace {

// The last part of a path written on any system: a set bound on Windows keeps backslashes.
void keepFileNameOnly(std::optional<QString> &path)
{
    if (!path)
        return;
    const qsizetype cut = std::max(path->lastIndexOf(QLatin1Char('/')), path->lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        *path = path->mid(cut + 1);
}

} // namespace

QFuture<Result<QString>> TemplateUtils::saveTemplate2File(const TemplateSet &source)
{
    TemplateSet set = source;
    for (Template &t : set.templates) {
        keepFileNameOnly(t.excelPath);
        for (TElement &e : t.elements)
            keepFileNameOnly(e.excelPath);
    }
    const QString relative = FileUtils::getTemplateSetDirPath(set.id) + QLatin1Char('/') +
                             FileUtils::createTemplateFileName(set.id, set.name, false);
    const Result<QString> file = FileUtils::getFile(relative);
    if (!file)
        return QtFuture::makeReadyFuture(Result<QString>(Error{file.error()}));
    const QByteArray text = QByteArray::fromStdString(set.toJson().dump());
    // What no one could download again does not leave.
    const qint64 bound = DioManager::getInstance().replyBound(ReplyKind::templateFile).maxBytes;
    if (bound > 0 && text.size() > bound) {
        const QString why = I18n::tr(QStringLiteral("templateTooLargeForCloud"),
                                     {QString::number((text.size() + kMiB - 1) / kMiB), QString::number(bound / kMiB)});
        return QtFuture::makeReadyFuture(Result<QString>(Error{why}));
    }
    if (Status written = AtomicFile::write(*file, text); !written)
        return QtFuture::makeReadyFuture(Result<QString>(written.failure()));
    return QtFuture::makeReadyFuture(Result<QString>(*file));
}

void TemplateUtils::removeTemplateFile(const QString &path)
{
    QFile::remove(path);
    // rmdir leaves a folder that still holds anything.
    QDir().rmdir(QFileInfo(path).absolutePath());
}

QString TemplateUtils::uploadFailText(const std::optional<QString> &reason)
{
    return I18n::tr(QStringLiteral("warnUpFail")) + QStringLiteral("，error=") + UploadUtil::reasonText(reason);
}

qint64 TemplateUtils::newUploadId()
{
    static qint64 last = 0;
    last = std::max(TimeUtils::currentTimeMillis(), last + 1);
    return last;
}
