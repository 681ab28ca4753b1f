/*
 * Snapshots the spreadsheet data of an element and its template, and swaps such snapshots for undo
 * and redo. ExcelBinding reads the state out and writes it back. The action changes no element
 * itself: both directions hand the entries, a side flag and a page to the callback given at
 * construction.
 */
#include "ExcelDataAction.h"

#include "model/ElStyle.h"

ExcelBinding ExcelBinding::of(const ElData &el, const Template *templ)
{
    return ExcelBinding{ElContent::copyElContent(el.content),
                        el.state.sourceType,
                        el.excelName,
                        el.excelPath,
                        el.style ? el.style->binding() : SheetColumn{},
                        templ ? templ->excelPath : std::nullopt,
                        templ ? templ->excelFirstRowAsHeader : std::nullopt,
                        templ ? templ->excelSheetNames : std::nullopt};
}

void ExcelBinding::applyTo(ElData &el, Template *templ) const
{
    // Copied once more so that the element does not take over the snapshot's own content, which a
    // later undo or redo applies again.
    ElContent copy = ElContent::copyElContent(content);
    *el.content.contents = *copy.contents;
    // An empty list has no page to point at, so the current page is cleared.
    el.content.current = el.content.contents->empty() ? nullptr : copy.current;
    el.content.pageIndex = copy.pageIndex;
    el.state.sourceType = sourceType;
    el.excelName = excelName;
    el.excelPath = excelPath;
    if (el.style)
        el.style->setBinding(column);
    // Empty optionals are written too: a snapshot taken without a template clears these three
    // fields when applied to one.
    if (templ) {
        templ->excelPath = templatePath;
        templ->excelFirstRowAsHeader = firstRowAsHeader;
        templ->excelSheetNames = templateSheetNames;
    }
}

ExcelDataAction::ExcelDataAction(std::vector<Entry> entries, std::optional<int> pageBefore,
                                 std::optional<int> pageAfter, Apply apply)
    : _entries(std::move(entries)), _pageBefore(pageBefore), _pageAfter(pageAfter), _apply(std::move(apply))
{
}

ActionResult ExcelDataAction::doAction()
{
    _apply(_entries, true, _pageAfter);
    return {true, this};
}

ActionResult ExcelDataAction::undoAction()
{
    _apply(_entries, false, _pageBefore);
    return {true, this};
}

QString ExcelDataAction::description() const
{
    return QStringLiteral("ExcelDataAction=> elements=%1").arg(_entries.size());
}

void ExcelDataAction::visitContents(const ContentVisit &visit) const
{
    // Both snapshots count as well as the live content, since undo or redo can bring either back.
    for (const Entry &entry : _entries) {
        visit(entry.before.content);
        visit(entry.after.content);
        visit(entry.element->content);
    }
}

bool ExcelDataAction::rebind(const ElementLookup &lookup)
{
    // An element off the canvas is the one a later step that took it away holds, and the
    // one it will put back.
    for (Entry &entry : _entries)
        if (ElDataPtr now = lookup(entry.element->id))
            entry.element = std::move(now);
    // An element the lookup does not find keeps its old pointer, and rebinding still succeeds.
    return true;
}
