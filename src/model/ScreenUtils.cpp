/*
 * Keeps the unit state of each thread in thread-local variables: the display values in
 * ScreenUtils, the print values private to this code. A context is set through init1MM, which
 * stores mm1 and then has initDisplay2PrintRatio derive the print ratio from it. Scope copies both
 * halves and puts them back, reaching the print half through the detail functions.
 */
#include "ScreenUtils.h"

thread_local std::optional<double> ScreenUtils::pixelRatio;
thread_local std::optional<double> ScreenUtils::px1;
thread_local std::optional<double> ScreenUtils::mm1;
thread_local std::optional<double> ScreenUtils::widgetPixelRatio;

namespace {
thread_local int gPrintMMToPx = 8;
thread_local std::optional<double> gDisplay2PrintRatio;
} // namespace

void ScreenUtils::init(double devicePixelRatio)
{
    pixelRatio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    px1 = 1.0 / *pixelRatio;
    init1MM(1.0, 1);
}

void ScreenUtils::init1MM(double value, int divisor, int printMMToPx)
{
    mm1 = value / double(divisor);
    // Must come after mm1 is set, since the ratio is divided by it; before, it would use the
    // previous context's value.
    TemplateUtils::initDisplay2PrintRatio(printMMToPx);
    widgetPixelRatio = *mm1 / double(printMMToPx);
}

void ScreenUtils::initialize()
{
    // At a device pixel ratio of 2, mm1 is 8 / 2 = 4 and the print ratio 8 / 4 = 2.
    init1MM(8.0 / pixelRatio.value_or(1.0), 1);
}

// Takes the raw ratio: display2PrintRatio() would compute a missing one, and an unset state could
// not be restored as unset.
ScreenUtils::Scope::Scope()
    : _pixelRatio(pixelRatio), _px1(px1), _mm1(mm1), _widgetPixelRatio(widgetPixelRatio),
      _display2PrintRatio(TemplateUtils::detail::rawDisplay2PrintRatio()),
      _printMMToPx(TemplateUtils::printMMToPx())
{
}

ScreenUtils::Scope::~Scope()
{
    pixelRatio = _pixelRatio;
    px1 = _px1;
    mm1 = _mm1;
    widgetPixelRatio = _widgetPixelRatio;
    TemplateUtils::detail::restoreUnits(_display2PrintRatio, _printMMToPx);
}

namespace TemplateUtils {

int printMMToPx() { return gPrintMMToPx; }

double display2PrintRatio()
{
    if (!gDisplay2PrintRatio)
        initDisplay2PrintRatio(8);
    return *gDisplay2PrintRatio;
}

void initDisplay2PrintRatio(int printMMToPx)
{
    gPrintMMToPx = printMMToPx;
    gDisplay2PrintRatio = double(printMMToPx) / ScreenUtils::mm1OrDefault();
}

QHash<qint64, CustomParentView> &customTemplateParentViews()
{
    static QHash<qint64, CustomParentView> views;
    return views;
}

namespace detail {
void restoreUnits(std::optional<double> display2PrintRatio, int printMMToPx)
{
    gDisplay2PrintRatio = display2PrintRatio;
    gPrintMMToPx = printMMToPx;
}
std::optional<double> rawDisplay2PrintRatio() { return gDisplay2PrintRatio; }
} // namespace detail

} // namespace TemplateUtils
