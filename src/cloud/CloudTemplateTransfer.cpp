#include "CloudTemplateTransfer.h"

#include "DioManager.h"
#include "UploadUtil.h"

#include "model/Enums.h"
#include "model/FileUtils.h"
#include "model/TimeUtils.h"
#include "storage/TemplateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace TemplateUtils {

namespace {

bool isPictureElement(const TElement &e)
{
    const ElementType t = e.elementType();
    return t == ElementType::image || t == ElementType::logo || t == ElementType::background;
}

// The picture elements of the first template whose first content is present.
std::vector<TElement *> pictureElements(TemplateSet &set)
{
    std::vector<TElement *> out;
    if (set.templates.empty())
        return out;
    for (TElement &e : set.templates.front().elements)
        if (isPictureElement(e) && !e.contents.empty() && e.contents.front().content)
            out.push_back(&e);
    return out;
}

QString &pictureOf(TElement *e) { return *e->contents.front().content; }

// Downloads one picture into the set's folder; done gets its relative path, or none.
void downloadElementImage(qint64 id, const QString &address, int n, std::function<void(std::optional<QString>)> done)
{
    if (!isWebAddress(address)) {
        done(std::nullopt);
        return;
    }
    const QString relative = FileUtils::getTemplateSetDirPath(id) + QLatin1Char('/') + FileUtils::createNewImageName(n);
    const Result<QString> absolute = FileUtils::catchGetFile(relative);
    if (!absolute) {
        done(std::nullopt);
        return;
    }
    DioManager::getInstance().downloadFile(address, *absolute, [relative, done](const ServiceReply &reply) {
        done(reply.statusCode == 200 ? std::optional<QString>(relative) : std::nullopt);
    });
}

// Downloads the web pictures of the set's elements at once; done gets the results in
// element order.
void downloadPictures(const std::shared_ptr<TemplateSet> &set,
                      std::function<void(const std::vector<TElement *> &, const QList<std::optional<QString>> &)> done)
{
    std::vector<TElement *> web;
    for (TElement *e : pictureElements(*set))
        if (isWebAddress(pictureOf(e)))
            web.push_back(e);
    auto results = std::make_shared<QList<std::optional<QString>>>(QList<std::optional<QString>>(qsizetype(web.size())));
    auto left = std::make_shared<int>(int(web.size()));
    if (web.empty()) {
        done(web, *results);
        return;
    }
    for (int i = 0; i < int(web.size()); ++i)
        downloadElementImage(set->id, pictureOf(web[size_t(i)]), i, [set, web, results, left, i, done](std::optional<QString> path) {
            (*results)[i] = std::move(path);
            if (--*left == 0)
                done(web, *results);
        });
}

} // namespace

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

void downloadNetTemplate(const QString &url, qint64 id, SetDone done)
{
    const qint64 stamp = TimeUtils::currentTimeMillis();
    if (!FileUtils::createTemplateSetDir(id)) {
        done(std::nullopt);
        return;
    }
    if (!isWebAddress(url)) {
        done(std::nullopt);
        return;
    }
    DioManager::getInstance().requestCustomHttp(
        url, QStringLiteral("get"), Json::object(),
        [id, stamp, done](const Json &body) {
            Json object = body;
            if (body.is_string()) {
                Result<Json> parsed = parseJson(QByteArray::fromStdString(body.get<std::string>()));
                object = parsed ? *parsed : Json();
            }
            if (!object.is_object()) {
                done(std::nullopt);
                return;
            }
            Result<TemplateSet> read = TemplateSet::fromNet(id, object);
            if (!read || read->templates.empty()) {
                done(std::nullopt);
                return;
            }
            auto set = std::make_shared<TemplateSet>(std::move(read).value());
            set->tmCreate = set->tmUpdate = set->tmOpen = stamp;
            if (!set->thumbnail || set->thumbnail->isEmpty()) {
                const auto it = object.find("thumbnail");
                set->thumbnail = it != object.end() && it->is_string() ? std::optional<QString>(fromStd(it->get<std::string>()))
                                                                       : std::nullopt;
            }
            // Only pictures the client can fetch itself are kept.
            if (set->thumbnail && !isWebAddress(*set->thumbnail))
                set->thumbnail.reset();
            for (TElement *e : pictureElements(*set))
                if (!isWebAddress(pictureOf(e)))
                    pictureOf(e).clear();
            downloadPictures(set, [set, done](const std::vector<TElement *> &web, const QList<std::optional<QString>> &paths) {
                for (size_t i = 0; i < web.size(); ++i) {
                    if (!paths[qsizetype(i)]) {
                        done(std::nullopt);
                        return;
                    }
                    pictureOf(web[i]) = *paths[qsizetype(i)];
                }
                done(*set);
            });
        },
        [done](int code, const QString &message) {
            std::fprintf(stdout, "code=%d,msg=%s\n", code, message.toUtf8().constData());
            done(std::nullopt);
        });
}

void downloadTemplateImage(const TemplateSet &source, SetDone done)
{
    Result<TemplateSet> copy = TemplateRows::fromDb(TemplateRows::toDb(source));
    if (!copy) {
        done(std::nullopt);
        return;
    }
    auto set = std::make_shared<TemplateSet>(std::move(copy).value());
    downloadPictures(set, [set, done](const std::vector<TElement *> &web, const QList<std::optional<QString>> &paths) {
        for (size_t i = 0; i < web.size() && paths[qsizetype(i)]; ++i)
            pictureOf(web[i]) = *paths[qsizetype(i)];
        done(*set);
    });
}

void uploadTemplateResources(std::shared_ptr<TemplateSet> set, std::function<void(bool)> done)
{
    // Uploads compare as written: only a text that starts with "http" is already remote.
    const auto local = [](const QString &path) -> std::optional<QString> {
        if (path.isEmpty() || path.startsWith(QLatin1String("http")))
            return std::nullopt;
        const Result<QString> file = FileUtils::getFile(path);
        if (!file || !QFileInfo(*file).isFile())
            return std::nullopt;
        return *file;
    };
    std::vector<TElement *> candidates;
    QList<UploadFile> files;
    for (TElement *e : pictureElements(*set))
        if (const auto file = local(pictureOf(e))) {
            candidates.push_back(e);
            files << UploadFile{*file, FileUtils::createImageRemoteFileName(*file)};
        }
    const bool withThumbnail = set->thumbnail && local(*set->thumbnail);
    if (withThumbnail) {
        const QString file = *local(*set->thumbnail);
        files << UploadFile{file, FileUtils::createImageRemoteFileName(file)};
    }
    UploadUtil::uploadFiles(files, [set, candidates, files, withThumbnail, done](const std::optional<QStringList> &keys,
                                                                                 const std::optional<QString> &) {
        if (!keys) {
            done(false);
            return;
        }
        bool all = true;
        for (qsizetype i = 0; i < keys->size(); ++i) {
            if (keys->at(i).isEmpty()) {
                all = false;
                continue;
            }
            const QString address = UploadUtil::getRemoteFileUrl(files[i].remoteKey);
            if (size_t(i) < candidates.size())
                pictureOf(candidates[size_t(i)]) = address;
            else if (withThumbnail)
                set->thumbnail = address;
        }
        done(all);
    });
}

QString getTemplateMd5(const TemplateSet &set)
{
    Json json = set.toJson();
    json.erase("tm_open");
    json.erase("tm_count");
    const QByteArray text = dumpJson(json);
    std::fprintf(stdout, "json=%s\n", text.constData());
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex());
}

Result<QString> saveTemplate2File(const TemplateSet &set)
{
    const QString relative = FileUtils::getTemplateSetDirPath(set.id) + QLatin1Char('/') +
                             FileUtils::createTemplateFileName(set.id, set.name, false);
    const Result<QString> path = FileUtils::catchGetFile(relative);
    if (!path)
        return path;
    QSaveFile out(*path);
    const QByteArray text = dumpJson(set.toJson());
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return Error{QStringLiteral("cannot write ") + *path + QStringLiteral(": ") + out.errorString()};
    return *path;
}

} // namespace TemplateUtils
