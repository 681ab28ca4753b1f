#include "barcode/BarcodeStyles.h"

#include "barcode/Aztec.h"
#include "barcode/CodeContentCheck.h"
#include "barcode/DataMatrix.h"
#include "barcode/PDF417.h"
#include "barcode/QRCode.h"

#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<const Barcode1D> getBarcodeType(const ElBarcodeStyle &s)
{
    const bool a = s.characterNum == 0 || s.characterNum == 1;
    const bool b = s.characterNum == 0 || s.characterNum == 2;
    const bool c = s.characterNum == 0 || s.characterNum == 3;
    const bool marks = s.drawSpacers == 0;
    // Drawing units per print dot: the ITF border is given in the drawing unit, in whole
    // dots first, so that a PDF page (a third of a point a dot) draws what a picture does.
    const double f = ScreenUtils::widgetRatio();
    const auto itfBorder = [&]() -> std::pair<std::optional<double>, bool> {
        switch (s.itfType) {
        case 0: return {std::trunc(s.lineWidth) * f, true};
        case 1: return {std::trunc(s.borderWidth) * f, s.borderWidth > 0};
        default: return {std::nullopt, s.borderWidth > 0};
        }
    };
    switch (s.codeType) {
    case 10: return Barcode::code128(a, b, c);
    case 11: return Barcode::codabar();
    case 12: return Barcode::code39(marks);
    case 13: return Barcode::code93();
    case 14: return Barcode::upcA();
    case 15: return Barcode::upcE();
    case 16: return Barcode::ean13(marks);
    case 17: return Barcode::ean8(marks);
    case 18: return Barcode::itf();
    case 19: return Barcode::gs128(a, b, c);
    case 20: { auto [w, on] = itfBorder(); return Barcode::itf14(w, on); }
    case 21: { auto [w, on] = itfBorder(); return Barcode::itf16(w, on); }
    case 22: return Barcode::ean5();
    case 23: return Barcode::ean2();
    case 24: return Barcode::isbn(marks, s.textPosition == 1 || s.textPosition == 3);
    case 25: return Barcode::telepen();
    case 26: return Barcode::rm4scc();
    case 27: return Barcode::upcA_2();
    case 28: return Barcode::upcA_5();
    case 29: return Barcode::upcE_2();
    case 30: return Barcode::upcE_5();
    case 31: return Barcode::ean13_2();
    case 32: return Barcode::ean13_5();
    case 33: return Barcode::ean8_2();
    case 34: return Barcode::ean8_5();
    default: return Barcode::code128(true, true, true);
    }
}

std::shared_ptr<const Barcode2D> getBarcodeType(ElQRCodeStyle &s)
{
    std::shared_ptr<const Barcode2D> code;
    switch (s.qrType) {
    case 0: {
        const auto level = s.qrErrorCorrectLevel == 2   ? BarcodeQRCorrectionLevel::medium
                           : s.qrErrorCorrectLevel == 3 ? BarcodeQRCorrectionLevel::quartile
                           : s.qrErrorCorrectLevel == 4 ? BarcodeQRCorrectionLevel::high
                                                        : BarcodeQRCorrectionLevel::low;
        code = Barcode2D::qrCode(s.qrTypeNumber == 0 ? std::nullopt : std::optional<int>(s.qrTypeNumber), level);
        break;
    }
    case 1: {
        const int level = s.securityLevel >= 0 && s.securityLevel <= 8 ? s.securityLevel : 2;
        code = Barcode2D::pdf417(s.pdfCols, s.lineWidth > 0 ? s.moduleHeight / s.lineWidth : 3.0,
                                 Pdf417SecurityLevel(level));
        break;
    }
    case 2: code = Barcode2D::dataMatrix(); break;
    case 3: code = Barcode2D::aztec(); break;
    default: code = Barcode2D::qrCode(); break;
    }
    s.cachedSymbology = code;
    return code;
}

std::shared_ptr<const Barcode2D> qrBar(ElQRCodeStyle &s)
{
    return s.cachedSymbology ? s.cachedSymbology : getBarcodeType(s);
}

void ElWidget::checkBarCodeLineWidth(ElData &el)
{
    const double ratio = ScreenUtils::widgetRatio();
    try {
        if (el.type == ElementType::barcode) {
            auto *style = el.styleAs<ElBarcodeStyle>();
            if (!style)
                return;
            QString text = el.content.currentText();
            if (text.isEmpty() || !TemplateUtils::checkBarContent(el, text))
                text = QString::fromLatin1(kPlaceholderContent);
            text = getChangedContent(*style, text);
            const double length = style->isVertical() ? el.frame.height : el.frame.width;
            const double module = getBarcodeType(*style)->getLineWidth(
                text, length, style->textPosition != 0, std::trunc(style->fontSize) * ratio);
            style->lineWidth = std::max(1.0, module / ratio);
        } else if (el.type == ElementType::qr) {
            auto *style = el.styleAs<ElQRCodeStyle>();
            if (!style)
                return;
            QString text = el.content.currentText();
            if (text.isEmpty())
                text = QString::fromLatin1(kPlaceholderContent);
            text = style->getContent(text, el.content.pageIndex);
            const double length = style->isVertical() ? el.frame.height : el.frame.width;
            const double module = qrBar(*style)->getLineWidth(text, length);
            style->lineWidth = std::max(1.0, module / ratio);
        }
    } catch (const std::exception &e) {
        // A content the symbology can't size keeps the width it had.
        kLog(QStringLiteral("checkBarCodeLineWidth: ") + QString::fromUtf8(e.what()));
    }
}

void installBarcodeLoadRepairs() { ElData::setBarcodeLineWidthRepair(ElWidget::checkBarCodeLineWidth); }
