#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>
#include <utility>

// How a worksheet's references and stored values read: the plain forms writers give are read
// straight from their bytes, every other form the general way, which gives the same text.
namespace XlsxCellText {

// "BC12" to the 0-based column 54; -1 when the reference has no column letters.
int columnOf(QStringView ref);
int rowOfRef(QStringView ref);
// Up to nine digits and nothing else, as references, styles and indexes are written. Inline:
// they are read several times a cell, and a call's optional result comes back through memory.
inline std::optional<int> plainCount(QByteArrayView s)
{
    if (s.isEmpty() || s.size() > 9)
        return std::nullopt;
    int v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A reference as writers give it (column letters, then row digits): the column and the row,
// both from 0; other forms take the general way.
inline std::optional<std::pair<int, int>> plainReference(QByteArrayView ref)
{
    qsizetype i = 0;
    int col = 0;
    for (; i < ref.size() && i < 3; ++i) {
        const char c = ref[i];
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
    }
    if (i == 0 || i == ref.size() || ref.size() - i > 7)
        return std::nullopt;
    const auto row = plainCount(ref.sliced(i));
    if (!row)
        return std::nullopt;
    return std::pair(col > 16384 ? -1 : col - 1, *row - 1);
}
// The text of short ASCII texts (references, numbers) in a buffer kept between calls, so that
// reading them costs no allocation; other bytes are decoded as UTF-8.
QStringView widened(QByteArrayView bytes, QString &buffer);
// A number in its plain form; none for any other form.
std::optional<double> plainDouble(QByteArrayView s);

// Appends without QByteArray::append's road for bytes that may be its own, which costs several
// times the copy of a short text.
inline void appendBytes(QByteArray &out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), size_t(bytes.size()));
}

// The texts below append their UTF-8 form, so that a cell's text goes into its row without a
// text object of its own.
void appendNumberText(QStringView stored, QByteArray &out);
void appendNumberBytes(QByteArrayView stored, QByteArray &out, QString &wide);
// Whether a stored number reads as the very bytes it is stored as, as most do.
bool numberReadsAsStored(QByteArrayView stored);
// A count of days from the workbook's day 0 as the milliseconds it names, when that moment
// lies in the years 1 to 9999, which a date's text shows; none outside them (a code of 13
// digits in a date column) and for what is no number.
std::optional<qint64> calendarMs(double days, bool date1904);
// The date and time, or the time of day, of a count inside the calendar; false, with nothing
// appended, outside it.
bool appendDateText(double days, bool date1904, QByteArray &out);
bool appendTimeText(double days, bool date1904, QByteArray &out);

// Excel writes a character XML cannot carry (a carriage return, a control character) as
// "_xHHHH_", its UTF-16 unit in hex, and an underscore that would start one as "_x005F_".
// Decodes them in place from `from` on; a surrogate pair is two escapes, and an escape of no
// character (a lone surrogate, 0) stays as written.
void decodeEscapes(QByteArray &text, qsizetype from = 0);
// The decoded text of `text` in `out`, or the text itself when it holds no escape.
QByteArrayView withEscapesDecoded(QByteArrayView text, QByteArray &out);

} // namespace XlsxCellText
