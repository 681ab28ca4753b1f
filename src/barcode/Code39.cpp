#include "barcode/Code39.h"

#include <array>

namespace {

// The characters in value order; Code 93 adds its four shift characters after them.
constexpr char16_t kChars[] = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr int kCharCount = 43;

constexpr BarcodeCharIndex kIndex = barcodeCharIndex(kChars, kCharCount);

int indexOf(QChar c)
{
    return barcodeIndexOf(kIndex, c);
}

BarcodeCharSet tableCharSet()
{
    BarcodeCharSet set;
    for (int i = 0; i < kCharCount; ++i)
        set.set(kChars[i]);
    return set;
}

// Code 39 elements, bar first, '1' wide (two modules): the 43 characters, then "*".
constexpr std::array<const char *, 44> kCode39 = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};
constexpr int kCode39Star = 43;

struct Pattern {
    unsigned bits;
    int modules;
};

constexpr std::array<Pattern, 44> makeCode39()
{
    std::array<Pattern, 44> out {};
    for (std::size_t v = 0; v < kCode39.size(); ++v) {
        unsigned bits = 0;
        int pos = 0;
        for (int e = 0; e < 9; ++e) {
            const int w = kCode39[v][e] == '1' ? 2 : 1;
            for (int k = 0; k < w; ++k, ++pos) {
                if (e % 2 == 0)
                    bits |= 1u << pos;
            }
        }
        out[v] = {bits, pos};
    }
    return out;
}
constexpr std::array<Pattern, 44> kCode39Patterns = makeCode39();

// Code 93 modules in reading order: values 0 to 46, then start and stop.
constexpr std::array<const char *, 48> kCode93 = {
    "100010100", "101001000", "101000100", "101000010", "100101000", "100100100", "100100010",
    "101010000", "100010010", "100001010", "110101000", "110100100", "110100010", "110010100",
    "110010010", "110001010", "101101000", "101100100", "101100010", "100110100", "100011010",
    "101011000", "101001100", "101000110", "100101100", "100010110", "110110100", "110110010",
    "110101100", "110100110", "110010110", "110011010", "101101100", "101100110", "100110110",
    "100111010", "100101110", "111010100", "111010010", "111001010", "101101110", "101110110",
    "110101110", "100100110", "111011010", "111010110", "100110010", "101011110"};
constexpr int kCode93StartStop = 47;

constexpr std::array<unsigned, 48> makeCode93()
{
    std::array<unsigned, 48> out {};
    for (std::size_t v = 0; v < kCode93.size(); ++v) {
        unsigned bits = 0;
        for (int k = 0; k < 9; ++k) {
            if (kCode93[v][k] == '1')
                bits |= 1u << k;
        }
        out[v] = bits;
    }
    return out;
}
constexpr std::array<unsigned, 48> kCode93Patterns = makeCode93();

[[noreturn]] void unable(QChar c, const QString &name)
{
    throw BarcodeException(QStringLiteral("Unable to encode \"") + c + QStringLiteral("\" to ")
                           + name + QStringLiteral(" Barcode"));
}

} // namespace

// Code 39

BarcodeCharSet BarcodeCode39::charSet() const
{
    static const BarcodeCharSet set = tableCharSet();
    return set;
}

BarcodeModules BarcodeCode39::convert(const QString &text) const
{
    BarcodeModules modules;
    modules.reserve(std::size_t(text.size() + 2) * 13);
    const auto write = [&](int v) {
        add(modules, kCode39Patterns[std::size_t(v)].bits, kCode39Patterns[std::size_t(v)].modules);
        modules.push_back(false);
    };
    write(kCode39Star);
    for (QChar c : text) {
        const int v = indexOf(c);
        if (v < 0)
            unable(c, name());
        write(v);
    }
    write(kCode39Star);
    return modules;
}

std::vector<BarcodeText> BarcodeCode39::makeText(const QString &text, double width, double height,
                                                 double fontHeight, double moduleWidth,
                                                 bool below, BarcodeTextAlign align) const
{
    const QString shown = _showStartStop ? QStringLiteral("* ") + text + QStringLiteral(" *")
                                         : QStringLiteral(" ") + text;
    return Barcode1D::makeText(shown, width, height, fontHeight, moduleWidth, below, align);
}

// Code 93

BarcodeCharSet BarcodeCode93::charSet() const
{
    static const BarcodeCharSet set = tableCharSet();
    return set;
}

std::pair<int, int> BarcodeCode93::checkValues(const QString &text)
{
    long c = 0;
    long k = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const int v = indexOf(text[n - 1 - i]);
        c += long(i % 20 + 1) * v;
        k += long((i + 1) % 15 + 1) * v;
    }
    const int cv = int(c % 47);
    return {cv, int((k + cv) % 47)};
}

BarcodeModules BarcodeCode93::convert(const QString &text) const
{
    BarcodeModules modules;
    modules.reserve(std::size_t(text.size() + 4) * 9 + 1);
    add(modules, kCode93Patterns[kCode93StartStop], 9);
    for (QChar c : text) {
        const int v = indexOf(c);
        if (v < 0)
            unable(c, name());
        add(modules, kCode93Patterns[std::size_t(v)], 9);
    }
    const auto [c, k] = checkValues(text);
    add(modules, kCode93Patterns[std::size_t(c)], 9);
    add(modules, kCode93Patterns[std::size_t(k)], 9);
    add(modules, kCode93Patterns[kCode93StartStop], 9);
    modules.push_back(true); // the terminating bar
    return modules;
}

std::shared_ptr<const Barcode1D> Barcode::code39(bool showStartStop)
{
    return std::make_shared<BarcodeCode39>(showStartStop);
}

std::shared_ptr<const Barcode1D> Barcode::code93()
{
    static const auto shared = std::make_shared<const BarcodeCode93>();
    return shared;
}
