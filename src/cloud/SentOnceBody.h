#pragma once

#include <QByteArray>
#include <QHttpMultiPart>
#include <QIODevice>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// A request body that the HTTP layer can read only once. Qt sends a request again, a POST
// too, when its connection closes before the reply has been read, although the service may
// have carried it out already; a body it cannot rewind makes it fail the reply instead
// (QNetworkReply::ContentReSendError), so a change reaches the service at most once.
class SentOnceBody : public QIODevice {
    Q_OBJECT
public:
    // Reads source, open for reading, from its start.
    explicit SentOnceBody(std::unique_ptr<QIODevice> source, QObject *parent = nullptr);
    static SentOnceBody *ofBytes(const QByteArray &bytes, QObject *parent = nullptr);

    // Random access, so Qt knows the length and streams the body instead of copying it.
    bool isSequential() const override { return false; }
    qint64 size() const override { return _source->size(); }
    bool reset() override { return false; }
    bool seek(qint64 pos) override { return pos == this->pos() && QIODevice::seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return _source->read(data, maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::unique_ptr<QIODevice> _source;
};

// A multipart form whose every part is read once, and so the form as a whole too.
class SentOnceForm {
public:
    SentOnceForm() : _form(std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType)) {}

    void append(QHttpPart part, const QByteArray &body);
    // body is open for reading.
    void append(QHttpPart part, std::unique_ptr<QIODevice> body);
    // The form goes with the reply.
    QNetworkReply *post(QNetworkAccessManager &network, const QNetworkRequest &request) &&;

private:
    std::unique_ptr<QHttpMultiPart> _form;
};

// A POST whose body goes at most once.
QNetworkReply *postOnce(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &body);
