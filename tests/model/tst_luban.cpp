#include "TestPictures.h"

#include "model/FileUtils.h"
#include "model/Luban.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Noise does not compress, so the file is as large as its pixel count makes it.
QImage noise(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = rng.generate() | 0xFF000000u;
    }
    return image;
}

QString writePicture(const QString &path, const QImage &image, const char *format, int quality = -1)
{
    return image.save(path, format, quality) ? path : QString();
}

// The dimensions the file(1) tool reads from a JPEG or PNG header: "W x H" or "WxH".
QSize sizeByFileTool(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("file"), {QStringLiteral("-b"), path});
    p.waitForFinished();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression dims(QStringLiteral(R"((\d+)\s*x\s*(\d+))"));
    QRegularExpressionMatch last;
    for (auto it = dims.globalMatch(out); it.hasNext();)
        last = it.next();
    return last.hasMatch() ? QSize(last.captured(1).toInt(), last.captured(2).toInt()) : QSize();
}

} // namespace

class TestLuban : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bands_data();
    void bands();
    void types_data();
    void types();
    void bandA3ResizesAndRaisesQuality();
    void smallPictureIsWrittenPlain();
    void wrongSuffixFails();
    void copyWaitsForNothing();
    void aPictureBeyondQtIsCompressedByItsBand();

private:
    QTemporaryDir _dir;
    QTemporaryDir _home;
};

void TestLuban::initTestCase()
{
    qputenv("HOME", _home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FileUtils::init().ok());
}

void TestLuban::bands_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<double>("kb");
    QTest::addColumn<QString>("band");
    QTest::addColumn<double>("thumbW");
    QTest::addColumn<double>("thumbH");
    QTest::addColumn<double>("target");
    QTest::newRow("A1 small square") << 1200 << 900 << 120.0 << "A1" << 0.0 << 0.0 << 0.0;
    QTest::newRow("A2 odd sides rounded up") << 901 << 1201 << 150.0 << "A2" << 902.0 << 1202.0 << 60.0;
    QTest::newRow("A3 at exactly 1664") << 1664 << 1200 << 10.0 << "A3" << 600.0 << 832.0 << 60.0;
    QTest::newRow("A3 3000x2000") << 3000 << 2000 << 900.0 << "A3" << 1000.0 << 1500.0 << 1500.0 * 1000 / 6225025 * 300;
    QTest::newRow("A4") << 6000 << 4000 << 900.0 << "A4" << 1000.0 << 1500.0 << 100.0;
    QTest::newRow("A5 divides by L/1280") << 12800 << 9000 << 900.0 << "A5" << 900.0 << 1280.0 << 100.0;
    QTest::newRow("ratio 0.5625 is band B") << 720 << 1280 << 250.0 << "B2" << 720.0 << 1280.0 << 100.0;
    QTest::newRow("B1") << 640 << 1200 << 199.0 << "B1" << 0.0 << 0.0 << 0.0;
    QTest::newRow("B2 640x1200") << 640 << 1200 << 250.0 << "B2" << 640.0 << 1200.0 << 100.0;
    QTest::newRow("C narrow") << 600 << 3000 << 600.0 << "C" << 600.0 << 3000.0 << 600.0 * 3000 / (1280 * 6400.0) * 500;
    QTest::newRow("C very long") << 1500 << 4000 << 600.0 << "C" << 750.0 << 2000.0 << 750.0 * 2000 / (1280 * 1280 / 0.375) * 500;
}

void TestLuban::bands()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(double, kb);
    const Luban::Band b = Luban::chooseBand(w, h, kb);
    QTEST(b.name, "band");
    QCOMPARE(b.plainWrite, b.name == QLatin1String("A1") || b.name == QLatin1String("B1"));
    if (!b.plainWrite) {
        QTEST(b.thumbW, "thumbW");
        QTEST(b.thumbH, "thumbH");
        QFETCH(double, target);
        QVERIFY2(qAbs(b.targetKB - target) < 1e-9, qPrintable(QString::number(b.targetKB)));
    }
}

void TestLuban::types_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type"); // 0 jpeg, 1 png, -1 refused
    QTest::newRow("jpg") << "a.jpg" << 0;
    QTest::newRow("JPEG") << "a.JPEG" << 0;
    QTest::newRow("no dot") << "xjpg" << 0;
    QTest::newRow("mixed case") << "a.Jpg" << -1;
    QTest::newRow("PNG") << "a.PNG" << 1;
    QTest::newRow("Png") << "a.Png" << -1;
    QTest::newRow("gif") << "a.gif" << -1;
}

void TestLuban::types()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    const auto parsed = Luban::parseType(name);
    QCOMPARE(parsed.has_value(), type >= 0);
    if (parsed)
        QCOMPARE(int(*parsed), type);
}

void TestLuban::bandA3ResizesAndRaisesQuality()
{
    const QString source = writePicture(_dir.filePath(QStringLiteral("big.jpg")), noise(3000, 2000), "JPG", 60);
    QVERIFY(QFileInfo(source).size() >= 500 * 1024);
    CompressObject job;
    job.sourceFile = source;
    job.outputFolder = _dir.path();
    job.quality = 10;
    Result<QString> out = Luban::compressImage(job).result();
    QVERIFY2(out.ok(), qPrintable(out.error()));
    QVERIFY(out->endsWith(QLatin1String(".jpg")));
    QCOMPARE(sizeByFileTool(*out), QSize(1500, 1000));
    // The rising search stops at the first quality that reaches the target of 72.3 KB.
    const double target = 1500.0 * 1000 / 6225025 * 300;
    QVERIFY2(QFileInfo(*out).size() / 1024.0 >= target, qPrintable(QString::number(QFileInfo(*out).size())));
}

void TestLuban::smallPictureIsWrittenPlain()
{
    // A PNG of band A1 is written as JPEG bytes under a ".png" name, at its own size.
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const QString source = writePicture(_dir.filePath(QStringLiteral("flat.png")), image, "PNG");
    CompressObject job;
    job.sourceFile = source;
    job.outputFolder = _dir.path();
    job.quality = 50;
    Result<QString> out = Luban::compressImage(job).result();
    QVERIFY2(out.ok(), qPrintable(out.error()));
    QVERIFY(out->endsWith(QLatin1String(".png")));
    QImageReader reader(*out);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(sizeByFileTool(*out), QSize(1200, 900));
}

void TestLuban::wrongSuffixFails()
{
    const QString source = writePicture(_dir.filePath(QStringLiteral("photo.Jpg")), noise(50, 50), "JPG");
    CompressObject job;
    job.sourceFile = source;
    job.outputFolder = _dir.path();
    QVERIFY(!Luban::compressImage(job).result().ok());
    job.sourceFile = _dir.filePath(QStringLiteral("missing.jpg"));
    QVERIFY(!Luban::compressImage(job).result().ok());
}

void TestLuban::copyWaitsForNothing()
{
    const QString source = writePicture(_dir.filePath(QStringLiteral("copy.jpg")), noise(3000, 2000), "JPG", 60);
    const qint64 id = 1700000000123;
    std::optional<std::optional<QString>> copy;
    QObject context;
    FileUtils::copyImageTemplateFolder(id, source, 512000, &context,
                                       [&](const Result<QString> &c) { copy = c ? std::optional<QString>(*c) : std::nullopt; });
    // The call returns before the worker has finished: the interface thread never waits.
    QVERIFY(!copy);
    QTRY_VERIFY_WITH_TIMEOUT(copy.has_value(), 20000);
    QVERIFY(copy->has_value());
    const QString stored = FileUtils::root() + QLatin1Char('/') + **copy;
    QVERIFY(QFileInfo(stored).size() < QFileInfo(source).size());
    QCOMPARE(sizeByFileTool(stored), QSize(1500, 1000));

    // A small picture is copied at once, as it is.
    QImage tiny(20, 20, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    const QString small = writePicture(_dir.filePath(QStringLiteral("tiny.png")), tiny, "PNG");
    copy.reset();
    FileUtils::copyImageTemplateFolder(id, small, 512000, &context, [&](const Result<QString> &c) {
        copy = c ? std::optional<QString>(*c) : std::nullopt;
    });
    QVERIFY(copy && copy->has_value());
    QCOMPARE(QFileInfo(FileUtils::root() + QLatin1Char('/') + **copy).size(), QFileInfo(small).size());
}

// 96 megapixels, which Qt's reader refuses whole: band A5 brings it to 1333 pixels wide,
// its pixels still those of the picture.
void TestLuban::aPictureBeyondQtIsCompressedByItsBand()
{
    const QString source = _dir.filePath(QStringLiteral("wide.jpg"));
    QVERIFY(TestPictures::write(source, 12000, 8000, false, 92));
    TestPictures::Reference reference(source, QSize(8, 8));
    CompressObject job;
    job.sourceFile = source;
    job.outputFolder = _dir.path();
    job.quality = int(FileUtils::kDefaultMaxFileSize * 100 / QFileInfo(source).size());
    const Result<QString> compressed = Luban::compressImage(job).result();
    QVERIFY2(compressed.ok(), qPrintable(compressed.error()));
    QCOMPARE(sizeByFileTool(*compressed), QSize(1333, 889));
    const QImage result(*compressed);
    const TestPictures::Difference d =
        TestPictures::difference(TestPictures::cells(result, QRectF(result.rect()), QSize(8, 8)), reference.image());
    QVERIFY2(d.mean <= 4 && d.most <= 16, qPrintable(QStringLiteral("mean %1, most %2").arg(d.mean).arg(d.most)));
}

QTEST_GUILESS_MAIN(TestLuban)
#include "tst_luban.moc"
