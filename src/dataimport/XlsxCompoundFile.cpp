#include "XlsxCompoundFile.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace {

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Directory entries are 128 bytes, in sectors of 512 or 4096 bytes that follow a header of one
// sector: every entry of the file starts at a multiple of 128.
constexpr qsizetype kEntryBytes = 128;
constexpr quint8 kStream = 2;
constexpr char16_t kEncryptionInfo[] = u"EncryptionInfo";

bool namesEncryptionInfo(const char *entry)
{
    constexpr qsizetype kLength = sizeof kEncryptionInfo / sizeof kEncryptionInfo[0]; // with its end
    if (qFromLittleEndian<quint16>(entry + 64) != 2 * kLength || quint8(entry[66]) != kStream)
        return false;
    for (qsizetype i = 0; i < kLength; ++i)
        if (qFromLittleEndian<quint16>(entry + 2 * i) != kEncryptionInfo[i])
            return false;
    return true;
}

} // namespace

bool XlsxCompoundFile::isEncryptedPackage(QIODevice &file)
{
    if (!file.seek(0))
        return false;
    QByteArray piece = file.read(512);
    if (piece.size() < 512 || std::memcmp(piece.constData(), kSignature, 8) != 0)
        return false;
    // The directory's sectors are found through the allocation table; looking at every place an
    // entry can stand finds them without following chains a damaged file may loop in.
    QByteArray rest;
    for (;;) {
        piece = rest + file.read(64 * 1024);
        qsizetype at = 0;
        for (; at + kEntryBytes <= piece.size(); at += kEntryBytes)
            if (namesEncryptionInfo(piece.constData() + at))
                return true;
        if (at == 0)
            return false; // the file's end
        rest = piece.mid(at);
    }
}
