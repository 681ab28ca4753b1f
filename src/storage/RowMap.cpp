#include "RowMap.h"

#include <QStringDecoder>

#include <limits>

void RowMap::insert(const QString &key, const QVariant &value)
{
    if (const qsizetype at = _keys.indexOf(key); at >= 0) {
        _values[at] = value;
        return;
    }
    _keys << key;
    _values << value;
}

QVariant RowMap::value(const QString &key) const
{
    const qsizetype at = _keys.indexOf(key);
    return at < 0 ? QVariant() : _values.at(at);
}

const QVariant *RowMap::find(QLatin1StringView key) const
{
    for (qsizetype i = 0; i < _keys.size(); ++i)
        if (_keys.at(i) == key)
            return &_values.at(i);
    return nullptr;
}

void RowMap::remove(const QString &key)
{
    if (const qsizetype at = _keys.indexOf(key); at >= 0) {
        _keys.removeAt(at);
        _values.removeAt(at);
    }
}

RowMap RowMap::fromRecord(const QSqlRecord &record)
{
    RowMap row;
    for (int i = 0; i < record.count(); ++i)
        row.insert(record.fieldName(i), record.value(i));
    return row;
}

QString RowMap::toDebugText() const
{
    QStringList parts;
    for (qsizetype i = 0; i < _keys.size(); ++i) {
        const QString &key = _keys.at(i);
        const QVariant &v = _values.at(i);
        QString text;
        if (v.isNull())
            text = QStringLiteral("null");
        else if (v.metaType().id() == QMetaType::QByteArray)
            text = QString::fromUtf8(v.toByteArray());
        else
            text = v.toString();
        parts << key + QLatin1Char('=') + text;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

namespace {
bool isIntegerType(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QString typeName(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString: return QStringLiteral("a text");
    case QMetaType::QByteArray: return QStringLiteral("bytes");
    case QMetaType::Double:
    case QMetaType::Float: return QStringLiteral("a real number");
    default: break;
    }
    if (isIntegerType(v))
        return QStringLiteral("an integer");
    return QString::fromLatin1(v.metaType().name());
}
} // namespace

void RowReader::fail(const char *key, const QString &what) const
{
    throw RowReadError(QStringLiteral("\"%1\": %2").arg(QString::fromUtf8(key), what).toStdString());
}

namespace {
// The value of the column, none when it is missing or SQL NULL.
const QVariant *present(const RowMap &row, const char *key)
{
    const QVariant *v = row.find(QLatin1StringView(key));
    return v && !v->isNull() ? v : nullptr;
}
} // namespace

bool RowReader::isNull(const char *key) const { return !present(_row, key); }

std::optional<qint64> RowReader::optInt64(const char *key) const
{
    const QVariant *v = present(_row, key);
    if (!v)
        return std::nullopt;
    if (!isIntegerType(*v))
        fail(key, QStringLiteral("expected an integer, got %1").arg(typeName(*v)));
    if (v->metaType().id() == QMetaType::ULongLong
        && v->toULongLong() > quint64(std::numeric_limits<qint64>::max()))
        fail(key, QStringLiteral("integer out of range"));
    return v->toLongLong();
}

std::optional<int> RowReader::optInt(const char *key) const
{
    const auto v = optInt64(key);
    if (!v)
        return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        fail(key, QStringLiteral("integer out of range"));
    return int(*v);
}

qint64 RowReader::requireInt64(const char *key) const
{
    const auto v = optInt64(key);
    if (!v)
        fail(key, QStringLiteral("required integer is missing"));
    return *v;
}

int RowReader::requireInt(const char *key) const
{
    const auto v = optInt(key);
    if (!v)
        fail(key, QStringLiteral("required integer is missing"));
    return *v;
}

std::optional<QString> RowReader::optString(const char *key) const
{
    const QVariant *v = present(_row, key);
    if (!v)
        return std::nullopt;
    if (v->metaType().id() != QMetaType::QString)
        fail(key, QStringLiteral("expected a text, got %1").arg(typeName(*v)));
    return v->toString();
}

QString RowReader::requireString(const char *key) const
{
    const auto v = optString(key);
    if (!v)
        fail(key, QStringLiteral("required text is missing"));
    return *v;
}

QByteArray RowReader::requireBytes(const char *key) const
{
    const QVariant *v = _row.find(QLatin1StringView(key));
    // An empty blob comes back from the driver as a null value of bytes.
    if (v && v->metaType().id() == QMetaType::QByteArray)
        return v->toByteArray();
    if (!v || v->isNull())
        fail(key, QStringLiteral("required bytes are missing"));
    fail(key, QStringLiteral("expected bytes, got %1").arg(typeName(*v)));
}

bool RowReader::isOne(const char *key) const
{
    const QVariant *v = present(_row, key);
    return v && isIntegerType(*v) && v->toLongLong() == 1;
}

Result<QString> decodeRowText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return Error{QStringLiteral("the templates are not valid UTF-8")};
    return text;
}
