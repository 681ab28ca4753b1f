#include "CloudPages.h"

#include "PrivateTemplatePage.h"
#include "ShareTemplatePage.h"

#include "shell/GlobalRouters.h"

void CloudPages::install()
{
    GlobalRouters::setBuilder(Routes::privateTemplates, [](QWidget *context) { return new PrivateTemplatePage(context); });
    GlobalRouters::setBuilder(Routes::share, [](QWidget *context) { return new ShareTemplatePage(context); });
}
