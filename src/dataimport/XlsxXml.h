#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

// What the readers of the parts share: the general XML reader and the scanners.
namespace XlsxXml {

// A name against a literal, by length first: most markup is the same few short names.
template<size_t N>
bool named(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

inline QString error(const QString &part, const QXmlStreamReader &xml)
{
    return QStringLiteral("%1, line %2: %3").arg(part).arg(xml.lineNumber()).arg(xml.errorString());
}

// A part of a workbook never needs a document type; one whose entities expand to nothing
// costs no memory but can take minutes to expand. The general reader answers it as it
// reaches the part's root: before any entity is expanded.
inline constexpr const char *kDocumentTypeRefused =
    "the part declares a document type (DTD), which workbooks do not use; it is not read";

// A scanner's refusal of a part that declares a document type.
inline Error documentTypeRefusal(const QString &part)
{
    return Error{QStringLiteral("%1: %2").arg(part, QLatin1String(kDocumentTypeRefused))};
}

// The scanners' answer to a declaration other than XML's: version 1.0, then an encoding's name
// and standalone, each if there.
inline constexpr const char *kBadDeclaration =
    "an XML declaration that is not well-formed, or of a version other than 1.0";

// The next token, with a document type turned into the reader's error.
inline QXmlStreamReader::TokenType readNext(QXmlStreamReader &xml)
{
    const auto token = xml.readNext();
    if (token == QXmlStreamReader::DTD) {
        xml.raiseError(QString::fromLatin1(kDocumentTypeRefused));
        return QXmlStreamReader::Invalid;
    }
    return token;
}

inline QStringView attribute(const QXmlStreamAttributes &attrs, QLatin1String name)
{
    for (const auto &a : attrs)
        if (a.name() == name)
            return a.value();
    return {};
}

// The lines that end in [from, to) of a piece that ends at `pieceEnd`: at a line feed, or at a
// carriage return no line feed follows.
inline qint64 linesEnding(const char *from, const char *to, const char *pieceEnd)
{
    qint64 lines = std::count(from, to, '\n');
    for (auto cr = static_cast<const char *>(memchr(from, '\r', size_t(to - from))); cr;
         cr = static_cast<const char *>(memchr(cr + 1, '\r', size_t(to - cr - 1))))
        if (cr + 1 == pieceEnd || cr[1] != '\n')
            ++lines;
    return lines;
}

// A scanner's refusal of markup that is not well-formed, on the line it stands on.
inline Error placedFault(const QString &part, qint64 line, const char *why)
{
    return Error{QStringLiteral("%1, line %2: %3").arg(part).arg(line).arg(QLatin1String(why))};
}

// How much of a part is inflated at a time.
inline constexpr qsizetype kPieceBytes = 256 * 1024;

// Feeds a part to a byte scanner in pieces as it is inflated. scan(from, to, last, consumed)
// answers whether it wants more; what it did not consume (unfinished markup or text) comes
// again in front of the next piece, and a piece grows with markup longer than it (a long
// comment), so that it is scanned again only a few times.
template <typename Scan>
void scanInPieces(QIODevice &part, qsizetype pieceBytes, Scan &&scan)
{
    QByteArray buffer;
    qsizetype kept = 0;
    for (;;) {
        const qsizetype want = std::max(pieceBytes, kept);
        buffer.resize(kept + want);
        qsizetype got = 0;
        bool last = false;
        while (got < want) {
            const qint64 n = part.read(buffer.data() + kept + got, want - got);
            if (n <= 0) {
                last = true;
                break;
            }
            got += qsizetype(n);
        }
        buffer.resize(kept + got);
        const char *consumed = nullptr;
        if (!scan(buffer.constData(), buffer.constData() + buffer.size(), last, consumed))
            return;
        kept = buffer.constData() + buffer.size() - consumed;
        memmove(buffer.data(), consumed, size_t(kept));
    }
}

} // namespace XlsxXml
