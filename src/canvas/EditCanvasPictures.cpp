// Pictures from the disk and logos from the materials: the chosen file is copied into the
// set's folder (pictures compressed when large) and the next click places it.
#include "EditCanvas.h"

#include "CanvasServices.h"

#include "elements/ElDataFactory.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QPointer>

void EditCanvas::addElImageWidget()
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::image, false, {}, I18n::tr(QStringLiteral("photo")));
    if (!picked || picked->files.isEmpty())
        return;
    armPicture(ElementType::image, picked->files.front().path);
}

void EditCanvas::addElLogoWidget()
{
    if (!CanvasServices::showMaterialBrowser)
        return;
    QPointer<EditCanvas> self(this);
    CanvasServices::showMaterialBrowser(this, [self](const QString &picture) {
        if (self)
            self->armPicture(ElementType::logo, picture);
    });
}

bool EditCanvas::armPicture(ElementType type, const QString &path)
{
    const auto source = FileUtils::getSourceFile(path);
    if (!source || !QFileInfo(*source).isFile()) {
        if (isVisible())
            toast(I18n::tr(QStringLiteral("selectFileWarning")), -1);
        return false;
    }
    // Checked before anything is copied: a file that is no picture leaves the set's folder
    // as it was.
    if (!ElDataFactory::isPicture(*source)) {
        toast(I18n::tr(QStringLiteral("picError")), -1);
        return false;
    }
    showLoading();
    // The element refers to its own copy, so the label keeps its picture when the file the
    // user picked moves or goes. The picture is read through on a worker first, and a large
    // one compressed there.
    QPointer<EditCanvas> self(this);
    const auto arm = [self, type](const Result<QString> &copy) {
        if (!self)
            return;
        hideLoading();
        if (!copy) {
            // A full disk is no bad picture: the system says what stopped the copy.
            toast(I18n::withReason(I18n::tr(QStringLiteral("picError")), copy.reason()), -1);
            return;
        }
        if (self->_polygonGenerator.isDrawing)
            self->stopPolygon();
        self->_armedShape.reset();
        self->_armedType = type;
        self->_pickedPicturePath = *copy;
        self->setCursor(Qt::CrossCursor);
        self->update();
    };
    if (type == ElementType::logo)
        arm(FileUtils::copyLogoTemplateFolder(_templateSet.id, *source));
    else
        FileUtils::copyPickedPicture(_templateSet.id, *source, FileUtils::kDefaultMaxFileSize, this, arm);
    return true;
}
