#pragma once

#include <QColor>
#include <QLabel>

#include <functional>

// A label that runs an action when clicked (the pointer turns into a hand when it has one);
// path bars use it for the folders above the open one.
class LinkLabel : public QLabel {
public:
    LinkLabel(const QString &text, std::function<void()> onTap, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

// The right-pointing chevron between two entries of a path bar.
class Chevron : public QWidget {
public:
    Chevron(int side, QColor color, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor _color;
};
