/*
 * Fills the function slots of CanvasServices with the library's implementations, so the canvas
 * reaches them through a slot rather than by a direct call. Some slots take a library function as
 * it is; lambdas stand where arguments or results need adapting. Calling it again just assigns the
 * same functions once more.
 */
#include "CanvasServicesInstall.h"

#include "TemplateCopy.h"
#include "TemplateImages.h"
#include "TemplateTurn.h"

#include "canvas/CanvasServices.h"
#include "editor/CreateTemplatePage.h"
#include "editor/TemplateDialogs.h"
#include "model/I18n.h"
#include "print/PrintEnvironment.h"
#include "ui/Dialogs.h"

void TemplateUtils::installCanvasServices()
{
    CanvasServices::createThumbnail = createThumbnail;
    CanvasServices::pageImage = getBitmapFromTemplate;
    CanvasServices::moveImage = saveTemplateImage;
    CanvasServices::newTemplateName = [](const QString &name) { return getNewTemplateName(name); };
    CanvasServices::newSetId = newSetId;
    // The set and the elements come as pointers and are dereferenced here, so the caller must fill
    // in both.
    CanvasServices::saveAsCopy = [](const CanvasServices::SaveAsRequest &r) {
        return copyForSaveAs(*r.set, *r.elements, r.id, r.name, r.folder, r.pageIndex);
    };
    CanvasServices::turnLabel = [](TemplateSet &set, const std::vector<ElDataPtr> &elements, const QPointF &origin,
                                   int angle) { (void)changeElWidgets2TemplateSet(set, elements, origin, angle); };
    // The dialog's result is reduced to a bool: an invalid QVariant answers false.
    CanvasServices::showTemplateSettings = [](QWidget *context, TemplateSet &set) {
        return showPageDialog(context, I18n::tr(QStringLiteral("templateSet")), new CreateTemplatePage(&set))
            .then([](const QVariant &result) { return result.isValid(); });
    };
    CanvasServices::chooseFolder = [](QWidget *context) {
        return TemplateDialogs::showTemplateLocationChoosePop(context);
    };
    CanvasServices::reportClientError = [](const QString &title, const QString &detail) {
        // Looked up at each report, so a reporter set after this installation still gets it.
        if (PrintEnvironment::reportClientError)
            PrintEnvironment::reportClientError(title, detail);
    };
}
