#pragma once

#include "model/ElData.h"
#include "model/ElSize.h"

#include <QString>

#include <memory>
#include <optional>

// New elements of every kind with their default content, style and size, at a position in
// display pixels.
namespace ElDataFactory {

using ContentListPtr = std::shared_ptr<ElContent::ContentList>;

// A text; given contents are adopted (spreadsheet data), else the placeholder text.
ElDataPtr text(double x, double y, ContentListPtr contents = nullptr,
               const std::optional<QString> &contentText = std::nullopt,
               std::optional<int> excelIndex = std::nullopt, std::optional<int> sheetIndex = std::nullopt);
ElDataPtr image(double x, double y, const QString &path);
ElDataPtr qr(double x, double y, ContentListPtr contents = nullptr, const QString &relevanceId = QString(),
             const QString &relevanceName = QString(), int codeType = 0,
             std::optional<int> excelIndex = std::nullopt, std::optional<int> sheetIndex = std::nullopt);
ElDataPtr barcode(double x, double y, ContentListPtr contents = nullptr,
                  std::optional<int> excelIndex = std::nullopt, std::optional<int> sheetIndex = std::nullopt);
ElDataPtr date(double x, double y);
ElDataPtr logo(double x, double y, const QString &path);
ElDataPtr line(double x, double y);
ElDataPtr shape(double x, double y);
ElDataPtr table(double x, double y);
ElDataPtr background(const ElSize &size, const ElSize &templateSize, int shapeType, double x = 0, double y = 0);
ElDataPtr tempElement(double x, double y, double originX, double originY, double width, double height);

// The text-entry element the canvas opens over a double-clicked element.
ElDataPtr createElTextData(const ElDataPtr &element, double zoom, const ElDataPtr &dataTable = nullptr);
void setElTextEntrySize(ElData &element, double zoom);
// The height a text entry needs for its composed content at its width.
double getRichTextContent(const ElData &element, double zoom);

// The picture's height / width (width / height when EXIF turns it a quarter); 1 when it
// can't be read.
double pictureRatio(const QString &file, bool honourOrientation);
// Whether a file decodes as a picture of some size.
bool isPicture(const QString &file);

} // namespace ElDataFactory
