#include "XlsxCellText.h"

#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace XlsxCellText {

namespace {

constexpr qint64 kMsPerDay = 86400000;
// Days from each workbook's day 0 (1899-12-30, or 1904-01-01) to 1970-01-01, negated.
constexpr qint64 kDays1899ToEpoch = -25569;
constexpr qint64 kDays1904ToEpoch = -24107;
// The days of 0001-01-01 and 9999-12-31 from 1970-01-01: the years a date's text can show.
constexpr qint64 kFirstEpochDay = -719162;
constexpr qint64 kLastEpochDay = 2932896;

// Digits with an optional sign; a regular expression per cell is most of a large sheet's read.
bool isPlainInteger(QStringView s)
{
    qsizetype i = !s.isEmpty() && (s[0] == QLatin1Char('+') || s[0] == QLatin1Char('-')) ? 1 : 0;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i)
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    return true;
}

// Numbers from 1e-6 up to 1e16 read in plain digits, others with an exponent, as spreadsheets
// show them: from 1e16 on a double's digits no longer name every whole number, and plain
// digits there would show zeros the file does not hold.
constexpr int kLeastPlainExponent = -6;
constexpr int kFirstExponentShown = 16;

// The shortest digits that read back as v, laid out in plain digits (with ".0" when they make
// a whole number) or with an exponent of no leading zeros ("1e-7", "1.5e+20").
void appendDoubleText(double v, QByteArray &out)
{
    if (v == 0) {
        out.append(std::signbit(v) ? "-0.0" : "0.0");
        return;
    }
    // "-d.ddde-dd": the shortest digits in scientific form, whose exponent is padded.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char *const e = std::find(sci, res.ptr, 'e');
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exponent);
    char digits[24];
    int count = 0;
    for (const char *p = sci; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits[count++] = *p;

    char buf[48];
    char *o = buf;
    if (v < 0)
        *o++ = '-';
    if (exponent < kLeastPlainExponent || exponent >= kFirstExponentShown) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            o = std::copy(digits + 1, digits + count, o);
        }
        *o++ = 'e';
        if (exponent > 0)
            *o++ = '+';
        o = std::to_chars(o, buf + sizeof buf, exponent).ptr;
    } else if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        o = std::fill_n(o, -exponent - 1, '0');
        o = std::copy(digits, digits + count, o);
    } else {
        const int whole = exponent + 1;
        o = std::copy(digits, digits + std::min(count, whole), o);
        o = std::fill_n(o, std::max(0, whole - count), '0');
        *o++ = '.';
        if (count > whole)
            o = std::copy(digits + whole, digits + count, o);
        else
            *o++ = '0';
    }
    appendBytes(out, QByteArrayView(buf, o - buf));
}

// A number in the one form writers store it in (an optional minus, digits, an optional
// fraction and exponent), read straight from its bytes; anything else takes the general way,
// which gives the same text for these forms.
bool isPlainDecimal(QByteArrayView s, bool &integral)
{
    qsizetype i = !s.isEmpty() && s[0] == '-' ? 1 : 0;
    const auto digits = [&s, &i] {
        const qsizetype from = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    integral = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        integral = false;
        if (!digits())
            return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        integral = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == s.size();
}

// Whether a plain decimal with a fraction is already the text its number reads as: no
// exponent, no leading or trailing zeros, at most 15 significant digits (so that no shorter
// text names the same number) and not so small that it reads in scientific form.
bool isShortestFixed(QByteArrayView s)
{
    const QByteArrayView digits = s.sliced(!s.isEmpty() && s[0] == '-' ? 1 : 0);
    const qsizetype point = digits.indexOf('.');
    if (point <= 0 || point == digits.size() - 1 || digits.back() == '0')
        return false;
    for (qsizetype i = point + 1; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    qsizetype significant = 0;
    if (digits[0] == '0') {
        if (point != 1)
            return false;
        qsizetype zeros = 0;
        while (digits[2 + zeros] == '0')
            ++zeros;
        if (zeros > 5)
            return false;
        significant = digits.size() - 2 - zeros;
    } else {
        significant = digits.size() - 1;
    }
    return significant <= 15;
}

// The value of a text isPlainDecimal took.
std::optional<double> decimalValue(QByteArrayView s)
{
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

int columnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c >= 'A' && c <= 'Z') col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z') col = col * 26 + (c - 'a' + 1);
        else break;
        if (col > 16384)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

int rowOfRef(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter())
        ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok && r > 0 ? r - 1 : -1;
}

QStringView widened(QByteArrayView bytes, QString &buffer)
{
    if (!std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        buffer = QString::fromUtf8(bytes);
        return buffer;
    }
    buffer.resize(bytes.size());
    QChar *out = buffer.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QLatin1Char(bytes[i]);
    return buffer;
}

void appendNumberText(QStringView stored, QByteArray &out)
{
    const QStringView s = stored.trimmed();
    if (isPlainInteger(s)) {
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (!ok) {
            out += s.toUtf8();
            return;
        }
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, v);
        appendBytes(out, QByteArrayView(buf, res.ptr - buf));
        return;
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) {
        out += s.toUtf8();
        return;
    }
    appendDoubleText(v, out);
}

std::optional<double> plainDouble(QByteArrayView s)
{
    bool integral = false;
    return isPlainDecimal(s, integral) ? decimalValue(s) : std::nullopt;
}

bool numberReadsAsStored(QByteArrayView stored)
{
    bool integral = false;
    if (!isPlainDecimal(stored, integral))
        return false;
    if (!integral)
        return isShortestFixed(stored);
    const bool negative = stored[0] == '-';
    const QByteArrayView digits = stored.sliced(negative ? 1 : 0);
    // A whole number comes back as it is written unless it has leading zeros, is a negative
    // zero or could pass 64 bits.
    return digits.size() <= 18 && (digits[0] != '0' || (digits.size() == 1 && !negative));
}

void appendNumberBytes(QByteArrayView stored, QByteArray &out, QString &wide)
{
    if (numberReadsAsStored(stored)) {
        appendBytes(out, stored);
        return;
    }
    bool integral = false;
    if (isPlainDecimal(stored, integral) && !integral) {
        if (const auto v = decimalValue(stored)) {
            appendDoubleText(*v, out);
            return;
        }
    }
    appendNumberText(widened(stored, wide), out);
}

std::optional<qint64> calendarMs(double days, bool date1904)
{
    const qint64 toEpoch = date1904 ? kDays1904ToEpoch : kDays1899ToEpoch;
    const double first = double((kFirstEpochDay - toEpoch) * kMsPerDay);
    const double last = double((kLastEpochDay - toEpoch + 1) * kMsPerDay - 1);
    // Rounded as a real number: a count far outside the calendar has no whole milliseconds.
    const double ms = std::round(days * double(kMsPerDay));
    if (!(ms >= first && ms <= last)) // a count that is no number is outside too
        return std::nullopt;
    return qint64(ms);
}

bool appendDateText(double days, bool date1904, QByteArray &out)
{
    const auto ms = calendarMs(days, date1904);
    if (!ms)
        return false;
    qint64 dayPart = *ms / kMsPerDay;
    qint64 rest = *ms % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --dayPart;
    }
    // Wall-clock arithmetic: a day count names a local date and time, whatever the zone. The
    // proleptic Gregorian date of a count of days from 1970-01-01, worked out by hand: the
    // general date class is most of a date column's read.
    const qint64 fromEpoch = dayPart + (date1904 ? kDays1904ToEpoch : kDays1899ToEpoch);
    const qint64 z = fromEpoch + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 mp = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const int msOfDay = int(rest);
    // Two digits at a time from a table: a date column formats hundreds of thousands of these.
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
            pairs[size_t(2 * i)] = char('0' + i / 10);
            pairs[size_t(2 * i + 1)] = char('0' + i % 10);
        }
        return pairs;
    }();
    char buf[23] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', 'T', '0', '0', ':', '0', '0', ':', '0', '0', '.', '0', '0', '0'};
    const auto pair = [&buf](int at, int value) { std::memcpy(buf + at, kPairs.data() + 2 * value, 2); };
    pair(0, year / 100);
    pair(2, year % 100);
    pair(5, month);
    pair(8, day);
    if (msOfDay != 0) {
        pair(11, msOfDay / 3600000);
        pair(14, msOfDay / 60000 % 60);
        pair(17, msOfDay / 1000 % 60);
        pair(20, msOfDay % 1000 / 10);
        buf[22] = char('0' + msOfDay % 10);
    }
    appendBytes(out, QByteArrayView(buf, sizeof buf));
    return true;
}

bool appendTimeText(double days, bool date1904, QByteArray &out)
{
    const auto ms = calendarMs(days, date1904);
    if (!ms)
        return false;
    qint64 msOfDay = *ms % kMsPerDay;
    if (msOfDay < 0)
        msOfDay += kMsPerDay;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(msOfDay));
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
    out.append(buf, n);
    return true;
}

namespace {

// The UTF-16 unit of an escape "_xHHHH_" at p (seven bytes at hand), or none.
std::optional<char16_t> escapeAt(const char *p)
{
    if (p[0] != '_' || p[1] != 'x' || p[6] != '_')
        return std::nullopt;
    char16_t unit = 0;
    for (int i = 2; i < 6; ++i) {
        const char c = p[i];
        const int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'             ? c - 'a' + 10
            : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                               : -1;
        if (digit < 0)
            return std::nullopt;
        unit = char16_t(unit * 16 + digit);
    }
    return unit;
}

char *putUtf8(char32_t c, char *out)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

void decodeEscapes(QByteArray &text, qsizetype from)
{
    if (text.indexOf("_x", from) < 0)
        return;
    // A character is never longer than its escape, so the text shrinks where it stands.
    char *const begin = text.data();
    const char *in = begin + from;
    const char *const end = begin + text.size();
    char *out = begin + from;
    while (in < end) {
        const auto unit = end - in >= 7 ? escapeAt(in) : std::nullopt;
        char32_t c = unit ? char32_t(*unit) : 0;
        qsizetype used = 7;
        if (unit && QChar::isHighSurrogate(*unit)) {
            const auto low = end - in >= 14 ? escapeAt(in + 7) : std::nullopt;
            c = low && QChar::isLowSurrogate(*low) ? QChar::surrogateToUcs4(*unit, *low) : 0;
            used = 14;
        } else if (unit && QChar::isLowSurrogate(*unit)) {
            c = 0;
        }
        if (c == 0) {
            *out++ = *in++;
            continue;
        }
        out = putUtf8(c, out);
        in += used;
    }
    text.truncate(out - begin);
}

QByteArrayView withEscapesDecoded(QByteArrayView text, QByteArray &out)
{
    if (text.indexOf("_x") < 0)
        return text;
    out.resize(0);
    out.append(text.data(), text.size());
    decodeEscapes(out);
    return out;
}

} // namespace XlsxCellText
