#include "ElementView.h"

#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/FileUtils.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"

#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>

#include <cmath>
#include <exception>

namespace {

QString sampleCode() { return QString::fromLatin1(kPlaceholderContent); }

} // namespace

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
    double ratio = 1;
    // Pictures the user picked elsewhere count until a save copies them into the set.
    const Result<QString> file = FileUtils::getSourceFile(path);
    if (file && QFileInfo(*file).isFile()) {
        QImageReader reader(*file);
        QSize size = reader.size();
        if (!size.isValid()) {
            const QImage image = reader.read();
            size = image.size();
        }
        if (size.width() > 0 && size.height() > 0) {
            // EXIF orientations 5 to 8 show the picture a quarter turned.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                size.transpose();
            ratio = double(size.height()) / size.width();
        }
    }
    el.frame.height = el.frame.width * ratio;
}
