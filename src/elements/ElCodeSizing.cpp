#include "ElCodeSizing.h"
#include "ElDataFactory.h"
#include "ElementView.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/FileUtils.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

QString sampleCode() { return QString::fromLatin1(kPlaceholderContent); }

// Whole-dot module widths move only by whole dots, with a little give each way.
double wholeDotWidth(double fit, double old)
{
    if (fit > old)
        return std::floor(fit + 0.1);
    if (fit < old)
        return std::floor(fit + 0.9);
    return old;
}

// Half up: a module of 1.5 dots prints as 2, which scans, where 1 dot at 300 dpi may not.
double nearestWholeDots(double dots) { return std::max(1.0, std::floor(dots + 0.5 + 1e-6)); }

} // namespace

void ElCodeSizing::fitCode(ElData &el, bool rebuild)
{
    if (auto *style = el.styleAs<ElBarcodeStyle>(); style && el.type == ElementType::barcode) {
        style->lineWidth = std::max(1.0, style->lineWidth);
        ElWidget::setElBarCodeWidgetSize(el);
    } else if (auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr) {
        if (qr->lineWidth < 1) {
            // A PDF417's rows keep their height to the module.
            qr->moduleHeight = qr->lineWidth > 0 ? qr->moduleHeight / qr->lineWidth : qr->moduleHeight;
            qr->lineWidth = 1;
            qr->moduleHeight = std::max(qr->moduleHeight, qr->lineWidth);
        }
        ElQRCode::setElQRWidgetSize(el, rebuild);
    }
}

ElCodeSizing::PrinterModules ElCodeSizing::toPrinterDots(ElData &el, double printerDotsPerDot, const QRectF &room,
                                                         double leastDots)
{
    const double perDot = printerDotsPerDot > 0 ? printerDotsPerDot : 1.0;
    // A rescaled frame is rounded to whole dots: a symbol may pass an edge by one.
    const double give = ScreenUtils::widgetRatio() * (1 + 1e-6);
    const QRectF designed(el.frame.x, el.frame.y, el.frame.width, el.frame.height);
    // A code the design puts outside its room (past the label's edge) grows no further: it
    // keeps within its own frame.
    const bool roomy = !room.isEmpty() && room.adjusted(-give, -give, give, give).contains(designed);
    const QRectF bounds = roomy ? room : designed;
    const QRectF within = bounds.adjusted(-give, -give, give, give);
    // The frame follows the symbol from its top-left corner, as a content change sizes it.
    std::function<void(double)> sizeAt;
    double design = 1;
    if (auto *style = el.styleAs<ElBarcodeStyle>(); style && el.type == ElementType::barcode) {
        design = style->lineWidth * perDot;
        sizeAt = [&el, style, perDot](double dots) {
            style->lineWidth = dots / perDot;
            ElWidget::setElBarCodeWidgetSize(el);
        };
    } else if (auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr) {
        design = qr->lineWidth * perDot;
        // A PDF417's rows too, never lower than its modules are wide.
        const double rows = nearestWholeDots(qr->moduleHeight * perDot);
        sizeAt = [&el, qr, perDot, rows](double dots) {
            qr->lineWidth = dots / perDot;
            if (qr->qrType == 1)
                qr->moduleHeight = std::max(dots, rows) / perDot;
            ElQRCode::setElQRWidgetSize(el, true);
        };
    } else {
        return PrinterModules::asDesigned;
    }
    // The nearest whole dots; where two are as near, the one the frame holds, unless that
    // is a single dot, whose spaces close up on a thermal head.
    double nearest = nearestWholeDots(design);
    if (std::abs(design - std::floor(design) - 0.5) < 1e-6 && std::floor(design) >= 2)
        nearest = std::floor(design);
    // A design narrower than the least is the user's own choice, and kept.
    const double least = std::clamp(std::ceil(leastDots - 1e-6), 1.0, nearest);
    // The symbol at those dots in its room: grown from its corner, and moved back where
    // it would pass the room's right or bottom edge.
    const auto placed = [&el, &designed, &bounds, &within] {
        el.frame.x = designed.x();
        el.frame.y = designed.y();
        if (el.frame.x + el.frame.width > within.right())
            el.frame.x = std::max(bounds.left(), bounds.right() - el.frame.width);
        if (el.frame.y + el.frame.height > within.bottom())
            el.frame.y = std::max(bounds.top(), bounds.bottom() - el.frame.height);
        return within.contains(QRectF(el.frame.x, el.frame.y, el.frame.width, el.frame.height));
    };
    for (double dots = nearest; dots >= least; --dots) {
        sizeAt(dots);
        if (placed())
            return dots < 0.9 * design ? PrinterModules::shrunk : PrinterModules::asDesigned;
    }
    // Even the least passes the room's edge.
    sizeAt(least);
    placed();
    return PrinterModules::noRoom;
}

QRectF ElCodeSizing::roomOnLabel(const QRectF &code, const QRectF &label, const std::vector<QRectF> &others)
{
    // The label's edge is a cut: nothing beyond it keeps a quiet zone either. A code the
    // design puts past an edge keeps its frame there.
    QRectF room(QPointF(std::min(code.left(), (label.left() + code.left()) / 2),
                        std::min(code.top(), (label.top() + code.top()) / 2)),
                QPointF(std::max(code.right(), (label.right() + code.right()) / 2),
                        std::max(code.bottom(), (label.bottom() + code.bottom()) / 2)));
    for (const QRectF &o : others) {
        if (!(o.width() > 0 && o.height() > 0))
            continue;
        if (o.contains(code)) {
            // A border or box around the code: half the gap to each of its edges.
            room.setLeft(std::max(room.left(), (o.left() + code.left()) / 2));
            room.setTop(std::max(room.top(), (o.top() + code.top()) / 2));
            room.setRight(std::min(room.right(), (o.right() + code.right()) / 2));
            room.setBottom(std::min(room.bottom(), (o.bottom() + code.bottom()) / 2));
            continue;
        }
        const bool beside = o.top() < code.bottom() && o.bottom() > code.top();
        const bool under = o.left() < code.right() && o.right() > code.left();
        if (beside && o.left() >= code.right())
            room.setRight(std::min(room.right(), (code.right() + o.left()) / 2));
        else if (beside && o.right() <= code.left())
            room.setLeft(std::max(room.left(), (o.right() + code.left()) / 2));
        else if (under && o.top() >= code.bottom())
            room.setBottom(std::min(room.bottom(), (code.bottom() + o.top()) / 2));
        else if (under && o.bottom() <= code.top())
            room.setTop(std::max(room.top(), (o.bottom() + code.top()) / 2));
        // Elements the design lets overlap the code, or lying off its rows and columns,
        // leave the room as it is.
    }
    return room;
}

double ElCodeSizing::wholeDots(double fit) { return std::max(1.0, std::floor(fit + 1e-6)); }

double ElCodeSizing::reliableModuleDots()
{
    return nearestWholeDots(kReliableModuleMm * TemplateUtils::printMMToPx());
}

bool ElCodeSizing::fitBarcodeToSize(ElData &el, ElBarcodeStyle &style, double base, double width, double height)
{
    QString text = el.content.currentText();
    if (text.isEmpty() || !TemplateUtils::checkBarContent(el, text))
        text = QString::fromLatin1(kPlaceholderContent);
    const double p = ScreenUtils::widgetRatio();
    try {
        text = getChangedContent(style, text);
        const auto code = getBarcodeType(style);
        const bool drawText = style.textPosition != 0;
        const double font = std::trunc(style.fontSize) * p;
        const double minWidth = std::max(base, code->getWidth(text, drawText, p, font));
        const double minHeight = 6 * ScreenUtils::mm1OrDefault() + std::trunc(style.textPadding) * p + std::trunc(style.fontSize) * p;
        if (width < minWidth || height < minHeight)
            return false;
        const double fit = code->getLineWidth(text, width, drawText, font) / p;
        if (fit > 0)
            style.lineWidth = style.operateType != 0 ? wholeDotWidth(fit, style.lineWidth) : fit;
        style.lineWidth = std::max(1.0, style.lineWidth);
        return true;
    } catch (const std::exception &e) {
        kLog(QStringLiteral("checkElementSize: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool ElCodeSizing::fitQrToSize(ElData &el, ElQRCodeStyle &style, double width, double height)
{
    QString text = el.content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : el.content.currentText();
    text = style.getContent(text, el.content.pageIndex);
    const double p = ScreenUtils::widgetRatio();
    try {
        const auto code = qrBar(style);
        QByteArray data = code->dataFor(text);
        try {
            code->verifyBytes(data);
        } catch (const std::exception &) {
            data = code->dataFor(QString::fromLatin1(kPlaceholderContent));
        }
        const QSizeF least = code->getBarSize(data, p);
        double testedWidth = width;
        double lineWidth = style.lineWidth;
        double moduleHeight = style.moduleHeight;
        const double fit = code->getLineWidth(data, width) / p;
        lineWidth = style.operateType != 0 ? wholeDotWidth(fit, lineWidth) : fit;
        lineWidth = std::max(1.0, lineWidth);
        if (style.qrType == 1) {
            if (style.operateType != 0) {
                moduleHeight = style.lineWidth > 0 ? style.moduleHeight / style.lineWidth * lineWidth : moduleHeight;
            } else {
                const double rows = code->getModuleHeight(data, height) / p;
                moduleHeight = rows;
                if (rows < style.moduleHeight && rows < lineWidth) {
                    lineWidth = std::max(1.0, rows);
                    testedWidth = code->getBarSize(data, lineWidth * p).width();
                }
            }
            moduleHeight = std::max(moduleHeight, lineWidth);
        }
        if (testedWidth < least.width() || height < least.height())
            return false;
        style.lineWidth = lineWidth;
        style.moduleHeight = moduleHeight;
        getBarcodeType(style);
        return true;
    } catch (const std::exception &e) {
        kLog(QStringLiteral("checkElementSize: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

// Shrinks the modules (and a PDF417's rows with them) so that the symbol fits room; the
// symbol's size is proportional to them. Whole dots in professional mode, at least one.
void ElCodeSizing::shrinkQrToRoom(ElData &element, ElQRCodeStyle &style, const QSizeF &room)
{
    const double scale = std::min(room.width() / element.frame.width, room.height() / element.frame.height);
    if (!(scale < 1) || style.lineWidth <= 1)
        return;
    const double ratio = style.moduleHeight / style.lineWidth;
    double lineWidth = style.lineWidth * scale;
    if (style.operateType != 0)
        lineWidth = std::floor(lineWidth);
    style.lineWidth = std::max(1.0, lineWidth);
    style.moduleHeight = std::max(style.lineWidth, ratio * style.lineWidth);
    ElQRCode::setElQRWidgetSize(element, true);
}

void ElCodeSizing::shrinkBarcodeToRoom(ElData &element, ElBarcodeStyle &style, double room)
{
    const bool itfBorder = (style.codeType == 20 || style.codeType == 21) && style.itfType == 0;
    const double widthAtStart = style.lineWidth;
    const double borderAtStart = style.borderWidth;
    const auto lengthAt = [&](double lineWidth) {
        style.lineWidth = lineWidth;
        if (itfBorder)
            style.borderWidth = lineWidth;
        ElWidget::setElBarCodeWidgetSize(element);
        return style.isVertical() ? element.frame.height : element.frame.width;
    };
    const double fullLength = style.isVertical() ? element.frame.height : element.frame.width;
    if (!(fullLength > room) || widthAtStart <= 1)
        return;
    // The length grows with the bar width, though not in proportion (quiet zones, an ITF
    // border drawn in whole pixels): the widest bars that fit are searched for.
    double fit = 1;
    if (lengthAt(1) > room) {
        // Even one-dot bars pass the edge; they are the least, unless the length does not
        // follow the bars at all (a long text under them), when narrower bars only read worse.
        if (!(lengthAt(1) < fullLength))
            fit = widthAtStart;
    } else if (style.operateType != 0) {
        for (double w = std::floor(widthAtStart); w > 1; --w)
            if (w < widthAtStart && lengthAt(w) <= room) {
                fit = w;
                break;
            }
    } else {
        double lo = 1, hi = widthAtStart;
        for (int i = 0; i < 40 && hi - lo > 1e-6; ++i) {
            const double mid = (lo + hi) / 2;
            (lengthAt(mid) <= room ? lo : hi) = mid;
        }
        fit = lo;
    }
    lengthAt(fit);
    if (fit == widthAtStart) {
        style.borderWidth = borderAtStart;
        ElWidget::setElBarCodeWidgetSize(element);
        return;
    }
    // The frame keeps the bars' height as the border narrows, as a typed bar width does
    // (and as undo reckons it).
    if (itfBorder)
        (style.isVertical() ? element.frame.width : element.frame.height)
            -= 2 * std::trunc(borderAtStart - style.borderWidth) * ScreenUtils::widgetRatio();
}

void ElWidget::setElBarCodeWidgetSize(ElData &el)
{
    if (!el.content.current)
        return;
    QString text = el.content.currentText();
    const bool good = TemplateUtils::checkBarContent(el, text);
    auto *style = el.styleAs<ElBarcodeStyle>();
    if (!style)
        return;
    if (!good || text.isEmpty())
        text = sampleCode();
    const double p = ScreenUtils::widgetRatio();
    try {
        const QString content = getChangedContent(*style, text);
        const double length = getBarcodeType(*style)->getWidth(content, style->textPosition != 0,
                                                                style->lineWidth * p, std::trunc(style->fontSize) * p);
        if (length <= 0)
            return;
        if (style->isVertical())
            el.frame.height = length;
        else
            el.frame.width = length;
    } catch (const std::exception &e) {
        // The sample code always encodes; a symbology that still refuses keeps the frame.
        kLog(QStringLiteral("setElBarCodeWidgetSize: ") + QString::fromUtf8(e.what()));
    }
}

void ElQRCode::setElQRWidgetSize(ElData &el, bool qr)
{
    if (el.type != ElementType::qr)
        return;
    auto *style = el.styleAs<ElQRCodeStyle>();
    if (!style)
        return;
    if (qr)
        getBarcodeType(*style);
    QString text = el.content.isEmpty() ? sampleCode() : el.content.currentText();
    text = style->getContent(text, el.content.pageIndex);
    if (!TemplateUtils::checkBarContent(el, text))
        text = sampleCode();
    try {
        // A fresh symbology: no matrix of an earlier content is reused for the size.
        const auto code = getBarcodeType(*style);
        QByteArray data = code->dataFor(text);
        try {
            code->verifyBytes(data);
        } catch (const std::exception &) {
            data = code->dataFor(sampleCode());
        }
        QSizeF size = code->getBarSize(data, style->lineWidth * ScreenUtils::widgetRatio());
        if (size.isEmpty())
            return;
        if (style->isVertical())
            size.transpose();
        el.frame.width = size.width();
        el.frame.height = size.height();
    } catch (const std::exception &e) {
        kLog(QStringLiteral("setElQRWidgetSize: ") + QString::fromUtf8(e.what()));
    }
}

void ElWidget::recalculateImageHeight(const QString &path, ElData &el)
{
    // Pictures the user picked elsewhere count until a save copies them into the set.
    const Result<QString> file = FileUtils::getSourceFile(path);
    const bool exists = file && QFileInfo(*file).isFile();
    el.frame.height = el.frame.width * (exists ? ElDataFactory::pictureRatio(*file, true) : 1.0);
}
