/*
 * Turns label elements into placed boxes with drawers, and paints or bounds-checks those boxes. An
 * element's frame is first normalised to an unturned rectangle plus a rotation, then a drawer is
 * chosen by its type. Painting and the bounds check share one transform, so they agree on where a
 * box lands. The dot grid is separate global state, set for the lifetime of a scope object.
 */
#include "PdfWidget.h"

#include "model/ElStyle.h"
#include "model/ScreenUtils.h"

#include <QPainter>

#include <algorithm>

double pdfPointsPerDot() { return ScreenUtils::mm1OrDefault() / TemplateUtils::printMMToPx(); }

namespace {

// Clockwise on the page in the painter's downward y, as the canvas turns it.
template <typename Target> void turnIntoBox(Target &target, const QRectF &rect, int rotation)
{
    const double w = rect.width(), h = rect.height();
    // Applied to points in reverse order: the box's centre goes to the origin, is turned there,
    // then moves to its place in rect.
    target.translate(rect.left() + w / 2, rect.top() + h / 2);
    target.rotate(rotation);
    target.translate(-w / 2, -h / 2);
}

} // namespace

void PdfPlacedBox::paint(QPainter &painter) const
{
    if (!drawer)
        return;
    const QTransform outer = painter.worldTransform();
    turnIntoBox(painter, rect, rotation);
    drawer->paint(painter, rect.size());
    painter.setWorldTransform(outer);
}

bool PdfPlacedBox::drawsInside(const QRectF &area) const
{
    if (!drawer)
        return true;
    const std::optional<QRectF> drawn = drawer->drawnArea(rect.size());
    // Unknown extent counts as outside.
    if (!drawn)
        return false;
    QTransform placed;
    turnIntoBox(placed, rect, rotation);
    // A turn by a multiple of 90 degrees leaves the corners a hair off the edges.
    constexpr double kSlack = 1e-6;
    return area.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(placed.mapRect(*drawn));
}

PdfPlacedBox PdfWidget::build() const
{
    PdfPlacedBox placed = place();
    // Needs the rect from place(), whose sides are already swapped for quarter turns.
    placed.drawer = create(data, placed.rect);
    return placed;
}

PdfPlacedBox PdfWidget::place() const
{
    PdfPlacedBox placed;
    double x = data->frame.x, y = data->frame.y, w = data->frame.width, h = data->frame.height;
    if (data->type != ElementType::line && data->style) {
        const int r = data->style->rotation;
        // Testing against 0 also catches negative turns, as -90 gives a remainder of -1.
        if ((r / 90) % 2 != 0) {
            // The stored frame is the turned box; the drawer works in the unturned one.
            const double d = (h - w) / 2;
            x -= d;
            y += d;
            std::swap(w, h);
        }
        placed.rotation = r;
    }
    placed.rect = QRectF(x, y, w, h);
    placed.data = data;
    return placed;
}

std::unique_ptr<PdfDrawer> PdfWidget::create(const ElDataPtr &data, const QRectF &rect)
{
    switch (data->type) {
    case ElementType::image: return makePdfImage(data);
    case ElementType::text:
    case ElementType::date: return makePdfText(data, rect);
    case ElementType::line: return makePdfLine(data, rect);
    case ElementType::barcode: return makePdfBarcode1D(data, rect);
    case ElementType::qr: return makePdfBarcode2D(data, rect);
    case ElementType::logo: return makePdfImage(data);
    case ElementType::shape: return makePdfShape(data);
    case ElementType::table: return makePdfTableView(data);
    default: return nullptr;
    }
}

namespace {
int gDotGridDpi = 0;
int gDotGridAlong = 0;
} // namespace

int PdfDotGrid::dpi() { return gDotGridDpi; }
int PdfDotGrid::dpiAlong() { return gDotGridAlong > 0 ? gDotGridAlong : gDotGridDpi; }

// Saving the previous values lets scopes nest, provided they end in reverse order.
PdfDotGrid::Scope::Scope(int dpi, int along) : _before(gDotGridDpi), _beforeAlong(gDotGridAlong)
{
    gDotGridDpi = std::max(0, dpi);
    gDotGridAlong = std::max(0, along);
}

PdfDotGrid::Scope::~Scope()
{
    gDotGridDpi = _before;
    gDotGridAlong = _beforeAlong;
}
