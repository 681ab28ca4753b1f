#include "PrintRender.h"
#include "PdfStreamDeflate.h"
#include "PdfDocumentTail.h"

#include "barcode/Barcode.h"
#include "elements/CodeExtent.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/GlobalConfig.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/StyleRead.h"

#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <mutex>

#include <cmath>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using PrintRender::kPointsPerMm;

namespace {

int dotsPerMm(const PrintTask &task) { return std::max(1, task.templ.dotsPerMm); }

// Units of the vector output: one display unit is one point.
void usePdfUnits(int dpm) { ScreenUtils::init1MM(kPointsPerMm, 1, dpm); }

// Units of the picture output: one printer dot is one device pixel.
void usePictureUnits(int dpm) { ScreenUtils::init1MM(double(dpm), 1, dpm); }

// Labels of the row left to right, each with its left edge, in units per dot.
double rowWidthDots(const PrintTask &task)
{
    const int n = std::max(1, task.colNum);
    return double(n) * task.templ.width + double(task.colMargin) * (n - 1);
}

// A label's element views painted into its picture, scaled from label units to pixels.
void paintViews(QImage &image, const std::vector<std::unique_ptr<ElementView>> &views, const QSizeF &label,
                double ratio)
{
    std::vector<const ElementView *> children;
    for (const auto &v : views)
        children.push_back(v.get());
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    Palette::paint(painter, children, label, false);
}

bool reuseAllowed(const SingleRowPrintTask &row)
{
    return !row.owner->needUpdate && row.labelCount == row.printTask->colNum;
}

} // namespace

void PdfRowContent::paint(QPainter &painter) const
{
    for (const auto &[left, label] : labels) {
        const QTransform outer = painter.worldTransform();
        painter.translate(left, 0);
        const QRectF box(QPointF(0, 0), label.size);
        if (label.whiteGround)
            painter.fillRect(box, Qt::white);
        // The clip cuts off what reaches past the label. Where every box draws inside the
        // label it cuts nothing, and the writer is spared the clip path and the graphics
        // state it writes again around every change of it.
        const bool clipped = !std::all_of(label.boxes.begin(), label.boxes.end(),
                                          [&box](const PdfPlacedBox &placed) { return placed.drawsInside(box); });
        if (clipped) {
            painter.save();
            painter.setClipRect(box, Qt::IntersectClip);
        }
        for (const PdfPlacedBox &placed : label.boxes)
            placed.paint(painter);
        if (clipped)
            painter.restore();
        painter.setWorldTransform(outer);
    }
}

QRectF PdfPageInfo::pictureTarget(const QSize &pixels) const
{
    const QSizeF fitted = QSizeF(pixels).scaled(area, Qt::KeepAspectRatio);
    return QRectF(QPointF(margins.left() + (area.width() - fitted.width()) / 2,
                          margins.top() + (area.height() - fitted.height()) / 2),
                  fitted);
}

void PdfPageInfo::paint(QPainter &painter) const
{
    painter.save();
    painter.translate(margins.left(), margins.top());
    if (isPdf && content) {
        const QSizeF row = content->size;
        const bool turned = (rotation / 90) % 2 != 0;
        const QSizeF bounds = turned ? row.transposed() : row;
        painter.translate(bounds.width() / 2, bounds.height() / 2);
        painter.rotate(rotation);
        painter.translate(-row.width() / 2, -row.height() / 2);
        content->paint(painter);
    } else if (picture && !picture->isNull()) {
        const QImage image = rotation != 0 ? picture->transformed(QTransform().rotate(rotation)) : *picture;
        QSizeF fitted = QSizeF(image.size()).scaled(area, Qt::KeepAspectRatio);
        const QRectF target(QPointF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Bars and small text must not pass through JPEG: the writer then stores the
        // pixels with Flate, which also keeps a mostly white label small.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        painter.drawImage(target, image);
    }
    painter.restore();
}

// The writer rounds page sizes to whole points; labels are not whole points wide. This
// passes the document through and writes each page's exact size over the rounded one,
// padded to the same length so that every byte offset of the document stays valid. What
// the writer writes as the painter ends (the last page, the fonts and the table of
// offsets) is held back: the fonts' character maps get the characters each glyph was
// drawn for, and the table the offsets that follow from that.
class PrintDocument::ExactPageSizes : public QIODevice {
public:
    ExactPageSizes(QIODevice *target, const PdfCharacterMap &characters) : _target(target), _characters(characters)
    {
        open(QIODevice::WriteOnly);
    }
    std::deque<QSizeF> pending;

    // From here on the writer writes the document's end.
    void holdTail() { _tail.emplace(_written, _characters); }
    // Writes what was held back; false when the target took less than it was given.
    bool writeTail()
    {
        if (!_tail)
            return _ok;
        const QByteArray rest = _tail->finish();
        _tail.reset();
        return (rest.isEmpty() || _target->write(rest) == rest.size()) && _ok;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // Most writes are page streams: only a page object names its box.
        if (pending.empty() || !QByteArrayView(data, size).contains("/MediaBox"))
            return pass(QByteArrayView(data, size));
        QByteArray chunk(data, size);
        static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
        const QString text = QString::fromLatin1(chunk);
        for (auto it = box.globalMatch(text); it.hasNext() && !pending.empty();) {
            const auto m = it.next();
            const QSizeF exact = pending.front();
            pending.pop_front();
            replace(chunk, m.capturedStart(1), m.capturedLength(1), exact.width());
            replace(chunk, m.capturedStart(2), m.capturedLength(2), exact.height());
        }
        return pass(chunk);
    }

private:
    qint64 pass(QByteArrayView chunk)
    {
        if (!_tail) {
            if (_target->write(chunk.data(), chunk.size()) != chunk.size())
                return -1;
            _written += chunk.size();
            return chunk.size();
        }
        const QByteArray out = _tail->take(chunk);
        if (!out.isEmpty() && _target->write(out) != out.size())
            _ok = false;
        return _ok ? chunk.size() : -1;
    }

    static void replace(QByteArray &chunk, qsizetype at, qsizetype length, double value)
    {
        QByteArray number;
        for (int decimals = 6; decimals >= 0; --decimals) {
            number = QByteArray::number(value, 'f', decimals);
            if (number.size() <= length)
                break;
        }
        if (number.size() > length)
            return;
        chunk.replace(at, length, QByteArray(length - number.size(), ' ') + number);
    }

    QIODevice *_target;
    const PdfCharacterMap &_characters;
    qint64 _written = 0; // bytes the target took before the tail
    std::optional<PdfDocumentTail> _tail;
    bool _ok = true;
};

namespace {

// Qt's PDF writer takes a 10 MB buffer for every page it compresses. With glibc's default
// thresholds that buffer is mapped and unmapped, or the heap top trimmed and grown again,
// once a page: two thirds of a merge's time went to the kernel and to page faults. Kept
// in the heap, the buffer is reused.
void keepPageBuffersInHeap()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}

} // namespace

PrintDocument::PrintDocument(QIODevice *device, const QString &title) : _target(device), _title(title) {}

PrintDocument::~PrintDocument()
{
    finish();
}

void PrintDocument::startVectorPages()
{
    keepPageBuffersInHeap();
    _device = std::make_unique<ExactPageSizes>(_target, _characters);
    _writer = std::make_unique<QPdfWriter>(_device.get());
    // One device unit per point: page sizes and drawings are written in points.
    _writer->setResolution(72);
    _writer->setTitle(_title);
    _writer->setCreator(QStringLiteral("Vellomar+"));
}

void PrintDocument::addPage(const PdfPageInfo &page)
{
    if (!(page.pageSize.width() > 0 && page.pageSize.height() > 0))
        throw std::runtime_error("a page of no size");
    if (!page.isPdf && page.encoded && !_writer) {
        if (!_pictures)
            _pictures = std::make_unique<PicturePdfWriter>(_target, _title);
        _pictures->addPage(page.pageSize, page.pictureTarget(QSize(page.encoded->width, page.encoded->height)),
                           page.encoded);
        ++_pages;
        return;
    }
    if (_pictures)
        throw std::runtime_error("a vector page in a document of pictures");
    if (!_writer)
        startVectorPages();
    // The page before this one is written out as this one starts.
    const FastPdfStreams fast;
    const QPageSize size(page.pageSize, QPageSize::Point, QString(), QPageSize::ExactMatch);
    _writer->setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point,
                                       QMarginsF(0, 0, 0, 0)));
    if (!_painter) {
        _painter = std::make_unique<QPainter>(_writer.get());
    } else {
        _writer->newPage();
    }
    _device->pending.push_back(page.pageSize);
    _painter->setRenderHint(QPainter::Antialiasing, true);
    const PdfCharacterMap::Scope noted(_characters);
    page.paint(*_painter);
    ++_pages;
}

bool PrintDocument::finish()
{
    if (_pictures)
        return _pictures->finish();
    if (!_painter)
        return _pages == 0;
    // The last page and the fonts are written as the painter ends.
    const FastPdfStreams fast;
    if (_device)
        _device->holdTail();
    const bool ok = _painter->end();
    _painter.reset();
    return (!_device || _device->writeTail()) && ok;
}

double PrintRender::pictureRatio(int dotsPerMm) { return dotsPerMm == 8 ? 2.0 : 1.0; }

bool PrintRender::holdsPictures(const Template &templ)
{
    return std::any_of(templ.elements.begin(), templ.elements.end(), [](const TElement &e) {
        const ElementType t = e.elementType();
        return t == ElementType::image || t == ElementType::logo || t == ElementType::imageSet || t == ElementType::pdf;
    });
}

std::shared_ptr<const EncodedPicture> PrintRender::encodePicture(const QImage &picture, bool keepGreys, int rotation)
{
    const int turn = ((rotation % 360) + 360) % 360;
    // Turning moves pixels without changing them, so the split into black and white may
    // come after it.
    const QImage turned = turn == 0 ? picture : picture.transformed(QTransform().rotate(turn));
    return std::make_shared<const EncodedPicture>(keepGreys ? EncodedPicture::encode(turned)
                                                            : EncodedPicture::encodeBlackAndWhite(turned));
}

Result<ElDataPtr> PrintRender::convertForPage(TElement &e, int pageIndex)
{
    Result<ElDataPtr> data = ElData::fromElement(e.pageCopy(pageIndex), 1.0, false, pageIndex);
    if (data && e.contents.size() >= 2)
        (*data)->content.pageIndex = pageIndex;
    return data;
}

bool PrintRender::markCodeOffLabel(ElData &el, const QSizeF &label)
{
    if ((el.type != ElementType::barcode && el.type != ElementType::qr) || CodeExtent::staysOnLabel(el, label))
        return false;
    el.content.current = std::make_shared<Content>(Content::fromText(QString()));
    return true;
}

PictureLabelPlan PrintRender::planLabel(Template &templ, int pageIndex)
{
    PictureLabelPlan label;
    label.pageIndex = pageIndex;
    for (TElement &e : templ.elements) {
        if (e.elementType() == ElementType::background || e.showsNothingOn(pageIndex))
            continue;
        label.elements.push_back({e.pageCopy(pageIndex), e.contents.size() >= 2});
    }
    return label;
}

PdfLabel PrintRender::pdfLabel(Template &templ, int pageIndex)
{
    const double perDot = kPointsPerMm / std::max(1, templ.dotsPerMm);
    PdfLabel label;
    label.size = QSizeF(templ.width * perDot, templ.height * perDot);
    const QSizeF labelUnits(templ.width * ScreenUtils::widgetRatio(), templ.height * ScreenUtils::widgetRatio());
    for (TElement &e : templ.elements) {
        if (e.elementType() == ElementType::background || e.showsNothingOn(pageIndex))
            continue;
        Result<ElDataPtr> data = convertForPage(e, pageIndex);
        if (!data) {
            kLog(QStringLiteral("print: element left out: ") + data.error());
            continue;
        }
        // In the frame the canvas's element view gives it: a long text wraps onto the lines
        // below its stored frame in both modes, as on the canvas.
        ElWidget::sizeTextAsShown(**data, false);
        markCodeOffLabel(**data, labelUnits);
        label.boxes.push_back(PdfWidget(*data).build());
    }
    return label;
}

QImage PrintRender::getBitmapFromTemplate(Template &templ, int pageIndex, double ratio, bool ignoreBackground)
{
    const double k = ScreenUtils::widgetRatio();
    const QSizeF label(templ.width * k, templ.height * k);
    const QSize size(int(std::lround(label.width() * ratio)), int(std::lround(label.height() * ratio)));
    QImage image(size, ignoreBackground ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(ignoreBackground ? Qt::white : Qt::transparent);
    std::vector<std::unique_ptr<ElementView>> views;
    if (!ignoreBackground) {
        const ElSize paper{label.width(), label.height()};
        views.push_back(ElWidget::create(ElDataFactory::background(paper, paper, templ.shapeType), {}, false));
    }
    for (TElement &e : templ.elements) {
        if ((ignoreBackground && e.elementType() == ElementType::background) || e.showsNothingOn(pageIndex))
            continue;
        Result<ElDataPtr> data = PrintRender::convertForPage(e, pageIndex);
        if (!data)
            continue;
        PrintRender::markCodeOffLabel(**data, label);
        views.push_back(ElWidget::create(*data, {}, false));
    }
    paintViews(image, views, label, ratio);
    return image;
}

PdfPageInfo PrintRender::createPdfPage(const PrintTask &task, std::shared_ptr<const QImage> bitmap,
                                       std::shared_ptr<const PdfRowContent> content)
{
    const double dpm = dotsPerMm(task);
    const double rowW = rowWidthDots(task) / dpm;
    const double rowH = task.templ.height / dpm;
    const bool turned = (task.rotation / 90) % 2 != 0;
    const double left = task.leftOffset / dpm, top = task.topOffset / dpm;
    const double pageW = (turned ? rowH : rowW) + left;
    const double pageH = (turned ? rowW : rowH) + top;
    if (logEnabled())
        kLog(QStringLiteral("%1  %2  %3  %4").arg(left).arg(top).arg(pageW).arg(pageH));
    PdfPageInfo info;
    info.pageSize = QSizeF(pageW * kPointsPerMm, pageH * kPointsPerMm);
    info.margins = QMarginsF(left * kPointsPerMm, top * kPointsPerMm, 0, 0);
    info.area = QSizeF((pageW - left) * kPointsPerMm, (pageH - top) * kPointsPerMm);
    // The printer's sheet holds the row at its own size: a picture is not scaled to the
    // sheet's rounding, nor moved by it.
    if (task.sheetPt)
        info.pageSize = *task.sheetPt;
    info.rotation = task.rotation;
    info.isPdf = content != nullptr;
    info.content = std::move(content);
    info.picture = std::move(bitmap);
    return info;
}

bool PrintRender::hasPage(const PrintTask &task)
{
    const QSizeF size = createPdfPage(task, nullptr, nullptr).pageSize;
    return size.width() > 0 && size.height() > 0;
}

namespace {

// One label's picture from its plan: the element views over white, as the writer's own
// getBitmapFromTemplate draws it.
QImage labelPicture(const PictureLabelPlan &label, const QSizeF &units, double ratio)
{
    const QSize size(int(std::lround(units.width() * ratio)), int(std::lround(units.height() * ratio)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    std::vector<std::unique_ptr<ElementView>> views;
    for (const PictureLabelPlan::Element &planned : label.elements) {
        Result<ElDataPtr> data = ElData::fromElement(planned.element, 1.0, false, label.pageIndex);
        if (!data)
            continue;
        if (planned.paged)
            (*data)->content.pageIndex = label.pageIndex;
        PrintRender::markCodeOffLabel(**data, units);
        views.push_back(ElWidget::create(*data, {}, false));
    }
    paintViews(image, views, units, ratio);
    return image;
}

} // namespace

std::shared_ptr<const EncodedPicture> PrintRender::drawPictureRow(const PictureRowPlan &plan)
{
    ScreenUtils::Scope units;
    usePictureUnits(plan.dotsPerMm);
    QImage row;
    if (plan.oneLabel && !plan.labels.empty()) {
        row = labelPicture(plan.labels.front(), plan.labelUnits, plan.ratio);
    } else {
        row = QImage(plan.pixels, QImage::Format_RGB32);
        row.fill(Qt::white);
        QPainter painter(&row);
        int lastPage = -1;
        QImage label;
        for (const PictureLabelPlan &planned : plan.labels) {
            // A data page's picture is made once and shared by its copies in the row.
            if (planned.pageIndex != lastPage) {
                label = labelPicture(planned, plan.labelUnits, plan.ratio);
                lastPage = planned.pageIndex;
            }
            painter.drawImage(QPointF(planned.left, 0), label);
        }
    }
    return encodePicture(row, plan.keepGreys, plan.rotation);
}

PictureRowPlan SingleRowPrintTask::planPicture()
{
    Template &t = printTask->templ;
    if (needUpdate && !contentUpdated) {
        owner->showPage(startPage - 1);
        contentUpdated = true;
    }
    const int dpm = dotsPerMm(*printTask);
    ScreenUtils::Scope units;
    usePictureUnits(dpm);
    PictureRowPlan plan;
    plan.dotsPerMm = dpm;
    plan.ratio = PrintRender::pictureRatio(TemplateUtils::printMMToPx());
    plan.keepGreys = owner->keepGreys;
    plan.rotation = printTask->rotation;
    const double k = ScreenUtils::widgetRatio();
    plan.labelUnits = QSizeF(t.width * k, t.height * k);
    if (printTask->colNum < 2) {
        plan.labels.push_back(PrintRender::planLabel(t, startPage - 1));
        plan.pixels = QSize(int(std::lround(plan.labelUnits.width() * plan.ratio)),
                            int(std::lround(plan.labelUnits.height() * plan.ratio)));
        return plan;
    }
    plan.oneLabel = false;
    const double kr = k * plan.ratio;
    plan.pixels = QSize(int(std::lround(rowWidthDots(*printTask) * kr)), int(std::lround(t.height * kr)));
    const double step = (t.width + std::max(0, printTask->colMargin)) * kr;
    forEachLabel(labelCount, startPage - 1, startPageCopyLeft, [&](int index, int page) {
        PictureLabelPlan &label = plan.labels.emplace_back(PrintRender::planLabel(t, page));
        label.left = std::round(index * step);
    });
    return plan;
}

PdfPageInfo SingleRowPrintTask::preparePdf()
{
    Template &t = printTask->templ;
    if (needUpdate && !contentUpdated) {
        owner->showPage(startPage - 1);
        contentUpdated = true;
    }
    const double dpm = dotsPerMm(*printTask);
    const double perDot = kPointsPerMm / dpm;
    auto row = std::make_shared<PdfRowContent>();
    if (printTask->colNum < 2) {
        PdfLabel label = PrintRender::pdfLabel(t, startPage - 1);
        // Whole millimetres: what lies beyond the last whole one is cut off.
        label.size = QSizeF(std::floor(t.width / dpm) * kPointsPerMm, std::floor(t.height / dpm) * kPointsPerMm);
        label.whiteGround = false;
        row->size = label.size;
        row->labels.emplace_back(0.0, std::move(label));
    } else {
        row->size = QSizeF(rowWidthDots(*printTask) * perDot, t.height * perDot);
        const double step = (t.width + std::max(0, printTask->colMargin)) * perDot;
        // Each label is converted right after its page's refresh: a later page's refresh may
        // change the content an earlier label shows (an unmerged serial).
        forEachLabel(labelCount, startPage - 1, startPageCopyLeft, [&](int index, int page) {
            row->labels.emplace_back(index * step, PrintRender::pdfLabel(t, page));
        });
    }
    return PrintRender::createPdfPage(*printTask, nullptr, std::move(row));
}

PrintResult SingleRowPrintTask::prepare()
{
    prepared = false;
    if (!bitmap) {
        Template &t = printTask->templ;
        if (needUpdate && !contentUpdated) {
            owner->showPage(startPage - 1);
            contentUpdated = true;
        }
        const double ratio = PrintRender::pictureRatio(TemplateUtils::printMMToPx());
        if (printTask->colNum < 2) {
            bitmap = PrintRender::getBitmapFromTemplate(t, startPage - 1, ratio);
        } else {
            const double k = ScreenUtils::widgetRatio() * ratio;
            QImage image(QSize(int(std::lround(rowWidthDots(*printTask) * k)), int(std::lround(t.height * k))),
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            const double step = (t.width + std::max(0, printTask->colMargin)) * k;
            // A data page's picture is made once and shared by its copies in the row.
            int lastPage = -1;
            QImage label;
            forEachLabel(labelCount, startPage - 1, startPageCopyLeft, [&](int index, int page) {
                if (page != lastPage) {
                    label = PrintRender::getBitmapFromTemplate(t, page, ratio);
                    lastPage = page;
                }
                painter.drawImage(QPointF(std::round(index * step), 0), label);
            });
            painter.end();
            bitmap = std::move(image);
        }
    }
    prepared = true;
    return PrintResult::success;
}

PrintResult SingleRowPrintTask::execute(PrintDocument &document)
{
    ScreenUtils::Scope units;
    const PdfDotGrid::Scope grid(printTask->printerDpi, printTask->printerDpiAlong);
    const int dpm = dotsPerMm(*printTask);
    const bool reuse = reuseAllowed(*this);
    try {
        std::shared_ptr<PdfPageInfo> page;
        if (reuse && owner->cachedPage) {
            page = owner->cachedPage;
        } else if (picture.valid()) {
            // Drawn and encoded by a worker; its failure is raised here.
            page = std::make_shared<PdfPageInfo>(PrintRender::createPdfPage(*printTask, nullptr, nullptr));
            page->encoded = picture.get();
        } else if (GlobalConfig::globalPrintMode == PrintMode::PDF) {
            usePdfUnits(dpm);
            page = std::make_shared<PdfPageInfo>(preparePdf());
        } else {
            usePictureUnits(dpm);
            if (!prepared)
                prepare();
            page = std::make_shared<PdfPageInfo>(PrintRender::createPdfPage(*printTask, nullptr, nullptr));
            page->encoded = PrintRender::encodePicture(*bitmap, owner->keepGreys, printTask->rotation);
        }
        // Drawers read the units while they paint.
        if (page->isPdf)
            usePdfUnits(dpm);
        else
            usePictureUnits(dpm);
        for (int i = 0; i < repeat; ++i)
            document.addPage(*page);
        if (reuse)
            owner->cachedPage = page;
    } catch (const BarcodeException &e) {
        error = e.message();
        return PrintResult::fail;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        return PrintResult::fail;
    }
    return PrintResult::success;
}

Result<TemplateSet> TemplateUtils::changeTemplateSet(const TemplateSet &set, double ratio, double printerDotsPerDot,
                                                     PrinterCodes *codes)
{
    if (codes)
        *codes = PrinterCodes();
    const auto scale = [ratio](int v) { return StyleRead::scaledDots(v, ratio); };
    // A value copy: printing never changes the caller's set.
    TemplateSet copy = set;
    copy.width = scale(set.width);
    copy.height = scale(set.height);
    ScreenUtils::Scope units;
    const double perDot = printerDotsPerDot > 0 ? printerDotsPerDot : 1.0;
    for (Template &t : copy.templates) {
        t.setDpi(ratio);
        const double toDisplay = 1.0 / TemplateUtils::display2PrintRatio();
        const QRectF label(0, 0, t.width * toDisplay, t.height * toDisplay);
        // Codes grow into the free space the design leaves around them, as it is designed.
        const double k = ratio * toDisplay;
        std::vector<QRectF> frames;
        for (const TElement &e : t.elements)
            frames.push_back(e.elementType() == ElementType::background
                                 ? QRectF()
                                 : QRectF(e.startX * k, e.startY * k, e.width * k, e.height * k));
        // A column's codes print on every row: never below what a label printer prints
        // reliably, in whole printer dots.
        const double printerDpm = perDot * std::max(1, t.dotsPerMm);
        const double reliable = std::ceil(ElCodeSizing::kReliableModuleMm * printerDpm - 0.01);
        // Each element is replaced as soon as it is rebuilt: a merged set's contents are
        // held once more only for the element being converted, not for the whole list.
        size_t kept = 0;
        for (size_t i = 0; i < t.elements.size(); ++i) {
            std::optional<TElement> back;
            {
                Result<ElDataPtr> data = ElData::fromElement(t.elements[i], ratio);
                if (!data)
                    return Error{data.error()};
                t.elements[i] = TElement();
                // A template dot is no whole number of the printer's: bars of 1.5 dots print
                // unevenly, so each module takes whole printer dots.
                if (printerDotsPerDot > 0 || ratio != 1) {
                    const bool imported = (*data)->style && (*data)->style->excelIndex.has_value();
                    const QRectF designed((*data)->frame.x, (*data)->frame.y, (*data)->frame.width, (*data)->frame.height);
                    std::vector<QRectF> others = frames;
                    others.erase(others.begin() + qsizetype(i));
                    const QRectF room = ElCodeSizing::roomOnLabel(designed, label, others);
                    const ElCodeSizing::PrinterModules outcome =
                        ElCodeSizing::toPrinterDots(**data, perDot, room, imported ? reliable : 1.0);
                    if (codes && outcome == ElCodeSizing::PrinterModules::shrunk)
                        ++codes->shrunk;
                    if (codes && outcome == ElCodeSizing::PrinterModules::noRoom)
                        ++codes->noRoom;
                }
                back = (*data)->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
            }
            if (back)
                t.elements[kept++] = std::move(*back);
        }
        t.elements.resize(kept);
    }
    return copy;
}
