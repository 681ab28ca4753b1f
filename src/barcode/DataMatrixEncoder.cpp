#include "barcode/DataMatrixEncoder.h"

#include "barcode/Barcode.h"
#include "barcode/ReedSolomon.h"

namespace {

constexpr int kUpperShift = 235;
constexpr int kEndOfData = 129;
constexpr int kEci = 241;
constexpr int kEciUtf8 = 26;
constexpr int kLargestBlocks144 = 8; // blocks 0 to 7 of 144 x 144 hold one codeword more

ReedSolomonEncoder &sharedEncoder()
{
    // One encoder whose generator polynomials serve every symbol; one per thread, so
    // that no two threads grow it at once.
    thread_local ReedSolomonEncoder ec(galoisField256());
    return ec;
}

// The codeword placement of ECC 200 into the data area, finder patterns excluded.
class CodeLayout {
public:
    CodeLayout(const DataMatrixSize &size, const std::vector<int> &codewords)
        : _size(size), _rows(size.matrixRows()), _columns(size.matrixColumns()),
          _codewords(codewords), _cells(std::size_t(_rows * _columns), 0)
    {
    }

    void setValues()
    {
        int pos = 0;
        int row = 4;
        int column = 0;
        do {
            if (row == _rows && column == 0)
                corner1(pos++);
            if (row == _rows - 2 && column == 0 && _columns % 4 != 0)
                corner2(pos++);
            if (row == _rows - 2 && column == 0 && _columns % 8 == 4)
                corner3(pos++);
            if (row == _rows + 4 && column == 2 && _columns % 8 == 0)
                corner4(pos++);
            // Sweep up and to the right.
            do {
                if (row < _rows && column >= 0 && !occupied(row, column))
                    setSimple(row, column, pos++);
                row -= 2;
                column += 2;
            } while (row >= 0 && column < _columns);
            row += 1;
            column += 3;
            // Sweep down and to the left.
            do {
                if (row >= 0 && column < _columns && !occupied(row, column))
                    setSimple(row, column, pos++);
                row += 2;
                column -= 2;
            } while (row < _rows && column >= 0);
            row += 3;
            column += 1;
        } while (row < _rows || column < _columns);
        // The fixed pattern of the lower right corner when no codeword reached it.
        if (!occupied(_rows - 1, _columns - 1)) {
            set(_rows - 1, _columns - 1, true);
            set(_rows - 2, _columns - 2, true);
        }
    }

    Barcode2DMatrix merge() const
    {
        Barcode2DMatrix symbol(_size.columns, _size.rows);
        const int regionRows = _size.regionRows();
        const int regionColumns = _size.regionColumns();
        for (int b = 0; b < _size.verticalRegions; ++b) {
            for (int a = 0; a < _size.horizontalRegions; ++a) {
                const int top = b * (regionRows + 2);
                const int left = a * (regionColumns + 2);
                const int bottom = top + regionRows + 1;
                const int right = left + regionColumns + 1;
                for (int y = top; y <= bottom; ++y) {
                    symbol.set(y, left);                               // finder, left
                    symbol.set(y, right, (y - top) % 2 == 1);          // clock, right
                }
                for (int x = left; x <= right; ++x) {
                    symbol.set(bottom, x);                             // finder, bottom
                    symbol.set(top, x, (x - left) % 2 == 0);           // clock, top
                }
                for (int y = 0; y < regionRows; ++y)
                    for (int x = 0; x < regionColumns; ++x)
                        symbol.set(top + 1 + y, left + 1 + x,
                                   (_cells[std::size_t((b * regionRows + y) * _columns
                                                       + a * regionColumns + x)] & kDark) != 0);
            }
        }
        return symbol;
    }

private:
    bool occupied(int row, int column) const
    {
        return (_cells[std::size_t(row * _columns + column)] & kOccupied) != 0;
    }
    // GCC 12 sees through the inlined corner shapes a write it believes past the end;
    // placement keeps every index inside the data area.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    void set(int row, int column, bool dark)
    {
        _cells[std::size_t(row * _columns + column)] = std::uint8_t(kOccupied | (dark ? kDark : 0));
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // bit 1 is the codeword's most significant bit.
    void setXY(int row, int column, int pos, int bit)
    {
        if (row < 0) {
            row += _rows;
            column += 4 - ((_rows + 4) % 8);
        }
        if (column < 0) {
            column += _columns;
            row += 4 - ((_columns + 4) % 8);
        }
        const int value = _codewords[std::size_t(pos)];
        set(row, column, (value & (1 << (8 - bit))) != 0);
    }

    void setSimple(int row, int column, int pos)
    {
        setXY(row - 2, column - 2, pos, 1);
        setXY(row - 2, column - 1, pos, 2);
        setXY(row - 1, column - 2, pos, 3);
        setXY(row - 1, column - 1, pos, 4);
        setXY(row - 1, column, pos, 5);
        setXY(row, column - 2, pos, 6);
        setXY(row, column - 1, pos, 7);
        setXY(row, column, pos, 8);
    }

    void corner1(int pos)
    {
        setXY(_rows - 1, 0, pos, 1);
        setXY(_rows - 1, 1, pos, 2);
        setXY(_rows - 1, 2, pos, 3);
        setXY(0, _columns - 2, pos, 4);
        setXY(0, _columns - 1, pos, 5);
        setXY(1, _columns - 1, pos, 6);
        setXY(2, _columns - 1, pos, 7);
        setXY(3, _columns - 1, pos, 8);
    }
    void corner2(int pos)
    {
        setXY(_rows - 3, 0, pos, 1);
        setXY(_rows - 2, 0, pos, 2);
        setXY(_rows - 1, 0, pos, 3);
        setXY(0, _columns - 4, pos, 4);
        setXY(0, _columns - 3, pos, 5);
        setXY(0, _columns - 2, pos, 6);
        setXY(0, _columns - 1, pos, 7);
        setXY(1, _columns - 1, pos, 8);
    }
    void corner3(int pos)
    {
        setXY(_rows - 3, 0, pos, 1);
        setXY(_rows - 2, 0, pos, 2);
        setXY(_rows - 1, 0, pos, 3);
        setXY(0, _columns - 2, pos, 4);
        setXY(0, _columns - 1, pos, 5);
        setXY(1, _columns - 1, pos, 6);
        setXY(2, _columns - 1, pos, 7);
        setXY(3, _columns - 1, pos, 8);
    }
    void corner4(int pos)
    {
        setXY(_rows - 1, 0, pos, 1);
        setXY(_rows - 1, _columns - 1, pos, 2);
        setXY(0, _columns - 3, pos, 3);
        setXY(0, _columns - 2, pos, 4);
        setXY(0, _columns - 1, pos, 5);
        setXY(1, _columns - 3, pos, 6);
        setXY(1, _columns - 2, pos, 7);
        setXY(1, _columns - 1, pos, 8);
    }

    const DataMatrixSize &_size;
    int _rows;
    int _columns;
    const std::vector<int> &_codewords;
    // Per module of the data area: dark, and placed already.
    static constexpr std::uint8_t kDark = 1;
    static constexpr std::uint8_t kOccupied = 2;
    std::vector<std::uint8_t> _cells;
};

} // namespace

DataMatrixEncoder &DataMatrixEncoder::ascii(const QString &text)
{
    bool latin1 = true;
    for (QChar c : text)
        latin1 = latin1 && c.unicode() < 256;
    QByteArray bytes;
    if (latin1) {
        bytes = text.toLatin1();
    } else {
        // Readers take plain bytes as Latin-1, so text beyond it announces UTF-8 first.
        _codewords.append(char(kEci));
        _codewords.append(char(kEciUtf8 + 1));
        bytes = text.toUtf8();
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (isDigit(c) && i + 1 < n && isDigit(bytes[i + 1])) {
            _codewords.append(char(130 + 10 * (c - '0') + (bytes[i + 1] - '0')));
            ++i;
        } else {
            appendByte(static_cast<unsigned char>(c));
        }
    }
    return *this;
}

void DataMatrixEncoder::appendByte(int byte)
{
    if (byte < 128) {
        _codewords.append(char(byte + 1));
    } else {
        _codewords.append(char(kUpperShift));
        _codewords.append(char(byte - 127));
    }
}

const std::vector<DataMatrixSize> &dataMatrixSizes()
{
    static const std::vector<DataMatrixSize> sizes = {
        {10, 10, 1, 1, 5, 1},       {12, 12, 1, 1, 7, 1},       {14, 14, 1, 1, 10, 1},
        {16, 16, 1, 1, 12, 1},      {18, 18, 1, 1, 14, 1},      {20, 20, 1, 1, 18, 1},
        {22, 22, 1, 1, 20, 1},      {24, 24, 1, 1, 24, 1},      {26, 26, 1, 1, 28, 1},
        {32, 32, 2, 2, 36, 1},      {36, 36, 2, 2, 42, 1},      {40, 40, 2, 2, 48, 1},
        {44, 44, 2, 2, 56, 1},      {48, 48, 2, 2, 68, 1},      {52, 52, 2, 2, 84, 2},
        {64, 64, 4, 4, 112, 2},     {72, 72, 4, 4, 144, 4},     {80, 80, 4, 4, 192, 4},
        {88, 88, 4, 4, 224, 4},     {96, 96, 4, 4, 272, 4},     {104, 104, 4, 4, 336, 6},
        {120, 120, 6, 6, 408, 6},   {132, 132, 6, 6, 496, 8},   {144, 144, 6, 6, 620, 10},
    };
    return sizes;
}

namespace datamatrix {

const DataMatrixSize *sizeFor(int count)
{
    for (const DataMatrixSize &size : dataMatrixSizes())
        if (size.dataCodewords() >= count)
            return &size;
    return nullptr;
}

std::vector<int> addPadding(const QByteArray &codewords, int capacity)
{
    std::vector<int> data;
    data.reserve(std::size_t(capacity));
    for (char c : codewords)
        data.push_back(static_cast<unsigned char>(c));
    if (int(data.size()) < capacity)
        data.push_back(kEndOfData);
    while (int(data.size()) < capacity) {
        const int position = int(data.size()) + 1;
        const int r = ((149 * position) % 253) + 1;
        int pad = 129 + r;
        if (pad > 254)
            pad -= 254;
        data.push_back(pad);
    }
    return data;
}

std::vector<int> withErrorCorrection(std::vector<int> data, const DataMatrixSize &size)
{
    const int dataLength = int(data.size());
    const int blocks = size.interleavedBlocks;
    const int checkPerBlock = size.errorCorrectionCodewords / blocks;
    data.resize(std::size_t(dataLength + size.errorCorrectionCodewords), 0);
    ReedSolomonEncoder &rs = sharedEncoder();
    std::vector<int> block;
    for (int i = 0; i < blocks; ++i) {
        int blockSize = size.dataCodewords() / blocks;
        if (size.rows == 144)
            blockSize = i < kLargestBlocks144 ? 156 : 155;
        block.clear();
        for (int k = 0; k < blockSize; ++k)
            block.push_back(data[std::size_t(i + k * blocks)]);
        const std::vector<int> check = rs.encode(block, checkPerBlock);
        for (int k = 0; k < checkPerBlock; ++k)
            data[std::size_t(dataLength + i + k * blocks)] = check[std::size_t(k)];
    }
    return data;
}

Barcode2DMatrix encode(const QByteArray &codewords)
{
    const DataMatrixSize *size = sizeFor(int(codewords.size()));
    if (!size)
        throw BarcodeException(QStringLiteral("Too much data to encode"));
    const std::vector<int> all
        = withErrorCorrection(addPadding(codewords, size->dataCodewords()), *size);
    CodeLayout layout(*size, all);
    layout.setValues();
    return layout.merge();
}

} // namespace datamatrix
