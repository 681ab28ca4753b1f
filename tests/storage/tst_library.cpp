#include "StorageTestUtils.h"

#include "model/ProductBuild.h"
#include "storage/TemplateDbHelper.h"

#include <QDir>
#include <QThread>

// The library's operations on a real database file, checked against the sqlite3 tool.
class TestLibrary : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    std::unique_ptr<TemplateDbHelper> _db;
    QString _file;
    int _round = 0;

    static TemplateFile setRow(qint64 id, const QString &name, const QString &path = QStringLiteral("0"),
                               qint64 tmCreate = 0)
    {
        return TemplateFile::createTemplateSet(id, name, path, 400, 240, tmCreate ? tmCreate : id, id);
    }
    QString sql(const QString &statement) const { return sqlite3(_file, statement); }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
    }

    // A fresh library per test function.
    void init()
    {
        _file = _home.path() + QStringLiteral("/library-%1.db").arg(++_round);
        _db = std::make_unique<TemplateDbHelper>(_file);
        QVERIFY(await(_db->opened()).ok());
    }
    void cleanup() { _db.reset(); }

    void setsRoundTripThroughTheirRows()
    {
        TemplateSet set = TemplateSet::create(1700000000001, QStringLiteral("Price \"tag\""), 400, 240,
                                              1700000000001, 1700000000002);
        set.thumbnail = QStringLiteral("Kestrova/tempaltes/t1700000000001/thumb_1.png");
        set.templates.front().colNum = 3;
        Result<TemplateSet> saved = await(_db->save(set));
        QVERIFY2(saved.ok(), qPrintable(saved.error()));
        QCOMPARE(sql(QStringLiteral("select name, save_local, path, dir, sId, typeof(templates) from table_templateSet")),
                 QStringLiteral("Price \"tag\"|0|0|0||blob"));
        Result<std::optional<TemplateSet>> back = await(_db->getTemplateSetById(set.id));
        QVERIFY(back.ok() && back->has_value());
        const TemplateSet &got = **back;
        QCOMPARE(got.name, set.name);
        QCOMPARE(got.thumbnail, set.thumbnail);
        QCOMPARE(got.templates.size(), size_t(1));
        QCOMPARE(got.templates.front().colNum, 3);
        QVERIFY(!await(_db->getTemplateSetById(42)).value().has_value());
    }

    // A failed insert is reported, not answered with the set as if it were stored.
    void saveReportsAFailedInsert()
    {
        const TemplateSet set = TemplateSet::create(7, QStringLiteral("first"), 8, 8, 1, 1);
        QVERIFY(await(_db->save(set)).ok());
        TemplateSet again = set;
        again.name = QStringLiteral("second");
        Result<TemplateSet> r = await(_db->save(again));
        QVERIFY(!r.ok());
        QVERIFY2(r.error().contains(QLatin1String("UNIQUE")), qPrintable(r.error()));
        QCOMPARE(sql(QStringLiteral("select name from table_templateSet")), QStringLiteral("first"));
        QVERIFY(!await(_db->saveTemplateFile(TemplateFile::fromTemplateSet(again))).ok());
        QCOMPARE(await(_db->saveTemplateFileList({setRow(8, "a"), TemplateFile::fromTemplateSet(again), setRow(9, "b")})), 2);
        QCOMPARE(sql(QStringLiteral("select group_concat(name) from (select name from table_templateSet order by id)")),
                 QStringLiteral("first,a,b"));
    }

    // Delete and insert are one transaction: when the insert fails the old row survives.
    void replaceLosesNothingWhenTheInsertFails()
    {
        QVERIFY(await(_db->saveTemplateFile(setRow(11, QStringLiteral("kept")))).ok());
        _db.reset();
        sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON table_templateSet WHEN NEW.name = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'insert refused'); END;"));
        _db = std::make_unique<TemplateDbHelper>(_file);
        Result<int> failed = await(_db->replaceTemplateFile(setRow(11, QStringLiteral("boom"))));
        QVERIFY(!failed.ok());
        QVERIFY2(failed.error().contains(QLatin1String("insert refused")), qPrintable(failed.error()));
        QCOMPARE(sql(QStringLiteral("select id, name from table_templateSet")), QStringLiteral("11|kept"));
        Result<int> replaced = await(_db->replaceTemplateFile(setRow(11, QStringLiteral("renewed"))));
        QCOMPARE(replaced.value(), 1);
        QCOMPARE(await(_db->replace(TemplateSet::create(12, QStringLiteral("new"), 8, 8, 1, 1))).value(), 0);
        QCOMPARE(sql(QStringLiteral("select group_concat(name) from (select name from table_templateSet order by id)")),
                 QStringLiteral("renewed,new"));
    }

    // One unreadable row costs only itself; the others keep their order. A product build says
    // nothing of it on its standard error (its developer lines are off).
    void folderListingSurvivesCorruptRows_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("templates not UTF-8") << QStringLiteral("templates = X'C328FF'");
        QTest::newRow("templates not JSON") << QStringLiteral("templates = CAST('[{' AS BLOB)");
        QTest::newRow("templates stored as text") << QStringLiteral("templates = '[]'");
        QTest::newRow("width is text") << QStringLiteral("width = 'wide'");
        QTest::newRow("creation time is a real number") << QStringLiteral("tm_create = 1.5");
    }

    void folderListingSurvivesCorruptRows()
    {
        QFETCH(QString, damage);
        QList<TemplateFile> rows;
        for (int i = 0; i < 7; ++i)
            rows << setRow(100 + i, QStringLiteral("set %1").arg(i), QStringLiteral("0"), 1000 - i);
        rows << setRow(200, QStringLiteral("elsewhere"), QStringLiteral("other"));
        QCOMPARE(await(_db->saveTemplateFileList(rows)), 8);
        sql(QStringLiteral("update table_templateSet set %1 where id = 104").arg(damage));
        StderrCapture stderrLines;
        for (bool brief : {false, true}) {
            Result<QList<TemplateFile>> files = await(
                _db->getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::CREATE_TIME, brief));
            QVERIFY2(files.ok(), qPrintable(files.error()));
            QStringList names;
            for (const TemplateFile &f : *files)
                names << f.name;
            QCOMPARE(names, QStringList({"set 0", "set 1", "set 2", "set 3", "set 5", "set 6"}));
        }
        const QByteArray written = stderrLines.text();
        if (isProductBuild())
            QVERIFY2(written.isEmpty(), written.constData());
        else
            QVERIFY2(written.contains("db_executeQueryRange"), "a developer build says which row failed");
    }

    // A brief row shows what the whole row shows on a card: the labels per row and the
    // "new" mark of the first template, wherever they stand in it and when they are missing.
    void briefRowsShowWhatWholeRowsShow_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("three per row, new, and a second template") << QStringLiteral("two");
        QTest::newRow("keys written after a long element list") << QStringLiteral("last");
        QTest::newRow("no mark and no count") << QStringLiteral("bare");
        QTest::newRow("no templates") << QStringLiteral("none");
    }

    void briefRowsShowWhatWholeRowsShow()
    {
        QFETCH(QString, shape);
        TemplateFile set = setRow(400, QStringLiteral("card"));
        Template &first = set.templates.front();
        first.colNum = 3;
        first.isNew = 1;
        for (int i = 0; i < 40; ++i) {
            TElement e;
            e.type = 1;
            e.id = 500 + i;
            e.contents = {Content::fromText(QStringLiteral("a]} \"colNum\": 9 %1").arg(i))};
            first.elements.push_back(e);
        }
        Json list = Json::array();
        Json head = first.toJson();
        if (shape == QLatin1String("last")) {
            for (const char *key : {"colNum", "isNew"}) {
                const Json value = head[key];
                head.erase(key);
                head[key] = value;
            }
        } else if (shape == QLatin1String("bare")) {
            head.erase("colNum");
            head.erase("isNew");
        }
        if (shape != QLatin1String("none"))
            list.push_back(head);
        if (shape == QLatin1String("two")) {
            Template second = Template::create(401, 200, 100, 5, 6);
            second.colNum = 5;
            list.push_back(second.toJson());
        }
        QCOMPARE(await(_db->saveTemplateFileList({set})), 1);
        QCOMPARE(sql(QStringLiteral("update table_templateSet set templates = cast('%1' as blob) where id = 400; select changes();")
                         .arg(QString::fromUtf8(dumpJson(list)).replace(QLatin1Char('\''), QStringLiteral("''")))),
                 QStringLiteral("1"));
        const QList<TemplateFile> whole =
            await(_db->getTemplateFileListByPath(QStringLiteral("0"), false, OrderByType::NAME, false)).value();
        const QList<TemplateFile> brief =
            await(_db->getTemplateFileListByPath(QStringLiteral("0"), false, OrderByType::NAME, true)).value();
        QCOMPARE(brief.size(), 1);
        QCOMPARE(whole.size(), 1);
        QVERIFY(brief.first().brief);
        const Template shownWhole = whole.first().templates.empty() ? Template{} : whole.first().templates.front();
        const Template shownBrief = brief.first().templates.empty() ? Template{} : brief.first().templates.front();
        QCOMPARE(shownBrief.colNum, shownWhole.colNum);
        QCOMPARE(shownBrief.isNew, shownWhole.isNew);
        QCOMPARE(brief.first().width, whole.first().width);
        QCOMPARE(brief.first().thumbnail, whole.first().thumbnail);
    }

    void folderListingFiltersAndOrders()
    {
        TemplateFile folder = TemplateFile::createDirectory(QStringLiteral("f1"), 50, QStringLiteral("Zeta folder"),
                                                            QStringLiteral("0"), 50, 50);
        const QString odd = QStringLiteral("x' or '1'='1");
        QCOMPARE(await(_db->saveTemplateFileList({setRow(60, "b"), folder, setRow(61, "a"), setRow(62, "c", odd),
                                                  setRow(63, "d", "f1")})),
                 5);
        auto names = [&](const QString &path, std::optional<bool> dir, OrderByType order) {
            QStringList out;
            const QList<TemplateFile> files = await(_db->getTemplateFileListByPath(path, dir, order)).value();
            for (const TemplateFile &f : files)
                out << f.name;
            return out;
        };
        QCOMPARE(names("0", std::nullopt, OrderByType::NAME), QStringList({"Zeta folder", "a", "b"}));
        QCOMPARE(names("0", std::nullopt, OrderByType::CREATE_TIME), QStringList({"Zeta folder", "a", "b"}));
        QCOMPARE(names("0", true, OrderByType::NAME), QStringList({"Zeta folder"}));
        QCOMPARE(names("0", false, OrderByType::NAME), QStringList({"a", "b"}));
        QCOMPARE(names(odd, std::nullopt, OrderByType::NAME), QStringList({"c"}));
        QCOMPARE(names("no such folder", std::nullopt, OrderByType::NAME), QStringList());
        QCOMPARE(names("", false, OrderByType::NAME).size(), 4);
        const auto inFolders = await(_db->getTemplateFileListByPaths({"f1", odd})).value();
        QCOMPARE(inFolders.size(), 2);
        QVERIFY(await(_db->getTemplateFileListByPaths({})).value().isEmpty());
        const TemplateFile dir = await(_db->getTemplateFileListByPath("0", true, OrderByType::NAME)).value().first();
        QVERIFY(dir.isDir);
        QCOMPARE(dir.sId, QStringLiteral("f1"));
    }

    void recentAndSharedLists()
    {
        QList<TemplateFile> rows;
        for (int i = 0; i < 12; ++i) {
            TemplateFile f = setRow(300 + i, QStringLiteral("s%1").arg(i));
            f.tmOpen = 5000 + i;
            rows << f;
        }
        TemplateFile folder = TemplateFile::createDirectory("f", 400, "folder", "0", 1, 1);
        folder.tmOpen = 99999;
        rows << folder;
        QCOMPARE(await(_db->saveTemplateFileList(rows)), 13);
        const QList<TemplateFile> recent = await(_db->getAllSetsByOpenTime()).value();
        QCOMPARE(recent.size(), 10);
        QCOMPARE(recent.first().name, QStringLiteral("s11"));
        for (const TemplateFile &s : recent)
            QVERIFY(s.name != QLatin1String("folder"));

        QVERIFY(await(_db->save(TemplateSet::create(1, "to me", 8, 8, 1, 10), TemplateSource::shareToMe)).ok());
        QVERIFY(await(_db->save(TemplateSet::create(2, "from me", 8, 8, 1, 20), TemplateSource::shareFromMe)).ok());
        QCOMPARE(sql("select id, tm_share_type, tm_is_opened from table_templateSet_share order by id"),
                 QStringLiteral("1|1|0\n2|2|0"));
        const auto toMe = await(_db->getAllSetsByOffset(TemplateSource::shareToMe)).value();
        QCOMPARE(toMe.size(), 1);
        QCOMPARE(toMe.first().name, QStringLiteral("to me"));
        QCOMPARE(toMe.first().tmIsOpened, std::optional<bool>(false));
        const auto fromMe = await(_db->getAllSetsByOffset(TemplateSource::shareFromMe)).value();
        QCOMPARE(fromMe.size(), 1);
        QCOMPARE(fromMe.first().name, QStringLiteral("from me"));
        QCOMPARE(await(_db->updateByIsOpened(1)).value(), 1);
        QCOMPARE(await(_db->getAllSetsByOffset(TemplateSource::shareToMe)).value().first().tmIsOpened,
                 std::optional<bool>(true));
        QCOMPARE(await(_db->deleteById(2, TemplateSource::shareFromMe)).value(), 1);
        QCOMPARE(sql("select count(*) from table_templateSet_share"), QStringLiteral("1"));
    }

    // A folder whose key is not its own stands for nothing but itself: deleting it takes
    // its row alone, never the root's rows or another folder's.
    void folderWithoutAKeyOfItsOwnGoesAlone_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("left");
        QTest::newRow("the root's key") << QStringLiteral("0") << QStringLiteral("2,3,4,5,6");
        QTest::newRow("no key") << QString() << QStringLiteral("2,3,4,5,6");
        QTest::newRow("the key of another folder") << QStringLiteral("f2") << QStringLiteral("2,3,4,5,6");
        QTest::newRow("a key of its own") << QStringLiteral("own") << QStringLiteral("2,3,4,5");
    }

    void folderWithoutAKeyOfItsOwnGoesAlone()
    {
        QFETCH(QString, key);
        QFETCH(QString, left);
        QList<TemplateFile> rows;
        rows << TemplateFile::createDirectory(key, 1, QStringLiteral("X"), QStringLiteral("0"), 1, 1);
        rows << TemplateFile::createDirectory(QStringLiteral("f2"), 2, QStringLiteral("Shop"), QStringLiteral("0"), 2, 2);
        rows << setRow(3, QStringLiteral("at the root")) << setRow(4, QStringLiteral("in Shop"), QStringLiteral("f2"));
        rows << TemplateFile::createDirectory(QStringLiteral("f3"), 5, QStringLiteral("Deeper"), QStringLiteral("f2"), 5, 5);
        rows << setRow(6, QStringLiteral("in X's key"), key == QLatin1String("own") ? QStringLiteral("own") : QStringLiteral("f3"));
        QCOMPARE(await(_db->saveTemplateFileList(rows)), 6);
        const Result<QList<TemplateFile>> below = await(_db->deleteFolderTree(1, key, {}));
        QVERIFY2(below.ok(), qPrintable(below.error()));
        QCOMPARE(below->size(), key == QLatin1String("own") ? 1 : 0);
        QCOMPARE(sql(QStringLiteral("select group_concat(id) from (select id from table_templateSet order by id)")), left);
    }

    void updatesChangeOneRow()
    {
        QVERIFY(await(_db->saveTemplateFile(setRow(500, "one"))).ok());
        QCOMPARE(await(_db->updateById(500, 777)).value(), 1);
        QCOMPARE(await(_db->updateByPrintCount(500, 12)).value(), 1);
        QCOMPARE(await(_db->moveFile(500, QStringLiteral("f'9"))).value(), 1);
        QCOMPARE(await(_db->renameFileNameById(500, QStringLiteral("renamed; drop table x"))).value(), 1);
        QCOMPARE(await(_db->updateById(501, 777)).value(), 0);
        QCOMPARE(sql("select tm_open, tm_count, path, name from table_templateSet"),
                 QStringLiteral("777|12|f'9|renamed; drop table x"));
        QVERIFY(sql("select tm_update from table_templateSet").toLongLong() > 1700000000000);
        TemplateSet set = TemplateSet::create(500, "one", 400, 240, 1, 1);
        set.templates.front().colNum = 4;
        QCOMPARE(await(_db->updateTemplates(set)).value(), 1);
        QVERIFY(sql("select cast(templates as text) from table_templateSet").contains(QLatin1String("\"colNum\":4")));
        QCOMPARE(await(_db->getAllTemplateName()).value(), QStringList({"renamed; drop table x"}));
        QVERIFY(await(_db->deleteFiles({})).ok());
        QCOMPARE(await(_db->delete_(500)).value(), 1);
        QCOMPARE(await(_db->delete_(500)).value(), 0);
        QVERIFY(await(_db->saveTemplateFileList({setRow(1, "a"), setRow(2, "b"), setRow(3, "c")})) == 3);
        QVERIFY(await(_db->deleteFiles({1, 3})).ok());
        QCOMPARE(sql("select id from table_templateSet"), QStringLiteral("2"));
    }

    // Statements run in the order issued; results come back on the caller's thread.
    void statementsRunInOrderAndAnswerOnTheCallersThread()
    {
        QVERIFY(await(_db->saveTemplateFile(setRow(600, "n"))).ok());
        QList<int> order;
        QObject context;
        QThread *uiThread = QThread::currentThread();
        bool onUiThread = true;
        for (int i = 1; i <= 20; ++i) {
            _db->updateByPrintCount(600, i).then(&context, [&, i](const Result<int> &r) {
                onUiThread = onUiThread && QThread::currentThread() == uiThread;
                if (r.ok() && r.value() == 1)
                    order << i;
            });
        }
        QTRY_COMPARE(order.size(), 20);
        QVERIFY(onUiThread);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(order[i], i + 1);
        QCOMPARE(sql("select tm_count from table_templateSet"), QStringLiteral("20"));
    }

    // A screen closed before its answer arrives is not called back.
    void answersForAClosedScreenAreDropped()
    {
        // An answer that was already there may arrive while the screen still lives; what
        // must never happen is a call after the screen is gone.
        bool screenGone = false;
        bool called = false;
        auto screen = std::make_unique<QObject>();
        QFuture<void> chained = _db->getAllTemplateName().then(
            screen.get(), [&](const Result<QStringList> &) { called = screenGone; });
        screen.reset();
        screenGone = true;
        QObject alive;
        bool later = false;
        _db->getAllTemplateName().then(&alive, [&](const Result<QStringList> &) { later = true; });
        QTRY_VERIFY(later);
        QVERIFY(!called);
    }

    // The templates of a large set live in a template file whose path the row keeps.
    void templatesLiveInATemplateFile()
    {
        const QString dir = _home.path() + QStringLiteral("/Kestrova/tempaltes/t700");
        QVERIFY(QDir().mkpath(dir));
        const QString file = dir + QStringLiteral("/700_Shelf.ktemplate");
        TemplateSet onDisk = TemplateSet::create(700, "Shelf", 400, 240, 1, 1);
        onDisk.templates.front().colNum = 5;
        onDisk.templates.push_back(Template::create(701, 200, 100, 1, 1));
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(dumpJson(onDisk.toJson()));
        }
        // Stored relative to the data root, resolved by the data folders' resolver.
        TemplateRows::setTemplateFileResolver(
            [root = _home.path()](const QString &p) { return root + QLatin1Char('/') + p; });
        TemplateSet set = TemplateSet::create(700, "Shelf", 400, 240, 1, 1);
        set.localFilePath = QStringLiteral("Kestrova/tempaltes/t700/700_Shelf.ktemplate");
        QVERIFY(await(_db->save(set)).ok());
        QCOMPARE(sql("select save_local, cast(templates as text) from table_templateSet"),
                 QStringLiteral("1|Kestrova/tempaltes/t700/700_Shelf.ktemplate"));
        std::optional<TemplateSet> back = await(_db->getTemplateSetById(700)).value();
        QVERIFY(back);
        QVERIFY(back->saveLocal);
        QVERIFY(!back->localFilePath);
        QCOMPARE(back->templates.size(), size_t(2));
        QCOMPARE(back->templates.front().colNum, 5);
        const auto listed = await(_db->getTemplateFileListByPath("0", false, OrderByType::NAME)).value();
        QCOMPARE(listed.first().templates.size(), size_t(2));

        // A file that is gone is no error: one default template of the row's size.
        QVERIFY(QFile::remove(file));
        back = await(_db->getTemplateSetById(700)).value();
        QVERIFY(back);
        QCOMPARE(back->templates.size(), size_t(1));
        QCOMPARE(back->templates.front().width, 400);
        QVERIFY(back->templates.front().elements.empty());

        // A file that is there but broken fails the read; the listing leaves the row out.
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"templates\": [");
        }
        QVERIFY(!await(_db->getTemplateSetById(700)).ok());
        QVERIFY(await(_db->getTemplateFileListByPath("0", false, OrderByType::NAME)).value().isEmpty());
        TemplateRows::setTemplateFileResolver({});
    }

    // Which picture names the stored sets hold: a row's cell or thumbnail, a set's template
    // file; and no answer at all where a name could be held unseen.
    void namesHeldBySets_data()
    {
        QTest::addColumn<bool>("ownerStored");
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<QStringList>("held"); // empty with an error expected
        QTest::newRow("cell, thumbnail and template file name theirs; the fourth is free")
            << true << true << QStringList{"image1.png", "image2.png", "image3.png"};
        QTest::newRow("a template file that is gone may have named any: no answer") << true << false << QStringList{};
        QTest::newRow("an owner never stored is not asked about") << false << true << QStringList{};
    }

    void namesHeldBySets()
    {
        QFETCH(bool, ownerStored);
        QFETCH(bool, fileThere);
        QFETCH(QStringList, held);
        TemplateRows::setTemplateFileResolver([root = _home.path()](const QString &p) { return root + QLatin1Char('/') + p; });
        const QString folder = QStringLiteral("Kestrova/tempaltes/t800/");
        TemplateSet owner = TemplateSet::create(800, "Shelf", 400, 240, 1, 1);
        TElement picture;
        picture.type = 0;
        picture.contents.push_back(Content::fromText(folder + QStringLiteral("image1.png")));
        owner.templates.front().elements.push_back(picture);
        if (ownerStored)
            QVERIFY(await(_db->save(owner)).ok());
        TemplateSet other = TemplateSet::create(801, "Copy", 400, 240, 1, 1);
        other.thumbnail = folder + QStringLiteral("image2.png");
        QVERIFY(await(_db->save(other)).ok());
        // A set kept in its template file, which names the third.
        TemplateSet kept = TemplateSet::create(802, "Kept", 400, 240, 1, 1);
        kept.localFilePath = QStringLiteral("Kestrova/tempaltes/t802/k_802Kept.ktemplate");
        QVERIFY(QDir(_home.path()).mkpath(QStringLiteral("Kestrova/tempaltes/t802")));
        const QString file = _home.filePath(*kept.localFilePath);
        if (fileThere) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            TemplateSet inFile = kept;
            picture.contents.front() = Content::fromText(folder + QStringLiteral("image3.png"));
            inFile.templates.front().elements.push_back(picture);
            f.write(dumpJson(inFile.toJson()));
        }
        QVERIFY(await(_db->save(kept)).ok());
        const Result<QSet<QString>> names =
            await(_db->namesHeldBySets(800, {"image1.png", "image2.png", "image3.png", "image4.png"}));
        TemplateRows::setTemplateFileResolver({});
        QFile::remove(file);
        if (held.isEmpty()) {
            QVERIFY(!names.ok());
            return;
        }
        QVERIFY2(names.ok(), qPrintable(names.error()));
        QStringList got = names->values();
        got.sort();
        QCOMPARE(got, held);
    }

    void printLogByDate()
    {
        for (qint64 t : {100, 200, 300, 400}) {
            PrintLogEntity e;
            e.tempId = t;
            e.tempName = QStringLiteral("label %1").arg(t);
            e.printer = QStringLiteral("Office ' printer");
            e.createTime = t;
            e.copy = 2;
            if (t == 200)
                e.username = QStringLiteral("anna");
            QVERIFY(await(_db->savePrintLog(e)).value() > 0);
        }
        const QList<PrintLogEntity> logs = await(_db->getPrintLogListByDate(200, 300)).value();
        QCOMPARE(logs.size(), 2);
        QCOMPARE(logs[0].createTime, qint64(300));
        QCOMPARE(logs[1].createTime, qint64(200));
        QCOMPARE(logs[1].username, std::optional<QString>(QStringLiteral("anna")));
        QVERIFY(!logs[0].username);
        QVERIFY(logs[0].id.has_value());
        QCOMPARE(logs[0].printer, QStringLiteral("Office ' printer"));
        QCOMPARE(sql("select dpi, \"column\", copy from table_print_log where temp_id = 100"), QStringLiteral("203|0|2"));
        sql("update table_print_log set dpi = 'high' where temp_id = 300");
        QVERIFY(!await(_db->getPrintLogListByDate(200, 300)).ok());
    }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
