#include "PrintFontCheck.h"

#include "PrintEnvironment.h"
#include "PrintJobRecord.h"

#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"

#include <QWidget>

bool PrintFontCheck::checkAndReplaceUnsupportedFont2Default(QWidget *dialog, TemplateSet &set, PrintMode mode,
                                                            std::function<void()> afterAlert,
                                                            TemplateDbHelper *library)
{
    if (mode != PrintMode::PDF || !dialog || !PrintEnvironment::replaceUnsupportedFonts)
        return false;
    // Worked out on a copy and swapped in whole: the templates are never half replaced
    // while the dialog's preview reads them.
    TemplateSet replaced = set;
    if (!PrintEnvironment::replaceUnsupportedFonts(replaced))
        return false;
    set.templates = std::move(replaced.templates);
    PrintJobRecorder::storeAgain(set, library ? *library : TemplateDbHelper::getInstance());

    AlertDialogOptions options;
    options.isSingleButton = true;
    options.rightButtonText = I18n::tr(QStringLiteral("dialogFeedbackTitleButtonOk"));
    // Its one button only closes it; Enter does the same.
    options.rightButtonCallBack = [] {};
    // The button, Enter, the close mark and Escape all end here; a dialog gone meanwhile has
    // nothing left to set up.
    showAlertDialog(dialog, I18n::tr(QStringLiteral("titleHint")), I18n::tr(QStringLiteral("fontM.msgUnsupportedFontTip2")),
                    options)
        .then(qApp, whileAlive(dialog, [afterAlert](const QVariant &) {
            if (afterAlert)
                afterAlert();
        }));
    return true;
}
