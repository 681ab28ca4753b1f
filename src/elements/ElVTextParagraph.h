#pragma once

#include "ElTextParagraph.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class ElTextStyle;
class QPainter;

namespace VTextUtil {
// True for a character that stands upright in a column (CJK, Hangul and the like); only
// the first code point of the text is tested.
bool isRotatable(const QString &text);
} // namespace VTextUtil

// One unit of a column: an upright character, a newline, or a run of characters laid
// along the column turned a quarter clockwise.
struct RotatableChar {
    std::shared_ptr<ElTextParagraph> paragraph;
    QString text;
    bool isRotatable = false; // upright
    bool isBreak = false;

    // The box of the glyphs in the unit's paragraph.
    QRectF rect() const;
    // Extent along the column.
    double getWidth() const;
    // Extent across the column.
    double getHeight() const;
};

// One column of vertical text. Widths run along the column, heights across it.
struct VTextLine {
    std::vector<RotatableChar> chars;
    double maxWidth = 0;
    double width = 0;
    double height = 0;
    QRectF maxCharRect;
    QString text;
    bool isFull = false;
    double charGap = 0;
    double columnGap = 0;

    bool addChar(const RotatableChar &unit);
    // The UTF-16 length the column holds.
    int length() const { return int(text.size()); }
};

// The columns of a vertical text element (text direction 2), in display units of the
// moment it was made. Every size is a fixed multiple of the print dot, so the columns break
// at the same characters on the canvas, in a bitmap and on a PDF page.
class ElVTextParagraph {
public:
    // length: the element's extent along the columns, padding included.
    ElVTextParagraph(const QString &text, double length, const ElTextStyle &style);

    double maxWidth;
    QString text;
    std::vector<VTextLine> lines;

    double padding() const;
    // Display units per print dot when it was made.
    double unitsPerDot() const { return _unitsPerDot; }
    bool isAvailable(const QString &text, double length, const ElTextStyle &style) const;
    // The element width the columns need.
    double measureWidth();
    // The length along the columns at which they hold the stored counts.
    double computeMatchedLineWidth(const QList<int> &stored);
    // The UTF-16 length of each column.
    QList<int> lineCounts();

    // How one unit's paragraph is put down; PDF output substitutes its own.
    using UnitDrawer = std::function<void(QPainter &, const ElTextParagraph &, const QPointF &)>;
    void paint(QPainter &painter, const QSizeF &size, const QPointF &offset, const UnitDrawer &drawUnit = {});

    int compareLines(const QList<int> &stored);
    int verticalLayoutDirection() const { return _verticalLayoutDirection; }
    int textAlign() const { return _textAlign; }
    bool isAntiWhite() const { return _antiWhite; }

private:
    double _unitsPerDot = 1;
    void calculateLines();
    RotatableChar makeUnit(const QString &text, bool upright, bool isBreak) const;
    void drawColumn(QPainter &painter, const VTextLine &column, double length, const UnitDrawer &drawUnit) const;
    void drawChar(QPainter &painter, const RotatableChar &unit, const VTextLine &column,
                  const UnitDrawer &drawUnit) const;

    double _length;
    QString _styleJsonStr;
    ParagraphSpec _rotatedSpec;
    ParagraphSpec _uprightSpec;
    double _padding;
    double _charGap;
    double _columnGap;
    int _verticalLayoutDirection;
    int _textAlign;
    bool _antiWhite;
};

// The canvas painter of vertical text: draws the style's cached columns.
class ElVTextPainter {
public:
    explicit ElVTextPainter(ElTextStyle *style) : style(style) {}
    ElTextStyle *style;
    QString styleJsonStr;

    void paint(QPainter &painter, const QSizeF &size);
    bool shouldRepaint(const ElVTextPainter &old) const { return styleJsonStr != old.styleJsonStr; }
};
