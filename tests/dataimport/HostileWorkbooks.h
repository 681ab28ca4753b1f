#pragma once

// Small workbooks written by hand whose parts cost a reader far more than their size: many
// attributes on one element, one part named by many sheets, and password-protected packages.
// The reader tests and the benchmark share them.
#include "ReaderFixture.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <utility>
#include <vector>

namespace HostileWorkbooks {

inline const QByteArray kDeclaration = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
inline const QByteArray kMain = QByteArrayLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"");

constexpr int kManyAttributes = 100'000;

// So many empty attributes, ` a0="" a1="" ...`: some 1 MB that a reader checking each against
// the ones before it takes the square of their number over.
inline QByteArray manyAttributes(int n = kManyAttributes)
{
    QByteArray a;
    a.reserve(qsizetype(n) * 10);
    for (int i = 0; i < n; ++i)
        a += " a" + QByteArray::number(i) + "=\"\"";
    return a;
}

// Where the attributes stand: on an element of each part the general XML reader may read.
enum class Carrier {
    styles,           // <fonts> of xl/styles.xml
    sharedStrings,    // the root <sst>, which the strings' scanner leaves to the general reader
    sharedText,       // a string's <t>
    workbook,         // <sheets> of xl/workbook.xml
    relations,        // the root of xl/_rels/workbook.xml.rels
    cdataSheet,       // <sheetData> of a sheet with a CDATA value (once handed to the general reader)
    cdataCell,        // a cell of that sheet
    scannedSheet,     // <sheetData> of a sheet the scanner reads itself
    nestedNamespaces, // one namespace declared on each of so many nested elements of that sheet
};

// A workbook of one sheet showing "a" in A1 ("<b>" in B1, a CDATA value, in the sheets that
// once went to the general reader for it), carrying `n` attributes where asked.
inline QByteArray workbookWithManyAttributes(Carrier where, int n = kManyAttributes)
{
    const QByteArray many = manyAttributes(n);
    const auto on = [&](Carrier c) { return where == c ? many : QByteArray(); };
    const bool cdata = where == Carrier::cdataSheet || where == Carrier::cdataCell || where == Carrier::nestedNamespaces;
    const bool shared = where == Carrier::sharedStrings || where == Carrier::sharedText;
    QByteArray sheet = kDeclaration + "<worksheet " + kMain + "><sheetData" + on(Carrier::cdataSheet)
        + on(Carrier::scannedSheet) + "><row r=\"1\">"
        + (shared ? QByteArray("<c r=\"A1\" t=\"s\"><v>0</v></c>")
                  : "<c r=\"A1\" t=\"inlineStr\"" + on(Carrier::cdataCell) + "><is><t>a</t></is></c>")
        + (cdata ? QByteArray("<c r=\"B1\" t=\"str\"><v><![CDATA[<b>]]></v></c>") : QByteArray()) + "</row></sheetData>";
    if (where == Carrier::nestedNamespaces) {
        sheet += "<extLst>";
        for (int i = 0; i < n; ++i)
            sheet += "<ext xmlns:p" + QByteArray::number(i) + "=\"urn:p\">";
        for (int i = 0; i < n; ++i)
            sheet += "</ext>";
        sheet += "</extLst>";
    }
    sheet += "</worksheet>";
    const QByteArray strings = shared ? kDeclaration + "<sst " + kMain + on(Carrier::sharedStrings) + "><si><t"
            + on(Carrier::sharedText) + ">a</t></si></sst>"
                                      : QByteArray();
    std::vector<std::pair<QString, QByteArray>> more = {
        {QStringLiteral("xl/styles.xml"),
         kDeclaration + "<styleSheet " + kMain + "><fonts count=\"1\"" + on(Carrier::styles)
             + "><font/></fonts><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>"}};
    if (where == Carrier::workbook)
        more.push_back({QStringLiteral("xl/workbook.xml"),
                        kDeclaration + "<workbook " + kMain
                            + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets"
                            + many + "><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    if (where == Carrier::relations)
        more.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"),
                        kDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\""
                            + many + "><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                     "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"});
    return workbookWithSheetPart(sheet, strings, 1, more);
}

// A worksheet part showing "a" in A1, padded with blanks to `bytes`: a thousandth of its size
// once compressed.
inline QByteArray paddedSheet(qsizetype bytes)
{
    const QByteArray start = kDeclaration + "<worksheet " + kMain
        + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c></row>";
    const QByteArray end = "</sheetData></worksheet>";
    return start + QByteArray(std::max<qsizetype>(0, bytes - start.size() - end.size()), ' ') + end;
}

// `sheets` sheets that all name one part of `partBytes`.
inline QByteArray sheetsNamingOnePart(int sheets, qsizetype partBytes)
{
    return workbookWithSheetPart(paddedSheet(partBytes), {}, sheets);
}

// `sheets` sheets, each with a part of its own of `partBytes`.
inline QByteArray sheetsOfTheirOwn(int sheets, qsizetype partBytes)
{
    const QByteArray part = paddedSheet(partBytes); // shared by the entries, not copied
    QByteArray list;
    QByteArray rels = kDeclaration + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<QString, QByteArray>> parts;
    for (int i = 1; i <= sheets; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                               "relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        parts.push_back({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i), part});
    }
    parts.push_back({QStringLiteral("xl/workbook.xml"),
                     kDeclaration + "<workbook " + kMain
                         + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                         + list + "</sheets></workbook>"});
    parts.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"), rels + "</Relationships>"});
    return zipOfParts(parts);
}

// A password-protected workbook as office programs save it: no ZIP archive but a compound file
// holding the streams "EncryptionInfo" and "EncryptedPackage" (the key material here is made up).
// Agile encryption is what a password gives today; standard encryption is what Excel 2007
// writes, also for Excel's built-in default password.
enum class Encryption { agile, standard };

namespace CompoundFile {

constexpr quint32 kFree = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr int kSector = 512;
// Streams this long or longer lie in sectors of their own, not in the mini stream.
constexpr int kMiniStreamCutoff = 4096;

inline void put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian(v, b.data() + at); }
inline void put16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian(v, b.data() + at); }

// A directory entry: a stream (2) or the root (5), its siblings, its child and its sectors.
inline QByteArray entry(const QString &name, quint8 type, quint32 left, quint32 right, quint32 child, quint32 start,
                        quint32 size)
{
    QByteArray e(128, '\0');
    for (qsizetype i = 0; i < name.size(); ++i)
        put16(e, 2 * i, name[i].unicode());
    put16(e, 64, name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)));
    e[66] = char(type);
    e[67] = type == 0 ? 0 : 1; // black
    put32(e, 68, left);
    put32(e, 72, right);
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

// A version-3 compound file of 512-byte sectors: sector 0 the allocation table, sector 1 the
// directory, then each stream in a run of sectors.
inline QByteArray write(const std::vector<std::pair<QString, QByteArray>> &streams)
{
    QByteArray header(kSector, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::copy(signature, signature + 8, header.data());
    put16(header, 24, 0x003E); // minor version
    put16(header, 26, 0x0003); // major version
    put16(header, 28, 0xFFFE); // little-endian
    put16(header, 30, 9);      // 512-byte sectors
    put16(header, 32, 6);      // 64-byte mini sectors
    put32(header, 44, 1);      // one allocation-table sector
    put32(header, 48, 1);      // the directory's first sector
    put32(header, 56, kMiniStreamCutoff);
    put32(header, 60, kEndOfChain); // no mini allocation table
    put32(header, 68, kEndOfChain); // no further allocation-table sectors
    for (int i = 0; i < 109; ++i)
        put32(header, 76 + 4 * i, i == 0 ? 0 : kFree);

    QByteArray fat(kSector, '\xFF');
    put32(fat, 0, kFatSector);
    put32(fat, 4, kEndOfChain);
    QByteArray directory;
    QByteArray data;
    quint32 next = 2;
    // The root's children as a tree ordered by name length, then name: each child's right
    // sibling is the next.
    directory += entry(QStringLiteral("Root Entry"), 5, kFree, kFree, 1, kEndOfChain, 0);
    for (size_t i = 0; i < streams.size(); ++i) {
        QByteArray bytes = streams[i].second;
        const quint32 size = quint32(bytes.size());
        const quint32 count = (size + kSector - 1) / kSector;
        for (quint32 s = 0; s < count; ++s)
            put32(fat, 4 * (next + s), s + 1 < count ? next + s + 1 : kEndOfChain);
        directory += entry(streams[i].first, 2, kFree, i + 1 < streams.size() ? quint32(i + 2) : kFree, kFree, next, size);
        bytes.resize(qsizetype(count) * kSector, '\0');
        data += bytes;
        next += count;
    }
    while (directory.size() % kSector)
        directory += entry(QString(), 0, kFree, kFree, kFree, 0, 0);
    return header + fat + directory + data;
}

} // namespace CompoundFile

inline QByteArray encryptedPackage(Encryption kind)
{
    const QByteArray salt = QByteArray("0123456789abcdef").toBase64();
    const QByteArray key = QByteArray(32, 'k').toBase64();
    const QByteArray hash = QByteArray(64, 'h').toBase64();
    QByteArray info;
    if (kind == Encryption::agile) {
        info = QByteArray("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + kDeclaration
            + "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
              "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
              "<keyData saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" cipherAlgorithm=\"AES\" "
              "cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"" + salt + "\"/>"
              "<dataIntegrity encryptedHmacKey=\"" + hash + "\" encryptedHmacValue=\"" + hash + "\"/>"
              "<keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
              "<p:encryptedKey spinCount=\"100000\" saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
              "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" hashAlgorithm=\"SHA512\" saltValue=\"" + salt
            + "\" encryptedVerifierHashInput=\"" + key + "\" encryptedVerifierHashValue=\"" + hash
            + "\" encryptedKeyValue=\"" + key + "\"/></keyEncryptor></keyEncryptors></encryption>";
        info += QByteArray(CompoundFile::kMiniStreamCutoff - info.size(), ' '); // white space after the root
    } else {
        // Version 3.2, AES-128 with SHA-1 through the CryptoAPI provider.
        const QString provider = QStringLiteral("Microsoft Enhanced RSA and AES Cryptographic Provider");
        QByteArray header(32, '\0');
        CompoundFile::put32(header, 0, 0x24);
        CompoundFile::put32(header, 8, 0x660E);
        CompoundFile::put32(header, 12, 0x8004);
        CompoundFile::put32(header, 16, 128);
        CompoundFile::put32(header, 20, 0x18);
        for (const QChar c : provider + QChar(0))
            header += char(c.unicode() & 0xFF), header += char(c.unicode() >> 8);
        info = QByteArray(12, '\0');
        CompoundFile::put16(info, 0, 3);
        CompoundFile::put16(info, 2, 2);
        CompoundFile::put32(info, 4, 0x24);
        CompoundFile::put32(info, 8, quint32(header.size()));
        QByteArray verifier(4, '\0');
        CompoundFile::put32(verifier, 0, 16);
        verifier += QByteArray(16, 's') + QByteArray(16, 'v');
        verifier += QByteArray("\x14\x00\x00\x00", 4) + QByteArray(32, 'h');
        info += header + verifier;
        info += QByteArray(CompoundFile::kMiniStreamCutoff - info.size(), '\0');
    }
    // The package's size, then its bytes as a cipher leaves them.
    QByteArray package(8, '\0');
    CompoundFile::put32(package, 0, 6000);
    for (int i = 0; i < 6000; ++i)
        package += char((i * 7919 + 13) & 0xFF);
    return CompoundFile::write({{QStringLiteral("EncryptionInfo"), info}, {QStringLiteral("EncryptedPackage"), package}});
}

} // namespace HostileWorkbooks
