/*
 * Keeps one map from names to ready cursors: registerCursor() decodes and scales a picture once,
 * and later lookups return copies.
 */
#include "CustomCursors.h"

#include <QHash>
#include <QPixmap>

namespace {
QHash<QString, QCursor> &registry()
{
    static QHash<QString, QCursor> cursors;
    return cursors;
}
} // namespace

Status CustomCursors::registerCursor(const QString &name, const QByteArray &png, int width, int height,
                                     QPoint hotSpot)
{
    QPixmap picture;
    if (!picture.loadFromData(png, "PNG"))
        return Error{QStringLiteral("cursor %1: not a PNG picture").arg(name)};
    // The aspect ratio is not kept, so a 64 x 32 picture registered as 32 x 32 is squeezed.
    if (picture.width() != width || picture.height() != height)
        picture = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A repeated name replaces its cursor; a failed decode has returned before this and leaves the
    // old one.
    registry().insert(name, QCursor(picture, hotSpot.x(), hotSpot.y()));
    return {};
}

std::optional<QCursor> CustomCursors::cursor(const QString &name)
{
    const auto it = registry().constFind(name);
    if (it == registry().constEnd())
        return std::nullopt;
    return *it;
}

bool CustomCursors::isRegistered(const QString &name) { return registry().contains(name); }

void CustomCursors::clear() { registry().clear(); }
