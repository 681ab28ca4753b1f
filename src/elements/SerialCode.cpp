/*
 * Builds a settings panel for a serial number: counting direction, period, step and length, with a
 * preview of the resulting values. The panel keeps no copy of the settings: it reads them through
 * _read and alters them by handing a mutation to _edit. Each accepted change runs through
 * change(), which shows the settings afresh and then fires events for the rest of the program. The
 * one state it holds between edits is the start value from before the length was edited.
 */
#include "SerialCode.h"

#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/DesktopNumberPicker.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

// One line, cut with an ellipsis at whatever width the panel gives it.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The full text is kept beside the cut one, so that a wider label can show more of it again.
    void setFullText(const QString &text)
    {
        _full = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, std::max(0, contentsRect().width()))); }
    QString _full;
};

} // namespace

SerialCode::SerialCode(Read read, Edit edit, QWidget *parent)
    : QWidget(parent), _read(std::move(read)), _edit(std::move(edit))
{
    // Without a reader or a part the controls start from a default CustomData.
    const CustomData part = _read ? _read().value_or(CustomData()) : CustomData();
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    auto label = [this](const QString &key) {
        auto *l = new QLabel(I18n::tr(key), this);
        QFont f = l->font();
        f.setPixelSize(14);
        l->setFont(f);
        return l;
    };
    auto choice = [this](const QString &sign, const QString &key, int transType) {
        auto *button = new QToolButton(this);
        button->setText(sign + QStringLiteral("  ") + I18n::tr(key));
        button->setCheckable(true);
        button->setFixedHeight(50);
        button->setMinimumWidth(120);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this, [this, transType] { choose(transType); });
        return button;
    };
    _plus = choice(QStringLiteral("+"), QStringLiteral("templateEditOodChangePlus"), 1);
    _minus = choice(QStringLiteral("\u2212"), QStringLiteral("templateEditOodChangeMinus"), 0);

    auto picker = [this](int min, int max, int value, std::function<void(int)> onChanged) {
        DesktopNumberPicker::Options o;
        o.minValue = min;
        o.maxValue = max;
        o.value = value;
        o.width = 120;
        o.height = 30;
        o.handOffShortcuts = true;
        o.onlyInRange = true;
        o.onChanged = std::move(onChanged);
        return new DesktopNumberPicker(o, this);
    };
    // The pickers pass on nothing below 1; previewText relies on a period of at least 1 to
    // advance.
    _period = picker(1, kMaxPeriod, part.transPeriod, [this](int v) {
        if (v >= 1)
            change(Setting::period, [v](CustomData &p) { p.transPeriod = v; });
    });
    _step = picker(1, kMaxStep, int(part.transNum.value_or(1)), [this](int v) {
        if (v >= 1)
            change(Setting::step, [v](CustomData &p) { p.transNum = v; });
    });
    _length = picker(1, kMaxDigits, part.length.value_or(1), [this](int v) {
        if (v >= 1)
            change(Setting::length, [this, v](CustomData &p) {
                p.length = v;
                // Fits the start value held since the field got the focus, not the one already
                // cut. With start 0057, going to length 1 and then 3 in one edit gives 7 and then
                // 057; working from the cut value would give 007.
                p.content = fitToLength(_startWhileTyping.value_or(p.content), v);
            });
    });
    // The filter watches the focus of the length field, which marks where one edit begins and
    // ends.
    _length->controller()->installEventFilter(this);
    _preview = new ElidedLabel(this);
    _preview->setMaximumWidth(kPreviewWidth);
    _preview->setMinimumWidth(0);
    // Ignored keeps the long preview text from asking the layout for its own width; the label
    // takes what it gets and cuts the text to fit.
    _preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _preview->setStyleSheet(QStringLiteral("color: #8A8A8A; font-size: 13px; background: white;"
                                           " border-radius: 4px; padding: 4px;"));
    // Only possible here, after the buttons, pickers and preview exist, as show() writes to all of
    // them.
    show(part);
    // The hosts tell of a new start value, typed in their own field.
    _startChanges = EventBusExt::getDefault().listen<SetSnContentEvent>(
        this, [this](const SetSnContentEvent &) { refresh(); });

    auto *choices = new QHBoxLayout;
    choices->setSpacing(10);
    choices->addWidget(_plus);
    choices->addWidget(_minus);
    choices->addStretch(1);
    grid->addWidget(label(QStringLiteral("templateEditOodChangeType")), 0, 0, 1, 2);
    grid->addLayout(choices, 1, 0, 1, 2);
    grid->addWidget(label(QStringLiteral("intervalChange")), 2, 0);
    grid->addWidget(_period, 2, 1);
    grid->addWidget(label(QStringLiteral("templateEditOodChangeNum")), 3, 0);
    grid->addWidget(_step, 3, 1);
    grid->addWidget(label(QStringLiteral("templateEditOodLength")), 4, 0);
    grid->addWidget(_length, 4, 1);
    grid->addWidget(label(QStringLiteral("previewChange")), 5, 0, 1, 2);
    grid->addWidget(_preview, 6, 0, 1, 2);
    grid->setColumnStretch(2, 1);
}

bool SerialCode::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _length->controller()) {
        // Called only after the event type is known to be a focus change; the cast would be wrong
        // for other events.
        const auto reason = [event] { return static_cast<QFocusEvent *>(event)->reason(); };
        // Another window or the field's own menu leaves the edit going on.
        if (event->type() == QEvent::FocusIn && !_startWhileTyping && reason() != Qt::PopupFocusReason) {
            if (const std::optional<CustomData> part = _read ? _read() : std::nullopt)
                _startWhileTyping = part->content;
        } else if (event->type() == QEvent::FocusOut && reason() != Qt::ActiveWindowFocusReason
                   && reason() != Qt::PopupFocusReason) {
            // After the picker's own focus-loss step, which may still set the length held.
            QTimer::singleShot(0, this, [this] {
                // By now the focus may have come back, and then the same edit goes on with its
                // start value. With this as the timer's context, nothing runs once the panel is
                // destroyed.
                if (!_length->controller()->hasFocus())
                    _startWhileTyping.reset();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SerialCode::refresh()
{
    // With no part to read, the controls keep what they last showed.
    if (const std::optional<CustomData> part = _read ? _read() : std::nullopt)
        show(*part);
}

void SerialCode::show(const CustomData &part)
{
    // A part without a direction counts as plus, here and in choose(). setChecked does not emit
    // clicked, so showing a part never leads back into choose().
    const bool plus = part.transType.value_or(1) == 1;
    _plus->setChecked(plus);
    _minus->setChecked(!plus);
    // Every accepted edit comes back through here, so a picker already holding the value is left
    // alone and not rebuilt.
    const auto showValue = [](DesktopNumberPicker *picker, int value) {
        if (picker->value() != value)
            picker->rebuild(value);
    };
    showValue(_period, part.transPeriod);
    showValue(_step, int(part.transNum.value_or(1)));
    showValue(_length, part.length.value_or(1));
    static_cast<ElidedLabel *>(_preview)->setFullText(previewText(part));
}

void SerialCode::choose(int transType)
{
    const std::optional<CustomData> part = _read ? _read() : std::nullopt;
    // A tap on the choice already made changes nothing and tells no one.
    if (!part || (part->transType.value_or(1) == 1) == (transType == 1)) {
        // A checkable button flips itself before clicked is emitted, so a second tap has unchecked
        // it; this checks it again.
        refresh();
        return;
    }
    change(Setting::direction, [transType](CustomData &p) { p.transType = transType; });
    // The owner may have refused: the choices show the part as it is.
    refresh();
}

QString SerialCode::fitToLength(const QString &start, int length)
{
    // Keeps the last digits or pads with zeros in front: for length 3, 12345 becomes 345 and 7
    // becomes 007.
    if (start.size() > length)
        return start.right(length);
    return start.rightJustified(length, QLatin1Char('0'));
}

QString SerialCode::previewText(const CustomData &part)
{
    // A period of 0 would leave count at 0 and the loop below without an end.
    if (part.transPeriod < 1)
        return QStringLiteral("0,1,2,3,4,5,6,7,8,9,10,11,12,13");
    QString text;
    int count = 0;
    for (qint64 index = 0; count <= kPreviewEntries; ++index) {
        // Each value stands for a whole period: with period 3 the offsets are 0, 3, 6 and so on,
        // each text written three times. The last group is always written whole, so the text may
        // run past kPreviewEntries.
        const QString value = part.serialText(index * part.transPeriod);
        for (int i = 0; i < part.transPeriod; ++i)
            text += value + QLatin1Char(',');
        count += part.transPeriod;
    }
    return text;
}

void SerialCode::change(Setting setting, const std::function<void(CustomData &)> &mutation)
{
    // A refused edit ends here: no event is fired and the controls are not reset, which is why
    // choose() refreshes once more itself.
    if (!_edit || !_edit(setting, mutation))
        return;
    refresh();
    EventBus &bus = EventBusExt::getDefault();
    // A new length also rewrites the start value, so the element's content is announced as changed
    // along with the length.
    if (setting == Setting::length) {
        bus.fire(RefreshElementContentEvent{});
        bus.fire(SetSnContentLengthEvent{});
    } else {
        bus.fire(RefreshCanvasPageEvent{});
    }
}
