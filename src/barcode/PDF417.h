#pragma once

#include "barcode/Barcode2D.h"

#include <vector>

// PDF417 with text, numeric and byte compaction. Its modules are taller than wide by the
// module height ratio, which becomes the matrix ratio.
class BarcodePDF417 final : public Barcode2D {
public:
    BarcodePDF417(int dataColumns, double moduleHeightRatio, Pdf417SecurityLevel securityLevel)
        : _dataColumns(dataColumns), _moduleHeightRatio(moduleHeightRatio),
          _securityLevel(securityLevel) {}

    QString name() const override { return QStringLiteral("PDF417"); }
    int maxLength() const override { return kMaxBytes; }

    int dataColumns() const { return _dataColumns; }
    double moduleHeightRatio() const { return _moduleHeightRatio; }
    Pdf417SecurityLevel securityLevel() const { return _securityLevel; }
    // The setting when it lies in 1 to 30, else the security level's default.
    int columns() const;
    // No column count set: convert widens the level's default until the rows fit.
    bool automaticColumns() const;

    // A symbol holds at most 928 codewords, check words included: content that leaves too
    // little room for the level's check words is drawn at the highest lower level that
    // holds it. With automatic columns every content up to maxLength gives a symbol: the
    // columns widen until at most 90 rows are needed, and little data is padded to 3 rows.
    // With a column count set, raises BarcodeException when the codewords take fewer than
    // 3 or more than 90 rows, which readers do not accept.
    Barcode2DMatrix convert(const QByteArray &data) const override;
    // The level the symbol of data carries: the one set, or the lower one it gives way to.
    Pdf417SecurityLevel securityLevelFor(const QByteArray &data) const;

    double getModuleHeight(const QByteArray &data, double height) const override;
    using Barcode2D::getModuleHeight;

    static constexpr int kMaxBytes = 990;
    static constexpr int kMinRows = 3;
    static constexpr int kMaxRows = 90;
    static constexpr int kMaxColumns = 30;
    // Every codeword of a symbol: length descriptor, data, padding and check words.
    static constexpr int kMaxCodewords = 928;

private:
    // What convert draws: the level and columns that hold the data codewords, and the
    // fewest rows they are padded to.
    struct Layout {
        int level;
        int columns;
        int minRows;
        std::vector<int> data;
    };
    Layout layout(const QByteArray &data) const;

    int _dataColumns;
    double _moduleHeightRatio;
    Pdf417SecurityLevel _securityLevel;
};

// The steps of one symbol, exposed for their worked examples.
namespace pdf417 {
// The data codewords of the compaction modes.
std::vector<int> highLevelEncode(const QByteArray &data);
// The data as one byte compaction segment.
std::vector<int> byteCompaction(const QByteArray &data);
// The codewords of the symbol encodeData makes: descriptor, data, padding and check words.
int symbolCodewords(int dataCodewords, int columns, int level, int minRows);
// Length descriptor, data, padding to whole rows of columns (and to at least minRows
// rows), then the check words.
std::vector<int> encodeData(const std::vector<int> &data, int columns, int level, int minRows = 0);
// Whether that many data codewords, the descriptor and the level's check words stay
// within the 928 codewords of a symbol.
bool fits(int dataCodewords, int level);
// Automatic columns for that many data codewords: from firstColumns on, the fewest that
// need at most 90 rows and whose padded rows stay within 928 codewords, and the rows they
// take (at least 3).
std::pair<int, int> automaticLayout(int dataCodewords, int level, int firstColumns);
// The level's 2^(level + 1) check words of codewords.
std::vector<int> computeErrorCorrection(int level, const std::vector<int> &codewords);
int defaultColumns(int level);
} // namespace pdf417
