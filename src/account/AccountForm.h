#pragma once

#include <QPushButton>
#include <QString>
#include <QWidget>

class AccountPicture;
class LoginManager;
class QLineEdit;
class QTimer;

// The login notifier of the window that shows from, else of any open window; null when
// no window has one.
LoginManager *loginManagerOf(const QWidget *from);

// The account checks and encodings shared by the sign-in, registration and password
// forms.
namespace AccountPatterns {
// 11 digits beginning with 13 to 19.
bool isMobile(const QString &account);
bool isEmail(const QString &account);
// The error toast key for an account that does not fit the mode ("toastFeedbackPhone" or
// "toastFeedbackEmail"), or empty when it fits. The account is trimmed first.
QString accountError(const QString &account, bool emailMode);
// Standard base64 of the UTF-8 bytes.
QString encode(const QString &text);
// Keeps only letters and digits, as the password fields accept.
QString passwordCharacters(const QString &text);
} // namespace AccountPatterns

// A one-line field with an icon on the left that takes the theme colour while the field
// has the keyboard focus; a trailing control may stand at its right end.
class AccountField : public QWidget {
    Q_OBJECT
public:
    AccountField(const QString &icon, const QString &hintKey, QWidget *parent = nullptr);
    QLineEdit *edit() const { return _edit; }
    void setIcon(const QString &icon);
    void setHintKey(const QString &key);
    void setTrailing(QWidget *widget);
    void setDigitsOnly(bool digitsOnly, int maxLength = 32767);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    AccountPicture *_icon;
    QLineEdit *_edit;
    QString _hintKey;
};

// The password field: letters and digits only (anything else typed or pasted is dropped),
// hidden unless its eye is switched on.
class PasswordField : public AccountField {
    Q_OBJECT
public:
    explicit PasswordField(QWidget *parent = nullptr);
    bool passwordVisible() const;
    void setPasswordVisible(bool visible);

signals:
    void visibilityToggled(bool visible);

private:
    AccountPicture *_eye;
};

// The get-code button: after a code was sent it counts 60 seconds down ("59s" one second
// later), greyed and deaf to clicks, then offers "userGetCodeAgain".
class VerifyCodeButton : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 60;
    explicit VerifyCodeButton(QWidget *parent = nullptr);
    bool accepting() const { return _accepting; }
    int countdown() const { return _countdown; }
    void startCountdown();

protected:
    void changeEvent(QEvent *event) override;

private:
    void tick();
    void showText();

    QTimer *_timer;
    bool _accepting = true;
    bool _again = false;
    int _countdown = kCountdownSeconds;
};

// The verification code field: six digits, with its get-code button at the right end.
class CodeField : public AccountField {
    Q_OBJECT
public:
    static constexpr int kDigits = 6;
    explicit CodeField(QWidget *parent = nullptr);
    VerifyCodeButton *button() const { return _button; }

private:
    VerifyCodeButton *_button;
};

// A text link in the theme colour.
class AccountLink : public QPushButton {
    Q_OBJECT
public:
    AccountLink(const QString &key, QWidget *parent = nullptr);
    void setKey(const QString &key);
    QString key() const { return _key; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QString _key;
};

// The picture on the left half of the sign-in and password pages.
class LoginIllustration : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The primary filled button of the account forms.
QPushButton *accountButton(const QString &key, QWidget *parent = nullptr);
