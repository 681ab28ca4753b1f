#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The drawn pictures of the attribute panels' choices and style buttons.
enum class PanelIcon {
    directionLtr, directionTtb, directionArc, layoutLtr, layoutRtl, alignLeft, alignCenter, alignRight,
    alignTop, alignMiddle, alignBottom, bold, italic, underline, strikeThrough, inverse,
    // where a code's text stands
    barTextBottom, barTextNone, barTextTop, barTextTopBottom, barTextLeftTop, barTextLeftBottom,
    // the shape kinds
    shapeRect, shapeRoundRect, shapeEllipse, shapeCircle, shapeTriangle
};

// The table panel's buttons.
enum class TableIcon { addCol, delCol, addRow, delRow, selectionMode, mergeOrSplit };

// Drawn so they stay sharp at every interface scale. A panel picture also has a name in the
// application's picture set ("images/ic_panel_align_left.png"), so the kit's picture
// selectors show it; the name ending in "_selected.png" is the white one for a selected button.
namespace PanelIcons {
constexpr QRgb kInk = 0xFF333333;
constexpr QRgb kAccent = 0xFF2F80ED;

QString name(PanelIcon icon, bool selected = false);
bool has(const QString &name);
// Draws the named picture into rect; false when the name is not one of these.
bool paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &tint = {});
void paint(QPainter &painter, const QRectF &rect, PanelIcon icon, const QColor &ink);
// A table button's picture in its 30 px square: a small grid with the column or
// row concerned marked and a plus or minus beside it. on: multiple selection on; split mode
// for the merge button.
void paintTable(QPainter &painter, TableIcon icon, bool on);
} // namespace PanelIcons
