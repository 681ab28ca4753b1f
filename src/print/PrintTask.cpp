#include "PrintTask.h"

#include "PrintRender.h"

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
            std::vector<Content> pages = std::move(e.contents);
            e.contents.clear();
            first.elements.push_back(e);
            e.contents = std::move(pages);
        }
        templ.elements = std::move(elements);
    }
    colNum = templ.colNum;
    colMargin = templ.colMargin;
    leftOffset = templ.leftOffset;
    topOffset = templ.topOffset;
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
}

TemplatePrintTaskPackage::~TemplatePrintTaskPackage() = default;

std::unique_ptr<SingleRowPrintTask> TemplatePrintTaskPackage::createNext()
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
