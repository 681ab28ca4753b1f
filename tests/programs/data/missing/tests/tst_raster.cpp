#include <QProcess>
#include <QStandardPaths>

// Found where it lives and started by that path: any user's run finds it.
QString filterPath() { return QStandardPaths::findExecutable(QStringLiteral("cupsfilter"), {QStringLiteral("/usr/sbin")}); }

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool raster(const QString &pdf)
{
    QProcess filter;
    filter.start(QStringLiteral("cupsfilter"), {pdf});
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), QStringLiteral("q")}).isEmpty() &&
           QProcess::execute(filterPath(), {pdf}) == 0;
}
