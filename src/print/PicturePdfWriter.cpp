#include "PicturePdfWriter.h"

#include <QIODevice>

#include <zlib.h>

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

// A PDF text string in UTF-16 with its byte order mark, so every set name survives.
QByteArray pdfText(const QString &text)
{
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + '>';
}

} // namespace

EncodedPicture EncodedPicture::encode(const QImage &source)
{
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    EncodedPicture out;
    out.width = image.width();
    out.height = image.height();
    bool blackAndWhite = true;
    bool neutral = true;
    for (int y = 0; y < image.height() && neutral; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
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
    QByteArray raw;
    if (blackAndWhite) {
        // DeviceGray at 1 bit: 0 is black, 1 white, rows padded to whole bytes.
        out.bitsPerComponent = 1;
        const int rowBytes = (out.width + 7) / 8;
        raw.resize(qsizetype(rowBytes) * out.height);
        for (int y = 0; y < out.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            auto *row = reinterpret_cast<uchar *>(raw.data()) + qsizetype(y) * rowBytes;
            for (int byte = 0; byte < rowBytes; ++byte) {
                uchar bits = 0;
                const int x0 = byte * 8;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = x0 + bit;
                    const bool white = x >= out.width || (line[x] & 0xFFFFFF) != 0;
                    bits = uchar(bits << 1) | uchar(white ? 1 : 0);
                }
                row[byte] = bits;
            }
        }
    } else if (neutral) {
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

void PictureBits::binarise(QImage &image)
{
    if (image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qGray(line[x]) < 128 ? 0xFF000000 : 0xFFFFFFFF;
    }
}

PicturePdfWriter::PicturePdfWriter(QIODevice *device, const QString &title) : _device(device)
{
    _objects.assign(3, 0);
    // The binary comment marks the file as binary for programs that guess.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    _objects[kCatalog - 1] = _offset;
    write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    _objects[kInfo - 1] = _offset;
    QByteArray info = "3 0 obj\n<< /Producer " + pdfText(QStringLiteral("Vellomar+")) + " /Creator " +
                      pdfText(QStringLiteral("Vellomar+"));
    if (!title.isEmpty())
        info += " /Title " + pdfText(title);
    write(info + " >>\nendobj\n");
}

PicturePdfWriter::~PicturePdfWriter() { finish(); }

int PicturePdfWriter::newObject()
{
    _objects.push_back(_offset);
    return int(_objects.size());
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
        content = "q " + number(target.width()) + " 0 0 " + number(target.height()) + ' ' + number(target.left()) + ' ' +
                  number(pageSize.height() - target.bottom()) + " cm /P Do Q\n";
    const int contentObject = newObject();
    write(QByteArray::number(contentObject) + " 0 obj\n<< /Length " + QByteArray::number(content.size()) +
          " >>\nstream\n" + content + "\nendstream\nendobj\n");
    const int page = newObject();
    QByteArray resources = "<< >>";
    if (image)
        resources = "<< /XObject << /P " + QByteArray::number(image) + " 0 R >> >>";
    write(QByteArray::number(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
          number(pageSize.width()) + ' ' + number(pageSize.height()) + "] /Resources " + resources +
          " /Contents " + QByteArray::number(contentObject) + " 0 R >>\nendobj\n");
    _pages.push_back(page);
}

bool PicturePdfWriter::finish()
{
    if (_finished)
        return _ok;
    _finished = true;
    _recent.clear();
    _objects[kPageTree - 1] = _offset;
    QByteArray tree = "2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(qsizetype(_pages.size())) + " /Kids [";
    for (size_t i = 0; i < _pages.size(); ++i) {
        tree += QByteArray::number(_pages[i]) + " 0 R";
        tree += (i % 16 == 15) ? '\n' : ' ';
        // Written as it grows: a long run's tree never sits whole in memory.
        if (tree.size() > (1 << 16)) {
            write(tree);
            tree.clear();
        }
    }
    write(tree + "] >>\nendobj\n");
    const qint64 xref = _offset;
    QByteArray table = "xref\n0 " + QByteArray::number(qsizetype(_objects.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qint64 at : _objects) {
        table += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
        if (table.size() > (1 << 16)) {
            write(table);
            table.clear();
        }
    }
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(qsizetype(_objects.size()) + 1) +
          " /Root 1 0 R /Info 3 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n");
    return _ok;
}
