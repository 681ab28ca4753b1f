#pragma once

#include "model/ScreenUtils.h"

// Canvas work outside the canvas's own paint and pointer handlers (bus events, undo and
// redo, page switches, the write-back) measures and places elements in the canvas's units,
// whatever another screen left in the process-wide unit state; that state is put back
// afterwards.
struct CanvasUnits {
    CanvasUnits() { ScreenUtils::initialize(); }
    ScreenUtils::Scope saved; // made before the body runs: it keeps the state found
};
