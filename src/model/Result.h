#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// The one way storage and I/O report failure: a value or an error message.
struct Error {
    QString message;
    // The system's own words for the failure ("No space left on device"), for the user;
    // empty when the failure is the application's own.
    QString reason = {};
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : _v(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : _v(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return _v.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T &value() const & { return std::get<0>(_v); }
    T &value() & { return std::get<0>(_v); }
    // By value, so that `for (x : f().value())` never walks a destroyed temporary.
    T value() && { return std::get<0>(std::move(_v)); }
    const T *operator->() const { return &std::get<0>(_v); }
    T *operator->() { return &std::get<0>(_v); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }

    // Empty when the result holds a value.
    QString error() const { return ok() ? QString() : std::get<1>(_v).message; }
    QString reason() const { return ok() ? QString() : std::get<1>(_v).reason; }
    // The error itself, to pass on with its reason; only for a result that holds one.
    const Error &failure() const { return std::get<1>(_v); }

private:
    std::variant<T, Error> _v;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : _error(std::move(error)) {}

    bool ok() const { return !_error.has_value(); }
    explicit operator bool() const { return ok(); }
    QString error() const { return _error ? _error->message : QString(); }
    QString reason() const { return _error ? _error->reason : QString(); }
    const Error &failure() const { return *_error; }

private:
    std::optional<Error> _error;
};

using Status = Result<void>;
