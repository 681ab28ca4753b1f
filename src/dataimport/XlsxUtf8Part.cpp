/*
 * Picks the encoding of a part from its first bytes, then serves the part as UTF-8 through the
 * ordinary device reads. The choice needs only the head and consumes nothing, so decoding can
 * still begin at the part's first byte. Reads then refill one decoded buffer from the source and
 * hand it out in slices.
 */
#include "XlsxUtf8Part.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kChunkBytes = 64 * 1024;

} // namespace

Result<std::optional<QByteArray>> XlsxUtf8Part::encodingOf(QByteArrayView head)
{
    const QStringConverter::Encoding told = QStringDecoder::encodingForData(head, u'<').value_or(QStringConverter::Utf8);
    QStringDecoder first(told);
    const QString text = first(head);
    // XML's declaration, its parts in this order; its white space is these four characters alone.
    static const QRegularExpression opening(QStringLiteral(R"(^<\?xml[ \t\r\n])"));
    // Groups 1, 2 and 4 hold the opening quotes so that each value must close with the same one;
    // group 3 is the encoding's name.
    static const QRegularExpression declaration(QStringLiteral(
        R"x(^<\?xml[ \t\r\n]+version[ \t\r\n]*=[ \t\r\n]*(["'])1\.0\1)x"
        R"x((?:[ \t\r\n]+encoding[ \t\r\n]*=[ \t\r\n]*(["'])([A-Za-z][A-Za-z0-9._\-]*)\2)?)x"
        R"x((?:[ \t\r\n]+standalone[ \t\r\n]*=[ \t\r\n]*(["'])(?:yes|no)\4)?[ \t\r\n]*\?>)x"));
    const auto refuse = [&text](const QString &why) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        const qsizetype lines = 1 + QStringView(text).first(end < 0 ? text.size() : end).count(u'\n');
        return Error{QStringLiteral("line %1: %2").arg(lines).arg(why)};
    };
    const std::optional<QByteArray> asTold =
        told == QStringConverter::Utf8 ? std::optional<QByteArray>() : QByteArray(QStringConverter::nameForEncoding(told));
    // The blank after "<?xml" matters: "<?xml-stylesheet" is no declaration and must not be
    // refused as a bad one.
    if (!opening.match(text).hasMatch())
        return asTold;
    const auto match = declaration.match(text);
    if (!match.hasMatch())
        return refuse(QString::fromLatin1(XlsxXml::kBadDeclaration));
    const QString name = match.captured(3);
    if (name.isEmpty())
        return asTold;
    const QByteArray bytes = name.toLatin1();
    if (QStringConverter::encodingForName(bytes.constData()) == QStringConverter::Utf8)
        return std::optional<QByteArray>();
    if (!QStringDecoder(bytes.constData()).isValid())
        return refuse(QStringLiteral("the encoding %1 is not supported").arg(name));
    return std::optional<QByteArray>(bytes);
}

XlsxUtf8Part::XlsxUtf8Part(QIODevice &source, const QByteArray &encoding)
    : _source(source), _decoder(encoding.constData())
{
}

qint64 XlsxUtf8Part::readData(char *data, qint64 maxSize)
{
    // A loop, since a chunk can decode to nothing (one byte of a UTF-16 unit), and returning 0
    // would end the part for scanInPieces.
    while (_at == _utf8.size()) {
        _raw.resize(kChunkBytes);
        const qint64 n = _source.read(_raw.data(), kChunkBytes);
        if (n <= 0)
            return -1;
        _utf8 = QString(_decoder(QByteArrayView(_raw.constData(), qsizetype(n)))).toUtf8();
        _at = 0;
    }
    const qsizetype n = std::min<qsizetype>(qsizetype(maxSize), _utf8.size() - _at);
    std::memcpy(data, _utf8.constData() + _at, size_t(n));
    _at += n;
    return n;
}
