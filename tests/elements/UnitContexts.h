#pragma once

// Unit contexts a label is laid out in: the canvas at device pixel ratios 1 and 2, bitmap
// printing at 300 dpi (12 dots per mm) and PDF output in points.
struct Units {
    const char *name;
    double mm1;
    int dotsPerMm;
};
inline const Units kUnits[] = {
    {"canvas at ratio 1", 8.0, 8},
    {"canvas at ratio 2", 4.0, 8},
    {"bitmap at 300 dpi", 300.0 / 25.4, 12},
    {"PDF points", 72.0 / 25.4, 8},
};
