#include "barcode/Upc.h"

#include <algorithm>
#include <array>

namespace {

// UPC-E parity of number system 0 by check digit: 'A' where the digit takes set A.
constexpr std::array<const char *, 10> kUpcEParity = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB",
                                                      "BABBAA", "BAABBA", "BAAABB", "BABABA",
                                                      "BABAAB", "BAABAB"};

// The same as bits, bit k set when digit k takes set A.
constexpr std::array<unsigned char, 10> kUpcEParityBits = [] {
    std::array<unsigned char, 10> bits {};
    for (std::size_t d = 0; d < bits.size(); ++d) {
        for (int k = 0; kUpcEParity[d][k]; ++k) {
            if (kUpcEParity[d][k] == 'A')
                bits[d] = static_cast<unsigned char>(bits[d] | 1u << k);
        }
    }
    return bits;
}();

constexpr unsigned kUpcEEndGuard = 42; // light, dark, light, dark, light, dark

constexpr int any = BarcodeBarHeights::kAny;
// The guards and the bars of the first and the last digit are long: runs ending before
// module 11, starting at 46 to 48, or from 85 on.
constexpr BarcodeBarHeights kUpcAGuards(0, 0, {{0, any, 0, 10}, {46, 48}, {85}});
// Runs ending before module 4 or starting from 45 on.
constexpr BarcodeBarHeights kUpcEGuards(0, 0, {{0, any, 0, 3}, {45}});

bool allDigits(QStringView text)
{
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

// UPC-A

void BarcodeUpcA::verifyBytes(const QByteArray &bytes) const
{
    checkLength(decodeUtf8(bytes), 12);
    Barcode::verifyBytes(bytes);
}

BarcodeModules BarcodeUpcA::convert(const QString &content) const
{
    return modulesOf(digitsOf(content));
}

BarcodeDigits BarcodeUpcA::digitsOf(QStringView content) const
{
    return completed(content, 12);
}

BarcodeModules BarcodeUpcA::modulesOf(const BarcodeDigits &text) const
{
    BarcodeModules modules;
    modules.reserve(95);
    ModuleWords words(modules);
    words.add(kGuard, 3);
    for (int k = 0; k < 12; ++k) {
        if (k == 6)
            words.add(kCentreGuard, 5);
        const int d = digitOf(text[k]);
        words.add(k < 6 ? setA(d) : setC(d), 7);
    }
    words.add(kGuard, 3);
    words.flush();
    return modules;
}

double BarcodeUpcA::marginLeft(bool drawText, double, double fontHeight) const
{
    return drawText ? fontHeight : 0;
}

double BarcodeUpcA::marginRight(bool drawText, double, double fontHeight) const
{
    return drawText ? fontHeight : 0;
}

BarcodeBarHeights BarcodeUpcA::barHeights(double, double height, double fontHeight,
                                          double padding, bool drawText) const
{
    if (!drawText)
        return BarcodeBarHeights(height);
    const double base = height - fontHeight - padding;
    return kUpcAGuards.at(base, base + fontHeight / 2);
}

std::vector<BarcodeText> BarcodeUpcA::textsOf(const BarcodeDigits &digits, double width,
                                              double height, double f, double m, bool below,
                                              double) const
{
    const double top = below ? height - f : 0;
    std::vector<BarcodeText> out;
    out.reserve(12);
    out.emplace_back(digits[0], 0, top, f - m, f, BarcodeTextAlign::right);
    for (int k = 1; k < 11; ++k) {
        const double x = f + 10 * m + (k - 1) * 7 * m + (k >= 6 ? 5 * m : 0);
        out.emplace_back(digits[k], x, top, 7 * m, f, BarcodeTextAlign::center);
    }
    out.emplace_back(digits[11], width - f + m, top, f - m, f, BarcodeTextAlign::left);
    return out;
}

// UPC-E

QString BarcodeUpcE::upceToUpca(const QString &text) const
{
    return upcaOf(text).view().toString();
}

BarcodeDigits BarcodeUpcE::upcaOf(QStringView text) const
{
    if (text.size() < 6 || text.size() > 8 || !allDigits(text))
        throw BarcodeException(QStringLiteral("Unable to convert \"%1\" to UPC A Barcode").arg(text));
    // Built in place: this runs for every symbol drawn.
    const QChar *t = text.constData();
    const QChar system = text.size() == 6 ? QChar(u'0') : t[0];
    const QChar *d = text.size() == 6 ? t : t + 1;
    if (system != u'0' && system != u'1')
        throw BarcodeException(QStringLiteral("Unable to convert \"%1\" to UPC A Barcode")
                                   .arg(QStringView(d, 6)));
    QChar out[12];
    std::fill(out, out + 12, QChar(u'0'));
    out[0] = system;
    // Manufacturer in 1 to 5, item in 6 to 10.
    switch (d[5].unicode()) {
    case u'0':
    case u'1':
    case u'2':
        out[1] = d[0], out[2] = d[1], out[3] = d[5];
        out[8] = d[2], out[9] = d[3], out[10] = d[4];
        break;
    case u'3':
        out[1] = d[0], out[2] = d[1], out[3] = d[2];
        out[9] = d[3], out[10] = d[4];
        break;
    case u'4':
        out[1] = d[0], out[2] = d[1], out[3] = d[2], out[4] = d[3];
        out[10] = d[4];
        break;
    default:
        std::copy(d, d + 5, out + 1);
        out[10] = d[5];
        break;
    }
    out[11] = text.size() == 8 ? t[7] : gs1CheckDigit(QStringView(out, 11));
    return BarcodeDigits(QStringView(out, 12));
}

QString BarcodeUpcE::upcaToUpce(const QString &text) const
{
    return upceOf(text).view().toString();
}

BarcodeDigits BarcodeUpcE::upceOf(QStringView text) const
{
    const auto fail = [&] {
        return BarcodeException(QStringLiteral("Unable to convert \"%1\" to %2 Barcode").arg(text, name()));
    };
    if (text.size() != 12 || !allDigits(text) || (text[0] != u'0' && text[0] != u'1'))
        throw fail();
    const QChar *x = text.constData() + 1; // manufacturer X1..X5
    const QChar *p = text.constData() + 6; // item P1..P5
    const auto zeros = [](const QChar *from, int n) {
        return std::all_of(from, from + n, [](QChar c) { return c == u'0'; });
    };
    QChar out[6];
    if (x[2] <= u'2' && zeros(x + 3, 2) && zeros(p, 2))
        out[0] = x[0], out[1] = x[1], out[2] = p[2], out[3] = p[3], out[4] = p[4], out[5] = x[2];
    else if (zeros(x + 3, 2) && x[2] >= u'3' && zeros(p, 3))
        out[0] = x[0], out[1] = x[1], out[2] = x[2], out[3] = p[3], out[4] = p[4], out[5] = u'3';
    else if (x[4] == u'0' && x[3] != u'0' && zeros(p, 4))
        std::copy(x, x + 4, out), out[4] = p[4], out[5] = u'4';
    else if (x[4] != u'0' && zeros(p, 4) && p[4] >= u'5')
        std::copy(x, x + 5, out), out[5] = p[4];
    else
        throw fail();
    return BarcodeDigits(QStringView(out, 6));
}

BarcodeDigits BarcodeUpcE::expanded(QStringView content) const
{
    if (content.size() > 8)
        return completed(content, 12);
    const BarcodeDigits upca = upcaOf(content);
    // A check digit upcaOf computed itself needs no confirming; a given one does.
    return content.size() == 8 ? completed(upca.view(), 12) : upca;
}

void BarcodeUpcE::verifyBytes(const QByteArray &bytes) const
{
    QString text = decodeUtf8(bytes);
    if (text.size() <= 8)
        text = upceToUpca(text);
    if (text.size() < 11)
        throw BarcodeException(QStringLiteral("Unable to encode \"%1\", minimum length is 11 for %2 Barcode")
                                   .arg(text, name()));
    upcaToUpce(checkLength(text, 12));
    Barcode::verifyBytes(text.toUtf8());
}

BarcodeElements BarcodeUpcE::makeBytes(const QByteArray &bytes, double width, double height,
                                       std::optional<double> moduleWidth,
                                       const BarcodeOptions &options) const
{
    return oneRow(bytes, width, height, moduleWidth, options,
                  [this](QByteArrayView content, const RowBox &box, BarcodeRow &row) {
        const BarcodeDigits upca = expanded(BarcodeShortText(content).view());
        const BarcodeDigits six = upceOf(upca.view());
        row.modules = sixModules(upca, six);
        const BarcodeOptions &given = box.options;
        const double textWidth = placeRow(box.width, box.height, box.moduleWidth(), given, row);
        if (given.textPosition == 1 || given.textPosition == 2)
            row.texts = sixTexts(upca, six, textWidth, box.height, given.fontHeight,
                                 row.moduleWidth, given.textPosition == 2);
    });
}

BarcodeModules BarcodeUpcE::convert(const QString &content) const
{
    return modulesOf(expanded(content));
}

BarcodeDigits BarcodeUpcE::digitsOf(QStringView content) const
{
    return expanded(content);
}

BarcodeModules BarcodeUpcE::modulesOf(const BarcodeDigits &upca) const
{
    return sixModules(upca, upceOf(upca.view()));
}

BarcodeModules BarcodeUpcE::sixModules(const BarcodeDigits &text, const BarcodeDigits &six) const
{
    unsigned parity = kUpcEParityBits[std::size_t(digitOf(text[11]))];
    if (text[0] != u'0')
        parity = ~parity & 0x3f;
    BarcodeModules modules;
    modules.reserve(51);
    ModuleWords words(modules);
    words.add(kGuard, 3);
    for (int k = 0; k < 6; ++k) {
        const int d = digitOf(six[k]);
        words.add(((parity >> k) & 1) ? setA(d) : setB(d), 7);
    }
    words.add(kUpcEEndGuard, 6);
    words.flush();
    return modules;
}

double BarcodeUpcE::marginLeft(bool drawText, double, double fontHeight) const
{
    return drawText ? fontHeight : 0;
}

double BarcodeUpcE::marginRight(bool drawText, double, double fontHeight) const
{
    return drawText ? fontHeight : 0;
}

BarcodeBarHeights BarcodeUpcE::barHeights(double, double height, double fontHeight,
                                          double padding, bool drawText) const
{
    if (!drawText)
        return BarcodeBarHeights(height);
    const double base = height - fontHeight - padding;
    return kUpcEGuards.at(base, base + fontHeight / 2);
}

std::vector<BarcodeText> BarcodeUpcE::makeText(const QString &text, double width, double height,
                                               double f, double m, bool below,
                                               BarcodeTextAlign) const
{
    return textsOf(expanded(text), width, height, f, m, below, 0);
}

std::vector<BarcodeText> BarcodeUpcE::textsOf(const BarcodeDigits &upca, double width,
                                              double height, double f, double m, bool below,
                                              double) const
{
    return sixTexts(upca, upceOf(upca.view()), width, height, f, m, below);
}

std::vector<BarcodeText> BarcodeUpcE::sixTexts(const BarcodeDigits &upca,
                                               const BarcodeDigits &six, double width,
                                               double height, double f, double m,
                                               bool below) const
{
    const double top = below ? height - f : 0;
    std::vector<BarcodeText> out;
    out.reserve(8);
    out.emplace_back(upca[0], 0, top, f - m, f, BarcodeTextAlign::right);
    for (int k = 0; k < 6; ++k)
        out.emplace_back(six[k], f + 3 * m + k * 7 * m, top, 7 * m, f,
                         BarcodeTextAlign::center);
    out.emplace_back(upca[11], width - f + m, top, f - m, f, BarcodeTextAlign::left);
    return out;
}

std::shared_ptr<const Barcode1D> Barcode::upcA()
{
    static const auto shared = std::make_shared<const BarcodeUpcA>();
    return shared;
}

std::shared_ptr<const Barcode1D> Barcode::upcE()
{
    return std::make_shared<BarcodeUpcE>();
}
