#include "ElKindPainter.h"

#include "EditorFlags.h"
#include "ElArcTextParagraph.h"
#include "ElText.h"
#include "ElTextPainter.h"
#include "ElVTextParagraph.h"
#include "ElShapePainter.h"
#include "ElementAssets.h"
#include "LineSegmentDragView.h"

#include "barcode/BarcodePainter.h"
#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/FontUtil.h"
#include "model/PictureReader.h"
#include "model/ScreenUtils.h"

#include <QCache>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

double perDot() { return ScreenUtils::widgetRatio(); }

// Decoded pictures by path and size; the canvas repaints often and decoding is slow. Bounded
// by their bytes rather than their number: a label of many small pictures (a save gives each
// picture element a file of its own) would otherwise decode them all again on every repaint.
// No decoded picture is larger than a quarter of the bound. A file that fails is not tried
// again at every repaint. Guarded, as a print may draw away from the interface thread.
class PictureCache {
public:
    QByteArray format(const QString &path)
    {
        QMutexLocker lock(&_mutex);
        const PictureReader::Header *header = headerOf(identity(path).file, path);
        return header ? header->format : QByteArray();
    }

    QImage picture(const QString &path, QSize need)
    {
        QMutexLocker lock(&_mutex);
        Identity &known = identity(path);
        // A repaint asks again for what it asked for last.
        if (known.need == need && !known.key.isEmpty())
            if (QImage *hit = _images.object(known.key))
                return *hit;
        const QString file = known.file;
        const PictureReader::Header *header = headerOf(file, path);
        if (!header)
            return {};
        // Sizes go by steps of a factor of the root of two, so that resizing an element
        // decodes its picture again only now and then.
        const QSize whole = header->shown;
        const double scale = std::max(double(need.width()) / whole.width(), double(need.height()) / whole.height());
        const int step = scale >= 1 || scale <= 0 ? 0 : int(std::floor(-2 * std::log2(scale)));
        const QString key = file + QLatin1Char('#') + QString::number(step);
        known.need = need;
        known.key = key;
        if (QImage *hit = _images.object(key))
            return *hit;
        if (_failed.contains(key))
            return {};
        const double stepped = std::pow(2.0, -step / 2.0);
        Result<QImage> image = PictureReader::decode(
            path, QSize(int(std::ceil(whole.width() * stepped)), int(std::ceil(whole.height() * stepped))));
        if (!image) {
            _failed.insert(key);
            return {};
        }
        const QImage decoded = *image;
        _images.insert(key, new QImage(decoded), std::max<qsizetype>(1, decoded.sizeInBytes() / 1024));
        return decoded;
    }

private:
    static constexpr qsizetype kCacheKiB = 256 * 1024;

    static_assert(PictureReader::kMostPixels * 4 / 1024 <= kCacheKiB / 4);
    // How long a file's size and time are taken as they were, when this program wrote no
    // file meanwhile: another program's change shows at the first repaint after it.
    static constexpr qint64 kRecheckMs = 250;
    static constexpr qsizetype kMostIdentities = 4096;

    struct Identity {
        QString file;
        qint64 takenAt = 0;
        quint64 commits = 0;
        // The size last asked for and the key of its picture.
        QSize need;
        QString key;
    };

    // The path with the file's size and time, so that a file written again under the same
    // name is read again. Taken afresh only now and then: a repaint asks for every picture,
    // and the file's times are slow to read.
    Identity &identity(const QString &path)
    {
        if (!_clock.isValid())
            _clock.start();
        const qint64 now = _clock.elapsed();
        const quint64 commits = AtomicFile::commits();
        if (const auto known = _identities.find(path);
            known != _identities.end() && known->commits == commits && now - known->takenAt < kRecheckMs)
            return *known;
        const QFileInfo info(path);
        QString file = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
            + QString::number(info.lastModified().toMSecsSinceEpoch());
        if (_identities.size() >= kMostIdentities)
            _identities.clear();
        return *_identities.insert(path, Identity{std::move(file), now, commits, {}, {}});
    }

    const PictureReader::Header *headerOf(const QString &file, const QString &path)
    {
        if (auto *known = _headers.object(file))
            return known->has_value() ? &**known : nullptr;
        auto *read = new std::optional<PictureReader::Header>(PictureReader::header(path));
        _headers.insert(file, read);
        return read->has_value() ? &**read : nullptr;
    }

    QMutex _mutex;
    QElapsedTimer _clock;
    QHash<QString, Identity> _identities;
    QCache<QString, QImage> _images{kCacheKiB};
    QCache<QString, std::optional<PictureReader::Header>> _headers{4096};
    QSet<QString> _failed;
};

PictureCache &pictureCache()
{
    static PictureCache cache;
    return cache;
}

// The pixels a picture stretched over a box of that size (in the current units) needs at the
// finest it is ever shown.
QSize pictureNeed(const QSizeF &box)
{
    const double perUnit = ElKindPainter::kPicturePixelsPerMm / ScreenUtils::mm1OrDefault();
    return QSize(int(std::ceil(box.width() * perUnit)), int(std::ceil(box.height() * perUnit)));
}

// The decoded picture of a file for a box of that size; null when it cannot be read.
QImage picture(const QString &path, const QSizeF &box) { return pictureCache().picture(path, pictureNeed(box)); }

// The decoded picture, or the error picture (null when the set lacks it).
QImage pictureOrError(const QString &path, const QSizeF &box)
{
    const QImage image = path.isEmpty() ? QImage() : picture(path, box);
    return image.isNull() ? ElementAssets::picture(ElementAssets::kErrorPicture) : image;
}

// A picture stretched over the box; the error mark when there is none.
void drawPicture(QPainter &painter, const QImage &image, const QSizeF &box)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!image.isNull())
        painter.drawImage(QRectF(QPointF(0, 0), box), image);
    else
        paintErrorMark(painter, QRectF(QPointF(0, 0), box));
    painter.restore();
}

QString existingFile(const QString &path)
{
    // Pictures the user picked elsewhere show until a save copies them into the set's folder.
    const Result<QString> file = FileUtils::getSourceFile(path);
    return file && QFileInfo(*file).isFile() ? *file : QString();
}

QString logoPath(const QString &text)
{
    if (text.startsWith(QStringLiteral("http"))) {
        const QString local = FileUtils::kMaterialsFolder + QLatin1Char('/') + FileUtils::createMaterialFileName(text);
        return existingFile(local);
    }
    return existingFile(text);
}

void paintUnsupported(QPainter &painter, const ElData &element, const QSizeF &box)
{
    painter.save();
    painter.setPen(Qt::black);
    QFont font;
    font.setPixelSize(std::max(6, int(box.height() / 3)));
    painter.setFont(font);
    painter.drawText(QRectF(QPointF(0, 0), box), Qt::AlignCenter | Qt::TextWordWrap,
                     ElKindPainter::unsupportedText(element.type));
    painter.restore();
}

void paintBarcodeElement(QPainter &painter, ElData &element, const QSizeF &box, bool isEditPage)
{
    auto *style = element.styleAs<ElBarcodeStyle>();
    if (!style)
        return;
    QString text = element.content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : element.content.currentText();
    const bool good = TemplateUtils::checkBarContent(element, text);
    if (!good)
        text = QString::fromLatin1(kPlaceholderContent);
    const bool placeholder = !good || element.content.isEmpty();
    const QString encoded = getChangedContent(*style, text);
    const auto symbology = getBarcodeType(*style);
    if (!symbology)
        return;
    const double p = perDot();
    BarcodePaintOptions options;
    options.textPosition = style->textPosition;
    options.font = QFont(FontUtil::getFontFamily(style->fontId, style->fontFamily));
    options.font.setPixelSize(std::max(1, int(std::lround(std::trunc(style->fontSize) * p))));
    options.font.setWeight(style->bold ? QFont::Bold : QFont::Normal);
    options.font.setItalic(style->italic);
    options.textPadding = std::trunc(style->textPadding) * p;
    options.textTopPadding = std::trunc(style->textTopPadding) * p;
    options.moduleWidth = style->lineWidth * p;
    options.alignment = style->textAlign;
    options.millimetre = ScreenUtils::mm1OrDefault();
    // An empty or refused content draws no bars, only the no-data mark, on the canvas and
    // on every label printed: a scanner reads nothing, and a person sees why.
    options.error = placeholder;
    options.printed = !isEditPage;
    paintBarcode(painter, QRectF(QPointF(0, 0), box), *symbology, encoded, options);
}

void paintQRElement(QPainter &painter, ElData &element, const QSizeF &box, bool isEditPage)
{
    auto *style = element.styleAs<ElQRCodeStyle>();
    if (!style)
        return;
    // The template QR is made at print time; the editor shows a placeholder.
    if (style->qrType == ElQRCodeStyle::kTemplateQR && isEditPage) {
        drawPicture(painter, ElementAssets::picture(ElementAssets::kTemplateQRPicture), box);
        return;
    }
    QString text = element.content.isEmpty() ? QString::fromLatin1(kPlaceholderContent) : element.content.currentText();
    text = style->getContent(text, element.content.pageIndex);
    const bool good = TemplateUtils::checkBarContent(element, text);
    if (!good)
        text = QString::fromLatin1(kPlaceholderContent);
    // A template QR's code is made from the set, whatever its content.
    const bool placeholder = !good || (element.content.isEmpty() && style->qrType != ElQRCodeStyle::kTemplateQR);
    const auto symbology = qrBar(*style);
    if (!symbology)
        return;
    BarcodePaintOptions options;
    if (style->operateType != 0)
        options.moduleWidth = std::trunc(style->lineWidth) * perDot();
    // As for 1D codes: the no-data mark alone wherever the content cannot be drawn.
    options.error = placeholder;
    options.printed = !isEditPage;
    options.millimetre = ScreenUtils::mm1OrDefault();
    paintBarcode(painter, QRectF(QPointF(0, 0), box), *symbology, text, options);
}

void paintBackground(QPainter &painter, ElData &element, const QSizeF &frameBox, double scale)
{
    auto *style = element.styleAs<ElBackgroundStyle>();
    const QString path = existingFile(element.content.currentText());
    QSizeF box = frameBox;
    if (style && style->templateSize)
        box = QSizeF(style->templateSize->width, style->templateSize->height);
    // The paper shows at the label's size, centred in the element's box.
    painter.save();
    painter.translate((frameBox.width() - box.width()) / 2, (frameBox.height() - box.height()) / 2);
    struct Restore {
        QPainter &p;
        ~Restore() { p.restore(); }
    } restoreAtEnd{painter};
    // The paper owns an alignment line: outlined while an element is dragged, drawn over
    // the paper at a width that keeps its screen size.
    struct Outline {
        QPainter &p;
        const ElData &el;
        QSizeF box;
        double scale;
        ~Outline()
        {
            if (!EditorFlags::elementDragging || !el.state.isAlignTarget)
                return;
            const double w = ElKindPainter::kAlignOutlineWidth / (scale > 0 ? scale : 1.0);
            p.save();
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ElKindPainter::kAlignOutlineGreen, w));
            p.drawRect(QRectF(w / 2, w / 2, box.width() - w, box.height() - w));
            p.restore();
        }
    } outline{painter, element, box, scale};
    if (!path.isEmpty()) {
        painter.save();
        painter.setOpacity(0.55);
        drawPicture(painter, pictureOrError(path, box), box);
        painter.restore();
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QRectF r(QPointF(0, 0), box);
    const int shapeType = style ? style->shapeType : 0;
    if (shapeType == 1) {
        const double d = std::min(r.width(), r.height());
        painter.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    } else if (shapeType == 2) {
        painter.drawEllipse(r);
    } else {
        const double radius = ScreenUtils::mm1OrDefault();
        painter.drawRoundedRect(r, radius, radius);
    }
    painter.restore();
}

// Text in its direction, from the layout cached in the style. A layout dropped by an edit,
// or made for other units, is laid out again for the box, so a text never shows empty or
// at another scale.
void paintText(QPainter &painter, ElData &element, ElTextStyle &style, const QSizeF &box)
{
    const QString text = element.content.currentText();
    const double units = ScreenUtils::widgetRatio();
    painter.save();
    painter.setClipRect(QRectF(QPointF(0, 0), box), Qt::IntersectClip);
    if (style.textDirection == 2) {
        auto &cached = style.cachedVerticalLayout;
        if (!cached || std::abs(cached->unitsPerDot() - units) > 1e-9 * units)
            ElText::calculateParagraphWidth(box.height(), text, style);
        ElVTextPainter(&style).paint(painter, box);
    } else if (style.textDirection == 3) {
        auto &cached = style.cachedArcLayout;
        if (!cached || std::abs(cached->unitsPerDot() - units) > 1e-9 * units)
            ElText::calculateParagraphWidth(0, text, style);
        ElArcTextPainter(&style).paint(painter, box);
    } else {
        const double layoutUnits = units / ElTextPainter::kLayoutUnitsPerDot;
        const auto &cached = style.cachedHorizontalLayout;
        if (!cached || std::abs(cached->spec().outputScale - layoutUnits) > 1e-9 * layoutUnits)
            style.cachedHorizontalLayout =
                ElTextPainter::createParagraph(box.width() - ElTextPainter::dotsToDisplay(4), text, style);
        ElTextPainter(&style).paint(painter, box);
    }
    painter.restore();
}

} // namespace

void ElKindPainter::paintContent(QPainter &painter, ElData &element, bool isEditPage, double scale)
{
    const QSizeF box(element.getRawWidth(), element.getRawHeight());
    switch (element.type) {
    case ElementType::image:
    case ElementType::logo: drawPicture(painter, shownPicture(element), box); break;
    case ElementType::text:
    case ElementType::date:
        if (auto *style = element.styleAs<ElTextStyle>())
            paintText(painter, element, *style, box);
        break;
    case ElementType::barcode: paintBarcodeElement(painter, element, box, isEditPage); break;
    case ElementType::qr: paintQRElement(painter, element, box, isEditPage); break;
    case ElementType::shape:
        if (auto *style = element.styleAs<ElShapeStyle>())
            shapeOf(*style).paint(painter, box);
        break;
    case ElementType::background: paintBackground(painter, element, QSizeF(element.frame.width, element.frame.height), scale); break;
    case ElementType::line:
    case ElementType::table:
    case ElementType::textEntry: break;
    default: paintUnsupported(painter, element, box); break;
    }
}

namespace {

QString pictureFile(const ElData &element)
{
    const QString text = element.content.currentText();
    return element.type == ElementType::logo ? logoPath(text) : existingFile(text);
}

} // namespace

QImage ElKindPainter::decodedPicture(const ElData &element)
{
    const QString path = pictureFile(element);
    return path.isEmpty() ? QImage() : picture(path, QSizeF(element.getRawWidth(), element.getRawHeight()));
}

QByteArray ElKindPainter::pictureFormat(const ElData &element)
{
    const QString path = pictureFile(element);
    return path.isEmpty() ? QByteArray() : pictureCache().format(path);
}

QImage ElKindPainter::shownPicture(const ElData &element)
{
    const QImage image = decodedPicture(element);
    return image.isNull() ? ElementAssets::picture(ElementAssets::kErrorPicture) : image;
}

ElShapePainter ElKindPainter::shapeOf(const ElShapeStyle &style)
{
    ElShapePainter shape;
    shape.lineWidth = std::trunc(style.lineWidth) * perDot();
    shape.lineType = style.lineType;
    shape.shape = style.shape;
    shape.isFill = style.isFill;
    shape.points = style.points;
    return shape;
}

QString ElKindPainter::unsupportedText(ElementType type)
{
    return QStringLiteral("暂不支持类型") + enumText(type);
}

void ElKindPainter::paintLine(QPainter &painter, const ElData &element)
{
    const auto *style = element.styleAs<ElLineStyle>();
    if (!style)
        return;
    // The bar runs from point 1 to point 2, the line along its middle.
    const double lw = LineSegmentDragView::lineWidthPx(*style);
    const double length = std::hypot(style->x2 - style->x1, style->y2 - style->y1);
    painter.save();
    painter.setTransform(LineSegmentDragView::segmentTransform(*style), true);
    painter.translate(0, -lw / 2);
    ElLine2Painter{lw, style->lineType}.paint(painter, QSizeF(length, lw));
    painter.restore();
}

bool ElKindPainter::codeRefused(const ElData &element)
{
    if (const auto *bar = element.styleAs<ElBarcodeStyle>(); bar && element.type == ElementType::barcode)
        return bar->contentState == 2;
    if (const auto *qr = element.styleAs<ElQRCodeStyle>(); qr && element.type == ElementType::qr)
        return qr->contentState == 2;
    return false;
}

void ElKindPainter::paintRefusedSign(QPainter &painter, const QSizeF &box, double scale)
{
    const double z = scale > 0 ? scale : 1;
    const QColor red = QColor::fromRgba(kRefusedRed);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor veil = Qt::white;
    veil.setAlpha(150);
    painter.fillRect(QRectF(QPointF(0, 0), box), veil);
    painter.setPen(QPen(red, 1.5 / z, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(QPointF(0, 0), box));
    // A round "!" badge of a fixed screen size in the top-right corner.
    const double r = 8 / z;
    const QPointF c(box.width() - r, r);
    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(c, r, r);
    QFont f;
    f.setBold(true);
    f.setPixelSize(12);
    painter.translate(c);
    painter.scale(1 / z, 1 / z);
    painter.setFont(f);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(-8, -8, 16, 16), Qt::AlignCenter, QStringLiteral("!"));
    painter.restore();
}
