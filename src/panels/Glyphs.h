#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

#include <utility>

class QPainter;

// The line glyphs of the editor's buttons, drawn at any size so they stay sharp at every
// interface scale.
enum class Glyph {
    addText, addSerial, addQuote, importExcel, newTemplate, save, print, settings, rotatePage, unrotatePage,
    copy, lock, unlock, rotate, remove, menu, fit, zoomIn, zoomOut, first, previous, next, last, up, down,
    edit, plus, hint
};

namespace Glyphs {
void paint(QPainter &painter, const QRectF &box, Glyph glyph, const QColor &color);
}

// A flat button: a glyph, with its label below it (toolbar) or without one (panels).
class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr QRgb kIdleColor = 0xFF333333;
    static constexpr QRgb kDisabledColor = 0xFFBBBBBB;
    static constexpr QRgb kHoverFill = 0x1F000000;
    static constexpr int kLabelPixels = 14;
    static constexpr int kLineHeight = 18;

    GlyphButton(Glyph glyph, const QString &label, const QString &tooltip, QWidget *parent = nullptr,
                int iconSize = 26);

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return _glyph; }
    // A button that shows its state but still takes clicks (the page buttons).
    void setLooksEnabled(bool looks);
    // Without its label (a narrow toolbar): the label moves into the tooltip.
    void setLabelShown(bool shown);
    bool labelShown() const { return _labelShown; }
    // A caption of several words may take two lines under the icon (a narrow toolbar),
    // which keeps it readable where one line does not fit.
    void setLabelWrapped(bool wrapped);
    bool labelWrapped() const { return _labelWrapped; }
    bool canWrapLabel() const { return !captionLines().second.isEmpty(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    Glyph _glyph;
    int _iconSize;
    bool _looksEnabled = true;
    bool _labelShown = true;
    bool _labelWrapped = false;
    QString _tooltip;

    // The caption's lines: the second is empty unless the caption is wrapped at the
    // space nearest its middle.
    std::pair<QString, QString> captionLines() const;
    QFont labelFont() const;
};
