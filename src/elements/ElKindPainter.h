#pragma once

#include "ElShapePainter.h"

#include "model/ElData.h"
#include "model/ElLineStyle.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>

class QPainter;

// The kind views: each draws one element's content into its unrotated box, (0, 0) to
// (raw width, raw height), in the painter's current units (display pixels at zoom 1 on the
// canvas, whatever the caller set for thumbnails and printing).
namespace ElKindPainter {
// The outline of an alignment target while an element is dragged (screen pixels wide).
inline const QColor kAlignOutlineGreen = QColor(0x90, 0xEE, 0x90);
constexpr double kAlignOutlineWidth = 3;
constexpr QRgb kRefusedRed = 0xFFE84B3C;

// scale: the canvas zoom, for the strokes that keep their screen width.
void paintContent(QPainter &painter, ElData &element, bool isEditPage, double scale = 1.0);
// The finest a picture is ever shown, in pixels a millimetre: the canvas at its highest zoom
// (8 device pixels a millimetre, 20 times), beyond every print resolution (1200 dpi is 48
// dots a millimetre) and exported picture. Pictures are decoded for it, within the reader's cap.
constexpr double kPicturePixelsPerMm = 160;
// The picture of an image or logo element, decoded for the element's size; null when its
// file is missing or cannot be read.
QImage decodedPicture(const ElData &element);
// The format of that picture's file ("png", "jpeg", ...); empty when there is none.
QByteArray pictureFormat(const ElData &element);
// What such an element shows: its decoded picture, else the error picture (null when the
// asset is missing, and then the error mark is drawn).
QImage shownPicture(const ElData &element);
// What draws a shape element's outline or area.
ElShapePainter shapeOf(const ElShapeStyle &style);
// What a kind without a view shows: the notice and the kind's name.
QString unsupportedText(ElementType type);
// A code whose content its symbology refuses: the canvas draws the sample code with a sign
// over it, so it is not taken for the content typed.
bool codeRefused(const ElData &element);
void paintRefusedSign(QPainter &painter, const QSizeF &box, double scale);
// The lines of line elements lie in canvas coordinates (their end points), not in a box.
void paintLine(QPainter &painter, const ElData &element);
} // namespace ElKindPainter
