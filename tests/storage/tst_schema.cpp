#include "TestPaths.h"
#include "StorageTestUtils.h"

#include "storage/TemplateDbHelper.h"

#include <QDir>

// The database file as the sqlite3 tool sees it: schema, version and upgrades.
class TestSchema : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    QString dbFile(const QString &name) const { return _home.path() + QLatin1Char('/') + name; }

    // "name|type|default|pk" per column, in table order.
    static QString columns(const QString &db, const QString &table)
    {
        return sqlite3(db, QStringLiteral("select name||'|'||type||'|'||ifnull(dflt_value,'-')||'|'||pk "
                                          "from pragma_table_info('%1')")
                               .arg(table));
    }

    static QString expectedSetColumns()
    {
        return QStringLiteral("id|INTEGER|-|1\nname|TEXT|''|0\nwidth|INTEGER|0|0\nheight|INTEGER|0|0\n"
                              "type|INTEGER|0|0\ntm_create|INTEGER|0|0\ntm_update|INTEGER|0|0\n"
                              "thumbnail|TEXT|''|0\npage_size|INTEGER|1|0\ntemplates|BLOB|null|0\n"
                              "save_local|INTEGER|0|0\ntm_open|INTEGER|0|0\ntm_count|INTEGER|0|0\n"
                              "path|TEXT|'0'|0\ndir|INTEGER(1)|0|0\nsId|TEXT|''|0");
    }
    static QString expectedPrintLogColumns()
    {
        return QStringLiteral("id|INTEGER|-|1\ntemp_id|INTEGER|0|0\ntemp_name|TEXT|''|0\nwidth|INTEGER|0|0\n"
                              "height|INTEGER|0|0\ncolumn|INTEGER|0|0\ndpi|INTEGER|203|0\nprinter|TEXT|''|0\n"
                              "platform|TEXT|''|0\nusername|TEXT|NULL|0\ncreate_time|INTEGER|0|0\n"
                              "copy|INTEGER|1|0\napp_version|TEXT|''|0");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
        QCoreApplication::setOrganizationName(QStringLiteral("Kestrova"));
        QCoreApplication::setApplicationName(QStringLiteral("Vellomar+"));
    }

    void newDatabaseHasTheSchema()
    {
        const QString db = dbFile(QStringLiteral("new.db"));
        {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            QVERIFY2(s.ok(), qPrintable(s.error()));
        }
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
        const QString schema = sqlite3(db, QStringLiteral(".schema"));
        QVERIFY(schema.contains(QLatin1String("CREATE TABLE table_templateSet (")));
        QVERIFY(schema.contains(QLatin1String("CREATE TABLE table_templateSet_share (")));
        QVERIFY(schema.contains(QLatin1String("'id' INTEGER PRIMARY KEY AUTOINCREMENT")));
        QCOMPARE(columns(db, QStringLiteral("table_templateSet")), expectedSetColumns());
        QString share = expectedSetColumns().section(QLatin1Char('\n'), 0, 12)
                        + QStringLiteral("\ntm_share_type|INTEGER|0|0\ntm_is_opened|INTEGER|0|0");
        QCOMPARE(columns(db, QStringLiteral("table_templateSet_share")), share);
        QCOMPARE(columns(db, QStringLiteral("table_print_log")), expectedPrintLogColumns());
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    void olderVersionsAreUpgraded_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("version 1 gains the folder columns and the print log")
            << QStringLiteral("v1.sql") << QStringLiteral("0") << QStringList{QStringLiteral("Old label")};
        QTest::newRow("version 2 gains the print log and keeps its folders")
            << QStringLiteral("v2.sql") << QStringLiteral("f1") << QStringList{QStringLiteral("In folder")};
    }

    void olderVersionsAreUpgraded()
    {
        QFETCH(QString, script);
        QFETCH(QString, folder);
        QFETCH(QStringList, names);
        const QString db = dbFile(QStringLiteral("upgrade-") + script + QStringLiteral(".db"));
        QVERIFY(sqlite3Script(db, testDataPath(QStringLiteral("/")) + script));
        QVERIFY(sqlite3(db, QStringLiteral("select count(*) from sqlite_master where name='table_print_log'")) == "0");
        {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            QVERIFY2(s.ok(), qPrintable(s.error()));
            Result<QList<TemplateFile>> files =
                await(helper.getTemplateFileListByPath(folder, false, OrderByType::CREATE_TIME));
            QVERIFY2(files.ok(), qPrintable(files.error()));
            QStringList got;
            for (const TemplateFile &f : *files)
                got << f.name;
            QCOMPARE(got, names);
            QCOMPARE(files->first().path, folder);
            // The print log works after the upgrade.
            PrintLogEntity entry;
            entry.tempId = 1;
            entry.createTime = 10;
            QVERIFY(await(helper.savePrintLog(entry)).value() > 0);
        }
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
        QCOMPARE(columns(db, QStringLiteral("table_templateSet")), expectedSetColumns());
        QCOMPARE(columns(db, QStringLiteral("table_print_log")), expectedPrintLogColumns());
    }

    // A step that fails leaves the file as it was, at its old version, and the library open.
    void failedUpgradeKeepsTheOldVersion()
    {
        const QString db = dbFile(QStringLiteral("broken-upgrade.db"));
        QVERIFY(sqlite3Script(db, testDataPath(QStringLiteral("/v1_broken.sql"))));
        const QString before = sqlite3(db, QStringLiteral(".schema"));
        for (int attempt = 0; attempt < 2; ++attempt) {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            QVERIFY(!s.ok());
            QVERIFY2(s.error().contains(QLatin1String("upgraded from version 1")), qPrintable(s.error()));
            Result<QStringList> names = await(helper.getAllTemplateName());
            QVERIFY(names.ok());
            QCOMPARE(*names, QStringList{QStringLiteral("Old label")});
        }
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
        QCOMPARE(sqlite3(db, QStringLiteral(".schema")), before);
    }

    // What the cards show (labels per row and "new" mark of the first template) is kept
    // beside the rows: filled from a library an earlier release left, and kept by the
    // database itself when another writer changes the library. The library's own tables
    // and version stay as that release reads them.
    void cardsFollowEveryWriter()
    {
        const QString db = dbFile(QStringLiteral("cards.db"));
        QVERIFY(sqlite3Script(db, testDataPath(QStringLiteral("/v3_cards.sql"))));
        const auto cards = [&](bool brief) {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            if (!s.ok())
                qWarning("%s", qPrintable(s.error()));
            QStringList out;
            const QList<TemplateFile> files =
                await(helper.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::NAME, brief))
                    .value();
            for (const TemplateFile &f : files) {
                const Template shown = f.templates.empty() ? Template{} : f.templates.front();
                out << QStringLiteral("%1 %2 %3").arg(f.name).arg(shown.colNum).arg(
                    shown.isNew ? QString::number(*shown.isNew) : QStringLiteral("-"));
            }
            return out;
        };
        const QStringList first = cards(true);
        QCOMPARE(first, cards(false));
        for (const QString &card : {QStringLiteral("Shelf 1 -"), QStringLiteral("Three new 3 1"),
                                    QStringLiteral("Bare 1 -"), QStringLiteral("Empty 1 -")})
            QVERIFY2(first.contains(card), qPrintable(first.join(QLatin1Char(','))));
        QVERIFY(!first.join(QLatin1Char(',')).contains(QLatin1String("Broken")));
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
        QCOMPARE(columns(db, QStringLiteral("table_templateSet")), expectedSetColumns());
        QCOMPARE(sqlite3(db, QStringLiteral("select name from table_templateSet order by id limit 1")),
                 QStringLiteral("Shelf"));

        // A writer that knows nothing of the kept values: the sqlite3 tool.
        QCOMPARE(sqlite3(db, QStringLiteral(
                                 "update table_templateSet set templates = cast('[{\"id\":2,\"width\":320,\"height\":160,"
                                 "\"elements\":[],\"paperTypes\":1,\"colNum\":5}]' as blob) where id = 2;"
                                 "insert into table_templateSet (id, name, templates) values (8, 'Added', "
                                 "cast('[{\"id\":8,\"width\":8,\"height\":8,\"elements\":[],\"paperTypes\":1,"
                                 "\"isNew\":1,\"colNum\":2}]' as blob));"
                                 "update table_templateSet set id = 9, templates = cast('{}' as blob) where id = 3;"
                                 "delete from table_templateSet where id = 4;"
                                 "select changes();")),
                 QStringLiteral("1"));
        const QStringList second = cards(true);
        QCOMPARE(second, cards(false));
        for (const QString &card : {QStringLiteral("Three new 5 -"), QStringLiteral("Added 2 1")})
            QVERIFY2(second.contains(card), qPrintable(second.join(QLatin1Char(','))));
        for (const QString &gone : {QStringLiteral("Bare"), QStringLiteral("Empty")})
            QVERIFY2(!second.join(QLatin1Char(',')).contains(gone), qPrintable(second.join(QLatin1Char(','))));
        // Every row has its kept values and no kept values are left without a row.
        QCOMPARE(sqlite3(db, QStringLiteral("select (select count(*) from table_templateSet t where not exists "
                                            "(select 1 from table_templateSet_brief b where b.id = t.id)) || ' ' || "
                                            "(select count(*) from table_templateSet_brief b where not exists "
                                            "(select 1 from table_templateSet t where t.id = b.id))")),
                 QStringLiteral("0 0"));
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    void unopenableDatabaseGivesAnErrorAndFallbacks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file that is not a database") << QStringLiteral("garbage");
        QTest::newRow("a folder where the file should be") << QStringLiteral("folder");
        QTest::newRow("a folder that can not exist") << QStringLiteral("below a file");
    }

    void unopenableDatabaseGivesAnErrorAndFallbacks()
    {
        QFETCH(QString, kind);
        QString db = dbFile(QStringLiteral("bad-") + QString::number(qHash(kind)));
        const QByteArray garbage = QByteArray("this is no database, but it is someone's file\n").repeated(200);
        if (kind == QLatin1String("garbage")) {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(db));
        } else {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            db += QStringLiteral("/inside/library.db");
        }
        TemplateDbHelper helper(db);
        const Status s = await(helper.opened());
        QVERIFY(!s.ok());
        QVERIFY2(s.error().contains(QLatin1String("could not be opened")), qPrintable(s.error()));
        QCOMPARE(await(helper.delete_(1)).value(), -1);
        QCOMPARE(await(helper.updateById(1, 2)).value(), -1);
        QVERIFY(!await(helper.getTemplateSetById(1)).value().has_value());
        QVERIFY(await(helper.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::NAME))->isEmpty());
        QVERIFY(!await(helper.save(TemplateSet::create(5, QStringLiteral("x"), 8, 8, 1, 1))).ok());
        QVERIFY(!await(helper.saveTemplateFile(TemplateFile::createTemplateSet(5, "x", "0", 8, 8, 1, 1))).has_value());
        QCOMPARE(await(helper.saveTemplateFileList({})), -1);
        QCOMPARE(await(helper.savePrintLog(PrintLogEntity{})).value(), qint64(-1));
        QVERIFY(await(helper.deleteFiles({1, 2})).ok());
        if (kind == QLatin1String("garbage")) {
            QFile f(db);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), garbage);
        }
    }

    void applicationLibraryLivesInTheApplicationDataFolder()
    {
        const QString folder = TemplateDbHelper::getDatabasePath();
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        QVERIFY2(folder.startsWith(_home.path()), qPrintable(folder));
        TemplateDbHelper &library = TemplateDbHelper::getInstance();
        QCOMPARE(&library, &TemplateDbHelper::getInstance());
        QVERIFY(await(library.opened()).ok());
        QCOMPARE(library.databaseFile(), folder + QStringLiteral("/com.kestrova.label.com.kestrova.label.base.db"));
        QVERIFY(QFile::exists(library.databaseFile()));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
