// The one picture reader: pictures of every kind the formats hold come out as Qt's own readers
// give them, upright, averaged down to what is asked, within the cap, and damaged files fail.
#include "TestPictures.h"

#include "model/PictureReader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A small picture of red and green ramps across and down, blue steps (or, for JPEG, whose
// colours are sampled at half the size, a blue ramp) and, when asked, alpha waves.
QImage ramps(int w, int h, bool alpha, bool steps = true)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba(x * 255 / (w - 1), y * 255 / (h - 1),
                                       steps ? (x < w / 2 ? 40 : 200) : 255 - (x + y) * 255 / (w + h - 2),
                                       alpha ? 255 - (x * 37 + y * 11) % 256 : 255));
    return image;
}

// Every 2 x 2 block of a picture averaged, premultiplied.
QImage halved(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(image.width() / 2, image.height() / 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = image.pixel(2 * x + dx, 2 * y + dy);
                    sum[0] += qRed(p);
                    sum[1] += qGreen(p);
                    sum[2] += qBlue(p);
                    sum[3] += qAlpha(p);
                }
            out.setPixel(x, y, qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4));
        }
    return out;
}

int mostDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 256;
    const QImage p = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage q = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb u = p.pixel(x, y), v = q.pixel(x, y);
            most = std::max({most, std::abs(qRed(u) - qRed(v)), std::abs(qGreen(u) - qGreen(v)),
                             std::abs(qBlue(u) - qBlue(v)), std::abs(qAlpha(u) - qAlpha(v))});
        }
    return most;
}

QImage qtWhole(const QString &file)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    return reader.read();
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestPictureReader : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }

private slots:
    void averagedAsQtReadsTheWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tolerance");
        // Qt's writers make the files, netpbm the one Qt cannot.
        const auto save = [this](const QString &name, const QImage &image, int quality = -1, bool progressive = false) {
            QImageWriter writer(path(name));
            writer.setQuality(quality);
            writer.setProgressiveScanWrite(progressive);
            return writer.write(image);
        };
        const QImage opaque = ramps(64, 48, false);
        const QImage clear = ramps(64, 48, true);
        QVERIFY(save("rgb.png", opaque.convertToFormat(QImage::Format_RGB32)));
        QVERIFY(save("rgba.png", clear));
        QVERIFY(save("grey.png", opaque.convertToFormat(QImage::Format_Grayscale8)));
        QVERIFY(save("grey16.png", opaque.convertToFormat(QImage::Format_Grayscale16)));
        QVERIFY(save("rgb16.png", opaque.convertToFormat(QImage::Format_RGBX64)));
        QVERIFY(save("rgba16.png", clear.convertToFormat(QImage::Format_RGBA64)));
        QVERIFY(save("palette.png", opaque.convertToFormat(QImage::Format_Indexed8)));
        QVERIFY(save("palette with clear colours.png", clear.convertToFormat(QImage::Format_Indexed8)));
        QVERIFY(save("bits.png", opaque.convertToFormat(QImage::Format_Mono)));
        const QImage smooth = ramps(64, 48, false, false).convertToFormat(QImage::Format_RGB32);
        QVERIFY(save("baseline.jpg", smooth, 95));
        QVERIFY(save("progressive.jpg", smooth, 95, true));
        QVERIFY(save("grey.jpg", smooth.convertToFormat(QImage::Format_Grayscale8), 95));
        QVERIFY(save("for netpbm.ppm", opaque.convertToFormat(QImage::Format_RGB32)));
        QVERIFY(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("pnmtopng -interlace \"$1\" > \"$2\""),
                                                          QStringLiteral("sh"), path("for netpbm.ppm"), path("interlaced.png")})
                == 0);
        for (const char *name : {"rgb.png", "rgba.png", "grey.png", "grey16.png", "rgb16.png", "rgba16.png", "palette.png",
                                 "palette with clear colours.png", "bits.png", "interlaced.png"})
            QTest::newRow(name) << QString::fromLatin1(name) << 1;
        // libjpeg decodes at half the size from the coefficients, not from the pixels.
        for (const char *name : {"baseline.jpg", "progressive.jpg", "grey.jpg"})
            QTest::newRow(name) << QString::fromLatin1(name) << 6;
    }
    void averagedAsQtReadsTheWhole()
    {
        QFETCH(QString, name);
        QFETCH(int, tolerance);
        const QString file = path(name);
        const QImage whole = qtWhole(file);
        QVERIFY(!whole.isNull());
        const Result<QImage> half = PictureReader::decode(file, whole.size() / 2);
        QVERIFY2(half.ok(), qPrintable(half.error()));
        QCOMPARE(half->size(), whole.size() / 2);
        QVERIFY(half->depth() <= 32);
        QCOMPARE(half->hasAlphaChannel(), whole.hasAlphaChannel());
        const int most = mostDifference(*half, halved(whole));
        QVERIFY2(most <= tolerance, qPrintable(QStringLiteral("differs by %1").arg(most)));
        // Asked for all of it, the picture is Qt's own.
        const Result<QImage> all = PictureReader::decode(file);
        QVERIFY(all.ok());
        QCOMPARE(mostDifference(*all, whole), 0);
    }

    void turnedByItsOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("shown");
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o << (o >= 5 ? QSize(48, 64) : QSize(64, 48));
    }
    void turnedByItsOrientation()
    {
        QFETCH(int, orientation);
        QFETCH(QSize, shown);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(ramps(64, 48, false, false).convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 95));
        const QString file = path(QStringLiteral("turned%1.jpg").arg(orientation));
        QVERIFY(writeBytes(file, TestPictures::withOrientation(jpeg, orientation)));
        const std::optional<PictureReader::Header> header = PictureReader::header(file);
        QVERIFY(header);
        QCOMPARE(header->stored, QSize(64, 48));
        QCOMPARE(header->shown, shown);
        // Decoded small, it is turned as Qt turns the whole picture.
        const Result<QImage> half = PictureReader::decode(file, shown / 2);
        QVERIFY(half.ok());
        QCOMPARE(half->size(), shown / 2);
        const QImage whole = qtWhole(file);
        QCOMPARE(whole.size(), shown);
        const int most = mostDifference(*half, halved(whole));
        QVERIFY2(most <= 6, qPrintable(QStringLiteral("differs by %1").arg(most)));
    }

    // Each pass of an interlaced picture puts its pixels where a straight picture has them,
    // band after band of decoded rows.
    void interlacedAsStraight()
    {
        const QString straight = path(QStringLiteral("straight.png"));
        const QString interlaced = path(QStringLiteral("interlaced big.png"));
        QVERIFY(TestPictures::write(straight, 3001, 2999));
        QVERIFY(TestPictures::write(interlaced, 3001, 2999, false, 0, true));
        QVERIFY(bytesOf(interlaced) != bytesOf(straight));
        for (const QSize need : {QSize(2990, 2990), QSize(1000, 700), QSize(7, 5)}) {
            const Result<QImage> a = PictureReader::decode(straight, need);
            const Result<QImage> b = PictureReader::decode(interlaced, need);
            QVERIFY(a.ok() && b.ok());
            QCOMPARE(a->size(), b->size());
            QVERIFY(*a == *b);
        }
    }

    // The issue's own picture: Qt refuses 5000 x 5000 at 16 bits a channel (200 MB).
    void beyondQtWithinTheCap()
    {
        const QString file = path(QStringLiteral("deep.png"));
        QVERIFY(TestPictures::write(file, 5000, 5000, true));
        QVERIFY(QImageReader(file).read().isNull());
        TestPictures::Reference reference(file, QSize(10, 10));
        const Result<QImage> image = PictureReader::decode(file);
        QVERIFY(image.ok());
        QCOMPARE(image->size(), QSize(4096, 4096));
        const TestPictures::Difference d =
            TestPictures::difference(TestPictures::cells(*image, QRectF(image->rect()), QSize(10, 10)), reference.image());
        QVERIFY2(d.most <= 2, qPrintable(QString::number(d.most)));
    }

    void sizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("need");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("the whole when nothing is asked") << QSize(800, 600) << QSize() << false << QSize(800, 600);
        QTest::newRow("never larger than the picture") << QSize(800, 600) << QSize(4000, 100) << false << QSize(800, 600);
        QTest::newRow("covering a box of another shape") << QSize(800, 600) << QSize(100, 100) << false << QSize(134, 100);
        QTest::newRow("fitting in a box") << QSize(800, 600) << QSize(100, 100) << true << QSize(100, 75);
        QTest::newRow("a 48 megapixel photo within the cap") << QSize(8000, 6000) << QSize() << false << QSize(4729, 3547);
        QTest::newRow("12000 x 8000 within the cap") << QSize(12000, 8000) << QSize(12000, 8000) << false << QSize(5016, 3344);
        QTest::newRow("a strip of a million keeps its boxes within reach")
            << QSize(1000000, 10) << QSize(1, 1) << true << QSize(245, 1);
    }
    void sizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, need);
        QFETCH(bool, fit);
        QFETCH(QSize, decoded);
        PictureReader::Header header;
        header.stored = header.shown = picture;
        const QSize size = PictureReader::decodedSize(header, need, fit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
        QCOMPARE(size, decoded);
        QVERIFY(qint64(size.width()) * size.height() <= PictureReader::kMostPixels);
    }

    void damagedIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QImage picture(3000, 2000, QImage::Format_RGB32);
        picture.fill(QColor(30, 120, 200));
        QVERIFY(picture.save(path("whole.png")));
        QVERIFY(picture.save(path("whole.jpg"), "JPEG", 90));
        const QByteArray png = bytesOf(path("whole.png"));
        const QByteArray jpeg = bytesOf(path("whole.jpg"));
        const qsizetype idat = png.indexOf("IDAT");
        QVERIFY(idat > 0);
        QByteArray damagedRow = png;
        damagedRow[idat + 40] = char(damagedRow[idat + 40] ^ 0x5A);
        QVERIFY(writeBytes(path("cut in its rows.png"), png.left(idat + 60)));
        QVERIFY(writeBytes(path("a damaged row.png"), damagedRow));
        QVERIFY(writeBytes(path("without its end.png"), png.left(png.size() - 12)));
        QVERIFY(writeBytes(path("cut in its header.jpg"), jpeg.left(120)));
        QVERIFY(writeBytes(path("text named as a picture.png"), "just some text"));
        QVERIFY(writeBytes(path("empty.png"), {}));
        QVERIFY(writeBytes(path("a format without a reader.heic"), QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)));
        QVERIFY(TestPictures::write(path("large.png"), 6000, 4000, true));
        const QByteArray large = bytesOf(path("large.png"));
        QVERIFY(writeBytes(path("larger than Qt holds, cut short.png"), large.left(large.size() / 2)));
        for (const char *name : {"cut in its rows.png", "a damaged row.png", "without its end.png", "cut in its header.jpg",
                                 "text named as a picture.png", "empty.png", "a format without a reader.heic",
                                 "larger than Qt holds, cut short.png"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void damagedIsRefused()
    {
        QFETCH(QString, name);
        const QString file = path(name);
        QVERIFY(!PictureReader::decodes(file));
        QVERIFY(!PictureReader::decode(file).ok());
        QVERIFY(!PictureReader::decode(file, QSize(100, 100)).ok());
    }

    // From a device, the format named, and the device left where it was.
    void fromADevice()
    {
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QVERIFY(ramps(64, 48, false).save(&out, "PNG"));
        bytes.prepend("xy");
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        in.seek(2);
        const Result<QImage> image = PictureReader::decode(&in, QSize(32, 24), Qt::KeepAspectRatio, "png");
        QVERIFY(image.ok());
        QCOMPARE(image->size(), QSize(32, 24));
        QCOMPARE(in.pos(), qint64(2));
    }
};

QTEST_GUILESS_MAIN(TestPictureReader)
#include "tst_picturereader.moc"
