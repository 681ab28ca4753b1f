#pragma once

#include "barcode/Barcode2D.h"

#include <cstdint>
#include <vector>

// Aztec Code, compact (1 to 4 layers) or full-range (4 to 32 layers), with 33 % of the
// data bits plus 11 bits of error correction at least, and the layer count chosen.
class BarcodeAztec final : public Barcode2D {
public:
    QString name() const override { return QStringLiteral("Aztec"); }
    int maxLength() const override { return kMaxBytes; }

    int minECCPercent() const { return kMinEccPercent; }
    int userSpecifiedLayers() const { return 0; }

    // Raises "Data too large for an aztec code" for data no symbol holds.
    Barcode2DMatrix convert(const QByteArray &data) const override;

    static constexpr int kMaxBytes = 2335;
    static constexpr int kMinEccPercent = 33;
};

// The steps of one symbol, exposed for their worked examples.
namespace aztec {
// The shortest bit string found for data over the five character modes and binary shift.
std::vector<bool> highLevelEncode(const QByteArray &data);

struct Symbol {
    bool compact = false;
    int layers = 0;
    int wordSize = 0;
    int dataWords = 0;  // data words after bit stuffing
    // The layers' bits, one entry each: padding, data words, check words.
    std::vector<std::uint8_t> messageBits;
    Barcode2DMatrix matrix;
};
Symbol encode(const QByteArray &data);
} // namespace aztec
