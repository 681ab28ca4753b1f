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
// Up to nine digits and nothing else, as references, styles and indexes are written.
std::optional<int> plainCount(QByteArrayView s);
// A reference as writers give it (column letters, then row digits): the column and the row,
// both from 0; other forms take the general way.
std::optional<std::pair<int, int>> plainReference(QByteArrayView ref);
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
void appendDateText(double days, bool date1904, QByteArray &out);
void appendTimeText(double days, QByteArray &out);

} // namespace XlsxCellText
