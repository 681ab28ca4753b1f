#pragma once

#include "PrintRowPool.h"

#include "model/Enums.h"
#include "model/PageRefresh.h"
#include "model/PageTexts.h"
#include "model/TemplateSet.h"

#include <QImage>
#include <QSizeF>

#include <deque>
#include <future>
#include <memory>
#include <optional>

class PdfPageInfo;
class PrintDocument;
class TemplatePrintTaskPackage;

// Parameters of one print job. Dots are template dots until the run rescales the set to
// the printer, then printer dots.
class PrintTask {
public:
    explicit PrintTask(const TemplateSet &set);
    // Takes the set over: a merged set's data pages are not copied once more.
    explicit PrintTask(TemplateSet &&set);

    // A serial-only template has no fixed end: its data pages are serial steps.
    static constexpr int kSerialPageCount = 1000000;

    // The set's own fields and templates; its first template's elements carry no data pages,
    // which templ holds.
    TemplateSet templateSet;
    Template templ; // the set's first template with its data pages; every row is drawn from it
    int pageCount = 1;
    int startPage = 1;
    int endPage = 1;
    int copies = 1;
    int colNum = 1;
    int colMargin = 0;
    int topOffset = 0;
    int leftOffset = 0;
    int rotation = 0;
    // The resolution of the printer the vector pages go to, 0 when not known: codes are
    // drawn on its dots.
    int printerDpi = 0;
    int printerDpiAlong = 0;
    // The page the printer is asked for (a stock of its own, or the row in whole points);
    // none: the row's own size.
    std::optional<QSizeF> sheetPt;
    bool supportRememberSN = false;
    bool hasExcel = false;
    // Merged elements whose data pages are all plain typed texts keep them here, compact (by
    // element, none where an element keeps its contents); such an element of templ holds
    // only the content of the data page being drawn (showPage), so the job's copy of a merged
    // set costs about its texts. Off, every element keeps its contents.
    std::vector<std::optional<Contents>> compactPages;
    bool keepPagesCompact = true;

    // Workers drawing picture rows ahead of the writer; PrintRowPool::defaultThreads()
    // unless set, 0 to draw every row on the writer. The output is the same either way.
    std::optional<int> workerThreads;

    // Takes the set and its first template's row layout; the range and copies stay.
    void setTemplate(const TemplateSet &set);
    void setTemplate(TemplateSet &&set);

    // Puts the data page's content into each element with compact pages, before the page is
    // refreshed and drawn.
    void showPage(qint64 pageIndex);

private:
    void setUp();
    void compactPlainPages();
};

// One printed row: up to colNum labels side by side, output repeat times.
class SingleRowPrintTask {
public:
    PrintTask *printTask = nullptr;
    TemplatePrintTaskPackage *owner = nullptr;
    bool needUpdate = false;
    bool contentUpdated = false;
    int startPage = 1;
    int startPageCopyLeft = 1;
    int labelCount = 1;
    int repeat = 1;
    // Picture mode: the rendered row, made once.
    std::optional<QImage> bitmap;
    // Picture mode with workers: the row's picture being drawn and encoded.
    std::future<std::shared_ptr<const EncodedPicture>> picture;
    bool prepared = false;
    QString error; // why execute failed

    // The last data page the row's labels show.
    int lastPage() const;

    // Adds the row's pages to the document in the mode of GlobalConfig::globalPrintMode.
    PrintResult execute(PrintDocument &document);
    PrintResult prepare();
    // Refreshes the template for the row's data pages, in order, converting each label's
    // elements to vector content right after its page's refresh.
    PdfPageInfo preparePdf();
    // Refreshes the template for the row's data pages, in order, and copies what each label
    // draws, with the row's picture geometry.
    PictureRowPlan planPicture();

    // Data page (0-based) of each label of a row, refreshing the template's contents
    // before the first label of every data page; calls label(index, pageIndex) per label.
    template <typename F>
    void forEachLabel(int rowLabelCount, int startPageIndex, int startPageCopyLeft, F &&label);
};

// The source of the rows of one run; rows are made one step ahead, never all at once.
class PrintTaskPackage {
public:
    virtual ~PrintTaskPackage() = default;
    std::unique_ptr<SingleRowPrintTask> current;
    std::unique_ptr<SingleRowPrintTask> lookahead;

    virtual std::unique_ptr<SingleRowPrintTask> createNext() = 0;
    // Advances both slots; true when a current row exists.
    bool next();
};

class TemplatePrintTaskPackage : public PrintTaskPackage {
public:
    explicit TemplatePrintTaskPackage(PrintTask &task);
    ~TemplatePrintTaskPackage() override;

    PrintTask &printTask;
    bool needUpdate = false;
    PageRefresh refresh; // of printTask.templ, before each data page
    // Pictures of labels with images keep their greys; all others are black and white.
    bool keepGreys = false;
    int currentPage = 1;
    int copiesLeft = 1;
    // The rendering of the first full row, reused while no content changes.
    std::shared_ptr<PdfPageInfo> cachedPage;

    std::unique_ptr<SingleRowPrintTask> createNext() override;
    // The template shows the data page: its compact pages put in place, then refreshed.
    void showPage(qint64 pageIndex);

private:
    std::unique_ptr<SingleRowPrintTask> makeRow();

    // Rows made ahead of the two slots, their pictures being drawn by the pool.
    std::deque<std::unique_ptr<SingleRowPrintTask>> _ahead;
    // Last, so it is destroyed first: its running rows end before the rows they fill.
    std::unique_ptr<PrintRowPool> _pool;
};

template <typename F>
void SingleRowPrintTask::forEachLabel(int rowLabelCount, int startPageIndex, int copyLeft, F &&label)
{
    const int c = printTask->copies;
    int left = copyLeft;
    int page = startPageIndex;
    for (int i = 0; i < rowLabelCount; ++i) {
        if (needUpdate && !contentUpdated && left == c) {
            owner->showPage(page);
            contentUpdated = true;
        }
        label(i, page);
        if (left <= 1) {
            left = c;
            ++page;
            contentUpdated = false;
        } else {
            --left;
        }
    }
}
