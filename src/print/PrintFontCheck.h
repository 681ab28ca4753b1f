#pragma once

#include "model/Enums.h"
#include "model/TemplateSet.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// The print dialog's check for fonts that the PDF mode can not write. In PDF mode the
// unsupported fonts of the dialog's set are replaced by the default font and the user is
// told; the changed set is stored in the library only when the user agrees (OK). However
// the alert closes, afterAlert runs (the dialog sets the task up again and rebuilds).
class PrintFontCheck {
public:
    // _checkAndReplaceUnsupportedFont2Default: nothing when mode is not PDF or the dialog is
    // gone. True when fonts were replaced (the alert is showing then).
    static bool checkAndReplaceUnsupportedFont2Default(QWidget *dialog, TemplateSet &set, PrintMode mode,
                                                       std::function<void()> afterAlert);
};
