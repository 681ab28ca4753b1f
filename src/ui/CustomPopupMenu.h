#pragma once

#include "KitOverlay.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

enum class PressType { longPress, singleClick };

// Whether the menu of a CustomPopupMenu is shown. The owning screen keeps it and hides the
// menu from the menu's entries once one was chosen.
class CustomPopupMenuController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool menuIsShowing() const { return _menuIsShowing; }
    // Both notify even when the flag does not change.
    void showMenu();
    void hideMenu();

signals:
    void changed();

private:
    bool _menuIsShowing = false;
};

enum class MenuPosition { bottomLeft, bottomCenter, bottomRight, topLeft, topCenter, topRight };

// Where the parts of a pop-up menu stand in its layout area.
struct PopupMenuLayout {
    MenuPosition position = MenuPosition::bottomCenter;
    QRectF content;
    QRectF arrow;     // the up arrow, out of sight at (-100, 0) when the panel is above
    QRectF downArrow; // the down arrow, out of sight when the panel is below
    bool above() const { return position >= MenuPosition::topLeft; }
};

// area: the layout area's size; anchor: the control in the area's coordinates.
PopupMenuLayout popupMenuLayout(const QSizeF &area, const QRectF &anchor, qreal verticalMargin,
                                const QSizeF &content, const QSizeF &arrow);

class PopupMenuOverlay;

// A small control that opens a free-form panel below or above itself, with an optional
// arrow pointing at it. The panel stays until a click outside it, Escape, the controller, or
// the control's going or hiding.
class CustomPopupMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kHorizontalMargin = 10;
    static constexpr QRgb kDefaultArrowColor = 0xFF4C4C4C;

    struct Options {
        QColor arrowColor = QColor::fromRgba(kDefaultArrowColor);
        qreal arrowSize = 10;
        std::function<void(bool shown)> menuOnChange;
        bool showArrow = true;
    };

    CustomPopupMenu(QWidget *child, CustomPopupMenuController *controller, std::function<QWidget *()> menuBuilder,
                    qreal verticalMargin, Options options, QWidget *parent = nullptr);
    CustomPopupMenu(QWidget *child, CustomPopupMenuController *controller, std::function<QWidget *()> menuBuilder,
                    qreal verticalMargin, QWidget *parent = nullptr);
    ~CustomPopupMenu() override;

    PressType pressType() const { return PressType::singleClick; }
    QWidget *child() const { return _child; }
    PopupMenuOverlay *overlay() const { return _overlay; }
    const Options &options() const { return _options; }
    qreal verticalMargin() const { return _verticalMargin; }
    std::function<QWidget *()> menuBuilder() const { return _menuBuilder; }
    CustomPopupMenuController *controller() const { return _controller; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    friend class PopupMenuOverlay;
    void updateShown();
    void show_();
    void hide_();

    QWidget *_child;
    QPointer<CustomPopupMenuController> _controller;
    std::function<QWidget *()> _menuBuilder;
    qreal _verticalMargin;
    Options _options;
    QPointer<PopupMenuOverlay> _overlay;
};

// The shown menu: a transparent layer over the window, the panel and its arrows.
class PopupMenuOverlay : public OverlayPopup {
    Q_OBJECT
public:
    explicit PopupMenuOverlay(CustomPopupMenu *owner);

    QWidget *content() const { return _content; }
    const PopupMenuLayout &layoutResult() const { return _layout; }
    // The layout area's left edge in window coordinates.
    static constexpr qreal kAreaLeft = CustomPopupMenu::kHorizontalMargin;
    // Lays the parts out again (the window was resized or the control moved).
    void relayout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closing() override;

private:
    void paintArrow(QPainter &p, const QRectF &box, bool up) const;

    QPointer<CustomPopupMenu> _owner;
    QWidget *_content = nullptr;
    PopupMenuLayout _layout;
};
