/*
 * Opens new, old, broken and foreign database files through TemplateDbHelper, then looks at the
 * same files from outside with the sqlite3 tool or a digest, so the helper's own answers are not
 * the only evidence. Where the tool reads or writes a file afterwards, the helper lives in an
 * inner scope or a lambda and is destroyed first. The slots share one temporary folder but use
 * different file names in it. initTestCase has to run before them, because it moves the home
 * folder there and sets the names that decide where the application's library lives.
 */
#include "TestPaths.h"
#include "StorageTestUtils.h"

#include "storage/TemplateDbHelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <cerrno>
#include <cstring>

// The database file as the sqlite3 tool sees it: schema, version and upgrades.
class TestSchema : public QObject {
    Q_OBJECT

private:
    // Holds the test databases and serves as the home folder; it is deleted with its contents when
    // the test object goes.
    QTemporaryDir _home;
    QString dbFile(const QString &name) const { return _home.path() + QLatin1Char('/') + name; }

    // The digest stands for the whole content, so equal values before and after mean that no byte
    // changed. A file that cannot be opened gives an empty array, which differs from the digest of
    // an empty file.
    static QByteArray digestOf(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // "name|type|default|pk" per column, in table order.
    static QString columns(const QString &db, const QString &table)
    {
        // SQLite returns a default as the text it was declared with: path gives path|TEXT|'0'|0
        // with its quotes. "-" means no default was declared, which is different from a declared
        // default of null.
        return sqlite3(db, QStringLiteral("select name||'|'||type||'|'||ifnull(dflt_value,'-')||'|'||pk "
                                          "from pragma_table_info('%1')")
                               .arg(table));
    }

    static QString expectedSetColumns()
    {
        // New and upgraded files are held against this one list, so columns added by an upgrade
        // must end up in the same place as in a new table. The folder columns path, dir and sId
        // therefore stand last.
        return QStringLiteral("id|INTEGER|-|1\nname|TEXT|''|0\nwidth|INTEGER|0|0\nheight|INTEGER|0|0\n"
                              "type|INTEGER|0|0\ntm_create|INTEGER|0|0\ntm_update|INTEGER|0|0\n"
                              "thumbnail|TEXT|''|0\npage_size|INTEGER|1|0\ntemplates|BLOB|null|0\n"
                              "save_local|INTEGER|0|0\ntm_open|INTEGER|0|0\ntm_count|INTEGER|0|0\n"
                              "path|TEXT|'0'|0\ndir|INTEGER(1)|0|0\nsId|TEXT|''|0");
    }
    static QString expectedPrintLogColumns()
    {
        // The default of username is spelled NULL here and that of templates null above, because
        // the check compares the declared text and not its meaning.
        return QStringLiteral("id|INTEGER|-|1\ntemp_id|INTEGER|0|0\ntemp_name|TEXT|''|0\nwidth|INTEGER|0|0\n"
                              "height|INTEGER|0|0\ncolumn|INTEGER|0|0\ndpi|INTEGER|203|0\nprinter|TEXT|''|0\n"
                              "platform|TEXT|''|0\nusername|TEXT|NULL|0\ncreate_time|INTEGER|0|0\n"
                              "copy|INTEGER|1|0\napp_version|TEXT|''|0");
    }

private slots:
    // Qt Test calls this once before the other slots.
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
        // Both names become part of the application data folder, so they must be set before
        // anything asks for that path.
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
        // The space and bracket after the name matter: without them the _share table would satisfy
        // this check too.
        QVERIFY(schema.contains(QLatin1String("CREATE TABLE table_templateSet (")));
        QVERIFY(schema.contains(QLatin1String("CREATE TABLE table_templateSet_share (")));
        QVERIFY(schema.contains(QLatin1String("'id' INTEGER PRIMARY KEY AUTOINCREMENT")));
        QCOMPARE(columns(db, QStringLiteral("table_templateSet")), expectedSetColumns());
        // Sections 0 to 12 are the first thirteen columns, id to tm_count. The share table has its
        // two share columns where the set table has path, dir and sId.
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
        // A file of version 1 has no path column yet; its row is expected in "0", the default of
        // the column the upgrade adds.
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
        // Makes sure the print log is really absent beforehand, otherwise finding it later would
        // prove nothing about the upgrade.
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
            // The comparison above leaves the slot when it fails, so the list has an entry here.
            QCOMPARE(files->first().path, folder);
            // The print log works after the upgrade.
            PrintLogEntity entry;
            entry.tempId = 1;
            entry.createTime = 10;
            QVERIFY(await(helper.savePrintLog(entry)).value() > 0);
        }
        // Both starting versions must arrive at 3, with the same columns as a new file.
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
        // The second round opens the file the first failure left. It must fail in the same way and
        // from version 1 again, which it would not do if half a step had been kept.
        for (int attempt = 0; attempt < 2; ++attempt) {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            QVERIFY(!s.ok());
            QVERIFY2(s.error().contains(QLatin1String("upgraded from version 1")), qPrintable(s.error()));
            // The helper reports the failed upgrade but still answers queries on the old tables.
            Result<QStringList> names = await(helper.getAllTemplateName());
            QVERIFY(names.ok());
            QCOMPARE(*names, QStringList{QStringLiteral("Old label")});
        }
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
        // The schema text is compared whole, so a table or column left over from the failed step
        // would show.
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
        // Opens the file anew for each listing, so the values come from the file and not from an
        // earlier helper's memory, and no connection is open while the tool writes.
        const auto cards = [&](bool brief) {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            // The test macros leave with a plain return when they fail, which a lambda returning a
            // list cannot do, so the error is only logged here.
            if (!s.ok())
                qWarning("%s", qPrintable(s.error()));
            QStringList out;
            const QList<TemplateFile> files =
                await(helper.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::NAME, brief))
                    .value();
            for (const TemplateFile &f : files) {
                // A file listed without templates is shown with the values of a default Template,
                // a count of 1 and no mark.
                const Template shown = f.templates.empty() ? Template{} : f.templates.front();
                out << QStringLiteral("%1 %2 %3").arg(f.name).arg(shown.colNum).arg(
                    shown.isNew ? QString::number(*shown.isNew) : QStringLiteral("-"));
            }
            return out;
        };
        const QStringList first = cards(true);
        // The brief and the full listing must agree on every name, count and mark, and on the
        // order.
        QCOMPARE(first, cards(false));
        for (const QString &card : {QStringLiteral("Shelf 1 -"), QStringLiteral("Three new 3 1"),
                                    QStringLiteral("Bare 1 -"), QStringLiteral("Empty 1 -")})
            QVERIFY2(first.contains(card), qPrintable(first.join(QLatin1Char(','))));
        // No listed name may contain "Broken", and the rows around it are still listed.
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
        // Row 2 now has a count of 5 and no isNew key, so its earlier mark of 1 has to disappear
        // as well.
        for (const QString &card : {QStringLiteral("Three new 5 -"), QStringLiteral("Added 2 1")})
            QVERIFY2(second.contains(card), qPrintable(second.join(QLatin1Char(','))));
        // One of these rows was deleted; the other still exists as row 9, but its {} is no list of
        // templates, so it is not listed.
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

    // A file that cannot be opened at all is no empty library: every operation answers that
    // the library cannot be read, and the system's reason is kept for the user.
    void unopenableDatabaseIsNamedNotEmpty_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // The expected reason is the system's own message for the error code, so the check holds
        // in whatever language the system answers.
        QTest::newRow("a folder where the file should be")
            << QStringLiteral("folder") << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("a folder that can not exist")
            << QStringLiteral("below a file") << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }

    void unopenableDatabaseIsNamedNotEmpty()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // The hash gives a file name without the spaces of the kind.
        QString db = dbFile(QStringLiteral("bad-") + QString::number(qHash(kind)));
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(db));
        } else {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The path now leads through a plain file, so no folder can be made on the way to the
            // database.
            db += QStringLiteral("/inside/library.db");
        }
        TemplateDbHelper helper(db);
        const Status s = await(helper.opened());
        QVERIFY(!s.ok());
        QVERIFY2(s.error().contains(QLatin1String("could not be opened")), qPrintable(s.error()));
        QVERIFY(helper.isUnreadable());
        QCOMPARE(helper.unopenableReason(), reason);
        // From here on each operation must give this one message and not an empty result, which a
        // caller could take for an empty library.
        const QString unreadable = TemplateDbHelper::kLibraryUnreadable;
        QCOMPARE(await(helper.delete_(1)).error(), unreadable);
        QCOMPARE(await(helper.updateById(1, 2)).error(), unreadable);
        QCOMPARE(await(helper.getTemplateSetById(1)).error(), unreadable);
        QCOMPARE(await(helper.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::NAME)).error(),
                 unreadable);
        QCOMPARE(await(helper.save(TemplateSet::create(5, QStringLiteral("x"), 8, 8, 1, 1))).error(), unreadable);
        QCOMPARE(await(helper.saveTemplateFile(TemplateFile::createTemplateSet(5, "x", "0", 8, 8, 1, 1))).error(), unreadable);
        // This call answers with a plain number and has no error text, so -1 is its sign of
        // failure.
        QCOMPARE(await(helper.saveTemplateFileList({})), -1);
        QCOMPARE(await(helper.savePrintLog(PrintLogEntity{})).error(), unreadable);
        QCOMPARE(await(helper.deleteFiles({1, 2})).error(), unreadable);
        // Nothing was made where the file should be.
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir(db).isEmpty());
    }

    // A library file that cannot be read is kept byte for byte: nothing writes into it, and
    // listings and saves answer that it cannot be read, never with an empty library.
    void damagedLibraryIsKeptAsItIs_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut to half its size") << QStringLiteral("half");
        QTest::newRow("overwritten with random bytes") << QStringLiteral("random");
        QTest::newRow("text that is no database") << QStringLiteral("text");
        QTest::newRow("the set table's first page overwritten") << QStringLiteral("page");
        // SQLite weighs a journal beside the file first; this one holds nothing to finish.
        QTest::newRow("cut to half, a stale journal beside it") << QStringLiteral("journal");
    }

    void damagedLibraryIsKeptAsItIs()
    {
        QFETCH(QString, damage);
        const QString db = dbFile(QStringLiteral("damaged-") + damage + QStringLiteral(".db"));
        {
            TemplateDbHelper helper(db);
            QVERIFY(await(helper.opened()).ok());
            for (int i = 1; i <= 60; ++i) {
                TemplateSet set = TemplateSet::create(i, QStringLiteral("Label %1").arg(i), 400, 240, i, i);
                set.templates.push_back(Template::create(i, 400, 240, i, i));
                QVERIFY(await(helper.replace(set)).ok());
            }
        }
        QFile file(db);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        if (damage == QLatin1String("half") || damage == QLatin1String("journal")) {
            // The pages in the second half are gone, while the first page with the file's header
            // is still there.
            QVERIFY(file.resize(size / 2));
            if (damage == QLatin1String("journal")) {
                QFile journal(db + QStringLiteral("-journal"));
                QVERIFY(journal.open(QIODevice::WriteOnly));
                journal.write(QByteArray("no journal of this file\n").repeated(40));
            }
        } else if (damage == QLatin1String("random")) {
            QByteArray noise(size, Qt::Uninitialized);
            // The fixed seed gives the same noise in every run. The generator fills 32-bit
            // numbers, so the count is a quarter of the size; SQLite files consist of whole pages,
            // whose size divides by four.
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), size / 4);
            file.write(noise);
        } else if (damage == QLatin1String("text")) {
            // Emptied first, because a shorter text written over the library would leave old pages
            // behind it.
            QVERIFY(file.resize(0));
            file.write(QByteArray("this is no database, but it is someone's file\n").repeated(200));
        } else {
            // The tool reads the page size and the table's root page while the file is still
            // whole; after the overwrite it could not be relied on to answer.
            const qint64 page = sqlite3(db, QStringLiteral("PRAGMA page_size")).toLongLong();
            const qint64 root = sqlite3(db, QStringLiteral("select rootpage from sqlite_master where name = "
                                                           "'table_templateSet'")).toLongLong();
            // Page 1 holds the file's header and the schema. Overwriting it would already stop the
            // file from opening, and this case needs damage that opening does not meet.
            QVERIFY(page > 0 && root > 1);
            // SQLite counts pages from 1, so with pages of 4096 bytes and root page 5 the table
            // starts at byte 16384.
            file.seek((root - 1) * page);
            file.write(QByteArray(page, '\xA5'));
        }
        file.close();
        // Taken after the damage and after closing, so it describes the file exactly as the helper
        // finds it.
        const QByteArray before = digestOf(db);

        TemplateDbHelper helper(db);
        // Set up before waiting for the opening, so that a signal sent during that wait is
        // counted.
        QSignalSpy found(&helper, &TemplateDbHelper::foundUnreadable);
        const Status opened = await(helper.opened());
        const Result<QList<TemplateFile>> listed =
            await(helper.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::NAME, true));
        QVERIFY(!listed.ok());
        QCOMPARE(listed.error(), TemplateDbHelper::kLibraryUnreadable);
        QVERIFY(helper.isUnreadable());
        if (damage == QLatin1String("page")) {
            // Found by the first listing; the start had nothing to say.
            QVERIFY2(opened.ok(), qPrintable(opened.error()));
            // Waits for the signal, which may arrive later than the answer to the listing, and
            // expects exactly one.
            QTRY_COMPARE(found.size(), 1);
        } else if (damage == QLatin1String("journal")) {
            // SQLite had the last word on the size; the first statement that read beyond
            // the end found the damage, while opening or later.
            QVERIFY2(opened.ok() || opened.error() == TemplateDbHelper::kLibraryUnreadable, qPrintable(opened.error()));
            QTRY_COMPARE(found.size(), 1);
        } else {
            // In the other three cases the opening itself fails, and its message names the file so
            // that the user can find it.
            QVERIFY(!opened.ok());
            QVERIFY2(opened.error().contains(db), qPrintable(opened.error()));
        }
        // The remaining reads and writes are tried on the same helper, so the refusal has to last
        // beyond the first failure.
        QVERIFY(!await(helper.getAllSetsByOpenTime()).ok());
        QVERIFY(!await(helper.getTemplateSetById(1)).ok());
        TemplateSet set = TemplateSet::create(99, QStringLiteral("New"), 8, 8, 1, 1);
        set.templates.push_back(Template::create(99, 8, 8, 1, 1));
        const Result<int> saved = await(helper.replace(set));
        QVERIFY(!saved.ok());
        QCOMPARE(saved.error(), TemplateDbHelper::kLibraryUnreadable);
        QVERIFY(!await(helper.saveTemplateFile(TemplateFile::createTemplateSet(5, "x", "0", 8, 8, 1, 1))).ok());
        QVERIFY(!await(helper.savePrintLog(PrintLogEntity{})).ok());
        QVERIFY(!await(helper.deleteFiles({1, 2})).ok());
        QVERIFY(!await(helper.renameFileNameById(1, QStringLiteral("y"))).ok());
        // Compared after all the refused writes, so a write that reported failure but still
        // reached the file would show.
        QCOMPARE(digestOf(db), before);
        // In the journal case this includes the journal the test itself put there.
        QVERIFY(!QFileInfo::exists(db + QStringLiteral("-journal")));
    }

    // A file of no bytes is a new library, and one of a newer schema is used as it is: both
    // open, list and save.
    void emptyAndNewerFilesStayLibraries_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a file of no bytes") << QStringLiteral("empty");
        QTest::newRow("a file of a newer schema") << QStringLiteral("newer");
    }

    void emptyAndNewerFilesStayLibraries()
    {
        QFETCH(QString, kind);
        const QString db = dbFile(QStringLiteral("kept-") + kind + QStringLiteral(".db"));
        // Stays 0 for the empty file, so the listing below must then be empty.
        int rows = 0;
        if (kind == QLatin1String("empty")) {
            QFile f(db);
            // Opening for writing creates the file; nothing is written, so it stays at zero bytes.
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(sqlite3Script(db, testDataPath(QStringLiteral("/v3_cards.sql"))));
            // Stands in for a later release: one column this helper does not know, and version 4.
            sqlite3(db, QStringLiteral("alter table table_templateSet add 'future' TEXT default ''; PRAGMA user_version = 4"));
            rows = sqlite3(db, QStringLiteral("select count(*) from table_templateSet where path = '0'")).toInt();
            QVERIFY(rows > 0);
        }
        {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            QVERIFY2(s.ok(), qPrintable(s.error()));
            QVERIFY(!helper.isUnreadable());
            const Result<QList<TemplateFile>> listed =
                await(helper.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::NAME, true));
            QVERIFY(listed.ok());
            // At most, not exactly, this many: a row whose templates cannot be read is left out of
            // the listing, as cardsFollowEveryWriter shows.
            QVERIFY(listed->size() <= rows);
            TemplateSet set = TemplateSet::create(99, QStringLiteral("New"), 8, 8, 1, 1);
            set.templates.push_back(Template::create(99, 8, 8, 1, 1));
            QVERIFY(await(helper.replace(set)).ok());
        }
        QCOMPARE(sqlite3(db, QStringLiteral("select name from table_templateSet where id = 99")), QStringLiteral("New"));
        // The empty file gets the current version, while the newer one keeps its 4: saving into it
        // must not lower the number.
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), kind == QLatin1String("empty") ? QStringLiteral("3")
                                                                                                     : QStringLiteral("4"));
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }

    // The tables tell the library, not the version number: a library keeps opening whatever
    // else the file holds and whatever its number says, and a file whose tables only share a
    // name with the library's stays as it is.
    void filesAreToldByTheirTables_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("library");
        QTest::newRow("a library that lost its version number (a dump read back)")
            << QStringLiteral("v3_cards.sql") << QStringLiteral("PRAGMA user_version = 0") << true;
        QTest::newRow("a library of version 2 beside a table of the user's")
            << QStringLiteral("v2.sql") << QStringLiteral("create table notes (body text)") << true;
        // The number 2 and both table names fit a library, and only the columns differ, so a check
        // of version or names alone would take this file for one.
        QTest::newRow("a table of the library's name with columns of its own, at version 2")
            << QString() << QStringLiteral("create table table_templateSet (id integer primary key, body text); "
                                           "create table table_templateSet_share (id integer); PRAGMA user_version = 2")
            << false;
    }

    void filesAreToldByTheirTables()
    {
        QFETCH(QString, script);
        QFETCH(QString, change);
        QFETCH(bool, library);
        const QString db = dbFile(QStringLiteral("told-%1.db").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        // Without a script the tool starts from no file, and the change itself creates the tables.
        if (!script.isEmpty())
            QVERIFY(sqlite3Script(db, testDataPath(QStringLiteral("/")) + script));
        sqlite3(db, change);
        const QByteArray before = digestOf(db);
        {
            TemplateDbHelper helper(db);
            const Status s = await(helper.opened());
            QCOMPARE(s.ok(), library);
            // A file that is no library has to be reported as foreign, not just as failed.
            QCOMPARE(helper.isForeign(), !library);
            TemplateSet set = TemplateSet::create(99, QStringLiteral("New"), 8, 8, 1, 1);
            set.templates.push_back(Template::create(99, 8, 8, 1, 1));
            // The save is tried in all cases: it must work in a library and be refused in a
            // foreign file.
            QCOMPARE(await(helper.replace(set)).ok(), library);
        }
        if (!library) {
            // The foreign file must be unchanged to the byte, even after the refused save; the
            // checks below concern libraries only.
            QCOMPARE(digestOf(db), before);
            return;
        }
        // Both libraries end at version 3, one coming from 0 with its tables already complete, the
        // other from 2 by an upgrade.
        QCOMPARE(sqlite3(db, QStringLiteral("PRAGMA user_version")), QStringLiteral("3"));
        QCOMPARE(columns(db, QStringLiteral("table_templateSet")), expectedSetColumns());
        QCOMPARE(sqlite3(db, QStringLiteral("select name from table_templateSet where id = 99")), QStringLiteral("New"));
    }

    void applicationLibraryLivesInTheApplicationDataFolder()
    {
        const QString folder = TemplateDbHelper::getDatabasePath();
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // Checked before getInstance() is called: if the path were outside the temporary home, the
        // slot ends here and the real user's library is not opened.
        QVERIFY2(folder.startsWith(_home.path()), qPrintable(folder));
        TemplateDbHelper &library = TemplateDbHelper::getInstance();
        // The addresses are compared, so both calls must return the same object and not two
        // helpers on one file.
        QCOMPARE(&library, &TemplateDbHelper::getInstance());
        QVERIFY(await(library.opened()).ok());
        QCOMPARE(library.databaseFile(), folder + QStringLiteral("/com.kestrova.label.com.kestrova.label.base.db"));
        QVERIFY(QFile::exists(library.databaseFile()));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
