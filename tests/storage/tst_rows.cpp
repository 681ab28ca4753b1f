/*
 * Checks how template sets, library files, backup records, print log entries and fonts turn into
 * rows or JSON and back, without opening a database. Cases mostly start from a minimal row, an
 * empty JSON object or a freshly made set, change one thing, and look at what the reader returns
 * or refuses. Slots with many cases take them from the function of the same name ending in _data.
 * The class has no fields, so the slots depend on no order and can be run alone.
 */
#include "StorageTestUtils.h"

#include "storage/Font.h"
#include "storage/PrintLogEntity.h"
#include "storage/BackupInfo.h"
#include "storage/TemplateFile.h"

#include <QTemporaryDir>


// Row maps, backup records and the small stored records.
class TestRows : public QObject {
    Q_OBJECT

private:
    // The smallest row the tests treat as readable. Path, type, thumbnail, page_size and the
    // opening columns are left out on purpose, so that a test sees what the reader puts in their
    // place. Integers go in as qlonglong and templates as bytes, because the readers check the
    // stored type.
    static RowMap baseRow()
    {
        RowMap row;
        row.insert("id", qlonglong(1700000000001));
        row.insert("name", QStringLiteral("Label"));
        row.insert("width", qlonglong(400));
        row.insert("height", qlonglong(240));
        row.insert("tm_create", qlonglong(1));
        row.insert("tm_update", qlonglong(2));
        row.insert("sId", QStringLiteral(""));
        row.insert("templates", QByteArray("[]"));
        return row;
    }

private slots:
    void rowKeysComeInStoredOrder_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("asFile");
        QTest::addColumn<QStringList>("keys");
        // The keys common to all three cases; only the tail after tm_count depends on the source
        // and on the kind of record.
        const QStringList head = {"id", "name", "width", "height", "type", "tm_create", "tm_update", "thumbnail",
                                  "page_size", "save_local", "tm_open", "tm_count"};
        QTest::newRow("set, own library") << int(TemplateSource::create) << false
                                          << head + QStringList{"path", "templates"};
        QTest::newRow("set shared to me") << int(TemplateSource::shareToMe) << false
                                          << head + QStringList{"tm_share_type", "tm_is_opened", "templates"};
        // A library row puts dir and sId before path, and templates still comes last.
        QTest::newRow("library row") << int(TemplateSource::create) << true
                                     << head + QStringList{"dir", "sId", "path", "templates"};
    }

    void rowKeysComeInStoredOrder()
    {
        QFETCH(int, source);
        QFETCH(bool, asFile);
        QFETCH(QStringList, keys);
        const TemplateSet set = TemplateSet::create(5, "s", 8, 8, 1, 1);
        const RowMap row = asFile ? TemplateFile::fromTemplateSet(set).toDb(TemplateSource(source))
                                  : TemplateRows::toDb(set, TemplateSource(source));
        // Lists compare in order, so a key that moves fails this even when the set of keys is
        // unchanged.
        QCOMPARE(row.keys(), keys);
        // Nothing in this test sets the two share values, so 1 and 0 are what a newly made set
        // writes.
        if (source == int(TemplateSource::shareToMe)) {
            QCOMPARE(row.value("tm_share_type").toInt(), 1);
            QCOMPARE(row.value("tm_is_opened").toInt(), 0);
        }
        // The type is asked for directly, because QVariant would convert a string to a byte array
        // and hide text stored in the blob column.
        QCOMPARE(row.value("templates").metaType().id(), int(QMetaType::QByteArray));
    }

    void rowsReadWithTheirDefaults()
    {
        RowMap row = baseRow();
        // The key is present with a null value, which is a different case from the keys the base
        // row leaves out.
        row.insert("tm_count", QVariant());
        Result<TemplateSet> set = TemplateRows::fromDb(row);
        QVERIFY2(set.ok(), qPrintable(set.error()));
        // The row has no path, and the reader falls back to the same "0" the table declares as the
        // column's default.
        QCOMPARE(set->path, QStringLiteral("0"));
        // A null count reads as 0, not as an empty optional.
        QCOMPARE(set->tmCount, std::optional<int>(0));
        QVERIFY(!set->type && !set->tmOpen && !set->pageSize && !set->thumbnail);
        QVERIFY(!set->tmShareType && !set->tmIsOpened);
        QVERIFY(set->templates.empty());

        RowMap shared = baseRow();
        shared.insert("tm_share_type", qlonglong(2));
        shared.insert("tm_is_opened", qlonglong(1));
        // The share columns are read for a source that is a share; the integer 1 in tm_is_opened
        // becomes true.
        Result<TemplateSet> s = TemplateRows::fromDb(shared, TemplateSource::shareFromMe);
        QCOMPARE(s->tmShareType, std::optional<int>(2));
        QCOMPARE(s->tmIsOpened, std::optional<bool>(true));
    }

    void badRowsFailTheRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The key stays in the row and holds a null value, so this is a null id and not an absent
        // column.
        QTest::newRow("id missing") << "id" << QVariant();
        QTest::newRow("width as text") << "width" << QVariant(QStringLiteral("400"));
        QTest::newRow("templates as text") << "templates" << QVariant(QStringLiteral("[]"));
        // The bytes FF and FE cannot occur in UTF-8, so this fails before the question of valid
        // JSON matters.
        QTest::newRow("templates not UTF-8") << "templates" << QVariant(QByteArray("\xff\xfe"));
        // Valid JSON, but an object where a list is required.
        QTest::newRow("templates not a list") << "templates" << QVariant(QByteArray("{}"));
        // An absent path gets a default, but a path of the wrong type is refused.
        QTest::newRow("path as integer") << "path" << QVariant(qlonglong(3));
    }

    void badRowsFailTheRead()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        RowMap row = baseRow();
        row.insert(key, value);
        // Both readers have to refuse the row; the library reader is more lenient about a null
        // name, as templateFileRows shows, but not about these values.
        QVERIFY(!TemplateRows::fromDb(row).ok());
        QVERIFY(!TemplateFile::fromDb(row).ok());
    }

    void templateFileRows()
    {
        RowMap folder = baseRow();
        folder.insert("dir", qlonglong(1));
        folder.insert("sId", QStringLiteral("k3"));
        Result<TemplateFile> f = TemplateFile::fromDb(folder);
        QVERIFY(f.ok());
        QVERIFY(f->isDir);
        QCOMPARE(f->sId, QStringLiteral("k3"));
        QCOMPARE(f->width, 400);

        RowMap defaultTemplate = folder;
        defaultTemplate.remove("templates");
        defaultTemplate.insert("templates", QByteArray("not used"));
        defaultTemplate.insert("save_local", qlonglong(1)); // names a file that is not there
        f = TemplateFile::fromDb(defaultTemplate);
        // With save_local set, the missing file does not fail the read: one template of width 0
        // comes back, not one with the row's 400.
        QVERIFY(f.ok());
        QCOMPARE(f->templates.size(), size_t(1));
        QCOMPARE(f->templates.front().width, 0);

        // The two readers differ here: the library reader takes a null name as an empty one, the
        // set reader refuses the row.
        RowMap nameless = baseRow();
        nameless.insert("name", QVariant());
        f = TemplateFile::fromDb(nameless);
        QVERIFY(f.ok());
        QCOMPARE(f->name, QString());
        QVERIFY(!TemplateRows::fromDb(nameless).ok());
    }

    // The card of a set kept in a template file, read up to the end of its first template:
    // the same values the full reader gives, wherever they stand, and an error wherever the
    // full reader would decide differently.
    void cardOfTemplateFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("card"); // "colNum/isNew", "-" for no mark, "none", "error"
        // The set's name contains the text of a templates key and an opening bracket, so a plain
        // search for that text would start inside the name.
        TemplateSet set = TemplateSet::create(7, QStringLiteral("a \"templates\": ["), 400, 240, 1, 2);
        set.templates.front().colNum = 4;
        set.templates.front().isNew = 1;
        for (int i = 0; i < 300; ++i) {
            TElement e;
            e.type = 1;
            e.id = 100 + i;
            // Each element's text carries a false count of 9, a false mark of 2, closing brackets
            // and a backslash. A scan that lost track of strings or escapes would take 9 or end
            // the template early.
            e.contents = {Content::fromText(QStringLiteral("\"colNum\": 9, \"isNew\": 2 ]} \\ %1").arg(i))};
            set.templates.front().elements.push_back(e);
        }
        // The second template counts 6, so an answer of 6 in place of 4 would show that the scan
        // ran past the first one.
        set.templates.push_back(Template::create(8, 100, 100, 1, 2));
        set.templates.back().colNum = 6;
        QTest::newRow("written by the application, the count after many elements") << dumpJson(set.toJson()) << "4/1";
        QTest::newRow("no templates") << QByteArray("{\"templates\": []}") << "none";
        QTest::newRow("no mark, keys after the list")
            << QByteArray("{\"templates\":[{\"elements\":[],\"colNum\":2}],\"name\":\"x\"}") << "2/-";
        // A null mark equals no mark, and a missing count reads as 1.
        QTest::newRow("neither key: the defaults") << QByteArray("{\"templates\":[{\"isNew\":null}]}") << "1/-";
        // The 9 belongs to a nested element and the 8 stands inside a string, so the count is the
        // template's own 3. A mark of 0 is still a mark and shows as 0, not as "-".
        QTest::newRow("keys of elements and of strings do not count")
            << QByteArray("{\"templates\":[{\"elements\":[{\"colNum\":9,\"t\":\"\\\"colNum\\\": 8 ]}\"}],\"colNum\":3,\"isNew\":0}]}")
            << "3/0";
        // As a whole this is not valid JSON, yet the first template is closed before the cut, so
        // its count of 5 is already settled.
        QTest::newRow("cut off after the first template") << QByteArray("{\"templates\":[{\"colNum\":5}, {\"colN")
                                                          << "5/-";
        QTest::newRow("cut off inside the first template") << QByteArray("{\"templates\":[{\"elements\":[") << "error";
        QTest::newRow("count written as text") << QByteArray("{\"templates\":[{\"colNum\":\"3\"}]}") << "error";
        // The count must be written as an integer; 3.0 is refused although its value is whole.
        QTest::newRow("count written as a real number") << QByteArray("{\"templates\":[{\"colNum\":3.0}]}") << "error";
        // JSON allows no leading zero, so 03 is a malformed number and not 3.
        QTest::newRow("count with a leading zero") << QByteArray("{\"templates\":[{\"colNum\":03}]}") << "error";
        QTest::newRow("templates not a list") << QByteArray("{\"templates\":{\"colNum\":3}}") << "error";
        QTest::newRow("no templates key") << QByteArray("{\"other\":[{\"colNum\":2}]}") << "error";
        // The key counts only in an object at the top level, not in one inside a list.
        QTest::newRow("not an object") << QByteArray("[{\"templates\":[]}]") << "error";
        QTest::newRow("empty file") << QByteArray() << "error";
    }

    void cardOfTemplateFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, card);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("k_7.ktemplate"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(text), text.size());
        // Closing flushes the buffered bytes, which the scan needs because it opens the file by
        // its path.
        f.close();
        // An empty optional is a successful answer, a file without templates, and has to stay
        // distinct from a failed scan, which is shown as "error".
        auto shown = [](const std::optional<TemplateRows::Card> &c) {
            if (!c)
                return QStringLiteral("none");
            return QStringLiteral("%1/%2").arg(c->colNum).arg(c->isNew ? QString::number(*c->isNew) : QStringLiteral("-"));
        };
        const Result<std::optional<TemplateRows::Card>> scanned = TemplateRows::cardOfTemplateFile(file);
        QCOMPARE(scanned ? shown(*scanned) : QStringLiteral("error"), card);
        // Where the full reader reads the file, it shows the same card.
        const Result<std::vector<Template>> whole = TemplateRows::templatesOfFile(text, file);
        if (whole) {
            std::optional<TemplateRows::Card> read;
            // An empty list leaves the card unset, so it shows as "none" just as the scan does.
            if (!whole->empty())
                read = TemplateRows::Card{whole->front().colNum, whole->front().isNew};
            QCOMPARE(shown(read), card);
        }
    }

    // A copy through the row keeps its templates; a set with a file writes the file's path.
    void copiesAndFileSets()
    {
        TemplateSet set = TemplateSet::create(9, "copy me", 400, 240, 1, 2);
        set.templates.front().colNum = 2;
        // No file path is set yet, so the templates themselves travel in the blob and the count of
        // 2 comes back.
        Result<TemplateSet> copy = TemplateRows::fromDb(TemplateRows::toDb(set));
        QVERIFY(copy.ok());
        QCOMPARE(copy->templates.front().colNum, 2);

        set.localFilePath = QStringLiteral("Kestrova/tempaltes/t9/9_copy me.ktemplate");
        const RowMap row = TemplateRows::toDb(set);
        QCOMPARE(row.value("save_local").toInt(), 1);
        QCOMPARE(row.value("templates").toByteArray(), set.localFilePath->toUtf8());
    }

    void backupRecords()
    {
        TemplateFile file = TemplateFile::createTemplateSet(77, "backup", "f1", 400, 240, 1, 2);
        file.localFilePath = QStringLiteral("somewhere.ktemplate"); // the backup still holds the templates
        file.templates.front().colNum = 6;
        const Json record = file.toFile();
        QStringList keys;
        for (auto it = record.begin(); it != record.end(); ++it)
            keys << fromStd(it.key());
        // Only the last five keys are pinned; templates has to close the record.
        QCOMPARE(keys.mid(keys.size() - 5),
                 QStringList({"dir", "sId", "path", "tm_is_opened", "templates"}));
        // The templates are stored as a list of byte values, not as nested JSON: the first number
        // is 91, the code of the opening bracket of the list's own text.
        QVERIFY(record["templates"].is_array() && record["templates"][0] == int('['));

        Result<TemplateFile> back = TemplateFile::fromFile(555, record);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        // The id passed by the caller wins over the 77 the record was made with.
        QCOMPARE(back->id, qint64(555));
        QVERIFY(back->saveLocal);
        QCOMPARE(back->path, QStringLiteral("f1"));
        QCOMPARE(back->templates.front().colNum, 6);
        QCOMPARE(back->templates.front().isNew, std::optional<int>(1));

        Json broken = record;
        // The text is a valid empty list, but it stands as a JSON string and not as byte values,
        // so the read fails.
        broken["templates"] = "[]";
        QVERIFY(!TemplateFile::fromFile(1, broken).ok());

        // Written a piece at a time, the record is the same text, for sets and folders.
        file.templates.front().elements.resize(1);
        // Multi-byte characters, quotes and a newline need encoding or escaping, where a writer
        // working in pieces could differ from the one that writes all at once.
        file.templates.front().elements.front().contents = {Content::fromText(QStringLiteral("Ünï \"q\" ✓\n"))};
        for (const TemplateFile &f : {file, TemplateFile::createDirectory("k1", 78, "folder", "0", 1, 2)}) {
            QByteArray written;
            // The pieces are joined as they arrive, so the check does not depend on where the
            // writer cuts the text.
            QVERIFY(f.writeFile([&written](const QByteArray &piece) {
                written += piece;
                return true;
            }));
            QCOMPARE(written, dumpJson(f.toFile()));
        }
    }

    void backupDescriptionDefaults()
    {
        Result<BackupInfo> s = BackupInfo::fromJson(Json::object());
        QVERIFY(s.ok());
        QCOMPARE(s->bakVersion, 1);
        QCOMPARE(s->clientVersion, QStringLiteral("2.4.0"));
        QCOMPARE(s->createTime, qint64(0));
        QCOMPARE(s->md5, QString());
        QVERIFY(!s->platform && !s->username && !s->locale);
        // Unset optional values are written as null and not left out, and the order of the keys is
        // part of the check.
        QCOMPARE(QString::fromUtf8(dumpJson(s->toJson())),
                 QStringLiteral("{\"bakVersion\":1,\"clientVersion\":\"2.4.0\",\"platform\":null,\"createTime\":0,"
                                "\"md5\":\"\",\"username\":null,\"locale\":null}"));
        QVERIFY(!BackupInfo::fromJson(Json{{"bakVersion", "1"}}).ok());
    }

    void printLogRows()
    {
        PrintLogEntity e;
        e.tempId = 3;
        e.username = QStringLiteral("u");
        // An entry without an id leaves the column out, so the table's own key can number the row.
        QCOMPARE(e.toDb().keys(), QStringList({"temp_name", "width", "height", "column", "dpi", "printer", "platform",
                                               "copy", "app_version", "temp_id", "username", "create_time"}));
        e.id = 8;
        e.username.reset();
        // Once set, id follows temp_id, which is at index 9. An unset username drops its key and
        // does not write a null.
        QCOMPARE(e.toDb().keys().indexOf("id"), 10);
        QVERIFY(!e.toDb().contains("username"));
        RowMap row = e.toDb();
        QCOMPARE(PrintLogEntity::fromDb(row)->id, std::optional<qint64>(8));
        row.insert("copy", QStringLiteral("2"));
        QVERIFY(!PrintLogEntity::fromDb(row).ok());
    }

    void fontRecords()
    {
        Result<Font> f = Font::fromJson(Json::object());
        QVERIFY(f.ok());
        QCOMPARE(f->name, QStringLiteral("思源黑体"));
        QCOMPARE(f->lang, QStringLiteral("zh-cn"));
        QCOMPARE(f->fontFamily, QStringLiteral("siyuan"));
        QCOMPARE(f->regular, std::optional<bool>(true));
        QVERIFY(dumpJson(f->toJson()).contains("\"regular\":true"));
        // With an id and no family the name is built from the id; without an id it is "siyuan",
        // and a family that is given wins over both.
        QCOMPARE(Font::fromJson(Json{{"id", 17}})->fontFamily, QStringLiteral("Font#17"));
        QCOMPARE(Font::fromJson(Json{{"id", 17}, {"fontFamily", "Mine"}})->fontFamily, QStringLiteral("Mine"));
        QVERIFY(!Font::fromJson(Json{{"size", "12"}}).ok());
        // Name, path and the last number differ here, yet the fonts are equal.
        QVERIFY(Font(3, "a", "", "en", 0) == Font(3, "b", "x", "en", 5));

        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/user.ttf");
        Font user(std::nullopt, "user", path, "en", 0);
        // A user font whose file is missing is a successful result with no bytes, so value() can
        // be called on it.
        QVERIFY(!user.fontData().value().has_value()); // not there yet: absent, tried again next time
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("font bytes");
        file.close();
        // The copy is made before any bytes were loaded, and it is the copy that reads the file.
        const Font copy = user;
        QCOMPARE(copy.fontData().value(), std::optional<QByteArray>("font bytes"));
        QVERIFY(QFile::remove(path));
        // The original never read the file while it existed, so these bytes come from the copy's
        // load: copies share what was loaded.
        QCOMPARE(user.fontData().value(), std::optional<QByteArray>("font bytes")); // kept once loaded
        // A font under the relative fonts/ path that cannot be found is an error, unlike the
        // missing user file above.
        QVERIFY(!Font(1, "asset", "fonts/no-such-font.ttf", "en", 0).fontData().ok());
    }
};

QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
