#pragma once

#include <QDir>
#include <QString>
#include <QtGlobal>

// The checkout's folders reach a test through its environment (ctest sets them), so that a
// test compiles to the same code in every checkout and the compile cache serves them all.
inline QString testEnvironmentPath(const char *name, const QString &rest)
{
    const QString base = qEnvironmentVariable(name);
    if (base.isEmpty())
        qFatal("%s is not set: run the tests through ctest", name);
    return base + rest;
}

// A path inside the source tree ("/assets/…").
inline QString testSourcePath(const QString &rest = {}) { return testEnvironmentPath("VELLOMAR_SOURCE_DIR", rest); }

// A path inside the test folder's data/ directory.
inline QString testDataPath(const QString &rest = {}) { return testEnvironmentPath("VELLOMAR_TEST_DATA", rest); }

// Where a test leaves a picture to be looked at: a folder of this build, so that runs by
// other users or of other checkouts never meet a file of theirs in the shared temporary folder.
inline QString testShotPath(const QString &name)
{
    const QString folder = testEnvironmentPath("VELLOMAR_TEST_SHOTS", {});
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}
