/*
 * Fits a module matrix into a box and emits it row by row as bars. Text becomes data through
 * dataFor; drawing and sizing then ask matrix, which runs the encoder only when the data differs
 * from what it last kept. Drawing is deferred, so the encoder may first run when the elements are
 * read. The checks run it as well, and either drop the symbol or keep it for the drawing that
 * follows.
 */
#include "barcode/Barcode2D.h"

#include "barcode/Aztec.h"
#include "barcode/DataMatrix.h"
#include "barcode/PDF417.h"
#include "barcode/QRCode.h"

QString toString(BarcodeQRCorrectionLevel level)
{
    // Indexed by the enum's value, so the names have to stay in the order of its declaration.
    static const char *const names[] = {"low", "medium", "quartile", "high"};
    return QStringLiteral("BarcodeQRCorrectionLevel.") + QLatin1String(names[int(level)]);
}

QString toString(Pdf417SecurityLevel level)
{
    return QStringLiteral("Pdf417SecurityLevel.level") + QString::number(int(level));
}

BarcodeCharSet Barcode2D::charSet() const
{
    // Every byte value is accepted, so only the length limits and the encoder itself can refuse
    // data.
    return BarcodeCharSet().set();
}

BarcodeElements Barcode2D::make(const QString &text, double width, double height,
                                std::optional<double> moduleWidth,
                                const BarcodeOptions &options) const
{
    return makeBytes(dataFor(text), width, height, moduleWidth, options);
}

void Barcode2D::verify(const QString &text) const
{
    verifyBytes(dataFor(text));
}

BarcodeElements Barcode2D::makeBytes(const QByteArray &data, double width, double height,
                                     std::optional<double> moduleWidth,
                                     const BarcodeOptions &) const
{
    // Data is captured by value but the barcode only as a pointer, so the barcode has to outlive
    // the sequence.
    return BarcodeElements([this, data, width, height,
                            moduleWidth](std::vector<BarcodeElementValue> &out) {
        const Barcode2DMatrix &m = matrix(data);
        const Placement at = place(m, width, height, moduleWidth);
        for (int row = 0; row < m.height; ++row) {
            const double rowTop = at.top + row * at.rowHeight;
            for (int column = 0; column < m.width;) {
                const bool dark = m.at(row, column);
                int run = 1;
                // Extends the run to the next change of colour: dark, dark, light, dark gives
                // three bars, 2, 1 and 1 modules wide.
                while (column + run < m.width && m.at(row, column + run) == dark)
                    ++run;
                out.emplace_back(BarcodeBar(dark, at.left + column * at.module, rowTop,
                                            run * at.module, at.rowHeight));
                column += run;
            }
        }
    });
}

Barcode2D::Placement Barcode2D::place(const Barcode2DMatrix &m, double width, double height,
                                      std::optional<double> moduleWidth)
{
    const double W = m.width;
    const double H = m.height;
    const double r = m.ratio;
    double usedWidth;
    double usedHeight;
    // Compares the box's proportions with the symbol's. For 100 columns, 10 rows and ratio 3 in a
    // 200 × 100 box, 2 is below 3.33, so the width is filled: the height used is 60, a module 2, a
    // row 6 and top 20.
    if (width / height > W / (H * r)) {
        // The box is relatively wider than the symbol: fill the height.
        usedHeight = height;
        usedWidth = W * height / (H * r);
    } else {
        usedWidth = width;
        usedHeight = H * r * width / W;
    }
    Placement at;
    at.module = moduleWidth ? *moduleWidth : usedWidth / W;
    at.rowHeight = at.module * r;
    at.left = (width - usedWidth) / 2;
    at.top = (height - usedHeight) / 2;
    return at;
}

void Barcode2D::verifyBytes(const QByteArray &data) const
{
    check(data, false);
}

void Barcode2D::verifyAndKeep(const QByteArray &data) const
{
    check(data, true);
}

void Barcode2D::check(const QByteArray &data, bool keep) const
{
    // The qualified call is needed: a virtual one would reach verifyBytes above, which calls check
    // again without end. Its own errors stay outside the try and keep their message unchanged.
    Barcode::verifyBytes(data);
    try {
        if (keep)
            (void)matrix(data);
        else
            (void)convert(data);
    } catch (const BarcodeException &e) {
        // toString puts "BarcodeException: " in front, so the prefix becomes part of the new
        // message.
        throw BarcodeException(e.toString());
    }
}

QSizeF Barcode2D::getBarSize(const QByteArray &data, double moduleWidth,
                             std::optional<double> ratio) const
{
    const Barcode2DMatrix &m = matrix(data);
    // A 20 × 10 matrix of ratio 3 at module width 2 measures 40 × 60; with ratio 1 passed in, 40 ×
    // 20.
    return QSizeF(moduleWidth * m.width, moduleWidth * ratio.value_or(m.ratio) * m.height);
}

double Barcode2D::getLineWidth(const QByteArray &data, double width) const
{
    return width / matrix(data).width;
}

double Barcode2D::getModuleHeight(const QByteArray &, double) const
{
    return 0;
}

const Barcode2DMatrix &Barcode2D::matrix(const QByteArray &data) const
{
    // One entry is kept, so asking for two contents in turn converts each time.
    if (!_cache || _cache->data != data) {
        // Convert before replacing: a failed conversion keeps nothing of its own.
        Barcode2DMatrix converted = convert(data);
        _cache = Cache{data, std::move(converted)};
    }
    return _cache->matrix;
}

std::shared_ptr<const BarcodeQR> Barcode2D::qrCode(std::optional<int> typeNumber,
                                                   BarcodeQRCorrectionLevel errorCorrectLevel)
{
    // Each call makes a new object with an empty cache; a kept symbol is shared only through the
    // same pointer.
    return std::make_shared<const BarcodeQR>(typeNumber, errorCorrectLevel);
}

std::shared_ptr<const BarcodePDF417> Barcode2D::pdf417(int dataColumns, double moduleHeightRatio,
                                                       Pdf417SecurityLevel securityLevel)
{
    return std::make_shared<const BarcodePDF417>(dataColumns, moduleHeightRatio, securityLevel);
}

std::shared_ptr<const BarcodeDataMatrix> Barcode2D::dataMatrix()
{
    return std::make_shared<const BarcodeDataMatrix>();
}

std::shared_ptr<const BarcodeAztec> Barcode2D::aztec()
{
    return std::make_shared<const BarcodeAztec>();
}
