#include "UndoWidget.h"

#include "model/I18n.h"
#include "model/events/Events.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr QRgb kEnabledColor = 0xFF1A1A1A;
constexpr QRgb kDisabledColor = 0xFFB2B2B2;
constexpr QRgb kHoverColor = 0x1F000000;

QString shortcutHint(const QString &key)
{
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘  ") + key;
#else
    return QStringLiteral("Ctrl  ") + key;
#endif
}

// An arrow picture over its label, like the other toolbar buttons.
class HistoryButton : public QAbstractButton {
public:
    HistoryButton(bool redo, QWidget *parent) : QAbstractButton(parent), _redo(redo)
    {
        setText(I18n::tr(redo ? QStringLiteral("redo") : QStringLiteral("undo")));
        setToolTip(shortcutHint(redo ? QStringLiteral("Y") : QStringLiteral("Z")));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override
    {
        // Measured in the font the label is drawn in, so that no language's label is cut.
        const int textWidth = QFontMetrics(labelFont()).horizontalAdvance(text());
        return {std::max(44, textWidth + 8), 52};
    }
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(14);
        return f;
    }
    // The picture shown now: black when a step is possible, white when not.
    QString pictureName() const
    {
        return QStringLiteral(":/images/ico_custom_%1_%2.png")
            .arg(_redo ? QStringLiteral("forward") : QStringLiteral("retreat"),
                 isEnabled() ? QStringLiteral("black") : QStringLiteral("white"));
    }
    QColor labelColour() const { return QColor::fromRgba(isEnabled() ? kEnabledColor : kDisabledColor); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box(width() / 2.0 - 15, 2, 30, 30);
        if (isEnabled() && underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kHoverColor));
            p.drawRoundedRect(box, 6, 6);
        }
        const QPixmap picture(pictureName());
        p.drawPixmap(box, picture, QRectF(picture.rect()));
        p.setPen(labelColour());
        p.setFont(labelFont());
        p.drawText(QRectF(0, 34, width(), 18), Qt::AlignCenter, text());
    }

private:
    bool _redo;
};

} // namespace

UndoWidget::UndoWidget(ActionStack *stack, qint64 templateId, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), _stack(stack), _onChanged(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    _undo = new HistoryButton(false, this);
    _redo = new HistoryButton(true, this);
    row->addWidget(_undo);
    row->addWidget(_redo);
    // A step that did not succeed changed nothing to rebuild for.
    connect(_undo, &QAbstractButton::clicked, this, [this] {
        if (_beforeStep)
            _beforeStep();
        if (!_stack || !_stack->canUndo())
            return;
        const std::optional<ActionResult> result = _stack->undoAction();
        refresh();
        if (result && result->success && _onChanged)
            _onChanged();
    });
    connect(_redo, &QAbstractButton::clicked, this, [this] {
        if (_beforeStep)
            _beforeStep();
        if (!_stack || !_stack->canDo())
            return;
        const std::optional<ActionResult> result = _stack->doAction();
        refresh();
        if (result && result->success && _onChanged)
            _onChanged();
    });
    _events = EventBusExt::getDefault().listenTemplate<ChangeUndoWidgetMenuEvent>(
        this, templateId, [this](const ChangeUndoWidgetMenuEvent &) { refresh(); });
    refresh();
}

void UndoWidget::setGap(int gap)
{
    if (auto *row = static_cast<QHBoxLayout *>(layout()); row->spacing() != gap) {
        row->setSpacing(gap);
        updateGeometry();
    }
}

void UndoWidget::refresh()
{
    _undo->setEnabled(_stack && _stack->canUndo());
    _redo->setEnabled(_stack && _stack->canDo());
    update();
}
