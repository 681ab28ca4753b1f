#pragma once

#include "model/Enums.h"
#include "ui/KState.h"

#include <QString>

class AccountField;
class CodeField;
class AccountLink;
class CheckBocks;
class PasswordField;
class QLabel;
class QPushButton;
class QWidget;
class VerifyCodeButton;

// The sign-in dialog's page: password or verification-code sign-in, registration and
// password reset. A successful sign-in hands the user to the login manager, fires
// LoginSucceedEvent and closes the dialog; registration and reset return to the password
// form. Passwords and codes are never logged or shown.
class LoginPage : public KState {
    Q_OBJECT
public:
    explicit LoginPage(QWidget *parent = nullptr);

    LoginState form() const { return _form; }
    LoginState returnForm() const { return _returnForm; }
    bool emailMode() const { return _emailMode; }
    bool busy() const { return _busy; }
    bool agreementTicked() const { return _agreed; }
    VerifyCodeButton *codeButton() const { return _codeButton; }

    void setForm(LoginState form, LoginState returnForm);
    void submit();
    void requestCode();
    void flipRegion();
    void tickAgreement(bool ticked);

    // Whether the region toggle is offered: Windows, a Chinese interface and a system
    // locale that ends neither with CN nor with SG.
    static bool regionToggleShown(bool windows, bool chineseInterface, const QString &systemLocale);

protected:
    void rebuild() override;
    void changeEvent(QEvent *event) override;

private:
    QString inputError() const;
    void openDocument(bool protocol);
    void succeeded(const struct UserModel &user);
    void failed(const QString &message);

    LoginState _form = LoginState::loginByUser;
    LoginState _returnForm = LoginState::loginByUser;
    bool _emailMode = true;
    bool _regionToggle = false;
    bool _agreed = false;
    bool _busy = false;

    QWidget *_back;
    AccountField *_account;
    CodeField *_code;
    VerifyCodeButton *_codeButton;
    PasswordField *_password;
    AccountLink *_region;
    QWidget *_agreementRow;
    CheckBocks *_agreeBox;
    QPushButton *_submit;
    AccountLink *_toCode;
    AccountLink *_toPassword;
    AccountLink *_forget;
    AccountLink *_register;
    QList<QLabel *> _texts;
};
