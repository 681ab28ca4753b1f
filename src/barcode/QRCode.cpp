#include "barcode/QRCode.h"

#include <qrcodegen.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace {

qrcodegen::QrCode::Ecc eccOf(BarcodeQRCorrectionLevel level)
{
    switch (level) {
    case BarcodeQRCorrectionLevel::low: return qrcodegen::QrCode::Ecc::LOW;
    case BarcodeQRCorrectionLevel::medium: return qrcodegen::QrCode::Ecc::MEDIUM;
    case BarcodeQRCorrectionLevel::quartile: return qrcodegen::QrCode::Ecc::QUARTILE;
    case BarcodeQRCorrectionLevel::high: return qrcodegen::QrCode::Ecc::HIGH;
    }
    return qrcodegen::QrCode::Ecc::LOW;
}

int formatLevelBits(qrcodegen::QrCode::Ecc ecc)
{
    switch (ecc) {
    case qrcodegen::QrCode::Ecc::LOW: return 1;
    case qrcodegen::QrCode::Ecc::MEDIUM: return 0;
    case qrcodegen::QrCode::Ecc::QUARTILE: return 3;
    case qrcodegen::QrCode::Ecc::HIGH: return 2;
    }
    return 1;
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

// Per version: which modules each mask inverts (data modules only), by rows and by
// columns, and where the format information lies. Made once per version and shared by
// every thread.
struct VersionLayout {
    int size = 0;
    std::array<BitLines, 8> rows;    // bit set where mask k inverts
    std::array<BitLines, 8> columns; // the same, one line per column
    std::array<std::pair<int, int>, 15> format1{}; // (x, y) of format bit i, first copy
    std::array<std::pair<int, int>, 15> format2{}; // second copy
};

VersionLayout makeLayout(int version)
{
    VersionLayout l;
    const int n = l.size = version * 4 + 17;
    std::vector<std::uint8_t> function(std::size_t(n) * std::size_t(n), 0);
    const auto mark = [&](int x, int y) {
        if (x >= 0 && x < n && y >= 0 && y < n)
            function[std::size_t(y) * std::size_t(n) + std::size_t(x)] = 1;
    };
    for (int i = 0; i < n; ++i) {
        mark(6, i);
        mark(i, 6);
    }
    for (const auto &[cx, cy] : {std::pair{3, 3}, std::pair{n - 4, 3}, std::pair{3, n - 4}})
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                mark(cx + dx, cy + dy);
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
                        mark(positions[i] + dx, positions[j] + dy);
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
    for (int i = 0; i < 15; ++i) {
        mark(l.format1[std::size_t(i)].first, l.format1[std::size_t(i)].second);
        mark(l.format2[std::size_t(i)].first, l.format2[std::size_t(i)].second);
    }
    mark(8, n - 8);
    if (version >= 7)
        for (int i = 0; i < 18; ++i) {
            mark(n - 11 + i % 3, i / 3);
            mark(i / 3, n - 11 + i % 3);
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
    const std::vector<std::uint8_t> bytes(data.cbegin(), data.cend());
    const std::vector<qrcodegen::QrSegment> segments{qrcodegen::QrSegment::makeBytes(bytes)};
    const int minVersion = _typeNumber.value_or(qrcodegen::QrCode::MIN_VERSION);
    const int maxVersion = _typeNumber.value_or(qrcodegen::QrCode::MAX_VERSION);
    // No boosting of the level: the user's choice is kept even where a higher one would fit.
    // The encoder's own mask search scores every mask on its bit matrix and takes most of
    // the time; the symbol is made with mask 0 and the masks are scored here instead, by
    // the same rules, so the chosen mask and every module stay what the encoder would make.
    const qrcodegen::QrCode qr = qrcodegen::QrCode::encodeSegments(
        segments, eccOf(_errorCorrectLevel), minVersion, maxVersion, 0, false);
    const int n = qr.getSize();
    const VersionLayout &layout = layoutOf(qr.getVersion());
    // The unmasked symbol by rows and by columns.
    BitLines plainRows(n), plainColumns(n);
    const int words = plainRows.words;
    for (int y = 0; y < n; ++y) {
        std::uint64_t *row = plainRows.bits.data() + std::ptrdiff_t(y) * words;
        for (int x = 0; x < n; ++x)
            row[x >> 6] |= std::uint64_t(qr.getModule(x, y)) << (x & 63);
        const std::uint64_t *masked = layout.rows[0].line(y);
        for (int w = 0; w < words; ++w) {
            row[w] ^= masked[w];
            for (std::uint64_t dark = row[w]; dark; dark &= dark - 1)
                plainColumns.set(w * 64 + std::countr_zero(dark), y, true);
        }
    }

    const int level = formatLevelBits(qr.getErrorCorrectionLevel());
    BitLines rows(n), columns(n);
    const auto withMask = [&](int mask) {
        const auto &inverts = layout.rows[std::size_t(mask)].bits;
        const auto &invertsT = layout.columns[std::size_t(mask)].bits;
        for (std::size_t i = 0; i < inverts.size(); ++i) {
            rows.bits[i] = plainRows.bits[i] ^ inverts[i];
            columns.bits[i] = plainColumns.bits[i] ^ invertsT[i];
        }
        const int formatData = level << 3 | mask;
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
