#pragma once

#include "model/ElData.h"
#include "model/FileUtils.h"
#include "model/TElement.h"
#include "model/TemplateSet.h"
#include "storage/TemplateDbHelper.h"

#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

// Shared by the storing and copying tests: a private data root, canvas elements and the
// sqlite3 tool as the independent reader of library rows.
namespace StoreFixture {

inline void isolateHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

inline QString full(const QString &relative) { return FileUtils::root() + QLatin1Char('/') + relative; }

// Waits while the application's event loop runs, for futures continued on its thread.
template <typename T>
T awaitLoop(QFuture<T> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 30000))
        qFatal("a library future did not finish");
    return future.result();
}

// A library of its own for each test, in a new file under the private home, with no
// set folders left from the test before.
struct FreshLibrary {
    QString file;
    std::unique_ptr<TemplateDbHelper> db;
    Status opened;
};

inline FreshLibrary openFreshLibrary(const QTemporaryDir &home, int round)
{
    FreshLibrary library;
    library.opened = FileUtils::delDir(FileUtils::kTemplatesFolder);
    if (!library.opened.ok())
        return library;
    library.file = home.path() + QStringLiteral("/library-%1.db").arg(round);
    library.db = std::make_unique<TemplateDbHelper>(library.file);
    library.opened = awaitLoop(library.db->opened());
    return library;
}

inline TElement textElement(qint64 id, const QString &text, int sourceType = 0)
{
    TElement e;
    e.type = int(ElementType::text);
    e.id = id;
    e.width = 80;
    e.height = 24;
    e.startX = 8;
    e.startY = 16;
    e.contents = {Content::fromText(text)};
    e.sourceType = sourceType;
    if (sourceType == 1) {
        e.excelName = QStringLiteral("prices.xlsx-Sheet1");
        e.excelPath = QStringLiteral("/data/prices.xlsx");
    }
    return e;
}

inline TElement pictureElement(qint64 id, ElementType kind, const QString &path)
{
    TElement e;
    e.type = int(kind);
    e.id = id;
    e.width = 80;
    e.height = 80;
    e.contents = {Content::fromText(path)};
    return e;
}

inline ElDataPtr canvasElement(const TElement &e)
{
    Result<ElDataPtr> el = ElData::fromElement(e);
    if (!el)
        qFatal("element: %s", qPrintable(el.error()));
    return *el;
}

inline std::vector<ElDataPtr> textElements(int count, const QString &marker = QStringLiteral("item"),
                                           qint64 firstId = 1000)
{
    std::vector<ElDataPtr> list;
    for (int i = 0; i < count; ++i)
        list.push_back(canvasElement(textElement(firstId + i, marker + QString::number(i))));
    return list;
}

// Leaves the file cut in the middle of its first template ("garbage") or removes it ("gone");
// "none" leaves it.
inline bool damageFile(const QString &file, const QString &damage)
{
    if (damage == QLatin1String("garbage")) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("{\"templates\": [{\"colNum\": ") > 0;
    }
    if (damage == QLatin1String("gone"))
        return QFile::remove(file);
    return true;
}

inline QString sqlite3(const QString &db, const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), db, sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace StoreFixture
