#pragma once

// The label printers' own drivers as the print tests meet them: their PPDs as the driver
// packages give them, the CUPS raster their filters make, and the streams their last filter
// writes for the printer, turned back into the bitmap the printer's head burns.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace DriverStreams {

// "lw450" (DYMO LabelWriter 450), "pt-p700", "pt-p900w", "pt-p300bt", "ql570" (Brother,
// ptouch driver),
// "zebra" (CUPS' sample Zebra ZPL driver, compiled with ppdc): the PPD written into folder;
// empty when the driver's package is missing.
QString ppdOf(const QString &key, const QString &folder);

QByteArray readAll(const QString &path);

// A page of CUPS raster in grey, black 0.
struct RasterPage {
    int dpi = 0;
    QImage image;
};
std::vector<RasterPage> readRaster(const QByteArray &data);

// One label as the printer prints it: its dots in grey (black 0), upright as the page was
// sent (the first line fed first at the top, the head's dots from the page's left edge).
struct Burned {
    QImage image;
    int dpi = 0;
};
// The printer's language of the driver of key (as ppdOf names it): DYMO LabelWriter
// commands, Brother raster commands, or ZPL with its graphic downloaded as compressed hex.
// Each label of the stream in order; what is not understood ends the reading.
std::vector<Burned> burned(const QString &key, const QByteArray &stream);

} // namespace DriverStreams
