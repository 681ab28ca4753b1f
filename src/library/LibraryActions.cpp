/*
 * Carries out the operations a listed template offers: open, print, delete. Rows in a list may be
 * brief, so work that needs the contents first goes through readFull, and its continuations run on
 * the application's thread, where toasts and dialogs belong. What is open in editor tabs is asked
 * afresh from LibraryEnvironment each time, and mayChange turns that answer into a refusal. Both
 * deletions share askAndDelete and differ just in the database call they pass in.
 */
#include "LibraryActions.h"

#include "appservices/TemplateFontUtils.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "print/PrintPage.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "storage/TemplateFile.h"
#include "ui/Dialogs.h"
#include "ui/EditorShortcuts.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace LibraryActions {

QFuture<Result<std::optional<TemplateSet>>> readFull(const TemplateSet &set)
{
    const auto *file = dynamic_cast<const TemplateFile *>(&set);
    // Anything but a brief TemplateFile is already whole and comes back as a finished future, so
    // callers have one path. The result holds a plain TemplateSet, without the fields TemplateFile
    // adds.
    if (!file || !file->brief)
        return QtFuture::makeReadyFuture(Result<std::optional<TemplateSet>>(std::optional<TemplateSet>(set)));
    return TemplateDbHelper::getInstance().getTemplateSetById(set.id);
}

void withWhole(QWidget *context, const TemplateSet &set, std::function<void(const TemplateSet &whole)> action)
{
    // The read may outlast the widget; the guard turns null then, and neither toast nor action
    // follows.
    QPointer<QWidget> guard(context);
    readFull(set).then(qApp, [guard, action = std::move(action)](const Result<std::optional<TemplateSet>> &full) {
        if (!guard)
            return;
        if (!full)
            kLog(full.error());
        // A failed read and a missing row give the same toast; only the failure is logged.
        if (!full || !*full) {
            toast(I18n::tr(QStringLiteral("msgTemplateDeleted")), -1);
            return;
        }
        // The reference is good only during this call, so an action that works on later must copy
        // the set, as print does.
        action(**full);
    });
}

std::shared_ptr<const TemplateSet> keep(const TemplateSet &set)
{
    // Copying as a plain TemplateSet would cut off the brief flag, and readFull would then take
    // the copy for a whole set.
    if (const auto *file = dynamic_cast<const TemplateFile *>(&set))
        return std::make_shared<const TemplateFile>(*file);
    return std::make_shared<const TemplateSet>(set);
}

void edit(const TemplateSet &set)
{
    // A set already open needs no read: the event carries the row as listed.
    if (isOpen(set.id)) {
        EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(set)));
        return;
    }
    readFull(set).then(qApp, [](const Result<std::optional<TemplateSet>> &full) {
        if (!full) {
            toast(I18n::tr(QStringLiteral("openFileFail")), -1);
            kLog(full.error());
            return;
        }
        // The read succeeded but found no row, which gets its own message, unlike a failed read.
        if (!*full) {
            toast(I18n::tr(QStringLiteral("msgTemplateDeleted")), -1);
            return;
        }
        EventBusExt::getDefault().fire(TemplateEditEvent(std::make_shared<const TemplateSet>(**full)));
    });
}

bool mayChange(QWidget *context, const TemplateSet &set)
{
    if (!isOpen(set.id))
        return true;
    TemplateUtils::showEditHint(context);
    return false;
}

int printStartPage(qint64 id)
{
    const std::optional<int> stored = SpUtils::getTemplateIndex(QString::number(id));
    // A stored 3 gives 3; a stored 0, a negative value or nothing stored gives 1.
    return stored && *stored >= 1 ? *stored : 1;
}

void print(QWidget *context, const TemplateSet &set)
{
    if (!mayChange(context, set))
        return;
    QPointer<QWidget> guard(context);
    withWhole(context, set, [guard](const TemplateSet &whole) {
        // The dialog works on this copy for as long as it is open.
        auto held = std::make_shared<TemplateSet>(whole);
        // The continuation's capture of held is what keeps the copy alive until the dialog
        // completes.
        showPrintDialog(guard, *held, printStartPage(whole.id)).then(qApp, [held](const QVariant &) {
            ScreenUtils::initialize();
        });
    });
}

void clearTemplateCache(qint64 id)
{
    // The index goes at once on the calling thread; the folder is removed on a pool thread, and a
    // failure there is only logged.
    SpUtils::removeTemplateIndex(QString::number(id));
    (void)QtConcurrent::run([id] {
        if (const Status s = FileUtils::deleteTemplateDirectory(id); !s)
            kLog(s.error());
    });
}

namespace {

// The question before a deletion, and the deletion its answer asks for: remove takes the row.
void askAndDelete(QWidget *context, const TemplateSet &set, std::function<QFuture<Result<int>>(qint64 id)> remove,
                  std::function<void()> onDeleted)
{
    if (!mayChange(context, set))
        return;
    // Only the id is kept for the answer, since the caller's set may be gone by the time the user
    // replies.
    const qint64 id = set.id;
    AlertDialogOptions options;
    options.rightButtonCallBack = [id, remove = std::move(remove), onDeleted = std::move(onDeleted)] {
        // A tab may have opened the set while the question was shown.
        if (isOpen(id)) {
            TemplateUtils::showEditHint(toastContext());
            return;
        }
        remove(id).then(qApp, [id, onDeleted](const Result<int> &n) {
            // A deletion that succeeds but touches no row counts as failed too; it has no reason
            // to show and nothing to log.
            if (!n || *n < 1) {
                toast(I18n::withReason(I18n::tr(QStringLiteral("deleteFailHint")),
                                       n ? QString() : TemplateDbHelper::reasonFor(n.failure())),
                      -1);
                if (!n)
                    kLog(n.error());
                return;
            }
            // Local data is cleared only once the row is gone, so a failed deletion leaves the
            // template usable.
            clearTemplateCache(id);
            toast(I18n::tr(QStringLiteral("deleteSucceed")), 1);
            if (onDeleted)
                onDeleted();
        });
    };
    showAlertDialog(context, I18n::tr(QStringLiteral("dialogFeedbackTitleRemind")),
                    I18n::tr(QStringLiteral("deletedTemplateHint")), options);
}

} // namespace

void deleteTemplate(QWidget *context, const TemplateSet &set, std::function<void()> onDeleted)
{
    askAndDelete(
        context, set, [](qint64 id) { return TemplateDbHelper::getInstance().delete_(id); }, std::move(onDeleted));
}

void deleteSharedTemplate(QWidget *context, const TemplateSet &set, TemplateSource source, std::function<void()> onDeleted)
{
    // The files go only with the row: a row left behind keeps what it lists.
    askAndDelete(
        context, set, [source](qint64 id) { return TemplateDbHelper::getInstance().deleteById(id, source); },
        std::move(onDeleted));
}

void guardShortcuts(QWidget *field)
{
    // Both connections share this flag, so the shortcuts switch only on a real change: a field
    // destroyed after losing the focus does not switch them on a second time.
    auto focused = std::make_shared<bool>(false);
    const auto follow = [focused](bool on) {
        if (*focused == on)
            return;
        *focused = on;
        setEditorShortcutsEnabled(!on);
    };
    QObject::connect(qApp, &QApplication::focusChanged, field, [field, follow](QWidget *before, QWidget *now) {
        if (now == field)
            follow(true);
        else if (before == field)
            follow(false);
    });
    // A field that goes while it has the focus gives the shortcuts back.
    QObject::connect(field, &QObject::destroyed, qApp, [follow] { follow(false); });
}

QList<qint64> openSetIds()
{
    QList<qint64> ids;
    // With no function installed the list is empty, so no set counts as open and mayChange lets
    // everything pass.
    if (LibraryEnvironment::openTemplateSets)
        for (const TemplateSet *set : LibraryEnvironment::openTemplateSets())
            if (set)
                ids << set->id;
    return ids;
}

bool isOpen(qint64 id) { return openSetIds().contains(id); }

} // namespace LibraryActions
