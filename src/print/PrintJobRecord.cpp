#include "PrintJobRecord.h"

#include "PrintEnvironment.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "model/WhileAlive.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <vector>

namespace {

QObject *uiContext() { return QCoreApplication::instance(); }

// Records whose writes the library has not answered yet, and who waits for the last one.
std::atomic<int> gPendingRecords{0};
std::mutex gWaitersMutex;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> gWaiters;

// The next serial start of each set whose record could not be stored, for the rest of the
// run: the library still holds the start before the job. Used on the interface thread only.
QHash<qint64, int> gSerialStarts;

void tellWaiters()
{
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
    {
        std::lock_guard lock(gWaitersMutex);
        waiters.swap(gWaiters);
    }
    for (auto &[context, then] : waiters)
        if (context)
            QMetaObject::invokeMethod(context, then, Qt::QueuedConnection);
}

// What the labels of a job were, for the user when their record is lost.
struct PrintedLabels {
    int firstPage = 0;
    int lastPage = 0;
    qint64 labels = 0;
    std::optional<int> nextStart; // a remembered serial's next start
};

// Held by every answer a record waits for; the record is stored once the last one goes,
// and the user is told then when any of its writes failed.
struct RecordState {
    std::optional<PrintedLabels> printed; // none: a set stored again outside a job
    std::optional<Error> failed;          // the first write that failed
    RecordState() { ++gPendingRecords; }
    ~RecordState();
    RecordState(const RecordState &) = delete;
    RecordState &operator=(const RecordState &) = delete;
    void note(const Error &why)
    {
        kLog(QStringLiteral("record not stored: ") + why.message);
        if (!failed)
            failed = why;
    }
};
using RecordHold = std::shared_ptr<RecordState>;

void tellNotStored(const std::optional<PrintedLabels> &printed, const Error &why)
{
    const QString reason = TemplateDbHelper::reasonFor(why);
    if (!printed) {
        toast(I18n::withReason(I18n::tr(QStringLiteral("templateSaveFail")), reason), -1);
        return;
    }
    QString told = I18n::tr(QStringLiteral("printRecordFail"),
                            {reason.isEmpty() ? why.message : reason, QString::number(printed->firstPage),
                             QString::number(printed->lastPage), QString::number(printed->labels)});
    if (printed->nextStart)
        told += QLatin1Char(' ') + I18n::tr(QStringLiteral("printRecordNextStart"), {QString::number(*printed->nextStart)});
    QWidget *window = toastContext();
    if (!window) {
        toast(told, -1);
        return;
    }
    AlertDialogOptions options;
    options.isSingleButton = true;
    // Its one button only closes it; Enter does the same.
    options.rightButtonCallBack = [] {};
    (void)showAlertDialog(window, I18n::tr(QStringLiteral("titleHint")), told, options);
}

RecordState::~RecordState()
{
    // The last answer may be let go on the library's thread: the user is told on the interface's.
    if (failed && QCoreApplication::instance())
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [printed = printed, why = *failed] { tellNotStored(printed, why); },
            Qt::QueuedConnection);
    if (--gPendingRecords == 0)
        tellWaiters();
}

// job: the job whose record it is; none for a set stored again outside one.
RecordHold holdRecord(const PrintJobFacts *job = nullptr)
{
    auto hold = std::make_shared<RecordState>();
    if (job) {
        PrintedLabels printed;
        printed.firstPage = job->task->startPage;
        printed.lastPage = PrintJobRecorder::nextSerialStart(*job) - 1;
        printed.labels = PrintJobRecorder::labelCount(*job);
        hold->printed = printed;
    }
    return hold;
}

void storeAgainHeld(const TemplateSet &set, TemplateDbHelper &db, const RecordHold &hold)
{
    // Asked first so that the row's absence can mark the template new; the delete and the
    // insert then run as one transaction, so a failed insert never loses the stored set.
    db.getTemplateSetById(set.id).then(qApp, whileAlive(uiContext(), [&db, set, hold](const Result<std::optional<TemplateSet>> &found) {
        TemplateSet stored = set;
        if (found.ok() && !found.value() && !stored.templates.empty())
            stored.templates.front().isNew = 1;
        db.replace(stored).then(qApp, whileAlive(uiContext(), [id = stored.id, hold](const Result<int> &replaced) {
            const std::optional<int> next = hold->printed ? hold->printed->nextStart : std::nullopt;
            if (!replaced) {
                hold->note(replaced.failure());
                // The next run of this session goes on after these labels all the same.
                if (next)
                    gSerialStarts.insert(id, *next);
                return;
            }
            if (next)
                gSerialStarts.remove(id);
            EventBusExt::getDefault().fire(LocalTemplateUpdateEvent{});
            EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(id, true));
        }));
    }));
}

int wholeMm(int dots, int dotsPerMm) { return dots / std::max(1, dotsPerMm); }

// The stored counts are 32-bit: a running total past that stays at the largest.
int storedCount(qint64 n) { return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max())); }

} // namespace

Json LabelPrintStatisticDetailEntity::toJson() const
{
    Json j = Json::object();
    j["width"] = width;
    j["height"] = height;
    j["shape"] = shape;
    j["bg"] = bg;
    j["count"] = count;
    j["colNum"] = colNum;
    j["region"] = toStd(region);
    j["platform"] = toStd(platform);
    j["dpi"] = dpi;
    j["updateTime"] = nullptr;
    j["paperType"] = paperType;
    j["appVersion"] = toStd(appVersion);
    j["username"] = jsonOf(username);
    j["deviceId"] = jsonOf(deviceId);
    j["ptType"] = nullptr;
    j["ptName"] = toStd(ptName);
    return j;
}

QString PrintJobRecorder::platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

qint64 PrintJobRecorder::labelCount(const PrintTask &task)
{
    return qint64(task.copies) * (qint64(task.endPage) - task.startPage + 1);
}

qint64 PrintJobRecorder::labelCount(const PrintJobFacts &job)
{
    return job.sentLabels ? *job.sentLabels : labelCount(*job.task);
}

int PrintJobRecorder::nextSerialStart(const PrintJobFacts &job)
{
    // A data page whose labels were only partly sent has had its number printed: the next
    // job starts after it.
    return (job.sentLabels ? job.sentLastPage : job.task->endPage) + 1;
}

LabelPrintStatisticDetailEntity PrintJobRecorder::statistic(const PrintJobFacts &job)
{
    const PrintTask &task = *job.task;
    const TemplateSet &copy = task.templateSet;
    LabelPrintStatisticDetailEntity s;
    s.width = wholeMm(copy.width, job.dotsPerMm);
    s.height = wholeMm(copy.height, job.dotsPerMm);
    s.shape = task.templ.shapeType;
    s.bg = !task.templ.elements.empty() && task.templ.elements.front().elementType() == ElementType::background;
    s.count = labelCount(job);
    s.colNum = task.colNum;
    s.region = QLocale::system().name();
    s.platform = platformName();
    s.dpi = job.dpi;
    s.paperType = int(job.printMode);
    s.appVersion = PrintEnvironment::appVersion ? PrintEnvironment::appVersion() : QString();
    s.username = PrintEnvironment::userName ? PrintEnvironment::userName() : std::nullopt;
    s.deviceId = SpUtils::getValue(SpKeys::deviceId);
    s.ptName = job.printerName;
    return s;
}

PrintLogEntity PrintJobRecorder::printLog(const PrintJobFacts &job, qint64 copyAfter, qint64 nowMs)
{
    const PrintTask &task = *job.task;
    const TemplateSet &copy = task.templateSet;
    const int templateDpm =
        job.tempSet && !job.tempSet->templates.empty() ? std::max(1, job.tempSet->templates.front().dotsPerMm) : 8;
    const double ratio = double(job.dotsPerMm) / templateDpm;
    PrintLogEntity e;
    e.tempId = copy.id;
    e.tempName = copy.name;
    e.width = int(copy.width / ratio);
    e.height = int(copy.height / ratio);
    e.column = task.colNum;
    e.dpi = job.dpi;
    e.printer = job.printerName;
    e.platform = platformName();
    e.username = PrintEnvironment::userName ? PrintEnvironment::userName() : std::nullopt;
    e.createTime = nowMs;
    e.copy = storedCount(copyAfter);
    e.appVersion = PrintEnvironment::appVersion ? PrintEnvironment::appVersion() : QString();
    return e;
}

void PrintJobRecorder::savePrintCount(const PrintJobFacts &job, TemplateDbHelper &db,
                                      const std::function<void(int)> &serialStart)
{
    const PrintTask &task = *job.task;
    const qint64 n = labelCount(job);
    const RecordHold hold = holdRecord(&job);

    const LabelPrintStatisticDetailEntity record = statistic(job);
    if (PrintEnvironment::postStatistic)
        PrintEnvironment::postStatistic(record.toJson());

    const int countAfter = storedCount(qint64(task.templateSet.tmCount.value_or(0)) + n);
    // The dialog's set follows the stored count, so that storing it again (the serial memory
    // below, a later save) keeps the raised count.
    if (job.tempSet)
        job.tempSet->tmCount = countAfter;
    db.updateByPrintCount(task.templateSet.id, countAfter).then(qApp, whileAlive(uiContext(), [hold](const Result<int> &changed) {
        if (!changed)
            hold->note(changed.failure());
        else if (changed.value() == 1)
            EventBusExt::getDefault().fire(LocalTemplateUpdateEvent{});
    }));

    if (PrintEnvironment::rememberDevice)
        PrintEnvironment::rememberDevice(record.deviceId, record.platform, record.ptName);

    db.savePrintLog(printLog(job, countAfter, QDateTime::currentMSecsSinceEpoch()))
        .then(qApp, whileAlive(uiContext(), [hold](const Result<qint64> &row) {
            if (row.ok()) {
                kLog(QStringLiteral("save print log ") + QString::number(row.value()));
            } else {
                kLog(QStringLiteral("save print log error = ") + row.error());
                hold->note(row.failure());
            }
        }));

    saveTemplateForSN(job, db, serialStart, hold);
}

bool PrintJobRecorder::saveTemplateForSN(const PrintJobFacts &job, TemplateDbHelper &db,
                                         const std::function<void(int)> &serialStart)
{
    return saveTemplateForSN(job, db, serialStart, holdRecord(&job));
}

bool PrintJobRecorder::saveTemplateForSN(const PrintJobFacts &job, TemplateDbHelper &db,
                                         const std::function<void(int)> &serialStart, const std::shared_ptr<void> &hold)
{
    TemplateSet *set = job.tempSet;
    if (!set || set->templates.empty())
        return false;
    Template &first = set->templates.front();
    if (!first.isSupportRememberSN() || !first.rememberSn)
        return false;
    const int next = nextSerialStart(job);
    first.rememberSnStartIndex = next;
    if (serialStart)
        serialStart(next);
    RecordHold record = std::static_pointer_cast<RecordState>(hold);
    if (!record)
        record = holdRecord(&job);
    if (record->printed)
        record->printed->nextStart = next;
    storeAgainHeld(*set, db, record);
    return true;
}

void PrintJobRecorder::storeAgain(const TemplateSet &set, TemplateDbHelper &db) { storeAgainHeld(set, db, holdRecord()); }

std::optional<int> PrintJobRecorder::sessionSerialStart(qint64 setId)
{
    const auto it = gSerialStarts.constFind(setId);
    return it == gSerialStarts.cend() ? std::nullopt : std::optional<int>(*it);
}

void PrintJobRecorder::forgetSerialStart(qint64 setId) { gSerialStarts.remove(setId); }

void PrintJobRecorder::whenStored(QObject *context, std::function<void()> then)
{
    {
        std::lock_guard lock(gWaitersMutex);
        if (gPendingRecords > 0) {
            gWaiters.emplace_back(context, std::move(then));
            return;
        }
    }
    if (context)
        then();
}
