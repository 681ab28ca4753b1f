#pragma once

#include "ui/KState.h"

class AccountField;
class CodeField;
class PasswordField;
class VerifyCodeButton;

// Sets a new password for whatever account is typed, proven by a verification code. The
// signed-in user, if any, stays signed in.
class ChangePasswordPage : public KState {
    Q_OBJECT
public:
    explicit ChangePasswordPage(QWidget *parent = nullptr);

    bool emailMode() const { return _emailMode; }
    VerifyCodeButton *codeButton() const { return _codeButton; }
    void change();
    void requestCode();

private:
    bool _emailMode;
    AccountField *_account;
    CodeField *_code;
    VerifyCodeButton *_codeButton;
    PasswordField *_password;
};
