// The resize step of the drag view: what one pointer move of a held handle does to the box,
// with the minimum size of each kind and the module width a code's new box implies.
#include "DragView.h"

#include "ElDataFactory.h"
#include "ElTableViewState.h"
#include "ElText.h"
#include "ElTextPainter.h"
#include "ElementView.h"
#include "StylePredicates.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElTableStyle.h"
#include "model/ScreenUtils.h"

#include <cmath>

namespace {

using HP = HandlePlace;
using namespace StylePredicates;

// A text entry is never narrower than this sample at its font size.
const QString kEntrySample = QStringLiteral("最小宽度....");
constexpr double kEntryMinWidth = 80; // screen pixels, when the frame names none
constexpr double kMinimumMM = 6;
constexpr double kDefaultEntryFontSize = 20;

bool onLeft(HP p) { return p == HP::topLeft || p == HP::centerLeft || p == HP::bottomLeft; }
bool onRight(HP p) { return p == HP::topRight || p == HP::centerRight || p == HP::bottomRight; }
bool onTop(HP p) { return p == HP::topLeft || p == HP::topCenter || p == HP::topRight; }

// Whole-dot module widths move with some slack, so a width near a boundary does not flicker.
double wholeDots(double lineWidth, double m)
{
    // Growing, a whole dot is taken 0.1 early: from 2, a fit of 2.95 gives 3 while 2.8 stays at 2.
    // Shrinking mirrors it: from 3, a fit of 2.05 gives 2 while 2.2 stays at 3. A tiny fit can
    // give 0, so the callers clamp the result to one dot.
    if (lineWidth < m)
        return std::trunc(m + 0.1);
    if (lineWidth > m)
        return std::trunc(m + 0.9);
    return lineWidth;
}

} // namespace

// The step, the minimums and the sizes derived for each kind are worked out in W, H, x and y.
// Until the frame is written near the end (or in the text entry's own branch), f holds the box
// from before this step, which the edge-keeping sums rely on.
void DragView::resizeStep(const QPointF &d)
{
    ElData &el = *_owner.data;
    ElFrame &f = el.frame;
    const HP h = _activeHandle;
    const double dx = d.x(), dy = d.y();
    const double p = ScreenUtils::widgetRatio();
    // Eight dots to the millimetre: 6 mm is 48 dots, turned into canvas units by p.
    const double sixMM = kMinimumMM * 8 * p;
    const ElStyle *style = el.style.get();
    const QString text = el.content.currentText();

    double minW = sixMM, minH = sixMM;
    if (const auto *textStyle = el.styleAs<ElTextStyle>()) {
        const QSizeF min = ElText::getMinTextSize(text, *textStyle);
        minW = std::max(sixMM, min.width());
        minH = std::max(sixMM, min.height());
    }
    double x = f.x, y = f.y;

    // Only the width of a text entry is dragged; its height is worked out again from the element.
    // Any handle but centerRight acts as a left one and moves x as well.
    if (el.type == ElementType::textEntry) {
        double w = f.width;
        if (h == HP::centerRight) {
            w += dx;
        } else {
            w -= dx;
            x += dx;
        }
        // A floor in screen pixels, so 80 at zoom 2 is 40 canvas units. The font's sample width is
        // checked after it, and the larger floor wins.
        const double least = f.minWidth.value_or(kEntryMinWidth) / zoom();
        if (w < least) {
            w = least;
            x = f.x;
        }
        double fontSize = kDefaultEntryFontSize;
        if (const auto *t = el.styleAs<ElTextStyle>())
            fontSize = t->fontSize;
        else if (const auto *b = el.styleAs<ElBarcodeStyle>())
            fontSize = b->fontSize;
        const double sample = TemplateUtils::calculateTextWidth(kEntrySample, std::trunc(fontSize) * p);
        if (w < sample) {
            w = sample;
            x = f.x;
        }
        f.width = w;
        f.height = ElDataFactory::getRichTextContent(el, zoom());
        f.x = x;
        return;
    }

    const bool odd = quarterTurns() % 2;
    // W × H in the element's own orientation; cw × ch as they lie on the canvas.
    double W = odd ? f.height : f.width, H = odd ? f.width : f.height;
    // References, not copies: changing cw or ch changes W or H. A 100 × 40 frame at one quarter
    // turn has W 40 and H 100, and cw names H, so dragging the right edge out by 10 makes H 110.
    double &cw = odd ? H : W;
    double &ch = odd ? W : H;
    // Expects dx to be in x already. With x 10, width 60 and a left drag of 20, x is 30 and cw 40;
    // a minimum of 48 gives x = (30 - 20) + (60 - 48) = 22, and the right edge stays at 70.
    const auto keepRight = [&] { x = (x - dx) + (f.width - cw); };
    const auto keepBottom = [&] { y = (y - dy) + (f.height - ch); };

    if (onRight(h)) {
        cw += dx;
    } else if (onLeft(h)) {
        cw -= dx;
        x += dx;
    }
    // Only the two middle handles change the height here. A corner's vertical part waits for the
    // free-size branch below.
    if (h == HP::topCenter) {
        ch -= dy;
        y += dy;
    } else if (h == HP::bottomCenter) {
        ch += dy;
    }

    auto *qr = el.type == ElementType::qr ? el.styleAs<ElQRCodeStyle>() : nullptr;
    QString qrText;
    std::shared_ptr<const Barcode2D> qrCode;
    if (qr) {
        qrText = qr->getContent(el.content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : text,
                                el.content.pageIndex);
        if (!TemplateUtils::checkBarContent(el, qrText))
            qrText = QString::fromLatin1(kPlaceholderContent);
        qrCode = qrBar(*qr);
        // A symbology that makes no symbol even of the sample (a PDF417 of more columns than
        // a short content fills) leaves a plain box to resize.
        try {
            qrCode->verifyAndKeep(qrCode->dataFor(qrText));
        } catch (const BarcodeException &) {
            qrCode.reset();
        }
    }

    if (isFreeSize(style)) {
        if (!isUniformScale(style)) {
            if (h == HP::topLeft || h == HP::topRight) {
                ch -= dy;
                y += dy;
            } else if (h == HP::bottomLeft || h == HP::bottomRight) {
                ch += dy;
            }
        } else {
            // The ratio comes from the frame before the step, and dx leads: at 100 × 50, r is 2
            // and a right drag of 10 gives 110 × 55. A corner's dy goes unused; only the middle
            // top and bottom handles work from the height.
            const double r = f.height > 0 ? f.width / f.height : 1;
            QSizeF uniformMin(sixMM, sixMM);
            if (qrCode)
                uniformMin = qrCode->getBarSize(qrText, p, 1.0);
            if (!(odd && W < uniformMin.width())) {
                if (onRight(h)) {
                    ch += dx / r;
                    if (h == HP::topRight)
                        y -= dx / r;
                } else if (h == HP::topCenter || h == HP::bottomCenter) {
                    cw = ch * r;
                } else if (onLeft(h)) {
                    ch -= dx / r;
                    if (h != HP::bottomLeft)
                        y += dx / r;
                }
                // Below one dot per module (or 6 mm): the step is taken back whole.
                if (H < uniformMin.height()) {
                    W = odd ? f.height : f.width;
                    H = odd ? f.width : f.height;
                    if (h == HP::topRight)
                        y += dx / r;
                    else if (onLeft(h) && h != HP::bottomLeft)
                        y -= dx / r;
                    if (onLeft(h))
                        x -= dx;
                }
            }
        }
    }

    // Right and bottom handles need no correction, because the edge they hold fixed is x or y
    // itself.
    const auto atLeastCanvas = [&](double minCw, double minCh) {
        if (cw < minCw) {
            cw = minCw;
            if (onLeft(h))
                keepRight();
        }
        if (ch < minCh) {
            ch = minCh;
            if (onTop(h))
                keepBottom();
        }
    };
    // The same in the element's own orientation.
    const auto atLeastOwn = [&](double minOwnW, double minOwnH) {
        atLeastCanvas(odd ? minOwnH : minOwnW, odd ? minOwnW : minOwnH);
    };

    auto *bar = el.type == ElementType::barcode ? el.styleAs<ElBarcodeStyle>() : nullptr;
    // Codes take their minimum from their symbol further down, and an unrotated shape or table is
    // limited in its own branch, so the plain minimum passes them by.
    const bool shape = isShapeStyle(style);
    if (odd && !qr && !bar)
        atLeastCanvas(minW, minH);
    else if (!odd && !bar && !shape && !qr && el.type != ElementType::table)
        atLeastOwn(minW, minH);

    if (bar) {
        QString content = el.content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : text;
        if (!TemplateUtils::checkBarContent(el, content))
            content = QString::fromLatin1(kPlaceholderContent);
        content = getChangedContent(*bar, content);
        if (const auto code = getBarcodeType(*bar)) {
            const double fontPx = std::trunc(bar->fontSize) * p;
            const double padPx = std::trunc(bar->textPadding) * p;
            const bool shown = bar->textPosition != 0;
            // Measured at the dragged W, before the minimum is applied. If W is too narrow for
            // one-dot modules this comes out below one dot, and the clamp that ends this block
            // lifts it.
            const double module = code->getLineWidth(content, W, shown, fontPx);
            const double least = code->getWidth(content, shown, p, fontPx);
            atLeastOwn(least, minH + padPx + fontPx);
            const double m = module / p;
            if (m > 0)
                bar->lineWidth = bar->operateType == 0 ? m : wholeDots(bar->lineWidth, m);
            // Only the module follows the box: W keeps its value even where the module was rounded
            // to whole dots.
            bar->lineWidth = std::max(1.0, bar->lineWidth);
        }
    }

    if (qr && qrCode) {
        const QSizeF least = qrCode->getBarSize(qrText, p, 1.0);
        atLeastOwn(least.width(), least.height());
        // Kept because lineWidth is overwritten below, while the row proportion and the row
        // comparison need the values from before the step.
        const double previousLine = qr->lineWidth, previousRow = qr->moduleHeight;
        const double module = qrCode->getLineWidth(qrText, W) / p;
        const bool ownWidthHandle = odd ? (h == HP::topCenter || h == HP::bottomCenter)
                                        : (h == HP::centerLeft || h == HP::centerRight);
        const bool ownHeightHandle = odd ? (h == HP::centerLeft || h == HP::centerRight)
                                         : (h == HP::topCenter || h == HP::bottomCenter);
        if (module > 0) {
            if (qr->operateType != 0) {
                qr->lineWidth = wholeDots(qr->lineWidth, module);
            } else {
                qr->lineWidth = module;
                // Widening by a side handle can bring the module up to the row height; the height
                // then follows from the new module.
                if (ownWidthHandle && qr->moduleHeight <= qr->lineWidth)
                    H = qrCode->getBarSize(qrText, qr->lineWidth * p).height();
            }
        }
        qr->lineWidth = std::max(1.0, qr->lineWidth);
        // PDF417 rows have a height of their own.
        if (qr->qrType == 1) {
            double rowH = qrCode->getModuleHeight(qrText, H);
            if (qr->operateType != 0) {
                // With whole-dot modules the rows keep their proportion: 6 to 2 becomes 9 at a
                // module of 3.
                rowH = previousLine > 0 ? previousRow / previousLine * qr->lineWidth : rowH / p;
            } else {
                rowH /= p;
                // Pressing the height down until the rows are lower than a module is wide narrows
                // the module too: at module 3 and rows of 2, the module becomes 2 and W the
                // symbol's width at 2 dots.
                if (rowH < previousRow && ownHeightHandle && rowH < qr->lineWidth) {
                    qr->lineWidth = rowH;
                    W = qrCode->getBarSize(qrText, rowH * p).width();
                }
            }
            qr->moduleHeight = std::max(rowH, qr->lineWidth);
            getBarcodeType(*qr);
        }
    }

    if (shape) {
        const auto *shapeStyle = el.styleAs<ElShapeStyle>();
        // Leaves room for the stroke on both sides: a 30-dot line needs 60 dots, more than the 48
        // of 6 mm.
        const double s = std::max(sixMM, 2 * std::trunc(shapeStyle->lineWidth) * p);
        if (W < std::max(minW, s)) {
            W = std::max(minW, s);
            if (onLeft(h))
                x = (x - dx) + (f.width - W);
        }
        if (H < std::max(minH, s)) {
            H = std::max(minH, s);
            if (onTop(h))
                y = (y - dy) + (f.height - H);
        }
        // A circle stays square; on the left handles its right edge stays.
        if (shapeStyle->shape == 3) {
            // The height decides: 60 × 50 becomes 50 × 50, and for the two left corners x moves 10
            // to the right.
            const double previous = W;
            W = H;
            if (h == HP::topLeft || h == HP::bottomLeft)
                x -= W - previous;
        }
    }

    if (auto *textStyle = el.styleAs<ElTextStyle>()) {
        // The text decides the other side: it rewraps at the new width (or length).
        if (textStyle->textDirection == 2) {
            W = ElText::calculateParagraphWidth(H, text, *textStyle);
        } else {
            const double fourDots = ElTextPainter::dotsToDisplay(4);
            H = ElText::calculateParagraphHeight(W - fourDots, text, *textStyle) + fourDots;
        }
    }

    f.width = odd ? H : W;
    f.height = odd ? W : H;
    if (auto *table = el.type == ElementType::table ? el.styleAs<ElTableStyle>() : nullptr) {
        // The rows and columns take the new size within their limits; the edge opposite
        // the handle stays where it was.
        const QPointF change = ElTableViewState::calculateCellsSize(*table, f);
        if (onLeft(h))
            x = f.x - change.x();
        if (onTop(h))
            y = f.y - change.y();
    }
    f.x = x;
    f.y = y;
}
