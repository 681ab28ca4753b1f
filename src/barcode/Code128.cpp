#include "barcode/Code128.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

// Bar and space widths of the 107 symbol characters, bar first; the stop has 7 elements.
constexpr std::array<const char *, 107> kWidths = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// The patterns as module bits, first module in the lowest bit.
constexpr std::array<unsigned, 107> makePatterns()
{
    std::array<unsigned, 107> out {};
    for (std::size_t v = 0; v < kWidths.size(); ++v) {
        unsigned bits = 0;
        int pos = 0;
        bool dark = true;
        for (const char *w = kWidths[v]; *w; ++w, dark = !dark) {
            for (int k = 0; k < *w - '0'; ++k, ++pos) {
                if (dark)
                    bits |= 1u << pos;
            }
        }
        out[v] = bits;
    }
    return out;
}
constexpr std::array<unsigned, 107> kPatterns = makePatterns();

constexpr int kSetA = 1;
constexpr int kSetB = 2;
constexpr int kSetC = 4;

bool inSetA(char16_t c) { return c < 96 || (c >= 250 && c <= 253); }
bool inSetB(char16_t c) { return (c >= 32 && c < 128) || (c >= 250 && c <= 253); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int valueA(char16_t c)
{
    switch (c) {
    case BarcodeCode128::kFnc1: return 102;
    case BarcodeCode128::kFnc2: return 97;
    case BarcodeCode128::kFnc3: return 96;
    case BarcodeCode128::kFnc4: return 101;
    default: return c >= 32 ? c - 32 : c + 64;
    }
}

int valueB(char16_t c)
{
    switch (c) {
    case BarcodeCode128::kFnc1: return 102;
    case BarcodeCode128::kFnc2: return 97;
    case BarcodeCode128::kFnc3: return 96;
    case BarcodeCode128::kFnc4: return 100;
    default: return c - 32;
    }
}

// The switch into a set is the same value from either other set.
int switchTo(int set) { return set == kSetA ? 101 : set == kSetB ? 100 : 99; }
int startOf(int set)
{
    return set == kSetA ? BarcodeCode128::kStartA
        : set == kSetB  ? BarcodeCode128::kStartB
                        : BarcodeCode128::kStartC;
}

} // namespace

BarcodeCode128::BarcodeCode128(bool useCode128A, bool useCode128B, bool useCode128C, bool gs1)
    : _useA(useCode128A), _useB(useCode128B), _useC(useCode128C), _gs1(gs1)
{
    for (int c = 0; c < 256; ++c) {
        const auto u = char16_t(c);
        if ((_useB && inSetB(u)) || (_useA && inSetA(u)) || (_useC && isDigit(u))
            || u == kFnc1 || ((_useA || _useB) && u >= kFnc2 && u <= kFnc4)
            || (_gs1 && (u == u'(' || u == u')')))
            _charSet.set(c);
    }
}

QString BarcodeCode128::name() const
{
    return _gs1 ? QStringLiteral("GS1 128") : QStringLiteral("CODE 128");
}

QString BarcodeCode128::gs1Convert(const QString &text, bool forDisplay) const
{
    if (!_gs1)
        return text;
    QString out;
    qsizetype last = 0;
    // Printable ASCII holds no line break, so every "(" … ")" with something between is an
    // application identifier: scanned directly, as it is for every symbol drawn.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u' ' && c <= u'~'; })) {
        out.reserve(text.size() + 8);
        for (qsizetype open = text.indexOf(u'('); open >= 0; open = text.indexOf(u'(', last)) {
            const qsizetype close = text.indexOf(u')', open + 2);
            if (close < 0)
                break;
            out += QStringView(text).mid(last, open - last);
            out += QChar(kFnc1);
            out += QStringView(text).mid(open + 1, close - open - 1);
            if (forDisplay)
                out += u' ';
            last = close + 1;
        }
        out += QStringView(text).mid(last);
        return out;
    }
    static const QRegularExpression kAi(QStringLiteral("\\((.+?)\\)"));
    for (auto it = kAi.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(kFnc1);
        out += m.capturedView(1);
        if (forDisplay)
            out += u' ';
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

std::vector<int> BarcodeCode128::shortestCode(const QString &text) const
{
    const auto unableText = [&] {
        return BarcodeException(QStringLiteral("Unable to encode \"") + text
                                + QStringLiteral("\" to ") + name() + QStringLiteral(" Barcode"));
    };

    // Built from the end of the text; reversed at the end.
    std::vector<int> out;
    out.reserve(std::size_t(text.size()) + 4);
    int written = 0; // set of the run to the right, 0 for none

    const auto flush = [&](qsizetype from, qsizetype length, int mask, int digits) {
        int set;
        if ((mask & kSetC) && digits % 2 == 0)
            set = kSetC;
        else if (mask & kSetB)
            set = kSetB;
        else if (mask & kSetA)
            set = kSetA;
        else
            throw unableText();
        if (written != 0 && set != written)
            out.push_back(switchTo(written));
        written = set;
        qsizetype j = from + length - 1;
        while (j >= from) {
            const char16_t c = text[j].unicode();
            if (set == kSetC) {
                if (c == kFnc1) {
                    out.push_back(102);
                    --j;
                } else {
                    if (j == from || !isDigit(text[j - 1].unicode()))
                        throw unableText();
                    out.push_back((text[j - 1].unicode() - u'0') * 10 + (c - u'0'));
                    j -= 2;
                }
            } else {
                out.push_back(set == kSetA ? valueA(c) : valueB(c));
                --j;
            }
        }
    };

    int mask = 0;
    qsizetype run = 0;
    int digits = 0;
    for (qsizetype n = text.size() - 1; n >= 0; --n) {
        const char16_t c = text[n].unicode();
        int sets = 0;
        if (_useA && inSetA(c))
            sets |= kSetA;
        if (_useB && inSetB(c))
            sets |= kSetB;
        if ((_useC && isDigit(c)) || c == kFnc1)
            sets |= kSetC;
        if (sets == 0) {
            // Name the whole character, not half of a surrogate pair.
            QString shown(text[n]);
            if (text[n].isLowSurrogate() && n > 0 && text[n - 1].isHighSurrogate())
                shown = text.mid(n - 1, 2);
            throw BarcodeException(QStringLiteral("Unable to encode \"") + shown
                                   + QStringLiteral("\" to ") + name() + QStringLiteral(" Barcode"));
        }

        if (isDigit(c) && (sets & kSetC)) {
            ++digits;
        } else if (c == kFnc1) {
            // The FNC1 goes with the run to its right; the mask carries over to the left.
            ++run;
            flush(n, run, mask, digits);
            run = 0;
            digits = 0;
            continue;
        } else {
            int i = digits;
            if (i >= 4) {
                // An odd digit run leaves its rightmost digit with the rest of the run.
                if (i % 2 == 1)
                    --i;
                if (run > i) {
                    const int rest = mask & ~kSetC;
                    if (rest == 0)
                        throw unableText();
                    flush(n + i + 1, run - i, rest, 0);
                }
                flush(n + 1, i, kSetC, i);
                mask = 0;
                run = 0;
            }
            digits = 0;
        }

        if (mask == 0) {
            mask = sets;
        } else if (mask & sets) {
            mask &= sets;
        } else {
            flush(n + 1, run, mask, digits);
            run = 0;
            mask = sets;
        }
        ++run;
    }

    // A leading digit run goes to set C from two digits on.
    if (digits >= 2) {
        if (digits % 2 == 1) {
            flush(digits - 1, run - (digits - 1), mask, digits);
            --digits;
        } else if (run > digits) {
            flush(digits, run - digits, mask, digits);
        }
        mask = kSetC;
        run = digits;
    }
    if (run > 0)
        flush(0, run, mask, digits);
    if (written != 0)
        out.push_back(startOf(written));
    std::reverse(out.begin(), out.end());
    return out;
}

int BarcodeCode128::checkCharacter(const std::vector<int> &values)
{
    long sum = values.empty() ? 0 : values[0];
    for (std::size_t i = 1; i < values.size(); ++i)
        sum += long(i) * values[i];
    return int(sum % 103);
}

BarcodeModules BarcodeCode128::convert(const QString &text) const
{
    const std::vector<int> values = shortestCode(gs1Convert(text, false));
    BarcodeModules modules;
    modules.reserve(values.size() * 11 + 24);
    for (int v : values)
        add(modules, kPatterns[std::size_t(v)], 11);
    add(modules, kPatterns[std::size_t(checkCharacter(values))], 11);
    add(modules, kPatterns[kStop], 13);
    return modules;
}

void BarcodeCode128::verifyBytes(const QByteArray &bytes) const
{
    // The check runs the encoder's own set choice on the code units as they are: cutting
    // them to 8 bits would pass characters (such as U+0141) that the encoder then refuses.
    const QString text = gs1Convert(decodeUtf8(bytes), false);
    shortestCode(text);
    QByteArray values;
    values.reserve(text.size());
    for (QChar c : text)
        values.append(char(c.unicode())); // every unit is below 256 once the set choice passed
    Barcode::verifyBytes(values);
}

std::vector<BarcodeText> BarcodeCode128::makeText(const QString &text, double width,
                                                  double height, double fontHeight,
                                                  double moduleWidth, bool below,
                                                  BarcodeTextAlign align) const
{
    QString shown = gs1Convert(text, true);
    for (QChar &c : shown) {
        if (c.unicode() < 32 || c.unicode() > 127)
            c = u' ';
    }
    // Trim blanks only (other white space is already a blank).
    qsizetype a = 0;
    qsizetype b = shown.size();
    while (a < b && shown[a] == u' ')
        ++a;
    while (b > a && shown[b - 1] == u' ')
        --b;
    return Barcode1D::makeText(shown.mid(a, b - a), width, height, fontHeight, moduleWidth,
                               below, align);
}

namespace {

// Asked for at every label of a merge, and immutable: one of each kind serves them all.
std::shared_ptr<const Barcode1D> code128Of(bool useA, bool useB, bool useC, bool gs1)
{
    static const auto kinds = [] {
        std::array<std::shared_ptr<const Barcode1D>, 16> all;
        for (std::size_t i = 0; i < all.size(); ++i)
            all[i] = std::make_shared<BarcodeCode128>(i & 1, i & 2, i & 4, i & 8);
        return all;
    }();
    return kinds[std::size_t(useA) | std::size_t(useB) << 1 | std::size_t(useC) << 2 | std::size_t(gs1) << 3];
}

} // namespace

std::shared_ptr<const Barcode1D> Barcode::code128(bool useCode128A, bool useCode128B,
                                                  bool useCode128C)
{
    return code128Of(useCode128A, useCode128B, useCode128C, false);
}

std::shared_ptr<const Barcode1D> Barcode::gs128(bool useCode128A, bool useCode128B,
                                                bool useCode128C)
{
    return code128Of(useCode128A, useCode128B, useCode128C, true);
}
