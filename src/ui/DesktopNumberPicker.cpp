#include "DesktopNumberPicker.h"

#include "CommonWidgets.h"
#include "EditorShortcuts.h"
#include "KeyboardState.h"
#include "KitIcons.h"
#include "Toast.h"
#include "model/I18n.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace {
constexpr QRgb kArrowIcon = 0xDE000000; // black at 87 %
constexpr int kArrowRadius = 4;

QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, 1.0);
}

// A number left out of range is put back: the user hears why the field changed.
void tellOutOfRange() { toast(I18n::tr(QStringLiteral("toastOutOfRange"))); }

std::optional<double> parseDouble(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
} // namespace

PickerArrowButton::PickerArrowButton(bool up, QWidget *parent) : QAbstractButton(parent), _up(up)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PickerArrowButton::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    update();
}

QColor PickerArrowButton::background() const
{
    return _active ? QColor(Qt::white) : QColor::fromRgba(NumberPickerBase::kBorderColor);
}

void PickerArrowButton::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PickerArrowButton::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PickerArrowButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Rounded on the outer side only: top corners for the up button, bottom for the down one.
    QPainterPath path;
    const qreal k = kArrowRadius;
    if (_up) {
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + k);
        path.quadTo(r.topLeft(), QPointF(r.left() + k, r.top()));
        path.lineTo(r.right() - k, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + k));
        path.lineTo(r.right(), r.bottom());
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.left(), r.bottom() - k);
        path.quadTo(r.bottomLeft(), QPointF(r.left() + k, r.bottom()));
        path.lineTo(r.right() - k, r.bottom());
        path.quadTo(r.bottomRight(), QPointF(r.right(), r.bottom() - k));
        path.lineTo(r.right(), r.top());
    }
    path.closeSubpath();
    QColor fill = background();
    const QColor primary = ThemeModelColors::primary_blue_black;
    if (_active && isDown())
        fill = mix(Qt::white, primary, 0.22);
    else if (_active && _hovered)
        fill = mix(Qt::white, primary, 0.10);
    p.setBrush(fill);
    p.setPen(QPen(_active && (_hovered || isDown()) ? primary : QColor::fromRgba(NumberPickerBase::kBorderColor), 1));
    p.drawPath(path);
    const qreal s = qMin<qreal>(_iconSize, qMin(width(), height()));
    const QRectF icon(width() / 2.0 - s / 2, height() / 2.0 - s / 2, s, s);
    KitIcons::paintTriangle(p, icon, _up,
                            _active && (_hovered || isDown()) ? primary : QColor::fromRgba(kArrowIcon));
}

NumberPickerBase::NumberPickerBase(qreal width, qreal height, qreal arrowWidth,
                                   const KTextStyle &textStyle, bool handOffShortcuts, QWidget *parent)
    : QWidget(parent), _arrowWidth(arrowWidth), _textStyle(textStyle), _handOffShortcuts(handOffShortcuts)
{
    setFixedSize(qRound(width), qRound(height));
    _field = new QLineEdit(this);
    _field->setAlignment(Qt::AlignCenter);
    _field->setTextMargins(0, 0, 0, 0);
    _field->setAttribute(Qt::WA_Hover);
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->installEventFilter(this);
    _up = new PickerArrowButton(true, this);
    _down = new PickerArrowButton(false, this);
    connect(_up, &QAbstractButton::clicked, this, [this] { add(); });
    connect(_down, &QAbstractButton::clicked, this, [this] { minus(); });
    connect(_field, &QLineEdit::textEdited, this, &NumberPickerBase::edited);
    // Enter ends editing: the field gives up the focus, which runs the focus-loss step.
    connect(_field, &QLineEdit::returnPressed, this, [this] { giveUpFocus(_field); });
    applyLook();
    layoutChildren();
}

void NumberPickerBase::applyLook()
{
    const QString primary = ThemeModelColors::primary_blue_black.name(QColor::HexArgb);
    QColor hover = ThemeModelColors::primary_blue_black;
    hover.setAlphaF(0.55);
    _field->setFont(_textStyle.font());
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { background: #FFFFFF; color: %1; border: 1px solid #FFD5D5D5;"
                       " border-radius: 4px; padding: 0px; font-size: %2px;"
                       " selection-background-color: %3; selection-color: #FFFFFF; }"
                       "QLineEdit:hover { border-color: %4; }"
                       "QLineEdit:focus { border-color: %3; }")
            .arg(_textStyle.color.name(QColor::HexArgb))
            .arg(qRound(_textStyle.fontSize))
            .arg(primary, hover.name(QColor::HexArgb))
        + WholeNumber::refusedLook());
}

void NumberPickerBase::setReadOnlyLayer(bool readOnly, std::function<void()> onReadOnlyTap)
{
    _onReadOnlyTap = std::move(onReadOnlyTap);
    if (readOnly && !_readOnlyLayer) {
        _readOnlyLayer = new QWidget(this);
        _readOnlyLayer->setObjectName(QStringLiteral("readOnlyLayer"));
        _readOnlyLayer->setAttribute(Qt::WA_StyledBackground);
        _readOnlyLayer->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                                          .arg(QColor::fromRgba(DesktopDoubleNumberPicker::kReadOnlyLayerColor)
                                                   .name(QColor::HexArgb)));
        _readOnlyLayer->installEventFilter(this);
    } else if (!readOnly && _readOnlyLayer) {
        delete _readOnlyLayer;
        _readOnlyLayer = nullptr;
    }
    _field->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
    _up->setVisible(!readOnly);
    _down->setVisible(!readOnly);
    layoutChildren();
}

void NumberPickerBase::layoutChildren()
{
    const int w = width();
    const int h = height();
    const bool readOnly = _readOnlyLayer != nullptr;
    const int arrowW = readOnly ? DesktopDoubleNumberPicker::kReadOnlySpace : qRound(_arrowWidth);
    const int fieldW = qMax(1, w - kFieldGap - arrowW);
    _field->setGeometry(0, 0, fieldW, h);
    const int arrowH = qMax(1, h / 2 - 4);
    const int columnH = 2 * arrowH + kArrowGap;
    const int top = (h - columnH) / 2;
    const int left = fieldW + kFieldGap;
    _up->setGeometry(left, top, arrowW, arrowH);
    _down->setGeometry(left, top + arrowH + kArrowGap, arrowW, arrowH);
    _up->setIconSize(qMin(arrowW, arrowH));
    _down->setIconSize(qMin(arrowW, arrowH));
    if (_readOnlyLayer) {
        _readOnlyLayer->setGeometry(0, 0, qMax(0, w - DesktopDoubleNumberPicker::kReadOnlyUncovered), h);
        _readOnlyLayer->raise();
    }
}

void NumberPickerBase::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void NumberPickerBase::setFieldText(const QString &text)
{
    _field->setText(text);
    _field->setCursorPosition(text.size());
    _lastText = text;
}

void NumberPickerBase::edited(const QString &text)
{
    const std::optional<QString> filtered = filterEdit(_lastText, text);
    if (!filtered) {
        // Refused: the field keeps what it had, caret where it was before the edit.
        const int caret = qMax(0, _field->cursorPosition() - (text.size() - _lastText.size()));
        _field->setText(_lastText);
        _field->setCursorPosition(qMin(caret, _lastText.size()));
        return;
    }
    if (*filtered != text) {
        const int caret = qMax(0, _field->cursorPosition() - (text.size() - filtered->size()));
        _field->setText(*filtered);
        _field->setCursorPosition(qMin(caret, filtered->size()));
    }
    if (*filtered == _lastText)
        return;
    _lastText = *filtered;
    onTyped(*filtered);
    _lastText = _field->text();
}

bool NumberPickerBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _readOnlyLayer) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton && _readOnlyLayer->rect().contains(me->position().toPoint())
                && _onReadOnlyTap)
                _onReadOnlyTap();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (_handOffShortcuts) {
                QTimer::singleShot(kHandOffDelayMs, this, [this] {
                    setEditorShortcutsEnabled(false);
                    _pressedMark = true;
                    QTimer::singleShot(kPressedWindowMs, this, [this] {
                        _pressedMark = false;
                        _field->setFocus(Qt::OtherFocusReason);
                    });
                });
            }
            break;
        case QEvent::MouseButtonRelease:
            // A tap selects the whole text, after the field has placed its caret.
            QTimer::singleShot(0, _field, [f = _field] { selectAll(f); });
            break;
        case QEvent::FocusOut:
            // Switching to another window or opening the field's own menu keeps the field
            // focused in its window: nothing is clamped and the shortcuts stay off, so keys
            // typed on return still reach the field and not the canvas.
            if (const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
                reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                onFocusLost();
                if (_handOffShortcuts && !_pressedMark)
                    setEditorShortcutsEnabled(true);
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

DesktopNumberPicker::DesktopNumberPicker(Options options, QWidget *parent)
    : NumberPickerBase(options.width, options.height, options.arrowWidth, options.textStyle,
                       options.handOffShortcuts, parent),
      _options(std::move(options))
{
    _entry = new WholeNumberField(controller(), _options.minValue, _options.maxValue);
    rebuild(_options.value, _options.minValue, _options.maxValue);
}

void DesktopNumberPicker::rebuild(int value) { rebuild(value, _options.minValue, _options.maxValue); }

void DesktopNumberPicker::rebuild(int value, int minValue, int maxValue)
{
    // A field being typed into keeps its text when it is given the number it reported, or
    // held while it shows a refused text: what is typed next goes on from what was typed.
    const bool typing = controller()->hasFocus() && value == _value && minValue == _minValue && maxValue == _maxValue;
    _options.value = value;
    _options.minValue = minValue;
    _options.maxValue = maxValue;
    _value = value;
    _maxValue = maxValue;
    _minValue = minValue;
    _step = 1;
    _entry->setRange(minValue, maxValue);
    applyLook();
    if (!typing) {
        setFieldText(QString::number(_value));
        _entry->clearMark();
        if (!controller()->hasFocus())
            _entry->hold(QString::number(_value));
    }
    refreshArrows();
}

bool DesktopNumberPicker::canDoAction(DoAction action) const
{
    if (action == DoAction::ADD)
        return _value + _step <= _maxValue;
    return _value - _step >= _minValue;
}

void DesktopNumberPicker::refreshArrows()
{
    upButton()->setActive(_value < _maxValue);
    downButton()->setActive(_minValue < _value);
}

void DesktopNumberPicker::add() { step(_step); }
void DesktopNumberPicker::minus() { step(-_step); }

void DesktopNumberPicker::step(int delta)
{
    if (!canDoAction(delta > 0 ? DoAction::ADD : DoAction::MINUS))
        return;
    if (_options.syncFromText) {
        const WholeNumber::Judged typed = _entry->judge(controller()->text());
        if (typed.hasValue && typed.verdict != WholeNumber::Verdict::refused)
            _value = int(typed.value);
    }
    // A number typed beyond the limits must not step further out of range.
    _value = qBound(_minValue, _value + delta, _maxValue);
    setFieldText(QString::number(_value));
    _entry->clearMark();
    // An arrow's number is a whole edit: a refusal typed after it goes back to it.
    _entry->hold(QString::number(_value));
    refreshArrows();
    report(_value);
}

void DesktopNumberPicker::report(int value)
{
    if (_options.onChanged)
        _options.onChanged(value);
}

std::optional<QString> DesktopNumberPicker::filterEdit(const QString &, const QString &edited) const
{
    // Nothing typed or pasted is dropped or cut: a character the field cannot take would
    // leave a number the user never typed (1.5 as 15, 2500 as 250). The rule judges it.
    return edited;
}

void DesktopNumberPicker::onTyped(const QString &text)
{
    const WholeNumber::Judged typed = _entry->edited(text);
    switch (typed.verdict) {
    case WholeNumber::Verdict::number:
        if (int(typed.value) != _value) {
            _value = int(typed.value);
            report(_value);
        }
        // Leading zeros go.
        setFieldText(QString::number(_value));
        break;
    case WholeNumber::Verdict::unfinished:
        // A page hears of a number below the minimum and refuses it itself; a panel applies
        // nothing yet (1 on the way to 15).
        if (typed.hasValue && !_options.onlyInRange) {
            _value = int(typed.value);
            report(_value);
        }
        break;
    case WholeNumber::Verdict::refused:
        // The number held before the edit comes back; the text stays as typed, marked.
        if (const int held = int(_entry->heldValue()); held != _value) {
            _value = held;
            report(_value);
        }
        break;
    }
    refreshArrows();
}

void DesktopNumberPicker::onFocusLost()
{
    const WholeNumber::Judged typed = _entry->judge(controller()->text());
    const bool kept = typed.verdict == WholeNumber::Verdict::number
        || (typed.verdict == WholeNumber::Verdict::unfinished && typed.hasValue && !_options.onlyInRange);
    if (!kept) {
        // Nothing the field takes was left in it (a refused text, an emptied field, a lone
        // minus, a panel's number below the minimum): it shows again the number it held.
        if (typed.hasValue && typed.verdict == WholeNumber::Verdict::unfinished)
            toast(_entry->rangeMessage());
        if (const int held = int(_entry->heldValue()); held != _value) {
            _value = held;
            report(_value);
        }
        setFieldText(QString::number(_value));
        refreshArrows();
    }
    // A number below the minimum otherwise stays as typed: the caller heard of it and
    // refuses it with its own message.
    _entry->clearMark();
    _entry->hold(controller()->text());
}

// ---------------------------------------------------------------------------------------

DesktopDoubleNumberPicker::DesktopDoubleNumberPicker(Options options, QWidget *parent)
    : NumberPickerBase(kWidth, kHeight, kArrowWidth, options.textStyle, true, parent),
      _options(std::move(options))
{
    rebuild(_options.value, _options.minValue, _options.readOnly);
}

QString DesktopDoubleNumberPicker::text(double value)
{
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (s.contains(QLatin1Char('e')))
        s = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')))
        s += QStringLiteral(".0");
    return s;
}

double DesktopDoubleNumberPicker::roundToTenth(double c)
{
    const double scaled = c > 0 ? std::trunc(c * 10 + 0.5) : std::trunc(c * 10 - 0.5);
    return scaled / 10;
}

void DesktopDoubleNumberPicker::rebuild(double value) { rebuild(value, _options.minValue, _options.readOnly); }

void DesktopDoubleNumberPicker::rebuild(double value, double minValue, bool readOnly)
{
    _options.value = value;
    _options.minValue = minValue;
    _options.readOnly = readOnly;
    _value = value;
    _minValue = minValue;
    applyLook();
    setReadOnlyLayer(readOnly, _options.onReadOnlyTap);
    setFieldText(text(_value));
    refreshArrows();
}

bool DesktopDoubleNumberPicker::canDoAction(DoAction action) const
{
    if (action == DoAction::ADD)
        return _value + kStep <= kMaxValue;
    return _value - kStep >= _minValue;
}

void DesktopDoubleNumberPicker::refreshArrows()
{
    upButton()->setActive(_value < kMaxValue);
    downButton()->setActive(_value > _minValue);
}

void DesktopDoubleNumberPicker::add() { step(kStep); }
void DesktopDoubleNumberPicker::minus() { step(-kStep); }

void DesktopDoubleNumberPicker::step(double delta)
{
    if (_options.readOnly || !canDoAction(delta > 0 ? DoAction::ADD : DoAction::MINUS))
        return;
    if (const std::optional<double> typed = parseDouble(controller()->text()))
        _value = *typed;
    _value = qBound(_minValue, roundToTenth(_value + delta), kMaxValue);
    setFieldText(text(_value));
    refreshArrows();
    report(_value);
}

void DesktopDoubleNumberPicker::report(double value)
{
    if (_options.onChanged)
        _options.onChanged(value);
}

std::optional<QString> DesktopDoubleNumberPicker::filterEdit(const QString &oldText, const QString &typed) const
{
    // Where the decimal separator is a comma, that is the key a user presses for the point.
    const QString edited = QString(typed).replace(QLatin1Char(','), QLatin1Char('.'));
    if (edited.count(QLatin1Char('.')) > 1)
        return std::nullopt;
    if (const qsizetype point = edited.indexOf(QLatin1Char('.')); point >= 0 && edited.size() - point - 1 > 1)
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^(-)?([0-9.]+)?$"));
    QString out = pattern.match(edited).hasMatch() ? edited : QString();
    if (out.size() > kMaxLength) {
        if (oldText.size() >= kMaxLength)
            return std::nullopt;
        out.truncate(kMaxLength);
    }
    return out;
}

void DesktopDoubleNumberPicker::onTyped(const QString &typedText)
{
    if (typedText.isEmpty())
        return;
    QString work = typedText;
    if (const std::optional<double> v = parseDouble(work); v && *v > kMaxValue)
        work = text(kMaxValue);
    // Whole numbers (5, or 5 and a point) take effect at focus loss or once a decimal follows.
    const QStringList parts = work.split(QLatin1Char('.'));
    if (parts.size() != 2 || parts.at(1).isEmpty()) {
        if (work != typedText)
            setFieldText(work);
        return;
    }
    const std::optional<double> typed = parseDouble(work);
    if (!typed)
        return;
    if (*typed < _minValue) {
        // Not a value yet; focus loss brings it up to the minimum.
        if (work != typedText)
            setFieldText(work);
        return;
    }
    if (*typed <= kMaxValue && *typed != _value) {
        _value = *typed;
        report(_value);
    }
    setFieldText(text(_value));
    refreshArrows();
}

void DesktopDoubleNumberPicker::onFocusLost()
{
    if (_options.readOnly)
        return;
    const std::optional<double> typed = parseDouble(controller()->text());
    if (!typed || *typed < _minValue) {
        // Every use applies its number at once: an emptied field or a number below the
        // minimum applies nothing and the field shows again the number that holds, rather
        // than the minimum stored in its place.
        if (typed)
            tellOutOfRange();
        setFieldText(text(_value));
        refreshArrows();
    } else if (*typed > kMaxValue) {
        setFieldText(text(kMaxValue));
        report(kMaxValue);
    } else {
        report(*typed);
    }
}
