/*
 * Checks how template sets are copied: the choice of a free name, the copy stored in the library,
 * and the copy made in memory only. Each test gets a fresh database from init(), while the picture
 * files are written into one temporary home shared by all. sourceEntry builds the set to be
 * copied, with one element for each case a copy treats differently, and the tests then compare the
 * copy's row, folder, pictures and QR codes with the source. Failures are covered as well, with a
 * database that cannot open and a full disk.
 */
#include "FailingDisks.h"
#include "LibraryStoreFixture.h"

#include "library/TemplateCopy.h"
#include "library/TemplateStore.h"

#include "model/ElQRCodeStyle.h"
#include "model/FileUtils.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/StringUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"

#include <QApplication>
#include <QDir>
#include <QImage>

using namespace StoreFixture;

namespace {

// Serves as id, creation time and folder key of the source. The tests expect every copy to get a
// larger id.
constexpr qint64 kSourceId = 1600000000000;

// Builds a QR code that refers to a template by id. The current flag matters to a library copy,
// which may point such a code at the copy itself; see the checks in copyIntoTheLibrary.
TElement templateQR(qint64 id, const QString &relevance, bool current)
{
    ElQRCodeStyle style;
    style.qrType = ElQRCodeStyle::kTemplateQR;
    style.relevanceId = relevance;
    style.templateCurrent = current;
    TElement e;
    e.type = int(ElementType::qr);
    e.id = id;
    e.width = 80;
    e.height = 80;
    // The element keeps its style in a general form, so the QR fields have to be converted here
    // and parsed back in relevanceOf.
    e.style = style.toStyle();
    e.contents = {Content::fromText(QStringLiteral("code"))};
    return e;
}

QString relevanceOf(const TElement &e)
{
    ElQRCodeStyle style;
    style.parseStyle(e.style);
    return style.relevanceId;
}

// A picture in the source set's folder; yields its stored (relative) path.
QString writePicture(const QString &name, Qt::GlobalColor colour)
{
    // The path stays relative, as elements store it; full() turns it into a place on disk only for
    // writing.
    const QString relative = FileUtils::getTemplateSetDirPath(kSourceId) + QLatin1Char('/') + name;
    // QImage::save does not create folders, so the set's folder has to exist first.
    QDir().mkpath(QFileInfo(full(relative)).absolutePath());
    QImage image(8, 8, QImage::Format_RGB32);
    // One solid colour per picture lets a test recognise it later from a single pixel; PNG keeps
    // the colour exactly.
    image.fill(colour);
    image.save(full(relative));
    return relative;
}

} // namespace

class TestCopy : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _home;
    // Replaced for every test, and released in cleanup() before the next library is opened.
    std::unique_ptr<TemplateDbHelper> _db;
    QString _dbFile;
    // Raised before each opening, so that every test passes a different number for its library.
    int _round = 0;

    QString sql(const QString &statement) const { return sqlite3(_dbFile, statement); }

    // A library entry with pictures of every kind, an address, template QR codes, prints
    // and, past the row limit, enough text elements to need a template file.
    TemplateFile sourceEntry(int texts)
    {
        // "k9" is the folder the entry lies in; it differs from the root "0" so that a copy
        // landing elsewhere would show.
        TemplateFile entry = TemplateFile::createTemplateSet(kSourceId, QStringLiteral("Shelf"), QStringLiteral("k9"),
                                                             400, 240, kSourceId, kSourceId);
        // Not zero, so that the reset of the count in a copy can be seen.
        entry.tmCount = 17;
        // The thumbnail carries the set's id in its name, which a library copy has to replace with
        // its own.
        entry.thumbnail = writePicture(QStringLiteral("thumb_%1.png").arg(kSourceId), Qt::gray);
        auto &elements = entry.templates.front().elements;
        elements.push_back(pictureElement(1, ElementType::image, writePicture("image1.png", Qt::red)));
        elements.push_back(pictureElement(2, ElementType::logo, writePicture("image2.png", Qt::green)));
        elements.push_back(pictureElement(3, ElementType::background, writePicture("image3.png", Qt::blue)));
        // A web address is not a file of the set, so copies must keep it unchanged.
        elements.push_back(pictureElement(4, ElementType::image, QStringLiteral("https://example.invalid/a.png")));
        // Three codes for three cases: one not marked current, then two that are, to tell the
        // first current one from those after it.
        elements.push_back(templateQR(5, QStringLiteral("111"), false));
        elements.push_back(templateQR(6, QStringLiteral("222"), true));
        elements.push_back(templateQR(7, QStringLiteral("333"), true));
        // The ids start at 100, clear of the seven fixed elements. A set made with 53 texts
        // therefore has 60 elements.
        for (int i = 0; i < texts; ++i)
            elements.push_back(textElement(100 + i, QStringLiteral("t") + QString::number(i)));
        return entry;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        isolateHome(_home);
        QVERIFY(FileUtils::init().ok());
        TemplateUtils::installTemplateStore();
    }

    // The checks that count rows rely on starting from an empty table.
    void init()
    {
        FreshLibrary library = openFreshLibrary(_home, ++_round);
        _dbFile = library.file;
        _db = std::move(library.db);
        QVERIFY2(library.opened.ok(), qPrintable(library.opened.error()));
    }
    void cleanup() { _db.reset(); }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // 18 characters: within the limit of 20 alone, but not with a suffix.
        const QString r18 = QStringLiteral("ABCDEFGHIJKLMNOPQR");
        QTest::newRow("empty table") << "Shelf" << QStringList() << "Shelf";
        QTest::newRow("free name") << "Shelf" << QStringList{"Box"} << "Shelf";
        QTest::newRow("taken") << "Shelf" << QStringList{"Shelf"} << "Shelf_Copy";
        QTest::newRow("copy taken too") << "Shelf" << QStringList{"Shelf", "Shelf_Copy"} << "Shelf_Copy1";
        QTest::newRow("copy1 taken too") << "Shelf" << QStringList{"Shelf", "Shelf_Copy", "Shelf_Copy1"}
                                         << "Shelf_Copy2";
        // Numbers are tried from the lowest up, not continued from the highest one in use.
        QTest::newRow("a gap is used") << "Shelf" << QStringList{"Shelf", "Shelf_Copy", "Shelf_Copy2"}
                                       << "Shelf_Copy1";
        QTest::newRow("case matters") << "Shelf" << QStringList{"shelf", "SHELF"} << "Shelf";
        // The name is not taken apart: an existing "_Copy" ending is treated as part of it and
        // gets a suffix of its own.
        QTest::newRow("a copy of a copy") << "Shelf_Copy" << QStringList{"Shelf", "Shelf_Copy"}
                                          << "Shelf_Copy_Copy";
        // "_Copy" takes 5 of the 20 characters, so 15 letters remain, A to O.
        QTest::newRow("18 characters cut to 20 with the suffix") << r18 << QStringList{r18} << "ABCDEFGHIJKLMNO_Copy";
        QTest::newRow("20 characters, free") << "ABCDEFGHIJKLMNOPQRST" << QStringList() << "ABCDEFGHIJKLMNOPQRST";
        QTest::newRow("25 characters, free, cut to 20") << "ABCDEFGHIJKLMNOPQRSTUVWXY" << QStringList()
                                                        << "ABCDEFGHIJKLMNOPQRST";
        // "_Copy1" is one longer, so the name is cut again from the original to 14 letters, A to
        // N.
        QTest::newRow("cut copy already taken counts on") << r18 << QStringList{r18, "ABCDEFGHIJKLMNO_Copy"}
                                                          << "ABCDEFGHIJKLMN_Copy1";
        // The 25 letters are first cut to 20. That name is taken, so the cut is made anew to 15
        // letters plus "_Copy".
        QTest::newRow("cut of a free long name taken") << "ABCDEFGHIJKLMNOPQRSTUVWXY"
                                                       << QStringList{"ABCDEFGHIJKLMNOPQRST"}
                                                       << "ABCDEFGHIJKLMNO_Copy";
        // 19 letters and the emoji make 20 characters, although the emoji fills two QChars and the
        // string's size() is 21.
        QTest::newRow("an emoji is one character") << QStringLiteral("ABCDEFGHIJKLMNOPQRS😀") << QStringList()
                                                   << QStringLiteral("ABCDEFGHIJKLMNOPQRS😀");
        // Here the emoji is the 21st character and is dropped whole; half of it must not remain.
        QTest::newRow("a cut never splits a character")
            << QStringLiteral("ABCDEFGHIJKLMNOPQRST😀") << QStringList() << QStringLiteral("ABCDEFGHIJKLMNOPQRST");
        // The family is several emoji held together by joiners but counts as one character: 14
        // letters, the family and "_Copy" make exactly 20.
        QTest::newRow("a joined emoji stays whole before the suffix")
            << QStringLiteral("ABCDEFGHIJKLMN👨‍👩‍👧XY") << QStringList{QStringLiteral("ABCDEFGHIJKLMN👨‍👩‍👧XY")}
            << QStringLiteral("ABCDEFGHIJKLMN👨‍👩‍👧_Copy");
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        const QString free = TemplateUtils::freeTemplateName(name, taken);
        QCOMPARE(free, expected);
        // Counted in visible characters; QString::size() would be too large for the emoji rows.
        QVERIFY(StringUtils::characterCount(free) <= TemplateUtils::kMaxTemplateNameLength);
    }

    void repeatedCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("short name") << "Shelf" << QStringList{"Shelf_Copy", "Shelf_Copy1", "Shelf_Copy2", "Shelf_Copy3"};
        QTest::newRow("18 characters")
            << "ABCDEFGHIJKLMNOPQR"
            << QStringList{"ABCDEFGHIJKLMNO_Copy", "ABCDEFGHIJKLMN_Copy1", "ABCDEFGHIJKLMN_Copy2", "ABCDEFGHIJKLMN_Copy3"};
    }

    // Copying the same entry again and again: each copy's name joins the table.
    void repeatedCopies()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        // The original is taken from the start, so the first result already carries a suffix.
        QStringList taken{name};
        QStringList got;
        for (int i = 0; i < expected.size(); ++i) {
            got << TemplateUtils::freeTemplateName(name, taken);
            // Without this every round would return the same name.
            taken << got.last();
        }
        QCOMPARE(got, expected);
    }

    // The names come from the library table: folders count as well as templates.
    void namesFromTheLibrary()
    {
        // Stores a folder, not a template, under the name asked for.
        QVERIFY(awaitLoop(_db->saveTemplateFile(TemplateFile::createDirectory("f1", 10, "Shelf", "0", 1, 1))));
        QCOMPARE(awaitLoop(TemplateUtils::getNewTemplateName(QStringLiteral("Shelf"), *_db)), QStringLiteral("Shelf_Copy"));
        QCOMPARE(awaitLoop(TemplateUtils::getNewTemplateName(QStringLiteral("Box"), *_db)), QStringLiteral("Box"));
    }

    void copyIntoTheLibrary_data()
    {
        QTest::addColumn<int>("texts");
        QTest::addColumn<bool>("inFile");
        // 53 texts and the 7 fixed elements; the row below has 10 in all. The limit itself lies
        // between the two.
        QTest::newRow("60 elements get a template file") << 53 << true;
        QTest::newRow("a few elements stay in the row") << 3 << false;
    }

    void copyIntoTheLibrary()
    {
        QFETCH(int, texts);
        QFETCH(bool, inFile);
        const TemplateFile entry = sourceEntry(texts);
        QVERIFY(awaitLoop(_db->saveTemplateFile(entry)));
        // The whole row is kept, to be compared after the copy: copying must not touch any column
        // of the source.
        const QString sourceRow = sql(QStringLiteral("select * from table_templateSet"));
        int updates = 0;
        auto listener = EventBusExt::getDefault().listen<LocalTemplateUpdateEvent>(
            this, [&](const LocalTemplateUpdateEvent &) { ++updates; });
        // Sets a known display scale, so the ratio read here can be compared after the copy. The
        // scale is shared by the whole program and must come out of a copy unchanged.
        ScreenUtils::init1MM(8.0, 1);
        const double ratio = TemplateUtils::display2PrintRatio();

        const Result<TemplateSet> copied = awaitLoop(TemplateUtils::copyTemplate(entry, *_db));
        QVERIFY2(copied.ok(), qPrintable(copied.error()));
        // Polled, because the event may arrive after the copy has returned.
        QTRY_COMPARE(updates, 1);
        // Ends the listening before the second copy below, and before the local counter it refers
        // to goes out of scope.
        listener.cancel();
        QCOMPARE(TemplateUtils::display2PrintRatio(), ratio);

        const qint64 id = copied->id;
        QVERIFY(id > kSourceId);
        // The answer joins the columns with a bar. The name is new, the count falls from 17 to 0,
        // the folder stays k9, and the three times equal to the id each give 1; the last column
        // tells whether a template file is used.
        QCOMPARE(sql(QStringLiteral("select name, tm_count, path, tm_create = id, tm_update = id, tm_open = id, "
                                    "save_local from table_templateSet where id = %1").arg(id)),
                 QStringLiteral("Shelf_Copy|0|k9|1|1|1|%1").arg(inFile ? 1 : 0));
        QCOMPARE(sql(QStringLiteral("select * from table_templateSet where id = %1").arg(kSourceId)), sourceRow);

        const std::optional<TemplateSet> back = awaitLoop(_db->getTemplateSetById(id)).value();
        QVERIFY(back);
        const QString folder = FileUtils::getTemplateSetDirPath(id) + QLatin1Char('/');
        // The thumbnail moves to the copy's folder, and the id in its name changes along with it.
        QCOMPARE(back->thumbnail, folder + QStringLiteral("thumb_%1.png").arg(id));
        QVERIFY(QFileInfo::exists(full(*back->thumbnail)));
        const Template &first = back->templates.front();
        QCOMPARE(first.isNew, std::optional<int>(1));
        QCOMPARE(int(first.elements.size()), 7 + texts);
        if (inFile) {
            const QString file = folder + QStringLiteral("k_%1Shelf_Copy.ktemplate").arg(id);
            QVERIFY(QFileInfo::exists(full(file)));
            // With a template file, the column holds that file's relative path in place of the
            // templates.
            QCOMPARE(sql(QStringLiteral("select cast(templates as text) from table_templateSet where id = %1").arg(id)),
                     file);
        }
        const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
        for (int i = 0; i < 3; ++i) {
            // Elements keep their order, so the first three must show red, green and blue, each
            // from a file in the copy's own folder.
            const QString path = *first.elements.at(i).contents.front().content;
            QVERIFY2(path.startsWith(folder), qPrintable(path));
            QCOMPARE(QImage(full(path)).pixelColor(0, 0), colours[i]);
        }
        QCOMPARE(first.elements.at(3).contents.front().content, QStringLiteral("https://example.invalid/a.png"));
        // A code not marked current keeps its target. Of the two marked ones, only the first is
        // pointed at the copy; the second keeps 333.
        QCOMPARE(relevanceOf(first.elements.at(4)), QStringLiteral("111"));
        QCOMPARE(relevanceOf(first.elements.at(5)), QString::number(id));
        QCOMPARE(relevanceOf(first.elements.at(6)), QStringLiteral("333"));
        // The source keeps its own pictures.
        QCOMPARE(entry.templates.front().elements.front().contents.front().content,
                 FileUtils::getTemplateSetDirPath(kSourceId) + QStringLiteral("/image1.png"));
        // The pictures are copied, not moved.
        QVERIFY(QFileInfo::exists(full(*entry.templates.front().elements.front().contents.front().content)));

        // A second copy in the same moment is a second entry, named on.
        const Result<TemplateSet> again = awaitLoop(TemplateUtils::copyTemplate(entry, *_db));
        QVERIFY(again.ok());
        // Ids must keep rising even when two copies follow each other directly, or the second
        // would collide with the first.
        QVERIFY(again->id > id);
        QCOMPARE(again->name, QStringLiteral("Shelf_Copy1"));
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("3"));
    }

    // Nothing stored when the library cannot take the copy, and a failure is no success.
    void copyWithoutALibrary()
    {
        // The folders in this path do not exist and SQLite does not create them, so opening fails.
        TemplateDbHelper broken(_home.path() + QStringLiteral("/no/such/folder/x.db"));
        QVERIFY(!awaitLoop(broken.opened()).ok());
        const Result<TemplateSet> copied = awaitLoop(TemplateUtils::copyTemplate(sourceEntry(0), broken));
        QVERIFY(!copied.ok());
    }

    // A disk too full for the copy's folder: a library copy and a shared set opened for
    // editing are whole or fail, with the system's reason, and leave nothing of themselves.
    void copiesOnACompletelyFullDiskSayWhy_data()
    {
        QTest::addColumn<bool>("library");
        QTest::newRow("a library copy") << true;
        QTest::newRow("a shared set opened for editing") << false;
    }

    void copiesOnACompletelyFullDiskSayWhy()
    {
        QFETCH(bool, library);
        const TemplateFile entry = sourceEntry(2);
        const QString templates = QFileInfo(full(FileUtils::getTemplateSetDirPath(kSourceId))).path();
        const QString source = QStringLiteral("t%1").arg(kSourceId);
        QMap<QString, QByteArray> pictures;
        // Read before the full disk takes the place of the folder. The pictures are handed to it,
        // so the source stays complete and only the copy lacks room.
        for (const QString &name : QDir(full(FileUtils::getTemplateSetDirPath(kSourceId))).entryList(QDir::Files))
            pictures.insert(source + QLatin1Char('/') + name, readAll(full(FileUtils::getTemplateSetDirPath(kSourceId)) + QLatin1Char('/') + name));
        // The thumbnail and the three local pictures; the web address adds no file.
        QCOMPARE(pictures.size(), 4);
        FullFolder disk(templates, pictures, 0, FullFolder::Taken::everything);
        // Where such a disk cannot be set up, the test is skipped with the reason instead of
        // failing.
        if (!disk.mounted())
            QSKIP(qPrintable(disk.whyNot()));
        // Both ways of copying have to meet the same checks below.
        const Result<TemplateSet> copy = library ? awaitLoop(TemplateUtils::copyTemplate(entry, *_db))
                                                 : awaitLoop(TemplateUtils::copeTemplateSet(entry));
        QVERIFY(!copy.ok());
        QCOMPARE(copy.reason(), FullFolder::kReason);
        // The source is never saved in this test, so any row would come from the copy.
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
        QStringList left = disk.entries();
        left.sort();
        // Only the source folder and its pictures may be left. The map's keys are already sorted,
        // and the folder name comes before the paths that begin with it, so the sorted lists can
        // be compared directly.
        QCOMPARE(left, QStringList{source} + pictures.keys());
    }

    // The in-memory copy: a new id and its own pictures; name, times and folder stay.
    void copyInMemory()
    {
        TemplateFile entry = sourceEntry(2);
        // Works without a database, unlike copyTemplate.
        const Result<TemplateSet> copy = awaitLoop(TemplateUtils::copeTemplateSet(entry));
        QVERIFY2(copy.ok(), qPrintable(copy.error()));
        QVERIFY(copy->id > kSourceId);
        QCOMPARE(copy->name, entry.name);
        QCOMPARE(copy->tmCreate, entry.tmCreate);
        QCOMPARE(copy->path, entry.path);
        QCOMPARE(copy->tmCount, std::optional<int>(0));
        const QString folder = FileUtils::getTemplateSetDirPath(copy->id) + QLatin1Char('/');
        // The thumbnail gets a name starting with "image" here, whereas a library copy keeps the
        // "thumb_" form.
        QVERIFY(copy->thumbnail->startsWith(folder + QStringLiteral("image")));
        const Template &first = copy->templates.front();
        for (int i = 0; i < 3; ++i) {
            QVERIFY(first.elements.at(i).contents.front().content->startsWith(folder));
            QVERIFY(QFileInfo::exists(full(*first.elements.at(i).contents.front().content)));
        }
        QCOMPARE(first.elements.at(3).contents.front().content, QStringLiteral("https://example.invalid/a.png"));
        // The second QR code is marked current but keeps its target, since the in-memory copy
        // points no code at itself.
        QCOMPARE(relevanceOf(first.elements.at(5)), QStringLiteral("222"));
        QCOMPARE(sql(QStringLiteral("select count(*) from table_templateSet")), QStringLiteral("0"));
    }
};

// The test object is created after the application and so destroyed before it.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestCopy test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_copy.moc"
