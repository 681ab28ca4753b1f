#include "ThumbnailCache.h"

#include "model/FileUtils.h"
#include "model/PictureReader.h"
#include "model/WebAddress.h"
#include "ui/HttpExchange.h"
#include "ui/CommonWidgets.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QImage decodeFitting(QIODevice *device)
{
    const QSize edge(ThumbnailCache::kDecodeEdge, ThumbnailCache::kDecodeEdge);
    const Result<QImage> image = PictureReader::decode(device, edge, Qt::KeepAspectRatio);
    return image ? *image : QImage();
}

QImage decodeFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return decodeFitting(&f);
}

QImage decodeBytes(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return decodeFitting(&buffer);
}

bool isAddress(const QString &thumbnail) { return WebAddress::isFetchable(thumbnail); }

} // namespace

ThumbnailCache &ThumbnailCache::instance()
{
    static ThumbnailCache *cache = new ThumbnailCache;
    return *cache;
}

ThumbnailCache::ThumbnailCache(QObject *parent) : QObject(parent), _images(kMaxCost) {}

QString ThumbnailCache::keyOf(const QString &thumbnail) const
{
    if (isAddress(thumbnail))
        return thumbnail;
    // A thumbnail written again under the same name is read again.
    const std::optional<QString> file = FileUtils::ownFile(thumbnail);
    if (!file)
        return thumbnail;
    const QFileInfo info(*file);
    return *file + QLatin1Char('#') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('#') +
           QString::number(info.size());
}

QImage ThumbnailCache::picture(const QString &thumbnail)
{
    if (thumbnail.isEmpty())
        return {};
    const QString key = keyOf(thumbnail);
    if (const QImage *image = _images.object(key))
        return *image;
    if (_pending.contains(key) || _failed.contains(key))
        return {};
    if (isAddress(thumbnail)) {
        fetch(key, thumbnail);
        return {};
    }
    // Only a picture of the application's own folders: a row's path may have come from an
    // archive or the service.
    const std::optional<QString> file = FileUtils::ownFile(thumbnail);
    if (!file) {
        _failed.insert(key);
        return {};
    }
    decodeFile(key, thumbnail, *file);
    return {};
}

void ThumbnailCache::decodeFile(const QString &key, const QString &thumbnail, const QString &file)
{
    _pending.insert(key);
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, thumbnail] {
        finish(key, thumbnail, watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([file] { return ::decodeFile(file); }));
}

void ThumbnailCache::fetch(const QString &key, const QString &thumbnail)
{
    _pending.insert(key);
    HttpExchange::fetch(QUrl(thumbnail), pictureBound(), CacheWebImage::kStallMs, this,
                        [this, key, thumbnail](std::optional<QByteArray> bytes, const HttpReplyParser::Head &) {
        if (!bytes) {
            finish(key, thumbnail, {});
            return;
        }
        auto *watcher = new QFutureWatcher<QImage>(this);
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, thumbnail] {
            finish(key, thumbnail, watcher->result());
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run(decodeBytes, std::move(*bytes)));
    });
}

void ThumbnailCache::finish(const QString &key, const QString &thumbnail, const QImage &image)
{
    // A clear() while decoding drops the result with the rest.
    if (!_pending.remove(key))
        return;
    if (image.isNull())
        _failed.insert(key);
    else
        _images.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
    emit ready(thumbnail);
}

void ThumbnailCache::clear()
{
    _images.clear();
    _pending.clear();
    _failed.clear();
}
