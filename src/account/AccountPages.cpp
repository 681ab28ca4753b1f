#include "AccountPages.h"

#include "FeedbackPage.h"
#include "FontManagementPage.h"
#include "LoginManager.h"
#include "Roles.h"
#include "TutorialPage.h"

#include "appservices/Application.h"
#include "appservices/LaunchLink.h"
#include "cloud/CloudRoles.h"
#include "library/LibraryActions.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/DropDownButton.h"

void AccountPages::install()
{
    LaunchLink::setFeedbackPageFactory([] { return new FeedbackPage; });
    LaunchLink::setTutorialPageFactory([] { return new TutorialPage; });
    setFontManagementPageBuilder([](int page) { return new FontManagementPage(page); });
    installCloudRoles();
}

void AccountPages::installCloudRoles()
{
    CloudRoles::superAdminTest = [] {
        const auto &user = LoginManager::currentUser();
        return user && user->role && Roles::isSuperAdmin(*user->role);
    };
    CloudRoles::vendorAdminTest = [] {
        const auto &user = LoginManager::currentUser();
        return user && user->role && Roles::isVendorAdmin(*user->role);
    };
    CloudRoles::vendorIdSource = [] {
        const auto &user = LoginManager::currentUser();
        return user ? user->vendorId : std::optional<QString>();
    };
    LibraryEnvironment::isAdministrator = [] { return CloudRoles::isAdministrator(); };
    // Cloud actions need a signed-in user unless the vendor has no accounts.
    LibraryEnvironment::isLogin = [] {
        if (Application::configuration.disableLogin || LoginManager::currentUser())
            return true;
        EventBusExt::getDefault().fire(ShowLoginEvent());
        return false;
    };
}
