/*
 * Undoes and redoes a change to an element's contents by writing one of two stored copies back
 * into it. Each replay refills the element's page list, picks the current page again, refits the
 * element's size and then, if a template and page were given, fires the page event. The comparison
 * of the two copies tells whether the edit changed anything.
 */
#include "ContentAction.h"
#include "CanvasUnits.h"

#include "elements/ElCodeSizing.h"
#include "elements/ElementView.h"
#include "model/ElTextStyle.h"
#include "model/events/Events.h"

#include <algorithm>

namespace {

// Part ids are cleared before the text is built, so contents that differ only in those ids count
// as equal.
QString formWithoutIds(const Content &content)
{
    Content bare = content;
    if (bare.list)
        for (CustomData &part : *bare.list)
            part.id.reset();
    return bare.textForm();
}

// Without page lists on both sides, equality needs both lists missing and matching current
// contents. With lists, pages are compared in order, and a null page matches only another null.
bool samePages(const ElContent &a, const ElContent &b)
{
    if (!a.contents || !b.contents)
        return !a.contents && !b.contents && !a.current == !b.current
            && (!a.current || formWithoutIds(*a.current) == formWithoutIds(*b.current));
    if (a.contents->size() != b.contents->size())
        return false;
    for (size_t i = 0; i < a.contents->size(); ++i) {
        const ElContent::ContentPtr &x = (*a.contents)[i];
        const ElContent::ContentPtr &y = (*b.contents)[i];
        if (!x || !y ? x != y : formWithoutIds(*x) != formWithoutIds(*y))
            return false;
    }
    return true;
}

} // namespace

ContentAction::ContentAction(ElDataPtr element, const ElContent &before, const ElContent &after,
                             std::optional<qint64> templateId, std::optional<int> page)
    : _element(std::move(element)), _before(ElContent::copyElContent(before)),
      _after(ElContent::copyElContent(after)), _templateId(templateId), _page(page)
{
}

void ContentAction::apply(const ElContent &source)
{
    ElContent &target = _element->content;
    ElContent::ContentList &list = *target.contents;
    // Copy into the element's own list: the spreadsheet import shares that list with the
    // page, so it must stay the same object.
    list.assignCopy(*source.contents);
    // current has to point into the refilled list. The page index is clamped: with three pages, 7
    // selects the last and -1 the first.
    if (!list.empty())
        target.current = list[std::min(size_t(std::max(0, target.pageIndex)), list.size() - 1)];
    fitToContent(*_element);
    if (_templateId && _page)
        EventBusExt::getDefault().fire(ExcelPageEvent(*_templateId, *_page));
}

void ContentAction::fitToContent(ElData &element)
{
    // Old layouts go first, so that the measuring below cannot reuse ones made for the previous
    // text.
    if (auto *text = element.styleAs<ElTextStyle>())
        text->dropLayouts();
    CanvasUnits units;
    ElWidget::setElTextWidgetSize(element);
    if (element.type == ElementType::barcode || element.type == ElementType::qr)
        ElCodeSizing::fitCode(element);
    else if (element.type == ElementType::image || element.type == ElementType::logo)
        ElWidget::recalculateImageHeight(element.content.currentText(), element);
}

ActionResult ContentAction::doAction()
{
    apply(_after);
    return {true, this};
}

ActionResult ContentAction::undoAction()
{
    apply(_before);
    return {true, this};
}

bool ContentAction::changesNothing() const { return samePages(_before, _after); }

void ContentAction::visitContents(const ContentVisit &visit) const
{
    visit(_before);
    visit(_after);
    // The element's live contents are visited as well, as they may match neither copy.
    visit(_element->content);
}

bool ContentAction::rebind(const ElementLookup &lookup)
{
    ElDataPtr now = lookup(_element->id);
    if (!now)
        return false;
    // The two copies stay as they are, because apply writes them into whichever element is held.
    _element = std::move(now);
    return true;
}
