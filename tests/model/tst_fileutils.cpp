/*
 * Runs FileUtils and AtomicFile on real files below a temporary home folder and checks returned
 * paths, file names, copied bytes, reported errors and what is left on disk. initTestCase
 * redirects HOME first and keeps the folder FileUtils::init returns in _root, from which the later
 * tests build their paths. The error reporter it registers appends to _reports, which is emptied
 * before each test. Qt Test calls the slots in the order they are declared, and files stay on disk
 * from one test to the next: deletions copies the a.png that copiesKeepEveryPicture wrote.
 */
#include "FailingDisks.h"

#include "model/AtomicFile.h"
#include "model/FileUtils.h"
#include "model/I18n.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every path below folder except those below skip, with the file sizes.
QStringList treeOutside(const QString &folder, const QString &skip)
{
    QStringList entries;
    // Hidden and system entries are asked for too, so a stray dot file or a dangling link also
    // shows up as a difference.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash keeps neighbours in the list: with skip "/h/data", the path "/h/data2"
        // is still recorded.
        if (path == skip || path.startsWith(skip + QLatin1Char('/')))
            continue;
        entries << path + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    // QDirIterator promises no order, so two snapshots can only be compared once sorted.
    entries.sort();
    return entries;
}

// Works on the text of the path: cleanPath folds ".." first, so with root "/h/r" the path
// "/h/r/../x" becomes "/h/x" and is outside. The slash after root keeps "/h/r2/x" outside as well.
// root must already be clean, without a trailing slash.
bool isInside(const QString &path, const QString &root)
{
    const QString clean = QDir::cleanPath(path);
    return clean == root || clean.startsWith(root + QLatin1Char('/'));
}

// Makes missing parent folders and truncates an existing file. The file is closed when f goes out
// of scope, so the bytes can be read by path once this returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The random red channel compresses badly, which keeps the JPEG large; compressionBeforeCopy needs
// a source above 512000 bytes. The bytes differ from run to run.
QByteArray noisyJpeg(int width, int height, int quality)
{
    QImage image(width, height, QImage::Format_RGB32);
    auto *rng = QRandomGenerator::global();
    for (int y = 0; y < height; ++y) {
        // Format_RGB32 stores four bytes per pixel, so a scan line can be filled as an array of
        // QRgb.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(rng->bounded(256), (x * 255) / width, (y * 255) / height);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", quality);
    return bytes;
}

// The EXIF segment that says "rotate 90° clockwise to show" (orientation 6).
QByteArray withOrientation6(const QByteArray &jpeg)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" // big-endian TIFF, IFD at 8
                                          "0001"             // one entry
                                          "011200030000000100060000" // orientation = 6
                                          "00000000");       // no next IFD
    // The length 6 is given because the text contains zero bytes; without it the array would end
    // after "Exif".
    QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment = QByteArray::fromHex("ffe1");
    // A JPEG segment length counts its own two bytes but not the marker. Here 6 + 26 bytes of
    // payload give 32, plus 2 is 34, written high byte first as 00 22.
    const int length = payload.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    // The first two bytes are the start-of-image marker, which must stay in front; the new segment
    // goes directly behind it.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

class TestFileUtils : public QObject {
    Q_OBJECT

private:
    // Holds the data root as well as the files the tests place beside it, and is removed with its
    // contents when the test object is destroyed.
    QTemporaryDir _home;
    // Absolute path without a trailing slash; the tests append "/" and a relative path.
    QString _root;
    // Two strings for each call of the reporter, so a size of 2 means one report.
    QStringList _reports;

private slots:
    // HOME has to change before FileUtils::init works out its folders, and XDG_CONFIG_HOME is
    // removed because it would take precedence over HOME for settings. The isInside check guards
    // the user's own files: if the root landed elsewhere, this function fails and Qt Test runs
    // none of the tests.
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        qputenv("HOME", _home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QStandardPaths::setTestModeEnabled(true);
        FileUtils::setCreateFileErrorReporter(
            [this](const QString &first, const QString &second) { _reports << first << second; });
        const auto root = FileUtils::init();
        QVERIFY2(root.ok(), qPrintable(root.error()));
        _root = *root;
        QVERIFY(isInside(_root, _home.path()));
        QVERIFY(QFileInfo(_root + QStringLiteral("/Kestrova/tempaltes")).isDir());
    }

    // Qt Test calls this before every test function and every data row, so reports from one cannot
    // count in the next.
    void init() { _reports.clear(); }

    void chooseDataRoot_data()
    {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("templatesInDocuments");
        QTest::addColumn<bool>("expectDocuments");
        QTest::newRow("other systems keep the documents folder") << false << false << true;
        QTest::newRow("windows with templates in documents keeps them") << true << true << true;
        QTest::newRow("windows without them moves beside the temp folder") << true << false << false;
    }
    // The platform is passed as an argument, so the Windows choice is tested on any system. On
    // Windows without the templates folder the result is the parent of temp: "AppData/Local/Temp"
    // gives "AppData/Local".
    void chooseDataRoot()
    {
        QFETCH(bool, windows);
        QFETCH(bool, templatesInDocuments);
        QFETCH(bool, expectDocuments);
        QTemporaryDir base;
        const QString documents = base.filePath(QStringLiteral("Documents"));
        const QString temp = base.filePath(QStringLiteral("AppData/Local/Temp"));
        QDir().mkpath(documents);
        QDir().mkpath(temp);
        if (templatesInDocuments)
            QDir().mkpath(documents + QStringLiteral("/Kestrova/tempaltes"));
        const QString chosen = FileUtils::chooseDataRoot(documents, temp, windows);
        QCOMPARE(chosen, expectDocuments ? documents : base.filePath(QStringLiteral("AppData/Local")));
    }

    void oneDriveProbe()
    {
        QTemporaryDir base;
        const QString writable = base.filePath(QStringLiteral("OneDrive/Documents"));
        QDir().mkpath(writable);
        QVERIFY(!FileUtils::oneDriveProbeFails(writable));
        // A successful probe must also clean up after itself.
        QVERIFY(!QFileInfo::exists(writable + QStringLiteral("/.temp")));
        // A ".temp" that cannot be replaced stands for a root that cannot be written.
        const QString blocked = base.filePath(QStringLiteral("OneDrive/Blocked"));
        // A folder that is not empty can be neither opened as a file nor removed by a plain
        // delete, even by root. Taking away permissions would not stop root, so the result would
        // depend on the account.
        QDir().mkpath(blocked + QStringLiteral("/.temp/inside"));
        QVERIFY(FileUtils::oneDriveProbeFails(blocked));
    }

    // "@" in path stands for _root, which the test fills in. expected is only the part after
    // _root, hence empty for the root itself.
    void getFileResolvesBelowRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        const QString set = QStringLiteral("Kestrova/tempaltes/t17/image1.png");
        QTest::newRow("stored picture path") << set << QStringLiteral("/") + set;
        QTest::newRow("absolute inside the root stays") << QStringLiteral("@/") + set
                                                        << QStringLiteral("/") + set;
        QTest::newRow("backslashes read as separators")
            << QStringLiteral("Kestrova\\tempaltes\\t17\\image1.png") << QStringLiteral("/") + set;
        QTest::newRow("the root itself") << QStringLiteral("@") << QString();
    }
    void getFileResolvesBelowRoot()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        path.replace(QLatin1Char('@'), _root);
        const auto file = FileUtils::getFile(path);
        QVERIFY2(file.ok(), qPrintable(file.error()));
        QCOMPARE(*file, _root + expected);
        // getFile works out a path without creating anything: the t17 folder must still be
        // missing.
        QVERIFY(!QFileInfo::exists(_root + QStringLiteral("/Kestrova/tempaltes/t17")));
    }

    void hostileNamesStayInside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << QStringLiteral("../x");
        QTest::newRow("deep parent") << QStringLiteral("Kestrova/tempaltes/../../../x");
        QTest::newRow("parent with backslashes") << QStringLiteral("..\\..\\x");
        QTest::newRow("absolute elsewhere") << QStringLiteral("/etc/passwd");
        QTest::newRow("canary outside the root") << QStringLiteral("@canary");
        QTest::newRow("backslash") << QStringLiteral("a\\b");
        QTest::newRow("device name") << QStringLiteral("CON");
        QTest::newRow("device name lower case with extension") << QStringLiteral("con.txt");
        QTest::newRow("drive letter") << QStringLiteral("C:\\Windows\\x");
        QTest::newRow("colon") << QStringLiteral("a:b");
        QTest::newRow("stream name") << QStringLiteral("file.txt::$DATA");
    }
    // Passes each name to the functions that turn text into paths. For getFile, catchGetFile and
    // getDir a refusal is as good as a path inside the root, so only successful results are
    // checked. The font, template and material names must come out usable whatever the input.
    void hostileNamesStayInside()
    {
        QFETCH(QString, name);
        // A file outside the root that nothing may touch.
        const QString canary = _home.filePath(QStringLiteral("canary"));
        writeFile(canary, "keep me");
        name.replace(QStringLiteral("@canary"), canary);
        // Taken after the canary is written, so its removal or a change of its size makes the
        // comparison at the end fail.
        const QStringList before = treeOutside(_home.path(), _root);
        // This file lies outside the temporary home, where the snapshot does not reach, so its
        // content is compared separately.
        const QByteArray passwd = [] {
            QFile f(QStringLiteral("/etc/passwd"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        for (const auto &result : {FileUtils::getFile(name), FileUtils::catchGetFile(name),
                                   FileUtils::getDir(name)}) {
            if (result.ok())
                QVERIFY2(isInside(*result, _root), qPrintable(*result));
        }
        // This call really deletes, so it is not tried with the /etc name. Its result is ignored
        // on purpose: a refusal and a deletion inside the root are both acceptable, and the
        // snapshot shows anything else.
        if (!name.startsWith(QStringLiteral("/etc")))
            FileUtils::delDir(name).ok();

        const QString font = _root + QStringLiteral("/font-source.ttf");
        writeFile(font, "font bytes");
        const auto copied = FileUtils::copyFontFile2AppFolder(font, name);
        QVERIFY2(copied.ok(), qPrintable(copied.error()));
        // Comparing the exact parent folder is stricter than isInside: the name may not add a
        // subfolder either.
        QCOMPARE(QFileInfo(*copied).path(), _root + QStringLiteral("/Kestrova/fonts/user"));
        QVERIFY(!FileUtils::isReservedDeviceName(QFileInfo(*copied).fileName()));

        // The result has to be a single file name, so separators and the colon of drives and
        // streams must be gone.
        const QString templateFile = FileUtils::createTemplateFileName(7, name, false);
        QVERIFY(!templateFile.contains(QLatin1Char('/')));
        QVERIFY(!templateFile.contains(QLatin1Char('\\')));
        QVERIFY(!templateFile.contains(QLatin1Char(':')));

        FileUtils::materialBaseUrl = QStringLiteral("https://m.example.com/");
        const QString material = FileUtils::createMaterialFileName(
            QStringLiteral("https://m.example.com/") + name);
        // materialBaseUrl is shared by all tests. It is cleared before the first check, because a
        // failing QVERIFY returns at once and would leave it set.
        FileUtils::materialBaseUrl.clear();
        QVERIFY(material.startsWith(QStringLiteral("material")));
        // The name is resolved below the materials folder and must stay there, not merely
        // somewhere in the root.
        const auto materialFile = FileUtils::getFile(FileUtils::kMaterialsFolder + QLatin1Char('/') + material);
        QVERIFY2(materialFile.ok(), qPrintable(material));
        QVERIFY(isInside(*materialFile, _root + QStringLiteral("/Kestrova/materials")));

        QCOMPARE(treeOutside(_home.path(), _root), before);
        QFile f(QStringLiteral("/etc/passwd"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), passwd);
    }

    void failedRetryIsReported()
    {
        // A file where a folder should be: both attempts fail, whoever runs the test.
        writeFile(_root + QStringLiteral("/blocker"), "x");
        const auto dir = FileUtils::getDir(QStringLiteral("blocker/sub"));
        QVERIFY(!dir.ok());
        // One call of the reporter carries both texts, the first attempt's and the second's; only
        // the first is checked for the full path.
        QCOMPARE(_reports.size(), 2);
        QVERIFY(_reports[0].startsWith(QStringLiteral("First create error!\nerror info:")));
        QVERIFY(_reports[0].endsWith(QStringLiteral("\nfullPath:") + _root + QStringLiteral("/blocker/sub")));
        QVERIFY(_reports[1].startsWith(QStringLiteral("Second create error!\nerror info:")));
        // init() does not run in the middle of a test, so the list is emptied by hand before the
        // next count.
        _reports.clear();
        QVERIFY(!FileUtils::catchGetFile(QStringLiteral("blocker/f.txt")).ok());
        QCOMPARE(_reports.size(), 2);
        QVERIFY(!FileUtils::createTemplateSetDir(5).ok() || QFileInfo(_root + QStringLiteral("/Kestrova/tempaltes/t5")).isDir());
    }

    // The counterpart of failedRetryIsReported: missing parent folders are made and nothing is
    // reported. catchGetFile returns an absolute path, while createTemplateSetDir returns one
    // relative to the root.
    void creationSucceedsQuietly()
    {
        const auto file = FileUtils::catchGetFile(QStringLiteral("Kestrova/new/deep/file.txt"));
        QVERIFY2(file.ok(), qPrintable(file.error()));
        QVERIFY(QFileInfo(*file).isFile());
        const auto dir = FileUtils::createTemplateSetDir(42);
        QCOMPARE(*dir, QStringLiteral("Kestrova/tempaltes/t42"));
        QVERIFY(QFileInfo(_root + QStringLiteral("/Kestrova/tempaltes/t42")).isDir());
        QVERIFY(_reports.isEmpty());
    }

    void fileNames()
    {
        // The flag moves the underscore as well as adding the letter: "7_abc" becomes "k_7abc".
        QCOMPARE(FileUtils::createTemplateFileName(7, QStringLiteral("abc"), false),
                 QStringLiteral("7_abc.ktemplate"));
        QCOMPARE(FileUtils::createTemplateFileName(7, QStringLiteral("abc"), true),
                 QStringLiteral("k_7abc.ktemplate"));
        // A long name is cut on a whole character, well inside the 255 bytes of a file name.
        const QString cjk = QString(90, QChar(0x6807));
        // The 90 characters take three UTF-8 bytes each, 270 in all, which is over the limit of a
        // file name before id and extension are added.
        for (bool prefix : {false, true}) {
            const QString longName = FileUtils::createTemplateFileName(1765900000000, cjk, prefix);
            QVERIFY2(longName.toUtf8().size() <= 100, qPrintable(longName));
            QVERIFY(longName.endsWith(QStringLiteral(".ktemplate")));
            // Guards against cutting too much. Twenty characters are 60 bytes; "k_", the 13 digits
            // and ".ktemplate" add 25, so 85 bytes fit within the 100 allowed above.
            QVERIFY(longName.contains(QString(20, QChar(0x6807))));
        }
        // A character of two UTF-16 units is never split.
        const QString emoji = QString(57, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
        // The 57 letters plus the first emoji would take 61 bytes. The cut falls inside that
        // emoji, so it is dropped whole and the letters remain.
        QCOMPARE(FileUtils::createTemplateFileName(7, emoji, false),
                 QStringLiteral("7_") + QString(57, QLatin1Char('a')) + QStringLiteral(".ktemplate"));
        QCOMPARE(FileUtils::getTemplateSetDirPath(12), QStringLiteral("Kestrova/tempaltes/t12"));
        const QRegularExpression image(QStringLiteral("^image\\d{13}\\.png$"));
        QVERIFY(image.match(FileUtils::createNewImageName()).hasMatch());

        const QString picture = _root + QStringLiteral("/remote.jpg");
        writeFile(picture, "picture bytes");
        QProcess md5;
        // The system's md5sum gives a hash that does not depend on the code under test. Its output
        // starts with 32 hex digits, followed by the file name.
        md5.start(QStringLiteral("md5sum"), {picture});
        QVERIFY(md5.waitForFinished());
        const QString expected = QString::fromLatin1(md5.readAllStandardOutput().left(32));
        // The name is the hash of the content, and the extension is .png even though the source is
        // a .jpg.
        QCOMPARE(FileUtils::createImageRemoteFileName(picture), expected + QStringLiteral(".png"));
        // A missing file has no content to hash, so the name falls back to the pattern of
        // createNewImageName.
        QVERIFY(image.match(FileUtils::createImageRemoteFileName(_root + QStringLiteral("/none.jpg"))).hasMatch());
    }

    void materialNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << QString();
        // "material" replaces the whole base address including its last slash, which is why no
        // slash stands before "a".
        QTest::newRow("http becomes https and the server becomes material")
            << QStringLiteral("http://m.example.com/a/b.png") << QStringLiteral("materiala/b.png");
        QTest::newRow("another server stays") << QStringLiteral("https://other.example.com/b.png")
                                              << QStringLiteral("https://other.example.com/b.png");
        // The ".." parts are removed, not resolved: "a" stays although three of them follow it.
        QTest::newRow("parent folders are dropped")
            << QStringLiteral("https://m.example.com/a/../../../b.png") << QStringLiteral("materiala/b.png");
    }
    void materialNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // The base address is https, so the http row matches it only if the scheme is changed
        // before the comparison.
        FileUtils::materialBaseUrl = QStringLiteral("https://m.example.com/");
        QCOMPARE(FileUtils::createMaterialFileName(url), expected);
        FileUtils::materialBaseUrl.clear();
    }

    // An empty expected text means the name is accepted. Otherwise it is the message key followed
    // by the offending part: tips1 for device names, tips2 for characters, with isSave choosing
    // between the save and create keys.
    void fileNameCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isSave");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain name passes") << QStringLiteral("label.pdf") << true << QString();
        QTest::newRow("device name with extension") << QStringLiteral("CON.txt") << true
                                                    << QStringLiteral("save_file_error_tips1 CON");
        // The message repeats the device name as it was typed, without the extension.
        QTest::newRow("device names in any case") << QStringLiteral("con.txt") << true
                                                  << QStringLiteral("save_file_error_tips1 con");
        QTest::newRow("creating a file") << QStringLiteral("LPT9") << false
                                         << QStringLiteral("create_file_error_tips1 LPT9");
        QTest::newRow("COM10 is no device") << QStringLiteral("COM10.txt") << true << QString();
        QTest::newRow("colon") << QStringLiteral("a:b") << true << QStringLiteral("save_file_error_tips2 :");
        // ">" comes first in the name, yet "<" is reported: the characters are tried in a fixed
        // order, not by their position.
        QTest::newRow("less-than before greater-than") << QStringLiteral("a>b<c") << true
                                                       << QStringLiteral("save_file_error_tips2 <");
        QTest::newRow("backslash when creating") << QStringLiteral("a\\b") << false
                                                 << QStringLiteral("create_file_error_tips2 \\");
    }
    void fileNameCheck()
    {
        QFETCH(QString, name);
        QFETCH(bool, isSave);
        QFETCH(QString, expected);
        // Returns the key itself with a placeholder, so the expected texts show which message was
        // chosen and what was filled in, independent of any translation.
        I18n::setTranslator([](const QString &key) { return key + QStringLiteral(" {}"); });
        const auto error = FileUtils::fileNameError(name, isSave);
        // Removed before the comparison, since a failing QCOMPARE would return and leave it active
        // for later tests.
        I18n::setTranslator({});
        QCOMPARE(error.value_or(QString()), expected);
    }

    // Two copies made back to back for the same template must get different names; otherwise the
    // second would overwrite the first. Reading both files back shows that each kept its own
    // bytes.
    void copiesKeepEveryPicture()
    {
        const QString a = _root + QStringLiteral("/a.png");
        const QString b = _root + QStringLiteral("/b.png");
        // This file is left in the root, because deletions copies it again.
        writeFile(a, "first picture");
        writeFile(b, "second picture");
        const auto first = FileUtils::copyImage2TemplateFolder(9, a);
        const auto second = FileUtils::copyImage2TemplateFolder(9, b);
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        QVERIFY(first->startsWith(QStringLiteral("Kestrova/tempaltes/t9/image")));
        QFile f1(_root + QLatin1Char('/') + *first), f2(_root + QLatin1Char('/') + *second);
        QVERIFY(f1.open(QIODevice::ReadOnly) && f2.open(QIODevice::ReadOnly));
        QCOMPARE(f1.readAll(), QByteArray("first picture"));
        QCOMPARE(f2.readAll(), QByteArray("second picture"));
        QVERIFY(!FileUtils::copyLogoTemplateFolder(9, _root + QStringLiteral("/missing.png")));

        const QString font = _root + QStringLiteral("/f.ttf");
        writeFile(font, "font");
        const auto f1st = FileUtils::copyFontFile2AppFolder(font, QStringLiteral("Sans"));
        const auto f2nd = FileUtils::copyFontFile2AppFolder(font, QStringLiteral("Sans"));
        QVERIFY(f1st && f2nd);
        // The extension comes from the source file. This expects the plain name to be free, so no
        // earlier test may store a font called "Sans".
        QCOMPARE(QFileInfo(*f1st).fileName(), QStringLiteral("Sans.ttf"));
        QVERIFY(*f1st != *f2nd);
        QVERIFY(QFileInfo(*f1st).isFile() && QFileInfo(*f2nd).isFile());
    }

    void compressionBeforeCopy()
    {
        // The copy reports back once the worker has compressed the picture.
        const auto copyCompressed = [](qint64 id, const QString &path) {
            // The outer optional tells whether the callback has run, the inner one whether the
            // copy succeeded. With a single level, a failed copy would look like one still in
            // progress.
            std::optional<std::optional<QString>> got;
            QObject context;
            FileUtils::copyImageTemplateFolder(id, path, 512000, &context,
                                               [&](const Result<QString> &copy) {
                                                   got = copy ? std::optional<QString>(*copy) : std::nullopt;
                                               });
            // The wait keeps the event loop running so the callback can be delivered. After 30
            // seconds the helper returns an empty result, which callers treat like a failed copy.
            if (!QTest::qWaitFor([&] { return got.has_value(); }, 30000))
                return std::optional<QString>();
            return *got;
        };
        const QByteArray original = withOrientation6(noisyJpeg(1200, 600, 98));
        // A source below the limit passed to the copy would not show that compression takes place.
        QVERIFY(original.size() > 512000);
        const QString source = _root + QStringLiteral("/big.jpg");
        writeFile(source, original);
        const auto copied = copyCompressed(3, source);
        QVERIFY(copied.has_value());
        const QString target = _root + QLatin1Char('/') + *copied;
        QVERIFY(QFileInfo(target).size() < original.size());
        QImageReader reader(target);
        // The reader must report the stored pixels, without help from an orientation tag. The 1200
        // × 600 source turned by a quarter gives 600 × 1200.
        reader.setAutoTransform(false);
        // The orientation is applied to the pixels: the copy stands upright by itself.
        QCOMPARE(reader.size(), QSize(600, 1200));

        // A picture that is neither JPEG nor PNG is copied as it is.
        QImage bmp(800, 400, QImage::Format_RGB32);
        bmp.fill(Qt::red);
        const QString bmpPath = _root + QStringLiteral("/big.bmp");
        QVERIFY(bmp.save(bmpPath));
        // Even at three bytes per pixel, 800 × 400 makes 960000 bytes, so the picture is over the
        // limit and only its format can be the reason it stays unchanged.
        QVERIFY(QFileInfo(bmpPath).size() > 512000);
        const auto plain = copyCompressed(3, bmpPath);
        QVERIFY(plain.has_value());
        QCOMPARE(QFileInfo(_root + QLatin1Char('/') + *plain).size(), QFileInfo(bmpPath).size());
    }

    // The unit starts at M, even for nothing, and changes to G in steps of 1024: 1536 megabytes
    // are 1.50G. There is no larger unit.
    void cacheSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << QStringLiteral("0.00M");
        QTest::newRow("below a megabyte") << qint64(512 * 1024) << QStringLiteral("0.50M");
        QTest::newRow("twelve and a third megabytes") << qint64(12.333 * 1024 * 1024) << QStringLiteral("12.33M");
        QTest::newRow("gigabytes") << qint64(1536) * 1024 * 1024 << QStringLiteral("1.50G");
        // The first factor is qint64 because the product, 2 to the power of 41, does not fit an
        // int.
        QTest::newRow("G is the last unit") << qint64(2048) * 1024 * 1024 * 1024 << QStringLiteral("2048.00G");
    }
    void cacheSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileUtils::formatCacheSize(bytes), text);
    }

    void cacheFolder()
    {
        // Starts from a known state, whatever earlier tests left. The folder itself disappears,
        // and getCacheSize must then report zero rather than fail.
        QVERIFY(FileUtils::cleanCache().ok());
        QVERIFY(!QFileInfo::exists(_root + QStringLiteral("/Kestrova/materials")));
        QCOMPARE(FileUtils::getCacheSize(), QStringLiteral("0.00M"));
        QFile big(_root + QStringLiteral("/Kestrova/materials/sub/a.png"));
        QDir().mkpath(QFileInfo(big).path());
        QVERIFY(big.open(QIODevice::WriteOnly));
        // resize sets the length without writing three megabytes of data. The file sits in a
        // subfolder, so the size has to be gathered recursively.
        QVERIFY(big.resize(qint64(3) * 1024 * 1024));
        big.close();
        QCOMPARE(FileUtils::getCacheSize(), QStringLiteral("3.00M"));
        // getCacheSize also leaves its text in this shared variable.
        QCOMPARE(FileUtils::cacheSizeText, QStringLiteral("3.00M"));
        QVERIFY(FileUtils::cleanCache().ok());
        QVERIFY(!QFileInfo::exists(_root + QStringLiteral("/Kestrova/materials")));
    }

    // A write that fails, on a disk that is full or where files may not grow, says why with
    // the system's words and leaves nothing: no file, no temporary file, no folder it made,
    // and an older file of that name as it was. A small write is the case the system only
    // reports when the file is closed.
    void failedWritesLeaveNothing_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("replacing");
        // Five cases on two kinds of disk make ten rows. Their names must differ, since the test
        // uses each one as a folder name.
        for (const bool full : {true, false}) {
            const QString disk = full ? QStringLiteral(" on a full disk") : QStringLiteral(" where files may not grow");
            QTest::newRow(qPrintable(QStringLiteral("a small file") + disk)) << full << QStringLiteral("small") << false;
            QTest::newRow(qPrintable(QStringLiteral("a small file over an older one") + disk))
                << full << QStringLiteral("small") << true;
            QTest::newRow(qPrintable(QStringLiteral("a large file") + disk)) << full << QStringLiteral("large") << false;
            QTest::newRow(qPrintable(QStringLiteral("a copy over an older one") + disk))
                << full << QStringLiteral("copy") << true;
            QTest::newRow(qPrintable(QStringLiteral("a file in folders it makes") + disk))
                << full << QStringLiteral("folders") << false;
        }
    }

    void failedWritesLeaveNothing()
    {
        QFETCH(bool, fullDisk);
        QFETCH(QString, road);
        QFETCH(bool, replacing);
        const QByteArray older("the label the user saved before\n");
        // 3 << 20 is 3145728 bytes, against 13 for the small content.
        const QByteArray bytes = road == QLatin1String("large") ? QByteArray(3 << 20, 'L') : QByteArray("a small label");
        // The source of the copy has its own folder, outside the full disk, and is written before
        // any limit applies.
        QTemporaryDir sources;
        const QString source = sources.filePath(QStringLiteral("picture.png"));
        writeFile(source, QByteArray(100, 'p'));
        const QString folder = _home.path() + QStringLiteral("/failing/") + QString::fromUtf8(QTest::currentDataTag());
        const QString name = road == QLatin1String("folders") ? QStringLiteral("a/b/label.png") : QStringLiteral("label.png");
        const QString target = folder + QLatin1Char('/') + name;
        // Only the obstacle a row needs is created. As locals, both are undone on every way out,
        // including a skip or a failed check.
        std::optional<FullFolder> full;
        std::optional<FileSizeLimit> limit;
        if (fullDisk) {
            QMap<QString, QByteArray> before;
            // The older file is handed over together with the folder, because it has to be there
            // before the write under test finds the disk full.
            if (replacing)
                before.insert(name, older);
            full.emplace(folder, before);
            // A machine that does not allow the mount skips the row with the reason instead of
            // failing it.
            if (!full->mounted())
                QSKIP(qPrintable(full->whyNot()));
        } else {
            if (replacing)
                writeFile(target, older);
            QVERIFY(QDir().mkpath(folder));
            // Set last, so that preparing the older file and the folder is not limited as well.
            limit.emplace();
        }
        const Status written = road == QLatin1String("copy") ? FileUtils::copyFileAtomic(source, target)
                                                              : AtomicFile::write(target, bytes);
        // Lifted straight after the write, before anything else in the test process writes. The
        // full disk stays, because its folder is still examined below.
        limit.reset();
        QVERIFY(!written.ok());
        QCOMPARE(written.reason(), fullDisk ? FullFolder::kReason : FileSizeLimit::kReason);
        QVERIFY2(written.error().contains(QDir::toNativeSeparators(target)), qPrintable(written.error()));
        QStringList left;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            left << QDir(folder).relativeFilePath(it.next());
        left.removeAll(QStringLiteral(".filler"));
        // Folders are listed too, so the "folders" case fails if "a" or "a/b" remains. When
        // replacing, the older file must be the only entry.
        QCOMPARE(left, replacing ? QStringList{name} : QStringList{});
        if (replacing) {
            QFile kept(target);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), older);
        }
    }

    void deletions()
    {
        QVERIFY(FileUtils::copyImage2TemplateFolder(11, _root + QStringLiteral("/a.png")));
        QVERIFY(FileUtils::deleteTemplateDirectory(11).ok());
        QVERIFY(!QFileInfo::exists(_root + QStringLiteral("/Kestrova/tempaltes/t11")));
        // The root itself must be refused; the next check makes sure that nothing was deleted
        // before the refusal.
        QVERIFY(!FileUtils::delDir(_root).ok());
        QVERIFY(QFileInfo(_root + QStringLiteral("/Kestrova/tempaltes")).isDir());
    }
};

// No window system is needed, but the application object is: compressionBeforeCopy waits on its
// event loop.
QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
