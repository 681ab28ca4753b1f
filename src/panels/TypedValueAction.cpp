/*
 * Passes do and undo to the held change, but reports this wrapper as the action.
 */
#include "TypedValueAction.h"

ActionResult TypedValueAction::doAction()
{
    const ActionResult r = _change->doAction();
    return {r.success, this};
}

ActionResult TypedValueAction::undoAction()
{
    const ActionResult r = _change->undoAction();
    return {r.success, this};
}
