#include "barcode/Telepen.h"

#include <array>

namespace {

// The sixteen modules of a character: its seven bits and an even parity bit, low bit
// first, cut into single 1 bits and blocks "01…10". A 1 is a narrow bar and a narrow
// space, "00" a wide bar and a narrow space, "010" a wide bar and a wide space; a longer
// block starts and ends with a narrow bar and a wide space, its inner 1 bits as above.
constexpr unsigned patternOf(int code)
{
    int ones = 0;
    for (int k = 0; k < 7; ++k)
        ones += (code >> k) & 1;
    const unsigned byte = unsigned(code) | (ones % 2 == 1 ? 0x80u : 0u);
    unsigned bits = 0;
    int pos = 0;
    const auto element = [&](bool dark, int width) {
        for (int k = 0; k < width; ++k, ++pos) {
            if (dark)
                bits |= 1u << pos;
        }
    };
    int i = 0;
    while (i < 8) {
        if ((byte >> i) & 1) {
            element(true, 1);
            element(false, 1);
            ++i;
            continue;
        }
        // A block from this 0 to the next 0.
        int j = i + 1;
        while (j < 8 && ((byte >> j) & 1))
            ++j;
        const int innerOnes = j - i - 1;
        if (innerOnes == 0) {
            element(true, 3);
            element(false, 1);
        } else if (innerOnes == 1) {
            element(true, 3);
            element(false, 3);
        } else {
            element(true, 1);
            element(false, 3);
            for (int k = 0; k < innerOnes - 2; ++k) {
                element(true, 1);
                element(false, 1);
            }
            element(true, 1);
            element(false, 3);
        }
        i = j + 1;
    }
    return bits;
}

constexpr std::array<unsigned, 128> makeTable()
{
    std::array<unsigned, 128> out {};
    for (int c = 0; c < 128; ++c)
        out[std::size_t(c)] = patternOf(c);
    return out;
}
constexpr std::array<unsigned, 128> kTable = makeTable();

constexpr int kStart = '_';
constexpr int kStop = 'z';

} // namespace

BarcodeCharSet BarcodeTelepen::charSet() const
{
    BarcodeCharSet set;
    for (int c = 0; c < 128; ++c)
        set.set(std::size_t(c));
    return set;
}

int BarcodeTelepen::checkCode(const QString &text)
{
    long sum = 0;
    for (QChar c : text)
        sum += c.unicode();
    const int s = int(sum % 127);
    return s == 0 ? 0 : 127 - s;
}

BarcodeModules BarcodeTelepen::convert(const QString &text) const
{
    BarcodeModules modules;
    modules.reserve(std::size_t(text.size() + 3) * 16);
    add(modules, kTable[kStart], 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() > 127) {
            const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            throw BarcodeException(QStringLiteral("Unable to encode \"") + text.mid(i, pair ? 2 : 1)
                                   + QStringLiteral("\" to ") + name() + QStringLiteral(" Barcode"));
        }
        add(modules, kTable[c.unicode()], 16);
    }
    add(modules, kTable[std::size_t(checkCode(text))], 16);
    add(modules, kTable[kStop], 16);
    return modules;
}

std::shared_ptr<const Barcode1D> Barcode::telepen()
{
    static const auto shared = std::make_shared<const BarcodeTelepen>();
    return shared;
}
