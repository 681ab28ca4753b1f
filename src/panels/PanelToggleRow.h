#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>

// The drawn pictures of the text panel's choices and style buttons.
enum class PanelIcon {
    directionLtr, directionTtb, directionArc, layoutLtr, layoutRtl, alignLeft, alignCenter, alignRight,
    alignTop, alignMiddle, alignBottom, bold, italic, underline, strikeThrough, inverse,
    // where a code's text stands
    barTextBottom, barTextNone, barTextTop, barTextTopBottom, barTextLeftTop, barTextLeftBottom,
    // the shape kinds
    shapeRect, shapeRoundRect, shapeEllipse, shapeCircle, shapeTriangle
};

// One square button with a drawn picture; checked buttons show it white on the theme colour.
class PanelIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSize = 27;

    PanelIconButton(PanelIcon icon, const QString &tooltip, QWidget *parent = nullptr);
    void setIcon(PanelIcon icon);
    PanelIcon icon() const { return _icon; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PanelIcon _icon;
};

// Joined picture buttons of which one is chosen. A press on another one reports its
// position; the caller shows the change by passing the index back.
class PanelToggleRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 29;

    PanelToggleRow(const QList<PanelIcon> &icons, const QStringList &tooltips, std::function<void(int)> onSelected,
                   QWidget *parent = nullptr);

    void setIndex(int index);
    int index() const { return _index; }
    void setIcons(const QList<PanelIcon> &icons);
    PanelIconButton *button(int i) const { return _buttons.value(i); }
    int count() const { return int(_buttons.size()); }

private:
    QList<PanelIconButton *> _buttons;
    std::function<void(int)> _onSelected;
    int _index = 0;
};
