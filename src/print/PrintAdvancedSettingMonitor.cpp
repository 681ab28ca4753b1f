/*
 * Keeps a snapshot of a set's size and of its first template's spacing and offsets. Construction
 * takes it, a comparison tells whether the live set has moved away from it, and discarding copies
 * it back. Saving moves the snapshot forward first, then hands a copy of the set to the library
 * and answers through a future. The set is held by pointer, so it must outlive the monitor.
 */
#include "PrintAdvancedSettingMonitor.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QPromise>

// The dots are whole numbers from the table, not worked out from the label: 300 / 25.4 is about
// 11.8 and stands as 12, 1200 / 25.4 is about 47.2 and stands as 48.
const QList<DpiEntry> &printDpiList()
{
    static const QList<DpiEntry> list{
        {QStringLiteral("203"), 8},  {QStringLiteral("300"), 12}, {QStringLiteral("400"), 16},
        {QStringLiteral("600"), 24}, {QStringLiteral("800"), 32}, {QStringLiteral("1200"), 48},
    };
    return list;
}

std::optional<DpiEntry> dpiEntryByLabel(const QString &label)
{
    for (const DpiEntry &e : printDpiList())
        if (e.label == label)
            return e;
    return std::nullopt;
}

PrintAdvancedSettingMonitor::PrintAdvancedSettingMonitor(TemplateSet &set) : _set(&set) { record(); }

// Without a template the margin and offsets keep what they held before, 0 at first.
void PrintAdvancedSettingMonitor::record()
{
    templateWidth = _set->width;
    templateHeight = _set->height;
    if (!_set->templates.empty()) {
        const Template &t = _set->templates.front();
        colMargin = t.colMargin;
        topOffset = t.topOffset;
        leftOffset = t.leftOffset;
    }
}

// Of the templates only the first is compared, the one record() reads.
bool PrintAdvancedSettingMonitor::checkSettingsChanges() const
{
    if (_set->width != templateWidth || _set->height != templateHeight)
        return true;
    if (_set->templates.empty())
        return false;
    const Template &t = _set->templates.front();
    return t.colMargin != colMargin || t.topOffset != topOffset || t.leftOffset != leftOffset;
}

void PrintAdvancedSettingMonitor::discardChanges()
{
    _set->width = templateWidth;
    _set->height = templateHeight;
    if (_set->templates.empty())
        return;
    Template &t = _set->templates.front();
    t.width = templateWidth;
    t.height = templateHeight;
    t.colMargin = colMargin;
    t.topOffset = topOffset;
    t.leftOffset = leftOffset;
}

QFuture<bool> PrintAdvancedSettingMonitor::saveChanges(TemplateDbHelper *library)
{
    // Taken before the library answers: from here on checkSettingsChanges compares with these
    // values and discardChanges comes back to them.
    record();
    // The write goes on by itself once started, even when the dialog closes meanwhile, so it
    // works on a copy taken now.
    auto copy = std::make_shared<TemplateSet>(*_set);
    // QPromise can't be copied; shared, it outlives this call and stays with the nested callbacks
    // until the inner one finishes it.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> done = promise->future();
    TemplateDbHelper &db = library ? *library : TemplateDbHelper::getInstance();
    // A set that had no row yet is stored as new. The row is replaced in one transaction:
    // deleting first and inserting after would lose the stored set when the insert fails.
    db.getTemplateSetById(copy->id).then(qApp, [&db, copy, promise](const Result<std::optional<TemplateSet>> &stored) {
        if (!(stored && stored->has_value()) && !copy->templates.empty())
            copy->templates.front().isNew = 1;
        db.replace(*copy).then(qApp, [copy, promise](const Result<int> &replaced) {
            if (!replaced) {
                kLog(QStringLiteral("print settings not stored: ") + replaced.error());
                toast(I18n::withReason(I18n::tr(QStringLiteral("saveFail")), TemplateDbHelper::reasonFor(replaced.failure())),
                      -1);
            }
            EventBusExt::getDefault().fire(LocalTemplateUpdateEvent{});
            EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(copy->id, true));
            // The result goes in before finish(), as a finished promise takes no more.
            promise->addResult(bool(replaced));
            promise->finish();
        });
    });
    return done;
}
