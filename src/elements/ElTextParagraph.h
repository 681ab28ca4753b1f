#pragma once

#include "MissingGlyphs.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

// What a paragraph is built from: one run of one style, in display units.
struct ParagraphSpec {
    QString text;
    QString family;
    double fontSize = 20;         // display units
    double letterSpacing = 0;     // display units
    double heightMultiplier = 1.3; // line height = multiplier × font size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool lineThrough = false;
    int textAlign = 0;            // 0 left, 1 centre, 2 right
    // Off: every line ascent is stretched to the line height (the default behaviour);
    // on: the first line keeps its natural ascent.
    bool keepFirstAscent = false;
    QColor color = Qt::black;
    std::optional<QColor> background;
    // Display units per layout unit: the sizes above are in layout units, and every
    // measure the paragraph reports (and its drawing) is scaled by this factor.
    double outputScale = 1.0;
};

// One horizontal paragraph laid out at a width. The layout runs on a reference device of
// 72 dpi with design metrics and no hinting, in layout units that the caller fixes
// independently of the output (print dots at a fixed multiple), so line breaks depend only
// on the text, the style and the width, never on the scale of the screen, the bitmap or
// the PDF page, nor on the zoom of the painter it is drawn with.
class ElTextParagraph {
public:
    struct LineInfo {
        int textStart = 0;
        int textLength = 0;
        double width = 0;    // natural width of the line's glyphs
        double top = 0;
        double baseline = 0;
        double height = 0;
    };

    // The width is in layout units.
    ElTextParagraph(const ParagraphSpec &spec, double width);
    ~ElTextParagraph();
    ElTextParagraph(const ElTextParagraph &) = delete;
    ElTextParagraph &operator=(const ElTextParagraph &) = delete;

    // A paragraph without text and without height.
    static std::shared_ptr<ElTextParagraph> empty();

    // Display units.
    double width() const { return _width * _spec.outputScale; }
    double height() const { return _height * _spec.outputScale; }
    double longestLine() const { return _longestLine * _spec.outputScale; }
    // The width of the widest piece that can not be broken.
    double minIntrinsicWidth() const;
    // Lines in layout units.
    const std::vector<LineInfo> &lines() const { return _lines; }
    const ParagraphSpec &spec() const { return _spec; }

    void paint(QPainter &painter, const QPointF &origin) const;
    // The text engine's own drawing, for a caller that has seen a font for every character
    // of the lines (paint looks at them first, which shapes them once more).
    void paintAsLaidOut(QPainter &painter, const QPointF &origin) const;
    // The laid-out text, its lines placed as lines() gives them; none for an empty paragraph.
    const QTextLayout *textLayout() const { return _layout.get(); }

    // The font a paragraph of that description is laid out with.
    static QFont makeFont(const ParagraphSpec &spec);
    // How a text box of Qt's should wrap the text: at words, unless a piece that no line may
    // break inside is so long that Qt, which reads the rest of such a piece for every line
    // it breaks out of it, would take minutes over a cell of a million letters.
    static QTextOption::WrapMode boxWrapMode(const QString &text);
    // Puts the text into such a box with that wrap; the wrap changes while the box is empty,
    // so that neither text is laid out in the other's wrap.
    template <class Box>
    static void setBoxText(Box &box, const QString &text)
    {
        const QTextOption::WrapMode mode = boxWrapMode(text);
        if (box.wordWrapMode() != mode) {
            box.clear();
            box.setWordWrapMode(mode);
        }
        box.setPlainText(text);
    }

private:
    ElTextParagraph() = default;
    void layout(double width);

    ParagraphSpec _spec;
    std::unique_ptr<QTextLayout> _layout;
    std::vector<LineInfo> _lines;
    double _width = 0;
    double _height = 0;
    double _longestLine = 0;
    mutable std::optional<double> _minIntrinsic;
    // The shaped lines when a character has no font to draw it (found at the first paint),
    // else empty.
    mutable std::optional<std::vector<MissingGlyphs::ShapedLine>> _linesWithBoxes;
};
