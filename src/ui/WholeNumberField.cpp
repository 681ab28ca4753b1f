#include "WholeNumberField.h"

#include "KeyboardState.h"
#include "Toast.h"
#include "model/I18n.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFocusEvent>
#include <QStyle>

#include <limits>

namespace {

// Digits past this many cannot be a number the fields take, and would not fit a qint64.
constexpr int kMostDigits = 18;
constexpr const char *kRefusedProperty = "wholeNumberRefused";

bool asciiDigits(const QString &text, qsizetype from)
{
    if (from >= text.size())
        return false;
    for (qsizetype i = from; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

// Whether more digits after v (at least 0) can bring it from below the minimum into the
// range: v followed by k digits lies from v * 10^k to v * 10^k + 10^k - 1.
bool digitsCanReach(qint64 v, qint64 minValue, qint64 maxValue)
{
    for (qint64 scale = 10; v <= maxValue / scale; scale *= 10) {
        if (v * scale + scale - 1 >= minValue)
            return true;
        if (scale > std::numeric_limits<qint64>::max() / 10)
            break;
    }
    return false;
}

} // namespace

namespace WholeNumber {

Judged judge(const QString &text, qint64 minValue, qint64 maxValue)
{
    using V = Verdict;
    if (text.isEmpty())
        return {V::unfinished};
    const bool negative = text.front() == QLatin1Char('-');
    if (negative && text.size() == 1)
        return {minValue < 0 ? V::unfinished : V::refused};
    if (!asciiDigits(text, negative ? 1 : 0) || text.size() - (negative ? 1 : 0) > kMostDigits)
        return {V::refused};
    const qint64 value = text.toLongLong();
    if (value >= minValue && value <= maxValue)
        return {V::number, value, true};
    if (value < minValue && !negative && digitsCanReach(value, minValue, maxValue))
        return {V::unfinished, value, true};
    return {V::refused, value, true};
}

Judged judgeDigits(const QString &text, int maxDigits)
{
    if (text.isEmpty())
        return {Verdict::unfinished};
    if (!asciiDigits(text, 0) || text.size() > maxDigits)
        return {Verdict::refused};
    return {Verdict::number, 0, false};
}

QString refusedLook()
{
    return QStringLiteral("QLineEdit[%1=\"true\"] { border: 1px solid #FFF56C6C; }").arg(QLatin1String(kRefusedProperty));
}

} // namespace WholeNumber

WholeNumberField::WholeNumberField(QLineEdit *field, qint64 minValue, qint64 maxValue, int maxDigits)
    : QObject(field), _field(field), _min(minValue), _max(maxValue), _maxDigits(maxDigits), _held(field->text())
{
    field->installEventFilter(this);
}

void WholeNumberField::setRange(qint64 minValue, qint64 maxValue)
{
    _min = minValue;
    _max = maxValue;
}

qint64 WholeNumberField::heldValue() const { return _held.toLongLong(); }

WholeNumber::Judged WholeNumberField::judge(const QString &text) const
{
    return _maxDigits > 0 ? WholeNumber::judgeDigits(text, _maxDigits) : WholeNumber::judge(text, _min, _max);
}

WholeNumber::Judged WholeNumberField::edited(const QString &text)
{
    const WholeNumber::Judged judged = judge(text);
    const bool refused = judged.verdict == WholeNumber::Verdict::refused;
    if (refused && !_refused)
        toast(rangeMessage());
    mark(refused);
    return judged;
}

std::optional<QString> WholeNumberField::editedToApply(const QString &text)
{
    switch (edited(text).verdict) {
    case WholeNumber::Verdict::number: return text;
    case WholeNumber::Verdict::refused: return _held;
    case WholeNumber::Verdict::unfinished: break;
    }
    return std::nullopt;
}

void WholeNumberField::restore()
{
    _field->setText(_held);
    _field->end(false);
    clearMark();
}

void WholeNumberField::clearMark() { mark(false); }

QString WholeNumberField::rangeMessage() const
{
    if (_maxDigits > 0)
        return I18n::tr(QStringLiteral("toastDigitsRange"), {QString::number(_maxDigits)});
    return I18n::tr(QStringLiteral("toastNumberRange"), {QString::number(_min), QString::number(_max)});
}

void WholeNumberField::mark(bool refused)
{
    if (_refused == refused)
        return;
    _refused = refused;
    _field->setProperty(kRefusedProperty, refused);
    _field->style()->unpolish(_field);
    _field->style()->polish(_field);
}

bool WholeNumberField::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a refused text leaves the field, as Enter does in every field of a number, and
    // goes no further: the window's default button (a new template, the settings' OK) would
    // otherwise go on with the number held before, as if it had been typed.
    if (watched == _field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const WholeNumber::Verdict verdict = judge(_field->text()).verdict;
            if (verdict == WholeNumber::Verdict::refused) {
                giveUpFocus(_field);
                return true;
            }
            // A number Enter took ends the edit even where the field keeps the focus: a refused
            // text typed next brings that number back, not the one held before it.
            if (verdict == WholeNumber::Verdict::number)
                _held = _field->text();
        }
    }
    // Back from another window or the field's own menu the edit goes on: what it held stays.
    if (watched == _field && event->type() == QEvent::FocusIn && !_refused) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            _held = _field->text();
    }
    return QObject::eventFilter(watched, event);
}
