/*
 * Shows a vertical strip of buttons and turns a press on one into an AddElementEvent for a given
 * template. refresh() makes PaletteEntry buttons from the list that items() returns, and
 * layoutEntries() divides the widget's height among them and picks the labelled or the compact
 * look. An entry without children fires the event on a click; one with children opens a menu
 * through openShapeMenu(), which fires the same event with a "secondary" value added. A resize
 * only repeats the layout, so a change of language or of the logo's offer takes effect with the
 * next call of refresh().
 */
#include "AddElementMenu.h"

#include "EditorIcons.h"

#include "canvas/CanvasServices.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/ThemeModelColors.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace {

constexpr QRgb kRuleColor = 0xFFE5E5E5;
constexpr QRgb kLabelColor = 0xFF333333;
// Black with an alpha of 0x14, which is 20 of 255, so the fill darkens the ground by about 8
// percent.
constexpr QRgb kHoverFill = 0x14000000;
constexpr int kLabelPixels = 12;
constexpr int kLabelHeight = 16;
constexpr int kLabelGap = 4;

// One palette entry: its icon over its label, or the icon alone in the compact layout. The
// shape entry acts when the pointer goes down on it, the others on a click.
class PaletteEntry : public QPushButton {
public:
    PaletteEntry(AddElementMenu::WidgetItem item, QWidget *parent)
        : QPushButton(parent), _item(std::move(item))
    {
        setText(_item.label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFlat(true);
    }
    const AddElementMenu::WidgetItem &item() const { return _item; }
    // layoutEntries() calls this on each pass, so the tooltip and the drawing switch together when
    // the height crosses the limit.
    void setCompact(bool compact)
    {
        _compact = compact;
        // The label shows as a white tooltip where it is not drawn.
        setToolTip(compact ? QStringLiteral("<span style=\"color:white; font-size:14px\">%1</span>")
                                 .arg(_item.label.toHtmlEscaped())
                           : QString());
        update();
    }
    std::function<void(int globalY)> onPress;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kHoverFill));
            p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 6, 6);
        }
        const int s = AddElementMenu::kIconSize;
        // Icon, gap and label are centred as one block. In a 64 pixel high entry the block is 28 +
        // 4 + 16 = 48 and starts at 8; in the compact look it is the 28 pixel icon alone and
        // starts at 18.
        const double contentHeight = _compact ? s : s + kLabelGap + kLabelHeight;
        const double top = (height() - contentHeight) / 2;
        const QColor color = underMouse() ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kLabelColor);
        EditorIcons::paint(p, QRectF((width() - s) / 2.0, top, s, s), _item.icon, color);
        if (_compact)
            return;
        QFont f = font();
        f.setPixelSize(kLabelPixels);
        p.setFont(f);
        p.setPen(color);
        p.drawText(QRectF(0, top + s + kLabelGap, width(), kLabelHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   fontMetrics().elidedText(_item.label, Qt::ElideRight, width()));
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // The base class is left out here, so the button never goes down and emits no clicked
        // signal for this press. Other mouse buttons, and entries without onPress, take the usual
        // path that ends in a click.
        if (onPress && event->button() == Qt::LeftButton) {
            onPress(int(event->globalPosition().y()));
            event->accept();
            return;
        }
        QPushButton::mousePressEvent(event);
    }

private:
    AddElementMenu::WidgetItem _item;
    bool _compact = false;
};

QString objectNameOf(ElementType type)
{
    // Named after the kind's label key, which stays the same in every language.
    switch (type) {
    case ElementType::text: return QStringLiteral("palette_text");
    case ElementType::barcode: return QStringLiteral("palette_bar");
    case ElementType::qr: return QStringLiteral("palette_qr");
    case ElementType::image: return QStringLiteral("palette_photo");
    case ElementType::logo: return QStringLiteral("palette_icon");
    case ElementType::date: return QStringLiteral("palette_date");
    case ElementType::line: return QStringLiteral("palette_line");
    case ElementType::shape: return QStringLiteral("palette_matrix");
    case ElementType::excel: return QStringLiteral("palette_excel");
    case ElementType::table: return QStringLiteral("palette_table");
    default: return QStringLiteral("palette_other");
    }
}

} // namespace

// The width is fixed here once, while the height comes from the parent's layout. refresh() comes
// last because it reads _width when it places the entries.
AddElementMenu::AddElementMenu(qint64 templateId, double width, QWidget *parent)
    : QWidget(parent), _templateId(templateId), _width(width)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setFixedWidth(int(_width));
    refresh();
}

std::vector<AddElementMenu::WidgetItem> AddElementMenu::items()
{
    const auto tr = [](const char *key) { return I18n::tr(QString::fromLatin1(key)); };
    return {
        {tr("text"), ElementType::text, QStringLiteral("ico_custom_text.png"), {}},
        {tr("bar"), ElementType::barcode, QStringLiteral("ico_custom_bar.png"), {}},
        {tr("qr"), ElementType::qr, QStringLiteral("ico_custom_qr.png"), {}},
        {tr("photo"), ElementType::image, QStringLiteral("ico_custom_img.png"), {}},
        {tr("icon"), ElementType::logo, QStringLiteral("ico_custom_icon.png"), {}},
        {tr("date"), ElementType::date, QStringLiteral("ico_custom_date.png"), {}},
        {tr("line"), ElementType::line, QStringLiteral("ico_custom_line.png"), {}},
        {tr("matrix"), ElementType::shape, QStringLiteral("ico_custom_square.png"), {{tr("matrix"), 0}, {tr("custom"), 5}}},
        {QStringLiteral("Excel"), ElementType::excel, QStringLiteral("ico_custom_excel.png"), {}},
        {tr("table"), ElementType::table, QStringLiteral("ico_custom_table.png"), {}},
    };
}

bool AddElementMenu::offersLogo() { return bool(CanvasServices::showMaterialBrowser); }

QPushButton *AddElementMenu::entry(ElementType type) const
{
    // The cast holds because refresh() is the one place that fills _entries, and it puts only
    // PaletteEntry objects there.
    for (QPushButton *b : _entries)
        if (static_cast<PaletteEntry *>(b)->item().type == type)
            return b;
    return nullptr;
}

void AddElementMenu::refresh()
{
    // Made anew only when the language or the logo's offer changed: a page rebuilds often.
    std::vector<WidgetItem> list = items();
    // The signature joins the logo's offer and the labels, with the control character 0x1F between
    // them so that neighbouring labels cannot run together: "ab", "c" and "a", "bc" give different
    // strings.
    QString signature = offersLogo() ? QStringLiteral("logo") : QString();
    for (const WidgetItem &item : list)
        signature += QChar(0x1F) + item.label;
    // With the same signature the existing buttons stay, and pointers handed out by entry() remain
    // valid. Otherwise the buttons are deleted below and such pointers must be fetched again.
    if (signature == _signature && !_entries.empty()) {
        layoutEntries();
        return;
    }
    _signature = signature;
    qDeleteAll(_entries);
    _entries.clear();
    for (WidgetItem &item : list) {
        // A logo entry without a materials browser would open nothing.
        if (item.type == ElementType::logo && !offersLogo())
            continue;
        auto *button = new PaletteEntry(item, this);
        button->setObjectName(objectNameOf(item.type));
        if (!item.children.empty()) {
            // The button owns both the callback and the item it passes on, so the item lives as
            // long as the callback can run.
            button->onPress = [this, button](int globalY) { openShapeMenu(button->item(), globalY); };
        } else {
            // The kind is copied because item refers into the local list, which is gone by the
            // time a click arrives.
            const ElementType type = item.type;
            connect(button, &QPushButton::clicked, this,
                    [this, type] { EventBusExt::getDefault().fire(AddElementEvent(type, _templateId)); });
        }
        // A child made after its parent has been shown stays hidden until it is shown itself,
        // which is the case when refresh() rebuilds a visible palette.
        button->show();
        _entries.push_back(button);
    }
    layoutEntries();
}

void AddElementMenu::openShapeMenu(const WidgetItem &item, int globalY)
{
    if (_shapeMenu)
        _shapeMenu->deleteLater();
    _shapeMenu = new QMenu(this);
    _shapeMenu->setAttribute(Qt::WA_DeleteOnClose);
    _shapeMenu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; font-size: 16px; padding: 0 24px; }")
                                  .arg(kShapeItemHeight));
    QPointer<AddElementMenu> self(this);
    const ElementType type = item.type;
    for (const SecondaryWidgetItem &child : item.children) {
        // Copied by value, since the action runs after this loop and its references have ended.
        const int secondary = child.secondary;
        _shapeMenu->addAction(child.label, this, [self, type, secondary] {
            // The timer has the palette as its context, so a palette destroyed within the delay
            // cancels the event.
            QTimer::singleShot(kShapeChoiceDelayMs, self, [self, type, secondary] {
                if (self)
                    EventBusExt::getDefault().fire(AddElementEvent(
                        type, self->_templateId, QMap<QString, int>{{QStringLiteral("secondary"), secondary}}));
            });
        });
    }
    connect(_shapeMenu, &QObject::destroyed, this, [self] {
        if (self)
            self->_shapeMenu = nullptr;
    });
    // Only the horizontal place comes from the window, kShapeMenuLeft from its left edge; the
    // vertical one is the global pointer height passed in by the press.
    const QPoint windowLeft = window()->mapToGlobal(QPoint(kShapeMenuLeft, 0));
    _shapeMenu->popup(QPoint(windowLeft.x(), globalY));
}

void AddElementMenu::layoutEntries()
{
    _compact = height() < kCompactBelow;
    if (_entries.empty())
        return;
    // The entries share the height evenly.
    const double slot = double(height()) / double(_entries.size());
    // Eight pixels narrower than the palette, but not below kMinEntryWidth while that fits. A
    // width of 100 gives 92, a width of 70 gives 65 instead of 62, and a width of 60 gives 58.
    const int entryWidth = std::max(std::min(int(_width) - 2, kMinEntryWidth), int(_width) - 8);
    for (size_t i = 0; i < _entries.size(); ++i) {
        auto *entry = static_cast<PaletteEntry *>(_entries[i]);
        entry->setCompact(_compact);
        // Both edges are rounded from the exact slot, so the entries meet without gaps and the
        // last one ends at the full height. At 645 pixels and ten entries a slot is 64.5: the
        // first entry runs from 0 to 65, the second from 65 to 129.
        const int top = int(std::lround(double(i) * slot));
        const int bottom = int(std::lround(double(i + 1) * slot));
        // Centred over the width less one pixel, which leaves the last column to the rule drawn in
        // paintEvent().
        entry->setGeometry((int(_width) - 1 - entryWidth) / 2, top, entryWidth, bottom - top);
    }
}

void AddElementMenu::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutEntries();
}

void AddElementMenu::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(width() - 1, 0, 1, height()), QColor::fromRgba(kRuleColor));
}
