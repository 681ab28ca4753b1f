#include "barcode/QRCode.h"

#include "barcode/ReedSolomon.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace {

// The error-correction codewords of each block and the number of blocks, by level (L, M,
// Q, H) and version.
constexpr std::array<std::array<std::int8_t, 41>, 4> kEccPerBlock{{
    {-1, 7, 10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
constexpr std::array<std::array<std::int8_t, 41>, 4> kBlocks{{
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 6, 6, 6, 6, 7, 8,
     8, 9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1, 1, 1, 2, 2, 4, 4, 4, 5, 5, 5, 8, 9, 9, 10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1, 1, 2, 2, 4, 4, 6, 6, 8, 8, 8, 10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1, 1, 2, 4, 4, 4, 5, 6, 8, 8, 11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

int levelIndex(BarcodeQRCorrectionLevel level)
{
    switch (level) {
    case BarcodeQRCorrectionLevel::low: return 0;
    case BarcodeQRCorrectionLevel::medium: return 1;
    case BarcodeQRCorrectionLevel::quartile: return 2;
    case BarcodeQRCorrectionLevel::high: return 3;
    }
    return 0;
}

// The level as the format information writes it.
constexpr std::array<int, 4> kFormatLevelBits{1, 0, 3, 2};

// Modules that carry codewords, remainder bits included.
int rawDataModules(int version)
{
    int result = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int alignments = version / 7 + 2;
        result -= (25 * alignments - 10) * alignments - 55;
        if (version >= 7)
            result -= 36;
    }
    return result;
}

int dataCodewords(int version, int level)
{
    return rawDataModules(version) / 8 - kEccPerBlock[std::size_t(level)][std::size_t(version)]
        * kBlocks[std::size_t(level)][std::size_t(version)];
}

// Per thread, as the encoder keeps the generators it has built.
ReedSolomonEncoder &blockEncoder()
{
    thread_local ReedSolomonEncoder rs(galoisFieldQR());
    return rs;
}

bool maskInverts(int mask, int x, int y)
{
    switch (mask) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (x / 3 + y / 2) % 2 == 0;
    case 5: return x * y % 2 + x * y % 3 == 0;
    case 6: return (x * y % 2 + x * y % 3) % 2 == 0;
    default: return ((x + y) % 2 + x * y % 3) % 2 == 0;
    }
}

// A symbol as bits: each row (or column) in words of 64 modules, bit x of a row the
// module at x. Bits past the symbol's size stay clear.
struct BitLines {
    int size = 0;
    int words = 0; // per line
    std::vector<std::uint64_t> bits;

    explicit BitLines(int n = 0)
        : size(n), words((n + 63) / 64), bits(std::size_t(n) * std::size_t((n + 63) / 64), 0) {}
    const std::uint64_t *line(int i) const { return bits.data() + std::ptrdiff_t(i) * words; }
    void set(int line, int at, bool dark)
    {
        std::uint64_t &w = bits[std::size_t(line) * std::size_t(words) + std::size_t(at >> 6)];
        const std::uint64_t bit = std::uint64_t(1) << (at & 63);
        w = dark ? w | bit : w & ~bit;
    }
};

// Per version: the function patterns, the order in which codeword bits fill the other
// modules, which of those each mask inverts (by rows and by columns), and where the format
// information lies. Made once per version and shared by every thread.
struct VersionLayout {
    int size = 0;
    BitLines functionDark;             // dark modules of the finder, timing, alignment and version patterns
    std::vector<std::uint16_t> order;  // y << 8 | x of each codeword bit, remainder bits at the end
    std::array<BitLines, 8> rows;    // bit set where mask k inverts
    std::array<BitLines, 8> columns; // the same, one line per column
    std::array<std::pair<int, int>, 15> format1{}; // (x, y) of format bit i, first copy
    std::array<std::pair<int, int>, 15> format2{}; // second copy
};

VersionLayout makeLayout(int version)
{
    VersionLayout l;
    const int n = l.size = version * 4 + 17;
    l.functionDark = BitLines(n);
    std::vector<std::uint8_t> function(std::size_t(n) * std::size_t(n), 0);
    const auto mark = [&](int x, int y) {
        if (x >= 0 && x < n && y >= 0 && y < n)
            function[std::size_t(y) * std::size_t(n) + std::size_t(x)] = 1;
    };
    // Later patterns paint over earlier ones where they meet.
    const auto paint = [&](int x, int y, bool dark) {
        if (x >= 0 && x < n && y >= 0 && y < n) {
            mark(x, y);
            l.functionDark.set(y, x, dark);
        }
    };
    for (int i = 0; i < n; ++i) {
        paint(6, i, i % 2 == 0);
        paint(i, 6, i % 2 == 0);
    }
    for (const auto &[cx, cy] : {std::pair{3, 3}, std::pair{n - 4, 3}, std::pair{3, n - 4}})
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int ring = std::max(std::abs(dx), std::abs(dy));
                paint(cx + dx, cy + dy, ring != 2 && ring != 4);
            }
    if (version > 1) {
        const int count = version / 7 + 2;
        const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
        std::vector<int> positions{6};
        for (int i = 0, pos = n - 7; i < count - 1; ++i, pos -= step)
            positions.insert(positions.begin() + 1, pos);
        for (std::size_t i = 0; i < positions.size(); ++i)
            for (std::size_t j = 0; j < positions.size(); ++j) {
                const std::size_t last = positions.size() - 1;
                if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0))
                    continue;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        paint(positions[i] + dx, positions[j] + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
            }
    }
    for (int i = 0; i <= 5; ++i)
        l.format1[std::size_t(i)] = {8, i};
    l.format1[6] = {8, 7};
    l.format1[7] = {8, 8};
    l.format1[8] = {7, 8};
    for (int i = 9; i < 15; ++i)
        l.format1[std::size_t(i)] = {14 - i, 8};
    for (int i = 0; i < 8; ++i)
        l.format2[std::size_t(i)] = {n - 1 - i, 8};
    for (int i = 8; i < 15; ++i)
        l.format2[std::size_t(i)] = {8, n - 15 + i};
    // The format modules are written with the mask; here they only keep codewords out.
    for (int i = 0; i < 15; ++i) {
        paint(l.format1[std::size_t(i)].first, l.format1[std::size_t(i)].second, false);
        paint(l.format2[std::size_t(i)].first, l.format2[std::size_t(i)].second, false);
    }
    paint(8, n - 8, false);
    if (version >= 7) {
        int rem = version;
        for (int i = 0; i < 12; ++i)
            rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        const long bits = long(version) << 12 | rem;
        for (int i = 0; i < 18; ++i) {
            const bool dark = (bits >> i) & 1;
            paint(n - 11 + i % 3, i / 3, dark);
            paint(i / 3, n - 11 + i % 3, dark);
        }
    }
    // Codeword bits go up and down columns two modules wide from the right, past the
    // vertical timing pattern, right module first.
    for (int right = n - 1; right >= 1; right -= 2) {
        if (right == 6)
            right = 5;
        for (int vert = 0; vert < n; ++vert)
            for (int j = 0; j < 2; ++j) {
                const int x = right - j;
                const bool upward = ((right + 1) & 2) == 0;
                const int y = upward ? n - 1 - vert : vert;
                if (!function[std::size_t(y) * std::size_t(n) + std::size_t(x)])
                    l.order.push_back(std::uint16_t(y << 8 | x));
            }
    }
    for (std::size_t k = 0; k < 8; ++k) {
        l.rows[k] = l.columns[k] = BitLines(n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const bool inverts = !function[std::size_t(y) * std::size_t(n) + std::size_t(x)]
                    && maskInverts(int(k), x, y);
                l.rows[k].set(y, x, inverts);
                l.columns[k].set(x, y, inverts);
            }
    }
    return l;
}

const VersionLayout &layoutOf(int version)
{
    static std::mutex lock;
    static std::map<int, VersionLayout> layouts;
    const std::lock_guard<std::mutex> guard(lock);
    auto it = layouts.find(version);
    if (it == layouts.end())
        it = layouts.emplace(version, makeLayout(version)).first;
    return it->second;
}

// The runs and finder-like patterns of one line, the way the QR matrix encoder scores
// them: a run of five or more like modules costs its length less two, and each 1:1:3:1:1
// pattern with four light modules on one side 40, a light border of the symbol's size
// counted beyond both ends.
class LineScore {
public:
    explicit LineScore(int size) : _size(size), _words((size + 63) / 64) {}

    long score(const std::uint64_t *line) const
    {
        // Most lines of a small symbol hold no dark run of nine: their patterns can only be
        // one or two modules wide, and bit masks find them without walking the runs.
        if (_words == 1) {
            const std::uint64_t b = line[0];
            if (darkSpan<0>(b, std::make_index_sequence<9>()) == 0)
                return longRuns(b) + (patterns<1>(b) + patterns<2>(b)) * 40L;
        }
        return runScore(line);
    }

private:
    // For a line of 64 modules or fewer, bit i module i; the bits past the line are clear.
    // Bit i set where module i + k is dark: shifts bring in light modules past both ends,
    // the way the border counts.
    static std::uint64_t darkAt(std::uint64_t b, int k) { return k >= 0 ? b >> k : b << -k; }
    // Set bits of a word that has few: quicker than a full count without a count instruction.
    static long sparseCount(std::uint64_t x)
    {
        long count = 0;
        for (; x; x &= x - 1)
            ++count;
        return count;
    }

    long longRuns(std::uint64_t b) const
    {
        const std::uint64_t inLine = _size == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << _size) - 1;
        // Bit i where modules i to i + 4 are alike: a run of L ≥ 5 sets L − 4 of them in a row.
        const std::uint64_t alike = ~(b ^ b >> 1) & inLine >> 1;
        const std::uint64_t five = alike & alike >> 1 & alike >> 2 & alike >> 3;
        return sparseCount(five) + 2L * sparseCount(five & ~(five << 1));
    }

    // Bit i set where modules i + from to i + from + count − 1 are all dark, or all light.
    template <int from, std::size_t... k>
    static std::uint64_t darkSpan(std::uint64_t b, std::index_sequence<k...>)
    {
        return (~std::uint64_t(0) & ... & darkAt(b, from + int(k)));
    }
    template <int from, std::size_t... k>
    static std::uint64_t lightSpan(std::uint64_t b, std::index_sequence<k...>)
    {
        return ~(std::uint64_t(0) | ... | darkAt(b, from + int(k)));
    }

    // The 1:1:3:1:1 patterns of unit n: bit i where a light module, n dark, n light, 3n dark,
    // n light, n dark and a light module again start at i − 1, with 4n light modules on one
    // side and n on the other.
    template <int n>
    static long patterns(std::uint64_t b)
    {
        using Unit = std::make_index_sequence<n>;
        const std::uint64_t core = lightSpan<-1>(b, std::make_index_sequence<1>()) & darkSpan<0>(b, Unit())
            & lightSpan<n>(b, Unit()) & darkSpan<2 * n>(b, std::make_index_sequence<3 * n>())
            & lightSpan<5 * n>(b, Unit()) & darkSpan<6 * n>(b, Unit())
            & lightSpan<7 * n>(b, std::make_index_sequence<1>());
        if (core == 0)
            return 0;
        const auto four = std::make_index_sequence<4 * n>();
        return std::popcount(core & lightSpan<7 * n>(b, four) & lightSpan<-n>(b, Unit()))
            + std::popcount(core & lightSpan<-4 * n>(b, four) & lightSpan<7 * n>(b, Unit()));
    }

    long runScore(const std::uint64_t *line) const
    {
        // The runs, light and dark in turn from a light one (empty when the line starts
        // dark), found where a module differs from the one before it.
        std::array<int, kMaxRuns> runs;
        int count = 0;
        int from = 0;
        for (int w = 0; w < _words; ++w) {
            const std::uint64_t before = w == 0 ? 0 : line[w - 1] >> 63;
            std::uint64_t changes = line[w] ^ (line[w] << 1 | before);
            const int inWord = _size - w * 64;
            if (inWord < 64)
                changes &= (std::uint64_t(1) << inWord) - 1;
            while (changes) {
                const int at = w * 64 + std::countr_zero(changes);
                changes &= changes - 1;
                runs[std::size_t(count++)] = at - from;
                from = at;
            }
        }
        runs[std::size_t(count++)] = _size - from;
        // Without branches on the lengths, which a processor would guess wrong half the
        // time on a symbol's modules.
        long result = 0;
        for (int i = 0; i < count; ++i) {
            const int length = runs[std::size_t(i)];
            result += (length - 2) & -int(length >= 5);
        }
        // The encoder's run history: the border joins the first light run and the last one,
        // which follows a line ending dark on its own.
        runs[0] += _size;
        if (count % 2 == 1)
            runs[std::size_t(count - 1)] += _size;
        else
            runs[std::size_t(count++)] = _size;
        // Patterns are counted where a light run ends, with the dark run before it as the unit.
        int patterns = 0;
        for (int j = 6; j < count; j += 2) {
            const int *h = runs.data() + j; // h[0] the light run, h[-1] to h[-5] the pattern
            const int n = h[-1];
            const int core = int(h[-2] == n) & int(h[-3] == n * 3) & int(h[-4] == n) & int(h[-5] == n);
            patterns += core * ((int(h[0] >= n * 4) & int(h[-6] >= n)) + (int(h[-6] >= n * 4) & int(h[0] >= n)));
        }
        return result + patterns * 40L;
    }

    // A line of version 40 has 177 runs at most, and the history one more.
    static constexpr std::size_t kMaxRuns = 180;
    int _size;
    int _words;
};

// The encoder's penalty of a masked symbol, from its rows and its columns.
long penalty(const BitLines &rows, const BitLines &columns)
{
    const int n = rows.size;
    const int words = rows.words;
    const LineScore line(n);
    long result = 0;
    long dark = 0;
    // Blocks start at x from 0 to n − 2.
    const auto blockStarts = [&](int w) {
        const int bitsInWord = std::min(64, n - 1 - w * 64);
        return bitsInWord >= 64 ? ~std::uint64_t(0)
            : bitsInWord <= 0   ? std::uint64_t(0)
                                : (std::uint64_t(1) << bitsInWord) - 1;
    };
    for (int y = 0; y < n; ++y) {
        const std::uint64_t *row = rows.line(y);
        result += line.score(row) + line.score(columns.line(y));
        for (int w = 0; w < words; ++w)
            dark += std::popcount(row[w]);
        if (y + 1 == n)
            break;
        const std::uint64_t *next = rows.line(y + 1);
        for (int w = 0; w < words; ++w) {
            // Each word with the module to the right of each of its bits.
            const std::uint64_t carry = w + 1 < words ? 1 : 0;
            const std::uint64_t r = row[w], s = next[w];
            const std::uint64_t rRight = r >> 1 | (carry ? row[w + 1] << 63 : 0);
            const std::uint64_t sRight = s >> 1 | (carry ? next[w + 1] << 63 : 0);
            const std::uint64_t same = ~(r ^ s) & ~(r ^ rRight) & ~(s ^ sRight);
            result += 3L * std::popcount(same & blockStarts(w));
        }
    }
    const long total = long(n) * n;
    const long k = (std::labs(dark * 20L - total * 10L) + total - 1) / total - 1;
    return result + k * 10;
}

} // namespace

Barcode2DMatrix BarcodeQR::convert(const QByteArray &data) const
{
    // The QR matrix encoder's version, codewords and mask, and its refusals in its words.
    if (_typeNumber && (*_typeNumber < 1 || *_typeNumber > 40))
        throw BarcodeException(QStringLiteral("QR-Code version %1 is not 1 to 40").arg(*_typeNumber));
    // No boosting of the level: the user's choice is kept even where a higher one would fit.
    const int level = levelIndex(_errorCorrectLevel);
    const int maxVersion = _typeNumber.value_or(40);
    const long length = data.size();
    int version = _typeNumber.value_or(1);
    int countBits = 0;
    for (;; ++version) {
        countBits = version <= 9 ? 8 : 16;
        const long used = length < (1L << countBits) ? 4 + countBits + 8 * length : -1;
        const long capacity = dataCodewords(version, level) * 8L;
        if (used >= 0 && used <= capacity)
            break;
        if (version >= maxVersion) {
            if (used < 0)
                throw BarcodeException(QStringLiteral("Segment too long"));
            throw BarcodeException(
                QStringLiteral("Data length = %1 bits, Max capacity = %2 bits").arg(used).arg(capacity));
        }
    }

    // The data codewords: byte mode, the count, the bytes, a terminator of up to four bits,
    // zeros to the byte and then the pad bytes in turn.
    const int dataLength = dataCodewords(version, level);
    std::vector<std::uint8_t> codewords(std::size_t(dataLength), 0);
    std::size_t filled = 0; // bits
    const auto append = [&](unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i, ++filled)
            if ((value >> i) & 1)
                codewords[filled >> 3] |= std::uint8_t(0x80 >> (filled & 7));
    };
    append(0x4, 4);
    append(unsigned(length), countBits);
    for (const char c : data)
        append(std::uint8_t(c), 8);
    filled += std::min<std::size_t>(4, std::size_t(dataLength) * 8 - filled);
    for (std::size_t i = (filled + 7) / 8, pad = 0; i < codewords.size(); ++i, ++pad)
        codewords[i] = pad % 2 == 0 ? 0xEC : 0x11;

    // The blocks, each with its error correction, interleaved: the short blocks first, one
    // codeword longer in data for the others.
    const int blocks = kBlocks[std::size_t(level)][std::size_t(version)];
    const int eccLength = kEccPerBlock[std::size_t(level)][std::size_t(version)];
    const int rawCodewords = rawDataModules(version) / 8;
    const int shortBlocks = blocks - rawCodewords % blocks;
    const int shortLength = rawCodewords / blocks; // data and error correction
    std::vector<std::uint8_t> ecc;
    ecc.reserve(std::size_t(blocks * eccLength));
    std::vector<int> starts(std::size_t(blocks), 0);
    for (int b = 0, at = 0; b < blocks; ++b) {
        starts[std::size_t(b)] = at;
        const int dataInBlock = shortLength - eccLength + (b < shortBlocks ? 0 : 1);
        const std::vector<int> block(codewords.begin() + at, codewords.begin() + at + dataInBlock);
        for (const int word : blockEncoder().encode(block, eccLength))
            ecc.push_back(std::uint8_t(word));
        at += dataInBlock;
    }
    std::vector<std::uint8_t> all;
    all.reserve(std::size_t(rawCodewords));
    for (int i = 0; i < shortLength - eccLength + 1; ++i)
        for (int b = 0; b < blocks; ++b)
            if (i < shortLength - eccLength || b >= shortBlocks)
                all.push_back(codewords[std::size_t(starts[std::size_t(b)] + i)]);
    for (int i = 0; i < eccLength; ++i)
        for (int b = 0; b < blocks; ++b)
            all.push_back(ecc[std::size_t(b * eccLength + i)]);

    // The unmasked symbol by rows and by columns.
    const VersionLayout &layout = layoutOf(version);
    const int n = layout.size;
    BitLines plainRows = layout.functionDark, plainColumns(n);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (unsigned byte = all[i], k = 0; byte; byte = (byte << 1) & 0xFF, ++k)
            if (byte & 0x80) {
                const std::uint16_t at = layout.order[i * 8 + k];
                plainRows.set(at >> 8, at & 0xFF, true);
            }
    const int words = plainRows.words;
    for (int y = 0; y < n; ++y)
        for (int w = 0; w < words; ++w)
            for (std::uint64_t dark = plainRows.line(y)[w]; dark; dark &= dark - 1)
                plainColumns.set(w * 64 + std::countr_zero(dark), y, true);

    const int formatLevel = kFormatLevelBits[std::size_t(level)];
    BitLines rows(n), columns(n);
    const auto withMask = [&](int mask) {
        const auto &inverts = layout.rows[std::size_t(mask)].bits;
        const auto &invertsT = layout.columns[std::size_t(mask)].bits;
        for (std::size_t i = 0; i < inverts.size(); ++i) {
            rows.bits[i] = plainRows.bits[i] ^ inverts[i];
            columns.bits[i] = plainColumns.bits[i] ^ invertsT[i];
        }
        const int formatData = formatLevel << 3 | mask;
        int rem = formatData;
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = (formatData << 10 | rem) ^ 0x5412;
        const auto put = [&](std::pair<int, int> xy, bool bit) {
            rows.set(xy.second, xy.first, bit);
            columns.set(xy.first, xy.second, bit);
        };
        for (int i = 0; i < 15; ++i) {
            const bool bit = (bits >> i) & 1;
            put(layout.format1[std::size_t(i)], bit);
            put(layout.format2[std::size_t(i)], bit);
        }
        put({8, n - 8}, true);
    };

    int bestMask = 0;
    long bestPenalty = LONG_MAX;
    for (int mask = 0; mask < 8; ++mask) {
        withMask(mask);
        const long p = penalty(rows, columns);
        if (p < bestPenalty) {
            bestPenalty = p;
            bestMask = mask;
        }
    }
    withMask(bestMask);
    Barcode2DMatrix matrix(n, n);
    for (int y = 0; y < n; ++y) {
        const std::uint64_t *row = rows.line(y);
        for (int x = 0; x < n; ++x)
            matrix.modules[std::size_t(y) * std::size_t(n) + std::size_t(x)] =
                std::uint8_t((row[x >> 6] >> (x & 63)) & 1);
    }
    return matrix;
}
