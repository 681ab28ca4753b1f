#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

// What a print queue's driver description (its PPD) says of the media it takes: its stock
// sizes and what it prints of each, whether it takes a size of the job's own and how wide,
// the margins it leaves on such a size, and the resolution it prints at.
struct PrinterMedia {
    struct Stock {
        QString name;     // the PageSize that asks for it
        QSizeF points;    // width across the head, length along the feed
        QRectF printable; // points from the top-left corner; the whole stock when none is named
    };
    // The page a job is sent on, and what the driver prints of it.
    struct Sheet {
        QString pageSize; // a stock's name, or "Custom.<width>x<length>" in points
        QSizeF points;
        QRectF printable; // points from the top-left corner
    };
    enum class Fit { asIs, turned, tooWide, noSize };
    struct Choice {
        Fit fit = Fit::asIs;
        // None when nothing is known of the queue's media: the page goes as it is.
        std::optional<Sheet> sheet;
    };

    bool described = false; // a driver description was read
    int dpi = 0;            // across the head; 0 when the description names none
    int dpiAlong = 0;       // along the feed
    std::vector<Stock> stocks;
    bool customSizes = false;
    double customMaxWidthPt = 0; // 0 when the description gives no bound
    QMarginsF customMarginsPt;   // left, top, right, bottom of a size of the job's own
    // The queue's default size: the roll most likely loaded, chosen among stocks of one size.
    QString preferredStock;

    // The widest page the queue prints across its head, in millimetres; 0 when not known.
    double widestMm() const;

    // The sheet for a page: a stock within the application's own "same size" tolerance, as
    // it is or turned, else a size of the job's own in whole points (the filters and the
    // rasteriser take the page's size in whole points: any fraction scales or shifts the
    // page by part of a dot, and every bar grows by one), else nothing the queue takes.
    Choice sheetFor(const QSizeF &pageMm) const;
    Fit fit(const QSizeF &pageMm) const { return sheetFor(pageMm).fit; }

    // What asks the queue for a page of exactly this size: the stock of that size, else
    // a size of the job's own in points.
    QString pageSizeFor(const QSizeF &points) const;

    static PrinterMedia fromPpd(const QByteArray &ppd);
};
