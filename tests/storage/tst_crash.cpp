#include "StorageTestUtils.h"

#include "storage/TemplateDbHelper.h"

#include <QCoreApplication>
#include <QSet>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// A set with enough elements that its row spans several database pages.
TemplateFile bulkySet(qint64 id)
{
    TemplateFile f = TemplateFile::createTemplateSet(id, QStringLiteral("crash %1").arg(id), QStringLiteral("0"), 400,
                                                     240, id, id);
    for (int i = 0; i < 40; ++i) {
        TElement e;
        e.type = 1;
        e.id = id * 100 + i;
        e.width = 100 + i;
        e.height = 30;
        e.style = QStringLiteral("versions:5.0;fontSize:20.0;");
        e.contents.push_back(Content{});
        f.templates.front().elements.push_back(e);
    }
    return f;
}

// The child: saves sets for ever, in three ways, and reports each one once the library
// says it is stored.
int runWriter(const char *dbFile, qint64 firstId)
{
    int argc = 1;
    char name[] = "writer";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    TemplateDbHelper db(QString::fromLocal8Bit(dbFile));
    if (!db.opened().result().ok())
        return 2;
    QObject context;
    qint64 next = firstId;
    auto report = [](qint64 id) {
        std::printf("saved %lld\n", static_cast<long long>(id));
        std::fflush(stdout);
    };
    std::function<void()> step = [&] {
        const qint64 id = next;
        next += 3;
        // One insert, one replace (delete and insert in a transaction), one list transaction.
        db.saveTemplateFile(bulkySet(id)).then(&context, [&, id](const Result<TemplateFile> &f) {
            if (f)
                report(id);
        });
        db.replaceTemplateFile(bulkySet(id + 1)).then(&context, [&, id](const Result<int> &r) {
            if (r.ok())
                report(id + 1);
        });
        db.saveTemplateFileList({bulkySet(id + 2)}).then(&context, [&, id](int stored) {
            if (stored == 1)
                report(id + 2);
            step();
        });
    };
    step();
    return app.exec();
}

} // namespace

// A writer killed with SIGKILL leaves an intact library holding every set it reported saved.
class TestCrash : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
    }

    void killedWriterLosesNothingReported()
    {
        const QString db = _home.path() + QStringLiteral("/crash.db");
        QSet<qint64> reported;
        const QList<int> killAfter = {40, 113, 257};
        for (int round = 0; round < killAfter.size(); ++round) {
            QProcess writer;
            writer.setProcessChannelMode(QProcess::SeparateChannels);
            writer.setStandardErrorFile(QProcess::nullDevice());
            writer.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--writer"), db, QString::number(1'000'000 * (round + 1))});
            QVERIFY(writer.waitForStarted());
            int seen = 0;
            QByteArray pending;
            while (seen < killAfter[round]) {
                QVERIFY2(writer.waitForReadyRead(30000), "the writer stopped reporting");
                pending += writer.readAllStandardOutput();
                qsizetype nl;
                while ((nl = pending.indexOf('\n')) >= 0) {
                    const QByteArray line = pending.left(nl);
                    pending.remove(0, nl + 1);
                    if (line.startsWith("saved ")) {
                        reported.insert(line.mid(6).toLongLong());
                        ++seen;
                    }
                }
            }
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
            // Lines already written before the kill were reported too.
            pending += writer.readAllStandardOutput();
            for (const QByteArray &line : pending.split('\n'))
                if (line.startsWith("saved ") && line.size() > 6)
                    reported.insert(line.mid(6).toLongLong());

            QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
            QSet<qint64> stored;
            for (const QString &id : sqlite3(db, QStringLiteral("select id from table_templateSet")).split('\n'))
                stored.insert(id.toLongLong());
            for (qint64 id : reported)
                QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("set %1 was reported saved but is gone").arg(id)));
        }
        // And the library reads every row back.
        TemplateDbHelper library(db);
        QVERIFY(await(library.opened()).ok());
        const auto files = await(library.getTemplateFileListByPath(QStringLiteral("0"), false, OrderByType::NAME));
        QVERIFY(files.ok());
        QVERIFY(files->size() >= reported.size());
        for (const TemplateFile &f : *files)
            QCOMPARE(f.templates.front().elements.size(), size_t(40));
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--writer") == 0)
        return runWriter(argv[2], QByteArray(argv[3]).toLongLong());
    QCoreApplication app(argc, argv);
    TestCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
