#pragma once

#include <QFile>
#include <QRegularExpression>

// The most memory this process held at once since the last reset, as the kernel counts it
// (Linux: the peak resident set of /proc/self/status, reset through /proc/self/clear_refs).
namespace PeakMemory {

inline qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(name)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

// Starts counting anew from what the process holds now; false when the kernel cannot.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

inline qint64 peakBytes() { return statusField("VmHWM"); }
inline qint64 currentBytes() { return statusField("VmRSS"); }

} // namespace PeakMemory
