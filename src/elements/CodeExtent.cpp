#include "CodeExtent.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"

#include <QTransform>

#include <cmath>
#include <exception>

namespace {

// The drawing of an element in its unturned box, turned clockwise about the frame's
// centre, as the canvas and both print modes place it.
QRectF turnedOnLabel(const ElData &el, const QRectF &inBox)
{
    const ElFrame &f = el.frame;
    const bool quarter = el.style && el.style->isVertical();
    const double w = quarter ? f.height : f.width, h = quarter ? f.width : f.height;
    QTransform t;
    t.translate(f.x + f.width / 2, f.y + f.height / 2);
    t.rotate(el.style ? el.style->rotation : 0);
    t.translate(-w / 2, -h / 2);
    return t.mapRect(inBox);
}

QSizeF unturnedBox(const ElData &el)
{
    const bool quarter = el.style && el.style->isVertical();
    return quarter ? QSizeF(el.frame.height, el.frame.width) : QSizeF(el.frame.width, el.frame.height);
}

} // namespace

namespace CodeExtent {

std::optional<QRectF> drawnArea(ElData &el)
{
    const double p = ScreenUtils::widgetRatio();
    const QSizeF box = unturnedBox(el);
    try {
        if (auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode) {
            const QString text = el.content.currentText();
            if (el.content.isEmpty() || !TemplateUtils::checkBarContent(el, text))
                return std::nullopt;
            const QString content = getChangedContent(*bar, text);
            const auto code = getBarcodeType(*bar);
            if (!code)
                return std::nullopt;
            // The bars start at the box's left edge and run as long as they need.
            const double length =
                code->getWidth(content, bar->textPosition != 0, bar->lineWidth * p, std::trunc(bar->fontSize) * p);
            return turnedOnLabel(el, QRectF(0, 0, length, box.height()));
        }
        if (auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr) {
            if (qr->qrType == ElQRCodeStyle::kTemplateQR || el.content.isEmpty())
                return std::nullopt;
            const QString text = qr->getContent(el.content.currentText(), el.content.pageIndex);
            if (!TemplateUtils::checkBarContent(el, text))
                return std::nullopt;
            const auto code = qrBar(*qr);
            const Barcode2DMatrix &m = code->matrix(code->dataFor(text));
            // At the element's modules, as a vector page draws it; a picture of a code that
            // stretches with its frame squeezes the same symbol into the frame.
            const Barcode2D::Placement at = Barcode2D::place(m, box.width(), box.height(), qr->lineWidth * p);
            return turnedOnLabel(el, QRectF(at.left, at.top, m.width * at.module, m.height * at.rowHeight));
        }
    } catch (const std::exception &) {
        // A content the symbology refuses at drawing time draws nothing.
    }
    return std::nullopt;
}

bool staysOnLabel(ElData &el, const QSizeF &label)
{
    const std::optional<QRectF> area = drawnArea(el);
    if (!area)
        return true;
    const double give = ScreenUtils::widgetRatio() + 1e-6;
    return QRectF(QPointF(0, 0), label).adjusted(-give, -give, give, give).contains(*area);
}

} // namespace CodeExtent
