#include "barcode/Itf.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

// Bar or space widths of each digit, 'W' wide (three modules) and 'N' narrow (one).
constexpr std::array<const char *, 10> kItfDigits = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                                     "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

constexpr double kQuietZoneRatio = 0.07;

// The modules of each pair of digits (bars of the first, spaces of the second), 18 each.
constexpr std::array<unsigned, 100> makePairs()
{
    std::array<unsigned, 100> out {};
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            unsigned bits = 0;
            int pos = 0;
            for (int k = 0; k < 5; ++k) {
                const int bar = kItfDigits[std::size_t(a)][k] == 'W' ? 3 : 1;
                bits |= ((1u << bar) - 1) << pos;
                pos += bar + (kItfDigits[std::size_t(b)][k] == 'W' ? 3 : 1);
            }
            out[std::size_t(a * 10 + b)] = bits;
        }
    }
    return out;
}
constexpr std::array<unsigned, 100> kPairs = makePairs();

// The digits in groups with a blank between, written into the text at once: appending
// the groups one by one took longer than laying out the whole symbol.
QString grouped(QStringView digits, std::initializer_list<int> groups)
{
    qsizetype length = 0;
    for (qsizetype at = 0; const int g : groups) {
        const qsizetype taken = std::clamp<qsizetype>(digits.size() - at, 0, g);
        length += (length > 0 ? 1 : 0) + taken;
        at += g;
    }
    QString out(length, Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype at = 0;
    for (const int g : groups) {
        const qsizetype taken = std::clamp<qsizetype>(digits.size() - at, 0, g);
        if (to != out.data())
            *to++ = u' ';
        to = std::copy_n(digits.data() + std::min(at, digits.size()), taken, to);
        at += g;
    }
    return out;
}

} // namespace

BarcodeItf::BarcodeItf(bool checkDigit, bool zeroPadding, bool border,
                       std::optional<double> borderWidth, std::optional<int> fixedLength)
    : _checkDigit(checkDigit), _zeroPadding(zeroPadding), _border(border),
      _borderWidth(borderWidth), _fixedLength(fixedLength)
{
}

QString BarcodeItf::digitsToEncode(const QString &text) const
{
    if (_fixedLength)
        return checkLength(text, *_fixedLength);
    QString digits = text;
    if (_zeroPadding && ((digits.size() % 2 == 1) != _checkDigit))
        digits.prepend(u'0');
    if (_checkDigit)
        digits += checkSumModulo10(digits);
    return digits;
}

void BarcodeItf::verifyBytes(const QByteArray &bytes) const
{
    const QString digits = digitsToEncode(decodeUtf8(bytes));
    if (digits.size() % 2 == 1)
        throw BarcodeException(name() + QStringLiteral(" barcode can only encode an even number of digits."));
    Barcode::verifyBytes(digits.toUtf8());
}

BarcodeModules BarcodeItf::convert(const QString &text) const
{
    // A fixed length is completed in place, as digitsToEncode would complete it.
    if (_fixedLength)
        return pairModules(completed(text, *_fixedLength).view());
    const QString digits = digitsToEncode(text);
    if (digits.size() % 2 == 1)
        throw BarcodeException(name() + QStringLiteral(" barcode can only encode an even number of digits."));
    return pairModules(digits);
}

BarcodeModules BarcodeItf::pairModules(QStringView digits) const
{
    BarcodeModules modules;
    modules.reserve(std::size_t(digits.size()) * 9 + 9);
    add(modules, 0b0101, 4); // narrow bar, narrow space, narrow bar, narrow space
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2) {
        const QChar a = digits[i];
        const QChar b = digits[i + 1];
        if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
            throw BarcodeException(QStringLiteral("Unable to encode \"") + a + b
                                   + QStringLiteral("\" to ") + name() + QStringLiteral(" Barcode"));
        add(modules, kPairs[std::size_t((a.unicode() - u'0') * 10 + (b.unicode() - u'0'))], 18);
    }
    add(modules, 0b10111, 5); // wide bar, narrow space, narrow bar
    return modules;
}

double BarcodeItf::marginTop(double width, double, double) const { return frameWidth(width); }

double BarcodeItf::marginLeft(bool, double width, double) const
{
    return _border ? frameWidth(width) + kQuietZoneRatio * width : 0;
}

double BarcodeItf::marginRight(bool, double width, double) const
{
    return _border ? frameWidth(width) + kQuietZoneRatio * width : 0;
}

BarcodeBarHeights BarcodeItf::barHeights(double width, double height, double fontHeight,
                                         double padding, bool drawText) const
{
    return BarcodeBarHeights(height - (drawText ? fontHeight + padding : 0) - frameWidth(width));
}

BarcodeElements BarcodeItf::makeBytes(const QByteArray &bytes, double width, double height,
                                      std::optional<double> moduleWidth,
                                      const BarcodeOptions &options) const
{
    return oneRow(bytes, width, height, moduleWidth, options,
                  [this](QByteArrayView content, const RowBox &box, BarcodeRow &row) {
        const BarcodeOptions &given = box.options;
        const double w = box.width;
        const double h = box.height;
        layout(content, w, h, box.moduleWidth(), given, row);
        if (!_border || row.modules.empty())
            return;
        const double bw = frameWidth(w);
        const bool drawText = given.textPosition == 1 || given.textPosition == 2;
        const double band = drawText ? given.fontHeight
                + (given.textPosition == 1 ? given.textTopPadding : given.textPadding)
                                     : 0;
        // With the text above, the bars stand on the bottom edge; they are lifted by the
        // frame's thickness so that the frame encloses them below the text row.
        double frameTop = 0;
        if (given.textPosition == 1) {
            frameTop = band;
            row.lift = bw;
        }
        const double inner = h - band - 2 * bw;
        const double bottomTop = given.textPosition == 1 ? h - bw : h - band - bw;
        row.closing = {BarcodeBar(true, 0, frameTop, w, bw),
                       BarcodeBar(true, 0, bottomTop, w, bw),
                       BarcodeBar(true, 0, frameTop + bw, bw, inner),
                       BarcodeBar(true, w - bw, frameTop + bw, bw, inner)};
    });
}

std::vector<BarcodeText> BarcodeItf::makeText(const QString &text, double width, double height,
                                              double fontHeight, double moduleWidth, bool below,
                                              BarcodeTextAlign align) const
{
    return Barcode1D::makeText(digitsToEncode(text), width, height, fontHeight, moduleWidth,
                               below, align);
}

std::vector<BarcodeText> BarcodeItf14::makeText(const QString &text, double width,
                                                double height, double fontHeight,
                                                double moduleWidth, bool below,
                                                BarcodeTextAlign align) const
{
    return Barcode1D::makeText(grouped(completed(text, 14).view(), {1, 2, 5, 5, 1}), width, height,
                               fontHeight, moduleWidth, below, align);
}

std::vector<BarcodeText> BarcodeItf16::makeText(const QString &text, double width,
                                                double height, double fontHeight,
                                                double moduleWidth, bool below,
                                                BarcodeTextAlign align) const
{
    return Barcode1D::makeText(grouped(completed(text, 16).view(), {1, 2, 2, 5, 5, 1}), width,
                               height, fontHeight, moduleWidth, below, align);
}

std::shared_ptr<const Barcode1D> Barcode::itf()
{
    return std::make_shared<BarcodeItf>(false, false, false, std::nullopt, std::nullopt);
}

std::shared_ptr<const Barcode1D> Barcode::itf14(std::optional<double> borderWidth, bool border)
{
    return std::make_shared<BarcodeItf14>(borderWidth, border);
}

std::shared_ptr<const Barcode1D> Barcode::itf16(std::optional<double> borderWidth, bool border)
{
    return std::make_shared<BarcodeItf16>(borderWidth, border);
}
