#include "barcode/PDF417.h"

#include "barcode/PDF417Patterns.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

namespace {

constexpr int kModulus = 929;
constexpr int kLatchText = 900;
constexpr int kLatchByte = 901;
constexpr int kLatchNumeric = 902;
constexpr int kShiftByte = 913;
constexpr int kLatchByte6 = 924;
constexpr int kPad = 900;
constexpr int kNumericGroup = 44;
constexpr int kMinNumericRun = 13;

enum class EncodingMode { encText, encNumeric, encBinary };
enum class SubMode { subUpper, subLower, subMixed, subPunct };

struct TextTables {
    std::array<int, 256> mixed;
    std::array<int, 256> punct;
    TextTables()
    {
        mixed.fill(-1);
        punct.fill(-1);
        const char mixedChars[] = "0123456789&\r\t,:#-.$/+%*=^";
        for (int i = 0; i < 25; ++i)
            mixed[static_cast<unsigned char>(mixedChars[i])] = i;
        mixed[' '] = 26;
        const char punctChars[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";
        for (int i = 0; i < 29; ++i)
            punct[static_cast<unsigned char>(punctChars[i])] = i;
    }
};

const TextTables &textTables()
{
    static const TextTables t;
    return t;
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}
bool isText(unsigned char c)
{
    return c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 126);
}
bool isAlphaUpper(unsigned char c)
{
    return c == ' ' || (c >= 'A' && c <= 'Z');
}
bool isAlphaLower(unsigned char c)
{
    return c == ' ' || (c >= 'a' && c <= 'z');
}

class HighLevelEncoder {
public:
    explicit HighLevelEncoder(const QByteArray &data)
        : _data(reinterpret_cast<const unsigned char *>(data.constData())), _n(int(data.size()))
    {
    }

    std::vector<int> encode()
    {
        EncodingMode mode = EncodingMode::encText;
        SubMode subMode = SubMode::subUpper;
        int p = 0;
        while (p < _n) {
            const int digits = digitRun(p);
            if (digits >= kMinNumericRun || digits == _n - p) {
                _out.push_back(kLatchNumeric);
                encodeNumeric(p, digits);
                mode = EncodingMode::encNumeric;
                subMode = SubMode::subUpper;
                p += digits;
                continue;
            }
            const int text = textCount(p);
            if (text >= 5 || text == _n - p) {
                if (mode != EncodingMode::encText) {
                    _out.push_back(kLatchText);
                    subMode = SubMode::subUpper;
                }
                subMode = encodeText(p, text, subMode);
                mode = EncodingMode::encText;
                p += text;
                continue;
            }
            const int binary = std::max(1, binaryCount(p));
            if (binary == 1 && mode == EncodingMode::encText) {
                _out.push_back(kShiftByte);
                _out.push_back(_data[p]);
            } else {
                mode = EncodingMode::encBinary;
                subMode = SubMode::subUpper;
                encodeBinary(p, binary);
            }
            p += binary;
        }
        return std::move(_out);
    }

    // The whole data as one byte compaction segment: at most 5 codewords for 6 bytes,
    // whatever the bytes are.
    std::vector<int> encodeAllBinary()
    {
        if (_n > 0)
            encodeBinary(0, _n);
        return std::move(_out);
    }

private:
    int digitRun(int p) const
    {
        int count = 0;
        while (p + count < _n && isDigit(_data[p + count]))
            ++count;
        return count;
    }

    int textCount(int start) const
    {
        int p = start;
        while (p < _n) {
            const int digits = digitRun(p);
            if (digits >= kMinNumericRun)
                break;
            if (digits == 0 && !isText(_data[p]))
                break;
            ++p;
        }
        return p - start;
    }

    int binaryCount(int start) const
    {
        int p = start;
        while (p < _n) {
            if (digitRun(p) >= kMinNumericRun || textCount(p) > 5)
                break;
            ++p;
        }
        return p - start;
    }

    void encodeNumeric(int start, int count)
    {
        for (int g = 0; g < count; g += kNumericGroup) {
            const int len = std::min(kNumericGroup, count - g);
            // "1" followed by the digits, as a big number in base 10 converted to base 900.
            std::vector<int> decimal;
            decimal.push_back(1);
            for (int i = 0; i < len; ++i)
                decimal.push_back(_data[start + g + i] - '0');
            std::vector<int> base900;
            while (!(decimal.size() == 1 && decimal[0] == 0) && !decimal.empty()) {
                std::vector<int> quotient;
                int remainder = 0;
                for (int d : decimal) {
                    const int value = remainder * 10 + d;
                    if (!quotient.empty() || value / 900 != 0)
                        quotient.push_back(value / 900);
                    remainder = value % 900;
                }
                base900.push_back(remainder);
                decimal = std::move(quotient);
            }
            _out.insert(_out.end(), base900.rbegin(), base900.rend());
        }
    }

    SubMode encodeText(int start, int count, SubMode subMode)
    {
        const TextTables &t = textTables();
        std::vector<int> values;
        values.reserve(std::size_t(count) * 2);
        for (int i = 0; i < count;) {
            const unsigned char c = _data[start + i];
            switch (subMode) {
            case SubMode::subUpper:
                if (isAlphaUpper(c)) {
                    values.push_back(c == ' ' ? 26 : c - 'A');
                } else if (isAlphaLower(c)) {
                    values.push_back(27);
                    subMode = SubMode::subLower;
                    continue;
                } else if (t.mixed[c] >= 0) {
                    values.push_back(28);
                    subMode = SubMode::subMixed;
                    continue;
                } else {
                    values.push_back(29);
                    values.push_back(t.punct[c]);
                }
                break;
            case SubMode::subLower:
                if (isAlphaLower(c)) {
                    values.push_back(c == ' ' ? 26 : c - 'a');
                } else if (isAlphaUpper(c)) {
                    values.push_back(27);
                    values.push_back(c - 'A');
                } else if (t.mixed[c] >= 0) {
                    values.push_back(28);
                    subMode = SubMode::subMixed;
                    continue;
                } else {
                    values.push_back(29);
                    values.push_back(t.punct[c]);
                }
                break;
            case SubMode::subMixed:
                if (t.mixed[c] >= 0) {
                    values.push_back(t.mixed[c]);
                } else if (isAlphaUpper(c)) {
                    values.push_back(28);
                    subMode = SubMode::subUpper;
                    continue;
                } else if (isAlphaLower(c)) {
                    values.push_back(27);
                    subMode = SubMode::subLower;
                    continue;
                } else if (start + i + 1 < _n && t.punct[_data[start + i + 1]] >= 0) {
                    values.push_back(25);
                    subMode = SubMode::subPunct;
                    continue;
                } else {
                    values.push_back(29);
                    values.push_back(t.punct[c]);
                }
                break;
            case SubMode::subPunct:
                if (t.punct[c] >= 0) {
                    values.push_back(t.punct[c]);
                } else {
                    values.push_back(29);
                    subMode = SubMode::subUpper;
                    continue;
                }
                break;
            }
            ++i;
        }
        for (std::size_t i = 0; i < values.size(); i += 2) {
            const int second = i + 1 < values.size() ? values[i + 1] : 29;
            _out.push_back(30 * values[i] + second);
        }
        return subMode;
    }

    void encodeBinary(int start, int count)
    {
        _out.push_back(count % 6 == 0 ? kLatchByte6 : kLatchByte);
        int i = 0;
        for (; i + 6 <= count; i += 6) {
            std::uint64_t value = 0;
            for (int j = 0; j < 6; ++j)
                value = (value << 8) | _data[start + i + j];
            int words[5];
            for (int k = 4; k >= 0; --k) {
                words[k] = int(value % 900);
                value /= 900;
            }
            _out.insert(_out.end(), words, words + 5);
        }
        for (; i < count; ++i)
            _out.push_back(_data[start + i]);
    }

    const unsigned char *_data;
    int _n;
    std::vector<int> _out;
};

const std::vector<int> &coefficients(int level)
{
    // The generator polynomial of each level, (x - 3)(x - 3^2)...(x - 3^k) modulo 929,
    // lowest power first and without its leading 1.
    static const std::array<std::vector<int>, 9> table = [] {
        std::array<std::vector<int>, 9> t;
        for (int l = 0; l < 9; ++l) {
            const int k = 1 << (l + 1);
            std::vector<int> g{1}; // highest power first
            int root = 1;
            for (int i = 1; i <= k; ++i) {
                root = root * 3 % kModulus;
                std::vector<int> next(g.size() + 1, 0);
                for (std::size_t j = 0; j < g.size(); ++j) {
                    next[j] = (next[j] + g[j]) % kModulus;
                    next[j + 1] = (next[j + 1] + kModulus - g[j] * root % kModulus) % kModulus;
                }
                g = std::move(next);
            }
            t[std::size_t(l)].assign(g.rbegin(), g.rend() - 1);
        }
        return t;
    }();
    return table[std::size_t(level)];
}

void addBits(std::vector<std::uint8_t> &row, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i)
        row.push_back(std::uint8_t((value >> i) & 1));
}

constexpr std::uint32_t kStartPattern = 0x1fea8; // 11111111010101000
constexpr std::uint32_t kStopPattern = 0x3fa29;  // 111111101000101001

} // namespace

namespace pdf417 {

std::vector<int> highLevelEncode(const QByteArray &data)
{
    return HighLevelEncoder(data).encode();
}

std::vector<int> byteCompaction(const QByteArray &data)
{
    return HighLevelEncoder(data).encodeAllBinary();
}

bool fits(int dataCodewords, int level)
{
    return dataCodewords + 1 + (1 << (level + 1)) <= BarcodePDF417::kMaxCodewords;
}

std::pair<int, int> automaticLayout(int dataCodewords, int level, int firstColumns)
{
    const int k = 1 << (level + 1);
    const int total = dataCodewords + 1 + k;
    const auto rowsFor = [&](int c) { return std::max((total + c - 1) / c, int(BarcodePDF417::kMinRows)); };
    // Padding the last row can push a symbol that fits past 928 codewords; a column
    // count that divides more evenly keeps it within (29 columns always do).
    const auto fitsIn = [&](int c) {
        return rowsFor(c) <= BarcodePDF417::kMaxRows && rowsFor(c) * c <= BarcodePDF417::kMaxCodewords;
    };
    int c = std::clamp(firstColumns, 1, BarcodePDF417::kMaxColumns);
    while (c < BarcodePDF417::kMaxColumns && !fitsIn(c))
        ++c;
    return {c, rowsFor(c)};
}

int defaultColumns(int level)
{
    switch (level) {
    case 4: return 3;
    case 5: return 4;
    case 6: return 7;
    case 7: return 10;
    case 8: return 15;
    default: return 2;
    }
}

std::vector<int> computeErrorCorrection(int level, const std::vector<int> &codewords)
{
    const std::vector<int> &a = coefficients(level);
    const int k = int(a.size());
    std::vector<int> e(std::size_t(k), 0);
    for (int w : codewords) {
        const int t = (w + e[0]) % kModulus;
        for (int j = 0; j < k; ++j) {
            const int next = j + 1 < k ? e[std::size_t(j) + 1] : 0;
            e[std::size_t(j)] = (next + kModulus - t * a[std::size_t(k - 1 - j)] % kModulus) % kModulus;
        }
    }
    for (int &x : e)
        if (x != 0)
            x = kModulus - x;
    return e;
}

int symbolCodewords(int dataCodewords, int columns, int level, int minRows)
{
    const int k = 1 << (level + 1);
    int size = 1 + dataCodewords;
    while ((size + k) % columns != 0 || size + k < columns * minRows)
        ++size;
    return size + k;
}

std::vector<int> encodeData(const std::vector<int> &data, int columns, int level, int minRows)
{
    const int k = 1 << (level + 1);
    const int total = symbolCodewords(int(data.size()), columns, level, minRows);
    std::vector<int> out;
    out.reserve(std::size_t(total));
    out.push_back(total - k);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(std::size_t(total - k), kPad);
    const std::vector<int> check = computeErrorCorrection(level, out);
    out.insert(out.end(), check.begin(), check.end());
    return out;
}

} // namespace pdf417

int BarcodePDF417::columns() const
{
    if (_dataColumns >= 1 && _dataColumns <= 30)
        return _dataColumns;
    return pdf417::defaultColumns(int(_securityLevel));
}

bool BarcodePDF417::automaticColumns() const { return !(_dataColumns >= 1 && _dataColumns <= kMaxColumns); }

BarcodePDF417::Layout BarcodePDF417::layout(const QByteArray &data) const
{
    std::vector<int> compacted = pdf417::highLevelEncode(data);
    std::optional<std::vector<int>> asBytes;
    for (int level = int(_securityLevel);; --level) {
        const std::vector<int> *words = &compacted;
        int c = columns();
        int minRows = 0;
        if (automaticColumns()) {
            // Text full of shifts can take a codeword a byte; as bytes it may still fit.
            if (!pdf417::fits(int(compacted.size()), level)) {
                if (!asBytes)
                    asBytes = pdf417::byteCompaction(data);
                if (asBytes->size() < compacted.size())
                    words = &*asBytes;
            }
            std::tie(c, minRows) = pdf417::automaticLayout(int(words->size()), level, columns());
        }
        if (pdf417::symbolCodewords(int(words->size()), c, level, minRows) <= kMaxCodewords || level == 0)
            return {level, c, minRows, words == &compacted ? std::move(compacted) : std::move(*asBytes)};
    }
}

Pdf417SecurityLevel BarcodePDF417::securityLevelFor(const QByteArray &data) const
{
    return Pdf417SecurityLevel(layout(data).level);
}

Barcode2DMatrix BarcodePDF417::convert(const QByteArray &data) const
{
    const Layout at = layout(data);
    const int level = at.level;
    const int c = at.columns;
    const std::vector<int> codewords = pdf417::encodeData(at.data, c, level, at.minRows);
    const int rows = int(codewords.size()) / c;
    if (rows < kMinRows || rows > kMaxRows)
        throw BarcodeException(
            QStringLiteral("PDF417 needs 3 to 90 rows; %1 data columns give %2").arg(c).arg(rows));
    if (int(codewords.size()) > kMaxCodewords)
        throw BarcodeException(QStringLiteral("PDF417 holds at most %1 codewords").arg(kMaxCodewords));

    const int width = 17 * c + 69;
    Barcode2DMatrix matrix(width, rows, _moduleHeightRatio);
    std::vector<std::uint8_t> row;
    row.reserve(std::size_t(width));
    for (int r = 0; r < rows; ++r) {
        const int cluster = r % 3;
        const int q = 30 * (r / 3);
        int left;
        int right;
        switch (cluster) {
        case 0:
            left = q + (rows - 1) / 3;
            right = q + c - 1;
            break;
        case 1:
            left = q + 3 * level + (rows - 1) % 3;
            right = q + (rows - 1) / 3;
            break;
        default:
            left = q + c - 1;
            right = q + 3 * level + (rows - 1) % 3;
            break;
        }
        const std::uint32_t *patterns = kPdf417Patterns[cluster];
        row.clear();
        addBits(row, kStartPattern, 17);
        addBits(row, patterns[left], 17);
        for (int i = 0; i < c; ++i)
            addBits(row, patterns[codewords[std::size_t(r * c + i)]], 17);
        addBits(row, patterns[right], 17);
        addBits(row, kStopPattern, 18);
        std::copy(row.begin(), row.end(),
                  matrix.modules.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(width)));
    }
    return matrix;
}

double BarcodePDF417::getModuleHeight(const QByteArray &data, double height) const
{
    return height / matrix(data).height;
}
