#include "AccountPages.h"

#include "ContactUsPage.h"
#include "FeedbackPage.h"
#include "FontManagementPage.h"
#include "HomeSettingPage.h"
#include "LoginPage.h"
#include "NoticeUtil.h"
#include "TutorialPage.h"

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
}
