#pragma once

#include "barcode/Ean.h"

// The two-digit add-on: its value modulo 4 chooses the number sets of the digits.
class BarcodeEan2 : public BarcodeEan {
public:
    QString name() const override { return QStringLiteral("EAN 2"); }
    int minLength() const override { return 2; }
    int maxLength() const override { return 2; }
    BarcodeModules convert(const QString &text) const override;
    // One centred box with all digits, as wide as the symbol.
    std::vector<BarcodeText> makeText(const QString &text, double width, double height,
                                      double fontHeight, double moduleWidth, bool below,
                                      BarcodeTextAlign align) const override;

protected:
    // The content checked as verify checks it.
    BarcodeDigits digitsOf(QStringView content) const override;
    BarcodeModules modulesOf(const BarcodeDigits &digits) const override;
    // verify, without its conversions when the content is right.
    void checkAddOn(QStringView text) const;

    static constexpr unsigned kStart = 26; // light, then the add-on guard dark, light, dark, dark
    static constexpr unsigned kSeparator = 2; // light, dark
};

// The five-digit add-on: its own check digit (weights 3 and 9) chooses the number sets.
class BarcodeEan5 : public BarcodeEan2 {
public:
    QString name() const override { return QStringLiteral("EAN 5"); }
    int minLength() const override { return 5; }
    int maxLength() const override { return 5; }

protected:
    QChar checkDigit(QStringView text) const override;
    BarcodeModules modulesOf(const BarcodeDigits &digits) const override;
};
