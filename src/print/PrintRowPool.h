#pragma once

#include "model/TElement.h"

#include <QSize>
#include <QSizeF>
#include <QThreadPool>

#include <future>
#include <memory>
#include <vector>

struct EncodedPicture;

// One label of a picture row as the writer takes it from the template: the elements of its
// data page, copied right after that page's refresh. A label plan shares nothing with the
// template, so any thread can draw it.
struct PictureLabelPlan {
    struct Element {
        TElement element; // with only the data page's content
        bool paged = false; // the element holds a content per data page
    };
    double left = 0; // pixels from the row's left edge
    int pageIndex = 0;
    std::vector<Element> elements; // without the background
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
    std::vector<PictureLabelPlan> labels; // left in pixels
};

namespace PrintRender {
// Draws and encodes the row's picture in the picture units of its resolution (set for the
// calling thread and put back afterwards); safe on any thread for labels without pictures.
std::shared_ptr<const EncodedPicture> drawPictureRow(const PictureRowPlan &plan);
} // namespace PrintRender

// Worker threads that draw and encode the picture rows of a run ahead of the writer. Rows are
// handed in and taken back in order by the writer; each worker reads only its row's plan.
// Vector rows have none: their conversion is a small part of a run, which Qt's PDF writer
// spends on one thread.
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

    std::future<std::shared_ptr<const EncodedPicture>> submit(PictureRowPlan plan);
    int threads() const { return _threads.maxThreadCount(); }
    // The rows a run keeps in preparation at most.
    int rowsAhead() const { return threads() * kRowsAheadPerThread; }

    // Workers a run uses unless told otherwise: one per core, none on a single core (the
    // writer then draws its rows itself).
    static int defaultThreads();

private:
    QThreadPool _threads;
};
