#include "PdfWidget.h"

#include "PdfFonts.h"

#include "barcode/Barcode2D.h"
#include "barcode/BarcodePainter.h"
#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "elements/PainterKeep.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/FontUtil.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <map>
#include <cmath>

namespace {

// Where the bars' edges lie on whole modules: the origin and module size of each axis,
// 1 where an axis is left in points.
struct ModuleGrid {
    QPointF origin;
    QSizeF unit{1, 1};
    bool columns = false; // the unit is a module along x
    bool rows = false;    // and along y
};

// The bars in whole modules of the narrowest (and lowest) bar where every edge falls on
// them, and a symbol's rows of equal runs joined into one rectangle: the writer then
// formats a few short whole numbers for each, where points took nine digits each.
ModuleGrid toModuleGrid(std::vector<QRectF> &bars)
{
    const auto axis = [&bars](auto start, auto length, double &origin, double &unit) {
        double from = start(bars.front()), smallest = length(bars.front());
        for (const QRectF &r : bars) {
            from = std::min(from, start(r));
            smallest = std::min(smallest, length(r));
        }
        if (!(smallest > 0))
            return false;
        const auto whole = [smallest](double v) {
            const double k = v / smallest;
            return std::abs(k - std::round(k)) < 1e-6;
        };
        for (const QRectF &r : bars)
            if (!whole(start(r) - from) || !whole(length(r)))
                return false;
        origin = from;
        unit = smallest;
        return true;
    };
    double x0 = 0, y0 = 0, ux = 1, uy = 1;
    const bool columns = axis([](const QRectF &r) { return r.left(); }, [](const QRectF &r) { return r.width(); }, x0, ux);
    const bool rows = axis([](const QRectF &r) { return r.top(); }, [](const QRectF &r) { return r.height(); }, y0, uy);
    for (QRectF &r : bars) {
        const double x = (r.left() - x0) / ux, y = (r.top() - y0) / uy;
        const double w = r.width() / ux, h = r.height() / uy;
        r = QRectF(columns ? std::round(x) : x, rows ? std::round(y) : y, columns ? std::round(w) : w,
                   rows ? std::round(h) : h);
    }
    if (columns && rows) {
        // A run continues the rectangle that ends on the row above it at the same columns.
        std::map<std::pair<double, double>, size_t> open;
        std::vector<QRectF> joined;
        joined.reserve(bars.size());
        for (const QRectF &r : bars) {
            const auto key = std::make_pair(r.left(), r.width());
            const auto it = open.find(key);
            if (it != open.end() && joined[it->second].bottom() == r.top()) {
                joined[it->second].setBottom(r.bottom());
                continue;
            }
            open[key] = joined.size();
            joined.push_back(r);
        }
        bars = std::move(joined);
    }
    return {QPointF(x0, y0), QSizeF(ux, uy), columns, rows};
}

// Moves the grid's origin onto the printer's dots and makes its module whole dots there, for
// a painter turned by whole quarter turns: a bar edge between two dots grows the bar by one.
void onPrinterDots(const QPainter &painter, ModuleGrid &grid)
{
    if (PdfDotGrid::dpi() <= 0)
        return;
    // The writer's device units are points from the page's top-left corner.
    const QTransform t = painter.deviceTransform();
    const bool straight = std::abs(t.m12()) < 1e-9 && std::abs(t.m21()) < 1e-9;
    const bool quarter = std::abs(t.m11()) < 1e-9 && std::abs(t.m22()) < 1e-9;
    if (!straight && !quarter)
        return;
    // A printer may have more dots along its feed than across its head.
    const double across = 72.0 / PdfDotGrid::dpi(), along = 72.0 / PdfDotGrid::dpiAlong();
    const auto whole = [](double length, double scale, bool modules, double step) {
        if (!modules || !(scale > 0))
            return length;
        return std::max(1.0, std::round(length * scale / step - 1e-6)) * step / scale;
    };
    // Turned a quarter, the symbol's x runs along the page's y.
    grid.unit = QSizeF(whole(grid.unit.width(), std::hypot(t.m11(), t.m12()), grid.columns, straight ? across : along),
                       whole(grid.unit.height(), std::hypot(t.m21(), t.m22()), grid.rows, straight ? along : across));
    // The page is sent in whole points, which is what the filters hand the rasteriser: its
    // rows of dots start at the page's top edge as its columns start at the left.
    const QPointF at = t.map(grid.origin);
    const QPointF snapped(std::round(at.x() / across) * across, std::round(at.y() / along) * along);
    grid.origin = t.inverted().map(snapped);
}

// The dark runs of each row in modules, a run joined to the rectangle above it where that
// covers the same columns.
std::vector<QRectF> darkModuleRects(const Barcode2DMatrix &m)
{
    std::vector<QRectF> rects;
    // By the column a run starts at: the rectangle that last took a run there.
    std::vector<int> above(size_t(std::max(0, m.width)), -1);
    for (int row = 0; row < m.height; ++row) {
        for (int column = 0; column < m.width;) {
            if (!m.at(row, column)) {
                ++column;
                continue;
            }
            int run = 1;
            while (column + run < m.width && m.at(row, column + run))
                ++run;
            const int index = above[size_t(column)];
            if (index >= 0 && rects[size_t(index)].width() == run && rects[size_t(index)].bottom() == row) {
                rects[size_t(index)].setBottom(row + 1);
            } else {
                above[size_t(column)] = int(rects.size());
                rects.emplace_back(column, row, run, 1);
            }
            column += run;
        }
    }
    return rects;
}

// The dark bars of a symbol, and its texts when asked for.
std::vector<QRectF> darkBars(const BarcodeElements &elements, std::vector<BarcodeText> *texts)
{
    std::vector<QRectF> dark;
    for (const BarcodeElement &e : elements.drawn()) {
        if (const BarcodeBar *bar = e.asBar()) {
            // A bar without area draws nothing in a picture; on a page it would be a hairline.
            if (bar->black && bar->width > 0 && bar->height > 0)
                dark.emplace_back(bar->left, bar->top, bar->width, bar->height);
        } else if (const BarcodeText *text = e.asText(); text && texts) {
            texts->push_back(*text);
        }
    }
    return dark;
}

bool onPdf(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

// Filled in black, without an outline; rects in the painter's present units.
void fillRects(QPainter &painter, const std::vector<QRectF> &rects)
{
    const PainterKeep keep(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(rects.data(), int(rects.size()));
}

void fillDarkBars(QPainter &painter, std::vector<QRectF> dark)
{
    if (dark.empty())
        return;
    if (onPdf(painter)) {
        // The PDF writer puts unstroked rectangles into one path of "re" operators, filled
        // once: no seams, and less than half the bytes of the same path as lines, which
        // is less for the writer to format and compress on every label.
        const PainterKeep keep(painter);
        ModuleGrid grid = toModuleGrid(dark);
        onPrinterDots(painter, grid);
        painter.translate(grid.origin);
        painter.scale(grid.unit.width(), grid.unit.height());
        fillRects(painter, dark);
        return;
    }
    // One fill for every bar: neighbouring rectangles leave no seam.
    QPainterPath path;
    for (const QRectF &r : dark)
        path.addRect(r);
    path.setFillRule(Qt::WindingFill);
    painter.fillPath(path, Qt::black);
}

QRectF unitedRects(const std::vector<QRectF> &rects)
{
    QRectF all;
    for (const QRectF &r : rects)
        all |= r;
    return all;
}

// A linear code's bars and texts, placed when the drawer is made.
class PdfBarcode1DDrawer : public PdfDrawer {
public:
    PdfBarcode1DDrawer(ElBarcodeStyle *style, const QString &content, const QFont &font, const QSizeF &box,
                       bool placeholder)
        : _mark(placeholder)
    {
        // No bars of the sample code: a scanner would read them as this row's data.
        if (_mark) {
            _area = QRectF(QPointF(0, 0), box);
            return;
        }
        const auto symbology = getBarcodeType(*style);
        if (!symbology)
            return;
        const double p = pdfPointsPerDot();
        BarcodeOptions options;
        options.align = style->textAlign == 0 ? BarcodeTextAlign::left
                        : style->textAlign == 2 ? BarcodeTextAlign::right
                                                : BarcodeTextAlign::center;
        options.fontHeight = std::trunc(style->fontSize) * p;
        options.textPadding = std::trunc(style->textPadding) * p;
        options.textPosition = style->textPosition;
        options.textTopPadding = std::trunc(style->textTopPadding) * p;
        const BarcodeElements elements =
            symbology->makeBytes(content.toUtf8(), box.width(), box.height(), style->lineWidth * p, options);
        std::vector<BarcodeText> texts;
        _bars = darkBars(elements, &texts);
        _area = unitedRects(_bars);
        if (style->textPosition == 0 || !PdfFonts::canDraw(font, content))
            return;
        // The pieces are measured in print dots, at the whole pixel sizes the bitmap print
        // draws them: as a point size the font would be measured at the screen's resolution,
        // a third too large, which lifted the digits into the bars.
        const double mm = ScreenUtils::mm1OrDefault();
        QFont measured = font;
        measured.setHintingPreference(QFont::PreferDefaultHinting);
        // As the code painter sizes them: digits kept within their own boxes.
        const std::vector<int> sizes = captionPixelSizes(*symbology, measured, texts, p);
        for (size_t i = 0; i < texts.size(); ++i) {
            const BarcodeText &piece = texts[i];
            if (piece.height <= 0)
                continue;
            const int dots = sizes[i];
            measured.setPixelSize(dots);
            const QFontMetricsF metrics(measured);
            const double w = metrics.horizontalAdvance(piece.text) * p;
            const double x = piece.align == BarcodeTextAlign::left    ? piece.left
                             : piece.align == BarcodeTextAlign::right ? piece.left + piece.width - w
                                                                      : piece.left + (piece.width - w) / 2;
            // As the code painter puts it: the line a descent above its box, then a quarter
            // millimetre lower, clear of the bars.
            const double baseline = piece.top + (metrics.ascent() - metrics.descent()) * p + mm / 4;
            Caption caption{QPointF(x, baseline), piece.text, font};
            caption.font.setPointSizeF(dots * p);
            _captions.push_back(std::move(caption));
            // Glyphs may reach a little past their advances; a missing character's box rises
            // a whole size above the line, which may be more than the font's ascent.
            const double size = dots * p;
            const double above = std::max(metrics.ascent() * p, size);
            _area |= QRectF(x - size / 4, baseline - above, w + size / 2, above + metrics.descent() * p);
        }
    }

    void paint(QPainter &painter, const QSizeF &box) override
    {
        if (_mark) {
            paintNoDataMark(painter, QRectF(QPointF(0, 0), box), ScreenUtils::mm1OrDefault(), true);
            return;
        }
        fillDarkBars(painter, _bars);
        if (_captions.empty())
            return;
        const PainterKeep keep(painter);
        const QFont before = painter.font();
        painter.setPen(Qt::black);
        for (const Caption &caption : _captions) {
            painter.setFont(caption.font);
            PdfFonts::drawReadableText(painter, caption.baseline, caption.text);
        }
        painter.setFont(before);
    }

    std::optional<QRectF> drawnArea(const QSizeF &) const override { return _area; }

private:
    struct Caption {
        QPointF baseline;
        QString text;
        QFont font;
    };
    std::vector<QRectF> _bars;
    std::vector<Caption> _captions;
    QRectF _area;
    bool _mark = false; // an empty or refused content: the no-data mark alone
};

// A matrix code: on a PDF page straight from the symbol's modules, in whole modules (see
// toModuleGrid), placed when the drawer is made.
class PdfBarcode2DDrawer : public PdfDrawer {
public:
    PdfBarcode2DDrawer(ElDataPtr data, ElQRCodeStyle *style, QString content, const QSizeF &box, bool placeholder)
        : _data(std::move(data)), _style(style), _content(std::move(content)), _mark(placeholder)
    {
        if (_mark) {
            _area = QRectF(QPointF(0, 0), box);
            return;
        }
        const auto symbology = qrBar(*_style);
        if (!symbology)
            return;
        _module = _style->lineWidth * pdfPointsPerDot();
        const Barcode2DMatrix &m = symbology->matrix(symbology->dataFor(_content));
        _at = Barcode2D::place(m, box.width(), box.height(), _module);
        _modules = darkModuleRects(m);
        _area = QRectF(_at.left, _at.top, m.width * _at.module, m.height * _at.rowHeight);
    }

    void paint(QPainter &painter, const QSizeF &box) override
    {
        if (_mark)
            paintNoDataMark(painter, QRectF(QPointF(0, 0), box), ScreenUtils::mm1OrDefault(), true);
        else
            paintModules(painter, box);
    }

    std::optional<QRectF> drawnArea(const QSizeF &) const override { return _area; }

private:
    void paintModules(QPainter &painter, const QSizeF &box)
    {
        if (!onPdf(painter)) {
            if (const auto symbology = qrBar(*_style))
                fillDarkBars(painter, darkBars(symbology->make(_content, box.width(), box.height(), _module), nullptr));
            return;
        }
        if (_modules.empty())
            return;
        ModuleGrid grid{QPointF(_at.left, _at.top), QSizeF(_at.module, _at.rowHeight), true, true};
        onPrinterDots(painter, grid);
        const PainterKeep keep(painter);
        painter.translate(grid.origin);
        painter.scale(grid.unit.width(), grid.unit.height());
        fillRects(painter, _modules);
    }

    ElDataPtr _data;
    ElQRCodeStyle *_style;
    QString _content;
    double _module = 0;
    Barcode2D::Placement _at;
    std::vector<QRectF> _modules; // dark, in modules
    QRectF _area;
    bool _mark = false;
};

} // namespace

std::unique_ptr<PdfDrawer> makePdfBarcode1D(const ElDataPtr &data, const QRectF &rect)
{
    auto *style = data->styleAs<ElBarcodeStyle>();
    if (!style)
        return nullptr;
    QString text = data->content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : data->content.currentText();
    const bool good = TemplateUtils::checkBarContent(*data, text);
    if (!good)
        text = QString::fromLatin1(kPlaceholderContent);
    const QString content = getChangedContent(*style, text);
    const QString family = FontUtil::getFontFamily(style->fontId, style->fontFamily);
    // Styled as the canvas draws the caption.
    QFont font = PdfFonts::captionFont(family);
    font.setWeight(style->bold ? QFont::Bold : QFont::Normal);
    font.setItalic(style->italic);
    return std::make_unique<PdfBarcode1DDrawer>(style, content, font, rect.size(), !good || data->content.isEmpty());
}

std::unique_ptr<PdfDrawer> makePdfBarcode2D(const ElDataPtr &data, const QRectF &rect)
{
    auto *style = data->styleAs<ElQRCodeStyle>();
    if (!style)
        return nullptr;
    QString text = data->content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : data->content.currentText();
    text = style->getContent(text, data->content.pageIndex);
    const bool good = TemplateUtils::checkBarContent(*data, text);
    if (!good)
        text = QString::fromLatin1(kPlaceholderContent);
    const bool placeholder = !good || (data->content.isEmpty() && style->qrType != ElQRCodeStyle::kTemplateQR);
    return std::make_unique<PdfBarcode2DDrawer>(data, style, text, rect.size(), placeholder);
}
