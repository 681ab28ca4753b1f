#include "barcode/Ean.h"

#include <algorithm>
#include <array>

namespace {

// Module strings in reading order, dark = '1'; stored low bit first as add() writes them.
constexpr unsigned bitsOf(const char *modules)
{
    unsigned bits = 0;
    for (int k = 0; modules[k]; ++k) {
        if (modules[k] == '1')
            bits |= 1u << k;
    }
    return bits;
}

// Number set A (odd parity); set C is its complement and set B set C read backwards.
constexpr std::array<const char *, 10> kSetA = {"0001101", "0011001", "0010011", "0111101",
                                                "0100011", "0110001", "0101111", "0111011",
                                                "0110111", "0001011"};

constexpr unsigned reversed7(unsigned v)
{
    unsigned r = 0;
    for (int k = 0; k < 7; ++k) {
        if (v & (1u << k))
            r |= 1u << (6 - k);
    }
    return r;
}

struct NumberSets {
    std::array<unsigned, 10> a {}, b {}, c {};
};

constexpr NumberSets makeNumberSets()
{
    NumberSets s;
    for (int d = 0; d < 10; ++d) {
        s.a[d] = bitsOf(kSetA[d]);
        s.c[d] = ~s.a[d] & 0x7f;
        s.b[d] = reversed7(s.c[d]);
    }
    return s;
}
constexpr NumberSets kSets = makeNumberSets();

// Parity of the second to seventh digit of EAN-13 by the leading digit: bit k set when
// digit k + 2 takes set B.
constexpr std::array<const char *, 10> kEan13Parity = {"AAAAAA", "AABABB", "AABBAB", "AABBBA",
                                                       "ABAABB", "ABBAAB", "ABBBAA", "ABABAB",
                                                       "ABABBA", "ABBABA"};

constexpr unsigned parityBits(const char *sets)
{
    unsigned bits = 0;
    for (int k = 0; sets[k]; ++k) {
        if (sets[k] == 'B')
            bits |= 1u << k;
    }
    return bits;
}

constexpr bool setsAsWritten()
{
    for (std::size_t d = 0; d < 10; ++d) {
        if (kSets.a[d] != BarcodeEan::kSetA[d] || kSets.b[d] != BarcodeEan::kSetB[d]
            || kSets.c[d] != BarcodeEan::kSetC[d])
            return false;
    }
    return true;
}
static_assert(setsAsWritten(), "the inline number sets differ from their module strings");

constexpr int any = BarcodeBarHeights::kAny;
// Guard bars (the runs from modules 0 to 2, 46 to 48 and 92 on) reach half a text height
// into the text row.
constexpr BarcodeBarHeights kEan13Guards(0, 0, {{0, 2}, {46, 48}, {92}});
// Runs ending before module 4, within 32 to 35, or from 64 on.
constexpr BarcodeBarHeights kEan8Guards(0, 0, {{0, any, 0, 3}, {32, any, 0, 35}, {64}});

} // namespace

BarcodeCharSet BarcodeEan::charSet() const
{
    BarcodeCharSet set;
    for (int c = '0'; c <= '9'; ++c)
        set.set(std::size_t(c));
    return set;
}

QChar BarcodeEan::gs1CheckDigit(QStringView text)
{
    // Weight 3 from the rightmost character on, then 1, alternating: the two sums apart.
    long threes = 0;
    long ones = 0;
    qsizetype i = text.size() - 1;
    for (; i >= 1; i -= 2) {
        threes += long(text[i].unicode() - u'0');
        ones += long(text[i - 1].unicode() - u'0');
    }
    if (i == 0)
        threes += long(text[0].unicode() - u'0');
    const long sum = 3 * threes + ones;
    const long mod = ((sum % 10) + 10) % 10;
    return QChar(u'0' + char16_t((10 - mod) % 10));
}

QString BarcodeEan::checkSumModulo10(const QString &text) const
{
    return QString(checkDigit(text));
}

QString BarcodeEan::checkLength(const QString &text, int n) const
{
    const BarcodeDigits digits = completed(text, n);
    return digits.size() == text.size() ? text : digits.view().toString();
}

BarcodeDigits BarcodeEan::completed(QStringView text, int n) const
{
    if (text.size() == n - 1) {
        BarcodeDigits out(text);
        out.push_back(checkDigit(text));
        return out;
    }
    if (text.size() == n) {
        const QChar check = checkDigit(text.left(n - 1));
        if (text.back() != check)
            throw BarcodeException(QStringLiteral("Unable to encode \"%1\" to %2 Barcode, checksum \"%3\" should be \"%4\"")
                                       .arg(text, name(), QString(text.back()), QString(check)));
        return BarcodeDigits(text);
    }
    throw BarcodeException(QStringLiteral("Unable to encode \"%1\" to %2 Barcode, it is not %3 digits")
                               .arg(text, name())
                               .arg(n));
}

void BarcodeEan::unableToEncode(QChar c) const
{
    throw BarcodeException(QStringLiteral("Unable to encode \"") + c + QStringLiteral("\" to ")
                           + name() + QStringLiteral(" Barcode"));
}

BarcodeShortText::BarcodeShortText(QByteArrayView bytes)
{
    _isShort = bytes.size() <= BarcodeDigits::kCapacity
        && std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; });
    if (!_isShort) {
        _long = decodeUtf8(bytes);
        return;
    }
    for (const char c : bytes)
        _short.push_back(QChar(char16_t(c)));
}

std::vector<BarcodeText> BarcodeEan::makeText(const QString &text, double width, double height,
                                              double fontHeight, double moduleWidth, bool below,
                                              BarcodeTextAlign) const
{
    return textsOf(digitsOf(text), width, height, fontHeight, moduleWidth, below, 0);
}

BarcodeElements BarcodeEan::makeBytes(const QByteArray &bytes, double width, double height,
                                      std::optional<double> moduleWidth,
                                      const BarcodeOptions &options) const
{
    return oneRow(bytes, width, height, moduleWidth, options,
                  [this](QByteArrayView content, const RowBox &box, BarcodeRow &row) {
        const BarcodeShortText text(content);
        const BarcodeDigits digits = digitsOf(text.view());
        row.modules = modulesOf(digits);
        if (row.modules.empty())
            return;
        const BarcodeOptions &given = box.options;
        const double textWidth = placeRow(box.width, box.height, box.moduleWidth(), given, row);
        if (given.textPosition == 1 || given.textPosition == 2)
            row.texts = textsOf(digits, textWidth, box.height, given.fontHeight, row.moduleWidth,
                                given.textPosition == 2, 0);
    });
}

BarcodeModules BarcodeEan::modulesOf(const BarcodeDigits &digits) const
{
    return convert(digits.view().toString());
}

std::vector<BarcodeText> BarcodeEan::textsOf(const BarcodeDigits &digits, double width,
                                             double height, double fontHeight, double,
                                             bool below, double tempLeft) const
{
    return {BarcodeText(digits.view().toString(), tempLeft, below ? height - fontHeight : 0,
                        width, fontHeight, BarcodeTextAlign::center)};
}

std::vector<BarcodeText> BarcodeEan::makeTextTemp(const QString &text, double width,
                                                  double height, double fontHeight,
                                                  double moduleWidth, bool below,
                                                  BarcodeTextAlign, double tempLeft) const
{
    return textsOf(digitsOf(text), width, height, fontHeight, moduleWidth, below, tempLeft);
}

void BarcodeEan::layoutTemp(QStringView text, double fontHeight, double height, double m,
                            double textReserve, double textPadding, int textPosition,
                            double textTopPadding, double width, double tempLeft,
                            BarcodeRow &row) const
{
    const bool drawText = textPosition != 0;
    const BarcodeDigits digits = digitsOf(text);
    row.modules = modulesOf(digits);
    if (row.modules.empty())
        return;
    const int n = int(row.modules.size());
    const double left = marginLeft(drawText, width, fontHeight);
    const double right = marginRight(drawText, width, fontHeight);
    row.heights = barHeights(width, height, fontHeight,
                             textPosition == 1 ? textTopPadding : textPadding, drawText);
    row.left = tempLeft + left;
    row.moduleWidth = m;
    row.standing = textPosition == 1;
    row.bottom = height;
    row.top = textPosition == 2 ? textReserve : 0;
    row.shrink = textReserve;
    if (drawText)
        row.texts = textsOf(digits, n * m + left + right, height, fontHeight, m,
                            textPosition == 2, tempLeft);
}

// EAN-13

void BarcodeEan13::verifyBytes(const QByteArray &bytes) const
{
    checkLength(decodeUtf8(bytes), 13);
    Barcode::verifyBytes(bytes);
}

BarcodeModules BarcodeEan13::convert(const QString &content) const
{
    return modulesOf(digitsOf(content));
}

BarcodeDigits BarcodeEan13::digitsOf(QStringView content) const
{
    return completed(content, 13);
}

BarcodeModules BarcodeEan13::modulesOf(const BarcodeDigits &text) const
{
    BarcodeModules modules;
    modules.reserve(95);
    ModuleWords words(modules);
    words.add(kGuard, 3);
    const unsigned parity = parityBits(kEan13Parity[std::size_t(digitOf(text[0]))]);
    for (int k = 0; k < 12; ++k) {
        if (k == 6)
            words.add(kCentreGuard, 5);
        const int d = digitOf(text[k + 1]);
        words.add(k >= 6 ? setC(d) : ((parity >> k) & 1) ? setB(d) : setA(d), 7);
    }
    words.add(kGuard, 3);
    words.flush();
    return modules;
}

double BarcodeEan13::marginLeft(bool drawText, double, double fontHeight) const
{
    return drawText ? fontHeight : 0;
}

double BarcodeEan13::marginRight(bool drawText, double, double fontHeight) const
{
    return drawText && _drawEndMark ? fontHeight : 0;
}

BarcodeBarHeights BarcodeEan13::barHeights(double, double height, double fontHeight,
                                           double padding, bool drawText) const
{
    if (!drawText)
        return BarcodeBarHeights(height);
    const double base = height - fontHeight - padding;
    return kEan13Guards.at(base, base + fontHeight / 2);
}

std::vector<BarcodeText> BarcodeEan13::textsOf(const BarcodeDigits &digits, double width,
                                               double height, double f, double m, bool below,
                                               double) const
{
    const double top = below ? height - f : 0;
    const double left = f;
    const double right = _drawEndMark ? f : 0;
    std::vector<BarcodeText> out;
    out.reserve(14);
    out.emplace_back(digits[0], 0, top, f - m, f, BarcodeTextAlign::right);
    for (int k = 1; k < 13; ++k) {
        const double x = left + 3 * m + (k - 1) * 7 * m + (k >= 7 ? 5 * m : 0);
        out.emplace_back(digits[k], x, top, 7 * m, f, BarcodeTextAlign::center);
    }
    if (_drawEndMark)
        out.emplace_back(QStringLiteral(">"), width - right + m, top, right - m, f,
                         BarcodeTextAlign::left);
    return out;
}

// ISBN

double BarcodeIsbn::marginTop(double, double fontHeight, double textTopPadding) const
{
    return _drawCaption ? fontHeight + textTopPadding : 0;
}

double BarcodeIsbn::marginLeft(bool drawText, double, double fontHeight) const
{
    return _drawCaption || drawText ? fontHeight : 0;
}

double BarcodeIsbn::marginRight(bool drawText, double, double fontHeight) const
{
    return _drawCaption || (drawText && drawEndMark()) ? fontHeight : 0;
}

QString BarcodeIsbn::caption(const QString &content) const
{
    const QString d = checkLength(content, 13);
    return QStringLiteral("ISBN ") + d.left(3) + u'-' + d.mid(3, 9) + u'-' + d.mid(12);
}

BarcodeElements BarcodeIsbn::makeBytes(const QByteArray &bytes, double width, double height,
                                       std::optional<double> moduleWidth,
                                       const BarcodeOptions &options) const
{
    return oneRow(bytes, width, height, moduleWidth, options,
                  [this](QByteArrayView content, const RowBox &box, BarcodeRow &row) {
        // 1 is the caption alone, 3 the caption and the digits below.
        BarcodeOptions mapped = box.options;
        if (mapped.textPosition == 1)
            mapped.textPosition = 0;
        else if (mapped.textPosition == 3)
            mapped.textPosition = 2;
        layout(content, box.width, box.height, box.moduleWidth(), mapped, row);
        if (_drawCaption)
            row.texts.emplace_back(caption(decodeUtf8(content)), 0, 0, box.width,
                                   box.options.fontHeight, BarcodeTextAlign::center);
    });
}

std::vector<BarcodeText> BarcodeIsbn::makeText(const QString &text, double width, double height,
                                               double fontHeight, double moduleWidth, bool below,
                                               BarcodeTextAlign align) const
{
    return BarcodeEan13::makeText(checkLength(text, 13), width, height, fontHeight, moduleWidth,
                                  below, align);
}

// EAN-8

void BarcodeEan8::verifyBytes(const QByteArray &bytes) const
{
    checkLength(decodeUtf8(bytes), 8);
    Barcode::verifyBytes(bytes);
}

BarcodeModules BarcodeEan8::convert(const QString &content) const
{
    return modulesOf(digitsOf(content));
}

BarcodeDigits BarcodeEan8::digitsOf(QStringView content) const
{
    return completed(content, 8);
}

BarcodeModules BarcodeEan8::modulesOf(const BarcodeDigits &text) const
{
    BarcodeModules modules;
    modules.reserve(67);
    ModuleWords words(modules);
    words.add(kGuard, 3);
    for (int k = 0; k < 8; ++k) {
        if (k == 4)
            words.add(kCentreGuard, 5);
        const int d = digitOf(text[k]);
        words.add(k < 4 ? setA(d) : setC(d), 7);
    }
    words.add(kGuard, 3);
    words.flush();
    return modules;
}

double BarcodeEan8::marginLeft(bool drawText, double, double fontHeight) const
{
    return drawText && _drawSideMarks ? fontHeight : 0;
}

double BarcodeEan8::marginRight(bool drawText, double, double fontHeight) const
{
    return drawText && _drawSideMarks ? fontHeight : 0;
}

BarcodeBarHeights BarcodeEan8::barHeights(double, double height, double fontHeight,
                                          double padding, bool drawText) const
{
    if (!drawText)
        return BarcodeBarHeights(height);
    const double base = height - fontHeight - padding;
    return kEan8Guards.at(base, base + fontHeight / 2);
}

std::vector<BarcodeText> BarcodeEan8::textsOf(const BarcodeDigits &digits, double width,
                                              double height, double f, double m, bool below,
                                              double) const
{
    const double top = below ? height - f : 0;
    const double side = _drawSideMarks ? f : 0;
    std::vector<BarcodeText> out;
    out.reserve(10);
    for (int k = 0; k < 8; ++k) {
        const double x = side + 3 * m + k * 7 * m + (k >= 4 ? 5 * m : 0);
        out.emplace_back(digits[k], x, top, 7 * m, f, BarcodeTextAlign::center);
    }
    if (_drawSideMarks) {
        out.emplace_back(QStringLiteral("<"), 0, top, side - m, f, BarcodeTextAlign::right);
        out.emplace_back(QStringLiteral(">"), width - side + m, top, side - m, f,
                         BarcodeTextAlign::left);
    }
    return out;
}

std::shared_ptr<const Barcode1D> Barcode::ean13(bool drawEndMark)
{
    return std::make_shared<BarcodeEan13>(drawEndMark);
}

std::shared_ptr<const Barcode1D> Barcode::isbn(bool drawEndMark, bool drawCaption)
{
    return std::make_shared<BarcodeIsbn>(drawEndMark, drawCaption);
}

std::shared_ptr<const Barcode1D> Barcode::ean8(bool drawSideMarks)
{
    return std::make_shared<BarcodeEan8>(drawSideMarks);
}
