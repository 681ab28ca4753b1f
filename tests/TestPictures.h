#pragma once

// Pictures of any size for the tests, written and read back by netpbm, so that neither the
// file nor the reference it is compared with comes from the reader under test. Rows stream
// through the tools: no picture is held whole, whatever its size.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace TestPictures {

// A PNG of one colour, for tests that look for a picture's pixels on the screen.
inline QByteArray solidPng(QRgb colour, QSize size = QSize(48, 48))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

// The pattern: red rises to the right and green downwards over the whole picture, blue steps
// by quadrant, so that every turn and mirror of it differs, as does a swap of channels.
inline quint16 red(int x, int w) { return quint16(qint64(x) * 65535 / std::max(1, w - 1)); }
inline quint16 green(int y, int h) { return quint16(qint64(y) * 65535 / std::max(1, h - 1)); }
inline quint16 blue(int x, int y, int w, int h) { return quint16(4096 + 16384 * ((x >= w / 2) + 2 * (y >= h / 2))); }

// Writes a w x h picture of the pattern: a PNG (16 bits a channel when deep, interlaced when
// asked) or a JPEG of that quality, as the extension of path says.
inline bool write(const QString &path, int w, int h, bool deep = false, int quality = 90, bool interlaced = false)
{
    const bool png = path.endsWith(QLatin1String(".png"));
    QStringList arguments;
    if (!png)
        arguments << QStringLiteral("-quality=%1").arg(quality);
    else if (interlaced)
        arguments << QStringLiteral("-interlace");
    QProcess tool;
    tool.setStandardOutputFile(path);
    tool.start(png ? QStringLiteral("pnmtopng") : QStringLiteral("pnmtojpeg"), arguments);
    if (!tool.waitForStarted())
        return false;
    const int bytes = deep ? 2 : 1;
    tool.write(QStringLiteral("P6\n%1 %2\n%3\n").arg(w).arg(h).arg(deep ? 65535 : 255).toLatin1());
    QByteArray row(qsizetype(w) * 3 * bytes, '\0');
    auto *out = reinterpret_cast<uchar *>(row.data());
    const auto put = [&](qsizetype at, quint16 v) {
        if (deep) {
            out[at] = uchar(v >> 8);
            out[at + 1] = uchar(v);
        } else {
            out[at] = uchar((v + 128) / 257);
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const qsizetype at = qsizetype(x) * 3 * bytes;
            put(at, red(x, w));
            put(at + bytes, green(y, h));
            put(at + 2 * bytes, blue(x, y, w, h));
        }
        // Copied: the row is written over for the next one.
        tool.write(row.constData(), row.size());
        while (tool.bytesToWrite() > (qint64(1) << 22))
            tool.waitForBytesWritten(-1);
    }
    tool.closeWriteChannel();
    return tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// netpbm's own reading of a PNG or JPEG file, turned by pamflip's arguments when given, and
// averaged down to cells columns and rows (pamscale mixes whole pixels by their area): the
// reference a rendering is compared with. Started at once; reference() waits for it.
class Reference {
public:
    Reference(const QString &file, QSize cells, const QString &turn = {})
    {
        QString pipeline = file.endsWith(QLatin1String(".png")) ? QStringLiteral("pngtopam \"$1\"")
                                                                 : QStringLiteral("jpegtopnm \"$1\"");
        if (!turn.isEmpty())
            pipeline += QStringLiteral(" | pamflip ") + turn;
        pipeline += QStringLiteral(" | pamscale -width %1 -height %2 | pamdepth 255 | pamtopnm")
                        .arg(cells.width())
                        .arg(cells.height());
        _tool.start(QStringLiteral("sh"), {QStringLiteral("-c"), pipeline, QStringLiteral("sh"), file});
    }
    ~Reference()
    {
        if (_tool.state() != QProcess::NotRunning) {
            _tool.kill();
            _tool.waitForFinished(-1);
        }
    }
    QImage image()
    {
        if (_tool.state() != QProcess::NotRunning)
            _tool.waitForFinished(-1);
        if (_image.isNull() && _tool.exitStatus() == QProcess::NormalExit && _tool.exitCode() == 0)
            _image = QImage::fromData(_tool.readAllStandardOutput(), "PPM").convertToFormat(QImage::Format_RGB32);
        return _image;
    }

private:
    QProcess _tool;
    QImage _image;
};

// The area of a picture averaged down to cells columns and rows, each pixel weighed by how
// much of it lies in a cell: what pamscale does to a whole picture.
inline QImage cells(const QImage &source, const QRectF &area, QSize cells)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QImage out(cells, QImage::Format_RGB32);
    const double cw = area.width() / cells.width(), ch = area.height() / cells.height();
    for (int cy = 0; cy < cells.height(); ++cy)
        for (int cx = 0; cx < cells.width(); ++cx) {
            const QRectF cell(area.x() + cx * cw, area.y() + cy * ch, cw, ch);
            double sum[3] = {0, 0, 0}, weight = 0;
            for (int y = int(std::floor(cell.top())); y < int(std::ceil(cell.bottom())); ++y)
                for (int x = int(std::floor(cell.left())); x < int(std::ceil(cell.right())); ++x) {
                    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
                        continue;
                    const QRectF part = cell.intersected(QRectF(x, y, 1, 1));
                    const double a = part.width() * part.height();
                    const QRgb p = image.pixel(x, y);
                    sum[0] += a * qRed(p);
                    sum[1] += a * qGreen(p);
                    sum[2] += a * qBlue(p);
                    weight += a;
                }
            const auto mean = [&](int c) { return weight > 0 ? int(std::lround(sum[c] / weight)) : 0; };
            out.setPixel(cx, cy, qRgb(mean(0), mean(1), mean(2)));
        }
    return out;
}

// The largest difference of any channel of any pixel, and the mean one; grey compares the
// luminance only (a print in greys).
struct Difference {
    int most = 0;
    double mean = 0;
};
inline Difference difference(const QImage &a, const QImage &b, bool grey = false)
{
    Difference d;
    if (a.size() != b.size() || a.isNull())
        return {255, 255};
    qint64 total = 0, count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int pairs[3][2] = {{qRed(p), qRed(q)}, {qGreen(p), qGreen(q)}, {qBlue(p), qBlue(q)}};
            if (grey) {
                const int e = std::abs(qGray(p) - qGray(q));
                d.most = std::max(d.most, e);
                total += e;
                ++count;
                continue;
            }
            for (const auto &pair : pairs) {
                const int e = std::abs(pair[0] - pair[1]);
                d.most = std::max(d.most, e);
                total += e;
                ++count;
            }
        }
    d.mean = double(total) / double(std::max<qint64>(1, count));
    return d;
}

// A JPEG with an EXIF orientation (1 to 8) put in front of its other segments.
inline QByteArray withOrientation(const QByteArray &jpeg, int orientation)
{
    QByteArray tiff("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\0\0\0\0\0\0\0", 26);
    tiff[18] = char(orientation >> 8);
    tiff[19] = char(orientation);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(app1.size()) + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length);
    return jpeg.left(2) + segment + app1 + jpeg.mid(2);
}

} // namespace TestPictures
