#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The icons of the element palette and of the align and layer column, drawn by their
// asset names ("ico_custom_text.png", "ico_aligning_left.png", ...) so they stay sharp at
// every interface scale. The "_w" form of a name is the same drawing in the idle grey.
namespace EditorIcons {

inline constexpr QRgb kIconColor = 0xFF333333;
inline constexpr QRgb kIdleColor = 0xFFC4C4C4;

// The name without its "_w" mark and whether it had one.
QString baseName(const QString &icon, bool *idle = nullptr);
// True for every name that paint draws.
bool knows(const QString &icon);
void paint(QPainter &painter, const QRectF &box, const QString &icon, const QColor &color);
// The colour of a name: the idle grey for its "_w" form.
QColor colorOf(const QString &icon);

} // namespace EditorIcons
