/*
 * Answers from the live lists whether exactly one element is selected, and whether a new holder
 * differs enough from the old one for the panels to rebuild. A null list counts as an empty one.
 */
#include "EditBottomMenuParent.h"

#include "elements/EditorFlags.h"

ElDataPtr EditBottomMenuParent::singleSelected() const
{
    if (!selectedElements || selectedElements->size() != 1)
        return nullptr;
    return selectedElements->front();
}

bool EditBottomMenuParent::isStillSelected(const ElData &element) const
{
    const ElDataPtr selected = singleSelected();
    return selected && *selected == element;
}

bool EditBottomMenuParent::shouldNotify(const EditBottomMenuParent &old) const
{
    if (old.isSingleSelect != isSingleSelect)
        return true;
    if (old.templateId() != templateId())
        return true;
    if (isSingleSelect)
        return true;
    // Reached only when both holders are outside single select. Reading the flag clears it, so one
    // request gives one yes.
    if (EditorFlags::menuRefreshPending) {
        EditorFlags::menuRefreshPending = false;
        return true;
    }
    const qsizetype oldCount = old.selectedElements ? old.selectedElements->size() : 0;
    const qsizetype count = selectedElements ? selectedElements->size() : 0;
    if (oldCount != count)
        return true;
    // Equal counts of one mean both lists exist here.
    if (count == 1 && !(*old.selectedElements->front() == *selectedElements->front()))
        return true;
    return old.language != language;
}
