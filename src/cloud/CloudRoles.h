#pragma once

#include <QString>

#include <functional>
#include <optional>

// The signed-in user's roles as the cloud screens see them. The account layer installs
// the tests at start-up; without them nobody has a role. These only choose what a screen
// offers: the service decides what a user may really do.
namespace CloudRoles {

inline std::function<bool()> superAdminTest;
inline std::function<bool()> vendorAdminTest;
// The signed-in user's vendor id; none when signed out or without one.
inline std::function<std::optional<QString>()> vendorIdSource;

bool isSuperAdmin();
bool isVendorAdmin();
// A vendor or super administrator.
bool isAdministrator();
std::optional<QString> userVendorId();
// A super administrator manages everything; a vendor administrator the records of the
// own vendor, when the user has a vendor id.
bool mayManage(const std::optional<QString> &recordVendorId);

} // namespace CloudRoles
