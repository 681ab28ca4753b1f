#include "DriverStreams.h"

#include "PrintFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <map>

namespace {

// Bounds of what a stream may make: no label printer feeds 2 m nor has a 200 mm head.
constexpr int kMostLines = 30000;
constexpr int kMostDots = 8192;

// A label's lines of dots, set bits burned, as a picture.
QImage toImage(const std::vector<QByteArray> &lines, int widthDots, bool mirrored)
{
    const int height = int(std::min<size_t>(lines.size(), kMostLines));
    QImage image(std::max(1, widthDots), std::max(1, height), QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < height; ++y) {
        const QByteArray &line = lines[size_t(y)];
        uchar *out = image.scanLine(y);
        for (int x = 0; x < widthDots && x / 8 < line.size(); ++x)
            if ((uchar(line[x / 8]) >> (7 - x % 8)) & 1)
                out[mirrored ? widthDots - 1 - x : x] = 0;
    }
    return image;
}

// TIFF PackBits, as the Brother raster lines come.
QByteArray unpackBits(const QByteArray &packed, int most)
{
    QByteArray out;
    for (qsizetype i = 0; i < packed.size() && out.size() < most;) {
        const int n = qint8(packed[i++]);
        if (n >= 0) {
            out += packed.mid(i, n + 1);
            i += n + 1;
        } else if (n != -128 && i < packed.size()) {
            out += QByteArray(1 - n, packed[i++]);
        }
    }
    return out.left(most);
}

// DYMO LabelWriter: ESC D bytes a line, ESC B dots skipped at its start (in bytes), SYN a
// line as it is, ETB a line in runs (bit 7 the colour, the rest the count less one), ESC f
// lines fed blank, ESC L the label's length in lines, ESC E or ESC G the end of a label. The
// head of the LabelWriter 450 has 672 dots.
std::vector<DriverStreams::Burned> labelWriter(const QByteArray &d, int dpi, int headDots)
{
    std::vector<DriverStreams::Burned> labels;
    std::vector<QByteArray> lines;
    // Each line leaves out its blank ends: the label is as wide as the head.
    int perLine = 0, skip = 0, length = 0, widest = headDots / 8;
    const auto end = [&] {
        if (lines.empty() && length == 0)
            return;
        while (int(lines.size()) < length)
            lines.emplace_back();
        labels.push_back({toImage(lines, widest * 8, false), dpi});
        lines.clear();
        length = 0;
    };
    const auto line = [&](QByteArray bytes) {
        bytes.prepend(QByteArray(skip, '\0'));
        widest = std::max(widest, int(bytes.size()));
        lines.push_back(bytes);
    };
    for (qsizetype i = 0; i < d.size() && int(lines.size()) < kMostLines;) {
        const uchar c = uchar(d[i]);
        if (c == 0x16) {
            line(d.mid(i + 1, perLine));
            i += 1 + perLine;
        } else if (c == 0x17) {
            ++i;
            int dots = 0;
            QByteArray bytes(perLine, '\0');
            while (dots < perLine * 8 && i < d.size()) {
                const uchar run = uchar(d[i++]);
                for (int k = 0; k <= (run & 0x7f) && dots < perLine * 8; ++k, ++dots)
                    if (run & 0x80)
                        bytes[dots / 8] = char(uchar(bytes[dots / 8]) | (0x80 >> (dots % 8)));
            }
            line(bytes);
        } else if (c == 0x1b && i + 1 < d.size()) {
            const char command = d[i + 1];
            i += 2;
            switch (command) {
            case 'D':
                if (i < d.size())
                    perLine = std::min(kMostDots / 8, int(uchar(d[i])));
                ++i;
                break;
            case 'B':
                if (i < d.size())
                    skip = std::min(kMostDots / 8, int(uchar(d[i])));
                ++i;
                break;
            case 'L':
                if (i + 1 < d.size())
                    length = std::min(kMostLines, (uchar(d[i]) << 8) | uchar(d[i + 1]));
                i += 2;
                break;
            case 'f':
                if (i + 1 < d.size())
                    for (int k = 0; k < uchar(d[i + 1]); ++k)
                        lines.emplace_back();
                i += 2;
                break;
            case 'Q': i += 2; break;
            case 'E':
            case 'G': end(); break;
            case '\x1b': --i; break; // the run of ESCs that resynchronises the printer
            default: break;          // one-byte settings: density, speed, mode
            }
        } else {
            ++i;
        }
    }
    end();
    return labels;
}

// Brother P-touch and QL raster: leading NULs, ESC @, ESC i settings (ESC i z with ten bytes
// of media information), M the compression, G (PackBits, two bytes of length) or g (QL,
// a zero and one byte of length) a line across the head, Z a blank line, FF or SUB the end
// of a page. The head's first dot prints at the page's right edge, so lines are mirrored.
std::vector<DriverStreams::Burned> brother(const QByteArray &d, int dpi)
{
    std::vector<DriverStreams::Burned> labels;
    std::vector<QByteArray> lines;
    int widest = 0;
    bool packed = false;
    const auto end = [&] {
        if (!lines.empty())
            labels.push_back({toImage(lines, widest * 8, true), dpi});
        lines.clear();
    };
    for (qsizetype i = 0; i < d.size() && int(lines.size()) < kMostLines;) {
        const uchar c = uchar(d[i]);
        if (c == 0x00) {
            ++i;
        } else if (c == 0x1b && i + 1 < d.size()) {
            if (d[i + 1] == '@') {
                i += 2;
            } else if (d[i + 1] == 'i' && i + 2 < d.size()) {
                const char command = d[i + 2];
                i += 3;
                i += command == 'z' ? 10 : command == 'd' ? 2 : command == 'S' ? 0 : 1;
            } else {
                i += 2;
            }
        } else if (c == 'M' && i + 1 < d.size()) {
            packed = d[i + 1] == 0x02;
            i += 2;
        } else if (c == 'G' && i + 2 < d.size()) {
            const int n = uchar(d[i + 1]) | (uchar(d[i + 2]) << 8);
            const QByteArray data = d.mid(i + 3, n);
            const QByteArray bytes = packed ? unpackBits(data, kMostDots / 8) : data;
            widest = std::max(widest, int(bytes.size()));
            lines.push_back(bytes);
            i += 3 + n;
        } else if (c == 'g' && i + 2 < d.size()) {
            const int n = uchar(d[i + 2]);
            const QByteArray data = d.mid(i + 3, n);
            const QByteArray bytes = packed ? unpackBits(data, kMostDots / 8) : data;
            widest = std::max(widest, int(bytes.size()));
            lines.push_back(bytes);
            i += 3 + n;
        } else if (c == 'Z') {
            lines.emplace_back();
            ++i;
        } else if (c == 0x0c || c == 0x1a) {
            end();
            ++i;
        } else {
            break;
        }
    }
    end();
    return labels;
}

// ZPL as CUPS' label driver writes it: ~DG downloads the label's graphic (total bytes, bytes
// a row, then hex with ZPL's compression: G to Y repeat the next digit 1 to 19 times, g to z
// 20 to 400 times, a comma ends the row in zeros, an exclamation mark in ones, a colon
// repeats the row before), ^PO I prints it turned half a turn.
std::vector<DriverStreams::Burned> zpl(const QByteArray &d, int dpi)
{
    std::vector<DriverStreams::Burned> labels;
    static const QRegularExpression download(QStringLiteral("~DG[^,]*,(\\d+),(\\d+),"));
    QRegularExpressionMatchIterator it = download.globalMatch(QString::fromLatin1(d));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int total = m.captured(1).toInt(), perRow = m.captured(2).toInt();
        if (perRow <= 0 || perRow > kMostDots / 8 || total <= 0)
            break;
        const int rows = std::min(kMostLines, total / perRow);
        std::vector<QByteArray> lines;
        QByteArray row;
        QByteArray nibbles;
        int repeat = 0;
        const auto close = [&](char fill) {
            while (nibbles.size() < perRow * 2)
                nibbles += fill;
            row = QByteArray::fromHex(nibbles);
            lines.push_back(row);
            nibbles.clear();
        };
        for (qsizetype i = m.capturedEnd(); i < d.size() && int(lines.size()) < rows; ++i) {
            const char c = d[i];
            if (c >= 'G' && c <= 'Y') {
                repeat += c - 'F';
            } else if (c >= 'g' && c <= 'z') {
                repeat += (c - 'f') * 20;
            } else if (std::isxdigit(uchar(c))) {
                nibbles += QByteArray(std::max(1, repeat), c);
                repeat = 0;
                if (nibbles.size() >= perRow * 2) {
                    nibbles.truncate(perRow * 2);
                    close('0');
                }
            } else if (c == ',') {
                close('0');
            } else if (c == '!') {
                close('F');
            } else if (c == ':') {
                lines.push_back(row);
            } else if (c == '^' || c == '~') {
                break;
            }
        }
        QImage image = toImage(lines, perRow * 8, false);
        // The print orientation of the label format that prints the graphic.
        const qsizetype format = d.indexOf("^XA", m.capturedEnd());
        const qsizetype next = d.indexOf("^XZ", format);
        if (format >= 0 && d.mid(format, next - format).contains("^POI"))
            image = image.transformed(QTransform().rotate(180));
        labels.push_back({image, dpi});
    }
    return labels;
}

} // namespace

QByteArray DriverStreams::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString DriverStreams::ppdOf(const QString &key, const QString &folder)
{
    const std::map<QString, std::pair<QString, QString>> drivers = {
        {QStringLiteral("lw450"), {QStringLiteral("/usr/lib/cups/driver/dymo"), QStringLiteral("dymo:0/cups/model/lw450.ppd")}},
        {QStringLiteral("pt-p700"),
         {QStringLiteral("/usr/lib/cups/driver/ptouch"), QStringLiteral("ptouch:0/ppd/ptouch-driver/Brother-PT-P700-ptouch-pt.ppd")}},
        {QStringLiteral("pt-p900w"),
         {QStringLiteral("/usr/lib/cups/driver/ptouch"), QStringLiteral("ptouch:0/ppd/ptouch-driver/Brother-PT-P900W-ptouch-pt.ppd")}},
        {QStringLiteral("pt-p300bt"),
         {QStringLiteral("/usr/lib/cups/driver/ptouch"), QStringLiteral("ptouch:0/ppd/ptouch-driver/Brother-PT-P300BT-ptouch-pt.ppd")}},
        {QStringLiteral("ql570"),
         {QStringLiteral("/usr/lib/cups/driver/ptouch"), QStringLiteral("ptouch:0/ppd/ptouch-driver/Brother-QL-570-ptouch-ql.ppd")}},
    };
    QString path;
    bool ok = false;
    if (key == QStringLiteral("zebra")) {
        const QString out = folder + QStringLiteral("/zebra-drivers");
        PrintFixture::run(QStringLiteral("ppdc"), {QStringLiteral("-d"), out, QStringLiteral("/usr/share/cups/drv/sample.drv")}, &ok);
        path = out + QStringLiteral("/zebra.ppd");
        ok = ok && QFile::exists(path);
    } else if (auto it = drivers.find(key); it != drivers.end()) {
        const QString ppd = PrintFixture::run(it->second.first, {QStringLiteral("cat"), it->second.second}, &ok);
        path = folder + QLatin1Char('/') + key + QStringLiteral(".ppd");
        QFile file(path);
        ok = ok && ppd.contains(QStringLiteral("*PPD-Adobe")) && file.open(QIODevice::WriteOnly) &&
             file.write(ppd.toUtf8()) > 0;
    }
    return ok ? path : QString();
}

std::vector<DriverStreams::RasterPage> DriverStreams::readRaster(const QByteArray &data)
{
    // The raster formats a PPD's filters read: version 1 and 3 uncompressed, version 2 in
    // runs of repeated lines and pixels; 1 or 8 bits a colour, luminance, RGB or black.
    constexpr int kHeader = 1796;
    std::vector<RasterPage> pages;
    if (data.size() < 4)
        return pages;
    const QByteArray sync = data.left(4);
    const bool big = sync == "RaSt" || sync == "RaS2" || sync == "RaS3";
    const bool little = sync == "tSaR" || sync == "2SaR" || sync == "3SaR";
    if (!big && !little)
        return pages;
    const bool runs = sync == "RaS2" || sync == "2SaR";
    qsizetype at = 4;
    const auto word = [&](qsizetype header, int offset) {
        const uchar *p = reinterpret_cast<const uchar *>(data.constData() + header + offset);
        return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    while (at + kHeader <= data.size()) {
        const qsizetype header = at;
        at += kHeader;
        RasterPage page;
        page.dpi = int(word(header, 276));
        const int width = int(word(header, 372)), height = int(word(header, 376));
        const int bitsPerColor = int(word(header, 384)), bitsPerPixel = int(word(header, 388));
        const int bytesPerLine = int(word(header, 392)), space = int(word(header, 400));
        if (width <= 0 || height <= 0 || bytesPerLine <= 0 || width > kMostDots || height > kMostLines)
            break;
        // Black (K) marks ink with set bits; luminance and RGB with dark values.
        const bool inkIsSet = space == 3;
        const int unit = std::max(1, bitsPerPixel / 8);
        std::vector<QByteArray> lines;
        while (int(lines.size()) < height && at < data.size()) {
            if (!runs) {
                lines.push_back(data.mid(at, bytesPerLine));
                at += bytesPerLine;
                continue;
            }
            const int repeat = uchar(data[at++]) + 1;
            QByteArray line;
            while (line.size() < bytesPerLine && at < data.size()) {
                const int n = uchar(data[at++]);
                if (n < 128) {
                    const QByteArray pixel = data.mid(at, unit);
                    at += unit;
                    for (int i = 0; i <= n; ++i)
                        line += pixel;
                } else {
                    const int count = (257 - n) * unit;
                    line += data.mid(at, count);
                    at += count;
                }
            }
            line.truncate(bytesPerLine);
            for (int i = 0; i < repeat && int(lines.size()) < height; ++i)
                lines.push_back(line);
        }
        if (lines.empty())
            break;
        page.image = QImage(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            const QByteArray &line = lines[size_t(std::min<qsizetype>(y, qsizetype(lines.size()) - 1))];
            uchar *out = page.image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                bool ink = false;
                if (bitsPerColor == 1 && bitsPerPixel == 1) {
                    const bool set = x / 8 < line.size() && ((uchar(line.at(x / 8)) >> (7 - x % 8)) & 1);
                    ink = set == inkIsSet;
                } else {
                    const uchar v = x * unit < line.size() ? uchar(line.at(x * unit)) : (inkIsSet ? 0 : 255);
                    ink = inkIsSet ? v >= 128 : v < 128;
                }
                out[x] = ink ? 0 : 255;
            }
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<DriverStreams::Burned> DriverStreams::burned(const QString &key, const QByteArray &stream)
{
    if (key == QStringLiteral("lw450"))
        return labelWriter(stream, 300, 672);
    if (key == QStringLiteral("pt-p700") || key == QStringLiteral("pt-p300bt"))
        return brother(stream, 180);
    if (key == QStringLiteral("pt-p900w"))
        return brother(stream, 360);
    if (key == QStringLiteral("ql570"))
        return brother(stream, 300);
    if (key == QStringLiteral("zebra"))
        return zpl(stream, 203);
    return {};
}
