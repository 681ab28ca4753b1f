/*
 * Turns a two- or five-digit add-on into modules: a start pattern, then seven-module digits parted
 * by a light-dark separator. digitsOf checks length and digits before modulesOf chooses set A or B
 * for each digit, by the value modulo 4 or by a check digit that shows only in that choice. The
 * five-digit class inherits convert and digitsOf, which reach its own lengths and patterns through
 * virtual calls.
 */
#include "barcode/EanAddOn.h"

#include <algorithm>
#include <array>

namespace {
// EAN-5 parity by check digit: 'B' where the digit takes set B.
constexpr std::array<const char *, 10> kEan5Parity = {"BBAAA", "BABAA", "BAABA", "BAAAB",
                                                      "ABBAA", "AABBA", "AAABB", "ABABA",
                                                      "ABAAB", "AABAB"};

// The same as bits, bit k set when digit k takes set B.
constexpr std::array<unsigned char, 10> kEan5ParityBits = [] {
    std::array<unsigned char, 10> bits {};
    for (std::size_t d = 0; d < bits.size(); ++d) {
        // The leftmost letter lands in the lowest bit, matching the digit order in modulesOf:
        // "BABAA" sets bits 0 and 2, giving 5.
        for (int k = 0; kEan5Parity[d][k]; ++k) {
            if (kEan5Parity[d][k] == 'B')
                bits[d] = static_cast<unsigned char>(bits[d] | 1u << k);
        }
    }
    return bits;
}();
} // namespace

void BarcodeEan2::checkAddOn(QStringView text) const
{
    // Only a content that fails needs the general check, for its message.
    if (text.size() != maxLength()
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        verify(text.toString());
}

BarcodeModules BarcodeEan2::convert(const QString &text) const
{
    return modulesOf(digitsOf(text));
}

BarcodeDigits BarcodeEan2::digitsOf(QStringView content) const
{
    checkAddOn(content);
    return BarcodeDigits(content);
}

BarcodeModules BarcodeEan2::modulesOf(const BarcodeDigits &text) const
{
    const int a = digitOf(text[0]);
    const int b = digitOf(text[1]);
    // Bit 1 chooses the first digit's set and bit 0 the second's: "05" gives 5 % 4 = 1, so 0 takes
    // set A and 5 takes set B.
    const int v = (a * 10 + b) % 4;
    BarcodeModules modules;
    modules.reserve(21);
    ModuleWords words(modules);
    words.add(kStart, 5);
    words.add((v & 2) ? setB(a) : setA(a), 7);
    words.add(kSeparator, 2);
    words.add((v & 1) ? setB(b) : setA(b), 7);
    words.flush();
    return modules;
}

std::vector<BarcodeText> BarcodeEan2::makeText(const QString &text, double width, double height,
                                               double fontHeight, double, bool below,
                                               BarcodeTextAlign) const
{
    return {BarcodeText(text, 0, below ? height - fontHeight : 0, width, fontHeight,
                        BarcodeTextAlign::center)};
}

// Weights start with 3 at the right: "52495" gives 15 + 81 + 12 + 18 + 15 = 141, so the digit is
// 1. Characters below '0' can make the sum negative; the second modulo keeps the result within 0
// to 9.
QChar BarcodeEan5::checkDigit(QStringView text) const
{
    long sum = 0;
    bool three = true;
    for (qsizetype i = text.size() - 1; i >= 0; --i, three = !three)
        sum += long(text[i].unicode() - u'0') * (three ? 3 : 9);
    return QChar(u'0' + char16_t(((sum % 10) + 10) % 10));
}

BarcodeModules BarcodeEan5::modulesOf(const BarcodeDigits &text) const
{
    const QChar check = BarcodeEan5::checkDigit(text.view());
    const unsigned parity = kEan5ParityBits[std::size_t(check.unicode() - u'0')];
    BarcodeModules modules;
    // 5 + 5 * 7 + 4 * 2 = 48 modules, which fit one 64-bit word, so the final flush appends them
    // all.
    modules.reserve(48);
    ModuleWords words(modules);
    words.add(kStart, 5);
    for (int k = 0; k < 5; ++k) {
        if (k > 0)
            words.add(kSeparator, 2);
        const int d = digitOf(text[k]);
        words.add(((parity >> k) & 1) ? setB(d) : setA(d), 7);
    }
    words.flush();
    return modules;
}

std::shared_ptr<const Barcode1D> Barcode::ean2()
{
    static const auto shared = std::make_shared<const BarcodeEan2>();
    return shared;
}

std::shared_ptr<const Barcode1D> Barcode::ean5()
{
    static const auto shared = std::make_shared<const BarcodeEan5>();
    return shared;
}
