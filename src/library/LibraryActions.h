#pragma once

#include "model/Enums.h"
#include "model/Result.h"
#include "model/TemplateSet.h"

#include <QFuture>
#include <QList>

#include <functional>
#include <memory>

class QWidget;
class TemplateDbHelper;

// What the library screens need from the cloud and account screens above them. The
// application fills these in at start-up; a menu entry whose function is empty is left out.
struct LibraryEnvironment {
    // Shares the set by share code (TemplateUploadLocation share).
    static inline std::function<void(QWidget *context, const TemplateSet &set)> shareTemplate;
    // Lets the user choose where the set goes in the cloud, then uploads it.
    static inline std::function<void(QWidget *context, const TemplateSet &set)> uploadTemplate;
    // The administrators' batch upload over the listed sets.
    static inline std::function<void(QWidget *context, const QList<TemplateSet> &sets)> batchUpload;
    // Whether the signed-in user administers a vendor or the whole service.
    static inline std::function<bool()> isAdministrator;
    // Whether login is switched off or a user is signed in; otherwise asks for a login
    // and answers false. Without it, nobody needs to sign in.
    static inline std::function<bool()> isLogin;
    // The sets open in editor tabs, in tab order. The window installs it; a set open there
    // is not deleted, renamed or moved.
    static inline std::function<QList<const TemplateSet *>()> openTemplateSets;
};

// The template operations shared by the library page, the recent list and the cards. Each
// ends in a toast or a dialog that says what happened; a failure changes nothing.
namespace LibraryActions {

// The whole set of a listed row: a brief row is read again by id; none when it is gone.
QFuture<Result<std::optional<TemplateSet>>> readFull(const TemplateSet &set);
// Runs action with the whole set of a listed row while context lives; a set that is gone or
// cannot be read is told instead.
void withWhole(QWidget *context, const TemplateSet &set, std::function<void(const TemplateSet &whole)> action);
// A copy of a listed row that stays what it is: a brief row stays brief, so what acts on the
// copy still reads the whole set first.
std::shared_ptr<const TemplateSet> keep(const TemplateSet &set);
// Opens the set in an editor tab, or brings its tab forward when it is open.
void edit(const TemplateSet &set);
// Opens the print dialog on the set at its last edited page (refused while it is open).
void print(QWidget *context, const TemplateSet &set);
// Refused (with the edit hint) when the set is open in a tab; true when it may go on.
bool mayChange(QWidget *context, const TemplateSet &set);
// Asks, deletes the row and clears the set's local data; onDeleted runs after a delete.
void deleteTemplate(QWidget *context, const TemplateSet &set, std::function<void()> onDeleted);
// The same for a set of the share table: its share row goes whatever the deletion
// reports, then its cached files, then onDeleted runs.
void deleteSharedTemplate(QWidget *context, const TemplateSet &set, TemplateSource source, std::function<void()> onDeleted);
// The remembered page index and the set folder of a deleted set; not waited for.
void clearTemplateCache(qint64 id);
// The ids of the sets open in editor tabs.
QList<qint64> openSetIds();
// Whether the set is open in an editor tab.
bool isOpen(qint64 id);
// The page the print preview starts at: the stored index when 1 or more, else 1.
int printStartPage(qint64 id);
// Turns the application's keyboard shortcuts off while the field has the focus, so typing
// in it never reaches the window's shortcuts.
void guardShortcuts(QWidget *field);

} // namespace LibraryActions
