#include "CloudPages.h"

#include "PrivateTemplatePage.h"
#include "ShareCodeManager.h"
#include "ShareTemplatePage.h"

#include "shell/GlobalRouters.h"
#include "shell/StartupSequence.h"

void CloudPages::install()
{
    GlobalRouters::setBuilder(Routes::privateTemplates, [](QWidget *context) { return new PrivateTemplatePage(context); });
    StartupSequence::setShareCodesInit(&ShareCodeManager::init);
    GlobalRouters::setBuilder(Routes::share, [](QWidget *context) { return new ShareTemplatePage(context); });
}
