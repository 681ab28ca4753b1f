#include "CustomData.h"

#include "Ids.h"
#include "StringUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Serial numbers are computed on decimal digit strings, so that starts of any length
// (a 19-digit article number, say) never overflow.
using Digits = std::string; // most significant first, no leading zeros ("0" for zero)

Digits trimZeros(Digits d)
{
    const auto first = d.find_first_not_of('0');
    return first == Digits::npos ? Digits("0") : d.substr(first);
}

int compareDigits(const Digits &a, const Digits &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

Digits addDigits(const Digits &a, const Digits &b)
{
    Digits out;
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int s = carry;
        if (i < a.size()) s += a[a.size() - 1 - i] - '0';
        if (i < b.size()) s += b[b.size() - 1 - i] - '0';
        out.push_back(char('0' + s % 10));
        carry = s / 10;
    }
    std::reverse(out.begin(), out.end());
    return trimZeros(out);
}

// a - b with a >= b.
Digits subDigits(const Digits &a, const Digits &b)
{
    Digits out;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int s = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = s < 0;
        out.push_back(char('0' + (s + 10) % 10));
    }
    std::reverse(out.begin(), out.end());
    return trimZeros(out);
}

struct Signed {
    bool negative = false;
    Digits magnitude = "0";
};

Signed addSigned(const Signed &a, const Signed &b)
{
    if (a.negative == b.negative)
        return {a.negative, addDigits(a.magnitude, b.magnitude)};
    const int c = compareDigits(a.magnitude, b.magnitude);
    if (c == 0)
        return {false, "0"};
    if (c > 0)
        return {a.negative, subDigits(a.magnitude, b.magnitude)};
    return {b.negative, subDigits(b.magnitude, a.magnitude)};
}

// Hexadecimal digits as decimal ones. Seven digits (28 bits) are taken at a time into
// limbs of nine decimal digits, so that long starts convert in milliseconds.
Digits hexToDecimal(QStringView hex)
{
    constexpr quint64 kBase = 1000000000; // one limb, least significant first
    std::vector<quint32> limbs{0};
    for (qsizetype at = 0; at < hex.size();) {
        const qsizetype n = std::min<qsizetype>(7, hex.size() - at);
        quint64 chunk = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = hex[at + i].unicode();
            chunk = chunk * 16 + quint64(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        at += n;
        quint64 carry = chunk;
        const quint64 factor = quint64(1) << (4 * n);
        for (quint32 &limb : limbs) {
            const quint64 v = quint64(limb) * factor + carry;
            limb = quint32(v % kBase);
            carry = v / kBase;
        }
        while (carry) {
            limbs.push_back(quint32(carry % kBase));
            carry /= kBase;
        }
    }
    Digits out = std::to_string(limbs.back());
    for (size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string limb = std::to_string(limbs[i]);
        out.append(9 - limb.size(), '0');
        out += limb;
    }
    return out;
}

// Decimal with an optional sign and surrounding blanks, or hexadecimal after "0x";
// anything else counts as 0.
Signed parseStartUncached(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^([+-]?)(?:0[xX]([0-9a-fA-F]+)|([0-9]+))$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    Signed s;
    s.negative = m.captured(1) == QLatin1String("-");
    if (m.capturedLength(2))
        s.magnitude = hexToDecimal(m.capturedView(2));
    else
        s.magnitude = trimZeros(m.captured(3).toStdString());
    if (s.magnitude == "0")
        s.negative = false;
    return s;
}

// Every data page of a serial part starts from the same text: read it once per thread.
const Signed &parseStart(const QString &text)
{
    thread_local QString lastText;
    thread_local Signed last;
    thread_local bool filled = false;
    if (!filled || text != lastText) {
        last = parseStartUncached(text);
        lastText = text;
        filled = true;
    }
    return last;
}

Digits digitsOf(quint64 v)
{
    Digits d;
    do {
        d.push_back(char('0' + int(v % 10)));
        v /= 10;
    } while (v);
    std::reverse(d.begin(), d.end());
    return d;
}

Digits mulDigits(const Digits &a, const Digits &b)
{
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (size_t k = acc.size(); k-- > 1;) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    Digits out;
    for (int v : acc)
        out.push_back(char('0' + v));
    return trimZeros(out);
}

quint64 magnitudeOf(qint64 v) { return v < 0 ? quint64(-(v + 1)) + 1 : quint64(v); }

} // namespace

CustomData CustomData::create()
{
    CustomData d;
    d.id = Ids::next();
    return d;
}

CustomData CustomData::typed(const QString &text)
{
    CustomData d = create();
    d.from = kTyped;
    d.content = text;
    return d;
}

CustomData CustomData::copyData(const CustomData &part)
{
    CustomData d;
    d.transNum = part.transNum;
    d.content = part.content;
    d.transType = part.transType;
    d.length = part.length;
    d.from = part.from;
    d.transPeriod = part.transPeriod;
    d.changeContent = part.changeContent;
    d.id = Ids::next();
    return d;
}

QString CustomData::serialText(qint64 pageIndex) const
{
    // A stored part may lack its step or width, or carry a period of 0: those take the
    // values of a new part instead of dividing by zero.
    const qint64 period = transPeriod == 0 ? 1 : transPeriod;
    const qint64 step = transNum.value_or(1);
    const int width = length.value_or(4);
    const bool adds = transType.value_or(1) == 1;

    const qint64 steps = pageIndex / period;
    Signed delta;
    delta.magnitude = mulDigits(digitsOf(magnitudeOf(steps)), digitsOf(magnitudeOf(step)));
    delta.negative = delta.magnitude != "0" && (((steps < 0) != (step < 0)) != !adds);
    const Signed value = addSigned(parseStart(content), delta);

    QString digits = QString::fromStdString(value.magnitude);
    // A damaged record must not make us allocate gigabytes of zeros.
    constexpr int kMaxPadding = 1000;
    if (digits.size() < width && width <= kMaxPadding)
        digits = QString(width - digits.size(), QLatin1Char('0')) + digits;
    return value.negative ? QLatin1Char('-') + digits : digits;
}

Json CustomData::toJson() const
{
    Json j;
    j["changeContent"] = toStd(changeContent);
    j["content"] = toStd(content);
    j["from"] = jsonOf(from);
    j["id"] = jsonOf(id);
    j["length"] = jsonOf(length);
    j["transNum"] = jsonOf(transNum);
    j["transPeriod"] = transPeriod;
    j["transType"] = jsonOf(transType);
    return j;
}

CustomData CustomData::fromJsonReader(const Json &map, const QString &path)
{
    JsonObjectReader r(map, path);
    CustomData d;
    d.content = r.requireString("content");
    d.changeContent = r.requireString("changeContent");
    d.transType = r.optInt("transType");
    d.transNum = r.optInt64("transNum");
    d.length = r.optInt("length");
    d.id = r.optInt64("id");
    d.from = r.optInt("from");
    d.transPeriod = r.intOr("transPeriod", 1);
    return d;
}

Result<CustomData> CustomData::fromJson(const Json &map)
{
    return readRecord([&] { return fromJsonReader(map, {}); });
}
