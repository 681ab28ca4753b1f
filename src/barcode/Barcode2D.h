#pragma once

#include "barcode/Barcode.h"
#include "barcode/Barcode2DMatrix.h"

#include <QSizeF>

#include <memory>
#include <optional>

enum class BarcodeQRCorrectionLevel { low, medium, quartile, high };
// Level n adds 2^(n + 1) error-correction codewords.
enum class Pdf417SecurityLevel { level0, level1, level2, level3, level4, level5, level6, level7, level8 };

// "BarcodeQRCorrectionLevel.low", "Pdf417SecurityLevel.level2" and so on.
QString toString(BarcodeQRCorrectionLevel level);
QString toString(Pdf417SecurityLevel level);

class BarcodeQR;
class BarcodePDF417;
class BarcodeDataMatrix;
class BarcodeAztec;

// Base of the matrix symbologies. Each turns data bytes into a module matrix; this base
// fits the matrix into a box as bars and answers the sizing questions of the 2D element.
//
// The matrix of the last data converted is kept, so that sizing, painting and printing of
// one element encode once. It is kept together with its data and used only for that same
// data: an object asked about other data converts that data instead of answering with an
// older symbol.
class Barcode2D : public Barcode {
public:
    BarcodeCharSet charSet() const override;

    // The symbology's encoder; neither reads nor fills the cache.
    virtual Barcode2DMatrix convert(const QByteArray &data) const = 0;

    // The data bytes this symbology takes for a content text: its UTF-8 bytes here, the
    // ASCII codewords for Data Matrix. make, verify and the text overloads below all go
    // through it, so every operation on one content sees the same data.
    virtual QByteArray dataFor(const QString &text) const { return text.toUtf8(); }

    BarcodeElements make(const QString &text, double width, double height,
                         std::optional<double> moduleWidth = std::nullopt,
                         const BarcodeOptions &options = {}) const override;
    // One bar per run of equal modules in each row, light runs included; the text
    // options are ignored, a 2D symbol has no text. No quiet zone is added.
    BarcodeElements makeBytes(const QByteArray &data, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;

    void verify(const QString &text) const override;
    // The length and byte checks, then a trial conversion whose error, if any, is raised
    // as a BarcodeException. Leaves the cache as it is.
    void verifyBytes(const QByteArray &data) const override;
    // The same for content about to be drawn: the symbol is kept, so drawing it after the
    // check encodes once.
    void verifyAndKeep(const QByteArray &data) const;

    // Module width times the matrix size; ratio, when given, replaces the matrix's row
    // height ratio (1 asks for square modules).
    QSizeF getBarSize(const QByteArray &data, double moduleWidth,
                      std::optional<double> ratio = std::nullopt) const;
    QSizeF getBarSize(const QString &text, double moduleWidth,
                      std::optional<double> ratio = std::nullopt) const
    {
        return getBarSize(dataFor(text), moduleWidth, ratio);
    }
    // The module width that fills width.
    double getLineWidth(const QByteArray &data, double width) const;
    double getLineWidth(const QString &text, double width) const
    {
        return getLineWidth(dataFor(text), width);
    }
    // The row height that fills height; 0 but for PDF417.
    virtual double getModuleHeight(const QByteArray &data, double height) const;
    double getModuleHeight(const QString &text, double height) const
    {
        return getModuleHeight(dataFor(text), height);
    }

    // The matrix of data, converted once and kept for that data. The reference holds until
    // the object is asked about other data.
    const Barcode2DMatrix &matrix(const QByteArray &data) const;

    // Where make puts a symbol in a box: its top-left corner, a module's width and a row's
    // height (centred, as large as the box allows unless the module width is given).
    struct Placement {
        double left = 0;
        double top = 0;
        double module = 0;
        double rowHeight = 0;
    };
    static Placement place(const Barcode2DMatrix &m, double width, double height, std::optional<double> moduleWidth);

    static std::shared_ptr<const BarcodeQR>
    qrCode(std::optional<int> typeNumber = std::nullopt,
           BarcodeQRCorrectionLevel errorCorrectLevel = BarcodeQRCorrectionLevel::low);
    static std::shared_ptr<const BarcodePDF417> pdf417(int dataColumns, double moduleHeightRatio,
                                                       Pdf417SecurityLevel securityLevel);
    static std::shared_ptr<const BarcodeDataMatrix> dataMatrix();
    static std::shared_ptr<const BarcodeAztec> aztec();

private:
    void check(const QByteArray &data, bool keep) const;

    struct Cache {
        QByteArray data;
        Barcode2DMatrix matrix;
    };
    mutable std::optional<Cache> _cache;
};
