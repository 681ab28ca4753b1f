#include "TemplateImages.h"

#include "barcode/Barcode.h"
#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"
#include "print/PrintRender.h"
#include "ui/PngWriter.h"
#include "ui/ViewBitmap.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <exception>
#include <optional>

namespace {

// PNG at 100 or more, else JPEG at that quality; JPEG has no transparency, so a
// transparent ground becomes white rather than black. A picture of print dots declares
// their resolution, so that it opens at the label's size.
Result<QByteArray> encode(const QImage &image, int quality, std::optional<int> dotsPerMm = std::nullopt)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return Error{QStringLiteral("the page drawing has no size")};
    const bool png = quality >= 100;
    QImage out = image;
    if (!png && out.hasAlphaChannel()) {
        QImage flat(out.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, out);
        painter.end();
        out = flat;
    }
    if (dotsPerMm) {
        out.setDotsPerMeterX(*dotsPerMm * 1000);
        out.setDotsPerMeterY(*dotsPerMm * 1000);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, png ? "PNG" : "JPG", png ? -1 : quality) || bytes.isEmpty())
        return Error{QStringLiteral("the page picture could not be encoded")};
    return bytes;
}

// Writes the bytes to a path below the data root, whole or not at all; the set's folder is
// made on the way and goes again when the write fails.
Result<QString> writeBelowRoot(const QString &relative, const QByteArray &bytes)
{
    const Result<QString> file = FileUtils::getFile(relative);
    if (!file)
        return Error{file.error()};
    if (Status written = AtomicFile::write(*file, bytes); !written)
        return written.failure();
    return relative;
}

// The full path of a set's stored thumbnail when it is a local file that exists.
std::optional<QString> existingThumbnail(const TemplateSet &set)
{
    if (!set.thumbnail || set.thumbnail->isEmpty() || set.thumbnail->startsWith(QStringLiteral("http")))
        return std::nullopt;
    const Result<QString> file = FileUtils::getFile(*set.thumbnail);
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    return QFileInfo(*file).absoluteFilePath();
}

// Renders under the caller's units; encoder failures come back as errors.
template <typename F>
Result<QImage> render(F &&draw)
{
    ScreenUtils::Scope units;
    try {
        return draw();
    } catch (const BarcodeException &e) {
        return Error{e.message()};
    } catch (const std::exception &e) {
        return Error{QString::fromUtf8(e.what())};
    }
}

} // namespace

Result<QString> TemplateUtils::createThumbnail(const TemplateSet &set, int pageIndex)
{
    if (set.templates.empty())
        return Error{QStringLiteral("the set has no template")};
    const Result<QImage> image = render([&] {
        Template first = set.templates.front();
        return PrintRender::getBitmapFromTemplate(first, pageIndex, ScreenUtils::pixelRatio.value_or(1.0), false);
    });
    if (!image)
        return Error{image.error()};
    // A PNG of ours holds the same pixels as Qt's in a fraction of its time; Qt's writer
    // stays for JPEG and for what ours refuses.
    const QByteArray png = imageQuality >= 100 ? PngWriter::encode(*image) : QByteArray();
    const Result<QByteArray> bytes = png.isEmpty() ? encode(*image, imageQuality) : Result<QByteArray>(png);
    if (!bytes)
        return Error{bytes.error()};
    return createThumbnailFromBytes(set, *bytes);
}

Result<QString> TemplateUtils::createThumbnailFromBytes(const TemplateSet &set, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Error{QStringLiteral("no thumbnail bytes")};
    const std::optional<QString> previous = existingThumbnail(set);
    const QString folder = FileUtils::getTemplateSetDirPath(set.id);
    // Always a new name: two saves in one millisecond must not share a file.
    qint64 ms = TimeUtils::currentTimeMillis();
    QString relative;
    for (;; ++ms) {
        relative = folder + QStringLiteral("/thumb_") + QString::number(ms) + QStringLiteral(".png");
        const Result<QString> file = FileUtils::getFile(relative);
        if (!file)
            return Error{file.error()};
        if (!QFileInfo::exists(*file))
            break;
    }
    const Result<QString> written = writeBelowRoot(relative, bytes);
    if (!written)
        return written;
    // The old picture goes only once the new one is there: a failed write keeps it.
    if (previous && !QFile::remove(*previous))
        kLog(QStringLiteral("thumbnail not deleted: ") + *previous);
    return relative;
}

Result<QString> TemplateUtils::getBitmapFromTemplate(const Template &templ, int pageIndex, int kind)
{
    const double dpr = ScreenUtils::pixelRatio.value_or(1.0);
    const int dpm = std::max(1, templ.dotsPerMm);
    const Result<QImage> image = render([&] {
        // One picture pixel per print dot.
        ScreenUtils::init1MM(dpm / dpr, 1, dpm);
        Template page = templ;
        page.updateIfNecessary(pageIndex);
        return PrintRender::getBitmapFromTemplate(page, pageIndex, dpr);
    });
    if (!image)
        return Error{image.error()};
    const bool png = kind == kImageKindPng;
    const Result<QByteArray> bytes = encode(*image, png ? 100 : kExportJpegQuality, dpm);
    if (!bytes)
        return Error{bytes.error()};
    const QString id = QString::number(templ.id);
    const QString relative = FileUtils::getTemplateSetDirPath(templ.id) + QStringLiteral("/_") + id
        + (png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    return writeBelowRoot(relative, *bytes);
}

Result<bool> TemplateUtils::saveTemplateImage(const QString &source, const QString &destination)
{
    const Result<QString> from = FileUtils::getSourceFile(source);
    if (!from || !QFileInfo(*from).isFile())
        return false;
    const QFileInfo target(destination);
    if (target.absoluteFilePath() == QFileInfo(*from).absoluteFilePath())
        return true;
    const Status copied = FileUtils::copyFileAtomic(*from, target.absoluteFilePath());
    if (!copied)
        return copied.failure();
    if (!QFile::remove(*from))
        kLog(QStringLiteral("exported picture not deleted: ") + *from);
    return true;
}
