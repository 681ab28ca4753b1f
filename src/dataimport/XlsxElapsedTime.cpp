/*
 * Turns a number format that counts elapsed time, such as "[h]:mm:ss", into a list of pieces and
 * writes day counts through it. fromCode scans the first section once, gathering literal text and
 * time fields and setting _tickMs, the step values are rounded to. It gives none unless there is
 * exactly one bracketed count and no date or clock field. appendText rounds a value once, then
 * each time field takes its share of that one number.
 */
#include "XlsxElapsedTime.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr qint64 kMsPerDay = 86400000;

qint64 msOf(char unit) { return unit == 'h' ? 3600000 : unit == 'm' ? 60000 : 1000; }

} // namespace

std::optional<XlsxElapsedTime> XlsxElapsedTime::fromCode(QStringView code)
{
    XlsxElapsedTime format;
    bool counted = false;
    const auto literal = [&format](QStringView text) {
        // Neighbouring literal characters gather in one piece; a field between them starts
        // another.
        if (format._pieces.empty() || format._pieces.back().kind != Piece::literal)
            format._pieces.push_back(Piece{});
        format._pieces.back().text += text.toUtf8();
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar q = code[i];
        const char c = q.toLower().toLatin1();
        if (c == ';')
            break; // the first section shows every value, with a sign when negative
        if (c == '"') {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            // An unclosed quote runs to the end of the code.
            const qsizetype end = close < 0 ? code.size() : close;
            literal(code.sliced(i + 1, end - i - 1));
            i = end;
        } else if (c == '\\') {
            if (i + 1 < code.size())
                literal(code.sliced(++i, 1));
        } else if (c == '_' || c == '*') {
            ++i; // padding and fill show nothing here
        } else if (c == '[') {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const qsizetype end = close < 0 ? code.size() : close;
            const QString inside = code.sliced(i + 1, end - i - 1).toString().toLower();
            const char unit = inside.isEmpty() ? 0 : inside[0].toLatin1();
            // Only a run of one letter is a count: "[hh]" is, while "[Magenta]" also begins with m
            // but is skipped as a colour.
            if ((unit == 'h' || unit == 'm' || unit == 's') && inside.count(QLatin1Char(unit)) == inside.size()) {
                if (counted)
                    return std::nullopt;
                counted = true;
                format._pieces.push_back(Piece{Piece::total, unit, int(inside.size()), {}});
                format._tickMs = std::min(format._tickMs, msOf(unit));
            }
            i = end; // a colour, a condition or a locale shows nothing
        } else if (code.sliced(i).startsWith(QLatin1String("AM/PM"), Qt::CaseInsensitive)
                   || code.sliced(i).startsWith(QLatin1String("A/P"), Qt::CaseInsensitive)) {
            return std::nullopt; // a clock's half of the day: not a count of time
        } else if (c == 'm' || c == 's') {
            qsizetype run = 1;
            while (i + run < code.size() && code[i + run].toLower().toLatin1() == c)
                ++run;
            format._pieces.push_back(Piece{c == 'm' ? Piece::minutes : Piece::seconds, c, int(std::min<qsizetype>(run, 2)), {}});
            format._tickMs = std::min(format._tickMs, msOf(c));
            i += run - 1;
        } else if (c == '.' && i + 1 < code.size() && code[i + 1] == QLatin1Char('0')
                   && !format._pieces.empty() && format._pieces.back().unit == 's') {
            // A point starts a fraction only straight after a seconds field; elsewhere it is
            // literal. All its zeros are consumed, but milliseconds are the finest step, so
            // "ss.0000" shows three digits.
            qsizetype run = 0;
            while (i + 1 + run < code.size() && code[i + 1 + run] == QLatin1Char('0'))
                ++run;
            const int digits = int(std::min<qsizetype>(run, 3));
            format._pieces.push_back(Piece{Piece::fraction, 0, digits, {}});
            format._tickMs = digits == 3 ? 1 : digits == 2 ? 10 : 100;
            i += run;
        } else if (c == 'y' || c == 'd' || c == 'h' || c == 'e' || c == 'g' || c == 'b') {
            return std::nullopt; // a date, an hour of the day or an era: not a count of time
        } else {
            literal(code.sliced(i, 1));
        }
    }
    if (!counted)
        return std::nullopt;
    // A seconds count shown without its seconds is rounded to the unit shown.
    if (format._tickMs == 1000) {
        bool seconds = false;
        for (const Piece &p : format._pieces)
            seconds = seconds || p.unit == 's';
        if (!seconds) {
            qint64 smallest = 3600000;
            // Pieces without a unit are left out because msOf would give 1000 for them. "[h]:mm"
            // ends at 60000, "[h]" at 3600000.
            for (const Piece &p : format._pieces)
                if (p.unit)
                    smallest = std::min(smallest, msOf(p.unit));
            format._tickMs = smallest;
        }
    }
    return format;
}

bool XlsxElapsedTime::appendText(double days, QByteArray &out) const
{
    // Rounding comes before the split into fields so that it carries: 3599.6 seconds under
    // "[h]:mm:ss" become 3600 ticks and read 1:00:00, never 60 in the seconds.
    const double ticks = std::round(std::abs(days) * double(kMsPerDay) / double(_tickMs));
    // The bound lies just under the largest qint64, so the cast and the product below fit.
    // Infinity and NaN fail here too, before anything is appended.
    if (!std::isfinite(ticks) || ticks * double(_tickMs) > 9.0e18)
        return false;
    const qint64 ms = qint64(ticks) * _tickMs;
    // A negative value that rounds to zero gets no sign.
    if (days < 0 && ms > 0)
        out.append('-');
    char buf[32];
    for (const Piece &p : _pieces) {
        qint64 value = 0;
        switch (p.kind) {
        case Piece::literal:
            out.append(p.text);
            continue;
        case Piece::total:
            // The bracketed count is not wrapped: 1.5 days are 129600000 ms and show 36 under
            // "[h]". Plain minutes and seconds keep only what is left below 60.
            value = ms / msOf(p.unit);
            break;
        case Piece::minutes:
            value = ms / 60000 % 60;
            break;
        case Piece::seconds:
            value = ms / 1000 % 60;
            break;
        case Piece::fraction:
            // Under "[m]:ss.0" the tick is 100 ms, so 1.26 seconds were rounded to 1300 ms and
            // show .3 here.
            value = ms % 1000 / (p.digits == 3 ? 1 : p.digits == 2 ? 10 : 100);
            out.append('.');
            break;
        }
        const int n = std::snprintf(buf, sizeof buf, "%0*lld", p.digits, static_cast<long long>(value));
        out.append(buf, n);
    }
    return true;
}
