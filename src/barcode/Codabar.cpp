#include "barcode/Codabar.h"

#include <array>

namespace {

constexpr char16_t kChars[] = u"0123456789-$:/.+ABCD";
constexpr int kContentChars = 16; // A to D are start and stop characters only

constexpr BarcodeCharIndex kContentIndex = barcodeCharIndex(kChars, kContentChars);

// Seven elements, bar first, '1' wide (two modules).
constexpr std::array<const char *, 20> kElements = {
    "0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
    "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
    "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};

struct Pattern {
    unsigned bits;
    int modules;
};

constexpr std::array<Pattern, 20> makePatterns()
{
    std::array<Pattern, 20> out {};
    for (std::size_t v = 0; v < kElements.size(); ++v) {
        unsigned bits = 0;
        int pos = 0;
        for (int e = 0; e < 7; ++e) {
            const int w = kElements[v][e] == '1' ? 2 : 1;
            for (int k = 0; k < w; ++k, ++pos) {
                if (e % 2 == 0)
                    bits |= 1u << pos;
            }
        }
        out[v] = {bits, pos};
    }
    return out;
}
constexpr std::array<Pattern, 20> kPatterns = makePatterns();

} // namespace

QString toString(BarcodeCodabarStartStop value)
{
    static const char *const names[] = {"A", "B", "C", "D"};
    return QStringLiteral("BarcodeCodabarStartStop.") + QLatin1String(names[int(value)]);
}

BarcodeCharSet BarcodeCodabar::charSet() const
{
    BarcodeCharSet set;
    for (int i = 0; i < kContentChars; ++i)
        set.set(kChars[i]);
    return set;
}

BarcodeModules BarcodeCodabar::convert(const QString &text) const
{
    const auto write = [](BarcodeModules &modules, int v) {
        add(modules, kPatterns[std::size_t(v)].bits, kPatterns[std::size_t(v)].modules);
    };
    BarcodeModules modules;
    modules.reserve(std::size_t(text.size()) * 11 + 22);
    write(modules, kContentChars + int(_start));
    modules.push_back(false);
    for (QChar c : text) {
        const int v = barcodeIndexOf(kContentIndex, c);
        if (v < 0)
            throw BarcodeException(QStringLiteral("Unable to encode \"") + c
                                   + QStringLiteral("\" to ") + name() + QStringLiteral(" Barcode"));
        write(modules, v);
        modules.push_back(false);
    }
    write(modules, kContentChars + int(_stop));
    return modules;
}

std::shared_ptr<const Barcode1D> Barcode::codabar()
{
    return std::make_shared<BarcodeCodabar>(BarcodeCodabarStartStop::A, BarcodeCodabarStartStop::B);
}
