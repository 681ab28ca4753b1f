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
    static const QRegularExpression declaration(QStringLiteral(R"(^<\?xml\s(?:[^?]*?\s)?encoding\s*=\s*(["'])(.*?)\1)"));
    const auto match = declaration.match(text);
    if (!match.hasMatch())
        return told == QStringConverter::Utf8 ? std::optional<QByteArray>() : QByteArray(QStringConverter::nameForEncoding(told));
    const QString name = match.captured(2);
    static const QRegularExpression encodingName(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9._\-]*$)"));
    if (!encodingName.match(name).hasMatch())
        return Error{QStringLiteral("\"%1\" is no name of an encoding").arg(name)};
    const QByteArray bytes = name.toLatin1();
    if (QStringConverter::encodingForName(bytes.constData()) == QStringConverter::Utf8)
        return std::optional<QByteArray>();
    if (!QStringDecoder(bytes.constData()).isValid())
        return Error{QStringLiteral("the encoding %1 is not supported").arg(name)};
    return std::optional<QByteArray>(bytes);
}

XlsxUtf8Part::XlsxUtf8Part(QIODevice &source, const QByteArray &encoding)
    : _source(source), _decoder(encoding.constData())
{
}

qint64 XlsxUtf8Part::readData(char *data, qint64 maxSize)
{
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
