#include "barcode/QRCode.h"

#include <qrcodegen.hpp>

#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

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

// Per version: which modules each mask inverts (data modules only), and where the
// format information lies. Made once per version and shared by every thread.
struct VersionLayout {
    int size = 0;
    std::array<std::vector<std::uint8_t>, 8> masks; // 1 where mask k inverts, row-major
    std::array<std::vector<std::uint8_t>, 8> masksT; // the same, column-major
    std::array<std::pair<int, int>, 15> format1{};  // (x, y) of format bit i, first copy
    std::array<std::pair<int, int>, 15> format2{};  // second copy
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
    for (int k = 0; k < 8; ++k) {
        auto &m = l.masks[std::size_t(k)];
        auto &t = l.masksT[std::size_t(k)];
        m.assign(function.size(), 0);
        t.assign(function.size(), 0);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const std::size_t at = std::size_t(y) * std::size_t(n) + std::size_t(x);
                m[at] = t[std::size_t(x) * std::size_t(n) + std::size_t(y)] =
                    !function[at] && maskInverts(k, x, y) ? 1 : 0;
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
// them (its run history with a light border of the symbol's size on each side).
class LineScore {
public:
    explicit LineScore(int size) : _size(size) {}

    long score(const std::uint8_t *line) const
    {
        long result = 0;
        bool runColor = false;
        int run = 0;
        std::array<int, 7> history{};
        for (int i = 0; i < _size;) {
            const std::uint8_t c = line[i];
            const int from = i;
            while (i < _size && line[i] == c)
                ++i;
            const bool dark = c != 0;
            if (dark == runColor) {
                run += i - from; // only the first run, when it is light
            } else {
                if (run >= 5)
                    result += run - 2;
                add(run, history);
                if (!runColor)
                    result += patterns(history) * 40;
                runColor = dark;
                run = i - from;
            }
        }
        if (run >= 5)
            result += run - 2;
        if (runColor) {
            add(run, history);
            run = 0;
        }
        add(run + _size, history);
        return result + patterns(history) * 40;
    }

private:
    void add(int run, std::array<int, 7> &history) const
    {
        if (history[0] == 0)
            run += _size;
        for (std::size_t i = 6; i > 0; --i)
            history[i] = history[i - 1];
        history[0] = run;
    }
    static int patterns(const std::array<int, 7> &h)
    {
        const int n = h[1];
        const bool core = n > 0 && h[2] == n && h[3] == n * 3 && h[4] == n && h[5] == n;
        return (core && h[0] >= n * 4 && h[6] >= n ? 1 : 0) + (core && h[6] >= n * 4 && h[0] >= n ? 1 : 0);
    }
    int _size;
};

// The encoder's penalty of a masked symbol; t is the same symbol transposed, so that
// columns are scored as contiguous lines too.
long penalty(const std::vector<std::uint8_t> &m, const std::vector<std::uint8_t> &t, int n)
{
    const LineScore line(n);
    long result = 0;
    int dark = 0;
    for (int y = 0; y < n; ++y) {
        const std::uint8_t *row = m.data() + std::ptrdiff_t(y) * n;
        result += line.score(row) + line.score(t.data() + std::ptrdiff_t(y) * n);
        for (int x = 0; x < n; ++x)
            dark += row[x];
        if (y + 1 == n)
            break;
        const std::uint8_t *next = row + n;
        for (int x = 0; x + 1 < n; ++x)
            result += (row[x] == row[x + 1] && row[x] == next[x] && row[x] == next[x + 1]) ? 3 : 0;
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
    const std::size_t cells = std::size_t(n) * std::size_t(n);
    // The unmasked symbol, and the same transposed.
    std::vector<std::uint8_t> plain(cells), plainT(cells);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(n) + std::size_t(x);
            const std::size_t atT = std::size_t(x) * std::size_t(n) + std::size_t(y);
            plain[at] = plainT[atT] = std::uint8_t(qr.getModule(x, y) ? 1 : 0) ^ layout.masks[0][at];
        }

    const int level = formatLevelBits(qr.getErrorCorrectionLevel());
    const auto withMask = [&](int mask, std::vector<std::uint8_t> &out, std::vector<std::uint8_t> &outT) {
        const auto &inverts = layout.masks[std::size_t(mask)];
        const auto &invertsT = layout.masksT[std::size_t(mask)];
        for (std::size_t i = 0; i < cells; ++i) {
            out[i] = plain[i] ^ inverts[i];
            outT[i] = plainT[i] ^ invertsT[i];
        }
        const int formatData = level << 3 | mask;
        int rem = formatData;
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = (formatData << 10 | rem) ^ 0x5412;
        const auto put = [&](std::pair<int, int> xy, std::uint8_t bit) {
            out[std::size_t(xy.second) * std::size_t(n) + std::size_t(xy.first)] = bit;
            outT[std::size_t(xy.first) * std::size_t(n) + std::size_t(xy.second)] = bit;
        };
        for (int i = 0; i < 15; ++i) {
            const std::uint8_t bit = std::uint8_t((bits >> i) & 1);
            put(layout.format1[std::size_t(i)], bit);
            put(layout.format2[std::size_t(i)], bit);
        }
        put({8, n - 8}, 1);
    };

    std::vector<std::uint8_t> best(cells), trial(cells), trialT(cells);
    long bestPenalty = LONG_MAX;
    for (int mask = 0; mask < 8; ++mask) {
        withMask(mask, trial, trialT);
        const long p = penalty(trial, trialT, n);
        if (p < bestPenalty) {
            bestPenalty = p;
            best.swap(trial);
        }
    }
    Barcode2DMatrix matrix(n, n);
    matrix.modules = std::move(best);
    return matrix;
}
