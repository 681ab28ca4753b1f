/*
 * Keeps the process's signed-in user in static state, which the request environment reads through
 * lambdas each time they are called, so a change of user needs no reinstall. login, logout and
 * restoreLogin each replace that user and raise a generation number, and the vendor-id replies
 * compare the number they captured with the current one before touching the user. login and logout
 * then pass on the user name and emit changed, while restoreLogin is static and reports through
 * its done callback.
 */
#include "LoginManager.h"

#include "Roles.h"

#include "cloud/DioManager.h"
#include "cloud/TemplateUploadUtils.h"
#include "cloud/VendorRequest.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/ListGroupEntity.h"
#include "storage/SpUtils.h"

namespace {
// A function-local static is built on first use, so the sink may be set before a LoginManager
// exists.
LoginManager::UserNameSink &userNameSink()
{
    static LoginManager::UserNameSink sink;
    return sink;
}

std::optional<QString> textOf(const Json &data)
{
    if (data.is_string())
        return fromStd(data.get<std::string>());
    return std::nullopt;
}
} // namespace

LoginManager::LoginManager(QObject *parent) : QObject(parent) { installTokenHeader(); }

void LoginManager::installTokenHeader()
{
    DioManager::Environment &env = DioManager::getInstance().environment();
    env.token = [] { return _currentUser ? _currentUser->token : std::optional<QString>(); };
    // An empty vendor id is reported as nullopt, just like an absent one.
    env.userVendorId = [] {
        return _currentUser && _currentUser->vendorId && !_currentUser->vendorId->isEmpty() ? _currentUser->vendorId
                                                                                            : std::optional<QString>();
    };
    env.userIsAdministrator = [] { return Roles::isAdministrator(_currentUser); };
    env.userSignedIn = [] { return _currentUser.has_value(); };
}

void LoginManager::setUserNameSink(UserNameSink sink) { userNameSink() = std::move(sink); }

void LoginManager::setUserName(const std::optional<QString> &name)
{
    if (userNameSink())
        userNameSink()(name);
}

void LoginManager::login(UserModel user)
{
    _currentUser = user;
    // Category names come in the user's language and vendor; fetch them again.
    CloudCaches::dropGroupLists();
    // What the last user sent (and the share codes issued to them) is not this user's.
    TemplateUploadUtils::forgetUploads();
    const quint64 generation = ++_generation;
    // _currentUser is already the new user here, so the environment's lambdas answer for that user
    // when this request is made.
    if (user.role && Roles::isVendorAdmin(*user.role)) {
        VendorRequest::getAdminVendorId(
            [generation](const Json &data) {
                const auto id = textOf(data);
                // A sign-out or another sign-in since then makes the answer moot.
                if (!id || generation != _generation || !_currentUser)
                    return;
                _currentUser->vendorId = id;
                SpUtils::saveUserInfo(*_currentUser);
            },
            [](int, const QString &) {});
    } else {
        SpUtils::saveUserInfo(user);
    }
    setUserName(user.username);
    emit changed();
}

void LoginManager::logout()
{
    _currentUser.reset();
    ++_generation;
    SpUtils::logoutUserInfo();
    TemplateUploadUtils::forgetUploads();
    setUserName(std::nullopt);
    emit changed();
    EventBusExt::getDefault().fire(LogoutSucceedEvent{});
}

void LoginManager::restoreLogin(std::function<void()> done)
{
    auto stored = SpUtils::getUserInfo();
    _currentUser = stored ? *stored : std::nullopt;
    const quint64 generation = ++_generation;
    if (!_currentUser) {
        if (done)
            done();
        return;
    }
    setUserName(_currentUser->username);
    const std::optional<QString> storedVendor = _currentUser->vendorId;
    VendorRequest::getAdminVendorId(
        [generation, storedVendor, done](const Json &data) {
            // An answer that is not a string becomes nullopt: with "7" stored, the string "7"
            // keeps the user and the number 7 drops them. A failed request keeps the user.
            if (generation == _generation && textOf(data) != storedVendor) {
                _currentUser.reset();
                ++_generation;
                SpUtils::logoutUserInfo();
            }
            if (done)
                done();
        },
        [done](int, const QString &) {
            if (done)
                done();
        });
}
