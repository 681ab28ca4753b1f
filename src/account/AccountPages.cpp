/*
 * Fills the hooks of the shell, cloud and library code, so that those can open account pages and
 * ask about the user without knowing the classes used here. Each page hook builds a new page
 * whenever it is called. The role hooks read the login manager at the time of the call, so a later
 * sign-in or sign-out counts without installing again.
 */
#include "AccountPages.h"

#include "ContactUsPage.h"
#include "FeedbackPage.h"
#include "FontManagementPage.h"
#include "HomeSettingPage.h"
#include "LoginPage.h"
#include "NoticeUtil.h"
#include "LoginManager.h"
#include "Roles.h"
#include "TutorialPage.h"

#include "appservices/Application.h"
#include "cloud/CloudRoles.h"
#include "library/LibraryActions.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"

#include "shell/HomeLeftSide.h"
#include "shell/HomePage.h"
#include "shell/LaunchLink.h"
#include "shell/MainPage.h"
#include "ui/DropDownButton.h"

void AccountPages::install()
{
    MainPage::setLoginPageFactory([](QWidget *parent) { return new LoginPage(parent); });
    HomePage::setSettingColumnFactory([](QWidget *parent) { return new HomeSettingPage(parent); });
    HomePage::setNoticeHook([](QWidget *context) { NoticeUtil::showNotice(context); });
    HomeLeftSide::setContactPageFactory([] { return new ContactUsPage; });
    LaunchLink::setFeedbackPageFactory([] { return new FeedbackPage; });
    LaunchLink::setTutorialPageFactory([] { return new TutorialPage; });
    setFontManagementPageBuilder([](int page) { return new FontManagementPage(page); });
    installCloudRoles();
}

void AccountPages::installCloudRoles()
{
    // False when nobody is signed in and also when the user has no role; the vendor test below
    // follows the same rule.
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
        // With disableLogin set, the user is not looked at.
        if (Application::configuration.disableLogin || LoginManager::currentUser())
            return true;
        // The event asks for the sign-in form, but the answer is still false at once; nothing here
        // repeats the action after a sign-in.
        EventBusExt::getDefault().fire(ShowLoginEvent());
        return false;
    };
}
