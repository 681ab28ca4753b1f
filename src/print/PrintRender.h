#pragma once

#include "PdfCharacterMap.h"
#include "PdfWidget.h"
#include "PicturePdfWriter.h"
#include "PrintRowPool.h"
#include "PrintTask.h"

#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QIODevice;
class QPainter;
class QPdfWriter;

// One label of a row as vector content: its element boxes over an optional white ground.
struct PdfLabel {
    QSizeF size; // points
    bool whiteGround = true;
    std::vector<PdfPlacedBox> boxes;
};

// The vector content of a row: its labels left to right.
struct PdfRowContent {
    QSizeF size; // points, unturned
    std::vector<std::pair<double, PdfLabel>> labels; // left edge in points, label

    void paint(QPainter &painter) const;
};

// One rendered row, ready to become pages; the pages of a row share its content.
class PdfPageInfo {
public:
    QSizeF pageSize;   // points: the sheet the printer is asked for
    QMarginsF margins; // points; only left and top are used
    QSizeF area;       // points: the row, turned, inside the margins; it may differ from the
                       // sheet by the sheet's rounding to the printer's sizes
    int rotation = 0;
    std::shared_ptr<const PdfRowContent> content;
    std::shared_ptr<const QImage> picture;
    // The picture as the document stores it, already turned by the rotation.
    std::shared_ptr<const EncodedPicture> encoded;
    bool isPdf = true;

    // Draws the page's content into a page of that size.
    void paint(QPainter &painter) const;
    // Where a picture of that many pixels lies on the page: fitted into the row's area,
    // centred; points from the top left.
    QRectF pictureTarget(const QSize &pixels) const;
};

// The PDF document of a run. Pages are written to the device as they are added, so a
// document holds no more than the page being drawn.
class PrintDocument {
public:
    explicit PrintDocument(QIODevice *device, const QString &title = {});
    ~PrintDocument();
    PrintDocument(const PrintDocument &) = delete;
    PrintDocument &operator=(const PrintDocument &) = delete;

    void addPage(const PdfPageInfo &page);
    int pageCount() const { return _pages; }
    // Ends the document; false when the writer failed.
    bool finish();

    class ExactPageSizes;

private:
    void startVectorPages();

    QIODevice *_target;
    QString _title;
    // Picture pages go to a writer of their own, vector pages to Qt's; the first page
    // chooses, as a run prints in one mode.
    std::unique_ptr<PicturePdfWriter> _pictures;
    // What each drawn glyph stood for; the device writes it into the fonts' maps.
    PdfCharacterMap _characters;
    std::unique_ptr<ExactPageSizes> _device;
    std::unique_ptr<QPdfWriter> _writer;
    std::unique_ptr<QPainter> _painter;
    int _pages = 0;
};

namespace PrintRender {
inline constexpr double kPointsPerMm = 72.0 / 25.4;

// The element converted for a data page, in the current units: only that page's content is
// copied, and a merged element knows which page it shows.
Result<ElDataPtr> convertForPage(TElement &e, int pageIndex);
// A code that would pass the edge of a label of that size (the element's units) on its data
// page, cut and unreadable, draws the no-data mark instead in both modes, as an empty cell's
// code does; the notice before the run names its row. Whether it was marked.
bool markCodeOffLabel(ElData &el, const QSizeF &label);

// What one label of a picture row draws: the template's elements with the data page's
// content only (the template is the run's own copy, already refreshed for the page).
PictureLabelPlan planLabel(Template &templ, int pageIndex);
// One label of vector content from the template as refreshed for the data page: its
// elements converted and placed, the ground white.
PdfLabel pdfLabel(Template &templ, int pageIndex);
// The picture of one label is the label at the current display scale times ratio. With the background
// the label's paper (in the template's shape) and the background elements lie under the
// rest on a transparent ground; without it the ground is white.
QImage getBitmapFromTemplate(Template &templ, int pageIndex, double ratio, bool ignoreBackground = true);
// The page geometry of a row around vector or picture content.
PdfPageInfo createPdfPage(const PrintTask &task, std::shared_ptr<const QImage> bitmap,
                          std::shared_ptr<const PdfRowContent> content);
// Whether the page of the task's rows has a size: a negative offset as large as the row
// leaves none, and a printer given a page of no size prints one of its own.
bool hasPage(const PrintTask &task);
// 2 pixels per dot at 203 dpi, 1 at every other resolution.
double pictureRatio(int dotsPerMm);
// Whether the template draws pictures (image, logo, picture set, PDF page), whose greys
// and colours a picture keeps; every other label prints black and white.
bool holdsPictures(const Template &templ);
// The row's picture as the document stores it: black and white unless keepGreys, turned
// by the rotation, encoded.
std::shared_ptr<const EncodedPicture> encodePicture(const QImage &picture, bool keepGreys, int rotation);
} // namespace PrintRender

namespace TemplateUtils {
// How the codes of a printer copy came out: more than a tenth narrower than designed, and
// without room even at the least module.
struct PrinterCodes {
    int shrunk = 0;
    int noRoom = 0;
};
// The copy of a set at another resolution (ratio = printer dots per mm ÷ the template's);
// the caller's set is never changed. Codes get modules of whole printer dots, the nearest
// to the design that keeps them on the label: printerDotsPerDot of them to a dot of the copy
// when the printer's own resolution is known, else one dot of the copy when it is rescaled.
Result<TemplateSet> changeTemplateSet(const TemplateSet &set, double ratio, double printerDotsPerDot = 0,
                                      PrinterCodes *codes = nullptr);
} // namespace TemplateUtils
