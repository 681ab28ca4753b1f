#include "ShellScreens.h"

#include "HomeLeftSide.h"
#include "HomePage.h"
#include "HomeRightSide.h"
#include "MainPage.h"
#include "StartupSequence.h"

#include "account/ContactUsPage.h"
#include "account/HomeSettingPage.h"
#include "account/LoginPage.h"
#include "account/NoticeUtil.h"
#include "cloud/ShareCodeManager.h"
#include "library/LibraryActions.h"
#include "library/TemplateSearchWidget.h"

void ShellScreens::install()
{
    MainPage::setLoginPageFactory([](QWidget *parent) { return new LoginPage(parent); });
    HomePage::setSettingColumnFactory([](QWidget *parent) { return new HomeSettingPage(parent); });
    HomePage::setNoticeHook([](QWidget *context) { NoticeUtil::showNotice(context); });
    HomeLeftSide::setContactPageFactory([] { return new ContactUsPage; });
    HomeRightSide::setSearchBoxFactory([](const QString &initialText, QWidget *parent) -> QWidget * {
        return new TemplateSearchWidget(HomeRightSide::kSearchWidth, HomeRightSide::kSearchHeight, initialText, parent);
    });
    StartupSequence::setShareCodesInit(&ShareCodeManager::init);
    LibraryEnvironment::openTemplateSets = [] { return MainPage::templateSetList(); };
}
