// vellomar_standin [--port N] [--routes FILE_OR_FOLDER]... [--log FILE] [--fault PATH=KIND]... [--check]
//
// Serves canned service replies on 127.0.0.1 and prints one line per request received.
// Start the application against it with
//   VELLOMAR_SERVICE_BASE_URL=http://127.0.0.1:<port>/label/ build/app/vellomar
// --check only loads the routes and reports whether they read.
// --fault breaks the reply of the next request of PATH after the stand-in answered it
// (cutBody, cutChunked, closedUnanswered, stallAfterHeaders, stallInBody, endless or
// trickle: a body that never ends, sent as fast as it goes or a few bytes at a time,
// endlessHeaders: a header block that never ends, and gzipBomb or deflateBomb: a packed body
// that never ends, a thousandfold when unpacked). While
// it runs, a GET of /standin/fault?path=PATH&fault=KIND[&times=N] does the same,
// /standin/fault?path=PATH&status=500 makes PATH answer that status from then on, and
// /standin/fault?path=PATH&redirect=ADDRESS makes it answer "302 Found" to that address
// (an empty ADDRESS ends that).
// Each request line names the account headers it came with ("accountHeaders"), so a
// second stand-in on another port shows what a redirect brought along.
#include "CloudStandIn.h"
#include "ServiceStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace {

// Passwords, codes and tokens stay out of this log. The application's own request log masks
// the values of the same keys (and of any key naming a password, token, share or invitation
// code); its product builds write only the failure lines of that log.
QJsonObject logLine(const ServiceStandIn::Received &r)
{
    static const QStringList secret = {QStringLiteral("password"), QStringLiteral("verifyCode"),
                                       QStringLiteral("token"), QStringLiteral("shareCode"),
                                       QStringLiteral("invitationCode")};
    QJsonObject params;
    const auto all = r.params();
    for (auto it = all.begin(); it != all.end(); ++it)
        params.insert(it.key(), secret.contains(it.key()) ? QStringLiteral("***") : it.value());
    QJsonObject line;
    line.insert(QStringLiteral("method"), r.method);
    line.insert(QStringLiteral("path"), r.path);
    line.insert(QStringLiteral("params"), params);
    line.insert(QStringLiteral("bodyBytes"), qint64(r.body.size()));
    line.insert(QStringLiteral("signedIn"), r.hasHeader("token") && !r.header("token").isEmpty());
    QJsonArray account;
    for (const char *name : {"token", "deviceId", "vendorId", "appId", "region", "lang", "platform", "client-version"})
        if (r.hasHeader(name))
            account.append(QString::fromLatin1(name));
    line.insert(QStringLiteral("accountHeaders"), account);
    return line;
}

std::optional<FaultyService::Fault> faultNamed(const QString &name)
{
    using F = FaultyService::Fault;
    static const QHash<QString, F> names = {{QStringLiteral("cutBody"), F::cutBody},
                                            {QStringLiteral("cutChunked"), F::cutChunked},
                                            {QStringLiteral("closedUnanswered"), F::closedUnanswered},
                                            {QStringLiteral("stallAfterHeaders"), F::stallAfterHeaders},
                                            {QStringLiteral("stallInBody"), F::stallInBody},
                                            {QStringLiteral("endless"), F::endless},
                                            {QStringLiteral("trickle"), F::trickle},
                                            {QStringLiteral("endlessHeaders"), F::endlessHeaders},
                                            {QStringLiteral("gzipBomb"), F::gzipBomb},
                                            {QStringLiteral("deflateBomb"), F::deflateBomb}};
    const auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional<F>(*it);
}

// "PATH=KIND": sets the fault for the next times requests; answers an error text, empty on
// success.
QString addFault(ServiceStandIn &service, const QString &spec, int times = 1)
{
    const qsizetype at = spec.lastIndexOf(QLatin1Char('='));
    const std::optional<FaultyService::Fault> fault = at > 0 ? faultNamed(spec.mid(at + 1)) : std::nullopt;
    if (!fault)
        return QStringLiteral("--fault wants PATH=KIND, not ") + spec;
    service.setFault(spec.left(at), *fault, times);
    return {};
}

const QString kFaultControl = QStringLiteral("/standin/fault");

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption routes(QStringLiteral("routes"), QStringLiteral("A routes file or folder (repeatable)."),
                                    QStringLiteral("path"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Also append the request lines to this file."),
                                 QStringLiteral("file"));
    const QCommandLineOption check(QStringLiteral("check"), QStringLiteral("Load the routes and exit."));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QStringLiteral("Break the next reply of a path: PATH=KIND (repeatable)."),
                                   QStringLiteral("spec"));
    parser.addOptions({port, routes, log, fault, check});
    parser.process(app);

    ServiceStandIn service(quint16(parser.value(port).toUInt()));
    QStringList sources = parser.values(routes);
    if (sources.isEmpty())
        sources << QStringLiteral(VELLOMAR_STANDIN_ROUTES);
    QTextStream err(stderr);
    for (const QString &source : sources)
        if (const QString problem = service.loadRoutes(source); !problem.isEmpty()) {
            err << problem << Qt::endl;
            return 1;
        }
    for (const QString &spec : parser.values(fault))
        if (const QString problem = addFault(service, spec); !problem.isEmpty()) {
            err << problem << Qt::endl;
            return 1;
        }
    if (parser.isSet(check))
        return 0;
    if (service.port() == 0) {
        err << "cannot listen on port " << parser.value(port) << Qt::endl;
        return 1;
    }

    const QString logFile = parser.value(log);
    service.setObserver([logFile, &service](const ServiceStandIn::Received &r) {
        if (r.path == kFaultControl) {
            const QString path = r.param(QStringLiteral("path")).value_or(QString());
            const int status = r.param(QStringLiteral("status")).value_or(QString()).toInt();
            QString problem;
            const std::optional<QString> redirect = r.param(QStringLiteral("redirect"));
            if (redirect)
                service.setRedirect(path, redirect->toUtf8());
            else if (status > 0)
                service.setReply(path, ServiceStandIn::Reply{status, "Failed", "text/plain", "failed on purpose", false});
            else
                problem = addFault(service, path + QLatin1Char('=') + r.param(QStringLiteral("fault")).value_or(QString()),
                                   qMax(1, r.param(QStringLiteral("times")).value_or(QStringLiteral("1")).toInt()));
            service.setReply(kFaultControl, ServiceStandIn::Reply{problem.isEmpty() ? 200 : 400, "OK", "text/plain",
                                                                  problem.isEmpty() ? "ok\n" : problem.toUtf8() + '\n', false});
            return;
        }
        const QByteArray line = QJsonDocument(logLine(r)).toJson(QJsonDocument::Compact) + '\n';
        QTextStream(stdout) << QString::fromUtf8(line) << Qt::flush;
        if (!logFile.isEmpty()) {
            QFile f(logFile);
            if (f.open(QIODevice::Append))
                f.write(line);
        }
    });
    // Uploads, the private library and share codes keep their state for the run.
    CloudStandIn cloud(service);
    QTextStream(stdout) << "service stand-in at " << service.baseAddress() << Qt::endl;
    QTextStream(stdout) << "object store: VELLOMAR_UPLOAD_URL=" << cloud.uploadAddress()
                        << " VELLOMAR_RESOURCE_BASE_URL=" << cloud.resourceBase() << Qt::endl;
    return QCoreApplication::exec();
}
