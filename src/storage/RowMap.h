#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stdexcept>

// One library row as column name to value, keys in insertion order. Integers are
// qint64, texts QString, the templates cell QByteArray; a null QVariant is SQL NULL.
// A row has a handful of columns: the values sit beside their names and are found by
// comparing names, which costs no allocation per lookup.
class RowMap {
public:
    RowMap() = default;
    // A row of a statement: names (unique, shared by every row of it) and their values.
    RowMap(QStringList keys, QList<QVariant> values) : _keys(std::move(keys)), _values(std::move(values)) {}

    void insert(const QString &key, const QVariant &value);
    bool contains(const QString &key) const { return _keys.contains(key); }
    QVariant value(const QString &key) const;
    // The value of the column, none when the row has no such column.
    const QVariant *find(QLatin1StringView key) const;
    const QStringList &keys() const { return _keys; }
    int size() const { return int(_keys.size()); }
    void remove(const QString &key);

    static RowMap fromRecord(const QSqlRecord &record);
    // "key=value, ..." for the debug log.
    QString toDebugText() const;

    bool operator==(const RowMap &other) const { return _keys == other._keys && _values == other._values; }

private:
    QStringList _keys;
    QList<QVariant> _values; // _values[i] belongs to _keys[i]
};

// Raised by RowReader; readers turn it into a Result.
class RowReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict typed access to a row map: a present value of the wrong type fails the read.
class RowReader {
public:
    explicit RowReader(const RowMap &row) : _row(row) {}

    bool isNull(const char *key) const;
    qint64 requireInt64(const char *key) const;
    int requireInt(const char *key) const;
    std::optional<qint64> optInt64(const char *key) const;
    std::optional<int> optInt(const char *key) const;
    QString requireString(const char *key) const;
    std::optional<QString> optString(const char *key) const;
    QByteArray requireBytes(const char *key) const;
    // True when the value is the integer 1 (booleans of a row are 1 and 0).
    bool isOne(const char *key) const;

    [[noreturn]] void fail(const char *key, const QString &what) const;

private:
    const RowMap &_row;
};

// A text value for a row: the driver binds a null QString as SQL NULL, so texts that are
// present but empty must be made non-null.
inline QVariant rowText(const QString &text) { return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text); }

// Decodes UTF-8 strictly: invalid bytes are an error, not replacement characters.
Result<QString> decodeRowText(const QByteArray &bytes);
