#include "Log.h"

#include "ProductBuild.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <atomic>
#include <cstdio>

namespace {
// Product builds start with the log off, so that nothing run before the start-up's switch
// (or without it: tools, benchmarks) writes developer lines either.
std::atomic<bool> gLogEnabled{!isProductBuild()};
} // namespace

void setLogEnabled(bool enabled)
{
    gLogEnabled = enabled;
    // The developer lines written with qDebug follow the same switch.
    QLoggingCategory *lines = QLoggingCategory::defaultCategory();
    lines->setEnabled(QtDebugMsg, enabled);
    lines->setEnabled(QtInfoMsg, enabled);
}
bool logEnabled() { return gLogEnabled; }

QString kLogLine(const QString &message)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Qt keeps milliseconds only; the line shows six decimals like its microsecond clock.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("000");
    return stamp + QStringLiteral("--") + message;
}

void kLog(const QString &message)
{
    if (!gLogEnabled)
        return;
    const QByteArray line = kLogLine(message).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}
