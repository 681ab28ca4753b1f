#pragma once

#include "ui/PanelIcons.h"

#include <QAbstractButton>

// One square style button (bold, italic, …) with a drawn picture; checked buttons show it
// white on the theme colour.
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
