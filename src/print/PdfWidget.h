#pragma once

#include "model/ElData.h"

#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <optional>

class QPainter;

// The vector drawing of one element kind into its unrotated box. The painter's origin is
// the box's top-left corner, in points, y downward. A drawer leaves the painter as it found
// it, and keeps its transform, pen and brush with a PainterKeep where it can: every save and
// restore makes the PDF writer write its graphics state again.
class PdfDrawer {
public:
    virtual ~PdfDrawer() = default;
    virtual void paint(QPainter &painter, const QSizeF &box) = 0;
    // The part of the box everything it draws lies in; none when it may draw beyond the box.
    virtual std::optional<QRectF> drawnArea(const QSizeF &) const { return std::nullopt; }
};

// One element placed on a label: its box in points from the label's top-left corner,
// turned clockwise by rotation degrees about the box's centre.
struct PdfPlacedBox {
    QRectF rect;
    int rotation = 0;
    std::unique_ptr<PdfDrawer> drawer; // none for kinds that print nothing
    ElDataPtr data;                    // the drawers read its style

    void paint(QPainter &painter) const;
    // Whether everything it draws lies inside the area, in the coordinates the box is
    // placed in; a box that draws nothing does.
    bool drawsInside(const QRectF &area) const;
};

// The distance of a point t below a box's top, as an ordinate measured upward from its
// bottom (the PDF page's sense).
inline double convertPdfY(double height, double t) { return height - t; }

// Turns an element built for the printed page (frames already in points) into its drawer.
class PdfWidget {
public:
    explicit PdfWidget(ElDataPtr element) : data(std::move(element)) {}
    ElDataPtr data;

    PdfPlacedBox build() const;
    // The box with its data and without a drawer.
    PdfPlacedBox place() const;
    static std::unique_ptr<PdfDrawer> create(const ElDataPtr &data, const QRectF &rect);
};

// Points per print dot under the current units.
double pdfPointsPerDot();

// The dot grid of the printer the vector pages go to, in dots per inch across its head and
// along its feed, 0 when it is not known: codes put their bars' edges on it, as the printer's
// rasteriser fills every dot a bar touches.
namespace PdfDotGrid {
int dpi();
int dpiAlong();
class Scope {
public:
    // along: 0 when the printer has as many dots along its feed as across.
    explicit Scope(int dpi, int along = 0);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    int _before, _beforeAlong;
};
} // namespace PdfDotGrid

// The drawers, built by PdfWidget::create.
std::unique_ptr<PdfDrawer> makePdfText(const ElDataPtr &data, const QRectF &rect);
// A table cell's text as the table layout placed it (ElTableViewState::layoutCells).
std::unique_ptr<PdfDrawer> makePdfCellText(const ElDataPtr &cell, double borderWidth, double textTop);
std::unique_ptr<PdfDrawer> makePdfBarcode1D(const ElDataPtr &data, const QRectF &rect);
std::unique_ptr<PdfDrawer> makePdfBarcode2D(const ElDataPtr &data, const QRectF &rect);
std::unique_ptr<PdfDrawer> makePdfLine(const ElDataPtr &data, const QRectF &rect);
std::unique_ptr<PdfDrawer> makePdfShape(const ElDataPtr &data);
std::unique_ptr<PdfDrawer> makePdfImage(const ElDataPtr &data);
std::unique_ptr<PdfDrawer> makePdfTableView(const ElDataPtr &data);
