#include "TemplateDialogs.h"

#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/ListenerKeyboardKey.h"
#include "ui/LocationChooser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

QFuture<std::optional<bool>> TemplateDialogs::showCloseTemplateAlert(QWidget *context)
{
    auto *notSave = new DialogTextButton(false, I18n::tr(QStringLiteral("notSave")));
    AlertDialogOptions options;
    options.autoPopAfterClickButton = false;
    options.extraButton = notSave;
    options.rightButtonText = I18n::tr(QStringLiteral("save"));
    QPointer<QWidget> button = notSave;
    options.leftButtonCallBack = [button] {
        if (button)
            closeDialogOf(button, QVariant());
    };
    options.rightButtonCallBack = [button] {
        if (button)
            closeDialogOf(button, QVariant(true));
    };
    QObject::connect(notSave, &QPushButton::clicked, notSave, [notSave] { closeDialogOf(notSave, QVariant(false)); });
    return showAlertDialog(context, I18n::tr(QStringLiteral("titleHint")),
                           I18n::tr(QStringLiteral("dialogMsgBackTemplate")), options)
        .then([](const QVariant &value) -> std::optional<bool> {
            if (!value.isValid())
                return std::nullopt;
            return value.toBool();
        });
}

QFuture<std::optional<QString>> TemplateDialogs::showTemplateLocationChoosePop(
    QWidget *context, const std::optional<QString> &title, const std::optional<QString> &okButtonText,
    const std::optional<QString> &hideFolderSId)
{
    // The library's folder chooser, once the library has put it in place.
    if (LocationChooser::installed())
        return LocationChooser::choose(context, title, okButtonText, hideFolderSId);
    // Without it the set is filed at the library's root, after the user confirms.
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 30, 40, 20);
    auto *where = new QLabel(I18n::tr(QStringLiteral("myTemplate")) + QStringLiteral(" /"), page);
    where->setStyleSheet(QStringLiteral("font-size: 16px; color: #1A1A1A;"));
    column->addWidget(where);
    column->addStretch(1);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    QPointer<QWidget> pagePtr = page;
    bar->addWidget(new DialogTextButton(false, I18n::tr(QStringLiteral("cancel")), [pagePtr] {
        if (pagePtr)
            closeDialogOf(pagePtr, QVariant());
    }, page));
    const auto saveHere = [pagePtr] {
        if (pagePtr)
            closeDialogOf(pagePtr, QVariant(QStringLiteral("0")));
    };
    bar->addWidget(new DialogTextButton(true, okButtonText.value_or(I18n::tr(QStringLiteral("saveTemplateButton"))),
                                        saveHere, page));
    column->addLayout(bar);
    // Enter files the set where the chooser stands, as its button does.
    auto *keys = new ListenerKeyboardKey(saveHere, Qt::Key_Return, page);
    return showPageDialog(context, title.value_or(I18n::tr(QStringLiteral("saveTemplateTitle"))), keys)
        .then([](const QVariant &value) -> std::optional<QString> {
            if (!value.isValid())
                return std::nullopt;
            return value.toString();
        });
}
