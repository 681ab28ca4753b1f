#pragma once

#include <QString>
#include <QWidget>

#include <functional>

// One tab title of a tab row: the text over a short bar in the primary colour while it
// is current; a click runs onTap.
class TabTitle : public QWidget {
public:
    static constexpr int kBarWidth = 50;
    static constexpr int kBarHeight = 4;

    TabTitle(QString text, bool current, int height, std::function<void()> onTap, QWidget *parent);
    bool current() const { return _current; }
    const QString &text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _text;
    bool _current;
    std::function<void()> _onTap;
};
