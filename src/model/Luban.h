#pragma once

#include "Result.h"

#include <QFuture>
#include <QString>

#include <optional>

// The picture compressor used before large pictures are copied into a template set.
enum class CompressMode { AUTO };

struct CompressObject {
    QString sourceFile;
    QString outputFolder; // without a trailing "/"
    CompressMode mode = CompressMode::AUTO;
    int quality = 80;     // the starting JPEG quality; 0 encodes as 1
    int qualityStep = 9;
    bool keepAspectRatio = true;
};

namespace Luban {

// What the size band of a picture asks for: a plain JPEG write at the job's quality, or a
// resize towards (thumbW, thumbH) and a search for the target size in KB.
struct Band {
    QString name; // "A1" … "C"
    bool plainWrite = false;
    double thumbW = 0;
    double thumbH = 0;
    double targetKB = 0;
};
// W, H: the decoded picture's size in pixels; kb: the source file's length / 1024.
Band chooseBand(int width, int height, double kb);

// A JPEG name ends in jpg/jpeg/JPG/JPEG, a PNG name in png/PNG; nothing else is taken.
enum class ImageType { jpeg, png };
std::optional<ImageType> parseType(const QString &fileName);

// Runs on a fresh background worker. Yields the path of the new file in the output
// folder: "img_" + time in ms + ".jpg", or ".png" for a PNG source. The picture's EXIF
// orientation is applied first, since the new file carries no EXIF data.
QFuture<Result<QString>> compressImage(const CompressObject &job);

} // namespace Luban
