#pragma once

#include "barcode/Barcode.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

// How a code is painted into its box: sizes in the painter's unit.
struct BarcodePaintOptions {
    int textPosition = 0;
    QFont font;                  // the human-readable text; its pixel size is the text height
    double textPadding = 5.0;
    double textTopPadding = 5.0;
    std::optional<double> moduleWidth;
    int alignment = 1;           // 0 left, 1 centre, 2 right
    bool error = false;          // the code cannot carry its data: the no-data mark, no bars
    bool printed = false;        // a label printed: the mark in black, which every printer prints
    QColor color = Qt::black;
    double millimetre = 8.0;     // one millimetre in the painter's unit

    bool operator==(const BarcodePaintOptions &o) const;
};

// Paints a code's bars and text into a box, or the no-data mark alone when flagged. Used by
// the element views, bitmap printing and thumbnails alike. Answers false when the content
// could not be drawn.
bool paintBarcode(QPainter &painter, const QRectF &box, const Barcode &symbology, const QString &text,
                  const BarcodePaintOptions &options);
bool paintBarcodeBytes(QPainter &painter, const QRectF &box, const Barcode &symbology,
                       const QByteArray &bytes, const BarcodePaintOptions &options);

// The pixel size each piece of a code's text is drawn at (one pixel is unit of the pieces'
// sizes): its box's height, but the EAN and UPC families set their digits in boxes of their
// own under the bars, and where digits at that size are wider than their boxes, the whole
// line of them is drawn at the size that fits the narrowest, so that none runs into its
// neighbour. Other codes keep their sizes.
std::vector<int> captionPixelSizes(const Barcode &code, const QFont &font, const std::vector<BarcodeText> &pieces,
                                   double unit = 1);

// The red disc with a white cross centred on a box.
// On a printed label (printed) the disc is black: a one-colour printer drops the red.
void paintErrorMark(QPainter &painter, const QRectF &box, bool printed = false);
// The same mark at the size it has on the editing canvas (8 units a millimetre), in a
// painter of millimetre units a millimetre, such as a PDF page's points.
void paintErrorMark(QPainter &painter, const QRectF &box, double millimetre, bool printed);

// Where a code cannot carry its data: no bars a scanner could read, only the code's box
// outlined and crossed corner to corner with the translated "no data" words in its middle,
// strokes a quarter millimetre wide (millimetre: one millimetre in the painter's unit).
// Red on the canvas, black on a printed label.
void paintNoDataMark(QPainter &painter, const QRectF &box, double millimetre, bool printed);

// The size a code box takes inside constraints (a maximum of -1 means unbounded).
QSizeF barcodeBoxSize(double maxWidth, double maxHeight);

// The on-screen view of a code.
class BarcodeWidget : public QWidget {
    Q_OBJECT
public:
    BarcodeWidget(std::shared_ptr<const Barcode> symbology, const QString &text, std::optional<double> height,
                  std::optional<double> moduleWidth, bool error, std::optional<double> width,
                  const QString &message = QString(), QWidget *parent = nullptr);

    static BarcodeWidget *fromBytes(std::shared_ptr<const Barcode> symbology, const QByteArray &bytes,
                                    const BarcodePaintOptions &options, const QString &message,
                                    QWidget *parent = nullptr);

    // The content bytes, or the UTF-8 bytes of the content text.
    QByteArray data() const;

    // Repaints only when something that shows changed.
    void update(std::shared_ptr<const Barcode> symbology, const std::optional<QByteArray> &bytes,
                const QString &text, const BarcodePaintOptions &options);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const Barcode> _symbology;
    std::optional<QByteArray> _bytes;
    QString _text;
    BarcodePaintOptions _options;
    QString _message;
};
