#include "StorageTestUtils.h"

#include "model/FileUtils.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The rights of a file as the stat tool tells them, in octal.
QString rights(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), path});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The library, the preferences and the data folders are the user's alone, whatever the file
// mask; what an older run left readable to others is closed to them and stays the owner's.
class TestPrivateFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The mask most systems have: new files readable by all.
        ::umask(022);
    }

    void madeForTheUserAlone_data()
    {
        QTest::addColumn<bool>("earlierRun"); // an earlier run left everything world-readable
        QTest::newRow("first start") << false;
        QTest::newRow("files of an earlier run") << true;
    }

    void madeForTheUserAlone()
    {
        QFETCH(bool, earlierRun);
        QTemporaryDir home;
        isolateHome(home);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString own = documents + QStringLiteral("/Kestrova");
        const QString prefs = home.path() + QStringLiteral("/config/prefs");
        const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        const QString library = support + QLatin1Char('/') + TemplateDbHelper::kDatabaseFileName;
        if (earlierRun) {
            // A library an earlier run made, left readable to all as older versions did.
            QVERIFY(FileUtils::init().ok());
            QVERIFY(SpUtils::init(prefs).ok());
            QCOMPARE(TemplateDbHelper::getDatabasePath(), support);
            {
                TemplateDbHelper db(library);
                const Status opened = await(db.opened());
                QVERIFY2(opened.ok(), qPrintable(opened.error()));
            }
            QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"), {library, QStringLiteral("create table kept(x); "
                                                                                         "insert into kept values(7);")}),
                     0);
            const auto shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
            const auto open = shared | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
            QVERIFY(QFile::setPermissions(library, shared));
            for (const QString &folder : {own, prefs, support})
                QVERIFY(QFile::setPermissions(folder, open));
            QCOMPARE(rights(library), QStringLiteral("644"));
            QCOMPARE(rights(own), QStringLiteral("755"));
        }

        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(prefs).ok());
        SpUtils::Prefs::setString(QStringLiteral("probe"), QStringLiteral("1"));
        QVERIFY(SpUtils::flush().ok());
        QCOMPARE(TemplateDbHelper::getDatabasePath(), support);
        {
            TemplateDbHelper db(library);
            const Status opened = await(db.opened());
            QVERIFY2(opened.ok(), qPrintable(opened.error()));
        }

        QCOMPARE(rights(own), QStringLiteral("700"));
        QCOMPARE(rights(prefs), QStringLiteral("700"));
        QCOMPARE(rights(SpUtils::fileName()), QStringLiteral("600"));
        QCOMPARE(rights(support), QStringLiteral("700"));
        QCOMPARE(rights(library), QStringLiteral("600"));
        // The owner still reads what was there.
        if (earlierRun)
            QCOMPARE(sqlite3(library, QStringLiteral("select x from kept")), QStringLiteral("7"));
        QCOMPARE(sqlite3(library, QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_private_files.moc"
