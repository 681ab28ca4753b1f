#include "PicturePdfWriter.h"

#include <QIODevice>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCatalog = 1;
constexpr int kPageTree = 2;
constexpr int kInfo = 3;
// Pictures kept for pages that repeat them: a row's copies and the cached first row.
constexpr size_t kRecentPictures = 4;

QByteArray deflate(const QByteArray &raw)
{
    // The fastest level: label pictures are mostly long white runs, which it packs well.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), Z_BEST_SPEED)
        != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

QByteArray number(double v) { return QByteArray::number(v, 'f', 4); }

// Sizes are written a hair short rather than long: a page or picture rounded up past the
// label's dots is drawn one pixel wider at the printer's resolution, and the picture's dots
// are then resampled unevenly, which greys one-dot bars.
QByteArray size(double v) { return number(std::floor(v * 1e4 + 1e-7) / 1e4); }

// A PDF text string in UTF-16 with its byte order mark, so every set name survives.
QByteArray pdfText(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

} // namespace

namespace {

QImage rgb32(const QImage &source)
{
    return source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
}

// qGray's weights times 32: a pixel is white from grey 128 on.
constexpr int kRedWeight = 11;
constexpr int kGreenWeight = 16;
constexpr int kBlueWeight = 5;
constexpr int kWhiteFrom = 128 * 32;

inline unsigned whiteBit(QRgb p)
{
    return unsigned(qRed(p) * kRedWeight + qGreen(p) * kGreenWeight + qBlue(p) * kBlueWeight >= kWhiteFrom);
}

// Up to 8 pixels as one byte, the first in the highest bit, the missing ones white.
inline uchar packByte(const QRgb *line, int count)
{
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 1) | (i < count ? whiteBit(line[i]) : 1u);
    return uchar(bits);
}

#if defined(__SSE2__)
// For 4 pixels, all ones in the 32-bit lanes of the black ones, the last pixel in the
// lowest lane. Each pixel's 16-bit halves hold blue and green, red and alpha.
inline __m128i blackLanesReversed(__m128i pixels)
{
    const __m128i lowBytes = _mm_and_si128(pixels, _mm_set1_epi32(0x00FF00FF));
    const __m128i highBytes = _mm_srli_epi16(pixels, 8);
    const __m128i sums = _mm_add_epi32(_mm_madd_epi16(lowBytes, _mm_set1_epi32((kRedWeight << 16) | kBlueWeight)),
                                       _mm_madd_epi16(highBytes, _mm_set1_epi32(kGreenWeight)));
    return _mm_shuffle_epi32(_mm_cmplt_epi32(sums, _mm_set1_epi32(kWhiteFrom)), _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

// One scan line as a 1-bit row: 1 for white, the first pixel in the highest bit, the
// last byte padded with white.
void packRow(const QRgb *line, int width, uchar *row)
{
    int x = 0;
#if defined(__SSE2__)
    // 16 pixels give two bytes; a run of white, the most of a label, is seen at once.
    const __m128i white = _mm_set1_epi32(-1);
    for (; x + 16 <= width; x += 16, row += 2) {
        const auto *at = reinterpret_cast<const __m128i *>(line + x);
        const __m128i p0 = _mm_loadu_si128(at), p1 = _mm_loadu_si128(at + 1);
        const __m128i p2 = _mm_loadu_si128(at + 2), p3 = _mm_loadu_si128(at + 3);
        const __m128i all = _mm_and_si128(_mm_and_si128(p0, p1), _mm_and_si128(p2, p3));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(all, white)) == 0xFFFF) {
            row[0] = row[1] = 0xFF;
            continue;
        }
        // Bytes 7 … 0 hold pixels 0 … 7, bytes 15 … 8 pixels 8 … 15.
        const __m128i first = _mm_packs_epi32(blackLanesReversed(p1), blackLanesReversed(p0));
        const __m128i second = _mm_packs_epi32(blackLanesReversed(p3), blackLanesReversed(p2));
        const unsigned black = unsigned(_mm_movemask_epi8(_mm_packs_epi16(first, second)));
        row[0] = uchar(~black);
        row[1] = uchar(~black >> 8);
    }
#endif
    for (; x < width; x += 8)
        *row++ = packByte(line + x, std::min(8, width - x));
}

} // namespace

EncodedPicture EncodedPicture::encode(const QImage &source)
{
    const QImage image = rgb32(source);
    EncodedPicture out;
    out.width = image.width();
    out.height = image.height();
    bool blackAndWhite = true;
    bool neutral = true;
    for (int y = 0; y < out.height && neutral; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < out.width; ++x) {
            const QRgb p = line[x] & 0xFFFFFF;
            if (p == 0 || p == 0xFFFFFF)
                continue;
            blackAndWhite = false;
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                neutral = false;
                break;
            }
        }
    }
    if (blackAndWhite)
        return encodeBlackAndWhite(image);
    QByteArray raw;
    if (neutral) {
        raw.resize(qsizetype(out.width) * out.height);
        auto *to = reinterpret_cast<uchar *>(raw.data());
        for (int y = 0; y < out.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < out.width; ++x)
                *to++ = uchar(qRed(line[x]));
        }
    } else {
        out.components = 3;
        raw.resize(qsizetype(out.width) * out.height * 3);
        auto *to = reinterpret_cast<uchar *>(raw.data());
        for (int y = 0; y < out.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < out.width; ++x) {
                *to++ = uchar(qRed(line[x]));
                *to++ = uchar(qGreen(line[x]));
                *to++ = uchar(qBlue(line[x]));
            }
        }
    }
    out.deflated = deflate(raw);
    return out;
}

EncodedPicture EncodedPicture::encodeBlackAndWhite(const QImage &source)
{
    const QImage image = rgb32(source);
    EncodedPicture out;
    out.width = image.width();
    out.height = image.height();
    // DeviceGray at 1 bit: 0 is black, 1 white, rows padded to whole bytes.
    out.bitsPerComponent = 1;
    const qsizetype rowBytes = (out.width + 7) / 8;
    QByteArray raw(rowBytes * out.height, Qt::Uninitialized);
    auto *row = reinterpret_cast<uchar *>(raw.data());
    const auto *line = reinterpret_cast<const QRgb *>(image.constBits());
    const qsizetype pixelsPerLine = image.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (int y = 0; y < out.height; ++y, row += rowBytes, line += pixelsPerLine)
        packRow(line, out.width, row);
    out.deflated = deflate(raw);
    return out;
}

void RisingNumbers::push(qint64 value)
{
    auto rise = quint64(value - _last);
    for (; rise >= 0x80; rise >>= 7)
        _digits.push_back(std::uint8_t(rise | 0x80));
    _digits.push_back(std::uint8_t(rise));
    _last = value;
    ++_count;
}

PicturePdfWriter::PicturePdfWriter(QIODevice *device, const QString &title) : _device(device)
{
    // The binary comment marks the file as binary for programs that guess.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    _firstObjects[kCatalog - 1] = _offset;
    write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    _firstObjects[kInfo - 1] = _offset;
    QByteArray info = "3 0 obj\n<< /Producer " + pdfText(QStringLiteral("Vellomar+")) + " /Creator " +
                      pdfText(QStringLiteral("Vellomar+"));
    if (!title.isEmpty())
        info += " /Title " + pdfText(title);
    write(info + " >>\nendobj\n");
}

PicturePdfWriter::~PicturePdfWriter() { finish(); }

int PicturePdfWriter::newObject()
{
    _laterObjects.push(_offset);
    return objectCount();
}

void PicturePdfWriter::write(const QByteArray &bytes)
{
    if (!_ok)
        return;
    if (_device->write(bytes) != bytes.size()) {
        _ok = false;
        return;
    }
    _offset += bytes.size();
}

int PicturePdfWriter::writeImage(const EncodedPicture &picture)
{
    const int object = newObject();
    write(QByteArray::number(object) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
          QByteArray::number(picture.width) + " /Height " + QByteArray::number(picture.height) + " /ColorSpace " +
          (picture.components == 3 ? "/DeviceRGB" : "/DeviceGray") + " /BitsPerComponent " +
          QByteArray::number(picture.bitsPerComponent) + " /Filter /FlateDecode /Length " +
          QByteArray::number(picture.deflated.size()) + " >>\nstream\n");
    write(picture.deflated);
    write("\nendstream\nendobj\n");
    return object;
}

void PicturePdfWriter::addPage(const QSizeF &pageSize, const QRectF &target,
                               const std::shared_ptr<const EncodedPicture> &picture)
{
    if (_finished)
        return;
    int image = 0;
    if (picture) {
        for (const auto &[kept, object] : _recent)
            if (kept == picture)
                image = object;
        if (!image) {
            image = writeImage(*picture);
            _recent.emplace_back(picture, image);
            if (_recent.size() > kRecentPictures)
                _recent.pop_front();
        }
    }
    // PDF space has its origin at the bottom left; the picture fills the unit square.
    QByteArray content;
    if (image)
        content = "q " + size(target.width()) + " 0 0 " + size(target.height()) + ' ' + number(target.left()) + ' ' +
                  number(pageSize.height() - target.bottom()) + " cm /P Do Q\n";
    const int contentObject = newObject();
    write(QByteArray::number(contentObject) + " 0 obj\n<< /Length " + QByteArray::number(content.size()) +
          " >>\nstream\n" + content + "\nendstream\nendobj\n");
    const int page = newObject();
    QByteArray resources = "<< >>";
    if (image)
        resources = "<< /XObject << /P " + QByteArray::number(image) + " 0 R >> >>";
    write(QByteArray::number(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
          size(pageSize.width()) + ' ' + size(pageSize.height()) + "] /Resources " + resources +
          " /Contents " + QByteArray::number(contentObject) + " 0 R >>\nendobj\n");
    _pages.push(page);
}

bool PicturePdfWriter::finish()
{
    if (_finished)
        return _ok;
    _finished = true;
    _recent.clear();
    _firstObjects[kPageTree - 1] = _offset;
    QByteArray tree = "2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(_pages.size()) + " /Kids [";
    qsizetype i = 0;
    _pages.forEach([&](qint64 page) {
        tree += QByteArray::number(page) + " 0 R";
        tree += (i++ % 16 == 15) ? '\n' : ' ';
        // Written as it grows: a long run's tree never sits whole in memory.
        if (tree.size() > (1 << 16)) {
            write(tree);
            tree.clear();
        }
    });
    write(tree + "] >>\nendobj\n");
    const qint64 xref = _offset;
    QByteArray table = "xref\n0 " + QByteArray::number(objectCount() + 1) + "\n0000000000 65535 f \n";
    const auto entry = [&](qint64 at) {
        table += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        if (table.size() > (1 << 16)) {
            write(table);
            table.clear();
        }
    };
    for (const qint64 at : _firstObjects)
        entry(at);
    _laterObjects.forEach(entry);
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(objectCount() + 1) +
          " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return _ok;
}
