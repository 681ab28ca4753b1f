#pragma once

#include "KitOverlay.h"
#include "ThemeModelColors.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// The look of a context menu. Absent fields take the kit's defaults (see resolved()).
struct ContextMenuThemeData {
    std::optional<qreal> iconSize;
    std::optional<QColor> iconColor;
    std::optional<qreal> itemHeight;
    std::optional<qreal> menuHorizontalPadding;
    std::optional<KTextStyle> textStyle;
    std::optional<QColor> hoverColor;
    std::optional<QColor> pressedColor;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;

    bool operator==(const ContextMenuThemeData &other) const = default;
    bool complete() const;
    // Every field present: the kit defaults fill the gaps, and the horizontal padding is
    // always 16 whatever the data held.
    ContextMenuThemeData resolved() const;
};
size_t qHash(const ContextMenuThemeData &data, size_t seed = 0);

// ContextMenuTheme.of: the data itself when complete, otherwise the resolved copy.
ContextMenuThemeData contextMenuThemeOf(const std::optional<ContextMenuThemeData> &data);

// One row of a context menu: a selectable item, a 1 px divider or an empty row.
struct ContextMenuEntry {
    enum class Kind { item, divider, sizedBox };

    Kind kind = Kind::item;
    QVariant value; // kept for the caller, unused by the menu
    QString text;   // the label when no child is given
    std::function<QWidget *()> child;
    std::function<void()> onPressed;

    static ContextMenuEntry item(const QString &text, std::function<void()> onPressed = {}, QVariant value = {});
    static ContextMenuEntry itemWithChild(std::function<QWidget *()> child, std::function<void()> onPressed = {});
    static ContextMenuEntry divider();
    static ContextMenuEntry sizedBox();

    qreal height(const ContextMenuThemeData &theme) const;
};

// The anchor of a menu; its bottom may lie above its top (the common menu's does).
struct ContextMenuAnchor {
    qreal left = 0;
    qreal top = 0;
    qreal right = 0;
    qreal bottom = 0;
};

// Where a menu of menuSize opens in an overlay of overlaySize.
QPointF contextMenuPosition(const ContextMenuAnchor &anchor, const QSizeF &overlaySize, const QSizeF &menuSize);

class ContextMenuOverlay;
class QMouseEvent;

// The panel's rounded 1 px border, above the entries.
class MenuBorder : public QWidget {
    Q_OBJECT
public:
    MenuBorder(QWidget *panel, QColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
};

// The application's right-click menu at a window position: 180 px wide, items 40 high with
// the primary colour under the pointer, closing on any click. The completion resolves once
// the menu is gone, whichever way it closed.
QFuture<void> showCommonContextMenu(QWidget *context, const QList<ContextMenuEntry> &entries,
                                    const QPointF &position);
// Whether a click on a list entry asks for its menu: the secondary button, or the primary
// one with Ctrl (Command on macOS) held, as the click itself reports it.
bool asksForContextMenu(const QMouseEvent &event);
QFuture<void> showMenu(QWidget *context, const ContextMenuThemeData &theme, const QList<ContextMenuEntry> &entries,
                       const ContextMenuAnchor &anchor);

// An open menu: a layer over the whole window that takes every click, holding the panel.
// It goes with the view it was opened from (the context of showMenu).
class ContextMenuOverlay : public OverlayPopup {
    Q_OBJECT
public:
    static constexpr qreal kMenuWidth = 180;
    static constexpr qreal kRadius = 10;
    static constexpr QRgb kShadowColor = 0x1F000000;

    ContextMenuOverlay(QWidget *context, const ContextMenuThemeData &theme, const QList<ContextMenuEntry> &entries,
                       const ContextMenuAnchor &anchor);
    ~ContextMenuOverlay() override;

    QFuture<void> completion() const { return _promise->future(); }
    void close() { dismiss(); }
    bool isClosed() const { return _closed; }

    QWidget *panel() const { return _panel; }
    QRect panelGeometry() const;
    const ContextMenuThemeData &theme() const { return _theme; }
    // The item views, one per item entry, in list order.
    QList<QWidget *> items() const { return _items; }

    static QList<ContextMenuOverlay *> openMenus(const QWidget *window = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closing() override;

private:
    void place();

    ContextMenuThemeData _theme;
    ContextMenuAnchor _anchor;
    QWidget *_panel = nullptr;
    MenuBorder *_border = nullptr;
    QList<QWidget *> _items;
    qreal _contentHeight = 0;
    bool _closed = false;
    std::unique_ptr<QPromise<void>> _promise;
};

// One selectable row: background by its hovered and pressed states.
class ContextMenuItemView : public QWidget {
    Q_OBJECT
public:
    ContextMenuItemView(ContextMenuOverlay *overlay, const ContextMenuEntry &entry,
                        const ContextMenuThemeData &theme, QWidget *parent);

    bool hovered() const { return _hovered; }
    bool pressed() const { return _pressed; }
    QColor background() const;
    static constexpr int kLabelPx = 16;
    static constexpr QRgb kLabelColor = 0xFF1A1A1A;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void pointerOver();

    QPointer<ContextMenuOverlay> _overlay;
    std::function<void()> _onPressed;
    ContextMenuThemeData _theme;
    bool _hovered = false;
    bool _pressed = false;
};
