#pragma once

#include "Enums.h"

#include <QSize>

#include <memory>
#include <vector>

class ElData;

// Small process-wide configuration shared by every subsystem.
class GlobalConfig {
public:
    // The size of the main window and of page dialogs: 0.72 of the screen height high and
    // 1.5 times that wide, each rounded half up.
    static QSize windowSize();

    // The print mode chosen in the settings; Picture until the preferences are read.
    static inline PrintMode globalPrintMode = PrintMode::Picture;

    // The elements last copied inside the application, shared by every tab: copies, never
    // elements of a canvas.
    static inline std::vector<std::shared_ptr<ElData>> copyElDataList;
};
