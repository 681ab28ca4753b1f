/*
 * Works out which labels a preview row holds, draws them as images and shows them side by side.
 * The logic functions count in labels: a row index times the columns gives the first label, and
 * slotRows() turns labels into data rows. setRow() stores its input and calls render(), which
 * draws one image per slot; paintEvent() then just places those images. Both depend on
 * _renderedScale, which render() sets, so the images and the boxes they fill keep the same size
 * until the next render.
 */
#include "PrintPreview.h"
#include "PrintRender.h"

#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/Log.h"
#include "model/PageRefresh.h"
#include "model/ScreenUtils.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>
#include <cmath>

// Both ends count: pages 3 to 5 with 2 copies give (5 - 3 + 1) * 2 = 6. Widening "to" first
// carries the whole sum in 64 bits.
qint64 PrintPreviewLogic::previewCount(int from, int to, int copies)
{
    return (qint64(to) - from + 1) * copies;
}

int PrintPreviewLogic::clampIndex(int index, qint64 count)
{
    // std::clamp needs an upper bound no lower than 0, so an empty count leaves first. With a
    // count of 6, index 9 becomes 5 and -1 becomes 0.
    if (count <= 0)
        return 0;
    return int(std::clamp<qint64>(index, 0, std::min<qint64>(count - 1, std::numeric_limits<int>::max())));
}

// The last row may be partly filled, so its end is cut to the count: row 1 of 3 columns with 5
// labels reads "( 4 ~ 5 ) / 5".
QString PrintPreviewLogic::counterText(int index, qint64 count, int columns)
{
    const int c = std::max(1, columns);
    const qint64 shown = std::max<qint64>(0, count);
    if (shown == 0)
        return QStringLiteral("0 / 0");
    const qint64 first = qint64(index) * c + 1;
    const qint64 last = std::min(shown, qint64(index) * c + c);
    if (c == 1)
        return QString::number(first) + QStringLiteral(" / ") + QString::number(shown);
    return QStringLiteral("( ") + QString::number(first) + QStringLiteral(" ~ ") + QString::number(last)
        + QStringLiteral(" ) / ") + QString::number(shown);
}

// Copies of a page follow one another. Pages 3 to 4 with 2 copies in 3 columns: row 0 holds labels
// 0, 1, 2 and gives data rows 2, 2, 3; row 1 gives 3, -1, -1. The guard on copies also keeps the
// division below from meeting 0.
std::vector<int> PrintPreviewLogic::slotRows(int index, int columns, int from, int to, int copies)
{
    std::vector<int> rows;
    const int c = std::max(1, columns);
    // Nothing sound to show while the texts give no label (0 copies, "to" below "from").
    if (copies < 1 || previewCount(from, to, copies) <= 0)
        return rows;
    const int start = std::max(1, from);
    for (int i = 0; i < c; ++i) {
        const qint64 n = qint64(index) * c + i;
        const qint64 r = (start - 1) + n / copies;
        rows.push_back(r <= to - 1 ? int(r) : -1);
    }
    return rows;
}

// With 3 columns and 5 labels, row 0 reaches 3 and is not the last; row 1 reaches 6 and is. A
// count of 0 or less is true from row 0 on.
bool PrintPreviewLogic::holdsLastLabel(int index, int columns, qint64 count)
{
    const int c = std::max(1, columns);
    return qint64(index) * c + c >= count;
}

namespace {

QImage drawLabel(Template &templ, int pageIndex, double k, bool withElements)
{
    ScreenUtils::Scope units;
    // One display pixel per print dot while the views are made and drawn.
    ScreenUtils::init1MM(8.0, 1, 8);
    const double w = templ.width * ScreenUtils::widgetRatio();
    const double h = templ.height * ScreenUtils::widgetRatio();
    // At least one pixel each way, since an image with an empty side is null and cannot be painted
    // on.
    const QSize size(std::max(1, int(std::lround(w * k))), std::max(1, int(std::lround(h * k))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    std::vector<std::unique_ptr<ElementView>> views;
    // First in the list, so the paper comes before the elements in the order given to
    // Palette::paint().
    views.push_back(ElWidget::create(ElDataFactory::background(ElSize{w, h}, ElSize{w, h}, templ.shapeType), {}, false));
    if (withElements) {
        for (TElement &e : templ.elements) {
            if (e.showsNothingOn(pageIndex))
                continue;
            Result<ElDataPtr> data = PrintRender::convertForPage(e, pageIndex);
            // One element that cannot be converted is logged and left out; the rest of the label
            // is still drawn.
            if (!data) {
                kLog(QStringLiteral("preview: element left out: ") + data.error());
                continue;
            }
            PrintRender::markCodeOffLabel(**data, QSizeF(w, h));
            views.push_back(ElWidget::create(*data, {}, false));
        }
    }
    // Plain pointers into views, which must stay alive until the painting is done. Views that
    // could not be made are skipped.
    std::vector<const ElementView *> children;
    for (const auto &v : views)
        if (v)
            children.push_back(v.get());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The views are laid out at full dot size; this scale brings them down or up to the image's
    // size.
    painter.scale(k, k);
    Palette::paint(painter, children, QSizeF(w, h), false);
    return image;
}

} // namespace

QImage renderPreviewLabel(Template &templ, int pageIndex, double pixelsPerDot)
{
    return drawLabel(templ, pageIndex, pixelsPerDot, true);
}

// The 0 has no effect, because the page index is read only for elements.
QImage renderBlankLabel(Template &templ, double pixelsPerDot) { return drawLabel(templ, 0, pixelsPerDot, false); }

PrintPreviewView::PrintPreviewView(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 160);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Keeps copies, so later changes to the caller's template show only after another call.
void PrintPreviewView::setRow(const Template &templ, const std::vector<int> &rows, int colMargin, int rotation)
{
    _templ = templ;
    _rows = rows;
    _colMargin = std::max(0, colMargin);
    // The remainder keeps its sign in C++, so 360 is added before the second one: -90 becomes 270
    // and 450 becomes 90.
    _rotation = ((rotation % 360) + 360) % 360;
    render();
    update();
}

// View pixels per print dot. Using the longest side against the shorter room makes the labels fit
// in a quarter turn as well, so turning never changes their size. With 400 x 300 free and two
// labels of 400 x 240 dots, it is 300 / 400 / 2 = 0.375.
double PrintPreviewView::scale() const
{
    const int c = std::max<int>(1, int(_rows.size()));
    const double maxW = std::max(1, width() - 2 * kPadding);
    const double maxH = std::max(1, height() - 2 * kPadding);
    const double longest = std::max(1, std::max(_templ.width, _templ.height));
    return std::min(maxW, maxH) / longest / c;
}

void PrintPreviewView::render()
{
    // Cleared before the size check, so a template without a size leaves the bare grey area and no
    // labels from the row before.
    _labels.clear();
    if (_templ.width <= 0 || _templ.height <= 0)
        return;
    _renderedScale = scale();
    // Drawn in device pixels: at 0.375 on a screen with ratio 2, a 400 dot side becomes 300 pixels
    // and, with the ratio set on the image, still shows 150 wide.
    const double k = _renderedScale * devicePixelRatioF();
    const PageRefresh refresh(_templ);
    for (int r : _rows) {
        QImage label;
        if (r >= 0) {
            // Each slot refreshed for its own data row, as the run does before each page:
            // quotations of serial numbers and other per-page contents follow the row.
            Template shown = _templ;
            refresh.apply(shown, r);
            label = renderPreviewLabel(shown, r, k);
        } else {
            label = renderBlankLabel(_templ, k);
        }
        label.setDevicePixelRatio(devicePixelRatioF());
        _labels.push_back(std::move(label));
    }
}

void PrintPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Labels are drawn at the size they show; a new area size needs them drawn again.
    if (!_rows.empty() && std::abs(scale() - _renderedScale) > 1e-6)
        render();
}

void PrintPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kAreaColor));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    if (_labels.empty())
        return;
    const double s = _renderedScale;
    const double w = _templ.width * s;
    const double h = _templ.height * s;
    const double gap = _colMargin * s;
    const int c = int(_labels.size());
    // One gap fewer than labels: two of 150 with a gap of 10 take 310.
    const double rowW = (w + gap) * c - gap;
    p.save();
    // The page starts at the offsets: a negative one cuts the turned row's left or top edge
    // off the print, and so off the preview.
    const bool turned = (_rotation / 90) % 2 != 0;
    const QSizeF page = turned ? QSizeF(h, rowW) : QSizeF(rowW, h);
    const QRectF placed(width() / 2.0 - page.width() / 2, height() / 2.0 - page.height() / 2, page.width(),
                        page.height());
    // Where nothing is cut, the clip leaves room for the paper's shadow.
    constexpr double kShadow = 2;
    const double cutLeft = std::max(0, -_templ.leftOffset) * s;
    const double cutTop = std::max(0, -_templ.topOffset) * s;
    // Set before the rotation, so the cut edges are the left and top as seen on screen, whatever
    // the turn. An offset of -16 dots at 0.375 cuts 6 px.
    p.setClipRect(placed.adjusted(cutLeft > 0 ? cutLeft : -kShadow, cutTop > 0 ? cutTop : -kShadow, kShadow, kShadow));
    // Turns the row about the middle of the view: the origin goes to the centre, is rotated, then
    // moves back by half the unturned row, so the boxes below can be placed as if nothing were
    // turned.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(_rotation);
    p.translate(-rowW / 2.0, -h / 2.0);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < c; ++i) {
        const QRectF box(i * (w + gap), 0, w, h);
        // A soft shadow lifts the paper off the grey area.
        p.setBrush(QColor(0, 0, 0, 16));
        p.drawRoundedRect(box.translated(0, 1).adjusted(-1.5, -1, 1.5, 1.5), 3, 3);
        p.drawImage(box, _labels[size_t(i)]);
    }
    p.restore();
}
