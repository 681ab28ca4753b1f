#include "CloudPublicScreens.h"

#include "MaterialV1ListPage.h"
#include "MultipleTemplatePage.h"
#include "PublicTemplatePage.h"
#include "TemplateUploadUtils.h"
#include "UploadUtil.h"

#include "appservices/GlobalRouters.h"
#include "canvas/CanvasServices.h"
#include "library/LibraryActions.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"

#include <QApplication>

void CloudPublicScreens::install()
{
    GlobalRouters::setBuilder(Routes::publicTemplates, [](QWidget *context) { return new PublicTemplatePage(context); });
    LibraryEnvironment::uploadTemplate = [](QWidget *context, const TemplateSet &set) {
        TemplateUploadUtils::selectUploadTemplateType(context, set);
    };
    // The share road needs the share-code dialog; the library offers "share" once it is there.
    if (TemplateUploadUtils::showShareCode)
        LibraryEnvironment::shareTemplate = [](QWidget *context, const TemplateSet &set) {
            TemplateUploadUtils::handleUploadTemplate(context, set, TemplateUploadLocation::share);
        };
    LibraryEnvironment::batchUpload = [](QWidget *context, const QList<TemplateSet> &sets) {
        showPageDialog(context, I18n::tr(QStringLiteral("uploadList")), new MultipleTemplatePage(sets));
    };
    // The editor's logo entry: the browser closes with the local copy of the chosen material.
    CanvasServices::showMaterialBrowser = [](QWidget *context, CanvasServices::PlaceMaterial place) {
        showPageDialog(context, I18n::tr(QStringLiteral("icon")), new MaterialV1ListPage)
            .then(qApp, [place](const QVariant &result) {
                const QString path = result.toString();
                if (!path.isEmpty() && place)
                    place(path);
            });
    };
    // Materials are stored below the object store's public base; their local copies are
    // named by what follows it.
    QString base = UploadUtil::resourceBase();
    if (base.startsWith(QLatin1String("http:")))
        base.replace(0, 4, QStringLiteral("https"));
    FileUtils::materialBaseUrl = base;
}
