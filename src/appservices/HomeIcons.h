#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The line pictures of the home page's menu and buttons, drawn by name ("ic_add",
// "ic_open", … "ic_home_refresh") so they stay sharp at every interface scale. A name with
// "_selected" draws the highlighted variant: the same outline with a tinted fill.
namespace HomeIcons {
// Whether a picture of that name (without "_selected") is known.
bool has(const QString &name);
void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);
} // namespace HomeIcons
