#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QCursor>
#include <QPoint>
#include <QString>

#include <optional>

// The platform's custom-cursor service: a cursor registered under a name from a PNG
// file's bytes, and later used by that name.
namespace CustomCursors {
Status registerCursor(const QString &name, const QByteArray &png, int width, int height, QPoint hotSpot);
std::optional<QCursor> cursor(const QString &name);
bool isRegistered(const QString &name);
// Tests start from an empty registry.
void clear();
} // namespace CustomCursors
