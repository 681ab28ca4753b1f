#include "CloudPages.h"

#include "PrivateTemplateMovePage.h"
#include "PrivateTemplatePage.h"
#include "PublicTemplatePage.h"
#include "ShareCodeManager.h"
#include "ShareRequest.h"
#include "ShareTemplatePage.h"
#include "TemplateTransfer.h"
#include "TemplateUploadUtils.h"

#include "appservices/GlobalRouters.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"

#include <QPointer>

namespace {

// The private folder that receives an uploaded template; the dialog closes on either button.
void choosePrivateFolder(QWidget *context, const TemplateSet &set, std::function<void(const QString &)> chosen)
{
    auto holder = std::make_shared<QPointer<PrivateTemplateMovePage>>();
    const auto close = [holder] {
        if (*holder)
            closeDialogOf(*holder);
    };
    auto *chooser = new PrivateTemplateMovePage(close, [close, chosen](const QString &path) {
        close();
        if (chosen)
            chosen(path);
    }, set.name);
    *holder = chooser;
    (void)showPageDialog(context, I18n::tr(QStringLiteral("saveTemplateTitle")), chooser);
}

} // namespace

void CloudPages::install()
{
    GlobalRouters::setBuilder(Routes::privateTemplates, [](QWidget *context) { return new PrivateTemplatePage(context); });
    GlobalRouters::setBuilder(Routes::share, [](QWidget *context) { return new ShareTemplatePage(context); });

    // The upload flow's private and share roads.
    TemplateUploadUtils::choosePrivateFolder = &choosePrivateFolder;
    TemplateUploadUtils::showShareCode = &ShareCodeManager::showShareCodePop;
    TemplateUploadUtils::restoreTemplateImages = [](const TemplateSet &set, std::function<void(TemplateSet)> done) {
        TemplateUtils::downloadTemplateImage(set, [set, done](const std::optional<TemplateSet> &local) {
            // A copy that cannot be made keeps the set as it was uploaded.
            done(local ? *local : set);
        });
    };
    PublicTemplatePage::netTemplateShare = [](QWidget *context, const NetTemplate &templ) {
        ShareCodeManager::netTemplateShare(context, templ.id, templ.name, templ.url, ShareRequest::kPublicTemplate);
    };
}
