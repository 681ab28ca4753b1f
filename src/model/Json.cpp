#include "Json.h"

#include <algorithm>
#include <limits>

JsonObjectReader::JsonObjectReader(const Json &object, QString path)
    : _object(object), _path(std::move(path))
{
    if (!_object.is_object())
        throw JsonReadError(QStringLiteral("%1: expected an object, got %2")
                                .arg(_path.isEmpty() ? QStringLiteral("record") : _path,
                                     jsonTypeName(_object))
                                .toStdString());
}

QString jsonTypeName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::object: return QStringLiteral("an object");
    case Json::value_t::array: return QStringLiteral("a list");
    case Json::value_t::string: return QStringLiteral("a text");
    case Json::value_t::boolean: return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("an integer");
    case Json::value_t::number_float: return QStringLiteral("a real number");
    case Json::value_t::binary: return QStringLiteral("binary data");
    case Json::value_t::discarded: break;
    }
    return QStringLiteral("an unknown value");
}

QString JsonObjectReader::pathOf(const char *key) const
{
    return _path.isEmpty() ? QString::fromUtf8(key) : _path + QLatin1Char('.') + QString::fromUtf8(key);
}

QString JsonObjectReader::pathOf(const char *key, size_t index) const
{
    return pathOf(key) + QStringLiteral("[%1]").arg(index);
}

void JsonObjectReader::fail(const char *key, const QString &what) const
{
    throw JsonReadError(QStringLiteral("\"%1\": %2").arg(pathOf(key), what).toStdString());
}

bool JsonObjectReader::has(const char *key) const { return find(key) != nullptr; }

const Json *JsonObjectReader::find(const char *key) const
{
    auto it = _object.find(key);
    if (it == _object.end() || it->is_null())
        return nullptr;
    return &*it;
}

qint64 JsonObjectReader::requireInt64(const char *key) const
{
    auto v = optInt64(key);
    if (!v)
        fail(key, QStringLiteral("required integer is missing"));
    return *v;
}

int JsonObjectReader::requireInt(const char *key) const
{
    auto v = optInt(key);
    if (!v)
        fail(key, QStringLiteral("required integer is missing"));
    return *v;
}

std::optional<qint64> JsonObjectReader::optInt64(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<qint64>();
    if (v->is_number_unsigned()) {
        auto u = v->get<quint64>();
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            return qint64(u);
        fail(key, QStringLiteral("integer out of range"));
    }
    fail(key, QStringLiteral("expected an integer, got %1").arg(jsonTypeName(*v)));
}

std::optional<int> JsonObjectReader::optInt(const char *key) const
{
    auto v = optInt64(key);
    if (!v)
        return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        fail(key, QStringLiteral("integer out of range"));
    return int(*v);
}

int JsonObjectReader::intOr(const char *key, int fallback) const
{
    return optInt(key).value_or(fallback);
}

QString JsonObjectReader::requireString(const char *key) const
{
    auto v = optString(key);
    if (!v)
        fail(key, QStringLiteral("required text is missing"));
    return *v;
}

std::optional<QString> JsonObjectReader::optString(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        fail(key, QStringLiteral("expected a text, got %1").arg(jsonTypeName(*v)));
    return fromStd(v->get_ref<const std::string &>());
}

std::optional<bool> JsonObjectReader::optBool(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        fail(key, QStringLiteral("expected a boolean, got %1").arg(jsonTypeName(*v)));
    return v->get<bool>();
}

bool JsonObjectReader::boolOr(const char *key, bool fallback) const
{
    return optBool(key).value_or(fallback);
}

const Json &JsonObjectReader::requireArray(const char *key) const
{
    const Json *v = optArray(key);
    if (!v)
        fail(key, QStringLiteral("required list is missing"));
    return *v;
}

const Json *JsonObjectReader::optArray(const char *key) const
{
    const Json *v = find(key);
    if (!v)
        return nullptr;
    if (!v->is_array())
        fail(key, QStringLiteral("expected a list, got %1").arg(jsonTypeName(*v)));
    return v;
}

namespace {

// Writing, copying and comparing values recurse; no stored record comes near this.
constexpr int kMaxJsonNesting = 256;

// Calls visit(i, c) for each character of the JSON text outside its strings, until it
// answers false.
template <typename Visit>
void outsideStrings(const QByteArray &utf8, Visit &&visit)
{
    bool inString = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (!visit(i, c)) {
            return;
        }
    }
}

// The deepest list or object nesting, strings skipped; linear and without recursion.
int nestingDepth(const QByteArray &utf8)
{
    int depth = 0, deepest = 0;
    outsideStrings(utf8, [&](qsizetype, char c) {
        if (c == '[' || c == '{')
            deepest = std::max(deepest, ++depth);
        else if (c == ']' || c == '}')
            --depth;
        return true;
    });
    return deepest;
}

} // namespace

Result<Json> parseJson(const QByteArray &utf8)
{
    if (nestingDepth(utf8) > kMaxJsonNesting)
        return Error{QStringLiteral("JSON nested more than %1 levels deep").arg(kMaxJsonNesting)};
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (value.is_discarded())
        return Error{QStringLiteral("not valid JSON")};
    return value;
}

QByteArray dumpJson(const Json &value)
{
    // Replace invalid UTF-8 instead of throwing: texts come from QString and are valid.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace {

constexpr qsizetype kJsonBlock = 64 * 1024;

// How dumpJson writes a placeholder: no other value is written so outside a string.
constexpr QByteArrayView kPlaceholderText("<discarded>");

qsizetype placeholderIn(const QByteArray &text)
{
    qsizetype at = -1;
    outsideStrings(text, [&](qsizetype i, char c) {
        if (c == '<' && QByteArrayView(text).sliced(i).startsWith(kPlaceholderText))
            at = i;
        return at < 0;
    });
    return at;
}

} // namespace

JsonWriter::JsonWriter(std::function<bool(const QByteArray &)> write, Progress progress)
    : _write(std::move(write)), _progress(std::move(progress))
{
    _block.reserve(kJsonBlock * 2);
}

void JsonWriter::raw(QByteArrayView text)
{
    _block.append(text);
    if (_block.size() >= kJsonBlock)
        flush();
}

void JsonWriter::outline(const Json &outline, const std::function<void()> &fill)
{
    const QByteArray text = dumpJson(outline);
    const qsizetype at = placeholderIn(text);
    if (at < 0) {
        raw(text);
        return;
    }
    raw(QByteArrayView(text).first(at));
    fill();
    raw(QByteArrayView(text).sliced(at + kPlaceholderText.size()));
}

void JsonWriter::flush()
{
    if (_block.isEmpty() || _failed)
        return;
    if (!_write(_block))
        _failed = true;
    _written += _block.size();
    _block.resize(0);
    if (_progress && !_failed)
        _progress(_written);
}

bool JsonWriter::finish()
{
    flush();
    return !_failed;
}
