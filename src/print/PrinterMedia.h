#pragma once

#include <QByteArray>
#include <QSizeF>

#include <vector>

// What a print queue's driver description (its PPD) says of the media it takes: the sizes
// it offers, the widest it prints across its head, and the resolution it prints at.
struct PrinterMedia {
    int dpi = 0;                    // 0 when the description names none
    double printableWidthMm = 0;    // 0 when it names no printable area
    std::vector<QSizeF> sizesMm;    // width across the head, length along the feed

    enum class Fit { asIs, turned, tooWide };

    // How a page of that size goes to the printer: as it is when the printer offers it or
    // prints it whole, turned when only turned it is offered or fits, else not at all.
    Fit fit(const QSizeF &pageMm) const;

    static PrinterMedia fromPpd(const QByteArray &ppd);
};
