// The library on a disk that refuses its writes: every write answers the system's reason
// for the user (a full disk, one without a free inode, a read-only one), and a library file
// that cannot be opened at all is kept unread and named with the system's reason.
#include "FailingDisks.h"
#include "StorageTestUtils.h"

#include "storage/TemplateDbHelper.h"

#include <functional>
#include <map>
#include <memory>

namespace {

// Ids of the rows that initTestCase puts into the library, except kNew, which is not in it, so
// saving kNew has to add a row while the others change or delete existing ones.
constexpr qint64 kFolder = 1;
constexpr qint64 kSet = 10;
constexpr qint64 kOtherSet = 11;
constexpr qint64 kSharedWithMe = 20;
constexpr qint64 kNew = 30;
const QString kLibrary = QStringLiteral("library.db");

// Builds a set with a single template. The id also serves as the template's id and as the last two
// arguments of both create calls, so id and name alone decide the content.
TemplateSet set(qint64 id, const QString &name)
{
    TemplateSet s = TemplateSet::create(id, name, 400, 240, id, id);
    s.templates.push_back(Template::create(id, 400, 240, id, id));
    return s;
}

using Write = std::function<std::optional<Error>(TemplateDbHelper &)>;

// Waits for the write and turns its answer into one shape, so that writes with different result
// types fit into one map. nullopt means the write succeeded; failure() is asked only when the
// answer is false.
template <typename T>
std::optional<Error> failureOf(QFuture<T> future)
{
    const T answer = await(future);
    if (answer)
        return std::nullopt;
    return answer.failure();
}

// Every write the library offers, on rows the library holds.
const std::map<QString, Write> &writes()
{
    // Built once, on first use. The data rows carry only the key, and everyWriteNamesTheDisk looks
    // the function up again under it, so a new write needs just an entry here to run on every kind
    // of disk.
    static const std::map<QString, Write> all = {
        {QStringLiteral("save"), [](TemplateDbHelper &db) { return failureOf(db.save(set(kNew, QStringLiteral("new")))); }},
        {QStringLiteral("save shared with me"),
         [](TemplateDbHelper &db) { return failureOf(db.save(set(kNew, QStringLiteral("in")), TemplateSource::shareToMe)); }},
        {QStringLiteral("save shared by me"),
         [](TemplateDbHelper &db) { return failureOf(db.save(set(kNew, QStringLiteral("out")), TemplateSource::shareFromMe)); }},
        {QStringLiteral("saveTemplateFile"),
         [](TemplateDbHelper &db) {
             // Adds a folder, where the entries above add sets; its id is the unused kNew.
             return failureOf(db.saveTemplateFile(
                 TemplateFile::createDirectory(QStringLiteral("sNew"), kNew, QStringLiteral("New"), QStringLiteral("0"), 1, 1)));
         }},
        {QStringLiteral("saveTemplateFilesAtomically"),
         [](TemplateDbHelper &db) {
             return failureOf(db.saveTemplateFilesAtomically({TemplateFile::fromTemplateSet(set(kNew, QStringLiteral("r")))}));
         }},
        {QStringLiteral("replace"), [](TemplateDbHelper &db) { return failureOf(db.replace(set(kSet, QStringLiteral("again")))); }},
        {QStringLiteral("replaceTemplateFile"),
         [](TemplateDbHelper &db) {
             // Uses the second set, so the two replacing calls work on different rows.
             return failureOf(db.replaceTemplateFile(TemplateFile::fromTemplateSet(set(kOtherSet, QStringLiteral("again")))));
         }},
        {QStringLiteral("updateTemplates"), [](TemplateDbHelper &db) { return failureOf(db.updateTemplates(set(kSet, QStringLiteral("a")))); }},
        {QStringLiteral("updateById"), [](TemplateDbHelper &db) { return failureOf(db.updateById(kSet, 1770000000000)); }},
        {QStringLiteral("updateByPrintCount"), [](TemplateDbHelper &db) { return failureOf(db.updateByPrintCount(kSet, 12)); }},
        {QStringLiteral("updateByIsOpened"), [](TemplateDbHelper &db) { return failureOf(db.updateByIsOpened(kSharedWithMe)); }},
        {QStringLiteral("moveFile"), [](TemplateDbHelper &db) { return failureOf(db.moveFile(kSet, QStringLiteral("sF"))); }},
        {QStringLiteral("renameFileNameById"),
         [](TemplateDbHelper &db) { return failureOf(db.renameFileNameById(kSet, QStringLiteral("renamed"))); }},
        {QStringLiteral("delete"), [](TemplateDbHelper &db) { return failureOf(db.delete_(kSet)); }},
        {QStringLiteral("deleteById"),
         [](TemplateDbHelper &db) { return failureOf(db.deleteById(kSharedWithMe, TemplateSource::shareToMe)); }},
        {QStringLiteral("deleteFiles"), [](TemplateDbHelper &db) { return failureOf(db.deleteFiles({kSet, kOtherSet})); }},
        {QStringLiteral("deleteFolderTree"),
         [](TemplateDbHelper &db) { return failureOf(db.deleteFolderTree(kFolder, QStringLiteral("sF"), {})); }},
        {QStringLiteral("savePrintLog"),
         [](TemplateDbHelper &db) {
             // The entry points at kSet, a set the library holds, so it is the disk that refuses
             // the print and not a missing set.
             PrintLogEntity entry;
             entry.tempId = kSet;
             entry.tempName = QStringLiteral("Shelf");
             entry.createTime = 1770000000000;
             return failureOf(db.savePrintLog(entry));
         }},
    };
    return all;
}

} // namespace

// The library is built once on a working disk and kept as bytes. Each row of
// everyWriteNamesTheDisk then gets a fresh copy on a failing disk of its own, so no row depends on
// what an earlier one did.
class TestRefusingDisks : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    QByteArray _library; // a library of a folder, two sets, a shared set and a print
    // Counts the folders handed out, across all slots and rows.
    int _round = 0;

    // Gives a new path with each call, disk-1, then disk-2, and does not create the folder. A test
    // calls it once and keeps the answer, since a second call would name another folder.
    QString nextFolder() { return _home.filePath(QStringLiteral("disk-%1").arg(++_round)); }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
        const QString file = _home.filePath(kLibrary);
        {
            // The helper lives in this block only, so the library is closed before its file is
            // read into _library below.
            TemplateDbHelper db(file);
            QVERIFY(await(db.opened()).ok());
            QVERIFY(await(db.saveTemplateFile(TemplateFile::createDirectory(QStringLiteral("sF"), kFolder, QStringLiteral("F"),
                                                                            QStringLiteral("0"), 1, 1)))
                        .ok());
            QVERIFY(await(db.save(set(kSet, QStringLiteral("Shelf")))).ok());
            QVERIFY(await(db.save(set(kOtherSet, QStringLiteral("Bin")))).ok());
            // The only row saved with a source of its own; updateByIsOpened and deleteById work on
            // it.
            QVERIFY(await(db.save(set(kSharedWithMe, QStringLiteral("Got")), TemplateSource::shareToMe)).ok());
            PrintLogEntity entry;
            entry.tempId = kSet;
            QVERIFY(await(db.savePrintLog(entry)).ok());
        }
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        _library = in.readAll();
        // An empty copy would make every later row start without its library.
        QVERIFY(!_library.isEmpty());
    }

    // Each write of the library on each kind of refusing disk; the message of the user's
    // road is the reason with the road's own words (tests/library/tst_librarydisks.cpp).
    void everyWriteNamesTheDisk_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("reason");
        // Three disks times the 18 entries of writes() give 54 rows, with names such as "full:
        // save". A full disk and one without a free inode are expected to give the same reason.
        for (const auto &[disk, reason] : std::vector<std::pair<QString, QString>>{
                 {QStringLiteral("full"), FullFolder::kReason},
                 {QStringLiteral("no free inode"), FullFolder::kReason},
                 {QStringLiteral("read-only"), ReadOnlyFolder::kReason}})
            for (const auto &[name, write] : writes())
                QTest::newRow(qPrintable(disk + QStringLiteral(": ") + name)) << disk << name << reason;
    }

    void everyWriteNamesTheDisk()
    {
        QFETCH(QString, disk);
        QFETCH(QString, write);
        QFETCH(QString, reason);
        const QString folder = nextFolder();
        const QMap<QString, QByteArray> files{{kLibrary, _library}};
        // Declared before the helper below and so destroyed after it: the library is closed first,
        // and only then does the disk under it go away.
        std::optional<FullFolder> full;
        std::optional<ReadOnlyFolder> readOnly;
        QString whyNot;
        if (disk == QLatin1String("read-only")) {
            readOnly.emplace(folder, files);
            whyNot = readOnly->mounted() ? QString() : readOnly->whyNot();
        } else {
            // The two full disks differ only in the last argument, in what has been used up: the
            // bytes alone, or everything.
            full.emplace(folder, files, 0,
                         disk == QLatin1String("full") ? FullFolder::Taken::bytes : FullFolder::Taken::everything);
            whyNot = full->mounted() ? QString() : full->whyNot();
        }
        // Where such a disk cannot be mounted, the row is skipped with the reason instead of
        // failing.
        if (!whyNot.isEmpty())
            QSKIP(qPrintable(whyNot));
        TemplateDbHelper db(folder + QLatin1Char('/') + kLibrary);
        // Opening has to succeed even on these disks, so that the failure checked below is that of
        // the write itself.
        QVERIFY(await(db.opened()).ok());
        QVERIFY(!db.isUnreadable());
        // at() throws for an unknown name, so a mismatch between the rows and the map cannot pass
        // unnoticed.
        const std::optional<Error> failed = writes().at(write)(db);
        QVERIFY2(failed, "the write went through");
        QCOMPARE(failed->reason, reason);
        QCOMPARE(TemplateDbHelper::reasonFor(*failed), reason);
        // Nothing of the library was lost.
        const Result<QList<TemplateFile>> rows = await(db.getAllTemplateFileList());
        QVERIFY(rows);
        // The count is the same for every row, so a deletion that failed but still took its rows
        // out of the listing would show here.
        QCOMPARE(rows->size(), 3);
    }

    // A library file that cannot be opened at all is not an empty library: it is kept as it
    // is, every operation answers that it cannot be read, and the system's reason is kept
    // for the user.
    void aFileThatCannotBeOpenedIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder at its path") << QStringLiteral("folder") << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("a new library on a read-only disk") << QStringLiteral("read-only") << ReadOnlyFolder::kReason;
        QTest::newRow("a new library on a full disk") << QStringLiteral("full") << FullFolder::kReason;
    }

    void aFileThatCannotBeOpenedIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString folder = nextFolder();
        std::optional<FullFolder> full;
        std::optional<ReadOnlyFolder> readOnly;
        QString whyNot;
        if (kind == QLatin1String("folder")) {
            // mkpath makes a folder under the library's own name, with another one inside, so the
            // path exists but cannot be opened as a file.
            QVERIFY(QDir().mkpath(folder + QLatin1Char('/') + kLibrary + QStringLiteral("/inside")));
        } else if (kind == QLatin1String("read-only")) {
            readOnly.emplace(folder);
            whyNot = readOnly->mounted() ? QString() : readOnly->whyNot();
        } else {
            // An empty file map: there is no library on the disk yet, so opening has to create one
            // and fails on that. The read-only case above works the same way.
            full.emplace(folder, QMap<QString, QByteArray>{}, 0, FullFolder::Taken::everything);
            whyNot = full->mounted() ? QString() : full->whyNot();
        }
        if (!whyNot.isEmpty())
            QSKIP(qPrintable(whyNot));
        const QString file = folder + QLatin1Char('/') + kLibrary;
        TemplateDbHelper db(file);
        const Status opened = await(db.opened());
        QVERIFY(!opened);
        QCOMPARE(opened.reason(), reason);
        QVERIFY(db.isUnreadable());
        // Unreadable and foreign are separate states: a file that could not be opened must not be
        // reported as another program's.
        QVERIFY(!db.isForeign());
        QCOMPARE(db.unopenableReason(), reason);
        const Result<QList<TemplateFile>> listed = await(db.getTemplateFileListByPath(QStringLiteral("0"), std::nullopt,
                                                                                       OrderByType::UPDATE_TIME));
        QVERIFY(!listed);
        // Operations answer with this fixed text whatever the cause; the system's own reason is
        // kept in unopenableReason().
        QCOMPARE(listed.error(), TemplateDbHelper::kLibraryUnreadable);
        QCOMPARE(await(db.save(set(kNew, QStringLiteral("new")))).error(), TemplateDbHelper::kLibraryUnreadable);
        // The inner folder is still there, so neither opening nor the refused save cleared the
        // path for a new library.
        if (kind == QLatin1String("folder"))
            QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
    }

    // The user's own library and another program's file at mode 000 (no right to read them,
    // not even to look at their first bytes): named with the system's reason. Root reads
    // any file, so this runs for a user only; tests/shell/tst_damagedlibrary.cpp starts the
    // application on them for root too.
    void aFileWithoutTheRightToReadIt()
    {
        if (::geteuid() == 0)
            return;
        const QString folder = nextFolder();
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QLatin1Char('/') + kLibrary;
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Written and closed within the block, while the file still has its normal rights;
            // they are taken away only afterwards.
            out.write(_library);
        }
        // An empty set of permissions is mode 000, which shuts out the owner as well.
        QVERIFY(QFile::setPermissions(file, {}));
        TemplateDbHelper db(file);
        QVERIFY(!await(db.opened()));
        QVERIFY(db.isUnreadable());
        // The reason is the system's text for EACCES, decoded from the local encoding in which
        // strerror gives it.
        QCOMPARE(db.unopenableReason(), QString::fromLocal8Bit(std::strerror(EACCES)));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_GUILESS_MAIN(TestRefusingDisks)
#include "tst_refusingdisks.moc"
