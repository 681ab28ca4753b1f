#pragma once

#include "model/TemplateSet.h"
#include "model/ValuePair.h"

#include <QFuture>
#include <QList>

class TemplateDbHelper;

// The printer resolutions offered, label and dots per millimetre (203 dpi counts as 8).
struct DpiEntry {
    QString label;
    int dotsPerMm = 8;
    bool operator==(const DpiEntry &other) const = default;
};
const QList<DpiEntry> &printDpiList();
// The entry of that label, or none.
std::optional<DpiEntry> dpiEntryByLabel(const QString &label);

// The size, spacing and offsets of a set as they were when the print task was set up, so
// the dialog can offer to store changes and put them back when they were not stored.
class PrintAdvancedSettingMonitor {
public:
    explicit PrintAdvancedSettingMonitor(TemplateSet &set);

    int templateWidth = 0;
    int templateHeight = 0;
    int colMargin = 0;
    int topOffset = 0;
    int leftOffset = 0;

    bool checkSettingsChanges() const;
    // The recorded values back into the set and its first template.
    void discardChanges();
    // Records the current values and stores the set (its row replaced as a whole); the
    // completion tells whether the library took it.
    QFuture<bool> saveChanges(TemplateDbHelper *library = nullptr);

private:
    void record();
    TemplateSet *_set;
};
