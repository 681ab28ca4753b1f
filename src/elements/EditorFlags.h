#pragma once

#include <QtGlobal>

#include <vector>

// Editor-wide flags, each one value read and written on the user-interface thread.
namespace EditorFlags {
inline bool elementDragging = false;        // an element is being moved
inline bool selectionChangedOnPress = false; // the last press changed the selection
inline bool quoteSelecting = false;         // the quote picker is choosing elements
inline bool backgroundPageOpen = false;     // the template background page is up
// Set when the canvas changes its selection list in place (an element added to or taken
// from a multi-selection, a keyboard style change of several, other table cells, the
// re-selection after the quote picker); the attribute panels' holder reads and clears it.
inline bool menuRefreshPending = false;
// The ids of the elements the quote picker has picked, in pick order; each shows its
// place in a badge while quoteSelecting is set.
inline std::vector<qint64> quotePicks;
} // namespace EditorFlags
