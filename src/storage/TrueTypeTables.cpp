#include "TrueTypeTables.h"

std::optional<QHash<QByteArray, TrueTypeTables::Table>> TrueTypeTables::read(const QByteArray &b)
{
    if (b.size() < 12)
        return std::nullopt;
    const quint32 version = u32(b, 0);
    if (version != 0x00010000u && version != 0x74727565u) // 1.0 or 'true'
        return std::nullopt;
    const quint16 numTables = u16(b, 4);
    if (!within(b, 12, qint64(numTables) * 16))
        return std::nullopt;
    QHash<QByteArray, Table> tables;
    for (int i = 0; i < numTables; ++i) {
        const qint64 rec = 12 + qint64(i) * 16;
        const Table t{u32(b, rec + 8), u32(b, rec + 12)};
        if (!within(b, t.offset, t.length))
            return std::nullopt;
        tables.insert(b.mid(rec, 4), t);
    }
    return tables;
}
