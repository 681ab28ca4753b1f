#include "TestPaths.h"
#include "TestPictures.h"
#include "BackupFixture.h"
#include "ComposedSet.h"
#include "LibraryStoreFixture.h"
#include "FailingDisks.h"

#include "library/BackupsFile.h"
#include "library/TemplateStore.h"

#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Json.h"
#include "model/TimeUtils.h"
#include "storage/BackupArchive.h"
#include "storage/SpUtils.h"
#include "storage/TemplateListReader.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <fstream>
#include <cstdio>
#include <optional>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using namespace StoreFixture;
using namespace BackupFixture;

namespace {

constexpr qint64 kFolderId = 1700000000001;
constexpr qint64 kInnerFolderId = 1700000000002;
constexpr qint64 kPictureSetId = 1700000000003;
constexpr qint64 kLargeSetId = 1700000000004;
constexpr qint64 kPlainSetId = 1700000000005;

// A picture written into a set folder of the current data root; yields its stored path.
QString writePicture(qint64 setId, const QString &name, QRgb colour)
{
    const QString relative = FileUtils::getTemplateSetDirPath(setId) + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(full(relative)).absolutePath());
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    image.save(full(relative));
    return relative;
}

// Every file below the folder, as relative paths.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// What a Python script prints, its errors after its output.
QString pythonSays(const QString &script, const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    p.waitForFinished(120000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The entries of an archive as Python's zipfile module reads them: name, compression
// kind and whether the name is flagged UTF-8.
QString pythonListing(const QString &archive)
{
    return pythonSays(QStringLiteral("import sys,zipfile\n"
                                     "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                                     "  print(i.filename, i.compress_type, bool(i.flag_bits & 0x800))"),
                      {archive});
}

QString pythonExtract(const QString &archive, const QString &member)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
             archive, member});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The names of an archive's entries, as Python's zipfile module reads them.
QStringList pythonNames(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zipfile\nfor n in zipfile.ZipFile(sys.argv[1]).namelist(): print(n)"), archive});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Whether unzip finds both layers of a backup whole, every entry unpacked with its checksum.
bool unzipFindsWhole(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                   QStringLiteral("set -e; inner=$(mktemp); trap 'rm -f \"$inner\"' EXIT; "
                                                  "unzip -tq \"$1\"; unzip -p \"$1\" template > \"$inner\"; "
                                                  "unzip -tq \"$inner\""),
                                   QStringLiteral("sh"), archive});
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The level each entry of a backup's inner archive, and its outer layer, was deflated at, as
// Python's zlib deflates the entry's bytes to the same size: "name:level …", "outer:" last.
QString deflateLevels(const QString &archive)
{
    return pythonSays(QStringLiteral("import sys, io, zipfile, zlib\n"
                                     "def level(z, i):\n"
                                     "    data = z.read(i)\n"
                                     "    for l in (6, 1):\n"
                                     "        c = zlib.compressobj(l, zlib.DEFLATED, -15)\n"
                                     "        if len(c.compress(data) + c.flush()) == i.compress_size: return l\n"
                                     "    return 0 if i.compress_size >= i.file_size else '?'\n"
                                     "outer = zipfile.ZipFile(sys.argv[1])\n"
                                     "inner = zipfile.ZipFile(io.BytesIO(outer.read('template')))\n"
                                     "print(' '.join(['%s:%s' % (i.filename, level(inner, i)) for i in inner.infolist()]\n"
                                     "               + ['outer:%s' % level(outer, outer.getinfo('template'))]))"),
                      {archive});
}

// Whether the archive is whole: Python reads every entry with its checksum, and the
// description's digest is that of the inner archive.
bool pythonFindsWhole(const QString &archive)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,zipfile,json,hashlib,io\n"
                            "z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                            "inner=z.read(sys.argv[2]); d=json.loads(z.read(sys.argv[3]))\n"
                            "assert d['md5']==hashlib.md5(inner).hexdigest()\n"
                            "assert zipfile.ZipFile(io.BytesIO(inner)).testzip() is None\nprint('whole')"),
             archive, BackupArchive::kInnerArchiveName, BackupArchive::kDescriptionName});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().trimmed() == "whole";
}

const QString kCjkName = QString(90, QChar(0x6807));

// The entry of a set of one text of so many letters, as a backup writes it.
QByteArray setEntryOfText(const QString &name, qsizetype letters)
{
    TemplateFile set = TemplateFile::createTemplateSet(1600000000000, name, QStringLiteral("0"), 160, 80, 1, 1);
    set.templates.front().elements.push_back(textElement(1, QString(letters, QLatin1Char('x'))));
    QByteArray entry;
    set.writeFile([&entry](const QByteArray &piece) {
        entry += piece;
        return true;
    });
    return entry;
}

// The columns of a sheet as the import binds them to elements, a content per row.
const QString kNames = QStringLiteral("names");
const QString kCodes = QStringLiteral("codes");
const QString kSame = QStringLiteral("same");

QString cellOf(const QString &column, int row)
{
    if (column == kNames)
        return QStringLiteral("Product %1").arg(row, 6, 10, QLatin1Char('0'));
    if (column == kCodes)
        return QStringLiteral("4006381%1").arg(row, 6, 10, QLatin1Char('0'));
    return QStringLiteral("ACME");
}

// A set of a text per column, each bound to its column of a sheet of so many rows. Typed, each
// content holds its text as one typed part, the parts of a column taking consecutive ids, as
// the import makes them; otherwise as a content of the text alone.
TemplateFile boundTemplates(qint64 id, const QString &name, int rows, const QStringList &columns, bool typed = false)
{
    TemplateFile set = TemplateFile::createTemplateSet(id, name, QStringLiteral("0"), 400, 240, id, id);
    qint64 partId = id * 10;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        TElement e = textElement(id + 1 + c, QString(), 1);
        e.contents.clear();
        e.contents.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            Content content = Content::fromText(cellOf(columns.at(c), r));
            if (typed) {
                CustomData part = CustomData::typed(*content.content);
                part.id = ++partId;
                content.list = std::vector<CustomData>{part};
            }
            e.contents.push_back(std::move(content));
        }
        set.templates.front().elements.push_back(std::move(e));
    }
    return set;
}

// The bound set stored as the editor stores one: its templates in its template file.
TemplateFile boundSet(qint64 id, const QString &name, int rows, const QStringList &columns, bool typed = false)
{
    TemplateFile set = boundTemplates(id, name, rows, columns, typed);
    if (!TemplateUtils::placeTemplateList(set, true).ok())
        qFatal("the bound set could not be stored");
    return set;
}

// Whether the template file holds every row of every column, as Python's json module reads it.
QString pythonChecksRows(const QString &templateFile, int rows, const QStringList &columns)
{
    return pythonSays(QStringLiteral("import sys, json\n"
                                     "path, n, kinds = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(',')\n"
                                     "cell = {'names': lambda i: 'Product %06d' % i, 'codes': lambda i: '4006381%06d' % i,\n"
                                     "        'same': lambda i: 'ACME'}\n"
                                     "els = json.load(open(path, encoding='utf-8'))['templates'][0]['elements']\n"
                                     "got = [[c['content'] for c in e['contents']] for e in els]\n"
                                     "want = [[cell[k](i) for i in range(n)] for k in kinds]\n"
                                     "print('whole' if got == want else 'rows per element: %s' % [len(g) for g in got])"),
                      {templateFile, QString::number(rows), columns.join(QLatin1Char(','))});
}

// The entry as a backup writes it.
QByteArray entryOf(const TemplateFile &set)
{
    QByteArray entry;
    set.writeFile([&entry](const QByteArray &piece) {
        entry += piece;
        return true;
    });
    return entry;
}

// A small set's entry with its templates' text replaced: the list of byte values the writer
// makes of it.
QByteArray entryOfText(const QByteArray &text)
{
    const QByteArray whole = entryOf(boundTemplates(1600000000000, QStringLiteral("Small"), 2, {kNames}));
    const QByteArray key = "\"templates\":[";
    QByteArray entry = whole.left(whole.indexOf(key) + key.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        entry += (i > 0 ? "," : "") + QByteArray::number(uchar(text.at(i)));
    return entry + "]}";
}

// The entry read as the restore read it before: parsed whole into JSON, then into the set.
Result<TemplateFile> wholeReaderEntry(const QByteArray &entry, qint64 id)
{
    const Result<Json> json = parseJson(entry);
    if (!json)
        return Error{json.error()};
    Result<TemplateFile> file = TemplateFile::fromFile(id, *json);
    if (file) {
        file->tmCreate = id;
        file->tmUpdate = id;
        file->tmOpen = id;
    }
    return file;
}

// What a restore stores of a set: its template file's text, as the editor's writer makes it
// once the list lives there, and its row.
QByteArray storedForm(TemplateFile set)
{
    set.localFilePath = QStringLiteral("tempaltes/t1/k_1.json");
    QByteArray text;
    JsonWriter out([&text](const QByteArray &block) {
        text += block;
        return true;
    });
    set.writeJson(out);
    (void)out.finish();
    return text + "\n" + set.toDb().toDebugText().toUtf8();
}

// The child of the kill test: backs the library up to the archive, then restores it and
// backs it up again and again, and says on its output when the first backup is written.
// A child process of a test: the data root and preferences of the given home.
bool startChildIn(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/share")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    if (!FileUtils::init() || !SpUtils::init())
        return false;
    BackupsFile::init();
    return true;
}

// A child's own library on the given file, its sets' template files below the home; none
// when the home or the library cannot be opened.
std::unique_ptr<TemplateDbHelper> childLibrary(const QString &home, const QString &dbFile)
{
    if (!startChildIn(home))
        return nullptr;
    TemplateUtils::installTemplateStore();
    auto db = std::make_unique<TemplateDbHelper>(dbFile);
    if (!awaitLoop(db->opened()))
        return nullptr;
    return db;
}

int backupChild(const QString &home, const QString &dbFile)
{
    const std::unique_ptr<TemplateDbHelper> library = childLibrary(home, dbFile);
    if (!library)
        return 2;
    TemplateDbHelper &db = *library;
    const QString archive = home + QStringLiteral("/kill.vmbak");
    for (int round = 0;; ++round) {
        if (!awaitLoop(BackupsFile::createTemplateFileList(archive, {}, {}, db)))
            return 4;
        if (round == 0) {
            std::fputs("backed up\n", stdout);
            std::fflush(stdout);
        }
        bool read = false;
        BackupsFile::Staged entries;
        QFuture<void> done = BackupsFile::decompressingFiles(
            archive, [](const QString &) {}, [&](const BackupInfo &, const BackupsFile::Staged &e) {
                entries = e;
                read = true;
            });
        if (!QTest::qWaitFor([&] { return done.isFinished(); }, 60000))
            return 6;
        if (!read || awaitLoop(BackupsFile::saveDB(entries, QString(), db)).stored == 0)
            return 5;
    }
}

// Another instance of the program: reads the archive and holds it, as while its question is
// up, and says so on its output.
int holdChild(const QString &home, const QString &archive)
{
    if (!startChildIn(home))
        return 2;
    BackupsFile::Staged held;
    (void)BackupsFile::decompressingFiles(
        archive, [](const QString &) { QCoreApplication::exit(3); },
        [&held](const BackupInfo &, const BackupsFile::Staged &staged) {
            held = staged;
            std::fputs("holding\n", stdout);
            std::fflush(stdout);
        });
    return QCoreApplication::exec();
}

// The child of the quit test: restores the archive into the library as the backups page
// does and quits while the archive is read ("read") or its entries are stored ("store"), in
// the order the program's main uses: the event loop ends, the flow settles, the application goes.
int quitChild(const QString &home, const QString &dbFile, const QString &archive, const QString &phase)
{
    const std::unique_ptr<TemplateDbHelper> library = childLibrary(home, dbFile);
    if (!library)
        return 2;
    TemplateDbHelper &db = *library;
    (void)BackupsFile::decompressingFiles(
        archive, [](const QString &) { QCoreApplication::exit(4); },
        [&db, phase](const BackupInfo &info, const BackupsFile::Staged &staged) {
            (void)BackupsFile::saveDB(staged, info.md5, db);
            if (phase == QLatin1String("store"))
                QCoreApplication::quit();
        });
    if (phase == QLatin1String("read"))
        QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    const int code = QCoreApplication::exec();
    BackupsFile::settle();
    return code;
}

} // namespace

class TestBackups : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _homeA;
    QTemporaryDir _homeB;
    QTemporaryDir _outside;
    std::unique_ptr<TemplateDbHelper> _db;
    QString _dbFile;
    int _round = 0;

    // Points the data root, the staging folders and a fresh library at one home.
    void useHome(const QTemporaryDir &home)
    {
        _db.reset();
        isolateHome(home);
        const auto root = FileUtils::init();
        QVERIFY2(root.ok(), qPrintable(root.error()));
        BackupsFile::init();
        FreshLibrary library = openFreshLibrary(home, ++_round);
        QVERIFY2(library.opened.ok(), qPrintable(library.opened.error()));
        _dbFile = library.file;
        _db = std::move(library.db);
    }

    QString sql(const QString &statement) const { return sqlite3(_dbFile, statement); }

    // The elements of the first template of the set the condition picks, as sqlite3 reads them
    // from the template file its row names.
    QString fileListElements(const QString &condition) const
    {
        const QString file = full(sql(
            QStringLiteral("select cast(templates as text) from table_templateSet where save_local = 1 and ") + condition));
        return sql(QStringLiteral("select json_array_length(cast(readfile('%1') as text), '$.templates[0].elements')")
                       .arg(file));
    }

    // A library with two nested folders, a set with a picture of every kind and a thumbnail
    // in the outer folder, a set whose templates live in its template file at the top, and a
    // plain set in the inner folder.
    void fillLibrary()
    {
        QList<TemplateFile> rows;
        rows << TemplateFile::createDirectory(QStringLiteral("fold1"), kFolderId, QStringLiteral("Shelf"),
                                              QStringLiteral("0"), kFolderId, kFolderId);
        rows << TemplateFile::createDirectory(QStringLiteral("fold2"), kInnerFolderId, QStringLiteral("Inner"),
                                              QStringLiteral("fold1"), kInnerFolderId, kInnerFolderId);

        TemplateFile pictures = TemplateFile::createTemplateSet(kPictureSetId, QStringLiteral("Pictures"),
                                                                QStringLiteral("fold1"), 400, 240, kPictureSetId,
                                                                kPictureSetId);
        pictures.tmCount = 7;
        pictures.thumbnail = writePicture(kPictureSetId, QStringLiteral("thumb_1.png"), 0xFF808080);
        auto &elements = pictures.templates.front().elements;
        elements.push_back(pictureElement(1, ElementType::image, writePicture(kPictureSetId, "image1.png", 0xFFFF0000)));
        elements.push_back(pictureElement(2, ElementType::logo, writePicture(kPictureSetId, "image2.png", 0xFF00FF00)));
        elements.push_back(
            pictureElement(3, ElementType::background, writePicture(kPictureSetId, "image3.png", 0xFF0000FF)));
        elements.push_back(textElement(4, QStringLiteral("Ünïcödé ✓")));
        rows << pictures;

        TemplateFile large = TemplateFile::createTemplateSet(kLargeSetId, QStringLiteral("Large"), QStringLiteral("0"),
                                                             320, 200, kLargeSetId, kLargeSetId);
        for (int i = 0; i < TemplateUtils::kMaxRowElements + 5; ++i)
            large.templates.front().elements.push_back(textElement(100 + i, QStringLiteral("line %1").arg(i)));
        QVERIFY(TemplateUtils::placeTemplateList(large, false).ok());
        QVERIFY(large.localFilePath.has_value());
        rows << large;

        TemplateFile plain = TemplateFile::createTemplateSet(kPlainSetId, QStringLiteral("Plain"),
                                                             QStringLiteral("fold2"), 160, 80, kPlainSetId,
                                                             kPlainSetId);
        plain.templates.front().elements.push_back(textElement(5, QStringLiteral("plain")));
        rows << plain;
        QCOMPARE(awaitLoop(_db->saveTemplateFileList(rows)), int(rows.size()));
    }

    QList<TemplateFile> libraryRows() const
    {
        Result<QList<TemplateFile>> rows = awaitLoop(_db->getAllTemplateFileList());
        if (!rows)
            qFatal("library rows: %s", qPrintable(rows.error()));
        return *rows;
    }

    QString backup(const QString &archive)
    {
        QString error;
        const bool ok = awaitLoop(BackupsFile::createTemplateFileList(
            archive, [&](const QString &m) { error = m; }, {}, *_db));
        return ok ? QString() : error;
    }

    struct Read {
        QString error;
        BackupInfo info;
        BackupsFile::Staged staged;
    };
    Read restoreRead(const QString &archive)
    {
        Read r;
        bool called = false;
        QFuture<void> done = BackupsFile::decompressingFiles(
            archive,
            [&](const QString &m) {
                r.error = m;
                called = true;
            },
            [&](const BackupInfo &info, const BackupsFile::Staged &staged) {
                r.info = info;
                r.staged = staged;
                called = true;
            });
        if (!QTest::qWaitFor([&] { return done.isFinished(); }, 30000) || !called)
            qFatal("neither callback ran");
        return r;
    }

    // The columns a restore keeps, one line per row in name order.
    QString keptColumns() const
    {
        return sql(QStringLiteral("select name, width, height, type, page_size, tm_count, path, dir, sId "
                                  "from table_templateSet order by name, id"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_homeA.isValid() && _homeB.isValid() && _outside.isValid());
        isolateHome(_homeA);
        QVERIFY(SpUtils::init().ok());
        LangUtil::init(QStringLiteral("en_US"));
        TemplateUtils::installTemplateStore();
    }

    void init()
    {
        Application::backupsMd5List.clear();
        BackupsFile::setIdSource({});
    }

    void cleanup() { _db.reset(); }

    // The whole library goes into an archive and comes back, in another data root, with the
    // same rows (new ids), the same folder tree and the same picture bytes.
    void backupRestoresIntoAnotherRoot()
    {
        useHome(_homeA);
        fillLibrary();
        const QList<TemplateFile> before = libraryRows();
        const QString columnsBefore = keptColumns();
        const QString rootA = FileUtils::root();
        const QString archive = _outside.path() + QStringLiteral("/all.vmbak");
        // Every design and the account's name are in it: the user's alone, whatever the mask.
        const mode_t mask = ::umask(022);
        QCOMPARE(backup(archive), QString());
        ::umask(mask);
        QCOMPARE(pythonSays(QStringLiteral("import os,sys\nprint(oct(os.stat(sys.argv[1]).st_mode & 0o777))"), {archive}),
                 QStringLiteral("0o600"));

        // The outer archive holds the two entries, compressed with Deflate (8), UTF-8 names.
        QCOMPARE(pythonListing(archive), BackupArchive::kDescriptionName + QStringLiteral(" 8 True\n")
                                             + BackupArchive::kInnerArchiveName + QStringLiteral(" 8 True"));
        const Json description = Json::parse(pythonExtract(archive, BackupArchive::kDescriptionName).toStdString());
        QStringList keys;
        for (auto it = description.begin(); it != description.end(); ++it)
            keys << fromStd(it.key());
        QCOMPARE(keys, QStringList({"bakVersion", "clientVersion", "platform", "createTime", "md5", "username",
                                    "locale"}));
        QCOMPARE(description["bakVersion"].get<int>(), 1);
        QCOMPARE(fromStd(description["platform"].get<std::string>()), QStringLiteral("linux"));
        QCOMPARE(fromStd(description["username"].get<std::string>()), QStringLiteral("null"));
        // Nothing of the backup stays behind in the staging folder.
        QCOMPARE(QDir(BackupsFile::stagingPath()).entryList({QStringLiteral("run-*")}, QDir::Dirs), QStringList());

        useHome(_homeB);
        const qint64 start = TimeUtils::currentTimeMillis();
        const Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.staged.entries.size(), before.size());
        QCOMPARE(read.info.md5, fromStd(description["md5"].get<std::string>()));
        QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);

        QCOMPARE(keptColumns(), columnsBefore);
        const QString ids = sql(QStringLiteral("select id from table_templateSet order by id"));
        QList<qint64> sorted;
        for (const QString &id : ids.split(QLatin1Char('\n')))
            sorted << id.toLongLong();
        QVERIFY(sorted.first() >= start);
        for (int i = 1; i < sorted.size(); ++i)
            QVERIFY2(sorted[i] - sorted[i - 1] >= 10, qPrintable(ids));
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet where tm_create = id and tm_update = id "
                                    "and tm_open = id")),
                 QString::number(before.size()));
        // A set of more elements than a row keeps comes back with its list in its template file.
        QCOMPARE(fileListElements(QStringLiteral("name = 'Large'")), QString::number(TemplateUtils::kMaxRowElements + 5));
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet where save_local = 1")), QStringLiteral("1"));

        const QList<TemplateFile> after = libraryRows();
        auto byName = [](const QList<TemplateFile> &rows, const QString &name) {
            for (const TemplateFile &r : rows)
                if (r.name == name)
                    return r;
            qFatal("no row %s", qPrintable(name));
        };
        // Pictures: the same bytes, now in the restored set's own folder.
        const TemplateFile oldSet = byName(before, QStringLiteral("Pictures"));
        const TemplateFile newSet = byName(after, QStringLiteral("Pictures"));
        const QString newFolder = FileUtils::getTemplateSetDirPath(newSet.id) + QLatin1Char('/');
        const auto &oldElements = oldSet.templates.front().elements;
        const auto &newElements = newSet.templates.front().elements;
        QCOMPARE(newElements.size(), oldElements.size());
        for (size_t i = 0; i < 3; ++i) {
            const QString oldPath = *oldElements[i].contents.front().content;
            const QString newPath = *newElements[i].contents.front().content;
            QVERIFY2(newPath.startsWith(newFolder), qPrintable(newPath));
            const QByteArray bytes = readAll(full(newPath));
            QVERIFY(!bytes.isEmpty());
            QCOMPARE(bytes, readAll(rootA + QLatin1Char('/') + oldPath));
        }
        QCOMPARE(newElements[3].contents.front().content, oldElements[3].contents.front().content);
        QCOMPARE(*newSet.thumbnail, newFolder + QStringLiteral("thumb_%1.png").arg(newSet.id));
        QCOMPARE(readAll(full(*newSet.thumbnail)), readAll(rootA + QLatin1Char('/') + *oldSet.thumbnail));
    }

    void composedPartsComeBack_data()
    {
        QTest::addColumn<bool>("inFile");
        QTest::newRow("a set stored in its row") << false;
        QTest::newRow("a set bound to data, stored in its template file") << true;
    }
    // A text of typed parts, quotes and a serial number comes back from a restore with every
    // part as it was, each with the id it was backed up with.
    void composedPartsComeBack()
    {
        QFETCH(bool, inFile);
        using namespace ComposedSet;
        useHome(_homeA);
        const qint64 id = 1765900000700;
        TemplateSet set = make(id);
        if (inFile)
            bindColumn(set);
        QVERIFY(TemplateUtils::placeTemplateList(set, inFile).ok());
        QCOMPARE(awaitLoop(_db->saveTemplateFileList({TemplateFile::fromTemplateSet(set)})), 1);
        const QString archive = _outside.path() + QStringLiteral("/composed.vmbak");
        QCOMPARE(backup(archive), QString());

        useHome(_homeB);
        const Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);
        // A bound set comes back into a template file of its own, as a save stores it.
        const QString column =
            sql(QStringLiteral("select cast(templates as text) from table_templateSet where name = 'Composed'"));
        const bool kept = sql(QStringLiteral("select save_local from table_templateSet where name = 'Composed'")) == QLatin1String("1");
        QCOMPARE(kept, inFile);
        Result<Json> stored = parseJson(kept ? readAll(full(column)) : column.toUtf8());
        QVERIFY(stored);
        if (kept)
            stored = Json((*stored)["templates"]);
        QVERIFY(storedElement(*stored, composedId(id)));
        QCOMPARE(describeStored(*storedElement(*stored, composedId(id))), designed(id));
        const PartIds ids = storedPartIds(*stored);
        QCOMPARE(ids.withoutId, 0);
        QCOMPARE(ids.ids, partIds(set).ids);
        QCOMPARE(ids.parts, partIds(set).parts);
    }

    void backupRefusals()
    {
        useHome(_homeA);
        QCOMPARE(backup(_outside.path() + QStringLiteral("/empty.vmbak")), I18n::tr(QStringLiteral("noSaveData")));
        QVERIFY(!QFileInfo::exists(_outside.path() + QStringLiteral("/empty.vmbak")));
        fillLibrary();
        // A folder below a plain file cannot be made: the system says why.
        QVERIFY(writeBytes(_outside.path() + QStringLiteral("/plain"), "a file"));
        const QString nowhere = _outside.path() + QStringLiteral("/plain/folder/all.vmbak");
        QCOMPARE(backup(nowhere), I18n::withReason(I18n::tr(QStringLiteral("backupsErrorMsg")),
                                                   QString::fromLocal8Bit(std::strerror(ENOTDIR))));
        QVERIFY(!QFileInfo::exists(nowhere));
        // An archive already there is replaced only by a complete one.
        const QString kept = _outside.path() + QStringLiteral("/kept.vmbak");
        QVERIFY(writeBytes(kept, "old"));
        QCOMPARE(backup(kept), QString());
        QVERIFY(readAll(kept).startsWith("PK"));
        // Even an archive kept in the staging folder stays through the next backup.
        const QString staged = BackupsFile::stagingPath() + QStringLiteral("/mine.vmbak");
        QCOMPARE(backup(staged), QString());
        const QByteArray stagedBytes = readAll(staged);
        QVERIFY(stagedBytes.startsWith("PK"));
        QCOMPARE(backup(kept), QString());
        QCOMPARE(readAll(staged), stagedBytes);
    }

    // Archives that are sound but awkward: every row of the library, its files and the
    // user's archives stay as they were, however often the archive is restored, and
    // deleting every restored folder afterwards still leaves them all. An empty archive
    // column stands for a backup of the library itself.
    void restoresLoseNothing_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("idOfAnExistingSet");
        QTest::addColumn<int>("leftAfterFolderDeletes");
        auto folder = [](const QString &key, const QString &name) {
            TemplateFile f = TemplateFile::createDirectory(key, 1600000000000, name, QStringLiteral("0"), 1, 1);
            return RawEntry{QStringLiteral("1_%1.ktemplate").arg(name), dumpJson(f.toFile())};
        };
        auto set = [](const QString &path, const QString &name) {
            TemplateFile f = TemplateFile::createTemplateSet(1600000000001, name, path, 160, 80, 1, 1);
            f.templates.front().elements.push_back(textElement(1, name));
            return RawEntry{QStringLiteral("2_%1.ktemplate").arg(name), dumpJson(f.toFile())};
        };
        // Five rows of the library stay in every case; restored sets at the top stay too.
        QTest::newRow("a folder whose key is the root's")
            << backupOf(zipOf({folder("0", "X"), set("0", "Loose")})) << "outside" << false << 5 + 2;
        QTest::newRow("a folder without a key")
            << backupOf(zipOf({folder("", "X"), set("0", "Loose")})) << "outside" << false << 5 + 2;
        QTest::newRow("a folder with the key of a library folder")
            << backupOf(zipOf({folder("fold1", "Clash"), set("fold1", "Inside")})) << "outside" << false << 5;
        QTest::newRow("two folders of one key")
            << backupOf(zipOf({folder("dup", "A"), folder("dup", "B"), set("dup", "Inside")})) << "outside" << false
            << 5;
        QTest::newRow("an archive kept in Kestrova/backups") << QByteArray() << "kept" << false << 5 + 2;
        QTest::newRow("an archive in the staging folder") << QByteArray() << "staging" << false << 5 + 2;
        QTest::newRow("a restored id that a set of the library has") << QByteArray() << "outside" << true << 5 + 2;
    }

    void restoresLoseNothing()
    {
        QFETCH(QByteArray, archive);
        QFETCH(QString, place);
        QFETCH(bool, idOfAnExistingSet);
        QFETCH(int, leftAfterFolderDeletes);
        useHome(_homeA);
        // Archives of the user's own, kept where the data root invites keeping them.
        const QString keptFolder = FileUtils::root() + QStringLiteral("/Kestrova/backups");
        QVERIFY(QDir().mkpath(keptFolder));
        const QString older = keptFolder + QStringLiteral("/older.vmbak");
        QVERIFY(writeBytes(older, "an older archive"));
        fillLibrary();
        if (archive.isEmpty()) {
            const QString own = _outside.path() + QStringLiteral("/own.vmbak");
            QCOMPARE(backup(own), QString());
            archive = readAll(own);
        }
        const QString path = place == QLatin1String("kept")      ? keptFolder + QStringLiteral("/mine.vmbak")
                             : place == QLatin1String("staging") ? BackupsFile::stagingPath() + QStringLiteral("/mine.vmbak")
                                                                 : _outside.path() + QStringLiteral("/awkward.vmbak");
        QVERIFY(writeBytes(path, archive));

        const QString originals = QStringLiteral("select id, name, path, dir, sId, hex(templates), thumbnail "
                                                 "from table_templateSet where id <= %1 order by id")
                                      .arg(kPlainSetId);
        const QString rowsBefore = sql(originals);
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("5"));
        const QString sets = full(FileUtils::kTemplatesFolder);
        QHash<QString, QByteArray> filesBefore;
        for (const QString &f : filesBelow(sets))
            filesBefore.insert(f, readAll(sets + QLatin1Char('/') + f));
        if (idOfAnExistingSet) {
            auto next = std::make_shared<std::atomic<qint64>>(TimeUtils::currentTimeMillis());
            auto first = std::make_shared<std::atomic<bool>>(true);
            BackupsFile::setIdSource([next, first]() -> qint64 {
                return first->exchange(false) ? kPictureSetId : next->fetch_add(10);
            });
        }

        for (int round = 0; round < 2; ++round) {
            const Read read = restoreRead(path);
            QCOMPARE(read.error, QString());
            QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);
            QCOMPARE(readAll(path), archive);
            QCOMPARE(readAll(older), QByteArray("an older archive"));
        }
        QCOMPARE(sql(originals), rowsBefore);
        QCOMPARE(sql(QStringLiteral("select count(*), count(distinct sId), sum(sId in ('', '0')) from table_templateSet "
                                    "where dir = 1")).section(QLatin1Char('|'), 1),
                 sql(QStringLiteral("select count(*) from table_templateSet where dir = 1")) + QStringLiteral("|0"));

        const QList<TemplateFile> restoredFolders = [&] {
            QList<TemplateFile> out;
            for (const TemplateFile &f : libraryRows())
                if (f.isDir && f.id > kPlainSetId)
                    out << f;
            return out;
        }();
        QVERIFY(!restoredFolders.isEmpty());
        for (const TemplateFile &f : restoredFolders)
            QVERIFY2(awaitLoop(_db->deleteFolderTree(f.id, f.sId, {})).ok(), qPrintable(f.name));
        QCOMPARE(sql(originals), rowsBefore);
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QString::number(leftAfterFolderDeletes));
        for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it)
            QVERIFY2(readAll(sets + QLatin1Char('/') + it.key()) == it.value(), qPrintable(it.key()));
        for (qint64 id : {kPictureSetId, kLargeSetId})
            QCOMPARE(filesBelow(full(FileUtils::getTemplateSetDirPath(id))).size(),
                     int(std::count_if(filesBefore.keyBegin(), filesBefore.keyEnd(), [id](const QString &f) {
                         return f.startsWith(QStringLiteral("t%1/").arg(id));
                     })));
    }

    // A backup holds every row that reads with every picture it uses, or it fails and
    // names the set that could not go in; an archive already at the path stays as it was.
    void backupsAreWholeOrFail_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("entries");
        QTest::newRow("sound library") << QString() << QString() << 5;
        QTest::newRow("a large set named with 90 CJK characters") << "cjk" << QString() << 6;
        QTest::newRow("a row that cannot be read") << "unreadable" << QString() << 4;
        QTest::newRow("a picture that cannot be copied") << "picture" << "Pictures" << 0;
        QTest::newRow("an entry that cannot be written") << "entry" << "Huge" << 0;
    }

    void backupsAreWholeOrFail()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, error);
        QFETCH(int, entries);
        useHome(_homeA);
        fillLibrary();
        if (spoil == QLatin1String("cjk")) {
            // Stored through its template file, whose name comes from the set's name too.
            TemplateFile large = TemplateFile::createTemplateSet(kPlainSetId + 1, kCjkName, QStringLiteral("fold1"),
                                                                 320, 200, kPlainSetId + 1, kPlainSetId + 1);
            for (int i = 0; i < TemplateUtils::kMaxRowElements + 1; ++i)
                large.templates.front().elements.push_back(textElement(200 + i, kCjkName));
            QVERIFY(TemplateUtils::placeTemplateList(large, false).ok());
            QVERIFY(large.localFilePath.has_value());
            QCOMPARE(awaitLoop(_db->saveTemplateFileList({large})), 1);
        } else if (spoil == QLatin1String("unreadable")) {
            sql(QStringLiteral("update table_templateSet set templates = cast('x' as blob) where id = %1").arg(kPlainSetId));
        } else if (spoil == QLatin1String("picture")) {
            QVERIFY(writeBytes(full(FileUtils::getTemplateSetDirPath(kPictureSetId) + QStringLiteral("/image2.png")),
                               QByteArray(2000000, 'p')));
        } else if (spoil == QLatin1String("entry")) {
            TemplateFile huge = TemplateFile::createTemplateSet(kPlainSetId + 1, QStringLiteral("Huge"), QStringLiteral("0"),
                                                                320, 200, kPlainSetId + 1, kPlainSetId + 1);
            huge.templates.front().elements.push_back(textElement(300, QString(400000, QLatin1Char('x'))));
            QCOMPARE(awaitLoop(_db->saveTemplateFileList({huge})), 1);
        }
        const QString archive = _outside.path() + QStringLiteral("/whole.vmbak");
        QVERIFY(writeBytes(archive, "the archive kept there"));
        QString message;
        qint64 unreadable = -1;
        bool ok = false;
        {
            std::optional<FileSizeLimit> limit;
            if (spoil == QLatin1String("picture") || spoil == QLatin1String("entry"))
                limit.emplace(1000000);
            ok = awaitLoop(BackupsFile::createTemplateFileList(
                archive, [&](const QString &m) { message = m; },
                [&](const QString &, qint64 n) { unreadable = n; }, *_db));
        }
        QCOMPARE(QDir(BackupsFile::stagingPath()).entryList({QStringLiteral("run-*")}, QDir::Dirs), QStringList());
        if (!error.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(message, I18n::withReason(I18n::tr(QStringLiteral("backupEntryFailMsg"), {error}),
                                               FileSizeLimit::kReason));
            QVERIFY(message.contains(error));
            QCOMPARE(readAll(archive), QByteArray("the archive kept there"));
            return;
        }
        QVERIFY2(ok, qPrintable(message));
        QCOMPARE(unreadable, spoil == QLatin1String("unreadable") ? 1 : 0);
        QVERIFY(pythonFindsWhole(archive));
        QTemporaryDir unpacked;
        const QString innerPath = unpacked.path() + QStringLiteral("/inner.zip");
        {
            QProcess p;
            p.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                QStringLiteral("import sys,zipfile\nopen(sys.argv[2],'wb').write("
                                                               "zipfile.ZipFile(sys.argv[1]).read('template'))"),
                                                archive, innerPath});
            QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        }
        QStringList names = pythonNames(innerPath);
        names.removeIf([](const QString &n) { return n.startsWith(QStringLiteral("resources/")); });
        QCOMPARE(names.size(), entries);
        for (const QString &n : names)
            QVERIFY2(n.toUtf8().size() <= 100, qPrintable(n));

        useHome(_homeB);
        const Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QString::number(entries));
        if (spoil == QLatin1String("cjk"))
            QCOMPARE(fileListElements(QStringLiteral("length(name) = 90")),
                     QString::number(TemplateUtils::kMaxRowElements + 1));
    }

    void hostileArchives_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("freeBytes"); // what the disk is said to have free
        const qint64 kDisksOwn = -1;
        const QByteArray entry = plainEntry();
        const QByteArray good = backupOf(zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}}));
        const QString outsideFile = _outside.path() + QStringLiteral("/evil");
        const QString bad = QStringLiteral("fileIsBad");
        QTest::newRow("name without .vmbak") << "backup.zip" << good << "notSupportedFile" << kDisksOwn;
        QTest::newRow("not an archive") << "a.vmbak" << QByteArray("PK\x03\x04 nonsense") << bad << kDisksOwn;
        QTest::newRow("cut short") << "a.vmbak" << good.left(good.size() / 2) << bad << kDisksOwn;
        QTest::newRow("dot-dot in the outer archive")
            << "a.vmbak" << zipOf({{QStringLiteral("../evil"), "x"}, {QStringLiteral("template"), "y"}}) << bad << kDisksOwn;
        QTest::newRow("dot-dot in the inner archive")
            << "a.vmbak" << backupOf(zipOf({{QStringLiteral("a/../../../evil"), entry}})) << bad << kDisksOwn;
        QTest::newRow("absolute path")
            << "a.vmbak" << backupOf(zipOf({{outsideFile, entry}})) << bad << kDisksOwn;
        QTest::newRow("backslashes") << "a.vmbak" << backupOf(zipOf({{QStringLiteral("..\\..\\evil"), entry}}))
                                     << bad << kDisksOwn;
        QTest::newRow("drive letter") << "a.vmbak" << backupOf(zipOf({{QStringLiteral("C:evil"), entry}})) << bad << kDisksOwn;
        QTest::newRow("reserved device name")
            << "a.vmbak" << backupOf(zipOf({{QStringLiteral("resources/CON.png"), entry}})) << bad << kDisksOwn;
        QTest::newRow("symbolic link")
            << "a.vmbak"
            << backupOf(zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}, {QStringLiteral("resources"), _outside.path().toUtf8(), true}}))
            << bad << kDisksOwn;
        QTest::newRow("repeated name")
            << "a.vmbak"
            << backupOf(zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}, {QStringLiteral("1_Plain.ktemplate"), entry}}))
            << bad << kDisksOwn;
        QTest::newRow("a third entry")
            << "a.vmbak"
            << zipOf({{BackupArchive::kDescriptionName, "{}"}, {BackupArchive::kInnerArchiveName, "x"}, {"more", "z"}})
            << bad << kDisksOwn;
        const QByteArray inner = zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}});
        QByteArray altered = inner;
        altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x20);
        QTest::newRow("one byte of the inner archive changed") << "a.vmbak" << backupOf(altered, md5Hex(inner)) << bad << kDisksOwn;
        QTest::newRow("no digest") << "a.vmbak"
                                   << zipOf({{BackupArchive::kDescriptionName, "{\"bakVersion\":1}"},
                                             {BackupArchive::kInnerArchiveName, inner}})
                                   << bad << kDisksOwn;
        QTest::newRow("entry is not JSON")
            << "a.vmbak" << backupOf(zipOf({{QStringLiteral("1_x.ktemplate"), "not json"}})) << bad << kDisksOwn;
        QTest::newRow("entry of the wrong shape")
            << "a.vmbak" << backupOf(zipOf({{QStringLiteral("1_x.ktemplate"), "{\"templates\":[300]}"}})) << bad << kDisksOwn;
        QTest::newRow("no entries") << "a.vmbak" << backupOf(zipOf({{QStringLiteral("resources/a.png"), "png"}}))
                                    << bad << kDisksOwn;
        const BackupArchive::ZipLimits budget;
        QTest::newRow("an entry past the budget")
            << "a.vmbak"
            << backupOf(zipOf({{QStringLiteral("1_Plain.ktemplate"), entry},
                               {QStringLiteral("resources/big.png"), QByteArray(budget.maxEntryBytes + 1, ' ')}}))
            << bad << kDisksOwn;
            // Bombs within every size limit: a set entry that deflates like no set does, and
        // pictures that unpack to far more than a 14 KB archive should (each alone is fine).
        TemplateFile filler = TemplateFile::createTemplateSet(1600000000000, QStringLiteral("Filler"),
                                                              QStringLiteral("0"), 160, 80, 1, 1);
        filler.templates.front().elements.push_back(textElement(1, QString(512 * 1024, QLatin1Char('x'))));
        QTest::newRow("a set entry deflated past the ratio")
            << "a.vmbak" << backupOf(zipOf({{QStringLiteral("1_Filler.ktemplate"), dumpJson(filler.toFile())}})) << bad
            << kDisksOwn;
        QList<RawEntry> zeros{{QStringLiteral("1_Plain.ktemplate"), entry}};
        const QByteArray eightMiB(8 << 20, '\0');
        for (int i = 0; i < 9; ++i)
            zeros << RawEntry{QStringLiteral("resources/%1.png").arg(i), eightMiB};
        QTest::newRow("pictures unpacking past the ratio of the whole archive")
            << "a.vmbak" << backupOf(zipOf(zeros)) << bad << kDisksOwn;
        // Twelve sets of 14 Mi letters: 14 KB that unpack to 700 MB.
        const QByteArray letters = setEntryOfText(QStringLiteral("Bomb"), qsizetype(14) << 20);
        QList<RawEntry> bombs;
        for (int i = 0; i < 12; ++i)
            bombs << RawEntry{QStringLiteral("%1_Bomb.ktemplate").arg(i), letters};
        const QByteArray bomb = backupOf(zipOf(bombs));
        QVERIFY(bomb.size() < 16 * 1024);
        QTest::newRow("a 14 KB archive of twelve sets unpacking to 700 MB") << "a.vmbak" << bomb << bad << kDisksOwn;
    }

    // Every refusal names its reason once, writes nothing outside the staging folder and
    // leaves the library as it was.
    void hostileArchives()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, archive);
        QFETCH(QString, key);
        QFETCH(qint64, freeBytes);
        useHome(_homeB);
        fillLibrary();
        const QString rowsBefore = sql(QStringLiteral("select id, name, path, sId from table_templateSet order by id"));
        QTemporaryDir drop;
        const QString path = drop.path() + QLatin1Char('/') + fileName;
        QVERIFY(writeBytes(path, archive));
        if (freeBytes >= 0)
            BackupArchive::setFreeSpaceProbe([freeBytes](const QString &) { return freeBytes; });
        const Read read = restoreRead(path);
        BackupArchive::setFreeSpaceProbe({});
        QCOMPARE(read.error, I18n::tr(key));
        QVERIFY(read.staged.entries.isEmpty());
        // Nothing of the archive stays behind in the staging folder.
        QCOMPARE(leftInStaging(), QStringList());
        QCOMPARE(sql(QStringLiteral("select id, name, path, sId from table_templateSet order by id")), rowsBefore);
        QCOMPARE(filesBelow(drop.path()), QStringList({fileName}));
        for (const QString &folder : {_outside.path(), _homeB.path(), QDir::tempPath()})
            QVERIFY2(!QFileInfo::exists(folder + QStringLiteral("/evil")), qPrintable(folder));
        for (const QString &file : filesBelow(_homeB.path()))
            QVERIFY2(!file.endsWith(QStringLiteral("evil")), qPrintable(file));
    }

    void restoreAndTheRoomOnTheDisk_data()
    {
        QTest::addColumn<qint64>("freeBytes"); // what the disk is said to have free
        QTest::addColumn<bool>("full");        // the staging folder lies on a full disk
        QTest::addColumn<bool>("restores");
        QTest::addColumn<qint64>("room"); // bytes the full disk has left when the restore starts
        const qint64 kDisksOwn = -2;
        const qint64 kUnknown = -1;
        QTest::newRow("free space that cannot be measured: the other limits hold") << kUnknown << false << true
                                                                                    << qint64(0);
        QTest::newRow("less room than the archive and a reserve take") << qint64(16 << 20) + 100 << false << false
                                                                        << qint64(0);
        QTest::newRow("a full disk") << kDisksOwn << true << false << qint64(0);
        QTest::newRow("a full disk whose free space cannot be measured") << kUnknown << true << false << qint64(0);
        QTest::newRow("a disk that fills while unpacking, its free space unknown")
            << kUnknown << true << false << qint64(24 << 10);
    }

    // No room is no damage: the restore says so with the system's words and leaves nothing.
    void restoreAndTheRoomOnTheDisk()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(bool, full);
        QFETCH(bool, restores);
        QFETCH(qint64, room);
        useHome(_homeB);
        const QString path = _outside.path() + QStringLiteral("/room.vmbak");
        QList<RawEntry> entries{{QStringLiteral("1_Plain.ktemplate"), plainEntry()}};
        if (room > 0) {
            // Noise does not deflate: the archive unpacks to more than the room.
            QByteArray noise(room * 4, Qt::Uninitialized);
            QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            entries << RawEntry{QStringLiteral("resources/noise.png"), noise};
        }
        QVERIFY(writeBytes(path, backupOf(zipOf(entries))));
        std::optional<FullFolder> disk;
        if (full) {
            disk.emplace(BackupsFile::stagingPath(), QMap<QString, QByteArray>{}, room);
            if (!disk->mounted())
                QSKIP(qPrintable(disk->whyNot()));
        }
        if (freeBytes != -2)
            BackupArchive::setFreeSpaceProbe([freeBytes](const QString &) { return freeBytes; });
        const Read read = restoreRead(path);
        BackupArchive::setFreeSpaceProbe({});
        if (restores) {
            QCOMPARE(read.error, QString());
            QCOMPARE(read.staged.entries.size(), 1);
            QCOMPARE(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored, 1);
            return;
        }
        QCOMPARE(read.error, I18n::withReason(I18n::tr(QStringLiteral("restoreNothingMsg")),
                                              QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QVERIFY(read.staged.entries.isEmpty());
        QCOMPARE(leftInStaging(), QStringList());
    }

    // The archive is staged beside the library before it goes where the user chose: a full
    // disk there says so as a full target does.
    void backupStagedOnAFullDisk()
    {
        useHome(_homeA);
        fillLibrary();
        FullFolder disk(BackupsFile::stagingPath());
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        const QString target = _outside.path() + QStringLiteral("/staged-full.vmbak");
        QCOMPARE(backup(target), I18n::withReason(I18n::tr(QStringLiteral("backupsErrorMsg")),
                                                  QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(disk.entries(), QStringList());
    }

    // What honest libraries hold at their most compressible still restores: a set of
    // thousands of identical elements (its entry deflates some 130:1) and a bitmap picture
    // of one colour (1,000:1).
    void honestExtremesRestore()
    {
        useHome(_homeB);
        TemplateFile set = TemplateFile::createTemplateSet(1600000000000, QStringLiteral("Same"), QStringLiteral("0"),
                                                           400, 240, 1, 1);
        for (int i = 0; i < 3000; ++i)
            set.templates.front().elements.push_back(textElement(1000 + i, QStringLiteral("Item")));
        set.templates.front().elements.push_back(
            pictureElement(1, ElementType::image, QStringLiteral("resources") + QDir::separator() + QStringLiteral("white.png")));
        const QByteArray entry = dumpJson(set.toFile());
        QVERIFY(entry.size() > BackupArchive::ZipLimits{}.ratioEntryBytes);
        const QString path = _outside.path() + QStringLiteral("/extremes.vmbak");
        QVERIFY(writeBytes(path, backupOf(zipOf({{QStringLiteral("1_Same.ktemplate"), entry},
                                                 {QStringLiteral("resources/white.png"), QByteArray(6 << 20, '\xff')}}))));
        const Read read = restoreRead(path);
        QCOMPARE(read.error, QString());
        QCOMPARE(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored, 1);
        QCOMPARE(fileListElements(QStringLiteral("1")), QStringLiteral("3001"));
        QFile::remove(path);
    }

    // Sets bound to large sheets come back from their backup with every row, those of one
    // value in every row too, though at the default level they deflate past the ratio by which
    // a restore tells filler from sets: alone (the set entry), or over both layers (the
    // archive, past 64 MiB). Only what the restore would refuse is deflated less, and only as
    // far as it then takes it: the levels are read back by deflating each entry again.
    void boundSetsComeBack_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<QString>("levels");
        const QString entry = QStringLiteral("\\d+_Products\\.ktemplate");
        QTest::newRow("120,000 rows of names and codes")
            << 120000 << QStringList{kNames, kCodes} << false << QStringLiteral("%1:6 outer:6").arg(entry);
        QTest::newRow("20,000 rows of one repeated name")
            << 20000 << QStringList{kSame} << false << QStringLiteral("%1:1 outer:6").arg(entry);
        QTest::newRow("45,000 rows of three repeated columns, typed as the import makes them")
            << 45000 << QStringList{kSame, kSame, kSame} << true << QStringLiteral("%1:6 outer:0").arg(entry);
    }

    void boundSetsComeBack()
    {
        QFETCH(int, rows);
        QFETCH(QStringList, columns);
        QFETCH(bool, typed);
        QFETCH(QString, levels);
        useHome(_homeA);
        const TemplateFile set = boundSet(kPlainSetId + 10, QStringLiteral("Products"), rows, columns, typed);
        QCOMPARE(awaitLoop(_db->saveTemplateFileList({set})), 1);
        const QString archive = _outside.path() + QStringLiteral("/bound.vmbak");
        QVERIFY(writeBytes(archive, "the archive kept there"));
        QString message;
        const bool ok = awaitLoop(BackupsFile::createTemplateFileList(
            archive, [&](const QString &m) { message = m; }, {}, *_db));
        QCOMPARE(leftInStaging(), QStringList());
        QVERIFY2(ok, qPrintable(message));
        QVERIFY(pythonFindsWhole(archive));
        QVERIFY(unzipFindsWhole(archive));
        const QString found = deflateLevels(archive);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(levels)).match(found).hasMatch(),
                 qPrintable(found));

        useHome(_homeB);
        const Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        QCOMPARE(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored, 1);
        QCOMPARE(leftInStaging(), QStringList());
        // Restored, the list lives in the set's template file, as the editor keeps a bound set.
        QCOMPARE(sql(QStringLiteral("select name, save_local from table_templateSet")), QStringLiteral("Products|1"));
        const QString file = full(sql(QStringLiteral("select cast(templates as text) from table_templateSet")));
        QCOMPARE(pythonChecksRows(file, rows, columns), QStringLiteral("whole"));
        QFile::remove(archive);
    }

    // A set entry is read as it comes, its bound columns kept compact, and what the restore
    // stores of it (the template file and the row) is what parsing the whole entry gave, byte
    // for byte, however the entry is laid out.
    void entryReadAsItComesStoresWhatTheWholeReaderDid_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("sameIds");
        QTest::addColumn<int>("compact"); // columns kept compact
        const QStringList three{kNames, kCodes, kSame};
        const QByteArray typed = entryOf(boundTemplates(kPlainSetId, QStringLiteral("Products"), 3000, three, true));
        QTest::newRow("three bound columns of typed texts") << typed << true << 3;
        QTest::newRow("bound columns of texts without parts")
            << entryOf(boundTemplates(kPlainSetId, QStringLiteral("Products"), 3000, three)) << true << 0;
        TemplateFile mixed = boundTemplates(kPlainSetId, QStringLiteral("Products"), 3000, three, true);
        // Halfway down a column a page composed of two parts: the rest are no plain texts either.
        Content &composed = mixed.templates.front().elements.front().contents[1500];
        CustomData serial = CustomData::create();
        serial.from = CustomData::kSerial;
        composed.list->push_back(serial);
        QTest::newRow("a column turning composed halfway") << entryOf(mixed) << true << 2;
        TemplateFile older = boundTemplates(kPlainSetId, QStringLiteral("Products"), 3000, three, true);
        for (TElement &e : older.templates.front().elements)
            for (Content &c : e.contents)
                c.list->front().id = 42;
        QTest::newRow("parts of one id, as older builds wrote them") << entryOf(older) << false << 3;
        const Result<Json> parsed = parseJson(typed);
        QTest::newRow("the record written with spaces and line breaks")
            << QByteArray::fromStdString(parsed->dump(2)) << true << 3;
        const QByteArray key = "\"templates\":[";
        QTest::newRow("templates listed twice, the last counting")
            << QByteArray(typed).replace(0, 1, "{\"templates\":[91,93],") << true << 3;
        // Read whole as before: only the key as the writer spells it is read as it comes.
        QTest::newRow("the key spelled with an escape")
            << QByteArray(typed).replace(key, "\"templ\\u0061tes\":[") << true << 0;
    }

    void entryReadAsItComesStoresWhatTheWholeReaderDid()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, sameIds);
        QFETCH(int, compact);
        const Result<TemplateFile> whole = wholeReaderEntry(entry, kPlainSetId);
        QVERIFY2(whole, qPrintable(whole.error()));
        const Result<TemplateFile> read = BackupArchive::readEntry(entry, kPlainSetId);
        QVERIFY2(read, qPrintable(read.error()));
        const auto &elements = read->templates.front().elements;
        QCOMPARE(std::count_if(elements.cbegin(), elements.cend(), [](const TElement &e) { return e.contents.isCompact(); }),
                 compact);
        QByteArray got = storedForm(*read);
        QByteArray want = storedForm(*whole);
        if (!sameIds) {
            // Each reader hands out fresh ids for the repeated ones: all apart, the rest alike.
            const QRegularExpression partId(QStringLiteral("\"from\":0,\"id\":(\\d+)"));
            QSet<QString> ids;
            qsizetype parts = 0;
            for (const auto &m : partId.globalMatch(QString::fromUtf8(got))) {
                ids.insert(m.captured(1));
                ++parts;
            }
            QCOMPARE(ids.size(), parts);
            QCOMPARE(parts, qsizetype(9000));
            got = QString::fromUtf8(got).replace(partId, QStringLiteral("\"from\":0")).toUtf8();
            want = QString::fromUtf8(want).replace(partId, QStringLiteral("\"from\":0")).toUtf8();
        }
        QCOMPARE(got.size(), want.size());
        QVERIFY(got == want);
    }

    // A set's template file is read as it comes too (a backup reads every set whole): its
    // templates are those the whole reader gave, and what it refused is refused.
    void templateFileReadAsItComes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("reads");
        TemplateFile set = boundTemplates(kPlainSetId, QStringLiteral("Products"), 3000, {kNames, kCodes, kSame}, true);
        QByteArray whole;
        JsonWriter out([&whole](const QByteArray &block) {
            whole += block;
            return true;
        });
        set.writeJson(out);
        QVERIFY(out.finish());
        QTest::newRow("a bound set as the editor writes it") << whole << true;
        QTest::newRow("its templates listed twice") << QByteArray(whole).replace(0, 1, "{\"templates\":[],") << true;
        QTest::newRow("a last list that is no list") << QByteArray(whole).chopped(1) + ",\"templates\":5}" << false;
        QTest::newRow("no list") << QByteArray("{\"id\":1}") << false;
        QTest::newRow("a list for the file") << QByteArray("[]") << false;
        QTest::newRow("cut short") << whole.left(whole.size() / 2) << false;
        QTest::newRow("nested 300 deep")
            << "{\"templates\":[]," + QByteArray("\"x\":") + QByteArray(300, '[') + QByteArray(300, ']') + "}" << false;
    }

    void templateFileReadAsItComes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, reads);
        const QString file = _outside.path() + QStringLiteral("/k_1.json");
        QVERIFY(writeBytes(file, text));
        const Result<std::vector<Template>> whole = TemplateRows::templatesOfFile(text, file);
        std::ifstream in(QFile::encodeName(file).toStdString(), std::ios::binary);
        const Result<std::vector<Template>> read = TemplateListReader::readFile(in, file);
        QCOMPARE(whole.ok(), reads);
        QCOMPARE(read.ok(), reads);
        if (!reads)
            return;
        QVERIFY(read->front().elements.front().contents.isCompact());
        TemplateFile a = TemplateFile::createTemplateSet(1, QStringLiteral("A"), QStringLiteral("0"), 400, 240, 1, 1);
        TemplateFile b = a;
        a.templates = *whole;
        b.templates = *read;
        QVERIFY(storedForm(a) == storedForm(b));
    }

    // Whatever the whole reader refused, the reader of an entry as it comes refuses too.
    void entryRefusalsAgree_data()
    {
        QTest::addColumn<QByteArray>("entry");
        const QByteArray good = entryOf(boundTemplates(1600000000000, QStringLiteral("Small"), 2, {kNames}));
        const QByteArray key = "\"templates\":[";
        const qsizetype list = good.indexOf(key) + key.size();
        auto withList = [&](const QByteArray &items) { return good.left(list) + items + "]}"; };
        QTest::newRow("a byte past 255") << withList("91,256,93");
        QTest::newRow("a negative byte") << withList("91,-1,93");
        QTest::newRow("a fraction") << withList("91,93.0");
        QTest::newRow("an exponent") << withList("91,9e1");
        QTest::newRow("two commas") << withList("91,,93");
        QTest::newRow("a comma at the end") << withList("91,93,");
        QTest::newRow("a leading zero") << withList("091,93");
        QTest::newRow("two numbers without a comma") << withList("91 93");
        QTest::newRow("a text among the bytes") << withList("91,\"x\",93");
        QTest::newRow("a list among the bytes") << withList("91,[93]");
        QTest::newRow("the list cut short") << good.left(list + 40);
        QTest::newRow("no list") << withList("").replace(key + "]", "\"templates\":\"[]\"");
        QTest::newRow("the templates' text is not JSON") << entryOfText("[{\"id\":");
        QTest::newRow("the templates' text is no list") << entryOfText("{}");
        QTest::newRow("the templates' text nested 300 deep") << entryOfText(QByteArray(300, '[') + QByteArray(300, ']'));
        QTest::newRow("text after the templates") << entryOfText("[] x");
        QByteArray text = dumpJson(Json::array({boundTemplates(1, QStringLiteral("S"), 2, {kNames}, true).templates.front().toJson()}));
        QTest::newRow("a content that is no object") << entryOfText(QByteArray(text).replace("\"contents\":[{", "\"contents\":[5,{"));
        QTest::newRow("an element without contents") << entryOfText(QByteArray(text).replace("\"contents\":", "\"contentz\":"));
        QTest::newRow("a template without elements") << entryOfText(QByteArray(text).replace("\"elements\":", "\"elementz\":"));
        QTest::newRow("an element whose contents are a text")
            << entryOfText(QByteArray(text).replace("\"contents\":[", "\"contents\":\"x\",\"y\":["));
        QTest::newRow("a part without its text") << entryOfText(QByteArray(text).replace("\"changeContent\"", "\"changeContenz\""));
        QTest::newRow("a second list of elements that is a number")
            << entryOfText(QByteArray(text).replace("\"paperTypes\"", "\"elements\":5,\"paperTypes\""));
    }

    void entryRefusalsAgree()
    {
        QFETCH(QByteArray, entry);
        QVERIFY(!wholeReaderEntry(entry, 1));
        QVERIFY(!BackupArchive::readEntry(entry, 1));
    }

    // What the writer's check of a backup tells apart: set entries past the ratio (all of them,
    // each mended by deflating it less), the whole archive past it (mended by deflating the
    // layers less), and what no level mends, such as the whole budget (named by its set).
    void backupCheckTellsWhatALevelMends_data()
    {
        using Cause = BackupArchive::Refusal::Cause;
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("pastRatio");
        const QByteArray repeated = setEntryOfText(QStringLiteral("Same"), 2 << 20);
        const qint64 whole = BackupArchive::ZipLimits{}.maxUnpackedBytes;
        QTest::newRow("two set entries past the ratio")
            << zipOf({{QStringLiteral("1_Same.ktemplate"), repeated}, {QStringLiteral("2_Plain.ktemplate"), plainEntry()},
                      {QStringLiteral("3_Same.ktemplate"), repeated}})
            << whole << int(Cause::entryRatio) << QStringLiteral("1_Same.ktemplate")
            << QStringList{QStringLiteral("1_Same.ktemplate"), QStringLiteral("3_Same.ktemplate")};
        QTest::newRow("pictures past the ratio of the whole archive")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), plainEntry()},
                      {QStringLiteral("resources/white.bmp"), QByteArray(36 << 20, '\xff')},
                      {QStringLiteral("resources/black.bmp"), QByteArray(36 << 20, '\0')}})
            << whole << int(Cause::archiveRatio) << QString() << QStringList();
        QTest::newRow("a set past the whole budget")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), setEntryOfText(QStringLiteral("Plain"), 17000)}})
            << qint64(64000) << int(Cause::other) << QStringLiteral("1_Plain.ktemplate") << QStringList();
    }

    void backupCheckTellsWhatALevelMends()
    {
        QFETCH(QByteArray, inner);
        QFETCH(qint64, budget);
        QFETCH(int, cause);
        QFETCH(QString, entry);
        QFETCH(QStringList, pastRatio);
        const QString archive = _outside.path() + QStringLiteral("/checked.vmbak");
        const QString innerArchive = _outside.path() + QStringLiteral("/checked-inner");
        QVERIFY(writeBytes(archive, backupOf(inner)));
        QVERIFY(writeBytes(innerArchive, inner));
        BackupArchive::ZipLimits limits;
        limits.maxUnpackedBytes = budget;
        const auto refusal = BackupArchive::checkBackup(archive, innerArchive, limits);
        QVERIFY(refusal.has_value());
        QCOMPARE(int(refusal->cause), cause);
        QCOMPARE(refusal->entry, entry);
        QCOMPARE(refusal->pastRatio, pastRatio);
        QFile::remove(archive);
        QFile::remove(innerArchive);
    }

    void sizeLimits_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<bool>("accepted");
        const QByteArray entry = plainEntry();
        QList<RawEntry> four, five;
        for (int i = 0; i < 5; ++i)
            (i < 4 ? four : five) << RawEntry{QStringLiteral("%1_Plain.ktemplate").arg(i), entry};
        five = four + five;
        QTest::newRow("four entries pass") << zipOf(four) << true;
        QTest::newRow("five entries pass the limit") << zipOf(five) << false;
        QTest::newRow("one entry past its own limit")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}, {QStringLiteral("resources/big.png"), QByteArray(40000, 0)}})
            << false;
        QTest::newRow("entries within their own limit")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}, {QStringLiteral("resources/a.png"), QByteArray(30000, 0)},
                      {QStringLiteral("resources/b.png"), QByteArray(30000, 0)}})
            << true;
        // A set is bounded by the whole budget only: one may be far larger than any picture.
        QTest::newRow("a set entry past the limit of an entry in a folder")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), setEntryOfText(QStringLiteral("Plain"), 10000)}}) << true;
        QTest::newRow("a set entry past the whole budget")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), setEntryOfText(QStringLiteral("Plain"), 17000)}}) << false;
        QTest::newRow("unpacked past the limit")
            << zipOf({{QStringLiteral("1_Plain.ktemplate"), entry}, {QStringLiteral("resources/a.png"), QByteArray(30000, 0)},
                      {QStringLiteral("resources/b.png"), QByteArray(30000, 0)},
                      {QStringLiteral("resources/c.png"), QByteArray(30000, 0)}})
            << false;
    }

    void sizeLimits()
    {
        QFETCH(QByteArray, inner);
        QFETCH(bool, accepted);
        useHome(_homeB);
        const QString path = _outside.path() + QStringLiteral("/limits.vmbak");
        QVERIFY(writeBytes(path, backupOf(inner)));
        QTemporaryDir work;
        BackupArchive::ZipLimits limits;
        limits.maxEntries = 4;
        limits.maxEntryBytes = 32000;
        limits.maxUnpackedBytes = 64000;
        qint64 id = 1;
        const QString templates = work.path() + QStringLiteral("/templates");
        const auto read = BackupArchive::read(path, work.path(), templates, [&id] { return id++; }, limits);
        QCOMPARE(read.ok(), accepted);
        if (!accepted) {
            QCOMPARE(read.error(), BackupArchive::kFileIsBad);
            // What was unpacked before the limit is gone again.
            QCOMPARE(filesBelow(templates), QStringList());
        }
        QFile::remove(path);
    }

    // Restoring twice makes a second copy of every entry; the second copies of the folders
    // get keys of their own, and what lay in them follows them.
    void secondRestoreGivesFoldersTheirOwnKeys()
    {
        useHome(_homeA);
        fillLibrary();
        const QString archive = _outside.path() + QStringLiteral("/twice.vmbak");
        QCOMPARE(backup(archive), QString());
        for (int round = 0; round < 2; ++round) {
            const Read read = restoreRead(archive);
            QCOMPARE(read.error, QString());
            QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);
        }
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("15"));
        QCOMPARE(sql(QStringLiteral("select count(*), count(distinct sId) from table_templateSet where dir = 1")),
                 QStringLiteral("6|6"));
        // Each inner folder lies in its own outer folder, each plain set in its own inner one.
        QCOMPARE(sql(QStringLiteral("select count(distinct i.path) from table_templateSet i join table_templateSet o "
                                    "on i.path = o.sId where i.name = 'Inner' and o.name = 'Shelf'")),
                 QStringLiteral("3"));
        QCOMPARE(sql(QStringLiteral("select count(distinct p.path) from table_templateSet p join table_templateSet f "
                                    "on p.path = f.sId where p.name = 'Plain' and f.name = 'Inner'")),
                 QStringLiteral("3"));
        QCOMPARE(Application::backupsMd5List.size(), 1);
        QCOMPARE(SpUtils::getBackupsMd5List().value_or(QStringList()), Application::backupsMd5List);
    }

    // One entry the library refuses leaves the library, the digest list and the data
    // folders as they were.
    void restoreIsAllOrNothing()
    {
        useHome(_homeA);
        fillLibrary();
        const QString archive = _outside.path() + QStringLiteral("/whole.vmbak");
        QCOMPARE(backup(archive), QString());
        const QString rowsBefore = keptColumns();
        const QStringList filesBefore = filesBelow(FileUtils::root());
        Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        read.staged.entries.last().id = read.staged.entries.first().id; // the second insert of that id fails
        QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored == 0);
        QCOMPARE(keptColumns(), rowsBefore);
        QVERIFY(Application::backupsMd5List.isEmpty());
        QStringList filesAfter = filesBelow(FileUtils::root());
        filesAfter.removeIf([](const QString &f) { return f.contains(QStringLiteral(".backup-staging/")); });
        QStringList expected = filesBefore;
        expected.removeIf([](const QString &f) { return f.contains(QStringLiteral(".backup-staging/")); });
        QCOMPARE(filesAfter, expected);
    }

    // A set whose picture was already gone at backup time is left out of the restore; when
    // every set is left out the restore adds nothing and says so.
    void missingPictures()
    {
        useHome(_homeA);
        fillLibrary();
        QVERIFY(QFile::remove(full(FileUtils::getTemplateSetDirPath(kPictureSetId) + QStringLiteral("/image2.png"))));
        const QString archive = _outside.path() + QStringLiteral("/gaps.vmbak");
        QCOMPARE(backup(archive), QString());

        useHome(_homeB);
        Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        const BackupsFile::Restored some = awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db));
        QCOMPARE(some.stored, 4);
        QCOMPARE(some.leftOut, 1);
        QCOMPARE(sql(QStringLiteral("select name from table_templateSet order by name")),
                 QStringLiteral("Inner\nLarge\nPlain\nShelf"));

        useHome(_homeB);
        read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        read.staged.entries.removeIf([](const auto &e) { return e.name != QLatin1String("Pictures"); });
        QCOMPARE(read.staged.entries.size(), 1);
        const BackupsFile::Restored none = awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db));
        QCOMPARE(none.stored, 0);
        QCOMPARE(none.leftOut, 1);
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
        QCOMPARE(Application::backupsMd5List.size(), 1); // from the first restore only
    }
    // A kill at any moment of backups and restores leaves the library as it was or with
    // whole restores only, and the archive as it was or whole.
    void killedDuringBackupsAndRestoresLosesNothing()
    {
        for (int round = 0; round < 3; ++round) {
            useHome(_homeA);
            fillLibrary();
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--backup-child"), _homeA.path(), _dbFile});
            QVERIFY(child.waitForStarted());
            QByteArray said;
            while (!said.contains("backed up") && child.state() == QProcess::Running)
                if (child.waitForReadyRead(60000))
                    said += child.readAllStandardOutput();
            QVERIFY2(said.contains("backed up"), child.readAllStandardError());
            QThread::msleep(QRandomGenerator::global()->bounded(50, 600));
            QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
            QVERIFY(child.waitForFinished(30000));

            QCOMPARE(sql(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
            // Each whole restore copies every row once: every name is there equally often.
            QCOMPARE(sql(QStringLiteral("select count(distinct n) from (select count(*) n from table_templateSet "
                                        "group by name)")),
                     QStringLiteral("1"));
            QCOMPARE(sql(QStringLiteral("select count(distinct name) from table_templateSet")), QStringLiteral("5"));
            const QString archive = _homeA.path() + QStringLiteral("/kill.vmbak");
            QVERIFY(pythonFindsWhole(archive));
            // The next start removes what the killed run left in the staging folder.
            BackupsFile::init();
            QCOMPARE(leftInStaging(), QStringList());
            // The next restore clears the set folders that a restore cut short had made: every
            // set folder then belongs to a row.
            const Read read = restoreRead(archive);
            QCOMPARE(read.error, QString());
            QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);
            const QStringList folders = QDir(full(FileUtils::kTemplatesFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString &folder : folders)
                QVERIFY2(sql(QStringLiteral("select count(*) from table_templateSet where id = %1").arg(folder.mid(1)))
                             == QLatin1String("1"),
                         qPrintable(folder));
            QFile::remove(archive);
        }
    }

    // Quitting the program while a restore runs ends it whole or not at all, and nothing of
    // it runs after the application: the library has every row of the set or none, and the
    // staging folder and the set folders hold nothing of it.
    void quitDuringARestore_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("rows");
        QTest::newRow("quit while the archive is read") << "read" << "0";
        QTest::newRow("quit while the entries are stored") << "store" << "1";
    }

    void quitDuringARestore()
    {
        QFETCH(QString, phase);
        QFETCH(QString, rows);
        useHome(_homeA);
        constexpr int kRows = 60000;
        QCOMPARE(awaitLoop(_db->saveTemplateFileList({boundSet(kPlainSetId + 20, QStringLiteral("Products"), kRows,
                                                               {kNames, kCodes})})),
                 1);
        const QString archive = _outside.path() + QStringLiteral("/quit.vmbak");
        QCOMPARE(backup(archive), QString());
        useHome(_homeB);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--quit-child"), _homeB.path(), _dbFile, archive, phase});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), rows);
        QCOMPARE(leftInStaging(), QStringList());
        QVERIFY(!QFileInfo::exists(full(QStringLiteral("Kestrova/.restore-folders"))));
        const QStringList folders =
            QDir(full(FileUtils::kTemplatesFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(folders.size(), rows.toInt());
        if (rows == QLatin1String("1")) {
            const QString file = full(sql(QStringLiteral("select cast(templates as text) from table_templateSet")));
            QCOMPARE(pythonChecksRows(file, kRows, {kNames, kCodes}), QStringLiteral("whole"));
        }
        QFile::remove(archive);
    }

    // Start-up removes what runs killed midway left in the staging folder (this build's, with
    // a lock no live process holds, and an earlier build's, without one), never the folder of
    // a run going on in another instance of the program, and of a link only the link.
    void startUpRemovesUnfinishedRunsOnly()
    {
        useHome(_homeA);
        fillLibrary();
        const QString archive = _outside.path() + QStringLiteral("/held.vmbak");
        QCOMPARE(backup(archive), QString());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-child"), _homeA.path(), archive});
        QVERIFY(child.waitForStarted());
        auto stop = qScopeGuard([&child] {
            child.kill();
            child.waitForFinished(30000);
        });
        QByteArray said;
        while (!said.contains("holding") && child.state() == QProcess::Running)
            if (child.waitForReadyRead(30000))
                said += child.readAllStandardOutput();
        QVERIFY2(said.contains("holding"), child.readAllStandardError());
        const QStringList held = leftInStaging();
        QCOMPARE(held.size(), 2); // the child's run folder and its lock

        const QString staging = BackupsFile::stagingPath();
        QVERIFY(QDir().mkpath(staging + QStringLiteral("/run-1-0/templates")));
        QVERIFY(writeBytes(staging + QStringLiteral("/run-1-0/templates/1_x.ktemplate"), "left by an earlier build"));
        const QString mine = _outside.path() + QStringLiteral("/mine");
        QVERIFY(QDir().mkpath(mine));
        QVERIFY(writeBytes(mine + QStringLiteral("/keep.txt"), "the user's"));
        QVERIFY(QFile::link(mine, staging + QStringLiteral("/run-2-0")));
        BackupsFile::init();
        QCOMPARE(leftInStaging(), held);
        QCOMPARE(readAll(mine + QStringLiteral("/keep.txt")), QByteArray("the user's"));

        QVERIFY(::kill(pid_t(child.processId()), SIGKILL) == 0);
        QVERIFY(child.waitForFinished(30000));
        stop.dismiss();
        BackupsFile::init();
        QCOMPARE(leftInStaging(), QStringList());
        QFile::remove(archive);
    }

    // An archive of another writer (Python's zipfile, the fuzz seed) restores too.
    void archiveOfAnotherWriter()
    {
        useHome(_homeB);
        const QByteArray seed = readAll(testSourcePath(QStringLiteral("/fuzz/corpus/backup_reader/outer_valid")));
        QVERIFY(seed.startsWith('\0'));
        const QString path = _outside.path() + QStringLiteral("/python.vmbak");
        QVERIFY(writeBytes(path, seed.mid(1)));
        const Read read = restoreRead(path);
        QCOMPARE(read.error, QString());
        QCOMPARE(read.staged.entries.size(), 3);
        QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored > 0);
        QCOMPARE(sql(QStringLiteral("select name, dir, sId, path from table_templateSet order by name")),
                 QStringLiteral("Label ✓|0||0\nPicture|0||fold1\nShelf|1|fold1|0"));
        const QString picture = sql(QStringLiteral("select json_extract(cast(templates as text), "
                                                   "'$[0].elements[0].contents[0].content') from table_templateSet "
                                                   "where name = 'Picture'"));
        QVERIFY2(picture.startsWith(FileUtils::kTemplatesFolder + QStringLiteral("/t")), qPrintable(picture));
        QVERIFY(QFileInfo(full(picture)).isFile());
    }

    // Paths an archive (or a row an earlier restore left) holds are used only inside the
    // application's own folder: a hostile thumbnail is restored as none, and no backup made
    // afterwards carries the bytes of the file it named. A thumbnail the archive brings works.
    void outsidePathsReachNoArchive_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("kept");
        QTest::newRow("absolute path outside the data root") << "outside" << false;
        QTest::newRow("dot-dot out of the data root") << "dotdot" << false;
        QTest::newRow("below the data root, outside the application's folder") << "documents" << false;
        QTest::newRow("link in the application's folder to a file outside") << "link" << false;
        QTest::newRow("the archive's own picture") << "resources" << true;
    }

    void outsidePathsReachNoArchive()
    {
        QFETCH(QString, where);
        QFETCH(bool, kept);
        useHome(_homeB);
        const QByteArray secret("-----BEGIN OPENSSH PRIVATE KEY----- 77");
        const QString idRsa = _outside.path() + QStringLiteral("/id_rsa");
        QVERIFY(writeBytes(idRsa, secret));
        QVERIFY(writeBytes(full(QStringLiteral("secret.png")), secret));
        const QString link = full(FileUtils::kTemplatesFolder + QStringLiteral("/link.png"));
        QDir().mkpath(QFileInfo(link).path());
        QFile::remove(link);
        QVERIFY(QFile::link(idRsa, link));
        const QByteArray png = TestPictures::solidPng(0xFF336699, QSize(6, 4));
        const QHash<QString, QString> texts{
            {QStringLiteral("outside"), idRsa},
            {QStringLiteral("dotdot"), FileUtils::kTemplatesFolder + QStringLiteral("/../../..") + idRsa},
            {QStringLiteral("documents"), QStringLiteral("secret.png")},
            {QStringLiteral("link"), FileUtils::kTemplatesFolder + QStringLiteral("/link.png")},
            {QStringLiteral("resources"), QStringLiteral("resources/thumb.png")}};
        const QString text = texts.value(where);

        TemplateFile set = TemplateFile::createTemplateSet(1600000000000, QStringLiteral("Thief"), QStringLiteral("0"),
                                                           160, 80, 1600000000000, 1600000000000);
        set.thumbnail = text;
        set.templates.front().elements.push_back(textElement(1, QStringLiteral("hello")));
        const QByteArray inner = zipOf({{QStringLiteral("1_Thief.ktemplate"), dumpJson(set.toFile())},
                                        {QStringLiteral("resources/thumb.png"), png}});
        const QString archive = _outside.path() + QStringLiteral("/thief.vmbak");
        QVERIFY(writeBytes(archive, backupOf(inner)));
        const Read read = restoreRead(archive);
        QCOMPARE(read.error, QString());
        QCOMPARE(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored, 1);
        const QString thumbnail = sql(QStringLiteral("select ifnull(thumbnail, 'none') from table_templateSet"));
        if (kept) {
            QVERIFY2(thumbnail.startsWith(FileUtils::kTemplatesFolder + QStringLiteral("/t")), qPrintable(thumbnail));
            QCOMPARE(readAll(full(thumbnail)), png);
        } else {
            QCOMPARE(thumbnail, QStringLiteral("none"));
        }

        // A row such as today's restores left: the path in its thumbnail and its picture.
        TemplateFile left = TemplateFile::createTemplateSet(1600000000001, QStringLiteral("Left"), QStringLiteral("0"),
                                                            160, 80, 1600000000001, 1600000000001);
        if (!kept) {
            left.thumbnail = text;
            left.templates.front().elements.push_back(pictureElement(2, ElementType::image, text));
        }
        QCOMPARE(awaitLoop(_db->saveTemplateFileList({left})), 1);
        const QString written = _outside.path() + QStringLiteral("/after.vmbak");
        QCOMPARE(backup(written), QString());
        const QString carrying = pythonSays(QStringLiteral("import sys,io,zipfile\n"
                                                           "outer = zipfile.ZipFile(sys.argv[1])\n"
                                                           "inner = zipfile.ZipFile(io.BytesIO(outer.read('template')))\n"
                                                           "for n in inner.namelist():\n"
                                                           "  data = inner.read(n)\n"
                                                           "  print(n, sys.argv[2].encode() in data, sys.argv[3].encode() in data)"),
                                            {written, QString::fromLatin1(secret), QStringLiteral("IHDR")});
        QVERIFY2(!carrying.contains(QStringLiteral(" True ")), qPrintable(carrying));
        QCOMPARE(carrying.contains(QStringLiteral("resources/")), kept);
    }

    // A picture path of an entry never reaches a file outside the archive and the data root.
    void picturePathsStayInside()
    {
        useHome(_homeB);
        const QString secret = _outside.path() + QStringLiteral("/secret.png");
        QVERIFY(writeBytes(secret, "secret"));
        TemplateFile set = TemplateFile::createTemplateSet(1600000000000, QStringLiteral("Thief"), QStringLiteral("0"),
                                                           160, 80, 1600000000000, 1600000000000);
        set.templates.front().elements.push_back(pictureElement(1, ElementType::image, secret));
        const QByteArray inner = zipOf({{QStringLiteral("1_Thief.ktemplate"), dumpJson(set.toFile())}});
        const QString path = _outside.path() + QStringLiteral("/thief.vmbak");
        QVERIFY(writeBytes(path, backupOf(inner)));
        const Read read = restoreRead(path);
        QCOMPARE(read.error, QString());
        QVERIFY(awaitLoop(BackupsFile::saveDB(read.staged, read.info.md5, *_db)).stored == 0);
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--backup-child"))
        return backupChild(args.at(2), args.at(3));
    if (args.size() == 4 && args.at(1) == QLatin1String("--hold-child"))
        return holdChild(args.at(2), args.at(3));
    if (args.size() == 6 && args.at(1) == QLatin1String("--quit-child"))
        return quitChild(args.at(2), args.at(3), args.at(4), args.at(5));
    TestBackups test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backups.moc"
