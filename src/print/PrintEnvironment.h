#pragma once

#include "model/Json.h"
#include "model/TemplateSet.h"

#include <QString>

class QWidget;

#include <functional>
#include <optional>

// What printing needs from the layers above it (the service client, the login, the shell).
// The application fills these in at start-up; an empty one is skipped.
struct PrintEnvironment {
    // Posts one print statistics record to "labelPrintStatistic/track"; the answer is not looked at.
    static inline std::function<void(const Json &record)> postStatistic;
    // The signed-in user's name; none when nobody is signed in.
    static inline std::function<std::optional<QString>()> userName;
    // The application version, "" while it has not been read.
    static inline std::function<QString()> appVersion;
    // Remembers the device of the last job for feedback (phone information, connection
    // type, device name) and stores it under "DevUserInfo".
    static inline std::function<void(const std::optional<QString> &deviceId, const QString &platform,
                                     const QString &printerName)>
        rememberDevice;
    // A client error report: the event's name (the error) and its detail.
    static inline std::function<void(const QString &name, const QString &detail)> reportClientError;
    // Replaces every font of the set that the print mode does not offer by the default
    // font; true when one was replaced.
    static inline std::function<bool(TemplateSet &set)> replaceUnsupportedFonts;
    // Whether the set is open in an editor tab, and the hint that it must be closed first.
    static inline std::function<bool(qint64 setId)> isOpenInTab;
    static inline std::function<void(QWidget *context)> showEditHint;
};
