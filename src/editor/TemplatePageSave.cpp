// The page's save road: a set with a stored row saves at once, a new one asks for its folder.
#include "TemplatePage.h"

#include "TemplateDialogs.h"
#include "canvas/EditCanvas.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "storage/TemplateDbHelper.h"

#include <QApplication>

namespace {

TemplatePage::SavedRowLookup &savedRowLookup()
{
    static TemplatePage::SavedRowLookup lookup = [](qint64 id) {
        return TemplateDbHelper::getInstance().getTemplateSetById(id).then(
            [](const Result<std::optional<TemplateSet>> &row) { return row.ok() && row.value().has_value(); });
    };
    return lookup;
}

} // namespace

void TemplatePage::setSavedRowLookup(SavedRowLookup lookup) { savedRowLookup() = std::move(lookup); }

bool TemplatePage::saveUnderWay() const { return _saveAsked || (_canvas && _canvas->saving()); }

void TemplatePage::fireSave(int kind, std::optional<QString> folder)
{
    EventBusExt::getDefault().fire(SaveTemplateEvent(kind, BuildContext(this), _templateSet.id, std::move(folder)));
    // Queued behind the event: by then the canvas has taken the save and says it is saving.
    QMetaObject::invokeMethod(this, [this] { _saveAsked = false; }, Qt::QueuedConnection);
}

void TemplatePage::handleSaveTemplate(bool isExitSave)
{
    if (_isBusy) {
        // Dropping a save from the close question would leave the tab open with the user
        // believing it saved; it runs as soon as the lock ends instead.
        if (isExitSave)
            _exitSavePending = true;
        return;
    }
    _isBusy = true;
    delayed();
    templateRotation(0);
    _saveAsked = true;
    const int kind = isExitSave ? 5 : 0;
    QPointer<TemplatePage> self(this);
    savedRowLookup()(_templateSet.id).then(qApp, whileAlive(this, [self, kind](bool saved) {
        if (!self)
            return;
        if (saved) {
            self->fireSave(kind);
            return;
        }
        TemplateDialogs::showTemplateLocationChoosePop(self).then(qApp, whileAlive(self, [self, kind](const std::optional<QString> &f) {
            if (!self)
                return;
            if (f)
                self->fireSave(kind, *f);
            else
                self->_saveAsked = false;
        }));
    }));
}

void TemplatePage::askCloseQuestion()
{
    QPointer<TemplatePage> self(this);
    TemplateDialogs::showCloseTemplateAlert(this).then(qApp, whileAlive(this, [self](const std::optional<bool> &answer) {
        if (!self || !answer)
            return;
        if (*answer)
            self->handleSaveTemplate(true);
        else
            EventBusExt::getDefault().fire(ExitEditTemplate{});
    }));
}
