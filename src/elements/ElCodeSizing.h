#pragma once

#include "model/ElData.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

class ElBarcodeStyle;
class ElQRCodeStyle;

// The module widths that give a code a size asked for, beside the sizes its symbol gives
// (ElWidget::setElBarCodeWidgetSize, ElQRCode::setElQRWidgetSize).
namespace ElCodeSizing {
// The rule for every code made or changed (new, imported, its content, kind or data page
// changed, loaded from an older file): a module narrower than one print dot becomes one
// dot, a printer draws no less, and the frame is sized to hold the symbol. rebuild: the 2D
// symbology or its options changed.
void fitCode(ElData &el, bool rebuild = false);
// The module a new code gets for the width that would fill its frame (print dots): whole
// dots, at least one, as a printer draws them; bars of 1.4 dots print as 1 and 2 dots.
double wholeDots(double fit);
// The least module a label printer prints reliably, a quarter millimetre (2 dots at 8 dots
// a millimetre), in print dots of the canvas's resolution: on a thermal head one-dot spaces
// close up. The codes an import makes get at least this much.
constexpr double kReliableModuleMm = 0.25;
double reliableModuleDots();
// A code rescaled for a printer: every module becomes the same whole number of printer dots
// (printerDotsPerDot of them to a dot of the element), so that wide and narrow bars keep
// their ratio: the nearest to the design whose symbol stays within room (display units, as
// the frame; roomOnLabel), never fewer than leastDots unless the design itself is. The
// symbol grows from its frame's top-left corner, moved back where it would pass the room's
// right or bottom edge; a code the design already puts outside the room gets the nearest.
enum class PrinterModules {
    asDesigned, // within a tenth of the design
    shrunk,     // more than a tenth narrower: no nearer module stays within the room
    noRoom,     // even the least passes the room: it crowds a neighbour or the label's edge
};
PrinterModules toPrinterDots(ElData &el, double printerDotsPerDot, const QRectF &room, double leastDots = 1);
// Where a code of that frame may grow to on the label: into the free space towards the
// label's edges and the other elements' frames (a frame holding the code, such as a border,
// from inside) by no more than half of it, so that the code keeps a quiet zone.
QRectF roomOnLabel(const QRectF &code, const QRectF &label, const std::vector<QRectF> &others);
// Whether a 1D code fits width x height (display px; base is the least length): its module
// width then becomes the one that fills width (whole dots in professional mode).
bool fitBarcodeToSize(ElData &el, ElBarcodeStyle &style, double base, double width, double height);
// Whether a 2D code's symbol fits width x height: its module width (and a PDF417's row
// height) then become the ones that fill it.
bool fitQrToSize(ElData &el, ElQRCodeStyle &style, double width, double height);
// Shrinks a 2D code's modules (and a PDF417's rows with them) so that its symbol fits room:
// whole dots in professional mode, never below one dot; the frame follows.
void shrinkQrToRoom(ElData &element, ElQRCodeStyle &style, const QSizeF &room);
// Narrows a 1D code's bars until its length along them is at most room (display px): whole
// dots in professional mode, never below one dot; the frame follows, and an ITF border that
// is as wide as a bar narrows with it.
void shrinkBarcodeToRoom(ElData &element, ElBarcodeStyle &style, double room);
} // namespace ElCodeSizing
