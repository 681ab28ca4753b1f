#pragma once

#include "TestPaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Workbooks written by libxlsxwriter, in the fixture tool's own process (its ZIP code clashes
// with the reader's): kind "cells" takes references and texts, such as "C2" "Tea". ctest
// gives the tool's path in the environment.
inline bool writeXlsx(const QString &kind, const QString &path, const QStringList &more = {})
{
    QProcess p;
    p.start(testEnvironmentPath("VELLOMAR_XLSX_FIXTURE_TOOL", {}), QStringList{kind, path} + more);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
