#pragma once

#include "model/Enums.h"
#include "model/TemplateSet.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class TemplateDbHelper;

// The print dialog's check for fonts that the PDF mode can not write. In PDF mode the user
// is asked whether the unsupported fonts of the dialog's set may become the default font:
// OK puts the replaced fonts into the set and stores it in the library; Cancel, the close
// mark or Escape leave the set as it was, so nothing changes without the user's word. However the alert closes,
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
