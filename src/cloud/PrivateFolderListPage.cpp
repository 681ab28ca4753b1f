/*
 * Shows a list of cloud folders as painted tiles and turns a tile's index into an action on the
 * folder behind it. setFolders stores the list and builds one tile per folder in the same order,
 * so an index means the same folder in the tiles and in the list. Tiles keep no hover state of
 * their own: they read and write the grid's hovered index. Opening hands name and path to the
 * host, while the context menu binds the other actions to a copy of the folder.
 */
#include "PrivateFolderListPage.h"

#include "PrivateCloudFolders.h"

#include "model/I18n.h"
#include "model/StringUtils.h"
#include "ui/KitText.h"
#include "ui/ListIcons.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

constexpr int kPictureSide = 80;
constexpr int kNameWidth = 100;
constexpr int kNameHeight = 40;
constexpr int kHoverRadius = 20;
constexpr QRgb kHoverGround = 0xFFEDEEF0;
constexpr QRgb kNameColor = 0xFF1A1A1A;

// One folder: its picture (the only part that counts as the folder under the pointer)
// and its name in two lines at most.
class FolderTile : public QWidget {
public:
    FolderTile(PrivateFolderListPage *grid, int index, QString name)
        : QWidget(grid), _grid(grid), _index(index), _name(std::move(name))
    {
        // Without tracking, move events come only while a button is held, and the hover would not
        // follow the pointer.
        setMouseTracking(true);
        setObjectName(QStringLiteral("privateFolder"));
        setToolTip(plainToolTip(StringUtils::shownName(_name)));
    }
    // Centres picture, gap and name as one block of 80 + 4 + 40 = 124 px. A tile of 172 by 156
    // puts the picture at x 46, y 16; in a tile lower than 124 px it starts at the top edge.
    QRect pictureRect() const
    {
        const int block = kPictureSide + 4 + kNameHeight;
        return {(width() - kPictureSide) / 2, qMax(0, (height() - block) / 2), kPictureSide, kPictureSide};
    }
    const QString &name() const { return _name; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect picture = pictureRect();
        const QRect name(width() / 2 - kNameWidth / 2, picture.bottom() + 4, kNameWidth, kNameHeight);
        if (_grid && _grid->hovered() == _index) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kHoverGround));
            p.drawRoundedRect(picture.united(name).adjusted(-12, -8, 12, 4), kHoverRadius, kHoverRadius);
        }
        ListIcons::paint(p, picture, QStringLiteral("ic_folder"));
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor::fromRgba(kNameColor));
        const QFontMetrics fm(f);
        // Two lines at most, the second cut with an ellipsis.
        QString rest = _name;
        QStringList lines;
        // Breaks by characters, not words: each line takes the longest start that fits in 100 px.
        // Counting begins at 1, so even a glyph wider than the line is consumed and the loop ends.
        while (!rest.isEmpty() && lines.size() < 2) {
            int n = 1;
            while (n < rest.size() && fm.horizontalAdvance(rest.left(n + 1)) <= kNameWidth)
                ++n;
            if (lines.size() == 1 && n < rest.size()) {
                lines << fm.elidedText(rest, Qt::ElideRight, kNameWidth);
                break;
            }
            lines << rest.left(n);
            rest = rest.mid(n);
        }
        const int lineH = fm.height();
        // One line of 16 px starts 12 px below the top of the name box, two lines start 4 px below
        // it.
        int y = name.top() + (kNameHeight - lineH * int(lines.size())) / 2;
        for (const QString &line : lines) {
            p.drawText(QRect(name.left(), y, name.width(), lineH), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += lineH;
        }
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const bool over = pictureRect().contains(event->position().toPoint());
        setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Off the picture, the index is cleared only if this tile holds it; otherwise the present
        // value is passed back, so another tile's hover survives.
        if (_grid)
            _grid->setHovered(over ? _index : (_grid->hovered() == _index ? -1 : _grid->hovered()));
        // An ignored mouse event goes on to the parent widget, here the grid.
        event->ignore();
    }
    void leaveEvent(QEvent *) override
    {
        if (_grid && _grid->hovered() == _index)
            _grid->setHovered(-1);
    }

private:
    QPointer<PrivateFolderListPage> _grid;
    int _index;
    QString _name;
};

CloudTileGrid::Geometry folderGeometry()
{
    CloudTileGrid::Geometry g;
    g.maxTileWidth = 172;
    g.aspect = 1.1;
    g.top = 10;
    g.bottom = 10 + 20;
    return g;
}

} // namespace

PrivateFolderListPage::PrivateFolderListPage(QList<PrivateCloudTemplate> folders, Action onDelete, Action onRename,
                                             Action onMove, std::function<void(const TextPair &)> onOpen, QWidget *parent)
    : CloudTileGrid(folderGeometry(), parent), _onDelete(std::move(onDelete)), _onRename(std::move(onRename)),
      _onMove(std::move(onMove)), _onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("PrivateFolderListPage"));
    setFolders(std::move(folders));
}

void PrivateFolderListPage::setFolders(QList<PrivateCloudTemplate> folders)
{
    _folders = std::move(folders);
    QList<QWidget *> tiles;
    for (int i = 0; i < _folders.size(); ++i)
        tiles << new FolderTile(this, i, _folders[i].name);
    setTiles(tiles);
}

void PrivateFolderListPage::openItem(int index)
{
    // The index must lie within the list. The reference points into _folders, which the callback
    // may replace; the pair is built before the call and so does not depend on it.
    const PrivateCloudTemplate &folder = _folders[index];
    if (_onOpen)
        _onOpen(TextPair{folder.name, folder.path()});
}

QList<ContextMenuEntry> PrivateFolderListPage::menuFor(int index)
{
    using PrivateCloudFolders::bindEntry;
    // The bound actions keep this copy, whatever happens to the list while the menu is open.
    // Opening goes by index instead, hence its test that page and index still exist.
    const PrivateCloudTemplate folder = _folders[index];
    QPointer<PrivateFolderListPage> self = this;
    return PrivateCloudFolders::dividedMenu({{QStringLiteral("localTemplates.open"),
                                              [self, index] {
                                                  if (self && index < self->_folders.size())
                                                      self->openItem(index);
                                              }},
                                             {QStringLiteral("move"), bindEntry(_onMove, folder)},
                                             {QStringLiteral("localTemplates.rename"), bindEntry(_onRename, folder)},
                                             {QStringLiteral("delete"), bindEntry(_onDelete, folder)}});
}
