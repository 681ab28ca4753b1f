#include "PngWriter.h"

#include <QImage>
#include <QtConcurrentMap>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// zlib's last level without lazy matching: half the work of its default, which Qt's
// writer uses, for a fifth more bytes on a label.
constexpr int kLevel = 3;
constexpr int kMemLevel = 8;
// About a mebibyte of rows a band: the dictionary each band starts afresh costs next to
// nothing, and a label's picture still gives several threads their share.
constexpr qsizetype kBandBytes = qsizetype(1) << 20;
constexpr uchar kFilterUp = 2;

struct Band {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    qsizetype filteredSize = 0;
    uLong adler = 0;
    QByteArray deflated;
    bool ok = false;
};

void appendBig32(QByteArray &out, quint32 value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray &out, const char *type, const char *data, qsizetype size)
{
    appendBig32(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    appendBig32(out, quint32(crc32_z(0, reinterpret_cast<const Bytef *>(out.constData() + start), size + 4)));
}

// Filters the band's rows against the rows above them (the band's first against the last
// of the band before) and deflates them as one piece of the whole stream: only the last
// band closes it, the others end on a byte so that the next one follows straight on.
void deflateBand(const QImage &source, QImage::Format format, qsizetype rowBytes, Band &band)
{
    const int from = std::max(0, band.firstRow - 1);
    const int count = band.firstRow + band.rows - from;
    const QImage view(source.constScanLine(from), source.width(), count, source.bytesPerLine(), source.format());
    const QImage rows = view.convertToFormat(format);
    if (rows.isNull())
        return;
    std::vector<uchar> filtered(size_t(band.rows) * size_t(rowBytes + 1));
    for (int r = 0; r < band.rows; ++r) {
        const int y = band.firstRow - from + r;
        const uchar *line = rows.constScanLine(y);
        uchar *out = filtered.data() + size_t(r) * size_t(rowBytes + 1);
        out[0] = kFilterUp;
        if (y == 0) {
            std::memcpy(out + 1, line, size_t(rowBytes));
            continue;
        }
        const uchar *above = rows.constScanLine(y - 1);
        for (qsizetype i = 0; i < rowBytes; ++i)
            out[1 + i] = uchar(line[i] - above[i]);
    }
    band.filteredSize = qsizetype(filtered.size());
    band.adler = adler32_z(1, filtered.data(), filtered.size());

    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return;
    band.deflated.resize(qsizetype(deflateBound(&stream, uLong(filtered.size()))) + 64);
    stream.next_in = filtered.data();
    stream.avail_in = uInt(filtered.size());
    const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const qsizetype written = qsizetype(stream.total_out);
        stream.next_out = reinterpret_cast<Bytef *>(band.deflated.data()) + written;
        stream.avail_out = uInt(band.deflated.size() - written);
        const int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR)
            break;
        const bool done = band.last ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0;
        if (done) {
            band.deflated.resize(qsizetype(stream.total_out));
            band.ok = true;
            break;
        }
        if (stream.avail_out == 0)
            band.deflated.resize(band.deflated.size() * 2);
    }
    deflateEnd(&stream);
}

} // namespace

QByteArray PngWriter::encode(const QImage &image)
{
    if (image.isNull())
        return {};
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    // Bands are read through views of their rows, which carry no colour table.
    const QImage source = image.colorCount() > 0
        ? image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32)
        : image;
    const qsizetype rowBytes = qsizetype(image.width()) * (alpha ? 4 : 3);
    const int bandRows = int(std::clamp<qsizetype>(kBandBytes / (rowBytes + 1), 1, image.height()));
    std::vector<Band> bands;
    for (int y = 0; y < image.height(); y += bandRows) {
        Band band;
        band.firstRow = y;
        band.rows = std::min(bandRows, image.height() - y);
        bands.push_back(std::move(band));
    }
    bands.back().last = true;
    QtConcurrent::blockingMap(bands, [&](Band &band) { deflateBand(source, format, rowBytes, band); });

    QByteArray stream;
    stream.append(char(0x78));
    stream.append(char(0x9c));
    uLong adler = 1;
    for (const Band &band : bands) {
        if (!band.ok)
            return {};
        stream.append(band.deflated);
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredSize));
    }
    appendBig32(stream, quint32(adler));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    appendBig32(header, quint32(image.width()));
    appendBig32(header, quint32(image.height()));
    const char depthAndKind[5] = {8, char(alpha ? 6 : 2), 0, 0, 0};
    header.append(depthAndKind, 5);
    appendChunk(out, "IHDR", header.constData(), header.size());
    if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
        QByteArray resolution;
        appendBig32(resolution, quint32(std::max(0, image.dotsPerMeterX())));
        appendBig32(resolution, quint32(std::max(0, image.dotsPerMeterY())));
        resolution.append(char(1));
        appendChunk(out, "pHYs", resolution.constData(), resolution.size());
    }
    for (qsizetype at = 0; at < stream.size(); at += kBandBytes)
        appendChunk(out, "IDAT", stream.constData() + at, std::min(kBandBytes, stream.size() - at));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}
