#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

// The thumbnails of the template cards, decoded away from the interface thread and kept:
// a card asks for its picture while it paints and repaints when ready() names it.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // Pictures are decoded to fit this box, so a grid of thousands keeps small images.
    static constexpr int kDecodeEdge = 360;
    static constexpr int kMaxCost = 64 * 1024 * 1024; // bytes of decoded pixels

    static ThumbnailCache &instance();

    // The picture of a stored "thumbnail" value: a file below the data root, or an
    // address starting with "http". A null image while it is being read; failed() after
    // the reading gave nothing.
    QImage picture(const QString &thumbnail);
    bool failed(const QString &thumbnail) const { return _failed.contains(keyOf(thumbnail)); }
    // Forgets every picture (a thumbnail file may have been written again).
    void clear();
    int pending() const { return int(_pending.size()); }

signals:
    void ready(const QString &thumbnail);

private:
    explicit ThumbnailCache(QObject *parent = nullptr);
    QString keyOf(const QString &thumbnail) const;
    void decodeFile(const QString &key, const QString &thumbnail, const QString &file);
    void fetch(const QString &key, const QString &thumbnail);
    void finish(const QString &key, const QString &thumbnail, const QImage &image);

    QCache<QString, QImage> _images;
    QSet<QString> _pending;
    QSet<QString> _failed;
};
