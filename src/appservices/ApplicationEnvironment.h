#pragma once

#include "model/Json.h"
#include "model/Result.h"

#include <QString>

#include <functional>
#include <optional>

// What the application's services need from the cloud and account layers above them. The
// application fills these in at start-up. Until then nobody is signed in, no configuration
// is asked for and no picture is downloaded.
struct ApplicationEnvironment {
    // Whether a user is signed in.
    static inline std::function<bool()> isSignedIn;
    // The signed-in user's name, or none.
    static inline std::function<std::optional<QString>()> signedInUserName;
    // The start-up restore of the stored sign-in; done runs when it is settled.
    static inline std::function<void(std::function<void()> done)> restoreLogin;
    // Asks the service for the vendor configuration. apply takes the answer's data and
    // says whether it was readable; an unreadable answer counts as a failed request.
    using ConfigApply = std::function<Status(const Json &data)>;
    using RequestFailed = std::function<void(int code, const QString &message)>;
    static inline std::function<void(ConfigApply apply, RequestFailed failed)> requestVendorConfig;
    // Downloads the address into the file; done tells whether the file was stored.
    static inline std::function<void(const QString &address, const QString &file, std::function<void(bool stored)> done)>
        downloadFile;
};
