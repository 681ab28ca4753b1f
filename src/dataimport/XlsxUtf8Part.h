#pragma once

#include "XlsxXml.h"

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QStringDecoder>

#include <optional>

// A part in another encoding than UTF-8 (UTF-16, a legacy code page its declaration names) read
// as UTF-8, for the scanners, which read UTF-8 alone. The part's encoding is told as the general
// XML reader tells it: by a byte-order mark or the shape of the first '<', then by the
// encoding its declaration names, which the decoder reads from the part's first byte.
class XlsxUtf8Part : public QIODevice {
public:
    // How much of a part's start tells its encoding: a declaration never comes near it.
    static constexpr qsizetype kHeadBytes = 1024;
    // The encoding of the part that starts with `head`: none for UTF-8, which is read as it
    // stands; an error for a declaration XML does not take (an encoding's name that is none
    // among them) or an encoding this system does not have, placed on the line where the
    // declaration ends, as the general reader places it.
    static Result<std::optional<QByteArray>> encodingOf(QByteArrayView head);

    XlsxUtf8Part(QIODevice &source, const QByteArray &encoding);

    // Feeds the part to a scanner of UTF-8 in pieces (XlsxXml::scanInPieces), through a decoder
    // when it is in another encoding; the refusal of an encoding it cannot read, or none. Bytes
    // the encoding has no letter for read as the general reader reads them: as the decoder
    // gives them (a replacement character), not as a fault.
    template <typename Scan>
    static std::optional<Error> scanAsUtf8(QIODevice &part, const QString &partName, qsizetype pieceBytes, Scan &&scan)
    {
        const auto encoding = encodingOf(part.peek(kHeadBytes));
        if (!encoding)
            return Error{QStringLiteral("%1, %2").arg(partName, encoding.error())};
        if (!*encoding) {
            XlsxXml::scanInPieces(part, pieceBytes, scan);
            return std::nullopt;
        }
        XlsxUtf8Part utf8(part, **encoding);
        utf8.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        XlsxXml::scanInPieces(utf8, pieceBytes, scan);
        return std::nullopt;
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &_source;
    QStringDecoder _decoder;
    QByteArray _raw;
    QByteArray _utf8; // decoded and not yet read, from `_at`
    qsizetype _at = 0;
};
