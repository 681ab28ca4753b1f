#pragma once

#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QByteArray>
#include <QString>

// Thumbnails of library entries and exported page pictures. Each rendering draws the
// label with the canvas's own element views and leaves the editor's units as it found
// them.
namespace TemplateUtils {

// The save kind of the editor that asks for a PNG; every other kind gives a JPEG.
inline constexpr int kImageKindPng = 3;
// The JPEG quality of an exported page picture.
inline constexpr int kExportJpegQuality = 99;

// Renders the first template of the set for a data page (from 0), with the label's
// paper and background elements, at the current display scale, and stores it as the
// set's new thumbnail. Yields the new path relative to the data root; the caller keeps
// it as the set's thumbnail.
Result<QString> createThumbnail(const TemplateSet &set, int pageIndex);
// Stores picture bytes as "thumb_" + now in ms + ".png" in the set's folder. The new file
// is written in full before the previous thumbnail is deleted.
Result<QString> createThumbnailFromBytes(const TemplateSet &set, const QByteArray &bytes);

// The picture of one data page at one pixel per print dot, without paper or background
// elements, written to "_" + template id + ".png" (kind 3) or ".jpg" in the template's own
// folder. Yields that path relative to the data root.
Result<QString> getBitmapFromTemplate(const Template &templ, int pageIndex, int kind);

// Moves an exported picture to the path the user chose, replacing a file there. False
// when the source is missing.
Result<bool> saveTemplateImage(const QString &source, const QString &destination);

} // namespace TemplateUtils
