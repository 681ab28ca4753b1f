#pragma once

#include "model/Json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// One client event of the error reports.
struct LabelClientEventEntity {
    std::optional<QString> appId;
    std::optional<QString> appVersion;
    std::optional<QString> platform;
    std::optional<QString> deviceId;
    std::optional<QString> os;
    std::optional<QString> username;
    int eventType = 0;
    std::optional<QString> eventName;
    std::optional<QString> eventDetail;
    qint64 createTime = 0;
    std::optional<QString> md5Key; // for deduplication only, never sent
    std::optional<QString> locale;

    static LabelClientEventEntity copyData(const LabelClientEventEntity &source);
    Json toJson() const;
};

// Time and the one report timer, replaceable so that tests can drive them.
class ReportClock {
public:
    virtual ~ReportClock() = default;
    virtual qint64 nowMs() const = 0;
    virtual void start(int ms, std::function<void()> fired) = 0;
    virtual void cancel() = 0;
    virtual bool active() const = 0;
};

// Collects client events for 3 s after the last one and posts them as one batch.
// Events are keyed by the MD5 of their detail; a key already waiting or accepted in this
// run is dropped; a batch the service did not accept goes back to the queue.
class ClientEventReporter {
public:
    static constexpr int kDebounceMs = 3000;
    static constexpr int kMaxLines = 80;
    static constexpr int kHeadLines = 50;
    static constexpr int kTailLines = 31;

    // Posts the JSON list; accepted is true for an HTTP 200 answer.
    using Sender = std::function<void(const Json &events, std::function<void(bool accepted)> done)>;

    ClientEventReporter();
    ~ClientEventReporter();

    static ClientEventReporter &instance();

    void setClock(std::unique_ptr<ReportClock> clock);
    // The service's sender, installed at start-up; until then the events wait.
    void setSender(Sender sender);

    // The template the events are filled from.
    LabelClientEventEntity &labelClient() { return _labelClient; }

    // Texts that must never leave the machine in a report (the login token); the home
    // folder is always replaced by "~".
    void setSecrets(std::function<QStringList()> secrets) { _secrets = std::move(secrets); }

    void uploadedLabelClient(const QString &eventName, const QString &eventDetail);

    const std::vector<LabelClientEventEntity> &pending() const { return _needUploadList; }
    const QStringList &uploadedKeys() const { return _uploadedListMd5; }
    bool timerActive() const;

    // Keeps the first 50 and the last 31 lines of a detail longer than 80 lines.
    static QString cutDetail(const QString &detail);
    static QString md5Hex(const QString &text);
    // The text with the home folder as "~" and every secret masked.
    QString scrub(const QString &text) const;

    void reset();

private:
    void onTimer();
    void sendError(std::vector<LabelClientEventEntity> events);

    LabelClientEventEntity _labelClient;
    std::vector<LabelClientEventEntity> _needUploadList;
    QStringList _uploadedListMd5;
    std::unique_ptr<ReportClock> _clock;
    Sender _sender;
    std::function<QStringList()> _secrets;
};

// Small reports of failures the program caught itself.
namespace SentryUtils {
// Answers the device id for reports (fresh each time), or none.
using DeviceIdSource = std::function<std::optional<QString>()>;
void setDeviceIdSource(DeviceIdSource source);
std::optional<QString> getDeviceId();
void sendCreateFileErrorInfoToSentry(const QString &first, const QString &second);
void sendGetFontErrorInfoToSentry(const QString &error);
} // namespace SentryUtils
