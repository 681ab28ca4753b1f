#pragma once

// The canvas tests' shared pieces: the ids of the fixture's elements and an element's frame
// as one comparable value.
#include "CanvasFixture.h"
#include "CanvasTab.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace CanvasEdit {

constexpr qint64 kText = 1765800000001;
constexpr qint64 kBarcode = 1765800000002;
constexpr qint64 kLine = 1765800000005;

struct Geometry {
    double x, y, w, h;
    bool operator==(const Geometry &) const = default;
};

inline Geometry geometryOf(const ElData &el) { return {el.frame.x, el.frame.y, el.frame.width, el.frame.height}; }

inline char *toString(const Geometry &g)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2, %3 x %4)").arg(g.x).arg(g.y).arg(g.w).arg(g.h)));
}

// One open template tab: the set, its controllers, its history and its canvas.
using Tab = CanvasTab;

} // namespace CanvasEdit
