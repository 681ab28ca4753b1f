/*
 * Supplies the building blocks of the account forms: input checks, framed input fields, a code
 * button with a countdown, text links, a submit button and an illustration. The code and password
 * fields build on the plain field, giving it an icon, a hint and input rules and adding a trailing
 * widget. Fields and links keep their translation key, so that a language change can set their
 * text again. The countdown runs on a one-second timer once startCountdown is called.
 */
#include "AccountForm.h"

#include "AccountIcons.h"
#include "LoginManager.h"

#include "model/I18n.h"
#include "ui/ThemeModelColors.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace {
constexpr int kFieldHeight = 44;
const QColor kIdleIcon(0x99, 0x99, 0x99);
} // namespace

// Searches the widget's own window first, so that its manager wins over those of other windows,
// then every top-level window. Returns null when none holds a manager, so callers must check.
LoginManager *loginManagerOf(const QWidget *from)
{
    if (from)
        if (auto *manager = from->window()->findChild<LoginManager *>())
            return manager;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *manager = top->findChild<LoginManager *>())
            return manager;
    return nullptr;
}

bool AccountPatterns::isMobile(const QString &account)
{
    // Eleven digits starting with 13 to 19: 13000000000 passes, 12000000000 fails at its second
    // digit. Only a trimmed copy is tested; the caller's text keeps its blanks.
    static const QRegularExpression pattern(
        QStringLiteral("^((13[0-9])|(14[0-9])|(15[0-9])|(16[0-9])|(17[0-9])|(18[0-9])|(19[0-9]))\\d{8}$"));
    return pattern.match(account.trimmed()).hasMatch();
}

bool AccountPatterns::isEmail(const QString &account)
{
    // Each separator must stand between word characters, so a doubled or trailing dot fails, and
    // the part after the @ needs at least one dot.
    static const QRegularExpression pattern(QStringLiteral("^\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*$"));
    return pattern.match(account.trimmed()).hasMatch();
}

// Returns a translation key, not a text to show; an empty string means the account is accepted.
QString AccountPatterns::accountError(const QString &account, bool emailMode)
{
    if (emailMode)
        return isEmail(account) ? QString() : QStringLiteral("toastFeedbackEmail");
    return isMobile(account) ? QString() : QStringLiteral("toastFeedbackPhone");
}

// Going through UTF-8 keeps characters beyond Latin-1; "abc" becomes "YWJj".
QString AccountPatterns::encode(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

QString AccountPatterns::passwordCharacters(const QString &text)
{
    QString out;
    // Spelled-out ranges keep ASCII alone, where QChar's own letter test would also let accented
    // letters through: "a-1é" becomes "a1".
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
    return out;
}

AccountField::AccountField(const QString &icon, const QString &hintKey, QWidget *parent)
    : QWidget(parent), _hintKey(hintKey)
{
    setFixedHeight(kFieldHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    _icon = new AccountPicture(icon, QSize(20, 20), kIdleIcon, this);
    _edit = new QLineEdit(this);
    _edit->setFrame(false);
    _edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; font-size: 15px; }"));
    _edit->setPlaceholderText(I18n::tr(hintKey));
    // Focus events go to the line edit, not to this widget, so the frame and icon learn of them
    // through the filter.
    _edit->installEventFilter(this);
    row->addWidget(_icon);
    row->addWidget(_edit, 1);
}

void AccountField::setIcon(const QString &icon) { _icon->setName(icon); }

void AccountField::setHintKey(const QString &key)
{
    _hintKey = key;
    _edit->setPlaceholderText(I18n::tr(key));
}

// The cast relies on the constructor having installed a QHBoxLayout. The layout puts the widget at
// the right end and makes it a child of this field.
void AccountField::setTrailing(QWidget *widget) { static_cast<QHBoxLayout *>(layout())->addWidget(widget); }

void AccountField::setDigitsOnly(bool digitsOnly, int maxLength)
{
    static const QRegularExpression digits(QStringLiteral("\\d*"));
    if (digitsOnly) {
        // An existing validator is kept, so repeated calls do not pile up new ones on the edit.
        if (!_edit->validator())
            _edit->setValidator(new QRegularExpressionValidator(digits, _edit));
        // Text typed in another mode that is no longer allowed goes.
        QString kept;
        for (const QChar c : _edit->text())
            if (c.isDigit())
                kept += c;
        // Setting the text moves the cursor and signals a change, so it is done only when
        // something was dropped.
        if (kept != _edit->text())
            _edit->setText(kept);
    } else if (_edit->validator()) {
        // The validator is detached before it is deleted, so the edit never points at a deleted
        // object.
        const QValidator *old = _edit->validator();
        _edit->setValidator(nullptr);
        delete old;
    }
    // Comes after the filtering because a shorter limit cuts the text: with a limit of 4, "a1234"
    // keeps "1234", where cutting first would leave only "123".
    _edit->setMaxLength(maxLength);
}

bool AccountField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _icon->setColor(event->type() == QEvent::FocusIn ? ThemeModelColors::primary_blue_black : kIdleIcon);
        // The frame's colour depends on the focus too. The repaint is only queued, so it runs
        // after the edit has handled the event.
        update();
    }
    // The event is passed on rather than consumed; the edit still needs it to show its cursor.
    return QWidget::eventFilter(watched, event);
}

void AccountField::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_edit->hasFocus() ? ThemeModelColors::primary_blue_black : QColor(0xDD, 0xDD, 0xDD), 1));
    p.setBrush(Qt::white);
    // A pen 1 wide is centred on its path, so the inset of half a pixel keeps the whole line
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

void AccountField::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        _edit->setPlaceholderText(I18n::tr(_hintKey));
    QWidget::changeEvent(event);
}

CodeField::CodeField(QWidget *parent)
    : AccountField(QStringLiteral("ic_lock"), QStringLiteral("userLoginCodeHint"), parent)
{
    edit()->setObjectName(QStringLiteral("code"));
    setDigitsOnly(true, kDigits);
    _button = new VerifyCodeButton(this);
    setTrailing(_button);
}

PasswordField::PasswordField(QWidget *parent)
    : AccountField(QStringLiteral("ic_lock"), QStringLiteral("userLoginPasswordHint"), parent)
{
    edit()->setObjectName(QStringLiteral("password"));
    edit()->setEchoMode(QLineEdit::Password);
    _eye = new AccountPicture(QStringLiteral("ic_eye_off"), QSize(20, 20), kIdleIcon, this);
    _eye->setObjectName(QStringLiteral("passwordEye"));
    _eye->setCursor(Qt::PointingHandCursor);
    setTrailing(_eye);
    // The signal follows the change and comes only from a click on the eye; setPasswordVisible
    // called from elsewhere does not emit it.
    connect(_eye, &AccountPicture::clicked, this, [this] {
        setPasswordVisible(!passwordVisible());
        emit visibilityToggled(passwordVisible());
    });
    // textEdited fires for the user's edits only, so the setText below does not call this handler
    // again, and text set by code is not filtered.
    connect(edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString kept = AccountPatterns::passwordCharacters(text);
        if (kept != text) {
            // Steps back by the number of characters dropped, as setText moves the cursor to the
            // end: "-" typed after the "a" of "ab" leaves the cursor at 2, and one dropped brings
            // it back to 1.
            const int cursor = std::max(0, edit()->cursorPosition() - int(text.size() - kept.size()));
            edit()->setText(kept);
            edit()->setCursorPosition(cursor);
        }
    });
}

// The echo mode is the only record of the state, so nothing else has to be kept in step.
bool PasswordField::passwordVisible() const { return edit()->echoMode() == QLineEdit::Normal; }

void PasswordField::setPasswordVisible(bool visible)
{
    edit()->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    _eye->setName(visible ? QStringLiteral("ic_eye") : QStringLiteral("ic_eye_off"));
}

VerifyCodeButton::VerifyCodeButton(QWidget *parent) : QPushButton(parent), _timer(new QTimer(this))
{
    setObjectName(QStringLiteral("getCode"));
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    setMinimumWidth(90);
    _timer->setInterval(1000);
    connect(_timer, &QTimer::timeout, this, &VerifyCodeButton::tick);
    showText();
}

// Called during a running countdown, it starts again from the full count, since starting an active
// QTimer restarts it. The grey style set here lasts until showText runs with _accepting true.
void VerifyCodeButton::startCountdown()
{
    _accepting = false;
    _countdown = kCountdownSeconds;
    _timer->start();
    setStyleSheet(QStringLiteral("QPushButton { color: #AAAAAA; border: none; font-size: 14px; }"));
}

void VerifyCodeButton::tick()
{
    --_countdown;
    // At a count of 1 the tick reaches 0: the timer stops, the button accepts again, and _again
    // switches the label to its repeat wording from now on.
    if (_countdown <= 0) {
        _timer->stop();
        _accepting = true;
        _again = true;
        _countdown = kCountdownSeconds;
    }
    showText();
}

void VerifyCodeButton::showText()
{
    if (_accepting) {
        setText(I18n::tr(_again ? QStringLiteral("userGetCodeAgain") : QStringLiteral("userGetCode")));
        setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 14px; }")
                          .arg(ThemeModelColors::primary_blue_black.name()));
    } else {
        setText(QString::number(_countdown) + QLatin1Char('s'));
    }
}

void VerifyCodeButton::changeEvent(QEvent *event)
{
    // During the countdown the label is a number with "s", which needs no translation.
    if (event->type() == QEvent::LanguageChange && _accepting)
        showText();
    QPushButton::changeEvent(event);
}

AccountLink::AccountLink(const QString &key, QWidget *parent) : QPushButton(parent), _key(key)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 14px; padding: 0; }")
                      .arg(ThemeModelColors::primary_blue_black.name()));
    setText(I18n::tr(key));
}

void AccountLink::setKey(const QString &key)
{
    // The key is stored as well as shown, or the next language change would bring the old text
    // back.
    _key = key;
    setText(I18n::tr(key));
}

void AccountLink::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setText(I18n::tr(_key));
    QPushButton::changeEvent(event);
}

// The text is translated once and the key is not kept, so whoever holds the button sets its text
// after a language change. Every button made here has the object name "submit".
QPushButton *accountButton(const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(I18n::tr(key), parent);
    button->setObjectName(QStringLiteral("submit"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(44);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                         "border-radius: 6px; font-size: 16px; }")
                              .arg(ThemeModelColors::primary_blue_black.name()));
    return button;
}

void LoginIllustration::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor ground = ThemeModelColors::primary_blue_black;
    // 24 of 255 is about 9 percent opacity, a faint tint of the colour the icon is drawn in.
    ground.setAlpha(24);
    p.fillRect(rect(), ground);
    // The icon takes 60 percent of the shorter side, centred: in 400 by 300 it is 180 wide, at 110
    // from the left and 60 from the top.
    const qreal side = std::min(width(), height()) * 0.6;
    AccountIcons::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), QStringLiteral("ic_login"),
                        ThemeModelColors::primary_blue_black);
}
