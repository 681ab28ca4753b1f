#pragma once

#include <QByteArray>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

// Every storage test runs with a private home folder, so nothing touches the user's data.
inline void isolateHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

// The worker does not need this thread, so waiting here is safe.
template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// Runs the sqlite3 command-line tool on a database file; its output, trimmed.
inline QString sqlite3(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("sqlite3 failed: %s", p.readAllStandardError().constData());
        return QStringLiteral("<sqlite3 failed>");
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Builds a database file from a script of the sqlite3 tool.
inline bool sqlite3Script(const QString &db, const QString &scriptPath)
{
    QProcess p;
    p.setStandardInputFile(scriptPath);
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), db});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// What this process writes to its standard error while the object lives (file descriptor 2,
// so that the C library's and Qt's writes are caught alike).
class StderrCapture {
public:
    StderrCapture()
    {
        if (_file.open()) {
            std::fflush(stderr);
            _saved = dup(2);
            dup2(_file.handle(), 2);
        }
    }
    ~StderrCapture() { restore(); }
    // What was written; the capture ends.
    QByteArray text()
    {
        restore();
        _file.seek(0);
        return _file.readAll();
    }

private:
    void restore()
    {
        if (_saved < 0)
            return;
        std::fflush(stderr);
        dup2(_saved, 2);
        close(_saved);
        _saved = -1;
    }
    QTemporaryFile _file;
    int _saved = -1;
};
