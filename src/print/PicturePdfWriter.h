#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;

// A picture ready for a PDF page: its pixels in the fewest bits that hold them (1 bit for
// black and white, 8-bit grey, else RGB), deflated. Made on any thread.
struct EncodedPicture {
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;
    int components = 1; // 1 grey, 3 RGB
    QByteArray deflated;

    // Lossless: every pixel of the image comes back from the stored one.
    static EncodedPicture encode(const QImage &image);
    // At 1 bit, every pixel black or white, split at mid grey: bars, text and shapes are
    // black on white, and the label printer prints each dot black or white in any case.
    static EncodedPicture encodeBlackAndWhite(const QImage &image);
};

// A PDF document of picture pages, written as the pages come. Qt's PDF writer stores every
// picture as 24-bit RGB and deflates it on the painting thread (a 1-bit or grey QImage
// too); here the pictures arrive compressed and each page costs the writer little more
// than copying their bytes. A picture repeated on the next pages is stored once.
class PicturePdfWriter {
public:
    PicturePdfWriter(QIODevice *device, const QString &title);
    ~PicturePdfWriter();
    PicturePdfWriter(const PicturePdfWriter &) = delete;
    PicturePdfWriter &operator=(const PicturePdfWriter &) = delete;

    // A page of pageSize points showing the picture in target (points from the top left).
    void addPage(const QSizeF &pageSize, const QRectF &target, const std::shared_ptr<const EncodedPicture> &picture);
    // Writes the page tree and the cross-reference table; false when the device failed.
    bool finish();
    int pageCount() const { return int(_pages.size()); }

private:
    int newObject();
    void write(const QByteArray &bytes);
    int writeImage(const EncodedPicture &picture);

    QIODevice *_device;
    bool _ok = true;
    bool _finished = false;
    qint64 _offset = 0;
    std::vector<qint64> _objects; // byte offset of each object, from object 1
    std::vector<int> _pages;     // object numbers of the pages
    // The last pictures written, kept alive so that a page repeating one finds it.
    std::deque<std::pair<std::shared_ptr<const EncodedPicture>, int>> _recent;
};
