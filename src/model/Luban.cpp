#include "Luban.h"

#include "AtomicFile.h"
#include "FileUtils.h"
#include "FreshWorker.h"
#include "PictureReader.h"
#include "TimeUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <cmath>
#include <memory>

namespace {

constexpr int kJpegFloorQuality = 9;
constexpr int kJpegStep = 9;
constexpr int kMaxPngLevel = 9;

double kbOf(const QByteArray &bytes) { return bytes.size() / 1024.0; }

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(qBound(1, quality, 100));
    if (!writer.write(image))
        return {};
    return bytes;
}

QByteArray encodePng(const QImage &image, int level)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(level);
    if (!writer.write(image))
        return {};
    return bytes;
}

// Raises the JPEG quality from 9 until the size reaches the target.
QByteArray small2LargeJpeg(const QImage &image, double targetKB)
{
    int quality = kJpegFloorQuality;
    QByteArray bytes = encodeJpeg(image, quality);
    while (!bytes.isEmpty() && kbOf(bytes) < targetKB && quality <= 100) {
        quality += kJpegStep;
        bytes = encodeJpeg(image, quality);
    }
    return bytes;
}

// Lowers the JPEG quality from the job's until the size is within the target.
QByteArray large2SmallJpeg(const QImage &image, int quality, double targetKB)
{
    QByteArray bytes = encodeJpeg(image, quality);
    while (!bytes.isEmpty() && kbOf(bytes) > targetKB && quality > kJpegFloorQuality) {
        quality -= kJpegStep;
        bytes = encodeJpeg(image, quality);
    }
    return bytes;
}

// Walks the deflate level (up from 1 or down from 9) while the size is above the target.
Result<QByteArray> compressPng(const QImage &image, bool rising, double targetKB)
{
    int level = rising ? 1 : kMaxPngLevel;
    for (;;) {
        QByteArray bytes = encodePng(image, level);
        if (bytes.isEmpty())
            return Error{QStringLiteral("cannot encode the picture as PNG")};
        if (level < 1 || level > kMaxPngLevel || kbOf(bytes) <= targetKB)
            return bytes;
        level += rising ? 1 : -1;
        if (level > kMaxPngLevel)
            return Error{QStringLiteral("PNG still above %1 KB at level 9").arg(targetKB)};
    }
}

Result<QString> lubanCompress(const CompressObject &job)
{
    const QFileInfo info(job.sourceFile);
    if (!info.isFile() || !info.isReadable())
        return Error{QStringLiteral("cannot read picture: ") + job.sourceFile};
    // Upright, as the written file carries no orientation.
    const std::optional<PictureReader::Header> header = PictureReader::header(job.sourceFile);
    if (!header)
        return Error{QStringLiteral("cannot decode picture: ") + job.sourceFile};

    const std::optional<Luban::ImageType> type = Luban::parseType(QFileInfo(job.sourceFile).fileName());
    if (!type)
        return Error{QStringLiteral("image type not supported: ") + job.sourceFile};
    const bool jpeg = *type == Luban::ImageType::jpeg;

    if (!FileUtils::makePrivatePath(job.outputFolder))
        return Error{QStringLiteral("cannot create folder: ") + job.outputFolder};
    // Two jobs started in the same millisecond must not write one file.
    QString path;
    for (qint64 ms = TimeUtils::currentTimeMillis();; ++ms) {
        path = job.outputFolder + QStringLiteral("/img_") + QString::number(ms) +
               (jpeg ? QStringLiteral(".jpg") : QStringLiteral(".png"));
        if (!QFileInfo::exists(path))
            break;
    }

    const double kb = info.size() / 1024.0;
    const QSize whole = header->shown;
    const Luban::Band band = Luban::chooseBand(whole.width(), whole.height(), kb);
    QByteArray out;
    if (band.plainWrite || kb < band.targetKB) {
        const Result<QImage> image = PictureReader::decode(job.sourceFile);
        if (!image)
            return Error{QStringLiteral("cannot decode picture: ") + job.sourceFile};
        out = encodeJpeg(*image, job.quality);
    } else {
        const bool landscape = whole.width() > whole.height();
        const int newWidth = qMax(1, int(landscape ? band.thumbH : band.thumbW));
        // Decoded no larger than the resize needs, which a large picture's whole size would
        // not fit in memory for.
        const Result<QImage> decoded = PictureReader::decode(job.sourceFile, QSize(newWidth, 1));
        if (!decoded)
            return Error{QStringLiteral("cannot decode picture: ") + job.sourceFile};
        const QImage image =
            decoded->width() == newWidth ? *decoded : decoded->scaledToWidth(newWidth, Qt::SmoothTransformation);
        if (kb >= 500) {
            if (jpeg) {
                out = small2LargeJpeg(image, band.targetKB);
            } else {
                Result<QByteArray> png = compressPng(image, false, band.targetKB);
                if (!png)
                    return Error{png.error()};
                out = *png;
            }
        } else if (jpeg) {
            out = large2SmallJpeg(image, job.quality, band.targetKB);
        } else {
            Result<QByteArray> png = compressPng(image, true, band.targetKB);
            if (!png)
                return Error{png.error()};
            out = *png;
        }
    }
    if (out.isEmpty())
        return Error{QStringLiteral("cannot encode picture: ") + job.sourceFile};
    if (Status written = AtomicFile::write(path, out); !written)
        return written.failure();
    return path;
}

} // namespace

namespace Luban {

Band chooseBand(int width, int height, double kb)
{
    const double s = qMin(width, height);
    const double l = qMax(width, height);
    const double r = l > 0 ? s / l : 0;
    Band b;
    const auto scaled = [&](const char *name, double m, double divisor, double factor, double floor) {
        b.name = QString::fromLatin1(name);
        b.thumbW = s / m;
        b.thumbH = l / m;
        b.targetKB = qMax(floor, b.thumbW * b.thumbH / divisor * factor);
    };
    if (r > 0.5625) {
        if (l < 1664) {
            if (kb < 150) {
                b.name = QStringLiteral("A1");
                b.plainWrite = true;
            } else {
                b.name = QStringLiteral("A2");
                b.thumbW = width % 2 ? width + 1 : width;
                b.thumbH = height % 2 ? height + 1 : height;
                b.targetKB = qMax(60.0, s * l / 2768896.0 * 150);
            }
        } else if (l < 4990) {
            scaled("A3", 2, 6225025.0, 300, 60);
        } else if (l < 10240) {
            scaled("A4", 4, 6553600.0, 300, 100);
        } else {
            scaled("A5", std::floor(l / 1280), 6553600.0, 300, 100);
        }
    } else if (r >= 0.5) {
        if (l < 1280 && kb < 200) {
            b.name = QStringLiteral("B1");
            b.plainWrite = true;
        } else {
            scaled("B2", qMax(1.0, std::floor(l / 1280)), 3686400.0, 200, 100);
        }
    } else {
        const double longSide = 1280 / r;
        scaled("C", std::ceil(l / longSide), 1280 * longSide, 500, 100);
    }
    return b;
}

std::optional<ImageType> parseType(const QString &fileName)
{
    for (const char *suffix : {"jpg", "jpeg", "JPG", "JPEG"})
        if (fileName.endsWith(QLatin1String(suffix)))
            return ImageType::jpeg;
    for (const char *suffix : {"png", "PNG"})
        if (fileName.endsWith(QLatin1String(suffix)))
            return ImageType::png;
    return std::nullopt;
}

QFuture<Result<QString>> compressImage(const CompressObject &job)
{
    // A worker of its own per job, ended with the job.
    return onFreshWorker([job] { return lubanCompress(job); });
}

} // namespace Luban
