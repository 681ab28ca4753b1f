#pragma once

#include <QHash>
#include <QPointF>

#include <optional>

// The unit state of the current drawing context: display pixels per millimetre and the
// print dots per millimetre it stands for. Every drawing context sets it before drawing;
// ScreenUtils::Scope puts the previous state back afterwards, so that an export or a
// thumbnail never leaves the editor's units changed. Each thread has its own state (the
// editor's is the interface thread's): a print worker preparing rows sets the print units
// for itself while the editor keeps drawing in its own.
class ScreenUtils {
public:
    static thread_local std::optional<double> pixelRatio;
    static thread_local std::optional<double> px1;
    static thread_local std::optional<double> mm1;
    static thread_local std::optional<double> widgetPixelRatio;

    // Reads the main window's device pixel ratio once at start-up.
    static void init(double devicePixelRatio);
    static void init1MM(double value, int divisor, int printMMToPx = 8);
    // The editing canvas: one millimetre is 8 device pixels at zoom 1.
    static void initialize();
    static double pixel2Dp(double value, double ratio) { return value * ratio; }

    // Current values with the start-up defaults where nothing was set yet.
    static double mm1OrDefault() { return mm1.value_or(1.0); }
    static double widgetRatio() { return widgetPixelRatio.value_or(1.0 / 8.0); }

    // Saves the whole unit state and restores it when it goes out of scope.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::optional<double> _pixelRatio, _px1, _mm1, _widgetPixelRatio, _display2PrintRatio;
        int _printMMToPx;
    };
};

// The canvas geometry that the editor registers per open template set.
struct CustomParentView {
    double width = 0;
    double height = 0;
    QPointF offset; // top-left corner of the label inside the canvas
};

// The unit-related part of the template utilities; other subsystems add their own
// functions to this namespace.
namespace TemplateUtils {

int printMMToPx();
// Print dots per display pixel; computed with 8 dots per mm on first read.
double display2PrintRatio();
void initDisplay2PrintRatio(int printMMToPx = 8);

// Canvas views per open template set id; the editor's, read and written on the interface
// thread only (printing never reads them).
QHash<qint64, CustomParentView> &customTemplateParentViews();

namespace detail {
void restoreUnits(std::optional<double> display2PrintRatio, int printMMToPx);
std::optional<double> rawDisplay2PrintRatio();
} // namespace detail

} // namespace TemplateUtils
