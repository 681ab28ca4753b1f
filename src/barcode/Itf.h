#pragma once

#include "barcode/Ean.h"

#include <optional>

// Interleaved 2 of 5 with an optional modulo-10 check digit, zero padding, fixed length
// and bearer frame (with a quiet zone of 7 % of the width inside it).
class BarcodeItf : public BarcodeEan {
public:
    BarcodeItf(bool checkDigit, bool zeroPadding, bool border, std::optional<double> borderWidth,
               std::optional<int> fixedLength);

    using BarcodeEan::checkDigit;
    bool checkDigit() const { return _checkDigit; }
    bool zeroPadding() const { return _zeroPadding; }
    bool border() const { return _border; }
    std::optional<double> borderWidth() const { return _borderWidth; }
    std::optional<int> fixedLength() const { return _fixedLength; }

    QString name() const override { return QStringLiteral("ITF"); }
    int minLength() const override { return _fixedLength ? *_fixedLength - 1 : 1; }
    int maxLength() const override { return _fixedLength ? *_fixedLength : 1000; }
    void verifyBytes(const QByteArray &bytes) const override;
    BarcodeModules convert(const QString &text) const override;
    BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;
    double marginTop(double width, double fontHeight, double textTopPadding) const override;
    double marginLeft(bool drawText, double width, double fontHeight) const override;
    double marginRight(bool drawText, double width, double fontHeight) const override;
    BarcodeBarHeights barHeights(double width, double height, double fontHeight, double padding,
                                 bool drawText) const override;

    // The digits that are encoded: padded and completed with the check digit as set.
    QString digitsToEncode(const QString &text) const;

protected:
    // The frame thickness for a box width (0 without the frame).
    double frameWidth(double width) const
    {
        if (!_border)
            return 0;
        return _borderWidth ? *_borderWidth : kDefaultBorderRatio * width;
    }
    static constexpr double kDefaultBorderRatio = 0.015;

private:
    // Start, the pairs of digits, stop.
    BarcodeModules pairModules(QStringView digits) const;

    bool _checkDigit;
    bool _zeroPadding;
    bool _border;
    std::optional<double> _borderWidth;
    std::optional<int> _fixedLength;
};

// ITF-14: 14 digits with check digit, shown grouped 1 2 5 5 1.
class BarcodeItf14 : public BarcodeItf {
public:
    BarcodeItf14(std::optional<double> borderWidth, bool border)
        : BarcodeItf(true, true, border, borderWidth, 14) {}
    QString name() const override { return QStringLiteral("ITF 14"); }
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;
};

// ITF-16: 16 digits with check digit, shown grouped 1 2 2 5 5 1.
class BarcodeItf16 : public BarcodeItf {
public:
    BarcodeItf16(std::optional<double> borderWidth, bool border)
        : BarcodeItf(true, true, border, borderWidth, 16) {}
    QString name() const override { return QStringLiteral("ITF 16"); }
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;
};
