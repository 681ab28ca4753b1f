#pragma once

#include "ElTextParagraph.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ElTextStyle;
class QPainter;

// Text along a circular arc (text direction 3), measured at construction in the display
// units of that moment: the letters one by one, the circle's radius from the arc angle and
// the element's size. The PDF output paints the same object at its own scale.
class ElArcTextParagraph {
public:
    ElArcTextParagraph(const QString &text, const ElTextStyle &style);

    QString text;          // as given, for the reuse check
    double radius = 0;     // infinite for a straight text (arc angle 0)
    double angle = 0;      // radians
    double totalWidth = 0;
    double direction = 1;
    double arcAngle = 180;
    double letterHeight = 0;
    double margin = 0;
    QRectF rect;
    bool needsPaint = true;

    // Display units per print dot when it was made.
    double unitsPerDot() const { return _unitsPerDot; }
    bool isAvailable(const QString &text, const ElTextStyle &style) const;
    double measureWidth() const { return rect.width(); }
    double measureHeight() const { return rect.height(); }
    const QStringList &letters() const { return _letters; }
    // The angle each letter takes along the arc, in order.
    std::vector<double> letterAngles() const;

    using LetterDrawer = std::function<void(QPainter &, const ElTextParagraph &, const QPointF &)>;
    void paint(QPainter &painter, const LetterDrawer &drawLetter = {}) const;
    // The centre of the circle inside the element box.
    QPointF centre() const;

private:
    double _unitsPerDot = 1;
    QString _styleJsonStr;
    QStringList _letters;
    std::vector<std::shared_ptr<ElTextParagraph>> _laid;
    std::vector<double> _widths;
};

// The canvas painter of arc text, with the inverse background and the arc decorations.
class ElArcTextPainter {
public:
    explicit ElArcTextPainter(ElTextStyle *style);
    ElTextStyle *style;
    double lineWidth = 0;

    enum class ArcTextLine { under, center };

    void paint(QPainter &painter, const QSizeF &size, const ElArcTextParagraph::LetterDrawer &drawLetter = {});

private:
    void drawLine(QPainter &painter, const ElArcTextParagraph &paragraph, ArcTextLine kind) const;
};
