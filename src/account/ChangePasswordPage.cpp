/*
 * Shows the form that sets a new password and sends its two requests. requestCode() asks for a
 * verification code for the typed account, and change() sends account, new password and code
 * together; both put the account through the same check before they send. Whether an account is an
 * e-mail address or a phone number is settled once, at construction, from the application's
 * language. A reply can arrive after the page has closed, so the replies reach it through a
 * QPointer.
 */
#include "ChangePasswordPage.h"

#include "AccountForm.h"
#include "AccountIcons.h"

#include "appservices/LangUtil.h"
#include "cloud/UserRequest.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

ChangePasswordPage::ChangePasswordPage(QWidget *parent) : KState(parent), _emailMode(!LangUtil::isChinese())
{
    setObjectName(QStringLiteral("changePasswordPage"));
    setFixedSize(860, 460);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#changePasswordPage { background: white; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new LoginIllustration(this), 1);
    auto *right = new QWidget(this);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(48, 48, 48, 24);
    column->setSpacing(16);
    row->addWidget(right, 1);

    _account = new AccountField(_emailMode ? QStringLiteral("ic_email") : QStringLiteral("ic_phone"),
                                _emailMode ? QStringLiteral("userLoginEMailHint") : QStringLiteral("userLoginPhoneHint"),
                                right);
    _account->edit()->setObjectName(QStringLiteral("account"));
    // Phone mode limits typing to digits; an e-mail address needs letters and signs, so that mode
    // leaves the field open.
    if (!_emailMode)
        _account->setDigitsOnly(true);
    column->addWidget(_account);

    _code = new CodeField(right);
    _codeButton = _code->button();
    connect(_codeButton, &QPushButton::clicked, this, &ChangePasswordPage::requestCode);
    column->addWidget(_code);

    _password = new PasswordField(right);
    column->addWidget(_password);

    QPushButton *submit = accountButton(QStringLiteral("changePassword"), right);
    connect(submit, &QPushButton::clicked, this, &ChangePasswordPage::change);
    column->addWidget(submit);
    column->addStretch(1);
}

void ChangePasswordPage::change()
{
    const QString account = _account->edit()->text();
    // accountError() gives the text key of what is wrong, and an empty key means that the account
    // passes.
    if (const QString key = AccountPatterns::accountError(account, _emailMode); !key.isEmpty()) {
        toast(I18n::tr(key), -1);
        return;
    }
    const QString password = _password->edit()->text();
    if (password.isEmpty()) {
        toast(I18n::tr(QStringLiteral("userLoginPasswordHint")), -1);
        return;
    }
    QPointer<ChangePasswordPage> self(this);
    // The success toast appears even if the page has gone meanwhile; just closing the dialog needs
    // the page.
    UserRequest::resetPassword(
        AccountPatterns::encode(account.trimmed()), AccountPatterns::encode(password), _code->edit()->text(),
        [self](const Json &) {
            toast(I18n::tr(QStringLiteral("passwordResetSuccessToast")), 1);
            if (self)
                closeDialogOf(self);
        },
        [](int, const QString &message) { toast(message, -1); });
}

void ChangePasswordPage::requestCode()
{
    // Drops the click before anything is sent while the button does not accept one.
    if (!_codeButton->accepting())
        return;
    const QString account = _account->edit()->text();
    if (const QString key = AccountPatterns::accountError(account, _emailMode); !key.isEmpty()) {
        toast(I18n::tr(key), -1);
        return;
    }
    QPointer<ChangePasswordPage> self(this);
    // The countdown starts on success alone, so a failed request leaves the button ready for
    // another try.
    auto sent = [self](const Json &) {
        if (self)
            self->_codeButton->startCountdown();
    };
    // A failed mail shows a fixed text, a failed phone request the message that came with the
    // failure.
    if (_emailMode)
        UserRequest::sendMailVerifyCode(account.trimmed(), QStringLiteral("2"), sent, [](int, const QString &) {
            toast(I18n::tr(QStringLiteral("userCodeSendFail")), -1);
        });
    else
        UserRequest::sendVerifyCode(account, QStringLiteral("2"), sent,
                                    [](int, const QString &message) { toast(message, -1); });
}
