/*
 * Builds the widgets of four account forms once and turns one form into another by showing, hiding
 * and relabelling them: setForm stores the choice and rebuild applies it. submit checks the input,
 * takes _busy and sends the request of the current form; the reply releases _busy and either signs
 * the user in and closes the dialog, toasts the error, or returns to the password form. The e-mail
 * or phone mode, chosen from the region at construction and flipped by the region link, decides
 * the account check, the field's look and which code requests are sent.
 */
#include "LoginPage.h"

#include "AccountForm.h"
#include "AccountIcons.h"
#include "LoginManager.h"
#include "Privacy.h"

#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "cloud/UserRequest.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 860;
constexpr int kPageHeight = 520;
constexpr int kPhoneDigits = 11;
constexpr int kPasswordMin = 6;
constexpr int kPasswordMax = 18;

QString trKey(const char *key) { return I18n::tr(QString::fromLatin1(key)); }

// The property that keeps a fixed label's translation key.
constexpr const char *kKeyProperty = "textKey";

// The vendor's logo, 40 px high, or the built-in one.
QWidget *vendorLogo(QWidget *parent)
{
    // A configured but empty logo counts as none and gives the built-in picture.
    const std::optional<QString> &logo = Application::configuration.homeLogo;
    if (logo && !logo->isEmpty())
        return new CacheWebImage(*logo, CacheWebImage::Fit::contain, 40, parent);
    return new AccountPicture(QStringLiteral("ic_logo_blue"), QSize(40, 40), ThemeModelColors::primary_blue_black,
                              parent);
}

// The picture on the left half.

QLabel *plainText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 14px; }"));
    return label;
}

} // namespace

// On Windows with a Chinese interface, "zh_TW" shows the toggle, while "zh_CN" and "zh_SG" hide
// it. The platform is a parameter, so the rule itself gives the same answer on every system.
bool LoginPage::regionToggleShown(bool windows, bool chineseInterface, const QString &systemLocale)
{
    return windows && chineseInterface && !systemLocale.endsWith(QLatin1String("CN")) &&
           !systemLocale.endsWith(QLatin1String("SG"));
}

LoginPage::LoginPage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("loginPage"));
    setFixedSize(kPageWidth, kPageHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#loginPage { background: white; }"));
    // An unset region compares as an empty string, so it starts in e-mail mode; only "CN" starts
    // in phone mode.
    _emailMode = LangUtil::region.value_or(QString()) != QLatin1String("CN");
#if defined(Q_OS_WIN)
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    _regionToggle = regionToggleShown(windows, LangUtil::isChinese(), LangUtil::systemLocaleString);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new LoginIllustration(this), 1);

    // Both halves have stretch 1, so the 860 px page gives each 430 px unless a minimum size
    // forces more; the 48 px side margins then leave 334 px for the fields.
    auto *right = new QWidget(this);
    auto *column = new QVBoxLayout(right);
    column->setContentsMargins(48, 16, 48, 24);
    column->setSpacing(14);
    row->addWidget(right, 1);

    auto *back = new AccountPicture(QStringLiteral("ic_back"), QSize(24, 24), QColor(0x33, 0x33, 0x33), right);
    back->setObjectName(QStringLiteral("back"));
    back->setCursor(Qt::PointingHandCursor);
    // Password reset goes back to the password form whatever opened it. Registration goes back to
    // the form it was opened from, which setForm kept in _returnForm. The other two forms hide
    // this arrow.
    connect(back, &AccountPicture::clicked, this, [this] {
        if (_form == LoginState::resetPasswords)
            setForm(LoginState::loginByUser, _returnForm);
        else if (_form == LoginState::register_)
            setForm(_returnForm, _returnForm);
    });
    _back = back;
    auto *backRow = new QHBoxLayout;
    backRow->addWidget(_back);
    backRow->addStretch(1);
    column->addLayout(backRow);

    auto *logoRow = new QHBoxLayout;
    logoRow->addStretch(1);
    logoRow->addWidget(vendorLogo(right));
    logoRow->addStretch(1);
    column->addLayout(logoRow);
    column->addSpacing(8);

    _account = new AccountField(QStringLiteral("ic_email"), QStringLiteral("userLoginEMailHint"), right);
    _account->edit()->setObjectName(QStringLiteral("account"));
    column->addWidget(_account);

    _code = new CodeField(right);
    _codeButton = _code->button();
    connect(_codeButton, &QPushButton::clicked, this, &LoginPage::requestCode);
    column->addWidget(_code);

    _password = new PasswordField(right);
    column->addWidget(_password);
    // Enter in the last field of a form sends it, as the button does.
    connect(_password->edit(), &QLineEdit::returnPressed, this, &LoginPage::submit);
    // In registration and reset the password field still follows the code, so Enter here sends
    // only the form that has no password field.
    connect(_code->edit(), &QLineEdit::returnPressed, this, [this] {
        if (_form == LoginState::verificationLogin)
            submit();
    });

    _region = new AccountLink(QStringLiteral("chinaMainlandLogin"), right);
    _region->setObjectName(QStringLiteral("regionToggle"));
    connect(_region, &QPushButton::clicked, this, &LoginPage::flipRegion);
    column->addWidget(_region, 0, Qt::AlignLeft);

    _agreementRow = new QWidget(right);
    auto *agree = new QHBoxLayout(_agreementRow);
    agree->setContentsMargins(0, 0, 0, 0);
    agree->setSpacing(4);
    // The click asks for the opposite of _agreed, and tickAgreement writes both the flag and the
    // box, which keeps the two equal.
    _agreeBox = new CheckBocks(false, [this] { tickAgreement(!_agreed); }, _agreementRow);
    _agreeBox->setObjectName(QStringLiteral("agreement"));
    agree->addWidget(_agreeBox);
    QLabel *read = plainText(trKey("readAndAgreed"), _agreementRow);
    read->setProperty(kKeyProperty, QStringLiteral("readAndAgreed"));
    // Labels in _texts are translated again from their key property when the language changes. A
    // fixed label left out of this list would keep its old language.
    _texts << read;
    agree->addWidget(read);
    auto *protocol = new AccountLink(QStringLiteral("aboutMsgOne"), _agreementRow);
    protocol->setObjectName(QStringLiteral("protocolLink"));
    connect(protocol, &QPushButton::clicked, this, [this] { openDocument(true); });
    agree->addWidget(protocol);
    QLabel *andText = plainText(trKey("and"), _agreementRow);
    andText->setProperty(kKeyProperty, QStringLiteral("and"));
    _texts << andText;
    agree->addWidget(andText);
    auto *privacy = new AccountLink(QStringLiteral("aboutMsgTwo"), _agreementRow);
    privacy->setObjectName(QStringLiteral("privacyLink"));
    connect(privacy, &QPushButton::clicked, this, [this] { openDocument(false); });
    agree->addWidget(privacy);
    agree->addStretch(1);
    column->addWidget(_agreementRow);

    _toCode = new AccountLink(QStringLiteral("titleLoginWithCode"), right);
    _toCode->setObjectName(QStringLiteral("toCode"));
    connect(_toCode, &QPushButton::clicked, this,
            [this] { setForm(LoginState::verificationLogin, LoginState::loginByUser); });
    _toPassword = new AccountLink(QStringLiteral("userPasswordLogin"), right);
    _toPassword->setObjectName(QStringLiteral("toPassword"));
    connect(_toPassword, &QPushButton::clicked, this,
            [this] { setForm(LoginState::loginByUser, LoginState::loginByUser); });
    auto *switchRow = new QHBoxLayout;
    switchRow->addStretch(1);
    switchRow->addWidget(_toCode);
    switchRow->addWidget(_toPassword);
    column->addLayout(switchRow);

    _submit = accountButton(QStringLiteral("LoginPageLoginHint"), right);
    connect(_submit, &QPushButton::clicked, this, &LoginPage::submit);
    column->addWidget(_submit);

    _forget = new AccountLink(QStringLiteral("userLoginForgetPassword"), right);
    _forget->setObjectName(QStringLiteral("forget"));
    connect(_forget, &QPushButton::clicked, this,
            [this] { setForm(LoginState::resetPasswords, LoginState::loginByUser); });
    _register = new AccountLink(QStringLiteral("userLoginRegister"), right);
    _register->setObjectName(QStringLiteral("register"));
    // Remembers which sign-in form the user came from, so that the back arrow and a finished
    // registration have a defined starting point; any form but the code sign-in counts as the
    // password form.
    connect(_register, &QPushButton::clicked, this, [this] {
        const LoginState from = _form == LoginState::verificationLogin ? LoginState::verificationLogin
                                                                       : LoginState::loginByUser;
        setForm(LoginState::register_, from);
    });
    auto *linkRow = new QHBoxLayout;
    linkRow->addWidget(_forget);
    linkRow->addStretch(1);
    linkRow->addWidget(_register);
    column->addLayout(linkRow);
    column->addStretch(1);

    // Must stay last: rebuild dereferences the widgets created above, and their pointers have no
    // initial value before that.
    rebuild();
}

// Only registration records returnForm; for the other forms the argument is ignored and the
// earlier value stays. Nothing here clears the fields or the agreement tick, since the same
// widgets serve the next form.
void LoginPage::setForm(LoginState form, LoginState returnForm)
{
    _form = form;
    if (form == LoginState::register_)
        _returnForm = returnForm;
    rebuild();
}

void LoginPage::flipRegion()
{
    _emailMode = !_emailMode;
    rebuild();
}

void LoginPage::tickAgreement(bool ticked)
{
    _agreed = ticked;
    _agreeBox->setSelected(ticked);
}

void LoginPage::rebuild()
{
    const bool byUser = _form == LoginState::loginByUser;
    const bool byCode = _form == LoginState::verificationLogin;
    const bool reg = _form == LoginState::register_;
    const bool reset = _form == LoginState::resetPasswords;

    _back->setVisible(reg || reset);
    // The password form takes any account text; the others follow the mode.
    const bool email = byUser || _emailMode;
    _account->setIcon(email ? QStringLiteral("ic_email") : QStringLiteral("ic_phone"));
    _account->setHintKey(_emailMode || byUser ? QStringLiteral("userLoginEMailHint")
                                              : QStringLiteral("userLoginPhoneHint"));
    // In phone mode the field takes digits only. The code sign-in passes 11 as the limit, while
    // registration and reset pass 32767 and leave the check of the number to inputError.
    if (byUser || _emailMode)
        _account->setDigitsOnly(false);
    else
        _account->setDigitsOnly(true, byCode ? kPhoneDigits : 32767);
    _code->setVisible(!byUser);
    _password->setVisible(!byCode);
    // The toggle is offered on the password form only, but the mode it sets also governs the other
    // three forms.
    _region->setVisible(byUser && _regionToggle);
    // The link names the mode a click leads to, not the current one: in e-mail mode it reads
    // chinaMainlandLogin, and clicking it switches to phone mode.
    _region->setKey(_emailMode ? QStringLiteral("chinaMainlandLogin") : QStringLiteral("noChinaMainlandLogin"));
    _agreementRow->setVisible(reg);
    _toCode->setVisible(byUser);
    _toPassword->setVisible(byCode);
    _forget->setVisible(byUser);
    _register->setVisible(byUser || byCode);
    const char *submitKey = reg ? "LoginPageRegisterHint" : reset ? "LoginPageResetPasswordHint" : "LoginPageLoginHint";
    _submit->setProperty(kKeyProperty, QString::fromLatin1(submitKey));
    _submit->setText(trKey(submitKey));
}

void LoginPage::changeEvent(QEvent *event)
{
    // The loop covers the fixed labels; rebuild then sets the submit button's text again, because
    // that text depends on the form and is not in _texts.
    if (event->type() == QEvent::LanguageChange) {
        for (QLabel *label : std::as_const(_texts))
            label->setText(I18n::tr(label->property(kKeyProperty).toString()));
        rebuild();
    }
    KState::changeEvent(event);
}

// Returns the translation key of the first error found, or an empty string when the form may be
// sent. The account comes first, then the lengths, then the agreement: a registration with a
// 5-character password and no tick reports the length, not the missing tick.
QString LoginPage::inputError() const
{
    const QString account = _account->edit()->text();
    const QString code = _code->edit()->text().trimmed();
    const QString password = _password->edit()->text().trimmed();
    // The password form skips this check because it accepts any account text, not just an address
    // or number that fits the mode.
    if (_form != LoginState::loginByUser)
        if (QString key = AccountPatterns::accountError(account, _emailMode); !key.isEmpty())
            return key;
    // Both limits are inclusive: 6 and 18 characters pass, 5 and 19 fail.
    const bool passwordOk = password.size() >= kPasswordMin && password.size() <= kPasswordMax;
    const bool codeOk = code.size() == CodeField::kDigits;
    switch (_form) {
    case LoginState::loginByUser:
        return passwordOk ? QString() : QStringLiteral("userPasswordLengthError");
    case LoginState::verificationLogin:
        return codeOk ? QString() : QStringLiteral("userPasswordLengthError");
    case LoginState::register_:
        if (!codeOk || !passwordOk)
            return QStringLiteral("userPasswordLengthError");
        return _agreed ? QString() : QStringLiteral("toastCheckUser");
    case LoginState::resetPasswords:
        return codeOk && passwordOk ? QString() : QStringLiteral("userPasswordLengthError");
    }
    return {};
}

// Reached from the button and from Enter. The input is checked before _busy is taken, so an early
// return on an error never leaves the page locked; a second press during a request is dropped
// without a message. Every reply path has to clear _busy, or no later submit would get through.
void LoginPage::submit()
{
    if (const QString error = inputError(); !error.isEmpty()) {
        toast(I18n::tr(error), -1);
        return;
    }
    if (_busy)
        return;
    _busy = true;
    const QString account = _account->edit()->text().trimmed();
    const QString password = _password->edit()->text();
    const QString code = _code->edit()->text();
    QPointer<LoginPage> self(this);
    auto signedIn = [self](const UserModel &user) {
        if (self)
            self->succeeded(user);
    };
    auto failure = [self](int, const QString &message) {
        if (self)
            self->failed(message);
    };
    // Makes the success callback shared by registration and reset, which sign nobody in but toast
    // and show the next form. successKey is captured as a bare pointer, so it must be a string
    // literal or other text that outlives the request.
    auto done = [self](LoginState next, const char *successKey) {
        return [self, next, successKey](const Json &) {
            if (!self)
                return;
            self->_busy = false;
            toast(I18n::tr(QString::fromLatin1(successKey)), 1);
            self->setForm(next, self->_returnForm);
        };
    };
    // The password, registration and reset requests take the account and password through
    // AccountPatterns::encode; the two code sign-ins take the trimmed account and the code without
    // it.
    switch (_form) {
    case LoginState::loginByUser:
        UserRequest::loginByUser(AccountPatterns::encode(account), AccountPatterns::encode(password), signedIn,
                                 failure);
        return;
    case LoginState::verificationLogin:
        if (_emailMode)
            UserRequest::loginByEmailCode(account, code, signedIn, failure);
        else
            UserRequest::loginBySms(account, code, signedIn, failure);
        return;
    case LoginState::register_:
        UserRequest::registerUser(AccountPatterns::encode(account), AccountPatterns::encode(password), code,
                                  done(LoginState::loginByUser, "titleUserRegisterSucceed"), failure);
        return;
    case LoginState::resetPasswords:
        UserRequest::resetPassword(AccountPatterns::encode(account), AccountPatterns::encode(password), code,
                                   done(LoginState::loginByUser, "titleUserResetPasswordsSucceed"), failure);
        return;
    }
}

// The order matters: the manager stores the user first, so that listeners of the event already
// find it in currentUser(), and closing comes last because the page may not outlive its dialog.
void LoginPage::succeeded(const UserModel &user)
{
    _busy = false;
    // A reply that comes after the dialog was closed signs nobody in: the page is gone then.
    if (LoginManager *manager = loginManagerOf(this))
        manager->login(user);
    EventBusExt::getDefault().fire(LoginSucceedEvent{});
    closeDialogOf(this);
}

// The form and what was typed stay as they are, so the user can correct the input and send again.
void LoginPage::failed(const QString &message)
{
    _busy = false;
    toast(message, -1);
}

void LoginPage::requestCode()
{
    if (!_codeButton->accepting())
        return;
    const QString account = _account->edit()->text();
    if (const QString key = AccountPatterns::accountError(account, _emailMode); !key.isEmpty()) {
        toast(I18n::tr(key), -1);
        return;
    }
    // The service is told what the code is for: "1" for registration, "2" for a password reset and
    // "0" for signing in. The password form hides the code field, so "0" here means the code
    // sign-in.
    const QString type = _form == LoginState::register_        ? QStringLiteral("1")
                         : _form == LoginState::resetPasswords ? QStringLiteral("2")
                                                               : QStringLiteral("0");
    const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("msgNet")));
    // Has to be in place before the send calls below, so that the code request is made within the
    // wait's request group.
    const RequestGroup::Enter within(wait->requests());
    QPointer<LoginPage> self(this);
    // The countdown starts only once the service has accepted the request; after a failure the
    // user need not sit it out. The wait is ended even when the page is gone, as it does not
    // depend on the page.
    auto sent = [self, wait](const Json &) {
        wait->end();
        if (self)
            self->_codeButton->startCountdown();
    };
    auto failure = [self, wait](int, const QString &message) {
        if (self)
            self->_busy = false;
        // A stopped wait gets neither a second end nor an error toast.
        if (wait->stopped())
            return;
        wait->end();
        toast(message, -1);
    };
    if (_emailMode)
        UserRequest::sendMailVerifyCode(account.trimmed(), type, sent, failure);
    else
        UserRequest::sendVerifyCode(account, type, sent, failure);
}

// Opening either document also ticks the agreement. It sets true rather than toggling, so opening
// the second document, or the same one again, never removes the tick.
void LoginPage::openDocument(bool protocol)
{
    tickAgreement(true);
    PageDialogOptions options;
    // A transparent barrier keeps the sign-in page behind the document from being dimmed.
    options.barrierColor = Qt::transparent;
    showPageDialog(this, trKey(protocol ? "aboutMsgOne" : "aboutMsgTwo"),
                   new Privacy(protocol ? PrivacyType::protocol : PrivacyType::privacy), options);
}
