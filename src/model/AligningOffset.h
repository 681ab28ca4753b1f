#pragma once

#include "ElData.h"

#include <QPointF>

#include <optional>

// One alignment guide line of the editor canvas: a snap candidate while an element is
// dragged, and afterwards a drawn line.
struct AligningOffset {
    QPointF startOffset; // display pixels: the ends of the line
    QPointF endOffset;
    bool isVertical = false; // a vertical line snaps the horizontal position
    std::optional<int> distance; // print dots from the unsnapped edge (or centre) to the line
    std::optional<double> start; // the box edge that puts the box on the line
    std::optional<ElState> state; // of the element the line belongs to

    bool operator==(const AligningOffset &o) const
    {
        return startOffset == o.startOffset && endOffset == o.endOffset;
    }
};
