#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Stored records keep their keys in a fixed order, so they use the ordered JSON type.
using Json = nlohmann::ordered_json;

// Raised inside record readers; the public fromJson functions turn it into a Result.
class JsonReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

inline Json jsonOf(const std::optional<QString> &s) { return s ? Json(toStd(*s)) : Json(nullptr); }
template <typename T>
Json jsonOf(const std::optional<T> &v) { return v ? Json(*v) : Json(nullptr); }

// Reads the keys of one JSON object with strict types. Errors name the key with its
// path inside the record ("templates[0].elements[2].width").
class JsonObjectReader {
public:
    JsonObjectReader(const Json &object, QString path = {});

    bool has(const char *key) const; // present and not null
    const Json *find(const char *key) const; // present and not null, else nullptr

    qint64 requireInt64(const char *key) const;
    int requireInt(const char *key) const;
    std::optional<qint64> optInt64(const char *key) const;
    std::optional<int> optInt(const char *key) const;
    int intOr(const char *key, int fallback) const;

    QString requireString(const char *key) const;
    std::optional<QString> optString(const char *key) const;

    std::optional<bool> optBool(const char *key) const;
    bool boolOr(const char *key, bool fallback) const;

    const Json &requireArray(const char *key) const;
    const Json *optArray(const char *key) const;

    QString pathOf(const char *key) const;
    QString pathOf(const char *key, size_t index) const;

    [[noreturn]] void fail(const char *key, const QString &what) const;

private:
    const Json &_object;
    QString _path;
};

QString jsonTypeName(const Json &value);

// Parses JSON text; a syntax error is returned, not thrown.
Result<Json> parseJson(const QByteArray &utf8);
QByteArray dumpJson(const Json &value);

// Writes the text dumpJson gives in blocks, with the long lists of a record written one item
// at a time: a record is written as its outline, which holds one placeholder where its long
// list goes, so that the whole record never stands in memory a second time as JSON values.
class JsonWriter {
public:
    // After each block: the bytes written so far.
    using Progress = std::function<void(qint64 written)>;
    explicit JsonWriter(std::function<bool(const QByteArray &block)> write, Progress progress = {});

    static Json placeholder() { return Json(Json::value_t::discarded); }

    void raw(QByteArrayView text);
    void value(const Json &value) { raw(dumpJson(value)); }
    // The outline with its placeholder replaced by what fill writes.
    void outline(const Json &outline, const std::function<void()> &fill);
    // A list of the items, each written by write(item).
    template <typename Range, typename Write>
    void list(const Range &items, Write &&write)
    {
        raw("[");
        bool first = true;
        for (const auto &item : items) {
            if (!first)
                raw(",");
            first = false;
            write(item);
        }
        raw("]");
    }
    // Writes what is left; false when a block could not be written.
    bool finish();

private:
    void flush();

    std::function<bool(const QByteArray &)> _write;
    Progress _progress;
    QByteArray _block;
    qint64 _written = 0;
    bool _failed = false;
};

// Runs a reader that may throw JsonReadError (or a nlohmann error) and returns its result.
template <typename F>
auto readRecord(F &&reader) -> Result<decltype(reader())>
{
    try {
        return reader();
    } catch (const JsonReadError &e) {
        return Error{QString::fromUtf8(e.what())};
    } catch (const nlohmann::json::exception &e) {
        return Error{QString::fromUtf8(e.what())};
    }
}
