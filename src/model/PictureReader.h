#pragma once

#include "Result.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>

#include <optional>

class QIODevice;

// The one road by which a picture file becomes pixels, for every reader of pictures: the
// canvas, printing, exports, thumbnails and the compression of large pictures. A picture
// comes out upright (its EXIF orientation applied), no larger than its reader needs and
// never above kMostPixels. PNG and JPEG pictures larger than that are read row by row and
// averaged down on the way, so one picture takes bounded memory whatever its size; other
// formats are decoded whole within the image allocation limit, then scaled.
namespace PictureReader {

// The most pixels one decoded picture holds: 4096 x 4096, 64 MiB at four bytes a pixel.
// That covers an A4 page at 400 dpi and a 100 mm label at 1000 dpi.
constexpr qint64 kMostPixels = qint64(4096) * 4096;

// What a picture's header says, before any pixel is decoded.
struct Header {
    QSize stored; // as the file holds it
    QSize shown;  // upright: stored with its sides traded for the orientations 5 to 8
    QImageIOHandler::Transformations transformation;
    QByteArray format; // "png", "jpeg", ...
};
std::optional<Header> header(const QString &file);
// From the device's current position, which is kept.
std::optional<Header> header(QIODevice *device, const QByteArray &format = {});

// The size, upright, that decode() gives for a picture of that header: need scaled with the
// picture's proportions to cover it (Qt::KeepAspectRatioByExpanding) or to fit in it
// (Qt::KeepAspectRatio), never above the picture's own size nor kMostPixels. An empty need
// asks for the whole picture.
QSize decodedSize(const Header &header, QSize need, Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding);

// Decodes the picture upright at decodedSize(). Fails on a file that is no picture, that is
// damaged, or of a format no reader here takes.
Result<QImage> decode(const QString &file, QSize need = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding);
// From the device's current position; the device must be able to seek back to it.
Result<QImage> decode(QIODevice *device, QSize need = {}, Qt::AspectRatioMode mode = Qt::KeepAspectRatioByExpanding,
                      const QByteArray &format = {});

// Whether every pixel of the file can be read: the whole file is decoded, at a small size.
bool decodes(const QString &file);

} // namespace PictureReader
