/*
 * Puts elements into the canvas's element list and takes them out again, as undoable adds and
 * deletes. Both actions edit the caller's list through a reference, so that list must outlive
 * them. A do or undo changes the list first, then sets _applied, and fires the page event last.
 * rebind reads that flag to tell which side of the step the elements are on.
 */
#include "AddAction.h"

#include "model/events/Events.h"

#include <algorithm>

AddAction::AddAction(std::vector<ElDataPtr> elements, std::vector<ElDataPtr> &containers, qint64 templateId,
                     int pageBefore, int pageAfter)
    : _elements(std::move(elements)), _containers(containers), _templateId(templateId), _pageBefore(pageBefore),
      _pageAfter(pageAfter)
{
}

// Elements already in the list are skipped, so a repeated call adds no duplicates.
void AddAction::putBack(const std::vector<ElDataPtr> &elements, std::vector<ElDataPtr> &containers)
{
    for (const ElDataPtr &el : elements) {
        if (std::find(containers.begin(), containers.end(), el) != containers.end())
            continue;
        el->state.isSelected = false;
        // Back on top of everything, not at the index it had: the others may have moved since.
        if (el->type == ElementType::background)
            containers.insert(containers.begin(), el);
        else
            containers.push_back(el);
    }
}

void AddAction::takeAway(const std::vector<ElDataPtr> &elements, std::vector<ElDataPtr> &containers)
{
    std::erase_if(containers, [&elements](const ElDataPtr &el) {
        return std::find(elements.begin(), elements.end(), el) != elements.end();
    });
}

void AddAction::showPage(int page) const
{
    EventBusExt::getDefault().fire(ExcelPageEvent(_templateId, page));
}

ActionResult AddAction::doAction()
{
    putBack(_elements, _containers);
    _applied = true;
    showPage(_pageAfter);
    return {true, this};
}

ActionResult AddAction::undoAction()
{
    takeAway(_elements, _containers);
    _applied = false;
    showPage(_pageBefore);
    return {true, this};
}

QString AddAction::description() const
{
    return QStringLiteral("AddAction=> elements=%1;containers=%2").arg(_elements.size()).arg(_containers.size());
}

void AddAction::visitContents(const ContentVisit &visit) const
{
    // Elements that are off the canvas are reported too, since undo or redo can bring them back
    // with their pictures.
    for (const ElDataPtr &el : _elements)
        visit(el->content);
}

bool AddAction::rebind(const ElementLookup &lookup)
{
    // Elements on the canvas must be among the reloaded ones; those off it are the action's own.
    const bool onCanvas = _applied == presentWhenApplied();
    // An applied add or an undone delete has its elements on the canvas. A failed lookup leaves
    // the earlier ones already swapped, so the action must not be run after false.
    for (ElDataPtr &el : _elements) {
        if (!onCanvas)
            continue;
        ElDataPtr now = lookup(el->id);
        if (!now)
            return false;
        el = std::move(now);
    }
    return true;
}

DeleteAction::DeleteAction(std::vector<ElDataPtr> elements, std::vector<ElDataPtr> &containers, qint64 templateId,
                           int pageBefore, int pageAfter)
    : AddAction(std::move(elements), containers, templateId, pageBefore, pageAfter)
{
    // The elements are still in the list at this point, which is also why their indexes can be
    // read here; doAction removes them.
    _applied = false;
    for (const ElDataPtr &el : _elements)
        _indexes.push_back(size_t(std::find(_containers.begin(), _containers.end(), el) - _containers.begin()));
}

std::vector<std::pair<size_t, ElDataPtr>> DeleteAction::layers() const
{
    std::vector<std::pair<size_t, ElDataPtr>> list;
    for (size_t i = 0; i < _elements.size(); ++i)
        list.emplace_back(_indexes[i], _elements[i]);
    // Deleting B and C from A B C D stores 1 and 2. Undo puts B at 1, giving A B D, then C at 2;
    // the reverse order would leave C behind D.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return list;
}

ActionResult DeleteAction::doAction()
{
    takeAway(_elements, _containers);
    _applied = true;
    showPage(_pageAfter);
    return {true, this};
}

ActionResult DeleteAction::undoAction()
{
    // Lowest index first, so each lands where it was among the ones already back.
    for (const auto &[index, el] : layers()) {
        if (std::find(_containers.begin(), _containers.end(), el) != _containers.end())
            continue;
        el->state.isSelected = false;
        // The index is capped for a list that has since become shorter: 5 in a list of three
        // appends.
        _containers.insert(_containers.begin() + std::ptrdiff_t(std::min(index, _containers.size())), el);
    }
    _applied = false;
    showPage(_pageBefore);
    return {true, this};
}

QString DeleteAction::description() const
{
    return QStringLiteral("DeleteAction=> elements=%1;containers=%2").arg(_elements.size()).arg(_containers.size());
}
