// Our PNG writer against Qt's: libpng must read the same pixels and resolution from both,
// zlib must inflate our stream whole with its checksums, and file(1) must name the kind.
#include "ui/PngWriter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtEndian>
#include <QtTest>

#include <zlib.h>

namespace {

// A label as the thumbnail draws it: a rounded paper on a transparent ground, text and
// bars, an ellipse edge of every alpha and a half-transparent band.
QImage labelPicture(QSize size, QImage::Format format)
{
    QImage image(size, format);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(2, 2, -2, -2), 40, 40);
    p.setBrush(QColor(200, 30, 30, 120));
    p.drawEllipse(QRectF(size.width() * 0.1, size.height() * 0.3, size.width() * 0.5, size.height() * 0.4));
    for (int x = 20; x < size.width() - 20; x += 7)
        p.fillRect(QRectF(x, size.height() * 0.75, 3, size.height() * 0.2), Qt::black);
    p.setPen(Qt::darkBlue);
    QFont font;
    font.setPixelSize(std::max(8, size.height() / 10));
    p.setFont(font);
    p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, QStringLiteral("Vellomar 品名 0123"));
    p.fillRect(QRectF(0, 0, size.width(), size.height() * 0.1), QColor(0, 128, 0, 60));
    return image;
}

QImage noise(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    QRandomGenerator random(59);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate();
    }
    return image;
}

QImage palette()
{
    QImage image(90, 70, QImage::Format_Indexed8);
    image.setColorTable({qRgb(255, 255, 255), qRgb(10, 20, 30), qRgb(250, 0, 120)});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint((x / 3 + y / 5) % 3));
    return image;
}

QByteArray qtPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage decoded(const QByteArray &png)
{
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

struct Chunks {
    QList<QByteArray> types;
    QByteArray idat;
    QByteArray header;
    QString fault;
};

// Walks the chunks, checking each one's CRC.
Chunks chunksOf(const QByteArray &png)
{
    Chunks c;
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
        c.fault = QStringLiteral("no signature");
        return c;
    }
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (at + 12 + qsizetype(length) > png.size()) {
            c.fault = QStringLiteral("chunk runs past the end");
            return c;
        }
        const QByteArray typeAndData = png.mid(at + 4, 4 + qsizetype(length));
        const quint32 crc = qFromBigEndian<quint32>(png.constData() + at + 8 + length);
        if (crc != quint32(crc32(0, reinterpret_cast<const Bytef *>(typeAndData.constData()), uInt(typeAndData.size()))))
            c.fault = QStringLiteral("bad CRC in ") + QString::fromLatin1(typeAndData.left(4));
        c.types << typeAndData.left(4);
        if (c.types.last() == "IDAT")
            c.idat += typeAndData.mid(4);
        if (c.types.last() == "IHDR")
            c.header = typeAndData.mid(4);
        at += 12 + qsizetype(length);
    }
    if (at != png.size())
        c.fault = QStringLiteral("bytes after the last chunk");
    return c;
}

QString describe(const QByteArray &bytes)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("picture")));
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(bytes);
    f.close();
    QProcess file;
    file.start(QStringLiteral("file"), {QStringLiteral("-b"), f.fileName()});
    file.waitForFinished();
    return QString::fromUtf8(file.readAllStandardOutput()).trimmed();
}

} // namespace

class TstPngWriter : public QObject {
    Q_OBJECT

private slots:
    void samePixelsAsQt_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QString>("kind");
        QTest::newRow("thumbnail of a large label: many bands")
            << labelPicture(QSize(1600, 1200), QImage::Format_ARGB32_Premultiplied) << "RGBA";
        QTest::newRow("small label") << labelPicture(QSize(400, 240), QImage::Format_ARGB32_Premultiplied) << "RGBA";
        QTest::newRow("straight alpha") << labelPicture(QSize(301, 173), QImage::Format_ARGB32) << "RGBA";
        QTest::newRow("opaque: RGB") << labelPicture(QSize(640, 480), QImage::Format_RGB32) << "RGB";
        QTest::newRow("one pixel") << labelPicture(QSize(1, 1), QImage::Format_ARGB32_Premultiplied) << "RGBA";
        QTest::newRow("two columns over three bands, the last one short")
            << labelPicture(QSize(2, 300000), QImage::Format_ARGB32_Premultiplied) << "RGBA";
        QTest::newRow("rows wider than a band") << labelPicture(QSize(300000, 2), QImage::Format_RGB32) << "RGB";
        QTest::newRow("noise: nothing to pack") << noise(QSize(700, 700)) << "RGBA";
        QTest::newRow("palette") << palette() << "RGB";
        QImage dense = labelPicture(QSize(200, 100), QImage::Format_RGB32);
        dense.setDotsPerMeterX(11811);
        dense.setDotsPerMeterY(5906);
        QTest::newRow("300 by 150 dpi") << dense << "RGB";
    }
    void samePixelsAsQt()
    {
        QFETCH(QImage, image);
        QFETCH(QString, kind);
        const QByteArray ours = PngWriter::encode(image);
        QVERIFY(!ours.isEmpty());
        const QImage back = decoded(ours);
        const QImage qt = decoded(qtPng(image));
        QVERIFY(!back.isNull());
        QCOMPARE(back.size(), image.size());
        QCOMPARE(back.hasAlphaChannel(), qt.hasAlphaChannel());
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), qt.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(back.dotsPerMeterX(), image.dotsPerMeterX());
        QCOMPARE(back.dotsPerMeterY(), image.dotsPerMeterY());

        const Chunks chunks = chunksOf(ours);
        QVERIFY2(chunks.fault.isEmpty(), qPrintable(chunks.fault));
        QCOMPARE(chunks.types.first(), QByteArray("IHDR"));
        QCOMPARE(chunks.types.last(), QByteArray("IEND"));
        QVERIFY(chunks.types.contains("pHYs"));
        // zlib checks the stream's own checksum: every band must be in it, in order.
        const qsizetype rowBytes = qsizetype(image.width()) * (kind == QLatin1String("RGBA") ? 4 : 3) + 1;
        QByteArray rows(rowBytes * image.height() + 1, '\0');
        uLongf size = uLongf(rows.size());
        QCOMPARE(uncompress(reinterpret_cast<Bytef *>(rows.data()), &size,
                            reinterpret_cast<const Bytef *>(chunks.idat.constData()), uLong(chunks.idat.size())),
                 Z_OK);
        QCOMPARE(qsizetype(size), rowBytes * image.height());
        if (image.width() < 10000)
            QVERIFY2(describe(ours).contains(QStringLiteral("%1 x %2, 8-bit/color %3, non-interlaced")
                                                 .arg(image.width())
                                                 .arg(image.height())
                                                 .arg(kind)),
                     qPrintable(describe(ours)));
    }

    // The bands are cut by the picture, not by the threads there are.
    void bytesDoNotDependOnThreads()
    {
        const QImage image = labelPicture(QSize(1600, 1200), QImage::Format_ARGB32_Premultiplied);
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        const QByteArray one = PngWriter::encode(image);
        pool->setMaxThreadCount(8);
        const QByteArray eight = PngWriter::encode(image);
        pool->setMaxThreadCount(threads);
        QVERIFY(!one.isEmpty());
        QCOMPARE(one, eight);
    }

    void nullPictureGivesNothing() { QVERIFY(PngWriter::encode(QImage()).isEmpty()); }
};

QTEST_MAIN(TstPngWriter)
#include "tst_pngwriter.moc"
