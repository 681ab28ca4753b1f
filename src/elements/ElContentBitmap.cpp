#include "ElContentBitmap.h"

#include "ElKindPainter.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Content that covers more of the screen than this is drawn straight: its picture would
// outweigh what a repaint saves.
constexpr qint64 kMostPixels = qint64(1) << 22;

bool sameStyle(const ElStyle *kept, const ElStyle *now)
{
    if (const auto *a = dynamic_cast<const ElBarcodeStyle *>(kept)) {
        const auto *b = dynamic_cast<const ElBarcodeStyle *>(now);
        return b && *a == *b;
    }
    if (const auto *a = dynamic_cast<const ElQRCodeStyle *>(kept)) {
        const auto *b = dynamic_cast<const ElQRCodeStyle *>(now);
        return b && *a == *b;
    }
    return false;
}

// The smallest rectangle holding every pixel that is not clear; empty when none is.
QRect coveredPixels(const QImage &image)
{
    const int w = image.width();
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int first = 0;
        while (first < w && row[first] == 0)
            ++first;
        if (first == w)
            continue;
        int last = w - 1;
        while (row[last] == 0)
            --last;
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

bool ElContentBitmap::keeps(const ElData &element)
{
    switch (element.type) {
    case ElementType::barcode:
    case ElementType::qr:
    case ElementType::shape:
    case ElementType::image:
    case ElementType::logo: return element.style != nullptr;
    default: return false;
    }
}

bool ElContentBitmap::shows(const ElData &element, bool isEditPage, const QTransform &placement) const
{
    const Look &l = _look;
    if (!_kept || l.type != element.type || l.isEditPage != isEditPage || l.placement != placement
        || l.box.width() != element.getRawWidth() || l.box.height() != element.getRawHeight()
        || l.mm1 != ScreenUtils::mm1OrDefault() || l.perDot != ScreenUtils::widgetRatio()
        || l.dotsPerMm != TemplateUtils::printMMToPx())
        return false;
    switch (element.type) {
    case ElementType::shape: {
        const auto *style = element.styleAs<ElShapeStyle>();
        return style && l.shape == ElKindPainter::shapeOf(*style);
    }
    case ElementType::image:
    case ElementType::logo: return l.picture == ElKindPainter::shownPicture(element).cacheKey();
    default:
        return l.pageIndex == element.content.pageIndex && l.text == element.content.currentText()
            && sameStyle(l.style.get(), element.style.get());
    }
}

void ElContentBitmap::remember(const ElData &element, bool isEditPage, const QTransform &placement)
{
    _look = {};
    _look.type = element.type;
    _look.box = QSizeF(element.getRawWidth(), element.getRawHeight());
    _look.mm1 = ScreenUtils::mm1OrDefault();
    _look.perDot = ScreenUtils::widgetRatio();
    _look.dotsPerMm = TemplateUtils::printMMToPx();
    _look.isEditPage = isEditPage;
    _look.placement = placement;
    switch (element.type) {
    case ElementType::shape:
        if (const auto *style = element.styleAs<ElShapeStyle>())
            _look.shape = ElKindPainter::shapeOf(*style);
        break;
    case ElementType::image:
    case ElementType::logo: _look.picture = ElKindPainter::shownPicture(element).cacheKey(); break;
    default:
        _look.text = element.content.currentText();
        _look.pageIndex = element.content.pageIndex;
        _look.style = element.style->clone();
        // A copy builds its own symbology; the picture was drawn with the element's.
        if (auto *qr = dynamic_cast<ElQRCodeStyle *>(_look.style.get()))
            qr->cachedSymbology = static_cast<const ElQRCodeStyle &>(*element.style).cachedSymbology;
        break;
    }
    _kept = true;
}

// How far beyond its box a kind may draw, in box units: a code's text, half a shape's
// stroke (its mitred corners a whole one) and the edge pixels that antialiasing touches.
double ElContentBitmap::reach(const ElData &element, double scale)
{
    const double pixel = 1 / (scale > 0 ? scale : 1);
    if (element.type == ElementType::barcode || element.type == ElementType::qr)
        return element.getRawHeight() * 0.5;
    if (const auto *style = element.type == ElementType::shape ? element.styleAs<ElShapeStyle>() : nullptr)
        return ElKindPainter::shapeOf(*style).lineWidth + 2 * pixel;
    return pixel;
}

void ElContentBitmap::paint(QPainter &painter, ElData &element, bool isEditPage, double scale)
{
    const QSizeF box(element.getRawWidth(), element.getRawHeight());
    const double margin = reach(element, scale);
    const QRectF area(-margin, -margin, box.width() + 2 * margin, box.height() + 2 * margin);
    const QTransform device = painter.deviceTransform();
    const QPaintEngine *engine = painter.paintEngine();
    const QRect reached = device.mapRect(area).toAlignedRect();
    const bool raster = engine && engine->type() == QPaintEngine::Raster && device.isAffine() && device.isInvertible();
    // Off the device nothing shows, and zoomed in most of a page is: no bitmap for it.
    const QPaintDevice *target = raster ? engine->paintDevice() : nullptr;
    if (target && !reached.intersects(QRect(0, 0, target->width(), target->height())))
        return;
    if (!raster || !keeps(element) || qint64(reached.width()) * reached.height() > kMostPixels) {
        _kept = false;
        _picture = QImage();
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
        ElKindPainter::paintContent(painter, element, isEditPage, scale);
        painter.restore();
        return;
    }
    const QPointF whole(std::floor(device.dx()), std::floor(device.dy()));
    const QTransform placement(device.m11(), device.m12(), device.m21(), device.m22(), device.dx() - whole.x(),
                               device.dy() - whole.y());
    if (!shows(element, isEditPage, placement)) {
        const QRect pixels = placement.mapRect(area).toAlignedRect();
        QImage drawn(pixels.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QPainter recorder(&drawn);
        recorder.setTransform(placement * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
        recorder.setClipRect(area);
        ElKindPainter::paintContent(recorder, element, isEditPage, scale);
        recorder.end();
        // Only what the content covers is kept: the margin and a shape's inside stay clear.
        const QRect covered = coveredPixels(drawn);
        _picture = covered.isEmpty() ? QImage() : covered == drawn.rect() ? drawn : drawn.copy(covered);
        _corner = pixels.topLeft() + covered.topLeft();
        // After drawing: the drawing leaves a code's content check verdict in its style.
        remember(element, isEditPage, placement);
    }
    if (_picture.isNull())
        return;
    // Pixel for pixel onto the device, whatever the painter's own transform.
    const QTransform world = painter.worldTransform();
    painter.setWorldTransform(QTransform::fromTranslate(whole.x() + _corner.x(), whole.y() + _corner.y())
                              * device.inverted() * world);
    painter.drawImage(QPointF(0, 0), _picture);
    painter.setWorldTransform(world);
}
