#pragma once

#include "model/Result.h"

#include <QCursor>
#include <QString>

#include <utility>
#include <vector>

// The application's own mouse cursors, registered from picture assets once per run. Only
// macOS has any: its diagonal resize cursors.
class MouseCursorUtil {
public:
    using Entry = std::pair<QString, QString>; // cursor name, picture asset

    static const std::vector<Entry> &generalTable();
    static const std::vector<Entry> &macTable();

    // Starts the loads and returns at once; they run from the event loop. Only the first
    // call does anything.
    static void init();
    static Status _loadCursorData(const Entry &entry);

    // The registered cursors; the system's diagonal ones until they are registered.
    static QCursor macResizeUpLeft();
    static QCursor macResizeUpRight();
    // The cursor a resize handle shows: on macOS the diagonals become the registered ones.
    static QCursor handleCursor(Qt::CursorShape shape);

    static void resetForTests();

private:
    static inline bool _initialized = false;
};
