// Saving, exporting, the label settings and turning the label.
#include "EditCanvas.h"

#include "CanvasServices.h"
#include "CanvasUnits.h"

#include "elements/TemplateWriteBack.h"
#include "model/ElQRCodeStyle.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/TimeUtils.h"
#include "model/WhileAlive.h"
#include "model/events/ExitEditTemplate.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <utility>

namespace {

// The loading overlay shows before the work that blocks the window starts.
constexpr int kOverlayDelayMs = 200;

enum SaveKind { kSave = 0, kSaveAs = 1, kPrint = 2, kPng = 3, kJpg = 4, kSaveAndClose = 5, kPdf = 6 };

QWidget *widgetOf(const BuildContext &context, QWidget *fallback)
{
    auto *w = qobject_cast<QWidget *>(context.data());
    return w ? w : fallback;
}

void saveFailed(const Error &why)
{
    kLog(QStringLiteral("模版保存失败: ") + why.message);
    hideLoading();
    toast(I18n::withReason(I18n::tr(QStringLiteral("templateSaveFail")), TemplateDbHelper::reasonFor(why)), -1);
}

// The full path of a file below the data root.
QString fullPath(const QString &relative)
{
    const Result<QString> file = FileUtils::getFile(relative);
    return file ? *file : QString();
}

// The temporary picture of an export goes, and its folder with it when that holds nothing
// else (a set never saved has no folder of its own).
void dropPicture(const QString &relative)
{
    const QString file = fullPath(relative);
    if (file.isEmpty())
        return;
    QFile::remove(file);
    QDir().rmdir(QFileInfo(file).path());
}

} // namespace

// ---- the road of each save kind ----

void EditCanvas::handleSaveEvent(const SaveTemplateEvent &event)
{
    // Before its first load the canvas holds no elements: converting then would empty the set.
    if (_saving || !_loaded) {
        kLog(QStringLiteral("保存进行中，已忽略"));
        return;
    }
    switch (event.mode) {
    case kSaveAs: showSaveAsDialog(event.context); return;
    case kPng:
    case kJpg:
        handleElementSelect(nullptr);
        onSaveImage(event.mode);
        return;
    case kPdf:
        handleElementSelect(nullptr);
        confirmPdfExport(event.context, event.text);
        return;
    default:
        handleElementSelect(nullptr);
        onSave(event.context, event.mode, event.text);
        return;
    }
}

void EditCanvas::setTemplateReferences(qint64 id)
{
    for (const ElDataPtr &el : _elements) {
        auto *qr = el->styleAs<ElQRCodeStyle>();
        if (qr && qr->qrType == ElQRCodeStyle::kTemplateQR && qr->templateCurrent)
            qr->relevanceId = QString::number(id);
    }
}

void EditCanvas::onSave(BuildContext context, int type, std::optional<QString> folderPath)
{
    _saving = true;
    showLoading(I18n::tr(QStringLiteral("msgLoading")));
    QTimer::singleShot(kOverlayDelayMs, this, [this, context, type, folderPath] { storeSet(context, type, folderPath); });
}

void EditCanvas::storeSet(BuildContext context, int type, std::optional<QString> folderPath)
{
    _saving = true;
    // Nothing of the set is written when its row cannot be.
    if (TemplateDbHelper::getInstance().isUnreadable()) {
        _saving = false;
        saveFailed(Error{TemplateDbHelper::kLibraryUnreadable});
        printAfterFailedSave(context, type);
        return;
    }
    CanvasUnits units;
    const qint64 now = TimeUtils::currentTimeMillis();
    _templateSet.tmUpdate = now;
    _templateSet.tmOpen = now;
    _templateSet.pageSize = _pageCount;
    setTemplateReferences(TimeUtils::currentTimeMillis());
    _replacedThumbnail.reset();
    _thumbnailFailure.reset();
    const auto failed = [this, context, type](const Error &why) {
        _saving = false;
        settleThumbnail(false);
        saveFailed(why);
        printAfterFailedSave(context, type);
    };
    // The elements, then the picture, then the template file: the file names this save's picture.
    if (const Status written = TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements,
                                                                        QPointF(_originX, _originY));
        !written) {
        failed(written.failure());
        return;
    }
    if (CanvasServices::createThumbnail) {
        // The old picture stays until the row names the new one. A set without a picture is
        // still worth keeping: the library shows a placeholder, and the user is told.
        const std::optional<QString> previous = std::exchange(_templateSet.thumbnail, std::nullopt);
        const Result<QString> thumb = CanvasServices::createThumbnail(_templateSet, _pageIndex - 1);
        _templateSet.thumbnail = previous;
        if (thumb) {
            _replacedThumbnail = previous.value_or(QString());
            _templateSet.thumbnail = *thumb;
        } else {
            kLog(QStringLiteral("thumbnail: ") + thumb.error());
            _thumbnailFailure = thumb.failure();
        }
    }
    if (const Status placed = TemplateUtils::storeTemplateList(_templateSet, _elements); !placed) {
        failed(placed.failure());
        return;
    }
    if (folderPath)
        _templateSet.path = *folderPath;
    onSaveTemplate(context, _templateSet, type);
}

void EditCanvas::onSaveTemplate(BuildContext context, TemplateSet set, int type)
{
    _saving = true;
    set.pageSize = _pageCount;
    if (set.id == _templateSet.id)
        _templateSet.pageSize = _pageCount;
    TemplateDbHelper &db = TemplateDbHelper::getInstance();
    QPointer<EditCanvas> self(this);
    // Asked first and run in order on the library's worker: a set stored for the first time
    // marks its first template new. Only whether the row is there counts, so it is not read.
    // The row is replaced in one transaction, so a failed write keeps the row there was.
    db.getExistingIds({set.id}).then(qApp, whileAlive(this, [self, context, set, type, &db](const Result<QList<qint64>> &old) {
        if (!self)
            return;
        TemplateFile row = TemplateFile::fromTemplateSet(set);
        if (old && old->isEmpty() && !row.templates.empty())
            row.templates.front().isNew = 2;
        db.replaceTemplateFile(row).then(qApp, whileAlive(self, [self, context, set, type](const Result<int> &stored) {
            if (!self)
                return;
            if (set.id == self->_templateSet.id) {
                self->settleThumbnail(stored.ok());
                self->settleTemplateFile(stored.ok());
            }
            if (!stored) {
                self->_saving = false;
                saveFailed(stored.failure());
                self->printAfterFailedSave(context, type);
                return;
            }
            self->finishSave(context, set, type);
        }));
    }));
}

void EditCanvas::finishSave(BuildContext context, const TemplateSet &set, int type)
{
    SpUtils::saveTemplateIndex(QString::number(set.id), _pageIndex);
    QPointer<EditCanvas> self(this);
    EventBusExt::getDefault().fire(LocalTemplateUpdateEvent());
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(set.id, false));
    // After the news of the save: a shortcut pressed meanwhile (Ctrl+W) comes after it.
    hideLoading();
    if (!self)
        return;
    _saving = false;
    if (!isVisible() && type != kSaveAndClose)
        return;
    switch (type) {
    case kSaveAs: showSaveAsSuccessToast(set); break;
    case kPrint: openPrintPage(context); break;
    case kSaveAndClose: EventBusExt::getDefault().fire(ExitEditTemplate{}); break;
    default:
        if (set.id == _templateSet.id && _thumbnailFailure)
            toast(I18n::withReason(I18n::tr(QStringLiteral("templateSavePictureFail")), _thumbnailFailure->reason), -1);
        else
            toast(I18n::tr(QStringLiteral("templateSaveSucceed")), 1);
        break;
    }
    if (set.id == _templateSet.id) {
        _thumbnailFailure.reset();
        // The pictures the saved set and the history no longer name can go.
        SetFolderSweep::sweep(set.id);
    }
    update();
}

void EditCanvas::heldTexts(const SetFolderSweep::TextVisit &visit) const
{
    for (const ElDataPtr &el : _elements)
        SetFolderSweep::visitTexts(el->content, visit);
    for (const ElDataPtr &el : {_editingElement, _editedElement})
        if (el)
            SetFolderSweep::visitTexts(el->content, visit);
    if (_contentBeforeEdit)
        SetFolderSweep::visitTexts(*_contentBeforeEdit, visit);
    if (_pickedPicturePath)
        visit(*_pickedPicturePath);
    visit(_templateSet.thumbnail.value_or(QString()));
    visit(_replacedThumbnail.value_or(QString()));
    // Only pictures name files; a bound text's million pages need not be read for them.
    const auto picture = [](int type) {
        const auto kind = ElementType(type);
        return kind == ElementType::image || kind == ElementType::logo || kind == ElementType::background
            || kind == ElementType::imageSet || kind == ElementType::pdf;
    };
    for (const Template &t : _templateSet.templates)
        for (const TElement &e : t.elements)
            for (const Content &page : picture(e.type) ? e.contents : Contents())
                if (page.content)
                    visit(*page.content);
}

void EditCanvas::settleThumbnail(bool stored)
{
    if (!_replacedThumbnail)
        return;
    // The row names the new picture: the old one goes. It does not: the new one goes, and
    // the set names the picture the row still has.
    const QString obsolete = stored ? *_replacedThumbnail : _templateSet.thumbnail.value_or(QString());
    if (!stored)
        _templateSet.thumbnail = _replacedThumbnail->isEmpty() ? std::nullopt : std::optional(*_replacedThumbnail);
    _replacedThumbnail.reset();
    if (obsolete.isEmpty() || obsolete.startsWith(QStringLiteral("http")) || obsolete == _templateSet.thumbnail)
        return;
    if (const Result<QString> file = FileUtils::getFile(obsolete); file && QFileInfo(*file).isFile() && !QFile::remove(*file))
        kLog(QStringLiteral("thumbnail not deleted: ") + *file);
}

void EditCanvas::settleTemplateFile(bool stored)
{
    // The set's own template file is named after the set ("k_", id, name): once the row
    // names this save's file, one of an earlier name (a renamed set) is nobody's. A set
    // whose list went back into its row keeps its file.
    const std::optional<QString> &now = _templateSet.localFilePath;
    if (!stored || !now || now->isEmpty())
        return;
    const Result<QString> folder = FileUtils::getFile(FileUtils::getTemplateSetDirPath(_templateSet.id));
    if (!folder)
        return;
    const QString current = QFileInfo(*now).fileName();
    const QString own = QStringLiteral("k_%1*.ktemplate").arg(_templateSet.id);
    for (const QString &name : QDir(*folder).entryList({own}, QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        if (name != current && !QFile::remove(*folder + QLatin1Char('/') + name))
            kLog(QStringLiteral("template file not deleted: ") + name);
}

void EditCanvas::printAfterFailedSave(BuildContext context, int type)
{
    // Printing works from the set in memory: a library that cannot take the row does not
    // keep the user from printing what the canvas shows.
    if (type == kPrint)
        openPrintPage(context);
    else
        restoreLastPrinter();
}

void EditCanvas::openPrintPage(BuildContext context)
{
    if (!CanvasServices::showPrintPage) {
        restoreLastPrinter();
        return;
    }
    _scrollController.reset();
    _ignoreMetrics = true;
    _showRulers = false;
    QPointer<EditCanvas> self(this);
    CanvasServices::showPrintPage(widgetOf(context, this), _templateSet, _pageIndex).then(qApp, whileAlive(this, [self](const QVariant &) {
        if (!self)
            return;
        self->_ignoreMetrics = false;
        self->_showRulers = true;
        self->restoreLastPrinter();
        CanvasUnits units;
        self->reload(Reload::keepHistory);
        self->update();
    }));
}

// ---- PDF ----

void EditCanvas::confirmPdfExport(BuildContext context, std::optional<QString> folderPath)
{
    kLog(QStringLiteral("保存为PDF文件"));
    QPointer<EditCanvas> self(this);
    // The link goes with the toast, so it runs once; a save already under way wins.
    toastWithActions(widgetOf(context, this), I18n::tr(QStringLiteral("saveAsPDFTips")),
                     I18n::tr(QStringLiteral("cancel")),
                     [self, context, folderPath] {
                         if (!self || self->_saving)
                             return;
                         // Put back once the print page closes: see restoreLastPrinter.
                         self->_pdfLastPrinter = SpUtils::getValue(SpKeys::lastPrinter);
                         SpUtils::saveValue(SpKeys::lastPrinter, std::nullopt);
                         self->onSave(context, kPrint, folderPath);
                     },
                     I18n::tr(QStringLiteral("buttonSure")));
}

void EditCanvas::restoreLastPrinter()
{
    // The print page opened for a PDF starts without a remembered printer; the printer the
    // user prints with stays remembered for the next real print.
    if (!_pdfLastPrinter)
        return;
    SpUtils::saveValue(SpKeys::lastPrinter, *_pdfLastPrinter);
    _pdfLastPrinter.reset();
}

// ---- save as ----

void EditCanvas::showSaveAsSuccessToast(const TemplateSet &set)
{
    if (!isVisible())
        return;
    auto shared = std::make_shared<const TemplateSet>(set);
    toastWithAction(toastContext(), I18n::tr(QStringLiteral("saveAsToast")), I18n::tr(QStringLiteral("check")),
                    [shared] { EventBusExt::getDefault().fire(CreateTemplatePageEvent(shared)); });
}

void EditCanvas::showSaveAsDialog(BuildContext context)
{
    auto *content = new RenameDialogContent();
    QPointer<RenameDialogContent> field(content);
    QPointer<EditCanvas> self(this);
    QWidget *where = widgetOf(context, this);
    AlertDialogOptions options;
    options.autoPopAfterClickButton = false;
    options.leftButtonCallBack = [field] {
        if (field)
            closeDialogOf(field);
    };
    options.rightButtonCallBack = [field, self, context] {
        if (!field || !self)
            return;
        const QString name = field->text().trimmed();
        if (name.isEmpty()) {
            toast(I18n::tr(QStringLiteral("toastTemplateNameNotEmpty")), -1);
            return;
        }
        if (!FileUtils::fileNameIsValid(name)) {
            kLog(QStringLiteral("文件名不符合规范"));
            return;
        }
        closeDialogOf(field);
        if (!CanvasServices::chooseFolder) {
            self->onSaveAs(context, name, QStringLiteral("0"));
            return;
        }
        CanvasServices::chooseFolder(widgetOf(context, self)).then(qApp, whileAlive(self, [self, context, name](const std::optional<QString> &folder) {
            if (self && folder)
                self->onSaveAs(context, name, *folder);
        }));
    };
    showAlertDialog(where, I18n::tr(QStringLiteral("saveAs")), content, options);
    if (CanvasServices::newTemplateName) {
        CanvasServices::newTemplateName(_templateSet.name).then(qApp, whileAlive(this, [field](const QString &name) {
            if (field && field->text().isEmpty())
                field->setText(name);
        }));
    } else {
        content->setText(_templateSet.name);
    }
}

void EditCanvas::onSaveAs(BuildContext context, const QString &name, const QString &folderPath)
{
    handleElementSelect(nullptr);
    if (!CanvasServices::saveAsCopy) {
        toast(I18n::tr(QStringLiteral("saveFail")), -1);
        return;
    }
    if (TemplateDbHelper::getInstance().isUnreadable()) {
        saveFailed(Error{TemplateDbHelper::kLibraryUnreadable});
        return;
    }
    _saving = true;
    showLoading(I18n::tr(QStringLiteral("msgLoading")));
    QTimer::singleShot(kOverlayDelayMs, this, [this, context, name, folderPath] {
        CanvasUnits units;
        const qint64 id = CanvasServices::newSetId ? CanvasServices::newSetId() : Ids::next();
        // The copy's codes refer to the copy; the edited set's codes stay as they were.
        std::vector<std::pair<ElQRCodeStyle *, QString>> references;
        for (const ElDataPtr &el : _elements)
            if (auto *qr = el->styleAs<ElQRCodeStyle>(); qr && qr->qrType == ElQRCodeStyle::kTemplateQR)
                references.emplace_back(qr, qr->relevanceId);
        setTemplateReferences(id);
        // Without the template file: that file is the edited set's, and save as leaves it alone.
        (void)TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements, QPointF(_originX, _originY));
        CanvasServices::SaveAsRequest request;
        request.set = &_templateSet;
        request.elements = &_elements;
        request.id = id;
        request.name = name;
        request.folder = folderPath;
        request.pageIndex = _pageIndex - 1;
        Result<TemplateSet> copy = CanvasServices::saveAsCopy(request);
        for (auto &[qr, reference] : references)
            qr->relevanceId = reference;
        (void)TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements, QPointF(_originX, _originY));
        if (!copy) {
            _saving = false;
            kLog(QStringLiteral("另存为失败: ") + copy.error());
            hideLoading();
            toast(I18n::withReason(I18n::tr(QStringLiteral("saveFail")), copy.reason()), -1);
            return;
        }
        onSaveTemplate(context, std::move(copy).value(), kSaveAs);
    });
}

// ---- pictures ----

void EditCanvas::onSaveImage(int type)
{
    if (!CanvasServices::pageImage || !CanvasServices::moveImage) {
        toast(I18n::tr(QStringLiteral("saveFail")), -1);
        return;
    }
    _saving = true;
    showLoading(I18n::tr(QStringLiteral("msgLoading")));
    QTimer::singleShot(kOverlayDelayMs, this, [this, type] {
        std::optional<Result<QString>> made;
        {
            CanvasUnits units;
            (void)TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements, QPointF(_originX, _originY));
            made = CanvasServices::pageImage(_templateSet.templates.front(), _pageIndex - 1, type);
        }
        hideLoading();
        _saving = false;
        if (*made) {
            exportPicture(**made, type);
        } else {
            kLog(QStringLiteral("保存png或jpg模版图片失败: ") + made->error());
            toast(I18n::withReason(I18n::tr(QStringLiteral("saveFail")), made->reason()), -1);
        }
        CanvasUnits units;
        reload(Reload::keepHistory);
        update();
    });
}

void EditCanvas::exportPicture(const QString &picture, int type)
{
    const QString suffix = type == kPng ? QStringLiteral(".png") : QStringLiteral(".jpg");
    const std::optional<QString> target =
        FileUtils::pickFileSavePath(_templateSet.name + suffix, {suffix.mid(1)}, FileUtils::FileType::image);
    if (!target) {
        // Cancelled: the temporary picture goes, nothing else was written.
        dropPicture(picture);
        return;
    }
    if (!QFileInfo(QFileInfo(*target).absolutePath()).isDir()) {
        dropPicture(picture);
        toast(I18n::tr(QStringLiteral("savePathWarning")), -1);
        return;
    }
    const Result<bool> moved = CanvasServices::moveImage(picture, *target);
    dropPicture(picture);
    if (moved && *moved) {
        toast(I18n::tr(QStringLiteral("saveImageSuccess")) + QStringLiteral(": ") + QDir::toNativeSeparators(*target), 1);
        return;
    }
    const QString why = moved ? QStringLiteral("the picture was not made") : moved.error();
    if (CanvasServices::reportClientError)
        CanvasServices::reportClientError(why, QStringLiteral("保存png或jpg模版图片失败\n") + why);
    toast(I18n::withReason(I18n::tr(QStringLiteral("saveFail")), moved.reason()), -1);
}

// ---- label settings and turns ----

void EditCanvas::onSetTemplate(const SetTemplateEvent &event) { showSetTemplateSizeDialog(event.context); }

void EditCanvas::onRotateTemplate(const RotateTemplateEvent &event) { rotateTemplateSetPage(event.rotation); }

void EditCanvas::showSetTemplateSizeDialog(BuildContext context)
{
    if (!CanvasServices::showTemplateSettings || !_loaded)
        return;
    {
        CanvasUnits units;
        if (!TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements, QPointF(_originX, _originY)))
            return;
    }
    _ignoreMetrics = true;
    const int width = _templateSet.width, height = _templateSet.height;
    QPointer<EditCanvas> self(this);
    CanvasServices::showTemplateSettings(widgetOf(context, this), _templateSet).then(qApp, whileAlive(this, [self, width, height](bool applied) {
        if (!self)
            return;
        self->_ignoreMetrics = false;
        CanvasUnits units;
        // The page wrote its values (and maybe a new background) into the set: the canvas
        // is built from the set, not from its own elements.
        const bool resized = self->_templateSet.width != width || self->_templateSet.height != height;
        self->reloadFromSet(resized ? Reload::clearHistory : Reload::keepHistory);
        self->_scrollController.reset();
        self->handleElementSelect(nullptr);
        if (applied)
            EventBusExt::getDefault().fire(
                TemplateSaveOrChangeEvent(self->_templateSet.id, true, self->_templateSet.name));
    }));
}

void EditCanvas::rotateTemplateSetPage(int angle)
{
    if (!CanvasServices::turnLabel || !_loaded || angle % 90 != 0 || angle % 360 == 0)
        return;
    CanvasUnits units;
    handleElementSelect(nullptr);
    CanvasServices::turnLabel(_templateSet, _elements, QPointF(_originX, _originY), angle);
    // The turn is not an edit of the history: the editor page turns back before a save or print.
    reloadFromSet(Reload::clearHistory);
    _scrollController.reset();
    handleElementSelect(nullptr);
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true, _templateSet.name));
}
