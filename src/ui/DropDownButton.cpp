/*
 * Builds the drop-down lists of the application: a closed face, the overlay with the rows that
 * opens from it, and the entry lists for code kinds and fonts. A button holds type-erased items,
 * and opening it creates an overlay that calls each item's view function for a fresh row widget. A
 * tapped row passes its position to the button, which closes the list first and then reports the
 * position to the caller's callback. Button and overlay point at each other, so whichever goes
 * first has to make the other forget it. Font entries are kept in process-wide caches that are
 * filled on demand, and the management button in a group header leads to the page where the fonts
 * are changed.
 */
#include "KitOverlay.h"
#include "KitText.h"
#include "DropDownButton.h"

#include "Dialogs.h"
#include "KitIcons.h"
#include "StandInNote.h"
#include "ThemeModelColors.h"
#include "model/ElQRCodeStyle.h"
#include "model/FontUtil.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <tuple>
#include <utility>

// An empty list is the signal to read the user fonts again, so clearing it is all a caller has to
// do after changing them. Lists that are already open keep their rows; the new entries appear at
// the next opening.
QList<DropDownEntry<Font>> userFontMenuItems;

namespace {
// Filled by the first getFontDropdownItems call that finds fonts, and never emptied in this file.
// The same holds for the system fonts below.
QList<DropDownEntry<Font>> g_appFontMenuItems;
QList<DropDownEntry<Font>> g_localFontMenuItems;
std::function<QWidget *(int)> g_managementPageBuilder;

constexpr int kEntryMinHeight = 40;
constexpr int kFontNameWidth = 220; // pixels
constexpr int kListGap = 4;
constexpr QRgb kHeaderText = 0xFF666666;
constexpr QRgb kEntryText = 0xFF1A1A1A;

// The label is returned without a parent; the layout it is added to gives it one, and with that
// its lifetime.
QLabel *entryLabel(const QString &text, const QFont &font)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    setKitTextColor(label, QColor::fromRgba(kEntryText));
    return label;
}

QFont pixelFont(int px, const QString &family = {})
{
    QFont f;
    // The default family stays second in the list, so characters that the chosen family lacks
    // still have a font to fall back on.
    if (!family.isEmpty())
        f.setFamilies({family, f.family()});
    f.setPixelSize(px);
    return f;
}

// A text entry with the list's side padding (20 left, 5 right).
QWidget *paddedText(const QString &text, const QFont &font)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(20, 0, 5, 0);
    row->addWidget(entryLabel(text, font));
    row->addStretch(1);
    return box;
}

// The family is resolved once, when the entry is made, and captured by value together with the
// font. The cached entry can therefore build its view at every opening without depending on the
// list the font came from.
DropDownEntry<Font> fontEntry(const Font &font)
{
    const std::optional<QString> family =
        font.fontFamily.isEmpty() ? std::nullopt : std::optional<QString>(font.fontFamily);
    const QString drawn = FontUtil::getFontFamily(font.id, family);
    return {font,
            [font, drawn] {
                // The stand-in's name goes under the font's: the list is narrow.
                auto *entry = new QWidget;
                auto *row = new QHBoxLayout(entry);
                row->setContentsMargins(20, 0, 5, 0);
                auto *lines = new QVBoxLayout;
                lines->setContentsMargins(0, 2, 0, 2);
                lines->setSpacing(0);
                row->addLayout(lines);
                row->addStretch(1);
                // The name is the entry's first label; a long one is cut to the list's width.
                const QFont face = pixelFont(16, drawn);
                // The text is measured with the same face it is drawn in, as widths differ between
                // families. A name wider than 220 px ends in an ellipsis, and the tooltip carries
                // it in full.
                QLabel *name = entryLabel(QFontMetrics(face).elidedText(font.name, Qt::ElideRight, kFontNameWidth), face);
                name->setToolTip(font.name);
                lines->addWidget(name);
                lines->addWidget(new StandInNote(font, 11, entry));
                return entry;
            },
            true};
}

DropDownEntry<Font> headerEntry(const QString &titleKey, std::optional<int> page)
{
    // The title is translated when the view is built, not when the entry is made, so the header
    // follows the language in use at that opening. Without a value and disabled, the entry can
    // never be reported as a choice.
    return {std::nullopt, [titleKey, page] { return new FontGroupHeader(I18n::tr(titleKey), page); }, false};
}

// A code kind: its name, a flexible gap, its picture as high as the row and a 20 px gap.
class CodeTypeRow : public QWidget {
public:
    CodeTypeRow(const BarCodeType &type) : _picture(QStringLiteral("images/") + type.codeImage)
    {
        auto *row = new QHBoxLayout(this);
        // The right margin reserves the space in which paintEvent draws the picture: 5 + 60 + 20 =
        // 85 px. In a row 300 px wide the picture runs from x = 215 to 275, so the name's layout
        // cannot reach it. Both places must change together.
        row->setContentsMargins(20, 5, 5 + kPictureWidth + 20, 5);
        row->addWidget(entryLabel(type.codeName, pixelFont(16)));
        row->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Takes off the 5 px margins above and below, so the picture grows with the row.
        const int h = height() - 10;
        KitIcons::paint(p, QRectF(width() - 5 - 20 - kPictureWidth, 5, kPictureWidth, h), _picture);
    }

private:
    static constexpr int kPictureWidth = 60;
    QString _picture;
};

QList<DropDownEntry<BarCodeType>> codeItems(const QList<BarCodeType> &types)
{
    QList<DropDownEntry<BarCodeType>> out;
    // Each view function copies its type, because the loop reference does not outlive this call
    // while the function runs at every opening.
    for (const BarCodeType &t : types)
        out.append({t, [t] { return new CodeTypeRow(t); }, true});
    return out;
}

// One row of the open list: hover and the current value tinted with the primary colour.
class DropDownRow : public QWidget {
public:
    DropDownRow(QWidget *view, bool enabled, bool current, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _enabled(enabled), _current(current), _onTap(std::move(onTap))
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (view) {
            // In an enabled row the view lets the mouse through, so a click anywhere on it lands
            // on the row. In a disabled row the view keeps its mouse events; without that the
            // management button inside a font header could not be pressed.
            view->setAttribute(Qt::WA_TransparentForMouseEvents, enabled);
            layout->addWidget(view);
        }
        setMinimumHeight(kEntryMinHeight);
        if (_enabled) {
            setCursor(Qt::PointingHandCursor);
            setAttribute(Qt::WA_Hover);
        }
    }
    bool isEnabledEntry() const { return _enabled; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!_enabled)
            return;
        QPainter p(this);
        QColor tint = ThemeModelColors::primary_blue_black;
        // The strongest state wins and the tints do not add up: pressed, then hovered, then
        // current. A current row under the pointer is drawn at 10 %, not 16 %.
        if (_pressed)
            tint.setAlphaF(0.20);
        else if (underMouse())
            tint.setAlphaF(0.10);
        else if (_current)
            tint.setAlphaF(0.06);
        else
            return;
        p.fillRect(rect(), tint);
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!_enabled) {
            event->accept(); // headers swallow taps, the list stays open
            return;
        }
        _pressed = true;
        update();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The pressed state is cleared before the action runs, and a tap counts only when it began
        // on this row and ends inside it. Dragging off the row before the release cancels the
        // choice.
        const bool was = _pressed;
        _pressed = false;
        update();
        // The action stays the last statement: it closes the list this row belongs to, so no
        // member should be touched after it.
        if (_enabled && was && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    bool _enabled;
    bool _current;
    bool _pressed = false;
    std::function<void()> _onTap;
};
} // namespace

// ---------------------------------------------------------------------------------------

ChevronIcon::ChevronIcon(int size, QColor color, QWidget *parent) : QWidget(parent), _color(std::move(color))
{
    setFixedSize(size, size);
    // Mouse events pass through to whatever holds the chevron, so a click on it counts as a click
    // on the face.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChevronIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    KitIcons::paintChevronDown(p, QRectF(rect()), _color);
}

// The child and the icon are made transparent to the mouse, so the whole face acts as one target.
// The icon function is called once, here, and its widget joins the layout. A width or height that
// is absent leaves that side to the layout.
DropDownFace::DropDownFace(QWidget *child, const DropDownFaceOptions &options, QWidget *parent)
    : QWidget(parent),
      _decoration(options.decoration.value_or(BoxDecoration{Qt::transparent, QColor::fromRgba(kGrey), kDefaultBorder, 0})),
      _align(options.childAlign)
{
    if (options.width)
        setFixedWidth(qRound(*options.width));
    if (options.height)
        setFixedHeight(qRound(*options.height));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, kRightPadding, 0);
    row->setSpacing(0);
    if (child) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(child, 1, _align);
    } else {
        // Without a child the stretch takes its place and keeps the icon at the right edge.
        row->addStretch(1);
    }
    _icon = options.icon ? options.icon() : new ChevronIcon(kChevronSize, QColor::fromRgba(kGrey));
    _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(_icon, 0, Qt::AlignVCenter);
}

void DropDownFace::setHighlighted(bool on)
{
    _highlighted = on;
    update();
}

void DropDownFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Works on a copy, so the configured border colour is still there when the highlight ends.
    BoxDecoration d = _decoration;
    if (_highlighted)
        d.border = ThemeModelColors::primary_blue_black;
    d.paint(p, QRectF(rect()));
}

QWidget *buildDropDownCustomButton(QWidget *child, const DropDownFaceOptions &options)
{
    return new DropDownFace(child, options);
}

// ---------------------------------------------------------------------------------------

DropDownButton::DropDownButton(QWidget *child, qreal listWidth, QList<Item> items, std::function<void(int)> onChosen,
                               int currentIndex, QWidget *parent)
    : QWidget(parent), _child(child), _listWidth(listWidth), _items(std::move(items)),
      _onChosen(std::move(onChosen)), _current(currentIndex)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) {
        // Without this the child would receive the clicks, and the button's own release handler,
        // which opens the list, would not see them first.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(_child);
    }
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

DropDownButton::~DropDownButton() { close(); }

// Has to run after each change of _list, since isOpen() reads it: the face stays highlighted while
// its list is open, even with the pointer elsewhere. A child that is not a DropDownFace, or no
// child at all, is left as it is.
void DropDownButton::highlight()
{
    if (auto *face = qobject_cast<DropDownFace *>(_child))
        face->setHighlighted(underMouse() || isOpen());
}

void DropDownButton::enterEvent(QEnterEvent *) { highlight(); }
void DropDownButton::leaveEvent(QEvent *) { highlight(); }
void DropDownButton::mousePressEvent(QMouseEvent *event) { event->accept(); }

void DropDownButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Only a left-button release inside the button opens the list, so a press can be called off by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
}

void DropDownButton::open()
{
    // A second call while the list is open does nothing, and neither does one without a window
    // layer to host the list.
    if (_list || !overlayHost(this))
        return;
    // The items must be replaced before the overlay is built, because its constructor reads them
    // through items(). Items and callback are replaced together, so a position always refers to
    // the list on screen.
    if (_source)
        std::tie(_items, _onChosen) = _source();
    _list = new DropDownListOverlay(this);
    highlight();
}

void DropDownButton::close()
{
    // _list is cleared before the dismissal. If the overlay reports back through listGone()
    // meanwhile, it no longer matches and is ignored, and calling close() twice does no harm.
    if (DropDownListOverlay *l = std::exchange(_list, nullptr))
        l->dismiss();
    highlight();
}

void DropDownButton::listGone(const DropDownListOverlay *list)
{
    // A late report from an earlier list must not clear the pointer to a newer one that has been
    // opened since.
    if (_list != list)
        return;
    _list = nullptr;
    highlight();
}

void DropDownButton::choose(int index)
{
    // The list closes first, so the callback already finds the button closed and may open
    // something else. An index out of range or of a disabled entry still closes the list but
    // reports nothing: choose(-1) acts like close().
    close();
    if (index < 0 || index >= _items.size() || !_items[index].enabled)
        return;
    if (_onChosen)
        _onChosen(index);
}

// ---------------------------------------------------------------------------------------

DropDownListOverlay::DropDownListOverlay(DropDownButton *owner) : OverlayPopup(owner, Input::held), _owner(owner)
{
    QWidget *window = parentWidget();
    setObjectName(QStringLiteral("dropDownList"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // The layer covers the whole window, so that clicks beside the panel arrive here and can close
    // the list.
    setGeometry(window->rect());

    _panel = new QWidget(this);
    auto *scroll = new QScrollArea(_panel);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 4px 1px 4px 0; }"
        "QScrollBar::handle:vertical { background: #40000000; border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<DropDownButton::Item> &items = owner->items();
    for (int i = 0; i < items.size(); ++i) {
        QWidget *view = items[i].view ? items[i].view() : nullptr;
        // The row's action holds the button through a QPointer, so a tap after the button has gone
        // does nothing. The row number is the item's position with headers counted, which is what
        // choose() expects.
        auto *row = new DropDownRow(view, items[i].enabled, i == owner->currentIndex(),
                                    [o = QPointer<DropDownButton>(owner), i] {
                                        if (o)
                                            o->choose(i);
                                    },
                                    content);
        column->addWidget(row);
        _rows.append(row);
    }
    // Takes up spare height, so rows keep their size at the top when the panel is taller than they
    // need.
    column->addStretch(1);
    scroll->setWidget(content);
    auto *panelLayout = new QVBoxLayout(_panel);
    panelLayout->setContentsMargins(0, qRound(DropDownButton::kPanelRadius) / 2, 0,
                                    qRound(DropDownButton::kPanelRadius) / 2);
    panelLayout->addWidget(scroll);

    // Below the face, above it when there is more room there; never taller than the
    // window (nor than the dialog-size height).
    content->adjustSize();
    // The radius of 9 px covers the panel's margins of 4 px above and below, with one pixel to
    // spare.
    const int wanted = content->sizeHint().height() + qRound(DropDownButton::kPanelRadius);
    const QRect face(owner->mapTo(window, QPoint(0, 0)), owner->size());
    const int maxH = qMin(window->height() - 2 * kListGap, GlobalConfig::windowSize().height());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. In a window 600 px
    // high, a face at y = 500 that is 30 px high has bottom() = 529, which leaves 600 - 529 - 1 -
    // 8 = 62 px below and 500 - 8 = 492 px above.
    const int below = window->height() - face.bottom() - 1 - 2 * kListGap;
    const int aboveRoom = face.top() - 2 * kListGap;
    int h = qMin(wanted, maxH);
    int top;
    // With those numbers and a list of 300 px, 300 exceeds 62 and there is more room above, so the
    // list goes above with top = 500 - 4 - 300 = 196 and ends 4 px before the face. When it goes
    // below instead, it shrinks to the room there but not under the height of one row, and the
    // rest is scrolled.
    if (h <= below || below >= aboveRoom) {
        h = qMin(h, qMax(below, kEntryMinHeight));
        top = face.bottom() + 1 + kListGap;
    } else {
        h = qMin(h, aboveRoom);
        top = face.top() - kListGap - h;
    }
    const int w = qRound(owner->listWidth());
    // Starts at the face's left edge and moves left where the list would pass the window's right
    // edge: a 220 px list for a face at x = 700 in an 800 px window starts at 580. A list wider
    // than the window starts at 0.
    const int left = qBound(0, face.left(), qMax(0, window->width() - w));
    _panel->setGeometry(left, qMax(0, top), w, h);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), DropDownButton::kPanelRadius, DropDownButton::kPanelRadius);
    // Clips the rows as well, so that tints and header backgrounds do not stick out of the rounded
    // corners. The white behind them is painted by the overlay, not by the panel.
    _panel->setMask(QRegion(path.toFillPolygon().toPolygon()));

    show();
    raise();
    takeKeys();
}

// The report is repeated here, so that a list destroyed without being dismissed is also forgotten
// by its button. A second report is harmless, as listGone() compares the pointer.
DropDownListOverlay::~DropDownListOverlay() { closing(); }

void DropDownListOverlay::closing()
{
    if (_owner && !openerGone())
        _owner->listGone(this);
}

QList<DropDownListOverlay *> DropDownListOverlay::openLists(const QWidget *window)
{
    QList<DropDownListOverlay *> out;
    // Other kinds of popup are left out, and so are lists that are not visible.
    for (OverlayPopup *p : OverlayPopup::openPopups(window))
        if (auto *l = qobject_cast<DropDownListOverlay *>(p); l && l->isVisible())
            out.append(l);
    return out;
}

void DropDownListOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(_panel->geometry());
    // A soft elevation shadow, then the white panel.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(r.adjusted(-i, -i + 2, i, i + 2), DropDownButton::kPanelRadius + i,
                          DropDownButton::kPanelRadius + i);
    }
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, DropDownButton::kPanelRadius, DropDownButton::kPanelRadius);
}

// Accepting the press keeps it from passing on to the window underneath.
void DropDownListOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }

void DropDownListOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A click in the panel's own margins leaves the list open. After a dismissal the button learns
    // of it through closing() and listGone().
    if (!_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

// ---------------------------------------------------------------------------------------

QList<DropDownEntry<BarCodeType>> getBarCodeTypeItems() { return codeItems(ElBarcodeStyle::barcodeTypes()); }
QList<DropDownEntry<BarCodeType>> getQRCodeTypeItems() { return codeItems(ElQRCodeStyle::barCodeTypes()); }

QWidget *valuePairEntryView(const QString &key) { return paddedText(key, pixelFont(16)); }

// Headers and fonts share one run of positions. With two user fonts and three application fonts, 0
// is the user header, 1 and 2 are the user fonts, 3 is the application header and 4 to 6 are its
// fonts. The result is a copy, so emptying the cache later does not disturb a list in use.
QList<DropDownEntry<Font>> getFontDropdownItems()
{
    FontManager &fonts = FontManager::instance();
    if (userFontMenuItems.isEmpty()) {
        const QList<Font> &user = fonts.readUserFonts();
        if (!user.isEmpty()) {
            for (const Font &f : user)
                userFontMenuItems.append(fontEntry(f));
        } else {
            // The notice stays cached, so it shows until the cache is emptied.
            userFontMenuItems.append({std::nullopt,
                                      [] {
                                          auto *w = paddedText(I18n::tr(QStringLiteral("fontM.msgNoFonts")),
                                                               pixelFont(14));
                                          for (QLabel *l : w->findChildren<QLabel *>())
                                              setKitTextColor(l, QColor::fromRgba(0xFF999999));
                                          return w;
                                      },
                                      false});
        }
    }
    if (g_appFontMenuItems.isEmpty())
        for (const Font &f : fonts.appFonts())
            g_appFontMenuItems.append(fontEntry(f));

    QList<DropDownEntry<Font>> out;
    out.append(headerEntry(QStringLiteral("fontM.userFont"), 1));
    out.append(userFontMenuItems);
    out.append(headerEntry(QStringLiteral("appFont"), 0));
    out.append(g_appFontMenuItems);
    // System fonts print only as pictures; the PDF output cannot embed them.
    if (GlobalConfig::globalPrintMode == PrintMode::Picture && !fonts.systemFonts().isEmpty()) {
        out.append(headerEntry(QStringLiteral("localFont"), std::nullopt));
        if (g_localFontMenuItems.isEmpty())
            for (const Font &f : fonts.systemFonts())
                g_localFontMenuItems.append(fontEntry(f));
        out.append(g_localFontMenuItems);
    }
    return out;
}

DropDownButton *buildFontDropDownButton(QWidget *child, qreal width, std::function<void(const Font &)> onChanged)
{
    // Returns the items and the action from one reading, because the action looks a position up in
    // its own copy of the entries. Mixing two readings could report a different font from the one
    // that was tapped.
    const auto read = [onChanged = std::move(onChanged)] {
        ErasedEntries erased = eraseEntries<Font>(getFontDropdownItems(), onChanged, std::nullopt);
        return std::make_pair(erased.items, erased.chosen);
    };
    auto [items, chosen] = read();
    // No entry is marked as current: without a value the position is -1. The items read here serve
    // until the first opening, which replaces them through the source.
    auto *button = new DropDownButton(child, width, items, chosen, -1);
    button->setItemSource(read);
    return button;
}

void setFontManagementPageBuilder(std::function<QWidget *(int)> builder)
{
    g_managementPageBuilder = std::move(builder);
}

// ---------------------------------------------------------------------------------------

FontGroupHeader::FontGroupHeader(const QString &title, std::optional<int> managePage, QWidget *parent)
    : QWidget(parent), _title(title)
{
    setFixedHeight(kHeight);
    // A QWidget subclass paints a style sheet background only with this attribute. The selector by
    // object name keeps the grey from spreading to the label and the button.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("fontGroupHeader"));
    setStyleSheet(QStringLiteral("#fontGroupHeader { background: #FFE4E4E4; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(15, 0, 0, 0);
    row->setSpacing(0);
    auto *label = new QLabel(title);
    label->setFont(pixelFont(16));
    setKitTextColor(label, QColor::fromRgba(kHeaderText));
    row->addWidget(label);
    row->addStretch(1);
    // The page number doubles as the switch for the button: the system font header passes none,
    // and manageButton() then stays null.
    if (managePage) {
        _button = new FontManageButton(*managePage);
        row->addWidget(_button, 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }
}

FontManageButton::FontManageButton(int page, QWidget *parent) : QWidget(parent), _page(page)
{
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void FontManageButton::enterEvent(QEnterEvent *)
{
    _hovered = true;
    update();
}

void FontManageButton::leaveEvent(QEvent *)
{
    _hovered = false;
    update();
}

void FontManageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(_hovered ? QPen(ThemeModelColors::primary_blue_black, 1) : Qt::NoPen);
    p.setBrush(Qt::white);
    // The half-pixel inset keeps the 1 px outline inside the widget. The picture below is centred
    // at (26 - 16) / 2 = 5 px from each side.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF pic((kDiameter - kPicture) / 2.0, (kDiameter - kPicture) / 2.0, kPicture, kPicture);
    KitIcons::paint(p, pic, QStringLiteral("images/ic_font_manage.png"));
}

void FontManageButton::mousePressEvent(QMouseEvent *event) { event->accept(); }

void FontManageButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (rect().contains(event->position().toPoint()))
        press();
}

// The page number reaches the page in two ways, as the builder's argument and as the dialog's
// routeSettings. Without a builder, or when it returns null, no dialog opens and no refresh event
// is fired.
void FontManageButton::press()
{
    if (!g_managementPageBuilder) {
        kLog(QStringLiteral("字体管理页未注册"));
        return;
    }
    QWidget *page = g_managementPageBuilder(_page);
    if (!page)
        return;
    PageDialogOptions options;
    options.routeSettings = _page;
    DialogCompletion done =
        showPageDialog(this, I18n::tr(QStringLiteral("fontM.fontManagement")), page, options);
    // The button may be destroyed while the dialog is open, so the continuation is tied to the
    // application object and checks the button through a QPointer.
    QPointer<FontManageButton> self(this);
    auto after = done.then(qApp, [self](const QVariant &) {
        // When the header is still on screen, its list closes first (one step back).
        if (self) {
            QWidget *w = self;
            // Climbs from the button through header, row and scroll area to the overlay, and ends
            // at null when the header is not inside a list.
            while (w && !qobject_cast<DropDownListOverlay *>(w))
                w = w->parentWidget();
            // Closing through the owner also resets its pointer and highlight; a list whose owner
            // has gone is dismissed directly.
            if (auto *list = qobject_cast<DropDownListOverlay *>(w); list && list->owner())
                list->owner()->close();
            else if (list)
                list->dismiss();
        }
        // Fired whether or not the header still exists, since the fonts may have changed either
        // way.
        EventBusExt::getDefault().fire(RefreshTemplateEvent(-1));
    });
    Q_UNUSED(after);
}
