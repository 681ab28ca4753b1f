#pragma once

#include "barcode/Barcode2D.h"

#include <optional>

// QR Code: the symbol the QR matrix encoder makes, module for module, from the data as one
// byte segment, the error-correction level as asked (never raised) and a fixed version when
// one is given. It is built here, as that encoder took a third of a merged label's time.
class BarcodeQR final : public Barcode2D {
public:
    BarcodeQR(std::optional<int> typeNumber, BarcodeQRCorrectionLevel errorCorrectLevel)
        : _typeNumber(typeNumber), _errorCorrectLevel(errorCorrectLevel) {}

    QString name() const override { return QStringLiteral("QR-Code"); }
    int maxLength() const override { return kMaxBytes; }

    std::optional<int> typeNumber() const { return _typeNumber; }
    BarcodeQRCorrectionLevel errorCorrectLevel() const { return _errorCorrectLevel; }

    // Raises BarcodeException when the data exceeds the version (or version 40), and for a
    // version outside 1 to 40.
    Barcode2DMatrix convert(const QByteArray &data) const override;

    // The byte-mode capacity of version 40 at level L.
    static constexpr int kMaxBytes = 2953;

private:
    std::optional<int> _typeNumber;
    BarcodeQRCorrectionLevel _errorCorrectLevel;
};
