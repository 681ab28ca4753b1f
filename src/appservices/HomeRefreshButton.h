/*
 * Declares a fixed-size button that runs a given function on a click and turns its arrow for
 * kSpinMs, however long the refresh takes.
 */
#pragma once

#include <QWidget>

#include <functional>

class HintHover;
class QVariantAnimation;

// The round refresh button over the pages: its arrow turns while a refresh runs.
class HomeRefreshButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 30;
    static constexpr int kPicture = 15;
    static constexpr int kTurnMs = 600;
    // Two turns of kTurnMs, so the arrow stops about where it started.
    static constexpr int kSpinMs = 1200;

    explicit HomeRefreshButton(std::function<void()> onRefresh, QWidget *parent = nullptr);

    // Whether a refresh is still turning.
    bool isSpinning() const;
    // In degrees, from 0 to 360; back to 0 when the spin ends.
    qreal angle() const { return _angle; }
    void tap();
    QString hintText() const;
    HintHover *hint() const { return _hint; }
    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // May be empty; tap() then just turns the arrow.
    std::function<void()> _onRefresh;
    QVariantAnimation *_animation;
    qreal _angle = 0;
    bool _hovered = false;
    HintHover *_hint;
};
