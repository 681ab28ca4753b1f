#include "PrintFontCheck.h"

#include "PrintEnvironment.h"
#include "PrintJobRecord.h"

#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"

#include <QTimer>
#include <QWidget>

#include <memory>

bool PrintFontCheck::checkAndReplaceUnsupportedFont2Default(QWidget *dialog, TemplateSet &set, PrintMode mode,
                                                            std::function<void()> afterAlert,
                                                            TemplateDbHelper *library)
{
    if (mode != PrintMode::PDF || !dialog || !PrintEnvironment::replaceUnsupportedFonts)
        return false;
    // The replacement is worked out on a copy and reaches the set only when the user agrees:
    // a print run or a preview may be reading the set's templates while the alert is open.
    auto replaced = std::make_shared<TemplateSet>(set);
    if (!PrintEnvironment::replaceUnsupportedFonts(*replaced))
        return false;

    struct Answer {
        bool handled = false;
        QMetaObject::Connection dialogGone;
    };
    auto answer = std::make_shared<Answer>();
    QPointer<QWidget> context(dialog);
    TemplateSet *target = &set;
    auto finish = [answer, afterAlert](auto &&apply) {
        if (answer->handled)
            return;
        answer->handled = true;
        QObject::disconnect(answer->dialogGone);
        apply();
        if (afterAlert)
            afterAlert();
    };
    auto store = [target, replaced, library] {
        target->templates = std::move(replaced->templates);
        PrintJobRecorder::storeAgain(*target, library ? *library : TemplateDbHelper::getInstance());
    };
    auto refuse = [] {};

    // The dialog closed before the user answered: nothing was agreed, and nobody is left to
    // set up again. The set belongs to the dialog's caller and outlives it.
    answer->dialogGone = QObject::connect(dialog, &QObject::destroyed, [answer] { answer->handled = true; });

    AlertDialogOptions options;
    options.leftButtonText = I18n::tr(QStringLiteral("cancel"));
    options.rightButtonText = I18n::tr(QStringLiteral("dialogFeedbackTitleButtonOk"));
    options.rightButtonCallBack = [finish, store, context] {
        if (context)
            finish(store);
    };
    const QString text = I18n::tr(QStringLiteral("fontM.msgUnsupportedFontTip2")) + QLatin1Char('\n') +
                         I18n::tr(QStringLiteral("printFontStoreAsk"));
    // Every other way of closing (Cancel, the close mark, Escape) is a refusal. It is judged
    // one turn later, after the OK button's own action has had its say.
    showAlertDialog(dialog, I18n::tr(QStringLiteral("titleHint")), text, options)
        .then(qApp, whileAlive(dialog, [context, finish, refuse](const QVariant &) {
            QTimer::singleShot(0, context, [context, finish, refuse] {
                if (context)
                    finish(refuse);
            });
        }));
    return true;
}
