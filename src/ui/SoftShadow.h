#pragma once

#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// A soft drop shadow under a card, painted by hand. Qt's graphics effects draw nothing, not
// even the card, inside a page drawn by a scaled window. The shadow is a sibling just below
// its card that follows the card's place, size, visibility and parent.
class SoftShadow : public QWidget {
    Q_OBJECT
public:
    struct Look {
        int blur = 6;           // how far the shadow fades out, in pixels
        QPoint offset{0, 2};    // of the shadow from the card
        QColor color{0, 0, 0, 60}; // at the card's edge
        double radius = 4;      // of the card's corners
    };

    // The shadow of the card, living as long as the card does.
    static SoftShadow *under(QWidget *card, const Look &look);

    const Look &look() const { return _look; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SoftShadow(QWidget *card, const Look &look);
    void follow();

    QPointer<QWidget> _card;
    Look _look;
};
