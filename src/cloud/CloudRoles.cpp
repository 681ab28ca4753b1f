#include "CloudRoles.h"

bool CloudRoles::isSuperAdmin() { return superAdminTest && superAdminTest(); }

bool CloudRoles::isVendorAdmin() { return vendorAdminTest && vendorAdminTest(); }

bool CloudRoles::isAdministrator() { return isSuperAdmin() || isVendorAdmin(); }

std::optional<QString> CloudRoles::userVendorId()
{
    if (!vendorIdSource)
        return std::nullopt;
    std::optional<QString> id = vendorIdSource();
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

bool CloudRoles::mayManage(const std::optional<QString> &recordVendorId)
{
    if (isSuperAdmin())
        return true;
    if (!isVendorAdmin())
        return false;
    const std::optional<QString> own = userVendorId();
    return own && recordVendorId && *own == *recordVendorId;
}
