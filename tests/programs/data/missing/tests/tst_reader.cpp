/*
 * Starts zint on a PNG path, then a shell pipeline, and reports whether both ran through.
 */
#include <QProcess>

bool decode(const QString &png)
{
    QProcess p;
    p.start(QStringLiteral("zint"), {QStringLiteral("-d"), png});
    const QString shell = QStringLiteral("pngtopam \"$1\" | pamflip -r90");
    return p.waitForFinished() && QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), shell}) == 0;
}
