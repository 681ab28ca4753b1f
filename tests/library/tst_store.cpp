#include "LibraryStoreFixture.h"

#include "library/TemplateStore.h"

#include "elements/TemplateWriteBack.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "storage/TemplateDbHelper.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/types.h>

using namespace StoreFixture;

namespace {

constexpr qint64 kSetId = 1700000000000;
constexpr int kCrashElements = 3000;

TemplateSet shelf(qint64 id = kSetId) { return TemplateSet::create(id, QStringLiteral("Shelf"), 400, 240, 1, 2); }

QString relativeFileOf(qint64 id, const QString &name)
{
    return QStringLiteral("Kestrova/tempaltes/t%1/k_%1%2.ktemplate").arg(id).arg(name);
}

template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    return future.result();
}

// The child of the crash test: saves a large set bound for its template file and stops
// where the parent asked ("chunk" N of the file write, "file" after the file, before the
// row, or "done"), says so on its output and waits to be killed.
int saveChild(const QString &dbFile, const QString &stopAt, int chunk)
{
    if (!FileUtils::init())
        return 2;
    TemplateUtils::installTemplateStore();
    TemplateDbHelper db(dbFile);
    if (!await(db.opened()))
        return 3;
    auto stop = [](const QByteArray &where) {
        std::fputs(where.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    };
    int blocks = 0;
    TemplateUtils::setTemplateWriteProgress([&](qint64) {
        if (stopAt == QLatin1String("chunk") && ++blocks == chunk)
            stop("chunk " + QByteArray::number(chunk));
    });
    std::optional<TemplateSet> set = await(db.getTemplateSetById(kSetId)).value();
    if (!set)
        return 4;
    const auto elements = textElements(kCrashElements, QStringLiteral("new contents of a long label text "));
    if (!TemplateUtils::saveElWidgets2TemplateSet(*set, elements, QPointF(), true))
        return 5;
    if (stopAt == QLatin1String("file"))
        stop("file");
    if (!await(db.updateTemplates(*set)))
        return 6;
    stop("done");
    return 0;
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    std::unique_ptr<TemplateDbHelper> _db;
    QString _dbFile;
    int _round = 0;

    QString row(qint64 id = kSetId) const
    {
        return sqlite3(_dbFile, QStringLiteral("select save_local, cast(templates as text) from table_templateSet "
                                               "where id = %1").arg(id));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
        const auto root = FileUtils::init();
        QVERIFY2(root.ok(), qPrintable(root.error()));
        QVERIFY(FileUtils::root().startsWith(_home.path()));
        TemplateUtils::installTemplateStore();
    }

    void init()
    {
        FreshLibrary library = openFreshLibrary(_home, ++_round);
        _dbFile = library.file;
        _db = std::move(library.db);
        QVERIFY2(library.opened.ok(), qPrintable(library.opened.error()));
    }
    void cleanup() { _db.reset(); }

    void rowOrFile_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("bound");
        QTest::addColumn<bool>("emptyBoundBackground");
        QTest::addColumn<bool>("inFile");
        QTest::newRow("50 typed elements stay in the row") << 50 << 0 << false << false;
        QTest::newRow("51 typed elements go to the file") << 51 << 0 << false << true;
        QTest::newRow("one bound element goes to the file") << 0 << 1 << false << true;
        QTest::newRow("a bound element among 3 typed ones") << 3 << 1 << false << true;
        QTest::newRow("an empty bound background, not stored, still sends it") << 2 << 0 << true << true;
        QTest::newRow("one typed element stays in the row") << 1 << 0 << false << false;
    }

    // The decision on save, and the row the canvas's library call then writes.
    void rowOrFile()
    {
        QFETCH(int, typed);
        QFETCH(int, bound);
        QFETCH(bool, emptyBoundBackground);
        QFETCH(bool, inFile);
        TemplateSet set = shelf();
        QVERIFY(await(_db->save(set)).ok());
        std::vector<ElDataPtr> elements = textElements(typed);
        for (int i = 0; i < bound; ++i)
            elements.push_back(canvasElement(textElement(5000 + i, QStringLiteral("{price}"), 1)));
        if (emptyBoundBackground) {
            TElement background = pictureElement(6000, ElementType::background, QString());
            background.sourceType = 1;
            elements.push_back(canvasElement(background));
        }
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, elements, QPointF(10, 20), true));
        QCOMPARE(int(set.templates.front().elements.size()), typed + bound);
        QCOMPARE(await(_db->updateTemplates(set)).value(), 1);

        const QString relative = relativeFileOf(kSetId, QStringLiteral("Shelf"));
        QCOMPARE(QFileInfo::exists(full(relative)), inFile);
        QCOMPARE(set.localFilePath.value_or(QString()), inFile ? relative : QString());
        if (inFile) {
            QCOMPARE(row(), QStringLiteral("1|") + relative);
        } else {
            QVERIFY(row().startsWith(QStringLiteral("0|[")));
        }
        // Read back as the library reads it: every stored element, from wherever it lives.
        std::optional<TemplateSet> back = await(_db->getTemplateSetById(kSetId)).value();
        QVERIFY(back);
        QCOMPARE(int(back->templates.front().elements.size()), typed + bound);
        if (typed)
            QCOMPARE(back->templates.front().elements.front().contents.front().content, QStringLiteral("item0"));
    }

    // A set that had a file and now holds few elements goes back to the row; the old file
    // stays. An empty canvas leaves the path alone; saves without saveFile too.
    void pathFollowsTheSaves()
    {
        TemplateSet set = shelf();
        QVERIFY(await(_db->save(set)).ok());
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, textElements(60), QPointF(), true));
        const QString relative = relativeFileOf(kSetId, QStringLiteral("Shelf"));
        QCOMPARE(set.localFilePath, relative);

        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {}, QPointF(), true));
        QCOMPARE(set.localFilePath, relative);
        QVERIFY(set.templates.front().elements.empty());

        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, textElements(10), QPointF(), false));
        QCOMPARE(set.localFilePath, relative);

        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, textElements(10), QPointF(), true));
        QVERIFY(!set.localFilePath);
        QVERIFY(QFileInfo::exists(full(relative)));
        QCOMPARE(await(_db->updateTemplates(set)).value(), 1);
        QVERIFY(row().startsWith(QStringLiteral("0|[")));
        QCOMPARE(await(_db->getTemplateSetById(kSetId)).value()->templates.front().elements.size(), size_t(10));
    }

    // A set read from a row that names its file carries no path; writing its templates back
    // into the row must also clear the row's flag, or the list would be read as a path and
    // the set would come back empty.
    void rowWrittenBackAfterAFileRead()
    {
        TemplateSet set = shelf();
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, textElements(70), QPointF(), true));
        QVERIFY(await(_db->save(set)).ok());
        std::optional<TemplateSet> opened = await(_db->getTemplateSetById(kSetId)).value();
        QVERIFY(opened && !opened->localFilePath);
        QCOMPARE(opened->templates.front().elements.size(), size_t(70));
        QCOMPARE(await(_db->updateTemplates(*opened)).value(), 1);
        QVERIFY(row().startsWith(QStringLiteral("0|[")));
        QCOMPARE(await(_db->getTemplateSetById(kSetId)).value()->templates.front().elements.size(), size_t(70));
    }

    // Every key of the set comes back from its file, in the file's order, read by Python's
    // JSON reader as well as ours.
    void templateFileRoundTrip()
    {
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Étagère \"A\" 棚"), 403, 240, 11, 22, "k7");
        set.type = 2;
        set.thumbnail = QStringLiteral("Kestrova/tempaltes/t1700000000000/thumb_1700000000000.png");
        set.pageSize = 3;
        set.tmOpen = 33;
        set.tmCount = 44;
        set.templates.front().colNum = 5;
        set.templates.front().elements = {textElement(1, QStringLiteral("one")),
                                          textElement(2, QStringLiteral("{two}"), 1),
                                          pictureElement(3, ElementType::image, QStringLiteral("Kestrova/x.png"))};
        set.templates.push_back(Template::create(kSetId + 1, 200, 100, 5, 6));
        set.localFilePath = QStringLiteral("old/path.ktemplate");

        const Result<QString> path = await(TemplateUtils::saveTemplate4File(set));
        QVERIFY2(path.ok(), qPrintable(path.error()));
        QCOMPARE(*path, relativeFileOf(kSetId, QStringLiteral("Étagère _A_ 棚")));
        const QByteArray bytes = readAll(full(*path));
        QVERIFY(!bytes.contains('\n'));
        QCOMPARE(bytes, dumpJson(set.toJson()));

        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                                     "print(','.join(d)); print(d['name'], d['save_local'], len(d['templates']), "
                                     "d['templates'][0]['elements'][1]['contents'][0]['content'])"),
                      full(*path)});
        QVERIFY(python.waitForFinished(30000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QStringLiteral("id,name,width,height,type,tm_create,tm_update,thumbnail,page_size,templates,"
                                "save_local,tm_open,tm_count,path\nÉtagère \"A\" 棚 1 2 {two}"));

        const Result<Json> json = parseJson(bytes);
        QVERIFY(json.ok());
        const Result<TemplateSet> back = TemplateSet::fromJson(*json);
        QVERIFY2(back.ok(), qPrintable(back.error()));
        // The flag is read into saveLocal; a set read from JSON carries no file path of its own.
        QVERIFY(back->saveLocal);
        Json expected = set.toJson();
        Json got = back->toJson();
        got["save_local"] = back->saveLocal ? 1 : 0;
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(got[it.key()] == it.value(), it.key().c_str());
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(back->templates.size(), size_t(2));
        QCOMPARE(back->templates.front().elements.at(1).excelName, QStringLiteral("prices.xlsx-Sheet1"));

        // Names that are no file names stay one file inside the set's folder.
        set.name = QStringLiteral("../a/b:c");
        const Result<QString> odd = TemplateUtils::writeTemplateFile(set);
        QVERIFY(odd.ok());
        QCOMPARE(QFileInfo(full(*odd)).absolutePath(), QFileInfo(full(*path)).absolutePath());
    }

    // A file that cannot be written fails the save and leaves the set's path alone.
    // A picture copied into the set's folder becomes the element's one content, at page 0,
    // whatever page was shown and however many pictures the element had.
    void copiedPictureIsTheOnlyContent()
    {
        TElement image = pictureElement(1, ElementType::image, QString());
        image.contents.clear();
        QStringList pictures;
        for (int i = 0; i < 3; ++i) {
            pictures << _home.path() + QStringLiteral("/page%1.png").arg(i);
            QFile f(pictures.last());
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray("picture ") + QByteArray::number(i)) > 0);
            image.contents.push_back(Content::fromText(pictures.last()));
        }
        Result<ElDataPtr> el = ElData::fromElement(image, 1.0, true, 1);
        QVERIFY(el.ok());
        QCOMPARE((*el)->content.currentText(), pictures.at(1));
        TemplateSet set = shelf();
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {*el}, QPointF(), false));

        const Contents &stored = set.templates.front().elements.front().contents;
        QCOMPARE(stored.size(), size_t(1));
        const QString copy = stored.front().content.value_or(QString());
        QVERIFY2(copy.startsWith(FileUtils::getTemplateSetDirPath(kSetId) + QLatin1Char('/')), qPrintable(copy));
        QCOMPARE(readAll(full(copy)), QByteArray("picture 1"));
        QCOMPARE((*el)->content.pageIndex, 0);
        QCOMPARE((*el)->content.contents->size(), size_t(1));
        QCOMPARE((*el)->content.currentText(), copy);
    }

    void writeFailureKeepsThePath()
    {
        TemplateSet set = shelf();
        set.localFilePath = QStringLiteral("Kestrova/tempaltes/t1/earlier.ktemplate");
        QVERIFY(QDir().mkpath(full(relativeFileOf(kSetId, QStringLiteral("Shelf")))));
        QVERIFY(!TemplateUtils::saveElWidgets2TemplateSet(set, textElements(51), QPointF(), true));
        QCOMPARE(set.localFilePath, QStringLiteral("Kestrova/tempaltes/t1/earlier.ktemplate"));
        QVERIFY(!TemplateUtils::writeTemplateFile(set).ok());
    }

    // The library page lists a set kept in its template file from the library alone: what the
    // card shows (labels per row, the "new" mark) is kept beside the row by whichever write
    // stored it, so the listing reads nothing of the file, and a file an older version wrote
    // is read once, up to its first template. Damaging the file after the write shows that.
    void listingReadsNothingOfTheTemplateFile_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("olderWriter");
        QTest::addColumn<QString>("damage");
        QTest::newRow("saved, then the file damaged") << "save" << false << "garbage";
        QTest::newRow("updated, then the file gone") << "update" << false << "gone";
        QTest::newRow("replaced, then the file damaged") << "replace" << false << "garbage";
        QTest::newRow("left by an older writer: read once, then kept") << "update" << true << "garbage";
        QTest::newRow("file intact: the listed set opens whole") << "save" << false << "none";
        // The editor's first save marks the row's list after the file was written.
        QTest::newRow("row marked after its file: the file's mark shows") << "mark" << false << "none";
    }

    void listingReadsNothingOfTheTemplateFile()
    {
        QFETCH(QString, writer);
        QFETCH(bool, olderWriter);
        QFETCH(QString, damage);
        TemplateSet set = shelf();
        set.templates.front().colNum = 3;
        set.templates.front().isNew = 1;
        if (writer == QLatin1String("update") || writer == QLatin1String("replace"))
            QVERIFY(await(_db->save(shelf())).ok());
        std::vector<ElDataPtr> elements = textElements(4);
        elements.push_back(canvasElement(textElement(5000, QStringLiteral("{price}"), 1)));
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, elements, QPointF(), true));
        QVERIFY(set.localFilePath);
        if (writer == QLatin1String("mark"))
            set.templates.front().isNew = 2;
        if (writer == QLatin1String("save") || writer == QLatin1String("mark"))
            QVERIFY(await(_db->save(set)).ok());
        else if (writer == QLatin1String("update"))
            QCOMPARE(await(_db->updateTemplates(set)).value(), 1);
        else
            QCOMPARE(await(_db->replace(set)).value(), 1);
        QCOMPARE(row(), QStringLiteral("1|") + *set.localFilePath);

        auto listed = [&] {
            return await(_db->getTemplateFileListByPath(QStringLiteral("0"), std::nullopt, OrderByType::UPDATE_TIME,
                                                        true))
                .value();
        };
        auto checkCard = [](const QList<TemplateFile> &rows) {
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().name, QStringLiteral("Shelf"));
            QVERIFY(rows.first().brief);
            QCOMPARE(rows.first().templates.size(), size_t(1));
            QCOMPARE(rows.first().templates.front().colNum, 3);
            QCOMPARE(rows.first().templates.front().isNew, std::optional<int>(1));
            QVERIFY(rows.first().templates.front().elements.empty());
        };
        if (olderWriter) {
            // An older version's write recomputes the kept values, which a path cannot give.
            QCOMPARE(sqlite3(_dbFile, QStringLiteral("update table_templateSet set templates = templates; "
                                                     "select count(*) from table_templateSet_brief where sound = 1")),
                     QStringLiteral("0"));
            checkCard(listed());
            if (QTest::currentTestFailed())
                return;
        }
        const QString file = full(*set.localFilePath);
        QVERIFY(damageFile(file, damage));
        checkCard(listed());
        if (QTest::currentTestFailed() || damage != QLatin1String("none"))
            return;
        // The hand-over: opening a listed row reads the whole set by its id.
        std::optional<TemplateSet> whole = await(_db->getTemplateSetById(kSetId)).value();
        QVERIFY(whole);
        QCOMPARE(whole->templates.front().elements.size(), size_t(5));
        QCOMPARE(whole->templates.front().colNum, 3);
    }

    // A process killed in the middle of saving its template file leaves the earlier file and
    // row as they were; killed after the file, the row still names a complete file.
    void killedDuringSave_data()
    {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<bool>("fileIsNew");
        QTest::newRow("first block written") << "chunk" << 1 << false;
        QTest::newRow("a few blocks written") << "chunk" << 4 << false;
        QTest::newRow("halfway") << "chunk" << -2 << false;
        QTest::newRow("every block written, not yet renamed") << "chunk" << -1 << false;
        QTest::newRow("file renamed, row not yet updated") << "file" << 0 << true;
        QTest::newRow("file and row stored") << "done" << 0 << true;
    }

    void killedDuringSave()
    {
        QFETCH(QString, stopAt);
        QFETCH(int, chunk);
        QFETCH(bool, fileIsNew);
        TemplateSet set = shelf();
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, textElements(60, QStringLiteral("old")), QPointF(), true));
        QVERIFY(await(_db->save(set)).ok());
        const QString relative = relativeFileOf(kSetId, QStringLiteral("Shelf"));
        const QByteArray oldFile = readAll(full(relative));
        const QString oldRow = row();
        QCOMPARE(oldRow, QStringLiteral("1|") + relative);

        // The size of the new file, to stop at a given block of its write.
        TemplateSet probe = shelf(kSetId + 1);
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(
            probe, textElements(kCrashElements, QStringLiteral("new contents of a long label text ")), QPointF(),
            false));
        const qint64 blocks = (dumpJson(probe.toJson()).size() + 64 * 1024 - 1) / (64 * 1024);
        QVERIFY2(blocks >= 8, "the new file should take several blocks");
        if (chunk == -2)
            chunk = int(blocks / 2);
        else if (chunk == -1)
            chunk = int(blocks);

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--save-child"), _dbFile, stopAt, QString::number(chunk)});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains('\n') && child.state() == QProcess::Running)
            if (child.waitForReadyRead(60000))
                said += child.readAllStandardOutput();
        QVERIFY2(said.startsWith(stopAt.toUtf8()), said + child.readAllStandardError());
        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray nowFile = readAll(full(relative));
        QCOMPARE(row(), oldRow);
        if (!fileIsNew) {
            QVERIFY(nowFile == oldFile);
        } else {
            QVERIFY(nowFile != oldFile);
            const Result<Json> json = parseJson(nowFile);
            QVERIFY(json.ok());
            QCOMPARE(int((*json)["templates"][0]["elements"].size()), kCrashElements);
        }
        // Only the one template file; nothing half-written under another template name.
        QCOMPARE(QDir(full(FileUtils::getTemplateSetDirPath(kSetId))).entryList({"*.ktemplate"}, QDir::Files),
                 QStringList{QFileInfo(relative).fileName()});
        std::optional<TemplateSet> back = await(_db->getTemplateSetById(kSetId)).value();
        QVERIFY(back);
        QCOMPARE(int(back->templates.front().elements.size()), fileIsNew ? kCrashElements : 60);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--save-child"))
        return saveChild(args.at(2), args.at(3), args.at(4).toInt());
    TestStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_store.moc"
