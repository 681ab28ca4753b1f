#pragma once

// A CUPS scheduler of the test's own: its own folder and configuration, a free port on the
// loopback, and one raw queue that throws what it prints away; queues of a driver's PPD can be
// added, printing to a printer stand-in. It ends with the object, and with the test process
// should that die first. Point clients at it with CUPS_SERVER before the first CUPS call of
// the process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <unistd.h>

class OwnCupsServer {
public:
    // maxJobs: the most active jobs the scheduler holds; 0 for no limit.
    explicit OwnCupsServer(int maxJobs)
    {
        const QString cupsd = find(QStringLiteral("cupsd"));
        if (cupsd.isEmpty()) {
            _whyNot = QStringLiteral("cupsd is not installed");
            return;
        }
        if (!_dir.isValid()) {
            _whyNot = QStringLiteral("no temporary folder");
            return;
        }
        // Root runs the scheduler as CI does; its helpers then run as lp, which must reach it.
        QFile::setPermissions(_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                               QFileDevice::ReadOther | QFileDevice::ExeOther);
        for (const char *sub : {"spool", "cache", "state", "log"})
            QDir(_dir.path()).mkpath(QString::fromLatin1(sub));
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                _whyNot = QStringLiteral("no free port on the loopback");
                return;
            }
            _port = probe.serverPort();
        }
        const QString root = _dir.path();
        write(QStringLiteral("cupsd.conf"),
              QStringLiteral("Listen 127.0.0.1:%1\nMaxJobs %2\nPreserveJobFiles Yes\nPreserveJobHistory Yes\n"
                             "LogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                             "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder allow,deny\nAllow all\n</Limit>\n</Policy>\n")
                  .arg(_port)
                  .arg(maxJobs));
        QString files = QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                       "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nAccessLog %1/log/access_log\n"
                                       "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\nPrintcap %1/printcap\n"
                                       "FileDevice Yes\n")
                            .arg(root);
        if (::geteuid() == 0)
            files += QStringLiteral("User lp\nGroup lp\n");
        write(QStringLiteral("cups-files.conf"), files);

        // setpriv ends the scheduler when this process goes, however it goes.
        const QString setpriv = find(QStringLiteral("setpriv"));
        QStringList args = {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                            QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")};
        if (!setpriv.isEmpty()) {
            args = QStringList{QStringLiteral("--pdeathsig"), QStringLiteral("KILL"), QStringLiteral("--"), cupsd} + args;
            _cupsd.start(setpriv, args);
        } else {
            _cupsd.start(cupsd, args);
        }
        if (!_cupsd.waitForStarted(5000)) {
            _whyNot = QStringLiteral("cupsd did not start: ") + _cupsd.errorString();
            return;
        }
        for (int i = 0; i < 100 && !answers(); ++i)
            QThread::msleep(50);
        if (!answers()) {
            _whyNot = QStringLiteral("cupsd did not answer within 5 s: ") + log();
            return;
        }
        QString failed;
        if (!admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), queue(), QStringLiteral("-E"), QStringLiteral("-v"),
                                               QStringLiteral("file:///dev/null")},
                   &failed)) {
            _whyNot = QStringLiteral("lpadmin could not add the queue: ") + failed;
            return;
        }
        _ready = true;
    }

    ~OwnCupsServer()
    {
        if (_cupsd.state() != QProcess::NotRunning) {
            _cupsd.terminate();
            if (!_cupsd.waitForFinished(5000)) {
                _cupsd.kill();
                _cupsd.waitForFinished(2000);
            }
        }
    }

    bool ready() const { return _ready; }
    QString whyNot() const { return _whyNot; }
    // For CUPS_SERVER and the -h option of the CUPS programs.
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(_port); }
    static QString queue() { return QStringLiteral("VellomarFullQueue"); }
    // The job files the scheduler keeps: d<job id>-001.
    QString jobFile(int jobId) const
    {
        return _dir.filePath(QStringLiteral("spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0')));
    }
    QString log() const
    {
        QFile f(_dir.filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).right(2000) : QString();
    }

    // lpadmin, lpstat, cupsenable, cupsdisable, cupsreject ... against this scheduler.
    bool admin(const QString &program, const QStringList &args, QString *failure = nullptr, QString *output = nullptr) const
    {
        QProcess p;
        p.start(find(program), QStringList{QStringLiteral("-h"), server()} + args);
        const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && failure)
            *failure = QString::fromUtf8(p.readAllStandardError()).trimmed();
        if (output)
            *output = QString::fromUtf8(p.readAllStandardOutput());
        return ok;
    }
    // A queue of a driver's description (its PPD), printing to the device (PrinterStandIn::uri):
    // jobs go through the driver's filters as on a user's machine.
    bool addQueue(const QString &name, const QString &ppd, const QString &device, QString *failure = nullptr) const
    {
        return admin(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                                                  device, QStringLiteral("-P"), ppd},
                     failure);
    }
    // The jobs the queue holds or has printed, as lpstat lists them.
    int jobCount() const
    {
        QString out;
        if (!admin(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"), queue()},
                   nullptr, &out))
            return -1;
        return int(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    }

private:
    static QString find(const QString &program)
    {
        QString found = QStandardPaths::findExecutable(program);
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                          QStringLiteral("/usr/local/sbin")});
        return found;
    }
    void write(const QString &name, const QString &text)
    {
        QFile f(_dir.filePath(name));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(text.toUtf8());
    }
    bool answers() const
    {
        if (_cupsd.state() == QProcess::NotRunning)
            return false;
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, _port);
        return s.waitForConnected(200);
    }

    QTemporaryDir _dir;
    QProcess _cupsd;
    quint16 _port = 0;
    bool _ready = false;
    QString _whyNot;
};

// A network printer on the loopback: every connection CUPS's socket backend opens brings one
// job, kept whole once the backend has sent all of it, as the printer receives it.
class PrinterStandIn : public QObject {
public:
    PrinterStandIn()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = _server.nextPendingConnection()) {
                auto data = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [s, data] { *data += s->readAll(); });
                connect(s, &QTcpSocket::readChannelFinished, s, [this, s, data] {
                    *data += s->readAll();
                    documents << *data;
                    s->disconnectFromHost();
                    s->deleteLater();
                });
            }
        });
    }
    QString uri() const { return QStringLiteral("socket://127.0.0.1:%1").arg(_server.serverPort()); }
    QList<QByteArray> documents;

private:
    QTcpServer _server;
};
