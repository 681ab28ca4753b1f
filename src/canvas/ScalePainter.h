#pragma once

#include "ScaleController.h"

#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

// A millimetre ruler along the top (or, vertical, the left) edge of the canvas view. Its 0
// mark follows the label's edge through zoom and pan, and a band marks the extent of the
// selected element. Drawn outside the zoom, in screen pixels.
class ScalePainter {
public:
    static constexpr double kThickness = 20;
    static constexpr double kMinorTickMinSpacing = 6; // screen pixels per millimetre

    ScalePainter(int length, const ScaleController &zoom, std::optional<double> selectedStart,
                 std::optional<QSizeF> selectedSize, const TranslateController &translation, bool isVertical = false)
        : _length(length), _zoom(zoom), _selectedStart(selectedStart), _selectedSize(selectedSize),
          _translation(translation), _isVertical(isVertical)
    {
    }

    struct Tick {
        double at;     // along the ruler, screen pixels from its box's start
        double end;    // across the ruler: the tick runs from 3 to here
        std::optional<int> number; // every 10 mm
    };
    // The ticks a ruler of that length (along its axis) draws.
    std::vector<Tick> ticks(double boxLength) const;
    // Where the 0 mark lies along a box of that length.
    double zeroAt(double boxLength) const;
    // The selection band along the ruler (start, length); nothing without a single selection.
    std::optional<std::pair<double, double>> band(double boxLength) const;

    void paint(QPainter &painter, const QSizeF &box) const;

private:
    int _length;
    const ScaleController &_zoom;
    std::optional<double> _selectedStart;
    std::optional<QSizeF> _selectedSize;
    const TranslateController &_translation;
    bool _isVertical;
};
