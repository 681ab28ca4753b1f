#pragma once

#include "ui/ContextMenu.h"
#include "ui/KState.h"

#include <QList>

// A grid of tiles laid out all at once in the host's scrolling column. It tracks the tile
// under the pointer; a right click (or a left click while a key is held, such as Ctrl)
// opens that tile's context menu and a double click opens it.
class CloudTileGrid : public KState {
    Q_OBJECT
public:
    struct Geometry {
        int maxTileWidth = 172;
        double aspect = 1.1; // width / height
        int spacingX = 0;
        int spacingY = 0;
        int top = 0;         // space above the first row
        int bottom = 0;      // space below the last row
        int right = 0;       // kept clear on the right
    };

    CloudTileGrid(Geometry geometry, QWidget *parent);

    int hovered() const { return _hovered; }
    void setHovered(int index);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {100, 0}; }
    QList<QWidget *> tiles() const { return _tiles; }

    // The context menu of the entry at index.
    virtual QList<ContextMenuEntry> menuFor(int index) = 0;

protected:
    void setTiles(QList<QWidget *> tiles);
    virtual void openItem(int index) = 0;
    // Which entry the hovered index names, to keep it across new lists.
    virtual QString idOf(int index) const = 0;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int columns(int width) const;
    QSize tileSize(int width) const;
    void relayout();

    Geometry _geometry;
    QList<QWidget *> _tiles;
    int _hovered = -1;
    QString _hoveredId;
};
