#pragma once

#include "model/Enums.h"
#include "model/TemplateSet.h"

#include <functional>

class QWidget;
class TemplateDbHelper;

// The print dialog's check for fonts that the PDF mode can not write. In PDF mode every
// such font of the dialog's set becomes the default font at once, the set is stored in the
// library, and an alert with one OK button tells the user; however the alert closes,
// afterAlert runs then (the dialog sets the task up again and rebuilds). The set must live
// as long as the dialog.
class PrintFontCheck {
public:
    // _checkAndReplaceUnsupportedFont2Default: nothing when mode is not PDF or the dialog is
    // gone. True when fonts were replaced (the alert is showing then).
    static bool checkAndReplaceUnsupportedFont2Default(QWidget *dialog, TemplateSet &set, PrintMode mode,
                                                       std::function<void()> afterAlert,
                                                       TemplateDbHelper *library = nullptr);
};
