#pragma once

#include "barcode/Ean.h"

// UPC-A: twelve digits laid out like EAN-13 in sets A and C, the first and the last digit
// printed outside the bars, whose bars are long.
class BarcodeUpcA : public BarcodeEan {
public:
    QString name() const override { return QStringLiteral("UPC A"); }
    int minLength() const override { return 11; }
    int maxLength() const override { return 12; }
    void verifyBytes(const QByteArray &bytes) const override;
    BarcodeModules convert(const QString &text) const override;
    double marginLeft(bool drawText, double width, double fontHeight) const override;
    double marginRight(bool drawText, double width, double fontHeight) const override;
    BarcodeBarHeights barHeights(double width, double height, double fontHeight, double padding,
                                 bool drawText) const override;

protected:
    BarcodeDigits digitsOf(QStringView content) const override;
    BarcodeModules modulesOf(const BarcodeDigits &digits) const override;
    std::vector<BarcodeText> textsOf(const BarcodeDigits &digits, double width, double height,
                                     double fontHeight, double moduleWidth, bool below,
                                     double tempLeft) const override;
};

// UPC-E: the zero-suppressed form of a UPC-A number of number system 0 or 1. Takes the
// content in UPC-E form (6 to 8 digits) or in UPC-A form (11 or 12 digits).
class BarcodeUpcE : public BarcodeEan {
public:
    QString name() const override { return QStringLiteral("UPC E"); }
    int minLength() const override { return 6; }
    int maxLength() const override { return 12; }
    void verifyBytes(const QByteArray &bytes) const override;
    // The layout of Barcode1D, with the content expanded once for the bars and the digits.
    BarcodeElements makeBytes(const QByteArray &bytes, double width, double height,
                              std::optional<double> moduleWidth = std::nullopt,
                              const BarcodeOptions &options = {}) const override;
    BarcodeModules convert(const QString &text) const override;
    double marginLeft(bool drawText, double width, double fontHeight) const override;
    double marginRight(bool drawText, double width, double fontHeight) const override;
    BarcodeBarHeights barHeights(double width, double height, double fontHeight, double padding,
                                 bool drawText) const override;
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;

    // The 12-digit UPC-A number of a 6- to 8-digit UPC-E text.
    QString upceToUpca(const QString &text) const;
    // The six UPC-E digits of a 12-digit UPC-A number.
    QString upcaToUpce(const QString &text) const;

protected:
    // The digits are the content as a complete 12-digit UPC-A number.
    BarcodeDigits digitsOf(QStringView content) const override;
    BarcodeModules modulesOf(const BarcodeDigits &upca) const override;
    std::vector<BarcodeText> textsOf(const BarcodeDigits &upca, double width, double height,
                                     double fontHeight, double moduleWidth, bool below,
                                     double tempLeft) const override;

private:
    // The conversions in place, as every symbol drawn makes them.
    BarcodeDigits upcaOf(QStringView text) const;
    BarcodeDigits upceOf(QStringView text) const;
    // The content as a complete 12-digit UPC-A number.
    BarcodeDigits expanded(QStringView content) const;
    // The bars and the texts from the expanded content and its six digits.
    BarcodeModules sixModules(const BarcodeDigits &upca, const BarcodeDigits &six) const;
    std::vector<BarcodeText> sixTexts(const BarcodeDigits &upca, const BarcodeDigits &six,
                                      double width, double height, double f, double m,
                                      bool below) const;
};
