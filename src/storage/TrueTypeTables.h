#pragma once

#include <QByteArray>
#include <QHash>

#include <optional>

// The table directory of a TrueType file and big-endian reads within it, for the readers of
// its names and glyphs. Every read is checked against the bytes by its caller or here.
namespace TrueTypeTables {
struct Table {
    quint32 offset = 0;
    quint32 length = 0;
};

// Whether `length` bytes from `at` lie within the bytes.
inline bool within(const QByteArray &b, qint64 at, qint64 length)
{
    return at >= 0 && length >= 0 && at + length <= b.size();
}
inline quint16 u16(const QByteArray &b, qint64 at) { return quint16((quint8(b[at]) << 8) | quint8(b[at + 1])); }
inline qint16 s16(const QByteArray &b, qint64 at) { return qint16(u16(b, at)); }
inline quint32 u32(const QByteArray &b, qint64 at) { return (quint32(u16(b, at)) << 16) | u16(b, at + 2); }

// The tables by tag, each lying within the bytes; nothing when the bytes are not a TrueType
// font (version 1.0 or 'true') or a table reaches past them.
std::optional<QHash<QByteArray, Table>> read(const QByteArray &bytes);
} // namespace TrueTypeTables
