#include "CloudTileGrid.h"

#include "ui/ContextMenu.h"

#include <QMouseEvent>

#include <cmath>

CloudTileGrid::CloudTileGrid(Geometry geometry, QWidget *parent) : KState(parent), _geometry(geometry)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CloudTileGrid::setTiles(QList<QWidget *> tiles)
{
    qDeleteAll(_tiles);
    _tiles = std::move(tiles);
    _hovered = -1;
    for (int i = 0; i < _tiles.size(); ++i) {
        _tiles[i]->setParent(this);
        _tiles[i]->show();
        // The hovered entry stays hovered when the host hands over a new list.
        if (!_hoveredId.isEmpty() && idOf(i) == _hoveredId)
            _hovered = i;
    }
    relayout();
    updateGeometry();
}

void CloudTileGrid::setHovered(int index)
{
    if (index == _hovered)
        return;
    _hovered = index;
    _hoveredId = index >= 0 ? idOf(index) : QString();
    for (QWidget *tile : _tiles)
        tile->update();
}

int CloudTileGrid::columns(int width) const
{
    const int usable = qMax(1, width - _geometry.right);
    return qMax(1, int(std::ceil(double(usable + _geometry.spacingX) / (_geometry.maxTileWidth + _geometry.spacingX))));
}

QSize CloudTileGrid::tileSize(int width) const
{
    const int n = columns(width);
    const int usable = qMax(1, width - _geometry.right);
    const int w = qMin(_geometry.maxTileWidth, (usable - (n - 1) * _geometry.spacingX) / n);
    return {w, int(w / _geometry.aspect)};
}

int CloudTileGrid::heightForWidth(int width) const
{
    if (_tiles.isEmpty())
        return _geometry.top + _geometry.bottom;
    const int n = columns(width);
    const int rows = int((_tiles.size() + n - 1) / n);
    return _geometry.top + rows * tileSize(width).height() + (rows - 1) * _geometry.spacingY + _geometry.bottom;
}

void CloudTileGrid::relayout()
{
    const int n = columns(width());
    const QSize size = tileSize(width());
    for (int i = 0; i < _tiles.size(); ++i) {
        const int row = i / n;
        const int col = i % n;
        _tiles[i]->setGeometry(col * (size.width() + _geometry.spacingX),
                               _geometry.top + row * (size.height() + _geometry.spacingY), size.width(), size.height());
    }
}

void CloudTileGrid::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    relayout();
}

void CloudTileGrid::mousePressEvent(QMouseEvent *event)
{
    if (!asksForContextMenu(*event) || _hovered < 0 || _hovered >= _tiles.size()) {
        KState::mousePressEvent(event);
        return;
    }
    event->accept();
    showCommonContextMenu(this, menuFor(_hovered), QPointF(window()->mapFromGlobal(event->globalPosition().toPoint())));
}

void CloudTileGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _hovered >= 0 && _hovered < _tiles.size()) {
        event->accept();
        openItem(_hovered);
        return;
    }
    KState::mouseDoubleClickEvent(event);
}
