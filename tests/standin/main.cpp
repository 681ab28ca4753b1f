// vellomar_standin [--port N] [--routes FILE_OR_FOLDER]... [--log FILE] [--check]
//
// Serves canned service replies on 127.0.0.1 and prints one line per request received.
// Start the application against it with
//   VELLOMAR_SERVICE_BASE_URL=http://127.0.0.1:<port>/label/ build/app/vellomar
// --check only loads the routes and reports whether they read.
#include "CloudStandIn.h"
#include "ServiceStandIn.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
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
    return line;
}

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
    parser.addOptions({port, routes, log, check});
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
    if (parser.isSet(check))
        return 0;
    if (service.port() == 0) {
        err << "cannot listen on port " << parser.value(port) << Qt::endl;
        return 1;
    }

    const QString logFile = parser.value(log);
    service.setObserver([logFile](const ServiceStandIn::Received &r) {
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
