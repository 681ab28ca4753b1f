#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <cstdint>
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

// Numbers that never fall, each kept as its rise over the one before in base-128 digits:
// the byte offsets of a run's objects and the numbers of its pages take a byte or two each,
// so a document of 100,000 pages keeps well under a megabyte of them.
class RisingNumbers {
public:
    void push(qint64 value);
    qsizetype size() const { return _count; }
    // Calls f with every number in turn.
    template <class F>
    void forEach(F f) const
    {
        qint64 value = 0;
        for (auto at = _digits.begin(); at != _digits.end();) {
            quint64 rise = 0;
            for (int shift = 0;; shift += 7) {
                const std::uint8_t digit = *at++;
                rise |= quint64(digit & 0x7F) << shift;
                if (!(digit & 0x80))
                    break;
            }
            value += qint64(rise);
            f(value);
        }
    }

private:
    std::vector<std::uint8_t> _digits;
    qint64 _last = 0;
    qsizetype _count = 0;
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
    int objectCount() const { return int(_firstObjects.size() + _laterObjects.size()); }
    void write(const QByteArray &bytes);
    int writeImage(const EncodedPicture &picture);

    QIODevice *_device;
    bool _ok = true;
    bool _finished = false;
    qint64 _offset = 0;
    // Byte offsets of the catalog, the page tree and the information, the page tree's
    // written last; of every later object in the order written.
    std::array<qint64, 3> _firstObjects{};
    RisingNumbers _laterObjects;
    RisingNumbers _pages; // object numbers of the pages
    // The last pictures written, kept alive so that a page repeating one finds it.
    std::deque<std::pair<std::shared_ptr<const EncodedPicture>, int>> _recent;
};
