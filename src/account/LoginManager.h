#pragma once

#include "storage/UserModel.h"

#include <QObject>

#include <functional>
#include <optional>

// The one signed-in user of the process and the change notifier of the screens that
// show it. Only login, logout and the start-up restore change the user.
class LoginManager : public QObject {
    Q_OBJECT

public:
    // Also makes the service client send the signed-in user's token.
    explicit LoginManager(QObject *parent = nullptr);

    static const std::optional<UserModel> &currentUser() { return _currentUser; }

    // Signs the user in and stores it; a vendor administrator's vendor id is first
    // replaced by the service's answer (stored only when that answer comes).
    void login(UserModel user);
    // Signs out: no request, no confirmation. Fires LogoutSucceedEvent.
    void logout();

    // The start-up restore from the preferences: a restored user whose vendor id the
    // service no longer confirms is dropped quietly. Calls done when settled.
    static void restoreLogin(std::function<void()> done = {});

    // The client description of error reports takes the user name (the shell installs it).
    using UserNameSink = std::function<void(const std::optional<QString> &username)>;
    static void setUserNameSink(UserNameSink sink);

    // Makes the service client's token header follow the signed-in user.
    static void installTokenHeader();

signals:
    void changed();

private:
    static void setUserName(const std::optional<QString> &name);

    static inline std::optional<UserModel> _currentUser;
    // Counts sign-ins and sign-outs, so that a late answer for an earlier user is ignored.
    static inline quint64 _generation = 0;
};
