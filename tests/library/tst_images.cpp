/*
 * Checks the pictures the library writes to disk: the thumbnail of a label set and the exported
 * PNG or JPEG of one page. A test builds a set with PrintFixture, hands it to TemplateUtils, then
 * opens the written file under the data root and compares its format, size, pixels and decoded
 * barcode. The tests share one temporary home, two template folders and the scale held in
 * ScreenUtils. The home therefore has to be redirected before FileUtils::init, and the folders and
 * scale are reset before a test or data row starts.
 */
#include "BarcodeTestUtil.h"
#include "PrintFixture.h"

#include "library/TemplateImages.h"
#include "print/PrintRender.h"

#include "model/CustomData.h"
#include "model/FileUtils.h"
#include "model/ScreenUtils.h"
#include "ui/ViewBitmap.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace PrintFixture;

namespace {

// The ids that PrintFixture::set gives a set and its template. The expected paths below spell them
// out, and init() deletes the folders of both, so they must stay equal to the fixture's.
constexpr qint64 kSetId = 1700000000000;
constexpr qint64 kTemplateId = 1700000000001;

// Paths returned by TemplateUtils are relative to the data root and carry no leading slash; this
// makes them usable with QFile and QImage.
QString full(const QString &relative) { return FileUtils::root() + QLatin1Char('/') + relative; }

// Gives bare file names, sorted, without their folder. A folder that does not exist gives an empty
// list, and other files of the set, such as image1.png, are left out.
QStringList thumbnailsIn(qint64 setId)
{
    return QDir(full(FileUtils::getTemplateSetDirPath(setId))).entryList({QStringLiteral("thumb_*")}, QDir::Files);
}

QImage grey(const QImage &image)
{
    // Transparent surroundings read as paper.
    QImage flat(image.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the white has to be laid down before the picture is
    // blended over it.
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

// The answer rests on the file's contents as well as its suffix: JPEG bytes under a .png name come
// back as "jpeg". A file that cannot be read gives an empty array.
QByteArray formatOf(const QString &file)
{
    QImageReader reader(file);
    return reader.format();
}

// The resolution a PNG's pHYs chunk or a JPEG's JFIF header declares, in dots per mm, read
// from the bytes; 0 when it declares none.
double declaredDotsPerMm(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = f.readAll();
    // Reads n bytes as one big-endian number: 00 00 1F 40 gives 8000. It checks no bounds itself,
    // so both branches below compare against the size of the file first.
    const auto be = [&bytes](qsizetype at, int n) {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | quint8(bytes.at(at + i));
        return double(v);
    };
    if (bytes.startsWith("\x89PNG")) {
        // Counted from the "p" of the tag, the horizontal density is at 4, the vertical at 8 and
        // the unit at 12, hence the 13 bytes that must be present.
        const qsizetype at = bytes.indexOf("pHYs");
        if (at < 0 || at + 13 > bytes.size() || bytes.at(at + 12) != 1) // unit 1: the metre
            return 0;
        // 8000 dots per metre both ways gives 8. Unequal densities give -1, which no caller's
        // tolerance accepts.
        return be(at + 4, 4) == be(at + 8, 4) ? be(at + 4, 4) / 1000 : -1;
    }
    // The explicit length 5 keeps the closing zero byte in the search. From the "J" the unit is at
    // 7 and the two densities, of two bytes each, at 8 and 10.
    const qsizetype at = bytes.indexOf(QByteArray("JFIF\0", 5));
    if (at < 0 || at + 12 > bytes.size() || be(at + 8, 2) != be(at + 10, 2))
        return 0;
    const int unit = bytes.at(at + 7); // 1: dots per inch, 2: per cm
    // 203 dots per inch gives 203 / 25.4 = 7.99 dots per mm.
    return unit == 1 ? be(at + 8, 2) / 25.4 : unit == 2 ? be(at + 8, 2) / 10 : 0;
}

// A picture of one colour in the data root, for background and image elements.
QString solidPicture(const QString &name, QColor colour)
{
    // The suffix of the name picks the file format. The path returned is the relative one, since
    // that is what an element's content carries.
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    const QString relative = QStringLiteral("Kestrova/") + name;
    image.save(full(relative));
    return relative;
}

TElement backgroundElement(const QString &picture, int w, int h)
{
    TElement e;
    e.id = 77;
    e.type = int(ElementType::background);
    e.width = w;
    e.height = h;
    e.contents = {Content::fromText(picture)};
    return e;
}

// A barcode whose contents are replaced by a single serial field, so its text depends on the page
// drawn: with start 41, page 0 reads 41 and page 2 reads 43.
TElement serialBarcode(int start)
{
    TElement e = barcode(5, 40, 60, 720, 240, 10, QString::number(start));
    CustomData serial = CustomData::create();
    serial.from = CustomData::kSerial;
    serial.content = QString::number(start);
    serial.length = 1;
    e.contents = {Content{std::nullopt, std::vector<CustomData>{serial}}};
    return e;
}

} // namespace

// QTest calls init() before a test function and again before a data row, so no row can pass on a
// file that an earlier one left behind.
class TstImages : public QObject {
    Q_OBJECT
    QTemporaryDir _home;

private slots:
    void initTestCase()
    {
        QVERIFY(_home.isValid());
        // Must come before FileUtils::init, or the data root would be made in the real home of
        // whoever runs the test. XDG_CONFIG_HOME is cleared because it would win over HOME.
        qputenv("HOME", _home.path().toUtf8());
        qunsetenv("XDG_CONFIG_HOME");
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FileUtils::init());
        ScreenUtils::init(1.0);
    }

    // The deletions have to succeed with nothing to delete too, as the first test starts in a
    // fresh home.
    void init()
    {
        ScreenUtils::initialize();
        QVERIFY(FileUtils::deleteTemplateDirectory(kSetId));
        QVERIFY(FileUtils::deleteTemplateDirectory(kTemplateId));
    }

    // The label at the display scale in force, named after the time, in the set's
    // folder; a Code 128 in it still reads where the pixels allow.
    void thumbnailSizes_data()
    {
        QTest::addColumn<double>("mm1");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<bool>("readable");
        // The expected size is the label's 400 x 240 dots times mm1 / 8: at 16 that is 800 x 480,
        // at 4 it is 200 x 120.
        QTest::newRow("base scale: one pixel per dot") << 8.0 << QSize(400, 240) << true;
        QTest::newRow("twice the base scale") << 16.0 << QSize(800, 480) << true;
        QTest::newRow("half the base scale: bars of 1.5 px") << 4.0 << QSize(200, 120) << false;
    }
    void thumbnailSizes()
    {
        QFETCH(double, mm1);
        QFETCH(QSize, pixels);
        QFETCH(bool, readable);
        ScreenUtils::init1MM(mm1, 1);
        // Taken after the scale is set and compared after the thumbnail is made: drawing must
        // leave the shared scale as the caller had it.
        const double ratioBefore = ScreenUtils::widgetRatio();
        const TemplateSet set = PrintFixture::set(
            400, 240, {text(1, 8, 8, 240, 60, QStringLiteral("Thumb")),
                       barcode(2, 16, 80, 368, 140, 10, QStringLiteral("TH-2048"))});
        const Result<QString> path = TemplateUtils::createThumbnail(set, 0);
        QVERIFY2(path, qPrintable(path.error()));
        QCOMPARE(ScreenUtils::widgetRatio(), ratioBefore);
        QCOMPARE(ScreenUtils::mm1OrDefault(), mm1);
        // The 13 digits are the time in milliseconds. The folder's spelling is the one on disk and
        // has to match letter for letter.
        static const QRegularExpression name(QStringLiteral("^Kestrova/tempaltes/t1700000000000/thumb_(\\d{13})\\.png$"));
        QVERIFY2(name.match(*path).hasMatch(), qPrintable(*path));
        QCOMPARE(formatOf(full(*path)), QByteArray("png"));
        const QImage image(full(*path));
        QCOMPARE(image.size(), pixels);
        // Decoding runs for the half-scale row too, but its result is not held against that row.
        const auto decoded = BarcodeTestUtil::zxingRead(grey(image), ZXing::BarcodeFormat::Code128);
        if (readable)
            QCOMPARE(decoded.text, QStringLiteral("TH-2048"));
    }

    // The stored thumbnail reads back as the page drawing, the soft edge of an oval paper
    // included: the pixels Qt's own PNG writer stores.
    void thumbnailKeepsTheDrawing()
    {
        TemplateSet set = PrintFixture::set(
            800, 480, {text(1, 120, 40, 560, 120, QStringLiteral("Oval 品名")),
                       barcode(2, 160, 200, 480, 200, 10, QStringLiteral("OV-59"))});
        // Shape 2 is the oval paper, whose smoothed edge gives the partly transparent pixels this
        // test is about.
        set.templates[0].shapeType = 2;
        const Result<QString> path = TemplateUtils::createThumbnail(set, 0);
        QVERIFY2(path, qPrintable(path.error()));
        Template page = set.templates.front();
        const QImage drawn = PrintRender::getBitmapFromTemplate(page, 0, ScreenUtils::pixelRatio.value_or(1.0), false);
        const QImage plain = drawn.convertToFormat(QImage::Format_ARGB32);
        // Counts pixels that are neither clear nor opaque, each true comparison adding 1. Without
        // this check the comparison below could pass on a drawing with no soft edge at all.
        int soft = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                soft += qAlpha(plain.pixel(x, y)) > 0 && qAlpha(plain.pixel(x, y)) < 255;
        QVERIFY2(soft > 100, "the paper's edge has no partly transparent pixels");
        // The drawing goes through a PNG in memory before it is compared, so any change made by
        // storing it as PNG falls on both sides alike.
        QByteArray qtBytes;
        QBuffer buffer(&qtBytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(drawn.save(&buffer, "PNG"));
        const QImage stored(full(*path));
        QCOMPARE(stored.convertToFormat(QImage::Format_ARGB32),
                 QImage::fromData(qtBytes, "PNG").convertToFormat(QImage::Format_ARGB32));
        // Comparing two QImages ignores their resolution, so it needs a check of its own.
        QCOMPARE(stored.dotsPerMeterX(), drawn.dotsPerMeterX());
    }

    // Saving twice keeps one thumbnail, newer each time; a stale path deletes nothing.
    void thumbnailReplacesPrevious()
    {
        TemplateSet set = PrintFixture::set(400, 240, {text(1, 8, 8, 240, 60, QStringLiteral("Twice"))});
        const QString other = FileUtils::getTemplateSetDirPath(kSetId) + QStringLiteral("/image1.png");
        // A neighbour in the set's folder that has to outlive both replacements.
        QVERIFY(FileUtils::catchGetFile(other));
        // No file of this name was ever written; the new thumbnail must be made all the same.
        set.thumbnail = FileUtils::getTemplateSetDirPath(kSetId) + QStringLiteral("/thumb_1.png");
        const Result<QString> first = TemplateUtils::createThumbnail(set, 0);
        QVERIFY2(first, qPrintable(first.error()));
        QCOMPARE(thumbnailsIn(kSetId), QStringList{QFileInfo(*first).fileName()});
        QVERIFY(QFile::exists(full(other)));

        // Records the first path in the set, so that the second call meets it as the previous
        // thumbnail.
        set.thumbnail = *first;
        const Result<QString> second = TemplateUtils::createThumbnail(set, 0);
        QVERIFY2(second, qPrintable(second.error()));
        QVERIFY(*second != *first);
        // Skips the six characters of "thumb_": thumb_1700000000123 gives 1700000000123. The
        // second number must be strictly greater, even when both calls fall within one
        // millisecond.
        const auto ms = [](const QString &p) { return QFileInfo(p).baseName().mid(6).toLongLong(); };
        QVERIFY(ms(*second) > ms(*first));
        QCOMPARE(thumbnailsIn(kSetId), QStringList{QFileInfo(*second).fileName()});
        QVERIFY(QFile::exists(full(other)));
    }

    // A thumbnail that cannot be written leaves the previous one in place.
    void failedThumbnailKeepsPrevious()
    {
        TemplateSet set = PrintFixture::set(400, 240, {text(1, 8, 8, 240, 60, QStringLiteral("Kept"))});
        // Kept outside the set's folder, because the path of that folder is about to be taken by a
        // plain file.
        const QString previous = QStringLiteral("Kestrova/previous_thumb.png");
        QFile old(full(previous));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old picture");
        old.close();
        set.thumbnail = previous;
        // A file where the set's folder should be.
        QFile blocker(full(FileUtils::getTemplateSetDirPath(kSetId)));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Result<QString> path = TemplateUtils::createThumbnail(set, 0);
        QVERIFY(!path);
        QVERIFY(QFile::exists(full(previous)));
        // With the path free again, the empty bytes below have to fail on their own account and
        // not because of the blocker.
        QVERIFY(QFile::remove(full(FileUtils::getTemplateSetDirPath(kSetId))));
        QVERIFY(!TemplateUtils::createThumbnailFromBytes(set, QByteArray()));
    }

    // The thumbnail shows the label's paper in its shape and the background elements;
    // the exported picture shows neither.
    void backgroundOnlyInThumbnail()
    {
        // The paper: white inside the ellipse, nothing outside it.
        TemplateSet paper = PrintFixture::set(400, 240, {text(1, 8, 8, 200, 60, QStringLiteral("Paper"))});
        paper.templates[0].shapeType = 2;
        const Result<QString> shaped = TemplateUtils::createThumbnail(paper, 0);
        QVERIFY2(shaped, qPrintable(shaped.error()));
        const QImage s = QImage(full(*shaped)).convertToFormat(QImage::Format_ARGB32);
        // The ellipse has half-axes 200 and 120 around (200, 120). For (1, 1) the sum of squares
        // is 0.99 + 0.98, outside; for (300, 200) it is 0.25 + 0.44, inside. The second point is
        // also clear of the text, which ends at 208 x 68.
        QCOMPARE(qAlpha(s.pixel(1, 1)), 0);
        QCOMPARE(s.pixel(300, 200), qRgba(255, 255, 255, 255));

        const QString red = solidPicture(QStringLiteral("red.png"), Qt::red);
        TemplateSet set = PrintFixture::set(400, 240, {backgroundElement(red, 400, 240),
                                                     text(1, 8, 8, 200, 60, QStringLiteral("Paper"))});
        const Result<QString> thumb = TemplateUtils::createThumbnail(set, 0);
        QVERIFY2(thumb, qPrintable(thumb.error()));
        const QRgb middle = QImage(full(*thumb)).convertToFormat(QImage::Format_ARGB32).pixel(300, 200);
        // Bare white paper would have green at 255 and fail here; the wide limits leave room for a
        // red that is not quite pure.
        QVERIFY2(qRed(middle) > 200 && qGreen(middle) < 200 && qAlpha(middle) == 255, "background picture missing");

        const Result<QString> picture = TemplateUtils::getBitmapFromTemplate(set.templates[0], 0, TemplateUtils::kImageKindPng);
        QVERIFY2(picture, qPrintable(picture.error()));
        const QImage p = QImage(full(*picture)).convertToFormat(QImage::Format_ARGB32);
        // qRgb sets alpha to 255, so the corner has to be opaque white, not merely empty. The
        // second point is the one that was red in the thumbnail.
        QCOMPARE(p.pixel(1, 1), qRgb(255, 255, 255));
        QCOMPARE(p.pixel(300, 200), qRgb(255, 255, 255));
    }

    // One pixel per print dot, "_" + template id in the template's own folder, PNG for
    // kind 3 and JPEG otherwise; contents refreshed for the data page; nothing of the
    // caller's units or picture quality changed.
    void pagePicture_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dotsPerMm");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("kind 3: PNG of 100 x 50 mm") << 3 << 8 << ".png" << QByteArray("png") << QSize(800, 400);
        QTest::newRow("kind 4: JPEG") << 4 << 8 << ".jpg" << QByteArray("jpeg") << QSize(800, 400);
        QTest::newRow("template at 12 dots per mm") << 3 << 12 << ".png" << QByteArray("png") << QSize(1200, 600);
        QTest::newRow("JPEG at 12 dots per mm") << 4 << 12 << ".jpg" << QByteArray("jpeg") << QSize(1200, 600);
    }
    void pagePicture()
    {
        QFETCH(int, kind);
        QFETCH(int, dotsPerMm);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, format);
        QFETCH(QSize, pixels);
        const TemplateSet base = PrintFixture::set(800, 400, {serialBarcode(41)}, 3);
        // The base set is laid out at 8 dots per mm, so 12 gives a factor of 1.5 and 800 dots
        // become 1200. Dividing by 8.0 matters: with whole numbers 12 / 8 would be 1.
        const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(base, dotsPerMm / 8.0);
        QVERIFY(set);
        const double mm1Before = ScreenUtils::mm1OrDefault();
        const Result<QString> path = TemplateUtils::getBitmapFromTemplate(set->templates[0], 2, kind);
        QVERIFY2(path, qPrintable(path.error()));
        QCOMPARE(*path, QStringLiteral("Kestrova/tempaltes/t1700000000001/_1700000000001") + suffix);
        QCOMPARE(formatOf(full(*path)), format);
        const QImage image(full(*path));
        QCOMPARE(image.size(), pixels);
        // It declares its print dots, so it opens at the label's size; JPEG rounds to whole dots per inch.
        const double declared = declaredDotsPerMm(full(*path));
        // For a JPEG, 8 dots per mm is 203.2 per inch, stored as 203 and read back as 7.992: off
        // by 0.008, where 0.08 is allowed.
        QVERIFY2(std::abs(declared - dotsPerMm) < 0.01 * dotsPerMm, qPrintable(QString::number(declared)));
        QCOMPARE(BarcodeTestUtil::zxingRead(grey(image), ZXing::BarcodeFormat::Code128).text, QStringLiteral("43"));
        QCOMPARE(ScreenUtils::mm1OrDefault(), mm1Before);
        QCOMPARE(imageQuality, 100);

        // Exported again: the same file, overwritten.
        const Result<QString> again = TemplateUtils::getBitmapFromTemplate(set->templates[0], 0, kind);
        // Page 0 this time. Since the path is the same, reading 41 instead of 43 shows that the
        // file was really written again.
        QVERIFY(again);
        QCOMPARE(*again, *path);
        QCOMPARE(BarcodeTestUtil::zxingRead(grey(QImage(full(*again))), ZXing::BarcodeFormat::Code128).text,
                 QStringLiteral("41"));
    }

    // The picture moves onto the chosen path, replacing a file there, and the temporary
    // picture is gone; a missing source answers false.
    void savePicture()
    {
        const TemplateSet set = PrintFixture::set(400, 240, {barcode(2, 16, 40, 368, 160, 10, QStringLiteral("MOVE-1"))});
        const Result<QString> path = TemplateUtils::getBitmapFromTemplate(set.templates[0], 0, 3);
        QVERIFY(path);
        QTemporaryDir out;
        const QString destination = out.filePath(QStringLiteral("new folder/label.png"));
        // The folder is made here so that an older file can already sit at the destination; the
        // last part of the test leaves the folders to saveTemplateImage.
        QVERIFY(QDir().mkpath(QFileInfo(destination).path()));
        QFile existing(destination);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("older file");
        existing.close();

        const Result<bool> moved = TemplateUtils::saveTemplateImage(*path, destination);
        QVERIFY2(moved, qPrintable(moved.error()));
        QVERIFY(*moved);
        QVERIFY(!QFile::exists(full(*path)));
        QCOMPARE(QImage(destination).size(), QSize(400, 240));
        QCOMPARE(BarcodeTestUtil::zxingRead(grey(QImage(destination)), ZXing::BarcodeFormat::Code128).text,
                 QStringLiteral("MOVE-1"));

        // The source has already been moved away. That is no error: the Result is good, its value
        // is false, and nothing appears at the destination.
        const Result<bool> missing = TemplateUtils::saveTemplateImage(*path, out.filePath(QStringLiteral("b.png")));
        QVERIFY(missing);
        QVERIFY(!*missing);
        QVERIFY(!QFile::exists(out.filePath(QStringLiteral("b.png"))));

        // Missing folders on the way are made.
        const Result<QString> again = TemplateUtils::getBitmapFromTemplate(set.templates[0], 0, 4);
        QVERIFY(again);
        const QString deep = out.filePath(QStringLiteral("a/b/label.jpg"));
        const Result<bool> deepMove = TemplateUtils::saveTemplateImage(*again, deep);
        QVERIFY(deepMove && *deepMove);
        QCOMPARE(formatOf(deep), QByteArray("jpeg"));
    }
};

// Drawing text needs the application object that QTEST_MAIN creates. The moc output is included
// after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstImages)
#include "tst_images.moc"
