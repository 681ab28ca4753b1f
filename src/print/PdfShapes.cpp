/*
 * Turns lines, shapes, pictures and tables into drawers for the vector page. The make functions
 * read the element's style or picture and return null when there is none; paint() runs later and
 * draws with the box's top left corner at the painter's origin. Line and shape drawers keep a
 * plain pointer to the style, so the style must outlive them, and changes made to it before
 * painting show up. The table drawer owns its cells' text drawers and paints each within its
 * cell's clip.
 */
#include "PdfWidget.h"

#include "elements/ElKindPainter.h"
#include "elements/ElShapePainter.h"
#include "elements/ElTableViewState.h"
#include "elements/ElText.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElTableStyle.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Dash lengths in line widths, as the pen takes them.
QVector<qreal> dashPattern(int lineType)
{
    // Entries alternate dash and gap: a pen 2 wide with type 1 draws 6 and skips 2. An empty list
    // means no pattern is set.
    switch (lineType) {
    case 1: return {3, 1};
    case 2: return {1, 1};
    case 3: return {3, 1, 1, 1};
    case 4: return {3, 1, 1, 1, 1, 1};
    default: return {};
    }
}

// Lines have no corners; a shape's come from the canvas's rule.
QPen linePen(const ElLineStyle &style, int shape = 0)
{
    const double a = style.lineWidth * pdfPointsPerDot();
    QPen pen = ElShapePainter::outlinePen(shape, Qt::black, a);
    const QVector<qreal> dashes = dashPattern(style.lineType);
    if (!dashes.isEmpty() && a > 0)
        pen.setDashPattern(dashes);
    return pen;
}

class PdfLineDrawer : public PdfDrawer {
public:
    PdfLineDrawer(ElLineStyle *style, QPointF origin) : _style(style), _origin(origin) {}
    void paint(QPainter &painter, const QSizeF &) override
    {
        painter.save();
        painter.setPen(linePen(*_style));
        // The end points share the element's coordinates, so the origin is taken off: with origin
        // (10, 20), a point at (15, 20) is drawn at (5, 0).
        painter.drawLine(QPointF(_style->x1, _style->y1) - _origin, QPointF(_style->x2, _style->y2) - _origin);
        painter.restore();
    }

private:
    ElLineStyle *_style;
    QPointF _origin;
};

class PdfShapeDrawer : public PdfDrawer {
public:
    explicit PdfShapeDrawer(ElShapeStyle *style) : _style(style) {}
    void paint(QPainter &painter, const QSizeF &box) override
    {
        const double W = box.width(), H = box.height();
        const double a = _style->lineWidth * pdfPointsPerDot();
        const double e = a / 2; // the stroke stays inside the box
        QPainterPath path;
        switch (_style->shape) {
        // With W = 100 and a = 4 the outline runs from 2 to 98, and the stroke reaches exactly 0
        // and 100.
        case 0: path.addRect(QRectF(e, e, W - a, H - a)); break;
        case 1: {
            const double radius = 2 * ScreenUtils::mm1OrDefault();
            path.addRoundedRect(QRectF(e, e, W - a, H - a), radius, radius);
            break;
        }
        case 2: path.addEllipse(QPointF(W / 2, H / 2), (W - a) / 2, (H - a) / 2); break;
        case 3: {
            // The shorter side sets the circle: a 100 by 60 box with a = 4 gives r = 28, and the
            // stroke ends 30 from the centre.
            const double r = (std::min(W, H) - a) / 2;
            path.addEllipse(QPointF(W / 2, H / 2), r, r);
            break;
        }
        case 4:
            path.moveTo(W / 2, e);
            path.lineTo(e, H - e);
            path.lineTo(W - e, H - e);
            path.closeSubpath();
            break;
        case 5:
            // Points are fractions of the box, so (0.5, 1) in a 100 by 40 box lands at (50, 40).
            // Without points the path stays empty and nothing is drawn.
            if (_style->points && !_style->points->isEmpty()) {
                const QList<QPointF> &pts = *_style->points;
                path.moveTo(pts[0].x() * W, pts[0].y() * H);
                for (qsizetype i = 1; i < pts.size(); ++i)
                    path.lineTo(pts[i].x() * W, pts[i].y() * H);
                path.closeSubpath();
            }
            break;
        // Leaves before painter.save(), so no unmatched save remains.
        default: kLog(QStringLiteral("draw Shape=>未知的shapeType=%1").arg(_style->shape)); return;
        }
        painter.save();
        if (_style->isFill)
            painter.fillPath(path, Qt::black);
        else
            painter.strokePath(path, linePen(*_style, _style->shape));
        painter.restore();
    }

private:
    ElShapeStyle *_style;
};

class PdfImageDrawer : public PdfDrawer {
public:
    PdfImageDrawer(QImage image, bool lossless) : _image(std::move(image)), _lossless(lossless) {}
    void paint(QPainter &painter, const QSizeF &box) override
    {
        // Put back by hand after drawing, so this picture's choice does not carry over to the next
        // one.
        const bool before = painter.testRenderHint(QPainter::LosslessImageRendering);
        painter.setRenderHint(QPainter::LosslessImageRendering, _lossless);
        painter.drawImage(QRectF(QPointF(0, 0), box), _image); // stretched both ways
        painter.setRenderHint(QPainter::LosslessImageRendering, before);
    }

private:
    QImage _image;
    bool _lossless;
};

// The canvas's grid: each cell draws half of the lines around it, the table the outer half.
class PdfTableDrawer : public PdfDrawer {
public:
    struct Cell {
        QRectF box;
        std::unique_ptr<PdfDrawer> text;
    };
    PdfTableDrawer(std::vector<Cell> cells, double line) : _cells(std::move(cells)), _line(line) {}

    void paint(QPainter &painter, const QSizeF &box) override
    {
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
        const double half = _line / 2;
        for (const Cell &cell : _cells) {
            // Undone for each cell: otherwise translations would add up and the clips would shrink
            // to their common area.
            painter.save();
            painter.translate(cell.box.topLeft());
            const QSizeF size = cell.box.size();
            painter.setClipRect(QRectF(QPointF(0, 0), size), Qt::IntersectClip);
            if (cell.text)
                cell.text->paint(painter, size);
            // Qt draws a pen of width 0 as a hairline, so a table without lines must skip this.
            // With a line of 2, two touching cells each stroke a band of 1 inside their edge,
            // which together make 2.
            if (half > 0) {
                painter.setPen(QPen(Qt::black, half, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(QRectF(half / 2, half / 2, size.width() - half, size.height() - half));
            }
            painter.restore();
        }
        // Drawn last, over the cells' outer bands: a line of 2 covers 0 to 2 along the table's
        // edge, as wide as the lines between cells.
        if (_line > 0) {
            painter.setPen(QPen(Qt::black, _line, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(half, half, box.width() - _line, box.height() - _line));
        }
        painter.restore();
    }

private:
    std::vector<Cell> _cells;
    double _line;
};

} // namespace

std::unique_ptr<PdfDrawer> makePdfLine(const ElDataPtr &data, const QRectF &rect)
{
    auto *style = data->styleAs<ElLineStyle>();
    if (!style)
        return nullptr;
    return std::make_unique<PdfLineDrawer>(style, rect.topLeft());
}

std::unique_ptr<PdfDrawer> makePdfShape(const ElDataPtr &data)
{
    auto *style = data->styleAs<ElShapeStyle>();
    return style ? std::make_unique<PdfShapeDrawer>(style) : nullptr;
}

std::unique_ptr<PdfDrawer> makePdfImage(const ElDataPtr &data)
{
    // The picture the canvas shows, from the same cache: a page of each row embeds one copy.
    QImage image = ElKindPainter::decodedPicture(*data);
    if (image.isNull())
        return nullptr;
    // The writer would store the pixels as JPEG, which blurs a PNG's sharp edges and
    // colours; a JPEG picture has no more to lose.
    const bool lossless = ElKindPainter::pictureFormat(*data) != "jpeg";
    return std::make_unique<PdfImageDrawer>(std::move(image), lossless);
}

std::unique_ptr<PdfDrawer> makePdfTableView(const ElDataPtr &data)
{
    auto *style = data->styleAs<ElTableStyle>();
    if (!style)
        return nullptr;
    const double line = ElTableViewState::lineWidthPx(*style);
    std::vector<PdfTableDrawer::Cell> placed;
    // layoutCells() has to run before makePdfCellText(), which picks up the paragraph the layout
    // left in the cell's style. A cell without one gets no text drawer but keeps its place in the
    // grid.
    for (const ElTableViewState::CellLayout &layout : ElTableViewState::layoutCells(*style)) {
        PdfTableDrawer::Cell c;
        c.box = layout.box;
        c.text = makePdfCellText(layout.cell, line / 2, layout.textTop);
        placed.push_back(std::move(c));
    }
    return std::make_unique<PdfTableDrawer>(std::move(placed), line);
}
