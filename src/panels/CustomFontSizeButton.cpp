#include "CustomFontSizeButton.h"

#include "ui/DropDownButton.h"
#include "ui/EditorShortcuts.h"
#include "ui/KeyboardState.h"
#include "ui/Toast.h"
#include "ui/WholeNumberField.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

namespace {

struct Preset {
    int value;
    const char *points;
    const char *chinese;
};

constexpr Preset kPresets[] = {
    {14, "14 (5 pt)", "14 (八号)"},     {16, "16 (5.5 pt)", "16 (七号)"},   {18, "18 (6.5 pt)", "18 (小六号)"},
    {20, "20 (7.5 pt)", "20 (六号)"},   {25, "25 (9 pt)", "25 (小五号)"},   {30, "30 (10.5 pt)", "30 (五号)"},
    {34, "34 (12 pt)", "34 (小四号)"},  {40, "40 (14 pt)", "40 (四号)"},    {42, "42 (15 pt)", "42 (小三号)"},
    {45, "45 (16 pt)", "45 (三号)"},    {51, "51 (18 pt)", "51 (小二号)"},  {62, "62 (22 pt)", "62 (二号)"},
    {68, "68 (24 pt)", "68 (小一)"},    {73, "73 (26 pt)", "73 (一号)"},    {102, "102 (36 pt)", "102 (小初)"},
    {119, "119 (42 pt)", "119 (初号)"}, {152, "152 (54 pt)", "152 (特号)"}, {177, "177 (63 pt)", "177 (大特号)"},
    {203, "203 (72 pt)", "203 (72)"},
};

QWidget *rowView(const QString &label)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(12, 6, 12, 6);
    auto *text = new QLabel(label, w);
    QFont f = text->font();
    f.setPixelSize(14);
    text->setFont(f);
    row->addWidget(text);
    return w;
}

} // namespace

QList<ValuePair<int>> CustomFontSizeButton::presets(bool chinese)
{
    QList<ValuePair<int>> out;
    for (const Preset &p : kPresets)
        out.append({QString::fromUtf8(chinese ? p.chinese : p.points), p.value});
    return out;
}

bool CustomFontSizeButton::chineseInterface() { return QLocale().name().startsWith(QLatin1String("zh")); }

int CustomFontSizeButton::presetIndex(int value)
{
    for (int i = 0; i < int(std::size(kPresets)); ++i)
        if (kPresets[i].value == value)
            return i;
    return -1;
}

CustomFontSizeButton::CustomFontSizeButton(int value, std::function<void(int)> onChanged,
                                           std::function<void(const ValuePair<int> &)> onSelect, qreal width,
                                           bool mixedValue, QWidget *parent)
    : QWidget(parent), _value(value), _mixed(mixedValue), _width(width), _onChanged(std::move(onChanged)),
      _onSelect(std::move(onSelect))
{
    setFixedSize(int(width), kHeight);
    // The list opens from the whole field; the text box lies over its left part, so that
    // typing goes to the box and a press on the arrow opens the list.
    DropDownFaceOptions face;
    face.height = kHeight;
    face.width = width;
    auto *framed = buildDropDownCustomButton(new QWidget, face);
    _rows = presets(chineseInterface());
    QList<DropDownButton::Item> items;
    for (const ValuePair<int> &row : _rows)
        items.append({[label = row.key] { return rowView(label); }, true});
    const qreal menuWidth = width > kWideFieldFrom ? width : kNarrowMenuWidth;
    _dropDown = new DropDownButton(framed, menuWidth, items,
                                   [this](int i) {
                                       if (_onSelect && i >= 0 && i < _rows.size())
                                           _onSelect(_rows[i]);
                                   },
                                   presetIndex(value), this);
    _dropDown->setGeometry(0, 0, int(width), kHeight);
    _field = new QLineEdit(this);
    _field->setGeometry(1, 1, int(width) - kArrowRoom, kHeight - 2);
    _field->setAlignment(Qt::AlignCenter);
    _field->setFrame(false);
    _field->setInputMethodHints(Qt::ImhDigitsOnly);
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #1A1A1A; font-size: 14px; }")
                          + WholeNumber::refusedLook());
    _entry = new WholeNumberField(_field, kMinValue, kMaxValue);
    _field->installEventFilter(this);
    _field->raise();
    connect(_field, &QLineEdit::textEdited, this, &CustomFontSizeButton::typed);
    connect(_field, &QLineEdit::returnPressed, this, [this] { giveUpFocus(_field); });
    setValue(value, mixedValue);
}

CustomFontSizeButton::~CustomFontSizeButton()
{
    if (_field->hasFocus() && !editorShortcutsEnabled)
        setEditorShortcutsEnabled(true);
}

void CustomFontSizeButton::setValue(int value, bool mixedValue)
{
    // A field being typed into keeps its text when given the size it reported or held: what
    // is typed next goes on from what was typed.
    const bool typing = _field->hasFocus() && value == _value && mixedValue == _mixed;
    _value = value;
    _mixed = mixedValue;
    const QString text = mixedValue ? QString() : QString::number(value);
    if (!typing && _field->text() != text) {
        _field->setText(text);
        _field->end(false);
    }
    if (!_field->hasFocus())
        _entry->hold(text);
    _dropDown->setCurrentIndex(presetIndex(value));
}

void CustomFontSizeButton::typed(const QString &text)
{
    const WholeNumber::Judged size = _entry->edited(text);
    if (size.verdict == WholeNumber::Verdict::number) {
        _value = int(size.value);
        if (_onChanged)
            _onChanged(_value);
        // Leading zeros go.
        if (_field->text() != QString::number(_value)) {
            _field->setText(QString::number(_value));
            _field->end(false);
        }
    } else if (size.verdict == WholeNumber::Verdict::refused && !_entry->held().isEmpty()) {
        // The size held before the edit comes back; the text stays as typed, marked.
        if (const int held = int(_entry->heldValue()); held != _value) {
            _value = held;
            if (_onChanged)
                _onChanged(held);
        }
    }
    // An emptied field, or 0 or 1 on the way to a size, is not reported.
}

void CustomFontSizeButton::leave()
{
    const WholeNumber::Judged size = _entry->judge(_field->text());
    if (size.verdict != WholeNumber::Verdict::number) {
        // Nothing the field takes was left in it: it shows the size it held (none for mixed
        // sizes), and a size below the least says why.
        if (size.verdict == WholeNumber::Verdict::unfinished && size.hasValue)
            toast(_entry->rangeMessage());
        const QString held = _entry->held();
        if (!held.isEmpty() && int(_entry->heldValue()) != _value) {
            _value = int(_entry->heldValue());
            if (_onChanged)
                _onChanged(_value);
        }
        _field->setText(held);
    }
    _entry->clearMark();
    _entry->hold(_field->text());
    if (!_isRefocusing)
        setEditorShortcutsEnabled(true);
}

bool CustomFontSizeButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _field) {
        if (event->type() == QEvent::MouseButtonPress) {
            QTimer::singleShot(kShortcutsOffDelayMs, this, [this] {
                setEditorShortcutsEnabled(false);
                _isRefocusing = true;
                QTimer::singleShot(kRefocusDelayMs, this, [this] {
                    _isRefocusing = false;
                    _field->setFocus(Qt::OtherFocusReason);
                });
            });
        } else if (event->type() == QEvent::FocusIn) {
            QTimer::singleShot(0, _field, [this] { _field->selectAll(); });
            setEditorShortcutsEnabled(false);
        } else if (event->type() == QEvent::FocusOut) {
            leave();
        }
    }
    return QWidget::eventFilter(watched, event);
}
