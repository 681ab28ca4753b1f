#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The line pictures of the list screens (library, print log), drawn by name ("ic_folder", "ic_sort",
// "ic_new_folder", …) so they stay sharp at every interface scale.
namespace ListIcons {
bool has(const QString &name);
void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color = QColor());
} // namespace ListIcons
