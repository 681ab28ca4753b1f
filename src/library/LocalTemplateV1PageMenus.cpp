// The right-click menus of the library page and the operations behind them.
#include "LocalTemplateV1Page.h"

#include "FolderCellWidget.h"
#include "LibraryActions.h"
#include "TemplateCopy.h"
#include "TemplateLocationChooser.h"

#include "appservices/Application.h"
#include "appservices/TemplateFontUtils.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/StringUtils.h"
#include "model/TimeUtils.h"
#include "model/WhileAlive.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ContextMenu.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QRandomGenerator>

namespace {

// Says how a one-row change ended; a change that touched no row failed as well.
void reportRowChange(const Result<int> &n, const QString &what, const QString &failKey, const QString &doneKey)
{
    // The presence of a value is tested before it is read. A count of 0 means the statement ran
    // but matched no row: it is logged as "no row" and the toast gets an empty reason, since there
    // is no error to explain.
    if (!n || *n < 1) {
        kLog(what + QStringLiteral(" failed: ") + (n ? QStringLiteral("no row") : n.error()));
        toast(I18n::withReason(I18n::tr(failKey), n ? QString() : TemplateDbHelper::reasonFor(n.failure())), -1);
    } else {
        toast(I18n::tr(doneKey), 1);
    }
}

constexpr int kShortIdLength = 10;

// A short random folder key of letters, digits, "_" and "-".
QString shortId()
{
    // The alphabet has 26 + 26 + 10 + 2 = 64 characters, so ten draws give 64^10 = 2^60 possible
    // keys. Nothing here compares the key with existing ones; uniqueness rests on that range.
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-");
    QString id;
    for (int i = 0; i < kShortIdLength; ++i)
        id += alphabet.at(int(QRandomGenerator::global()->bounded(quint32(alphabet.size()))));
    return id;
}

// Translates the Latin-1 key at the moment the menu is built, so the label follows the language in
// use then.
ContextMenuEntry item(const char *key, std::function<void()> action)
{
    return ContextMenuEntry::item(I18n::tr(QString::fromLatin1(key)), std::move(action));
}

} // namespace

// Returns true only when a menu was shown. A chooser returns before the record of hovered items is
// touched; otherwise a hovered folder takes precedence over a hovered template.
bool LocalTemplateV1Page::handleOnPointerDown(const QPoint &globalPos)
{
    if (_isChooser)
        return false;
    // The entries are built before the record is cleared. They capture their item by value, so
    // they stay valid after clearSelections() has emptied the lists they were built from.
    QList<ContextMenuEntry> entries;
    if (!_selectedFolders.isEmpty())
        entries = folderMenu(_selectedFolders.first());
    else if (!_selectedTemplates.isEmpty())
        entries = templateMenu(_selectedTemplates.first());
    // A menu uses up the record: the next needs the pointer to enter the item again.
    clearSelections();
    if (entries.isEmpty())
        return false;
    // The pointer position arrives in global coordinates, while the menu is given a point relative
    // to the top-level window.
    showCommonContextMenu(this, entries, QPointF(window()->mapFromGlobal(globalPos)));
    return true;
}

// Each action holds its own copy of the folder, because the page may have reloaded its list by the
// time an entry is clicked. Opening uses the name and sId as a path entry; the other actions take
// the whole row.
QList<ContextMenuEntry> LocalTemplateV1Page::folderMenu(const TemplateFile &folder)
{
    return {
        item("localTemplates.open", [this, folder] { openIntoPath(TextPair{folder.name, folder.sId}); }),
        ContextMenuEntry::divider(),
        item("localTemplates.rename", [this, folder] { renameFolderInPlace(folder); }),
        item("move", [this, folder] { moveItem(folder); }),
        ContextMenuEntry::divider(),
        item("delete", [this, folder] { deleteFolder(folder); }),
    };
}

QList<ContextMenuEntry> LocalTemplateV1Page::templateMenu(const TemplateFile &file)
{
    const bool loginOn = !Application::configuration.disableLogin;
    // Wraps an action so that mayChange is asked when the entry is clicked, not when the menu is
    // built; the set's state may change while the menu is up.
    const auto refusedWhileOpen = [this, file](std::function<void()> action) {
        return [this, file, action] {
            if (LibraryActions::mayChange(this, file))
                action();
        };
    };
    // Share and upload belong to the cloud screens; without them the rows stay empty.
    const auto cloudEntry = [this, file, refusedWhileOpen](const char *key, bool offered,
                                                           const std::function<void(QWidget *, const TemplateSet &)> &hook) {
        // An empty std::function means the host application supplied no such operation. A sized
        // box then stands in for the row.
        if (!offered || !hook)
            return ContextMenuEntry::sizedBox();
        return item(key, refusedWhileOpen([this, file, hook] {
            // The login check is itself an optional hook: unset, it blocks nothing; set, it must
            // return true before the set is read.
            if (LibraryEnvironment::isLogin && !LibraryEnvironment::isLogin())
                return;
            // The listed row may be brief, so the hook is handed the set that withWhole delivers
            // rather than the captured file.
            LibraryActions::withWhole(this, file, [this, hook](const TemplateSet &whole) { hook(this, whole); });
        }));
    };
    QList<ContextMenuEntry> entries;
    entries << item("edit", [file] { LibraryActions::edit(file); });
    entries << ContextMenuEntry::divider();
    entries << item("print", [this, file] { LibraryActions::print(this, file); });
    entries << ContextMenuEntry::divider();
    entries << cloudEntry("share", true, LibraryEnvironment::shareTemplate);
    entries << cloudEntry("upload", loginOn, LibraryEnvironment::uploadTemplate);
    if (mayBatchUpload())
        entries << item("uploadList", [this] { showMultipleTemplatePage(); });
    else
        entries << ContextMenuEntry::sizedBox();
    entries << ContextMenuEntry::divider();
    // Rename and move alter the existing row and so go through refusedWhileOpen. Copy below is
    // added without that wrapper, as it leaves the original row as it was.
    entries << item("localTemplates.rename", refusedWhileOpen([this, file] { renameTemplate(file); }));
    entries << item("move", refusedWhileOpen([this, file] { moveItem(file); }));
    entries << item("copy", [this, file] { copyTemplate(file); });
    entries << ContextMenuEntry::divider();
    // The answer may come after the page has closed.
    entries << item("delete", [this, file, self = ref()] {
        LibraryActions::deleteTemplate(this, file, [this, self] {
            if (self.mounted())
                reload();
        });
    });
    return entries;
}

void LocalTemplateV1Page::showMultipleTemplatePage()
{
    // Asked again here, although the menu already leaves the entry out, because the method is
    // public and can be called without the menu.
    if (!mayBatchUpload())
        return;
    // Appending a TemplateFile to a list of TemplateSet copies just its TemplateSet part. The sets
    // come from the page's current list, so sub-folders and their contents are not included.
    QList<TemplateSet> sets;
    for (const TemplateFile &f : _templateList)
        sets << f;
    LibraryEnvironment::batchUpload(this, sets);
}

// Only marks the folder as being renamed and asks for a rebuild. Nothing is stored until
// handleRenameComplete() receives the name.
void LocalTemplateV1Page::renameFolderInPlace(const TemplateFile &folder)
{
    setState([this, folder] { _renamingFolder = folder; });
}

// Saves a folder under the current path, then puts the stored row at the head of the list and
// starts its rename. It does nothing while a search keyword is active.
void LocalTemplateV1Page::createNewFolder()
{
    if (_keyword && !_keyword->isEmpty())
        return;
    const QString base = I18n::tr(QStringLiteral("newFolder"));
    QString name = base;
    // Tries the plain name first, then numbers from 1. If the base name and base1 are taken, the
    // loop passes both and stops at base2. Only the folders currently listed are compared, and the
    // loop ends because that list is finite.
    for (int n = 1; std::any_of(_folderList.begin(), _folderList.end(), [&name](const TemplateFile &f) { return f.name == name; }); ++n)
        name = base + QString::number(n);
    // Read once, so that the id and both later time arguments carry the same value.
    const qint64 now = TimeUtils::currentTimeMillis();
    const TemplateFile folder = TemplateFile::createDirectory(shortId(), now, name, currentPath(), now, now);
    const KState::Ref self = ref();
    TemplateDbHelper::getInstance().saveTemplateFile(folder).then(qApp, whileAlive(this, [this, self](const Result<TemplateFile> &saved) {
        if (!saved) {
            toast(I18n::withReason(I18n::tr(QStringLiteral("newFolderFailHint")), TemplateDbHelper::reasonFor(saved.failure())),
                  -1);
            return;
        }
        if (!self.mounted())
            return;
        toast(I18n::tr(QStringLiteral("newFolderSucceed")), 1);
        // Uses the row returned by the database rather than the local one. The load state is set
        // to content because the folder may have been empty before, and the new cell would then
        // have no list to appear in.
        setState([this, saved] {
            _folderList.prepend(*saved);
            _renamingFolder = *saved;
            _loadState = PageLoadState::content;
        });
    }));
}

// Checks the name in order: empty, too long, already used, not valid. The first failing check
// decides the outcome, and only a name passing all of them is written. Rename mode ends in each
// case, even before the database has answered.
void LocalTemplateV1Page::handleRenameComplete(const TemplateFile &folder, const QString &name)
{
    // Clears the rename mark before the rebuild, and moves the focus to the page so that it does
    // not stay in a name field about to go away.
    const auto end = [this] {
        _renamingFolder.reset();
        setFocus(Qt::OtherFocusReason);
        setState();
    };
    if (name.isEmpty()) {
        // The limit is inclusive: a name of 20 characters passes, one of 21 is refused.
        toast(I18n::tr(QStringLiteral("fileNameNullHint")), -1);
    } else if (StringUtils::characterCount(name) > kMaxFolderName) {
        // The folder's own row is skipped by id, so confirming an unchanged name does not count as
        // a repetition.
        toast(I18n::tr(QStringLiteral("fileNameMoreHint")), -1);
    } else if (std::any_of(_folderList.begin(), _folderList.end(),
                           [&](const TemplateFile &f) { return f.id != folder.id && f.name == name; })) {
        // A name refused here reaches no branch of its own: nothing is written, and the queued
        // call below still ends the rename.
        toast(I18n::tr(QStringLiteral("fileNameRepetitionHint")), -1);
    } else if (FileUtils::fileNameIsValid(name, false)) {
        const KState::Ref self = ref();
        TemplateDbHelper::getInstance().renameFileNameById(folder.id, name).then(qApp, whileAlive(this, [this, self](const Result<int> &n) {
            reportRowChange(n, QStringLiteral("rename"), QStringLiteral("fileNameFailHint"), QStringLiteral("renameSucceed"));
            if (self.mounted())
                reload();
        }));
    }
    // The cell is rebuilt only after its own signal has returned.
    QMetaObject::invokeMethod(this, end, Qt::QueuedConnection);
}

// Asks for the new name in a dialog and stores it by id. The content is held through a QPointer
// because the dialog can be destroyed before a button callback runs.
void LocalTemplateV1Page::renameTemplate(const TemplateFile &file)
{
    auto *content = new RenameDialogContent;
    content->setText(file.name);
    QPointer<RenameDialogContent> field(content);
    AlertDialogOptions options;
    // With automatic closing off, a refused name leaves the dialog up for correction. In return
    // both callbacks have to close it themselves.
    options.autoPopAfterClickButton = false;
    options.leftButtonCallBack = [field] {
        if (field)
            closeDialogOf(field);
    };
    const KState::Ref self = ref();
    options.rightButtonCallBack = [this, self, field, id = file.id] {
        if (!field)
            return;
        const QString text = field->text();
        if (text.isEmpty()) {
            toast(I18n::tr(QStringLiteral("toastTemplateNameNotEmpty")), -1);
            return;
        }
        if (!FileUtils::fileNameIsValid(text, false))
            return;
        // Closed before the write starts, so a database failure is reported by toast and not
        // inside the dialog.
        closeDialogOf(field);
        // A tab may have opened the set while the dialog was shown.
        if (LibraryActions::isOpen(id)) {
            TemplateUtils::showEditHint(toastContext());
            return;
        }
        TemplateDbHelper::getInstance().renameFileNameById(id, text).then(qApp, [this, self](const Result<int> &n) {
            reportRowChange(n, QStringLiteral("rename"), QStringLiteral("fileNameFailHint"), QStringLiteral("renameSucceed"));
            if (self.mounted())
                reload();
        });
    };
    showAlertDialog(this, I18n::tr(QStringLiteral("localTemplates.rename")), content, options);
}

// Lets the user choose a folder, then hands over to moveTo(). The item is captured by value, as
// the list may be reloaded while the chooser is up.
void LocalTemplateV1Page::moveItem(const TemplateFile &item)
{
    const KState::Ref self = ref();
    TemplateUtils::showTemplateLocationChoosePop(this, I18n::tr(QStringLiteral("moveSelectTitle")),
                                                 I18n::tr(QStringLiteral("moveSelectButton")),
                                                 item.sId.isEmpty() ? std::nullopt : std::optional<QString>(item.sId))
        .then(qApp, whileAlive(this, [this, self, item](const std::optional<QString> &target) {
            if (!self.mounted())
                return;
            // No choice, or the folder the item is already in, means there is nothing to write;
            // the page is just reloaded.
            if (!target || *target == item.path) {
                reload();
                return;
            }
            moveTo(item, *target);
        }));
}

void LocalTemplateV1Page::moveTo(const TemplateFile &item, const QString &target)
{
    // Asked after the chooser has answered, since a tab may have opened the set in the meantime.
    // Folders skip the test: open tabs are tracked by set id.
    if (!item.isDir && LibraryActions::isOpen(item.id)) {
        TemplateUtils::showEditHint(this);
        return;
    }
    const KState::Ref self = ref();
    TemplateDbHelper::getInstance().moveFile(item.id, target).then(qApp, whileAlive(this, [this, self](const Result<int> &n) {
        reportRowChange(n, QStringLiteral("move"), QStringLiteral("moveFailHint"), QStringLiteral("moveSuccessful"));
        if (self.mounted())
            reload();
    }));
}

// Asks for confirmation, then deletes the folder with what lies below it. The ids of open sets are
// collected when the user confirms, so tabs opened while the dialog was up are counted.
void LocalTemplateV1Page::deleteFolder(const TemplateFile &folder)
{
    const KState::Ref self = ref();
    AlertDialogOptions options;
    options.rightButtonCallBack = [this, self, folder] {
        // Sets open in tabs stay: the whole delete is refused rather than leaving a tab on
        // a row that is gone.
        TemplateDbHelper::getInstance()
            .deleteFolderTree(folder.id, folder.sId, LibraryActions::openSetIds())
            .then(qApp, [this, self](const Result<QList<TemplateFile>> &below) {
                if (!below) {
                    // A folder holding an open set is an expected refusal with its own hint, so it
                    // is not logged; other errors are logged and shown with their reason.
                    if (below.error() == TemplateDbHelper::kFolderHoldsKeptSet) {
                        toast(I18n::tr(QStringLiteral("folderOpenTemplateHint")), -1);
                    } else {
                        kLog(below.error());
                        toast(I18n::withReason(I18n::tr(QStringLiteral("deleteFailHint")),
                                               TemplateDbHelper::reasonFor(below.failure())),
                              -1);
                    }
                    return;
                }
                // The result lists the deleted rows, sub-folders among them; only sets have a
                // cache to clear. This comes before the mounted() test because the caches must go
                // even if the page has closed.
                for (const TemplateFile &f : *below)
                    if (!f.isDir)
                        LibraryActions::clearTemplateCache(f.id);
                toast(I18n::tr(QStringLiteral("deleteSucceed")), 1);
                if (self.mounted())
                    reload();
            });
    };
    showAlertDialog(this, I18n::tr(QStringLiteral("dialogFeedbackTitleRemind")),
                    I18n::tr(QStringLiteral("deletedFolderHint")), options);
}

void LocalTemplateV1Page::copyTemplate(const TemplateFile &file)
{
    // The copy needs the whole set; its LocalTemplateUpdateEvent lists it.
    LibraryActions::withWhole(this, file, [](const TemplateSet &whole) {
        (void)TemplateUtils::copyTemplate(TemplateFile::fromTemplateSet(whole));
    });
}
