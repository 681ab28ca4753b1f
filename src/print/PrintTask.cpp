#include "PrintTask.h"

#include "PrintRender.h"

#include "model/GlobalConfig.h"

#include <algorithm>

PrintTask::PrintTask(const TemplateSet &set)
{
    setTemplate(set);
    setUp();
}

PrintTask::PrintTask(TemplateSet &&set)
{
    setTemplate(std::move(set));
    setUp();
}

void PrintTask::setUp()
{
    pageCount = templateSet.pageSize.value_or(1);
    if (!templ.hasExcel() && templ.isSupportRememberSN())
        pageCount = kSerialPageCount;
    supportRememberSN = templ.isSupportRememberSN();
    hasExcel = templ.hasExcel();
    startPage = 1;
    endPage = pageCount;
}

void PrintTask::setTemplate(const TemplateSet &set)
{
    setTemplate(TemplateSet(set));
}

void PrintTask::setTemplate(TemplateSet &&set)
{
    templateSet = std::move(set);
    // Released before the new one is taken, so the old and the new template never coexist.
    templ = Template();
    if (!templateSet.templates.empty()) {
        // The data pages are held once, by the template that is drawn: a merged set's
        // contents are most of a large job's memory. The set keeps the first template with
        // its elements, without their pages.
        Template &first = templateSet.templates.front();
        std::vector<TElement> elements = std::move(first.elements);
        first.elements.clear();
        templ = first;
        first.elements.reserve(elements.size());
        for (TElement &e : elements) {
            Contents pages = std::move(e.contents);
            first.elements.push_back(e);
            e.contents = std::move(pages);
        }
        templ.elements = std::move(elements);
    }
    compactPlainPages();
    colNum = templ.colNum;
    colMargin = templ.colMargin;
    leftOffset = templ.leftOffset;
    topOffset = templ.topOffset;
}

namespace {

bool quotes(const TElement &e)
{
    if (e.contents.anyHasQuote())
        return true;
    for (const auto *group : {&e.cells, &e.combineCells})
        for (const TElement &cell : *group)
            if (quotes(cell))
                return true;
    return false;
}

// Every page an object again: the job refreshes the page it draws in place, which would
// keep each page of a compact element made beside its compact form.
void expandPages(TElement &e)
{
    e.contents.expand();
    for (auto *group : {&e.cells, &e.combineCells})
        for (TElement &cell : *group)
            expandPages(cell);
}

bool madePagesPlain(const Contents &pages)
{
    const std::map<size_t, Content> made = pages.madePages();
    return std::all_of(made.begin(), made.end(), [](const auto &page) { return PageTexts::isPlain(page.second); });
}

} // namespace

void PrintTask::compactPlainPages()
{
    compactPages.assign(templ.elements.size(), std::nullopt);
    // A quotation takes only elements of one content: an element holding one page at a
    // time would be quoted where its whole pages are not.
    const bool compact = keepPagesCompact
        && std::none_of(templ.elements.begin(), templ.elements.end(), [](const TElement &e) { return quotes(e); });
    for (size_t i = 0; i < templ.elements.size(); ++i) {
        TElement &e = templ.elements[i];
        // Merged elements are refreshed before every data page, so showPage always precedes
        // their drawing; dates and tables refresh contents of their own.
        const bool merged = e.sourceType == 1 || e.sourceType == 2;
        if (!compact || !merged || e.contents.size() < 2 || e.elementType() == ElementType::date
            || e.elementType() == ElementType::table) {
            expandPages(e);
            continue;
        }
        Contents pages;
        if (e.contents.isCompact() && madePagesPlain(e.contents)) {
            pages = std::move(e.contents);
        } else if (auto texts = PageTexts::ofPlainPages(std::as_const(e.contents))) {
            pages = Contents::ofTexts(std::move(texts));
        } else {
            expandPages(e);
            continue;
        }
        e.contents = Contents{pages.page(0)};
        compactPages[i] = std::move(pages);
    }
}

void PrintTask::showPage(qint64 pageIndex)
{
    for (size_t i = 0; i < compactPages.size() && i < templ.elements.size(); ++i) {
        if (const std::optional<Contents> &pages = compactPages[i]) {
            // Past its pages an element shows nothing, as on the canvas: the content it holds
            // then is never drawn.
            const bool past = pageIndex < 0 || size_t(pageIndex) >= pages->size();
            templ.elements[i].contents.front() = pages->page(past ? 0 : size_t(pageIndex));
            templ.elements[i].pastItsRows = past && pages->size() >= 2;
        }
    }
}

int SingleRowPrintTask::lastPage() const
{
    const int c = std::max(1, printTask ? printTask->copies : 1);
    const int onFirst = std::min(labelCount, startPageCopyLeft);
    const int rest = labelCount - onFirst;
    return startPage + (rest + c - 1) / c;
}

bool PrintTaskPackage::next()
{
    for (;;) {
        current = std::move(lookahead);
        lookahead = createNext();
        if (current)
            return true;
        if (!lookahead)
            return false;
    }
}

TemplatePrintTaskPackage::TemplatePrintTaskPackage(PrintTask &task)
    : printTask(task), needUpdate(task.templ.needUpdateBeforePrint()), refresh(task.templ), currentPage(task.startPage),
      copiesLeft(task.copies)
{
    keepGreys = PrintRender::holdsPictures(task.templ);
    // Only rows whose contents change are worth drawing ahead: rows that stay the same
    // reuse the first one's. Labels with pictures are drawn by the writer: their decoded
    // pictures are cached for the canvas, by one thread. Vector rows are converted by the
    // writer too: workers made a run slower there (Qt's writer is the run's time).
    const int threads = task.workerThreads.value_or(PrintRowPool::defaultThreads());
    if (needUpdate && threads > 0 && GlobalConfig::globalPrintMode == PrintMode::Picture && !keepGreys)
        _pool = std::make_unique<PrintRowPool>(threads);
}

TemplatePrintTaskPackage::~TemplatePrintTaskPackage() = default;

void TemplatePrintTaskPackage::showPage(qint64 pageIndex)
{
    printTask.showPage(pageIndex);
    refresh.apply(printTask.templ, pageIndex);
}

std::unique_ptr<SingleRowPrintTask> TemplatePrintTaskPackage::createNext()
{
    if (!_pool)
        return makeRow();
    // Rows are planned here, in order, on the writer's thread: the refresh of each data
    // page happens in the order a writer alone would do it.
    while (int(_ahead.size()) < _pool->rowsAhead()) {
        std::unique_ptr<SingleRowPrintTask> row = makeRow();
        if (!row)
            break;
        row->picture = _pool->submit(row->planPicture());
        _ahead.push_back(std::move(row));
    }
    if (_ahead.empty())
        return nullptr;
    std::unique_ptr<SingleRowPrintTask> row = std::move(_ahead.front());
    _ahead.pop_front();
    return row;
}

std::unique_ptr<SingleRowPrintTask> TemplatePrintTaskPackage::makeRow()
{
    const int row = currentPage;
    const int left = copiesLeft;
    const int c = std::max(1, printTask.copies);
    const int n = std::max(1, printTask.colNum);
    if (row > printTask.endPage)
        return nullptr;
    auto task = std::make_unique<SingleRowPrintTask>();
    task->printTask = &printTask;
    task->owner = this;
    task->needUpdate = needUpdate;
    task->startPage = row;
    if (n == 1) {
        task->startPageCopyLeft = c;
        task->labelCount = 1;
        task->repeat = c;
        copiesLeft -= c;
        if (copiesLeft <= 0) {
            copiesLeft = c;
            currentPage = row + 1;
        }
        return task;
    }
    int count = 0;
    int taken = left;
    int page = row;
    while (page <= printTask.endPage && count < n) {
        count += taken;
        copiesLeft = c;
        ++page;
        currentPage = page;
        taken = c;
    }
    if (count > n) {
        copiesLeft = count - n;
        currentPage = page - 1;
        count = n;
    }
    task->startPageCopyLeft = left;
    task->labelCount = count;
    task->repeat = 1;
    return task;
}
