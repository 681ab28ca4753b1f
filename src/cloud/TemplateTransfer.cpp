#include "TemplateTransfer.h"

#include "DioManager.h"
#include "UploadUtil.h"

#include "model/FileUtils.h"
#include "model/Log.h"
#include "model/TimeUtils.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

bool isPictureKind(int type)
{
    return type == int(ElementType::image) || type == int(ElementType::logo) || type == int(ElementType::background);
}

bool isWebAddress(const QString &text)
{
    const QString lower = text.toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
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

} // namespace

void TemplateUtils::downloadNetTemplate(const QString &fileUrl, qint64 newId,
                                        std::function<void(const std::optional<TemplateSet> &set)> done)
{
    const qint64 stamp = TimeUtils::currentTimeMillis();
    (void)FileUtils::createTemplateSetDir(newId);
    DioManager::getInstance().requestCustomHttp(
        fileUrl, QStringLiteral("get"), Json(),
        [done, newId, stamp](const Json &body) {
            const std::optional<Json> object = jsonObjectOf(body);
            Result<TemplateSet> read = object ? TemplateSet::fromNet(newId, *object)
                                              : Result<TemplateSet>(Error{QStringLiteral("not a template file")});
            if (!read || read->templates.empty()) {
                kLog(QStringLiteral("模板文件无法读取"));
                done(std::nullopt);
                return;
            }
            auto set = std::make_shared<TemplateSet>(std::move(read).value());
            set->tmCreate = stamp;
            set->tmUpdate = stamp;
            set->tmOpen = stamp;
            if (!set->thumbnail)
                if (auto it = object->find("thumbnail"); it != object->end() && it->is_string())
                    set->thumbnail = fromStd(it->get<std::string>());
            // A thumbnail stays a web address; anything else is dropped.
            if (set->thumbnail && !isWebAddress(*set->thumbnail))
                set->thumbnail.reset();
            std::vector<TElement *> web;
            for (TElement *e : pictureElements(*set)) {
                if (isWebAddress(*e->contents.front().content))
                    web.push_back(e);
                else
                    e->contents.front().content = QString(); // never a local path from the service
            }
            if (web.empty()) {
                done(*set);
                return;
            }
            // All pictures at once; results matched by position.
            struct Pending {
                std::vector<std::optional<QString>> paths;
                size_t left = 0;
            };
            auto pending = std::make_shared<Pending>();
            pending->paths.resize(web.size());
            pending->left = web.size();
            const QString folder = FileUtils::getTemplateSetDirPath(newId);
            for (size_t n = 0; n < web.size(); ++n) {
                const QString relative = folder + QLatin1Char('/') + FileUtils::createNewImageName(int(n));
                const Result<QString> file = FileUtils::getFile(relative);
                const auto finish = [set, web, pending, n, done](std::optional<QString> path) {
                    pending->paths[n] = std::move(path);
                    if (--pending->left > 0)
                        return;
                    for (size_t i = 0; i < web.size(); ++i) {
                        if (!pending->paths[i]) {
                            done(std::nullopt);
                            return;
                        }
                        web[i]->contents.front().content = *pending->paths[i];
                    }
                    done(*set);
                };
                if (!file) {
                    QTimer::singleShot(0, &DioManager::getInstance(), [finish] { finish(std::nullopt); });
                    continue;
                }
                DioManager::getInstance().downloadFile(*web[n]->contents.front().content, *file,
                                                       [finish, relative](const ServiceReply &reply) {
                                                           finish(reply.statusCode == 200 ? std::optional(relative)
                                                                                          : std::nullopt);
                                                       });
            }
        },
        [done](int code, const QString &message) {
            kLog(QStringLiteral("code=") + QString::number(code) + QStringLiteral(",msg=") + message);
            done(std::nullopt);
        });
}

void TemplateUtils::uploadTemplateResources(TemplateSet &set, std::function<void(bool ok)> done)
{
    QList<UploadFile> files;
    std::vector<TElement *> candidates;
    for (TElement *e : pictureElements(set))
        if (const auto file = existingLocalFile(*e->contents.front().content)) {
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
                candidates[size_t(i)]->contents.front().content = address;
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

QFuture<Result<QString>> TemplateUtils::saveTemplate2File(const TemplateSet &set)
{
    const QString relative = FileUtils::getTemplateSetDirPath(set.id) + QLatin1Char('/') +
                             FileUtils::createTemplateFileName(set.id, set.name, false);
    const Result<QString> file = FileUtils::catchGetFile(relative);
    if (!file)
        return QtFuture::makeReadyFuture(Result<QString>(Error{file.error()}));
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(set.toJson().dump())) < 0 ||
        !out.commit())
        return QtFuture::makeReadyFuture(Result<QString>(Error{out.errorString()}));
    return QtFuture::makeReadyFuture(Result<QString>(*file));
}
