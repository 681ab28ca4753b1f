// A text element printed on a vector page and drawn as the canvas draws it: any text,
// scripts that no installed face covers included, in any direction and style. The first
// byte picks the style, the rest is the text in UTF-8.
#include "FuzzTarget.h"

#include "elements/ElText.h"
#include "elements/ElTextParagraph.h"
#include "print/PdfFonts.h"
#include "print/PdfWidget.h"
#include "model/ElData.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/TElement.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace {

constexpr double kPointsPerMm = 72 / 25.4;

ElTextStyle styleOf(uchar flags)
{
    ElTextStyle style;
    style.fontSize = 16 + (flags & 0x0F) * 4;
    style.bold = flags & 0x10;
    style.italic = flags & 0x20;
    style.underline = flags & 0x40;
    style.isLineThrough = flags & 0x80;
    style.textDirection = (flags >> 2) % 4; // 1 prints as horizontal text
    style.isAntiWhite = (flags & 0x03) == 0x03;
    return style;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    if (size == 0)
        return 0;
    const QString text = QString::fromUtf8(fuzzBytes(data + 1, size - 1));
    TElement e;
    e.type = int(ElementType::text);
    e.width = 360;
    e.height = 160;
    e.style = styleOf(data[0]).toStyle();
    e.contents = {Content::fromText(text)};

    // The page: the element's box in points, at the print's units.
    {
        ScreenUtils::Scope units;
        ScreenUtils::init1MM(kPointsPerMm, 1, 8);
        Result<ElDataPtr> el = ElData::fromElement(e);
        FUZZ_CHECK(el.ok());
        const QRectF box(0, 0, e.width * kPointsPerMm / 8, e.height * kPointsPerMm / 8);
        const std::unique_ptr<PdfDrawer> drawer = makePdfText(*el, box);
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        QPdfWriter writer(&pdf);
        writer.setResolution(72);
        QPainter painter(&writer);
        if (drawer)
            drawer->paint(painter, box.size());
        painter.setFont(QFont(QStringLiteral("Times")));
        PdfFonts::drawReadableText(painter, QPointF(10, 200), text.left(200));
        painter.end();
        FUZZ_CHECK(pdf.size() > 0);
    }
    // The canvas and the picture print: the same paragraph on pixels.
    Result<ElDataPtr> el = ElData::fromElement(e);
    FUZZ_CHECK(el.ok());
    auto *style = (*el)->styleAs<ElTextStyle>();
    FUZZ_CHECK(style);
    ElText::calculateParagraphHeight(e.width, text, *style);
    if (style->cachedHorizontalLayout) {
        QImage image(e.width, e.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        style->cachedHorizontalLayout->paint(painter, QPointF(2, 2));
    }
    return 0;
}
