#pragma once

#include "DioManager.h"

#include <QList>

#include <functional>

// How the request groups turn an envelope's data into what their callers receive, and
// the parameter sources they share.
namespace RequestReplies {

template <typename T>
using ListSuccess = std::function<void(const QList<T> &list)>;
template <typename T>
using RecordSuccess = std::function<void(const T &record)>;

// A list reply: each element becomes one record in order; data that is no list gives an
// empty list. A record that does not read fails the whole request. before runs ahead
// of the caller's callback, so the caller already sees what it changed.
template <typename T>
DioManager::Success list(ListSuccess<T> success, std::function<void(const QList<T> &)> before = {})
{
    return [success = std::move(success), before = std::move(before)](const Json &data) {
        QList<T> out;
        if (data.is_array())
            for (const Json &item : data) {
                Result<T> record = T::fromJson(item);
                if (!record)
                    throw ReplyFormatError(record.error().toStdString());
                out << *record;
            }
        if (before)
            before(out);
        if (success)
            success(out);
    };
}

template <typename T>
DioManager::Success record(RecordSuccess<T> success)
{
    return [success = std::move(success)](const Json &data) {
        Result<T> read = T::fromJson(data);
        if (!read)
            throw ReplyFormatError(read.error().toStdString());
        if (success)
            success(*read);
    };
}

// A reply whose data means nothing: the caller gets null.
inline DioManager::Success nothing(DioManager::Success success)
{
    return [success = std::move(success)](const Json &) {
        if (success)
            success(Json());
    };
}

// Adds "vendorId" when a user is signed in and has one.
inline void addUserVendorId(Json &params)
{
    const auto &source = DioManager::getInstance().environment().userVendorId;
    if (!source)
        return;
    if (const std::optional<QString> id = source())
        params["vendorId"] = toStd(*id);
}

inline bool ignoreLogin()
{
    const auto &source = DioManager::getInstance().environment().ignoreLogin;
    return source && source();
}

inline bool userIsAdministrator()
{
    const auto &source = DioManager::getInstance().environment().userIsAdministrator;
    return source && source();
}

inline RequestOptions jsonBody()
{
    RequestOptions options;
    options.isBody = true;
    return options;
}

} // namespace RequestReplies
