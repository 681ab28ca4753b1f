/*
 * Encodes text as bars of equal width whose height and position carry the data. BarcodeHM draws
 * and measures whatever bar kinds convertHM returns, and BarcodeRm4scc supplies them: a start bar,
 * four bars per character, four for a check character and a stop bar. The character order in
 * kChars drives both the bar table and the check sum, so changing it changes every symbol.
 */
#include "barcode/FourState.h"

#include <array>

namespace {

constexpr char16_t kChars[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Leaves out the terminating null of kChars.
constexpr int kCharCount = 36;
constexpr double kTrackerRatio = 0.3;

constexpr BarcodeCharIndex kIndex = barcodeCharIndex(kChars, kCharCount);

int indexOf(QChar c)
{
    return barcodeIndexOf(kIndex, c);
}

// Which two of the four bars carry an ascender (by row) or a descender (by column) in
// the check table, 1 to 6.
constexpr std::array<const char *, 6> kHalves = {"0011", "0101", "0110", "1001", "1010", "1100"};

// Four 2-bit bar kinds per character, the first bar in the lowest bits; a kind's bit 0 is
// the ascender part and bit 1 the descender part.
constexpr std::array<unsigned, 36> makeTable()
{
    std::array<unsigned, 36> out {};
    // The index splits into a row for ascenders and a column for descenders. 'A' is 10, so row 1
    // "0101" and column 4 "1010" give the kinds 2, 1, 2, 1, packed as 2 + 4 + 32 + 64 = 102.
    for (int k = 0; k < kCharCount; ++k) {
        const char *up = kHalves[std::size_t(k / 6)];
        const char *down = kHalves[std::size_t(k % 6)];
        unsigned v = 0;
        for (int b = 0; b < 4; ++b) {
            const unsigned kind = (up[b] == '1' ? 1u : 0u) | (down[b] == '1' ? 2u : 0u);
            v |= kind << (2 * b);
        }
        out[std::size_t(k)] = v;
    }
    return out;
}
constexpr std::array<unsigned, 36> kTable = makeTable();

// Unpacks from the lowest bits, as makeTable packs; the cast relies on the enumerator values that
// makeBytes asserts.
void addHW(std::vector<BarcodeHMBar> &bars, unsigned value)
{
    for (int k = 0; k < 4; ++k)
        bars.push_back(BarcodeHMBar((value >> (2 * k)) & 3));
}

// The remainder of a negative number is negative in C++, so -1 has to be brought round to 5.
int mod6(long v) { return int(((v % 6) + 6) % 6); }

} // namespace

QString toString(BarcodeHMBar value)
{
    static const char *const names[] = {"tracker", "ascender", "descender", "full"};
    return QStringLiteral("BarcodeHMBar.") + QLatin1String(names[int(value)]);
}

// Keeps only the dark-light rhythm, 2n - 1 modules for n bars; the bar kinds are lost here, so
// makeBytes draws from convertHM instead.
BarcodeModules BarcodeHM::convert(const QString &text) const
{
    const std::vector<BarcodeHMBar> bars = convertHM(text);
    BarcodeModules modules;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (i > 0)
            modules.push_back(false);
        modules.push_back(true);
    }
    return modules;
}

BarcodeElements BarcodeHM::makeBytes(const QByteArray &bytes, double width, double height,
                                     std::optional<double> moduleWidth,
                                     const BarcodeOptions &options) const
{
    return oneRow(bytes, width, height, moduleWidth, options,
                  [this](QByteArrayView content, const RowBox &box, BarcodeRow &row) {
        const double w = box.width;
        const double h = box.height;
        const BarcodeOptions &given = box.options;
        const double f = given.fontHeight;
        const int position = given.textPosition;
        const bool drawText = position == 1 || position == 2;
        const QString text = decodeUtf8(content);
        const std::vector<BarcodeHMBar> bars = convertHM(text);
        if (bars.empty())
            return;
        const auto n = double(bars.size());
        // n bars and the n - 1 gaps between them share the width equally.
        const double m = box.hasModuleWidth ? box.givenModuleWidth : w / (2 * n - 1);
        double areaTop = 0;
        double areaBottom = h;
        if (position == 2)
            areaBottom = h - (f + given.textPadding);
        else if (position == 1)
            areaTop = f + given.textTopPadding;
        const double a = areaBottom - areaTop;
        // All kinds cover the middle band of height t. For a = 100, t is 30: a tracker spans 35 to
        // 65, an ascender 0 to 65, a descender 35 to 100 and a full bar 0 to 100.
        const double t = kTrackerRatio * a;
        // Top and height by bar kind, looked up: the kinds follow the data, so a branch
        // on them would mostly be mispredicted.
        const std::array<double, 4> tops = {a / 2 - t / 2, 0, a / 2 - t / 2, 0};
        const std::array<double, 4> heights = {t, a / 2 + t / 2, a / 2 + t / 2, a};
        static_assert(int(BarcodeHMBar::tracker) == 0 && int(BarcodeHMBar::ascender) == 1
                      && int(BarcodeHMBar::descender) == 2 && int(BarcodeHMBar::full) == 3);
        row.bars.reserve(bars.size());
        for (std::size_t i = 0; i < bars.size(); ++i) {
            const auto kind = std::size_t(bars[i]);
            row.bars.emplace_back(true, double(2 * i) * m, areaTop + tops[kind], m, heights[kind]);
        }
        if (drawText)
            row.texts.emplace_back(text, 0, position == 2 ? h - f : 0, w, f, given.align);
    });
}

double BarcodeHM::getWidth(const QString &content, bool, double moduleWidth, double) const
{
    const auto n = double(convertHM(content).size());
    return n == 0 ? 0 : moduleWidth * (2 * n - 1);
}

double BarcodeHM::getLineWidth(const QString &content, double totalWidth, bool, double) const
{
    const auto n = double(convertHM(content).size());
    return n == 0 ? 0 : totalWidth / (2 * n - 1);
}

BarcodeCharSet BarcodeRm4scc::charSet() const
{
    BarcodeCharSet set;
    for (int i = 0; i < kCharCount; ++i)
        set.set(kChars[i]);
    return set;
}

// Rows and columns are summed as 1 to 5 with the sixth as 0, then shifted back by one. "1A" gives
// rows 1 + 2 = 3 and columns 2 + 5 = 7, so row 2 and column 0, index 12, 'C'. Characters must be
// in kChars; convertHM calls this after its loop has refused others.
QChar BarcodeRm4scc::checkCharacter(const QString &text)
{
    long rows = 0;
    long columns = 0;
    for (QChar c : text) {
        const int k = indexOf(c);
        rows += (k / 6 + 1) % 6;
        columns += (k + 1) % 6;
    }
    return QChar(kChars[mod6(rows - 1) * 6 + mod6(columns - 1)]);
}

std::vector<BarcodeHMBar> BarcodeRm4scc::convertHM(const QString &text) const
{
    std::vector<BarcodeHMBar> bars;
    // The 6 covers the start bar, the check character's four bars and the stop bar. Empty text
    // still gives these six, with 'Z' as the check character.
    bars.reserve(std::size_t(text.size()) * 4 + 6);
    bars.push_back(BarcodeHMBar::ascender);
    for (QChar c : text) {
        const int k = indexOf(c);
        if (k < 0)
            throw BarcodeException(QStringLiteral("Unable to encode \"") + c
                                   + QStringLiteral("\" to RM4SCC"));
        addHW(bars, kTable[std::size_t(k)]);
    }
    addHW(bars, kTable[std::size_t(indexOf(checkCharacter(text)))]);
    bars.push_back(BarcodeHMBar::full);
    return bars;
}

std::shared_ptr<const Barcode1D> Barcode::rm4scc()
{
    static const auto shared = std::make_shared<const BarcodeRm4scc>();
    return shared;
}
