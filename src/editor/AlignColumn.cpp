/*
 * Builds a column of icon buttons from a list of tools, each with its own condition and press
 * callback. refresh() asks the conditions and hands each button its icon, state and tooltip;
 * nothing here calls it after construction, so the owner must do so when a condition may have
 * changed. _buttons runs parallel to _tools by index, which the lookups and the layout rely on.
 * Layout also records where the dividers go, and paintEvent() draws them from there.
 */
#include "AlignColumn.h"

#include "EditorIcons.h"

#include "model/I18n.h"

#include <QPainter>

namespace {

constexpr QRgb kRuleColor = 0xFFE5E5E5;
constexpr int kTopInset = 16;

class ToolIcon : public QPushButton {
public:
    explicit ToolIcon(QWidget *parent) : QPushButton(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setFlat(true);
        setAttribute(Qt::WA_Hover);
    }
    // Takes over the state for the next paint. The name hides QWidget::show() for calls made
    // through a ToolIcon.
    void show(const QString &icon, bool active, const QString &tip)
    {
        _icon = icon;
        _active = active;
        setToolTip(active ? tip : QString());
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QString icon() const { return _icon; }
    bool active() const { return _active; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double s = AlignColumn::kButtonHeight;
        EditorIcons::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), _icon,
                           EditorIcons::colorOf(_icon));
    }

private:
    QString _icon;
    bool _active = false;
};

// Puts "_w" before a ".png" ending and otherwise at the end: "a.png" becomes "a_w.png" and "a"
// becomes "a_w".
QString idleIcon(const QString &icon)
{
    QString name = icon;
    if (name.endsWith(QLatin1String(".png")))
        name.insert(name.size() - 4, QStringLiteral("_w"));
    else
        name += QStringLiteral("_w");
    return name;
}

} // namespace

AlignColumn::AlignColumn(std::vector<Tool> tools, QWidget *parent) : QWidget(parent), _tools(std::move(tools))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    for (const Tool &tool : _tools) {
        auto *b = new ToolIcon(this);
        b->setObjectName(QStringLiteral("align_") + tool.key);
        // The callback is copied into the connection; a tool without one ignores the click.
        connect(b, &QPushButton::clicked, this, [press = tool.press] {
            if (press)
                press();
        });
        _buttons.push_back(b);
    }
    refresh();
}

void AlignColumn::refresh()
{
    for (size_t i = 0; i < _tools.size(); ++i) {
        const Tool &tool = _tools[i];
        // A tool without a condition counts as one that does not hold, so it keeps its idle icon.
        const bool holds = tool.condition && tool.condition();
        static_cast<ToolIcon *>(_buttons[i])->show(holds ? tool.icon : idleIcon(tool.icon), holds, I18n::tr(tool.key));
    }
}

QPushButton *AlignColumn::button(const QString &key) const
{
    for (size_t i = 0; i < _tools.size(); ++i)
        if (_tools[i].key == key)
            return _buttons[i];
    return nullptr;
}

bool AlignColumn::looksActive(const QString &key) const
{
    const QPushButton *b = button(key);
    return b && static_cast<const ToolIcon *>(b)->active();
}

QString AlignColumn::shownIcon(const QString &key) const
{
    const QPushButton *b = button(key);
    return b ? static_cast<const ToolIcon *>(b)->icon() : QString();
}

void AlignColumn::layoutButtons()
{
    _dividers.clear();
    int y = kTopInset;
    for (size_t i = 0; i < _tools.size(); ++i) {
        if (_tools[i].dividerBefore) {
            // The line sits in the middle of the extra gap. After one button at 16 the next
            // position is 50; a divider there is drawn at 56 and the button moves to 64.
            _dividers.push_back(y + kButtonGap / 2 - 1);
            y += kButtonGap;
        }
        _buttons[i]->setGeometry(0, y, width(), kButtonHeight + 8);
        // The buttons are 28 high and 34 apart: the 8 added to the height for a larger click area
        // is taken from the gap, which leaves 6 of the 14.
        y += kButtonHeight + 8 + kButtonGap - 8;
    }
}

void AlignColumn::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void AlignColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int y : _dividers)
        p.fillRect(QRect(8, y, width() - 16, 1), QColor::fromRgba(kRuleColor));
    p.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(kRuleColor));
}
