/*
 * Registers a builder for each home route the library serves and hands its folder chooser to
 * LocationChooser. No page is created here: a builder makes a new one, with the given context as
 * its parent, whenever it is called.
 */
#include "LibraryScreens.h"

#include "LocalTemplateV1Page.h"
#include "RecentTemplatePage.h"
#include "TemplateListPage.h"
#include "TemplateLocationChooser.h"

#include "appservices/GlobalRouters.h"
#include "ui/LocationChooser.h"

namespace LibraryScreens {

void install()
{
    GlobalRouters::setBuilder(Routes::recent, [](QWidget *context) { return new RecentTemplatePage(context); });
    GlobalRouters::setBuilder(Routes::list, [](QWidget *context) { return new TemplateListPage(context); });
    GlobalRouters::setBuilder(Routes::local, [](QWidget *context) {
        return new LocalTemplateV1Page(false, std::nullopt, nullptr, context);
    });
    LocationChooser::install(&TemplateUtils::showTemplateLocationChoosePop);
}

} // namespace LibraryScreens
