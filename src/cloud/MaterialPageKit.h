#pragma once

#include "storage/ListGroupEntity.h"
#include "storage/MaterialEntity.h"

#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QTimer;

// What the materials browser, the editing page and the upload page share for the run: the
// category shown last and the materials each category listed (complete, unfiltered).
namespace MaterialPages {
int &lastGroupIndex();
QHash<int, QList<MaterialEntity>> &itemGroupListMap();
// The failure notice of the material pages: a tap on the picture runs onPicture, a tap
// elsewhere on the notice is the PageLoadView's own retry.
QWidget *failView(std::function<void()> onPicture);
// Sets what the failure notice of failView inside the view says (a text key).
void setFailText(QWidget *view, const QString &textKey);
} // namespace MaterialPages

// The category row of the material pages: a back arrow, the scrollable tabs (60 px high,
// the current one in the primary colour) and a forward arrow. Moving to another tab, by a
// tap or an arrow, emits currentChanged.
class CategoryTabRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 60;

    explicit CategoryTabRow(QWidget *parent = nullptr);

    void setGroups(const QList<ListGroupEntity> &groups);
    // The groups with the given one current, quietly; a shorter list starts again at the
    // first. Hidden without groups. Returns the current index.
    int showGroups(const QList<ListGroupEntity> &groups, int current);
    int count() const { return _tabs.size(); }
    int currentIndex() const { return _current; }
    // Does nothing for an index out of range or the current one.
    void setCurrentIndex(int index);
    QWidget *tab(int index) const { return _tabs.value(index); }
    QWidget *backArrow() const { return _back; }
    QWidget *forwardArrow() const { return _forward; }

signals:
    void currentChanged(int index);

private:
    void restyle();

    QList<QWidget *> _tabs;
    int _current = 0;
    QWidget *_back;
    QWidget *_forward;
    QScrollArea *_scroll;
    QWidget *_strip;
    QHBoxLayout *_stripLayout;
};

// Square tiles in rows of nine with 12 px between them, scrolling vertically. A
// reorderable grid lets a tile be dragged after a long press; a trailing tile stays last.
class MaterialTileGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 9;
    static constexpr int kSpacing = 12;
    static constexpr int kLongPressMs = 500;

    explicit MaterialTileGrid(bool reorderable = false, QWidget *parent = nullptr);

    // Takes the tiles; the old ones are deleted.
    void setTiles(const QList<QWidget *> &tiles, QWidget *trailing = nullptr);
    QList<QWidget *> tiles() const { return _tiles; }
    int tileSide() const;
    // The position a tile dropped at a point of the grid's content would take.
    int dropIndexAt(const QPoint &contentPos) const;

signals:
    void tileMoved(int from, int to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    bool _reorderable;
    QScrollArea *_scroll;
    QWidget *_content;
    QList<QWidget *> _tiles;
    QPointer<QWidget> _trailing;
    QTimer *_longPress;
    QPointer<QWidget> _pressed;
    bool _dragging = false;
};

// One material picture, fitted inside a white box with rounded corners and a 1 px
// border, and the "VENDOR" mark at its bottom-right corner when asked. The picture is a
// web address through the network picture cache, or a local file.
class MaterialTile : public QWidget {
    Q_OBJECT
public:
    enum class Source { web, localFile };
    static constexpr QRgb kGreyBorder = 0xFFE0E0E0;

    MaterialTile(const QString &picture, Source source, bool vendorMark, QWidget *parent = nullptr);
    QString picture() const { return _source; }

    void setBorderColor(const QColor &color);
    QColor borderColor() const { return _border; }
    bool hasVendorMark() const { return _vendorMark != nullptr; }
    // A grey round delete mark at the top-end corner.
    QWidget *addDeleteMark(std::function<void()> onDelete);

signals:
    void tapped();
    void doubleTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QString _source;
    QWidget *_picture = nullptr; // the web picture
    QPixmap _local;
    QWidget *_vendorMark = nullptr;
    QWidget *_deleteMark = nullptr;
    QColor _border = Qt::white;
};
