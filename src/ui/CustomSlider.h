#pragma once

#include "KState.h"

#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// The slider's small round thumb: a white disc with a ring in the primary colour and,
// when asked, the current whole value 15 px above it.
struct CustomSliderThumbCircle {
    qreal thumbRadius = 5;
    int min = 0;
    int max = 10;
    bool showValue = false;

    // Twice the radius, whatever the slider's state.
    QSize preferredSize() const { return QSize(10, 10); }
    // min + (max - min) * t rounded to the nearest whole number, halves away from zero.
    QString getValue(double t) const;
    // t: the thumb's position from 0 at the left end to 1 at the right end.
    void paint(QPainter &painter, const QPointF &center, double t, bool highlighted = false) const;
};

// A thin slider on that thumb, without the value text (the editor's zoom slider). It
// reports every movement and shows the value the caller passes back with setValue.
class CustomSliderSupport : public KState {
    Q_OBJECT
public:
    static constexpr QRgb kActiveTrack = 0xFF4E4E4E;
    static constexpr QRgb kInactiveTrack = 0xFF666666;
    static constexpr QRgb kOverlay = 0x00000000;
    static constexpr QRgb kThumb = 0xFFFFFFFF;
    static constexpr int kHeight = 20;

    CustomSliderSupport(double min, double max, double value, std::function<void(double)> onChanged,
                        QWidget *parent = nullptr);

    // The caller's rebuild: the thumb moves to value.
    void setValue(double value);
    // The caller's rebuild with new limits (the smallest zoom is known once the view is).
    void setRange(double min, double max);
    double value() const { return _shown; }
    // The value last reported (or set).
    double currentValue() const { return _current; }
    double min() const { return _min; }
    double max() const { return _max; }
    const CustomSliderThumbCircle &thumb() const { return _thumb; }
    // The track's ends in the widget's coordinates.
    qreal trackLeft() const;
    qreal trackRight() const;
    QPointF thumbCenter() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void moveTo(qreal x);
    double fraction(double v) const;

    double _min;
    double _max;
    double _shown;
    double _current = 0;
    std::function<void(double)> _onChanged;
    CustomSliderThumbCircle _thumb;
    bool _dragging = false;
    bool _hovered = false;
};
