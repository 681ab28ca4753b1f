/*
 * Assembles the chooser dialog and turns the value it closes with into an optional sId. The
 * library page and the two ways to confirm, button and Enter, share one controller, whose value is
 * read only at the moment of confirming. Cancel closes without a value, which becomes an empty
 * optional.
 */
#include "TemplateLocationChooser.h"

#include "LocalTemplateV1Page.h"
#include "TemplatePathChangeController.h"

#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/ListenerKeyboardKey.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kChooserMinWidth = 640;
constexpr int kChooserMinHeight = 420;
} // namespace

namespace TemplateUtils {

QFuture<std::optional<QString>> showTemplateLocationChoosePop(QWidget *context, const QString &title,
                                                              const QString &okButtonText,
                                                              const std::optional<QString> &hideFolderSId)
{
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("templateLocationChooser"));
    holder->setMinimumSize(kChooserMinWidth, kChooserMinHeight);
    auto *controller = new TemplatePathChangeController(QStringLiteral("0"), holder);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(20, 10, 20, 20);
    column->addWidget(new LocalTemplateV1Page(true, hideFolderSId, controller, holder), 1);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    // The callbacks may outlive the dialog's content. The controller is a child of the holder, so
    // the one check on the holder covers the controller as well.
    QPointer<QWidget> guard(holder);
    auto *cancel = new DialogTextButton(false, I18n::tr(QStringLiteral("cancel")), [guard] {
        if (guard)
            closeDialogOf(guard);
    });
    cancel->setObjectName(QStringLiteral("chooserCancel"));
    const auto choose = [guard, controller] {
        if (guard)
            closeDialogOf(guard, controller->value());
    };
    auto *confirm = new DialogTextButton(true, okButtonText, choose);
    confirm->setObjectName(QStringLiteral("chooserConfirm"));
    bar->addWidget(cancel);
    bar->addSpacing(20);
    bar->addWidget(confirm);
    column->addLayout(bar);
    // Enter chooses the folder shown, as the primary button does.
    auto *keys = new ListenerKeyboardKey(choose, Qt::Key_Return, holder);
    // An invalid answer means that nothing was chosen. The root is the valid string "0", so
    // choosing it stays distinct from cancelling.
    return showPageDialog(context, title, keys).then([](const QVariant &answer) -> std::optional<QString> {
        if (!answer.isValid())
            return std::nullopt;
        return answer.toString();
    });
}

} // namespace TemplateUtils
