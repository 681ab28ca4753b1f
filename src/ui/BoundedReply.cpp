#include "BoundedReply.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

ReplyBound &BoundedReply::pictures()
{
    static ReplyBound bound{64 * 1024 * 1024, 5 * 60 * 1000};
    return bound;
}

void BoundedReply::guard(QNetworkReply *reply, ReplyBound bound, std::function<void(Outcome why)> stop)
{
    reply->setReadBufferSize(kReadAhead);
    const auto end = [reply, stop](Outcome why) {
        // A reply that has already failed is on its way to finished.
        if (reply->error() != QNetworkReply::NoError || !reply->isRunning())
            return;
        stop(why);
        reply->abort();
    };
    if (bound.deadlineMs > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [end] { end(Outcome::timedOut); });
        // From the end of sending: an upload may take its time.
        QObject::connect(reply, &QNetworkReply::requestSent, deadline, [deadline, ms = bound.deadlineMs] {
            if (!deadline->isActive())
                deadline->start(ms);
        });
    }
    if (bound.maxBytes > 0)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, end, max = bound.maxBytes] {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (declared.isValid() && declared.toLongLong() > max
                && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull())
                end(Outcome::tooLarge);
        });
}

void BoundedReply::read(QNetworkReply *reply, ReplyBound bound, QObject *context, Done done)
{
    struct State {
        QByteArray body;
        std::optional<Outcome> stopped;
    };
    auto state = std::make_shared<State>();
    guard(reply, bound, [state](Outcome why) {
        state->body.clear();
        state->stopped = why;
    });
    const auto take = [reply, state, max = bound.maxBytes] {
        if (!reply->isOpen() || state->stopped)
            return;
        const QByteArray data = reply->readAll();
        if (max > 0 && state->body.size() + data.size() > max) {
            state->body.clear();
            state->stopped = Outcome::tooLarge;
            reply->abort();
            return;
        }
        state->body += data;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, state, take, done] {
        reply->deleteLater();
        take();
        if (state->stopped)
            return done(*state->stopped, {});
        // What an error reply said, within the bound, may still tell the reader something.
        if (reply->error() != QNetworkReply::NoError)
            return done(Outcome::failed, std::move(state->body));
        done(Outcome::whole, std::move(state->body));
    });
}
