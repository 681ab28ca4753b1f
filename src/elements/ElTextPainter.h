#pragma once

#include "ElTextParagraph.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class ElTextStyle;
class QPainter;

// Horizontal text of text, date and table-cell elements. The static operations build the
// paragraph of a style in the current display units; the painter draws a style's cached
// paragraph. One print dot is ScreenUtils::widgetRatio() display units at every call, so
// one layout serves the canvas, bitmap printing and PDF output at their own scales.
class ElTextPainter {
public:
    explicit ElTextPainter(ElTextStyle *style) : style(style) {}

    ElTextStyle *style;
    bool painted = false;
    double borderWidth = 0; // table cells only
    double textTop = 0;     // table cells only
    bool highlighted = false;

    static constexpr double kUnboundedWidth = 1.0e7;
    // Layout units per print dot (see createParagraph).
    static constexpr double kLayoutUnitsPerDot = 4;

    static std::shared_ptr<ElTextParagraph> createParagraph(double width, const QString &text,
                                                            const ElTextStyle &style);
    // The run style of single letters and runs of vertical and arc text: the size and the
    // given letter spacing (print dots) not truncated, one line height, no decorations.
    static ParagraphSpec letterSpec(const ElTextStyle &style, double letterSpacingDots);
    // UTF-16 code units on each line.
    static QList<int> createParagraphLineList(double width, const QString &text, const ElTextStyle &style);
    // The same for a paragraph already laid out from the text.
    static QList<int> lineCounts(const ElTextParagraph &paragraph, const QString &text);
    // A width at which the text breaks into the stored lines of the style.
    static double createParagraphWidth(double width, const QString &text, const ElTextStyle &style);
    // The width a stored horizontal text is laid out at outside the editor, on the canvas,
    // in bitmaps and in PDF alike: the fitted width when it is narrower, the given width
    // otherwise. A wider one would move a right-aligned or centred text past its designed
    // edge, so such a text breaks as its width allows.
    static double storedBreaksWidth(double width, const QString &text, const ElTextStyle &style);
    // At most three steps towards a length whose breaks compare equal (comparison 0): the
    // step shrinks to a third whenever the direction turns. The last length tried.
    static double fitByThirds(double value, double step, int comparison, const std::function<int(double)> &compareAt);
    // +1 when the computed lines hold more than the stored ones (too wide), −1 when less.
    static int compareLines(const QList<int> &stored, const QList<int> &computed);

    // Where a table cell's paragraph starts in the cell's box.
    static QPointF cellTextOrigin(const ElTextStyle &style, double borderWidth, double textTop);

    // Draws the style's cached paragraph into a box of the given size.
    void paint(QPainter &painter, const QSizeF &size) const;
    bool shouldRepaint(const ElTextPainter &old);

    // Print dots to display units at this moment.
    static double dotsToDisplay(double dots);
};
