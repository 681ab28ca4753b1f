#include "PictureReader.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

// After <cstdio>: jpeglib.h uses FILE and size_t without including their headers.
#include <jpeglib.h>
#include <png.h>

namespace {

// A decoded pixel stands for at most this many source pixels a side, so that the 8-bit sums
// of its box stay within 32 bits.
constexpr qint64 kMostBoxSide = 4096;
// The sums an interlaced PNG keeps at once. Its passes each run over the whole height, so it
// is read once per band of decoded rows that fits here.
constexpr qint64 kBandBytes = qint64(64) << 20;
constexpr qint64 kJpegChunk = 64 * 1024;

QSize upright(QSize size, QImageIOHandler::Transformations transformation)
{
    return (transformation & QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

// Turns a picture decoded as stored the way Qt's own readers do when they transform.
QImage turned(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(transformation & QImageIOHandler::TransformationMirror,
                                      transformation & QImageIOHandler::TransformationFlip);
    if (transformation & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

// Pictures are kept at 8 bits a channel: a 16-bit one would take twice the memory.
QImage eightBits(QImage image)
{
    if (image.depth() <= 32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Whether Qt's own reader decodes the whole picture at 8 bits a channel within its allocation limit.
bool qtReadsWhole(const PictureReader::Header &header, const QImageReader &reader)
{
    const QImage::Format format = reader.imageFormat();
    const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    if (depth > 32)
        return false;
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    return limit == 0 || qint64(header.stored.width()) * header.stored.height() * (depth > 0 ? depth : 32) / 8 <= limit;
}

// Averages the source pixels that fall into each decoded pixel (a box filter), over a band of
// decoded rows at a time: memory for those rows only, whatever the size of the source.
class BoxScaler {
public:
    BoxScaler(QSize source, QSize target, bool alpha)
        : _source(source), _target(target), _alpha(alpha),
          _image(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
          _column(size_t(source.width())), _perColumn(size_t(target.width())), _perRow(size_t(target.height()))
    {
        for (int x = 0; x < source.width(); ++x) {
            _column[size_t(x)] = int(qint64(x) * target.width() / source.width());
            ++_perColumn[size_t(_column[size_t(x)])];
        }
        for (int y = 0; y < source.height(); ++y)
            ++_perRow[size_t(rowOf(y))];
    }

    bool ok() const { return !_image.isNull(); }
    int rowOf(int y) const { return int(qint64(y) * _target.height() / _source.height()); }
    int rows() const { return _target.height(); }

    void startBand(int first, int rows)
    {
        _first = first;
        _rows = std::min(rows, _target.height() - first);
        _sums.assign(size_t(_rows) * size_t(_target.width()) * 4, 0);
    }
    bool inBand(int y) const
    {
        const int r = rowOf(y) - _first;
        return r >= 0 && r < _rows;
    }
    // count RGBA pixels of source row y, the first at column x0 and each step columns on.
    void add(int y, const uchar *rgba, int x0, int step, int count)
    {
        quint32 *row = _sums.data() + size_t(rowOf(y) - _first) * size_t(_target.width()) * 4;
        for (int i = 0, x = x0; i < count; ++i, x += step, rgba += 4) {
            quint32 *cell = row + size_t(_column[size_t(x)]) * 4;
            if (_alpha) {
                // Premultiplied, so that the colour of clear pixels bleeds into nothing.
                const uint a = rgba[3];
                cell[0] += (rgba[0] * a + 127) / 255;
                cell[1] += (rgba[1] * a + 127) / 255;
                cell[2] += (rgba[2] * a + 127) / 255;
                cell[3] += a;
            } else {
                cell[0] += rgba[0];
                cell[1] += rgba[1];
                cell[2] += rgba[2];
            }
        }
    }
    void finishBand()
    {
        const int width = _target.width();
        for (int r = 0; r < _rows; ++r) {
            const int y = _first + r;
            const quint32 *sums = _sums.data() + size_t(r) * size_t(width) * 4;
            auto *out = reinterpret_cast<QRgb *>(_image.scanLine(y));
            for (int x = 0; x < width; ++x, sums += 4) {
                const quint32 n = quint32(_perRow[size_t(y)]) * quint32(_perColumn[size_t(x)]);
                const auto mean = [n](quint32 sum) { return int((sum + n / 2) / n); };
                out[x] = _alpha ? qRgba(mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3]))
                                : qRgb(mean(sums[0]), mean(sums[1]), mean(sums[2]));
            }
        }
    }
    QImage take() { return std::move(_image); }

private:
    QSize _source;
    QSize _target;
    bool _alpha;
    QImage _image;
    std::vector<int> _column;    // the decoded column of each source column
    std::vector<int> _perColumn; // source columns of each decoded column
    std::vector<int> _perRow;    // source rows of each decoded row
    std::vector<quint32> _sums;
    int _first = 0;
    int _rows = 0;
};

// Source rows in order, one decoded row of sums at a time.
struct RowFeed {
    BoxScaler &scaler;
    int band = -1;
    void add(int y, const uchar *rgba, int width)
    {
        const int row = scaler.rowOf(y);
        if (row != band) {
            if (band >= 0)
                scaler.finishBand();
            scaler.startBand(row, 1);
            band = row;
        }
        scaler.add(y, rgba, 0, 1, width);
    }
    void finish()
    {
        if (band >= 0)
            scaler.finishBand();
    }
};

// ---- PNG, through libpng. The functions that libpng may leave by longjmp hold no C++ object
// of their own: everything with a destructor lives in the caller's run.

struct PngRun {
    QIODevice *device = nullptr;
    QSize target; // as stored
    int firstRow = 0;
    int bandRows = 0;
    std::optional<BoxScaler> scaler;
    std::vector<uchar> row;
    bool interlaced = false;
};

void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t length)
{
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->read(reinterpret_cast<char *>(data), qint64(length)) != qint64(length))
        png_error(png, "the picture ends early");
}

void addPngRows(png_structp png, PngRun &run, png_uint_32 width, png_uint_32 height)
{
    BoxScaler &scaler = *run.scaler;
    if (!run.interlaced) {
        RowFeed feed{scaler};
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, run.row.data(), nullptr);
            feed.add(int(y), run.row.data(), int(width));
        }
        feed.finish();
        return;
    }
    // Each pass holds every eighth, fourth or second pixel; it is taken where it lies.
    scaler.startBand(run.firstRow, run.bandRows);
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 rows = PNG_PASS_ROWS(height, pass);
        const png_uint_32 columns = PNG_PASS_COLS(width, pass);
        if (rows == 0 || columns == 0)
            continue; // libpng skips such a pass too
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, run.row.data(), nullptr);
            const int y = int(PNG_ROW_FROM_PASS_ROW(r, pass));
            if (scaler.inBand(y))
                scaler.add(y, run.row.data(), int(PNG_PASS_START_COL(pass)), int(PNG_PASS_COL_OFFSET(pass)),
                           int(columns));
        }
    }
    scaler.finishBand();
}

// One reading of the whole file, adding its rows (an interlaced picture's of one band).
bool readPngOnce(PngRun &run)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, run.device, pngRead);
    png_read_info(png, info);
    const png_byte colour = png_get_color_type(png, info);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Everything becomes 8-bit RGBA.
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colour & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (int(width) < run.target.width() || int(height) < run.target.height()
        || png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unexpected layout");
    run.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (run.interlaced && run.bandRows == 0)
        run.bandRows = int(std::max<qint64>(1, kBandBytes / (qint64(run.target.width()) * 16)));
    if (!run.scaler) {
        run.scaler.emplace(QSize(int(width), int(height)), run.target, alpha);
        if (!run.scaler->ok())
            png_error(png, "no memory for the picture");
    }
    run.row.resize(size_t(width) * 4);
    addPngRows(png, run, width, height);
    // As Qt's reader does: a file without its end is damaged.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::optional<QImage> readPng(QIODevice *device, qint64 start, QSize target)
{
    PngRun run;
    run.device = device;
    run.target = target;
    if (!device->seek(start) || !readPngOnce(run))
        return std::nullopt;
    // An interlaced picture was read for its first band; the others each take a reading.
    for (int first = run.bandRows; run.interlaced && first < target.height(); first += run.bandRows) {
        run.firstRow = first;
        if (!device->seek(start) || !readPngOnce(run))
            return std::nullopt;
    }
    return run.scaler->take();
}

// ---- JPEG, through libjpeg, with the same care about longjmp.

struct JpegRun {
    QIODevice *device = nullptr;
    QSize target; // as stored
    std::optional<BoxScaler> scaler;
    std::vector<uchar> row;
    std::vector<JOCTET> chunk;
};

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JpegSource {
    jpeg_source_mgr manager;
    JpegRun *run;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1); }
void jpegQuiet(j_common_ptr) {}
void jpegStart(j_decompress_ptr) {}
void jpegEnd(j_decompress_ptr) {}

boolean jpegFill(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<JpegSource *>(info->src);
    JpegRun &run = *source->run;
    qint64 n = run.device->read(reinterpret_cast<char *>(run.chunk.data()), qint64(run.chunk.size()));
    if (n <= 0) {
        // A file that ends early reads as ending there, as libjpeg's own readers do.
        run.chunk[0] = 0xFF;
        run.chunk[1] = JPEG_EOI;
        n = 2;
    }
    source->manager.next_input_byte = run.chunk.data();
    source->manager.bytes_in_buffer = size_t(n);
    return TRUE;
}

void jpegSkip(j_decompress_ptr info, long count)
{
    jpeg_source_mgr &manager = *info->src;
    while (count > long(manager.bytes_in_buffer)) {
        count -= long(manager.bytes_in_buffer);
        manager.fill_input_buffer(info);
    }
    if (count > 0) {
        manager.next_input_byte += count;
        manager.bytes_in_buffer -= size_t(count);
    }
}

// Adobe's CMYK pictures, as Qt's reader takes them: inverted, each channel times black.
void cmykToRgba(uchar *pixels, int width)
{
    for (int i = 0; i < width; ++i, pixels += 4) {
        const int k = pixels[3];
        pixels[0] = uchar(k * pixels[0] / 255);
        pixels[1] = uchar(k * pixels[1] / 255);
        pixels[2] = uchar(k * pixels[2] / 255);
        pixels[3] = 0xFF;
    }
}

bool readJpegRows(JpegRun &run)
{
    jpeg_decompress_struct info;
    JpegError error;
    JpegSource source;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.output_message = jpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    source.run = &run;
    source.manager.init_source = jpegStart;
    source.manager.fill_input_buffer = jpegFill;
    source.manager.skip_input_data = jpegSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = jpegEnd;
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;
    info.src = &source.manager;
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    info.dct_method = JDCT_ISLOW;
    // libjpeg decodes at M/8 of the size for almost nothing: the smallest M that still covers.
    for (unsigned m = 1; m <= 8; ++m) {
        info.scale_num = m;
        info.scale_denom = 8;
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= run.target.width() && int(info.output_height) >= run.target.height())
            break;
    }
    jpeg_start_decompress(&info);
    const int width = int(info.output_width);
    run.scaler.emplace(QSize(width, int(info.output_height)), run.target.boundedTo(QSize(width, int(info.output_height))),
                       false);
    if (!run.scaler->ok())
        jpegFail(reinterpret_cast<j_common_ptr>(&info));
    run.row.resize(size_t(width) * 4);
    JSAMPROW rows[1] = {run.row.data()};
    RowFeed feed{*run.scaler};
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            jpegFail(reinterpret_cast<j_common_ptr>(&info));
        if (cmyk)
            cmykToRgba(run.row.data(), width);
        feed.add(y, run.row.data(), width);
    }
    feed.finish();
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::optional<QImage> readJpeg(QIODevice *device, qint64 start, QSize target)
{
    JpegRun run;
    run.device = device;
    run.target = target;
    run.chunk.resize(size_t(kJpegChunk));
    if (!device->seek(start) || !readJpegRows(run))
        return std::nullopt;
    return run.scaler->take();
}

Result<QImage> noPicture() { return Error{QStringLiteral("the picture could not be read")}; }

} // namespace

namespace PictureReader {

std::optional<Header> header(QIODevice *device, const QByteArray &format)
{
    if (!device || !device->isReadable())
        return std::nullopt;
    const qint64 start = device->pos();
    QImageReader reader(device, format);
    Header h;
    if (reader.canRead()) {
        h.stored = reader.size();
        h.transformation = reader.transformation();
        h.format = reader.format();
        // A format whose header has no size is decoded for it, within Qt's allocation limit.
        if (!h.stored.isValid())
            h.stored = reader.read().size();
    }
    device->seek(start);
    if (h.stored.isEmpty())
        return std::nullopt;
    h.shown = upright(h.stored, h.transformation);
    return h;
}

std::optional<Header> header(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return header(&f);
}

QSize decodedSize(const Header &header, QSize need, Qt::AspectRatioMode mode)
{
    const QSize whole = header.shown;
    if (whole.isEmpty())
        return {};
    double scale = 1;
    if (!need.isEmpty()) {
        const double sx = double(need.width()) / whole.width();
        const double sy = double(need.height()) / whole.height();
        scale = std::min(1.0, mode == Qt::KeepAspectRatio ? std::min(sx, sy) : std::max(sx, sy));
    }
    const double pixels = double(whole.width()) * whole.height();
    const bool capped = pixels * scale * scale > double(kMostPixels);
    if (capped)
        scale = std::sqrt(double(kMostPixels) / pixels);
    const auto side = [&](int length) {
        const double scaled = length * scale;
        const int n = std::clamp(capped ? int(std::floor(scaled)) : int(std::ceil(scaled - 1e-9)), 1, length);
        return std::max(n, int((length + kMostBoxSide - 1) / kMostBoxSide));
    };
    return QSize(side(whole.width()), side(whole.height()));
}

Result<QImage> decode(QIODevice *device, QSize need, Qt::AspectRatioMode mode, const QByteArray &format)
{
    const std::optional<Header> h = header(device, format);
    if (!h)
        return noPicture();
    const qint64 start = device->pos();
    const QSize size = decodedSize(*h, need, mode);
    const QSize stored = upright(size, h->transformation);
    const bool png = h->format == "png";
    const bool jpeg = h->format == "jpeg";
    QImageReader reader(device, h->format);
    reader.setAutoTransform(true);
    const bool whole = size == h->shown;
    if ((whole && qtReadsWhole(*h, reader)) || (!png && !jpeg)) {
        // Qt's own reader: whole pictures it holds, and formats that have no reader here.
        if (!whole)
            reader.setScaledSize(stored);
        const QImage image = reader.read();
        if (!image.isNull())
            return eightBits(image);
        if (!png && !jpeg)
            return noPicture();
    }
    const std::optional<QImage> read = png ? readPng(device, start, stored) : readJpeg(device, start, stored);
    device->seek(start);
    if (!read)
        return noPicture();
    return turned(*read, h->transformation);
}

Result<QImage> decode(const QString &file, QSize need, Qt::AspectRatioMode mode)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("cannot open the picture ") + file};
    return decode(&f, need, mode);
}

bool decodes(const QString &file) { return decode(file, QSize(1, 1)).ok(); }

} // namespace PictureReader
