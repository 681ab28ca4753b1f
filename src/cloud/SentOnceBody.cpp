/*
 * Builds request bodies that the network layer can read only once, for plain posts and for
 * multipart forms, and ties each body's lifetime to the reply that reads it.
 */
#include "SentOnceBody.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

SentOnceBody::SentOnceBody(std::unique_ptr<QIODevice> source, QObject *parent)
    : QIODevice(parent), _source(std::move(source))
{
    // Unbuffered: the device stands where its source stands.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

SentOnceBody *SentOnceBody::ofBytes(const QByteArray &bytes, QObject *parent)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return new SentOnceBody(std::move(buffer), parent);
}

void SentOnceForm::append(QHttpPart part, const QByteArray &body)
{
    part.setBodyDevice(SentOnceBody::ofBytes(body, _form.get()));
    _form->append(part);
}

void SentOnceForm::append(QHttpPart part, std::unique_ptr<QIODevice> body)
{
    part.setBodyDevice(new SentOnceBody(std::move(body), _form.get()));
    _form->append(part);
}

QNetworkReply *SentOnceForm::post(QNetworkAccessManager &network, const QNetworkRequest &request) &&
{
    QNetworkReply *reply = network.post(request, _form.get());
    // The form has to outlive the upload, so the reply becomes its parent; the part devices are
    // children of the form and go with it. This object holds no form afterwards, hence the && on
    // the method.
    _form.release()->setParent(reply);
    return reply;
}

QNetworkReply *postOnce(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &body)
{
    auto *device = SentOnceBody::ofBytes(body);
    QNetworkReply *reply = network.post(request, device);
    device->setParent(reply);
    return reply;
}
