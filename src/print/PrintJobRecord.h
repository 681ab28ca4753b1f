#pragma once

#include "PrintTask.h"

#include "model/Enums.h"
#include "model/Json.h"
#include "model/TemplateSet.h"
#include "storage/PrintLogEntity.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TemplateDbHelper;

// The fields every print statistics record has.
struct LabelPrintStatisticEntity {
    int width = 0;  // mm
    int height = 0; // mm
    int shape = 0;
    bool bg = false;
    qint64 count = 0; // range × copies passes 2^31 long before it hits the pickers' limits
    int colNum = 1;
    QString region;
    QString platform;
    int dpi = 203;
};

// The record posted to the service after a job; its JSON keys are in the service's order.
struct LabelPrintStatisticDetailEntity : LabelPrintStatisticEntity {
    int paperType = 0; // index of the print mode
    QString appVersion;
    std::optional<QString> username;
    std::optional<QString> deviceId;
    QString ptName;

    Json toJson() const;
};

// What one finished job was: the task after the run (its set is the printed copy at the
// printer's resolution) and the dialog's choices.
struct PrintJobFacts {
    const PrintTask *task = nullptr;
    TemplateSet *tempSet = nullptr; // the dialog's set
    QString printerName;
    int dpi = 203;
    int dotsPerMm = 8;
    PrintMode printMode = PrintMode::Picture;
    // A run that ended early: the labels of the sections the printer took and the last data
    // page they reached. Unset, the job printed its whole range.
    std::optional<qint64> sentLabels;
    int sentLastPage = 0;
};

// Records a job that went through: statistics, print count, device for feedback, the
// print log row and the next remembered serial start. Work on the library is issued in
// this order and finishes in the background.
class PrintJobRecorder {
public:
    // The operating system's name as logged: "windows", "macos" or "linux".
    static QString platformName();
    // Labels of the job: copies × data pages of the range.
    static qint64 labelCount(const PrintTask &task);
    // What the job printed: its whole range, or what was sent of it.
    static qint64 labelCount(const PrintJobFacts &job);
    // The first data page the next job of a remembered serial starts at.
    static int nextSerialStart(const PrintJobFacts &job);

    static LabelPrintStatisticDetailEntity statistic(const PrintJobFacts &job);
    static PrintLogEntity printLog(const PrintJobFacts &job, qint64 copyAfter, qint64 nowMs);

    // _savePrintCount. serialStart gets the next start when a remembered serial moved on.
    static void savePrintCount(const PrintJobFacts &job, TemplateDbHelper &db,
                               const std::function<void(int)> &serialStart = {});
    // _saveTemplateForSN; true when the set remembers its serial and was stored again.
    static bool saveTemplateForSN(const PrintJobFacts &job, TemplateDbHelper &db,
                                  const std::function<void(int)> &serialStart = {});
    // As above, the store counted in the record that hold belongs to (one savePrintCount made).
    static bool saveTemplateForSN(const PrintJobFacts &job, TemplateDbHelper &db,
                                  const std::function<void(int)> &serialStart, const std::shared_ptr<void> &hold);
    // Stores the set again by deleting its row and inserting it, in one transaction; the
    // first template is marked new when no row was there. A failure is told to the user.
    static void storeAgain(const TemplateSet &set, TemplateDbHelper &db);
    // A record whose writes fail is told to the user once its last write has answered,
    // with the labels printed; a remembered serial's next start is then kept here for the
    // rest of the run, since the library still holds the one before the job.
    static std::optional<int> sessionSerialStart(qint64 setId);
    // The user chose the serial start again (remembering it off): the run's one goes.
    static void forgetSerialStart(qint64 setId);
    // Runs then once the library has answered every write of the records begun so far (at
    // once when none is under way), unless context has gone: a quit waits for it, or a
    // remembered serial would be printed again.
    static void whenStored(QObject *context, std::function<void()> then);
};
