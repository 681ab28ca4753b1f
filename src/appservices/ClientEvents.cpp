/*
 * Collects client error events, drops repeats and hands the rest in batches to an installed
 * sender. uploadedLabelClient copies the shared client identity, shortens and scrubs the texts,
 * queues the event and restarts a delay; when the delay ends, onTimer passes the whole queue to
 * sendError. The keys of an accepted batch are remembered, and a refused batch returns to the
 * queue. The identity is copied at report time, so fields filled in later do not reach events
 * already queued.
 */
#include "ClientEvents.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// Layout warnings that a row or column "overflowed by N pixels" are noise, never errors.
const QString kLayoutOverflowWarning = QStringLiteral("overflowed by");

class QtReportClock : public ReportClock {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // Starting again drops a running timer, so at most one is pending. The timer is also the
    // context of its connection, so destroying it ends the callback.
    void start(int ms, std::function<void()> fired) override
    {
        cancel();
        _timer = std::make_unique<QTimer>();
        _timer->setSingleShot(true);
        QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [fired = std::move(fired)] {
            fired();
        });
        _timer->start(ms);
    }
    void cancel() override
    {
        if (_timer)
            _timer->stop();
        _timer.reset();
    }
    bool active() const override { return _timer && _timer->isActive(); }

private:
    std::unique_ptr<QTimer> _timer;
};

Json textOrNull(const std::optional<QString> &s) { return jsonOf(s); }

SentryUtils::DeviceIdSource &deviceIdSource()
{
    static SentryUtils::DeviceIdSource source;
    return source;
}

} // namespace

// Takes over the identity and texts, sets eventType to 0 and leaves createTime and md5Key for the
// caller to fill.
LabelClientEventEntity LabelClientEventEntity::copyData(const LabelClientEventEntity &source)
{
    LabelClientEventEntity e;
    e.appId = source.appId;
    e.appVersion = source.appVersion;
    e.platform = source.platform;
    e.deviceId = source.deviceId;
    e.username = source.username;
    e.os = source.os;
    e.locale = source.locale;
    e.eventName = source.eventName;
    e.eventDetail = source.eventDetail;
    e.eventType = 0;
    return e;
}

Json LabelClientEventEntity::toJson() const
{
    Json j;
    j["appId"] = textOrNull(appId);
    j["appVersion"] = textOrNull(appVersion);
    j["platform"] = textOrNull(platform);
    j["deviceId"] = textOrNull(deviceId);
    j["username"] = textOrNull(username);
    j["os"] = textOrNull(os);
    j["eventType"] = eventType;
    j["createTime"] = createTime;
    j["locale"] = textOrNull(locale);
    j["eventName"] = textOrNull(eventName);
    j["eventDetail"] = textOrNull(eventDetail);
    return j;
}

ClientEventReporter::ClientEventReporter() : _clock(std::make_unique<QtReportClock>()) {}

ClientEventReporter::~ClientEventReporter() = default;

ClientEventReporter &ClientEventReporter::instance()
{
    static ClientEventReporter reporter;
    return reporter;
}

// The clock must not be null, since it is used without a test.
void ClientEventReporter::setClock(std::unique_ptr<ReportClock> clock) { _clock = std::move(clock); }

void ClientEventReporter::setSender(Sender sender) { _sender = std::move(sender); }

bool ClientEventReporter::timerActive() const { return _clock->active(); }

// Text of at most kMaxLines lines is returned unchanged. Longer text keeps its head and tail
// lines, each with a line break in front: with a head of 2 and a tail of 1, the lines a, b, c, d,
// e would leave a, b and e.
QString ClientEventReporter::cutDetail(const QString &detail)
{
    const QStringList lines = detail.split(QLatin1Char('\n'));
    const qsizetype count = lines.size();
    if (count <= kMaxLines)
        return detail;
    QString out;
    for (qsizetype i = 0; i < count; ++i)
        if (i < kHeadLines || i >= count - kTailLines)
            out += QLatin1Char('\n') + lines[i];
    return out;
}

QString ClientEventReporter::md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ClientEventReporter::scrub(const QString &text) const
{
    QString out = text;
    // Paths below the home folder carry the user's account name.
    const QString home = QDir::homePath();
    // A home folder of "/" is passed over, as replacing it would turn "/tmp/a" into "~tmp~a". With
    // home "/home/ab", "/home/ab/x" becomes "~/x". The second replacement catches backslash paths
    // on Windows.
    if (home.size() > 1) {
        out.replace(home, QStringLiteral("~"));
        out.replace(QDir::toNativeSeparators(home), QStringLiteral("~"));
    }
    // An empty secret would match between all characters and fill the text with asterisks.
    if (_secrets)
        for (const QString &secret : _secrets())
            if (!secret.isEmpty())
                out.replace(secret, QStringLiteral("***"));
    return out;
}

void ClientEventReporter::uploadedLabelClient(const QString &eventName, const QString &eventDetail)
{
    if (eventName.contains(kLayoutOverflowWarning))
        return;
    // The key comes from the full detail before cutting and scrubbing, so details that differ only
    // in the lines cut away stay separate events. The event name plays no part in it.
    const QString key = md5Hex(eventDetail);
    LabelClientEventEntity e = LabelClientEventEntity::copyData(_labelClient);
    e.eventName = scrub(eventName);
    e.eventDetail = scrub(cutDetail(eventDetail));
    e.md5Key = key;
    e.createTime = _clock->nowMs();
    if (_uploadedListMd5.contains(key))
        return;
    for (const auto &waiting : _needUploadList)
        if (waiting.md5Key == key)
            return;
    // Each queued event starts the delay anew, so a burst leaves as one batch: with a delay of d,
    // events at 0 and d/2 go out together at 1.5 d. A repeat has returned above and does not put
    // the batch off.
    _clock->cancel();
    _needUploadList.push_back(std::move(e));
    _clock->start(kDebounceMs, [this] { onTimer(); });
}

void ClientEventReporter::onTimer()
{
    // The queue is emptied before sending because sendError may put the same events back; clearing
    // it afterwards would lose them.
    std::vector<LabelClientEventEntity> batch = std::move(_needUploadList);
    _needUploadList.clear();
    sendError(std::move(batch));
}

void ClientEventReporter::sendError(std::vector<LabelClientEventEntity> events)
{
    if (events.empty())
        return;
    if (!_sender) {
        // Until the service's sender is installed the events wait for the next batch.
        _needUploadList.insert(_needUploadList.end(), events.begin(), events.end());
        return;
    }
    Json list = Json::array();
    for (const auto &e : events)
        list.push_back(e.toJson());
    // The callback owns a copy of the batch, as the answer may come after sendError has returned.
    // Keys are remembered only on acceptance, so a refused event can be sent again.
    _sender(list, [this, events](bool accepted) {
        if (accepted) {
            for (const auto &e : events)
                if (e.md5Key && !_uploadedListMd5.contains(*e.md5Key))
                    _uploadedListMd5 << *e.md5Key;
        } else {
            // Nothing is lost: they go out with the batch of the next reported event.
            _needUploadList.insert(_needUploadList.end(), events.begin(), events.end());
        }
    });
}

// The sender and clock stay installed, but the client identity is wiped and has to be filled in
// again.
void ClientEventReporter::reset()
{
    _clock->cancel();
    _needUploadList.clear();
    _uploadedListMd5.clear();
    _labelClient = {};
}

void SentryUtils::setDeviceIdSource(DeviceIdSource source) { deviceIdSource() = std::move(source); }

std::optional<QString> SentryUtils::getDeviceId()
{
    std::optional<QString> id;
    if (deviceIdSource()) {
        id = deviceIdSource()();
    } else {
#if defined(Q_OS_LINUX)
        QFile file(QStringLiteral("/etc/machine-id"));
        if (file.open(QIODevice::ReadOnly))
            id = QString::fromLatin1(file.readAll());
#elif defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        const QByteArray unique = QSysInfo::machineUniqueId();
        if (!unique.isEmpty())
            id = QString::fromLatin1(unique);
#endif
    }
    if (!id)
        return std::nullopt;
    // The Linux machine-id file ends in a line break, which would otherwise end up inside the
    // report's detail.
    id->remove(QLatin1Char('\r'));
    id->remove(QLatin1Char('\n'));
#if defined(Q_OS_WIN)
    for (QChar brace : {QLatin1Char('{'), QLatin1Char('}')})
        if (const qsizetype at = id->indexOf(brace); at >= 0)
            id->remove(at, 1);
#endif
    return id;
}

// The detail reads "[first, second, id]" and all of it feeds the key, so the same pair on one
// device gives the same key.
void SentryUtils::sendCreateFileErrorInfoToSentry(const QString &first, const QString &second)
{
    const std::optional<QString> id = getDeviceId();
    const QString detail = QStringLiteral("[") + first + QStringLiteral(", ") + second + QStringLiteral(", ")
        + id.value_or(QStringLiteral("deviceId获取失败！")) + QStringLiteral("]");
    ClientEventReporter::instance().uploadedLabelClient(QStringLiteral("文件创建失败!"), detail);
}

// The error text is the whole detail, so font failures with equal text share one key.
void SentryUtils::sendGetFontErrorInfoToSentry(const QString &error)
{
    ClientEventReporter::instance().uploadedLabelClient(QStringLiteral("获取系统字体失败!"), error);
}
