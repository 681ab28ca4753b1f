#pragma once

#include "PdfWidget.h"

#include "model/TElement.h"

#include <QSize>
#include <QSizeF>
#include <QThreadPool>

#include <exception>
#include <future>
#include <memory>
#include <vector>

struct EncodedPicture;
struct PdfRowContent;

// One label of a vector row as the writer takes it from the template: the elements of its
// data page, copied right after that page's refresh. A label plan shares nothing with the
// template, so any thread can convert it.
struct PdfLabelPlan {
    struct Element {
        TElement element; // with only the data page's content
        bool paged = false; // the element holds a content per data page
    };
    double left = 0; // points from the row's left edge
    QSizeF size;     // points
    bool whiteGround = true;
    int pageIndex = 0;
    std::vector<Element> elements; // without the background
};

struct PdfRowPlan {
    int dotsPerMm = 8;
    QSizeF size; // points, unturned
    std::vector<PdfLabelPlan> labels;
};

// A label converted from its plan: every box placed, with its drawer except for the kinds
// that lay text out (PdfWidget::laysOutText), which the painting thread adds.
struct PdfLabelDraft {
    double left = 0;
    QSizeF size;
    bool whiteGround = true;
    std::vector<PdfPlacedBox> boxes;
    // What stopped the conversion after the boxes above; the row's later labels are left
    // unconverted, as a writer converting alone would have stopped there.
    std::exception_ptr failure;
};

struct PdfRowDraft {
    QSizeF size;
    std::vector<PdfLabelDraft> labels;
};

// A picture row as the writer takes it from the template: each label's elements with their
// data page's content, and the row's picture geometry in pixels.
struct PictureRowPlan {
    int dotsPerMm = 8;
    double ratio = 2.0;  // pixels per printer dot
    QSize pixels;        // the row's picture
    QSizeF labelUnits;   // one label in picture units (one unit per printer dot)
    bool keepGreys = false;
    int rotation = 0;
    bool oneLabel = true; // a row of one column is the label's picture itself
    std::vector<PdfLabelPlan> labels; // left in pixels
};

namespace PrintRender {
// Draws and encodes the row's picture in the picture units of its resolution (set for the
// calling thread and put back afterwards); safe on any thread for labels without pictures.
std::shared_ptr<const EncodedPicture> drawPictureRow(const PictureRowPlan &plan);
// Converts the plan's elements in the vector units of its resolution (set for the calling
// thread and put back afterwards); safe on any thread.
PdfRowDraft draftPdfRow(const PdfRowPlan &plan);
// Adds the text drawers and raises the conversion's failure where it happened; on the
// thread that paints the row.
std::shared_ptr<const PdfRowContent> finishPdfRow(PdfRowDraft draft);
} // namespace PrintRender

// Worker threads that convert the vector rows of a run ahead of the writer. Rows are handed
// in and taken back in order by the writer; each worker reads only its row's plan.
class PrintRowPool {
public:
    // Rows a worker may have waiting: enough to keep it busy, few enough that a run's
    // memory does not grow with its rows.
    static constexpr int kRowsAheadPerThread = 2;

    explicit PrintRowPool(int threads);
    // Rows not started are dropped; the running ones are waited for.
    ~PrintRowPool();
    PrintRowPool(const PrintRowPool &) = delete;
    PrintRowPool &operator=(const PrintRowPool &) = delete;

    std::future<PdfRowDraft> submit(PdfRowPlan plan);
    std::future<std::shared_ptr<const EncodedPicture>> submit(PictureRowPlan plan);
    int threads() const { return _threads.maxThreadCount(); }
    // The rows a run keeps in preparation at most.
    int rowsAhead() const { return threads() * kRowsAheadPerThread; }

    // Workers a run uses unless told otherwise: one per core beside the writer's, none on a
    // single core (the writer then converts its rows itself).
    static int defaultThreads();

private:
    QThreadPool _threads;
};
