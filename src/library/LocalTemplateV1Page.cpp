/*
 * Shows one folder of the local template library as a path bar, folder cells and template cards;
 * in chooser mode the cards are left out. Navigation, sorting and bus events change the page's
 * fields and then call loadFilesByPath(), whose answer refills _templateList and _folderList.
 * rebuild() turns those lists into widgets, and layoutBody() and placeCorner() give them their
 * positions. _pathList is a stack: the root "0" is its first entry and the folder shown is its
 * last. A non-empty keyword takes the place of the path in the query until an empty one arrives.
 */
#include "LocalTemplateV1Page.h"

#include "FolderCellWidget.h"
#include "LibraryActions.h"
#include "TemplateCardGrid.h"
#include "TemplatePathChangeController.h"

#include "appservices/Application.h"
#include "appservices/GlobalRouters.h"
#include "model/I18n.h"
#include "model/TemplateSet.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/CommonWidgets.h"
#include "ui/ContextMenu.h"
#include "ui/CustomPopupMenu.h"
#include "ui/LinkLabel.h"
#include "ui/ListIcons.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <atomic>
#include <cmath>

namespace {

constexpr QRgb kGrey = 0xFF999999;
constexpr QRgb kDarkGrey = 0xFF4C4C4C;
constexpr int kSortMenuWidth = 160;
constexpr int kSortMenuHeight = 140;
constexpr int kCornerRoom = 130; // the path bar leaves this much for the corner controls

// Pre-incremented for each page, so page numbers start at 1. That leaves 0 free for selection
// events meant for whichever page is listening, see handleSelect().
std::atomic<int> gPageCounter{0};

// A picture button of the corner: drawn by name, faded while it does nothing.
class CornerIcon : public QWidget {
public:
    CornerIcon(QString name, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _name(std::move(name)), _onTap(std::move(onTap))
    {
        setFixedSize(LocalTemplateV1Page::kCornerIcon, LocalTemplateV1Page::kCornerIcon);
        setCursor(Qt::PointingHandCursor);
    }
    void setFaded(bool faded)
    {
        _faded = faded;
        update();
    }
    bool faded() const { return _faded; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (_faded)
            p.setOpacity(0.35);
        ListIcons::paint(p, rect(), _name, QColor::fromRgba(kDarkGrey));
    }
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the rect test lets the user cancel by dragging away. A faded icon ignores the tap, and so
    // does one built without a callback.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !_faded && _onTap)
            _onTap();
    }

private:
    QString _name;
    std::function<void()> _onTap;
    bool _faded = false;
};

// QColor::name() writes #rrggbb without the alpha byte, so 0xFF999999 becomes #999999 in the style
// sheet.
QString labelStyle(QRgb color) { return QStringLiteral("font-size: %1px; color: %2;").arg(LocalTemplateV1Page::kPathPx).arg(QColor::fromRgba(color).name()); }

} // namespace

LocalTemplateV1Page::LocalTemplateV1Page(bool isChooser, std::optional<QString> hideFolderSId,
                                         TemplatePathChangeController *pathController, QWidget *parent)
    : KState(parent), _isChooser(isChooser), _hideFolderSId(std::move(hideFolderSId)), _pathController(pathController),
      _pageHash(++gPageCounter), _sortMenuController(new CustomPopupMenuController(this))
{
    setObjectName(QStringLiteral("LocalTemplateV1Page"));
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content is not stretched to the viewport by Qt; layoutBody() has to size it, or it would
    // keep its old width and height.
    _scroll->setWidgetResizable(false);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    // The scroll area would paint the content's own ground over the page's grey.
    _content->setAutoFillBackground(false);
    // Three widgets report to eventFilter(): the content for presses and releases, the viewport
    // for its resizes, and the empty picture further down for its painting.
    _content->installEventFilter(this);
    _scroll->viewport()->installEventFilter(this);

    TemplateCardGrid::CardSettings cards;
    // Lets a card ask whether its set is the selected one. The answer is read from
    // _selectedTemplates at the time of the call, so it follows handleSelect() and
    // clearSelections().
    cards.isHover = [this](const TemplateSet &set) {
        return std::any_of(_selectedTemplates.begin(), _selectedTemplates.end(),
                           [&set](const TemplateFile &f) { return f.id == set.id; });
    };
    _grid = new TemplateCardGrid(cards, _content);

    _loadView = new PageLoadView(_scroll, PageLoadState::loading, this);
    auto *emptyView = new QWidget;
    auto *emptyLayout = new QVBoxLayout(emptyView);
    emptyLayout->addStretch();
    auto *picture = new QWidget;
    picture->setFixedSize(200, 160);
    picture->installEventFilter(this);
    picture->setObjectName(QStringLiteral("emptyPicture"));
    emptyLayout->addWidget(picture, 0, Qt::AlignHCenter);
    auto *emptyText = new QLabel(I18n::tr(QStringLiteral("localPageLoadStatusNoTemplate")));
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setStyleSheet(QStringLiteral("font-size: 12px; color: #999999;"));
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    _emptyView = emptyView;
    _loadView->setEmptyView(emptyView);
    _loadView->setFailText(QStringLiteral("libraryUnreadable"));
    _loadView->setOnRetry([this] { reload(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_loadView);

    // A chooser gets neither a sort button nor a batch button, so _sortButton and _batchButton
    // need a null check wherever they are used. The new-folder button exists in both modes.
    if (!_isChooser) {
        auto *sortIcon = new CornerIcon(QStringLiteral("ic_sort"), [this] { _sortMenuController->showMenu(); }, nullptr);
        CustomPopupMenu::Options options;
        options.arrowColor = Qt::white;
        options.arrowSize = 20;
        _sortButton = new CustomPopupMenu(sortIcon, _sortMenuController, [this] { return buildSortMenu(); }, 4, options, this);
        _sortButton->setObjectName(QStringLiteral("sortButton"));
    }
    _newFolderButton = new CornerIcon(QStringLiteral("ic_new_folder"), [this] { createNewFolder(); }, this);
    _newFolderButton->setObjectName(QStringLiteral("newFolderButton"));
    if (!_isChooser) {
        _batchButton = new CornerIcon(QStringLiteral("ic_template_multiple"), [this] { showMultipleTemplatePage(); }, this);
        _batchButton->setObjectName(QStringLiteral("batchButton"));
    }

    _eventBus = EventBusExt::getDefault().listen<BusEvent>(this, [this](const BusEvent &e) { handleEvent(e); });
    _eventBus2 = EventBusExt::getDefault().listen<TemplateListSelectEvent>(
        this, [this](const TemplateListSelectEvent &e) { handleSelect(e); });
    // Pushes the root entry and starts the first load. From here on _pathList holds at least one
    // entry, since jumpToPath() keeps the entry it jumps to. The key "..." is also the text of the
    // up link when the page is one level deep.
    openIntoPath(TextPair{QStringLiteral("..."), QStringLiteral("0")});
}

LocalTemplateV1Page::~LocalTemplateV1Page() = default;

OrderByType LocalTemplateV1Page::orderByType() { return _orderByType; }

QString LocalTemplateV1Page::currentPath() const
{
    return _pathList.isEmpty() ? QStringLiteral("0") : _pathList.last().value;
}

// Does nothing, as the constructor has already opened the root and started its load.
void LocalTemplateV1Page::onFirstInit() {}

void LocalTemplateV1Page::didChangeDependencies()
{
    // A change of surroundings (the language) lists the folder again.
    loadFilesByPath(currentPath());
    KState::didChangeDependencies();
}

// Decides whether a row gets a card; folders never do. Without a keyword every template passes.
// With one, the name must contain it in any letter case, or it must equal the width, the height or
// both joined by a lower-case x. For a 50 by 30 mm template "50", "30" and "50x30" match, while
// "5" matches only through the name.
bool LocalTemplateV1Page::isValid(const TemplateFile &file, const std::optional<QString> &keyword)
{
    if (!keyword || keyword->isEmpty())
        return !file.isDir;
    if (file.isDir)
        return false;
    const QString width = QString::number(file.getWidthInMM());
    const QString height = QString::number(file.getHeightInMM());
    return file.name.toLower().contains(keyword->toLower()) || *keyword == width || *keyword == height ||
           *keyword == width + QLatin1Char('x') + height;
}

// Asks the database for the rows and takes the answer later on the application's thread. dir
// narrows the query: true for a chooser, false for a search in either mode, and unset for a plain
// library listing, which wants both kinds. A search clears queryPath but leaves path alone, and
// the answer still tests path to choose the load state.
void LocalTemplateV1Page::loadFilesByPath(const QString &path)
{
    QString queryPath = path;
    std::optional<bool> dir;
    if (_isChooser)
        dir = true;
    if (_keyword && !_keyword->isEmpty()) {
        queryPath.clear();
        dir = false;
    }
    ++_pendingLoads;
    // With two loads under way, the first holds serial 1 and the second 2. If the answer to 1
    // comes last, it no longer equals _loadSerial and cannot overwrite the newer rows.
    const int serial = ++_loadSerial;
    const KState::Ref self = ref();
    TemplateDbHelper::getInstance()
        .getTemplateFileListByPath(queryPath, dir, _orderByType, true)
        .then(qApp, whileAlive(this, [this, self, path, dir, serial](const Result<QList<TemplateFile>> &rows) {
            // Counted down before the early returns, so that an answer which is dropped still
            // counts as finished.
            --_pendingLoads;
            if (!self.mounted())
                return;
            // Rows that arrive last define what is shown; an older answer is dropped.
            if (serial != _loadSerial)
                return;
            _templateList.clear();
            _folderList.clear();
            // A library file that cannot be read is not an empty library.
            if (!rows && rows.error() == TemplateDbHelper::kLibraryUnreadable) {
                _loadState = PageLoadState::fail;
                setState();
                return;
            }
            const QList<TemplateFile> files = rows ? *rows : QList<TemplateFile>{};
            if (!files.isEmpty()) {
                for (const TemplateFile &f : files)
                    if (isValid(f, _keyword))
                        _templateList << f;
                // The hidden folder is matched by sId, the same value that serves as the path when
                // a folder is opened.
                for (const TemplateFile &f : files)
                    if (f.isDir && !(_hideFolderSId && f.sId == *_hideFolderSId))
                        _folderList << f;
                // dir == false holds only when the optional contains false, that is during a
                // search; an unset dir does not compare equal. A search whose rows all fail
                // isValid() therefore shows the empty view, while a folder holding nothing but
                // subfolders stays on content.
                _loadState = dir == false && _templateList.isEmpty() ? PageLoadState::empty : PageLoadState::content;
            } else {
                // No rows at all: the library's root shows the empty view, but an empty subfolder
                // stays on content, because its path bar is the way back up.
                _loadState = path == QStringLiteral("0") && !_isChooser ? PageLoadState::empty : PageLoadState::content;
            }
            // A rename cannot go on once its folder has left the list, for example after another
            // folder was opened. Matching by id keeps it alive across a reload of the same folder.
            if (_renamingFolder && std::none_of(_folderList.begin(), _folderList.end(),
                                                [this](const TemplateFile &f) { return f.id == _renamingFolder->id; }))
                _renamingFolder.reset();
            setState();
        }));
}

void LocalTemplateV1Page::reload() { loadFilesByPath(currentPath()); }

// Goes one level down. The entry's value becomes the path to load and its key the text in the path
// bar. Any path controller is told before the load starts.
void LocalTemplateV1Page::openIntoPath(const TextPair &entry)
{
    _pathList << entry;
    if (_pathController)
        _pathController->setValue(entry.value);
    loadFilesByPath(entry.value);
    setState();
}

// Goes back up to an entry already on the path and drops everything below it. With root, A, B and
// C, a jump to A leaves root and A. An entry that is not on the path is ignored, and at the root
// there is nothing to go back to.
void LocalTemplateV1Page::jumpToPath(const TextPair &entry)
{
    if (_pathList.size() <= 1)
        return;
    const qsizetype at = _pathList.indexOf(entry);
    if (at < 0)
        return;
    _pathList.erase(_pathList.begin() + at + 1, _pathList.end());
    if (_pathController)
        _pathController->setValue(_pathList.last().value);
    loadFilesByPath(_pathList.last().value);
    setState();
}

// Drops the cards in the old order at once; the folders stay until the newly sorted rows arrive.
void LocalTemplateV1Page::sortLocalTemplate(OrderByType order)
{
    _sortMenuController->hideMenu();
    _orderByType = order;
    _templateList.clear();
    loadFilesByPath(currentPath());
}

void LocalTemplateV1Page::clearSelections()
{
    _selectedFolders.clear();
    _selectedTemplates.clear();
}

// Takes events addressed to this page's number or to 0. The old selection goes first, so at most
// one item, folder or template, is selected afterwards; a deselect event, or one carrying no
// TemplateFile, leaves nothing selected.
void LocalTemplateV1Page::handleSelect(const TemplateListSelectEvent &event)
{
    if (event.index != 0 && event.index != _pageHash)
        return;
    clearSelections();
    const auto *file = dynamic_cast<const TemplateFile *>(event.file.get());
    if (!event.selected || !file)
        return;
    if (file->isDir)
        _selectedFolders << *file;
    else
        _selectedTemplates << *file;
}

// Reloads on behalf of a bus event. The keyword changes only if takesKeyword is set and the event
// carries one: an unset keyword keeps the current search, while an empty string ends it.
void LocalTemplateV1Page::refreshFromEvent(const std::optional<QString> &keyword, bool takesKeyword)
{
    _loadState = PageLoadState::loading;
    setState();
    _templateList.clear();
    if (takesKeyword && keyword)
        _keyword = keyword;
    loadFilesByPath(currentPath());
}

// Changes to the library or the login reload the folder and keep the search. A home page refresh
// counts only when it is meant for the list route, and it may bring a new keyword.
void LocalTemplateV1Page::handleEvent(const BusEvent &event)
{
    if (dynamic_cast<const LocalTemplateUpdateEvent *>(&event) || dynamic_cast<const LoginSucceedEvent *>(&event) ||
        dynamic_cast<const LogoutSucceedEvent *>(&event)) {
        refreshFromEvent(std::nullopt, false);
    } else if (const auto *refresh = dynamic_cast<const HomePageRefreshEvent *>(&event);
               refresh && refresh->route == Routes::list) {
        refreshFromEvent(refresh->search, true);
    }
}

// Reads only the bar's direct QLabel children. They come in creation order, which is left to right
// because the build methods create each label just before adding it to the row.
QStringList LocalTemplateV1Page::pathBarTexts() const
{
    QStringList texts;
    if (!_pathBar)
        return texts;
    for (QLabel *label : _pathBar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}

void LocalTemplateV1Page::buildChooserPathBar()
{
    // A chooser says where the template goes even at the top, and however empty the level:
    // the bar starts at "My templates".
    _pathBar = new QWidget(_content);
    _pathBar->setObjectName(QStringLiteral("pathBar"));
    auto *row = new QHBoxLayout(_pathBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const QString blue = labelStyle(ThemeModelColors::primary_blue_black.rgba());
    const qsizetype n = _pathList.size();
    // target is copied into the callback. jumpToPath() erases entries from _pathList, so a
    // reference to one of them could dangle.
    auto link = [&](const QString &text, const TextPair &target) {
        auto *label = new LinkLabel(text, [this, target] { jumpToPath(target); }, _pathBar);
        label->setStyleSheet(blue);
        row->addWidget(label);
        row->addWidget(new Chevron(18, QColor::fromRgba(kGrey), _pathBar));
    };
    const QString top = I18n::tr(QStringLiteral("mineTemplates"));
    if (n > 1)
        link(top, _pathList.first());
    // The links grow with the depth n. At 2 the bar shows the top and the current folder, at 3 the
    // parent comes between them, and from 4 on "..." stands before the parent and leads to the
    // grandparent. At n = 4 that is index 1, because index 0 already has its own link.
    if (n > 3)
        link(QStringLiteral("..."), _pathList[n - 3]);
    if (n > 2)
        link(_pathList[n - 2].key, _pathList[n - 2]);
    auto *current = new QLabel(n > 1 ? _pathList.last().key : top, _pathBar);
    // Folder names are typed by users; with QLabel's automatic format, a name containing markup
    // would be rendered as rich text.
    current->setTextFormat(Qt::PlainText);
    current->setStyleSheet(labelStyle(kDarkGrey));
    row->addWidget(current);
    row->addStretch();
}

void LocalTemplateV1Page::buildPathBar()
{
    // Rebuilt from a tap on one of its own links, or on a folder cell: those go later.
    retireWidget(_pathBar);
    // Cleared at once, as the library's root builds no new bar and layoutBody() and pathBarTexts()
    // take a non-null pointer for a live one.
    _pathBar = nullptr;
    if (_isChooser) {
        buildChooserPathBar();
        return;
    }
    if (_pathList.size() < 2)
        return;
    _pathBar = new QWidget(_content);
    _pathBar->setObjectName(QStringLiteral("pathBar"));
    auto *row = new QHBoxLayout(_pathBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const qsizetype n = _pathList.size();
    // One level deep, the only link is the root's own "...". Deeper down, "..." leads two levels
    // up and the parent is named beside it: at n = 3 these are index 0 and index 1.
    if (n == 2) {
        const TextPair root = _pathList.first();
        auto *up = new LinkLabel(root.key, [this, root] { jumpToPath(root); }, _pathBar);
        up->setStyleSheet(labelStyle(kGrey));
        row->addWidget(up);
    } else {
        const TextPair twoUp = _pathList[n - 3];
        const TextPair parent = _pathList[n - 2];
        const QString blue = labelStyle(ThemeModelColors::primary_blue_black.rgba());
        auto *up = new LinkLabel(QStringLiteral("..."), [this, twoUp] { jumpToPath(twoUp); }, _pathBar);
        up->setStyleSheet(blue);
        row->addWidget(up);
        row->addWidget(new Chevron(18, QColor::fromRgba(kGrey), _pathBar));
        auto *parentLink = new LinkLabel(parent.key, [this, parent] { jumpToPath(parent); }, _pathBar);
        parentLink->setStyleSheet(blue);
        row->addWidget(parentLink);
    }
    row->addWidget(new Chevron(18, QColor::fromRgba(kGrey), _pathBar));
    auto *current = new QLabel(_pathList.last().key, _pathBar);
    current->setTextFormat(Qt::PlainText);
    current->setStyleSheet(labelStyle(kGrey));
    row->addWidget(current);
    row->addStretch();
}

// Replaces all cells on each rebuild. Each callback holds its own copy of the folder, since
// _folderList is cleared when the next rows arrive. The cell whose id matches _renamingFolder is
// built in rename mode, so a rename carries over to the new cell.
void LocalTemplateV1Page::buildFolderCells()
{
    for (FolderCellWidget *cell : std::as_const(_folderCells))
        retireWidget(cell);
    _folderCells.clear();
    for (const TemplateFile &folder : _folderList) {
        const bool renaming = _renamingFolder && _renamingFolder->id == folder.id;
        auto *cell = new FolderCellWidget(
            _pageHash, folder,
            [this, folder] {
                clearSelections();
                openIntoPath(TextPair{folder.name, folder.sId});
            },
            _isChooser ? FolderCellWidget::kModeChooser : FolderCellWidget::kModeLibrary, renaming,
            [this](const TemplateFile &f, const QString &name) { handleRenameComplete(f, name); }, _content);
        _folderCells << cell;
    }
}

// Stacks path bar, folder cells and card grid from top to bottom, with y as the running edge, and
// then sizes the content to fit. It reads _pathBar, _folderCells and the grid's items, so those
// must be up to date before it runs.
void LocalTemplateV1Page::layoutBody()
{
    const int width = qMax(1, _scroll->viewport()->width());
    int y = 0;
    if (_pathBar) {
        _pathBar->setGeometry(0, 0, qMax(1, width - kCornerRoom), qMax(24, _pathBar->sizeHint().height()));
        _pathBar->show();
        // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the
        // + 1.
        y = _pathBar->geometry().bottom() + 1;
    } else {
        y = kCornerIcon; // the corner controls' row
    }
    y += kGap;
    if (_folderCells.isEmpty()) {
        y += kGap;
    } else {
        // Rounding up keeps a cell from becoming wider than kFolderMaxWidth: a width of two and a
        // half maxima gives three columns.
        const int columns = qMax(1, int(std::ceil(double(width) / kFolderMaxWidth)));
        const int cellW = width / columns;
        const int cellH = int(cellW / kFolderAspect);
        for (int i = 0; i < _folderCells.size(); ++i) {
            _folderCells[i]->setGeometry((i % columns) * cellW, y + (i / columns) * cellH, cellW, cellH);
            _folderCells[i]->show();
        }
        // Rounds the row count up, so a part-filled last row gets its full height: 7 cells in 3
        // columns give (7 + 2) / 3 = 3 rows.
        y += int((_folderCells.size() + columns - 1) / columns) * cellH;
    }
    const int gridH = _grid->heightForWidth(width);
    _grid->setGeometry(0, y, width, gridH);
    _grid->setVisible(!_grid->items().isEmpty());
    y += gridH + kGap;
    _content->resize(width, y);
    _grid->layoutVisible();
}

// The order of the tests matters: isAdministrator is checked for being set before it is called.
bool LocalTemplateV1Page::mayBatchUpload() const
{
    return !_isChooser && !Application::configuration.disableLogin && LibraryEnvironment::batchUpload &&
           LibraryEnvironment::isAdministrator && LibraryEnvironment::isAdministrator();
}

// Places the buttons from right to left, with right as the edge still free: batch, then new
// folder, then sort. When batch upload is not allowed in the library, the other two move up into
// its place.
void LocalTemplateV1Page::placeCorner()
{
    int right = width() - kGap;
    if (_batchButton) {
        // Asked of the rule, not of isVisible(): a page out of sight would leave it unplaced.
        const bool batch = mayBatchUpload();
        _batchButton->setVisible(batch);
        if (batch) {
            _batchButton->move(right - kCornerIcon, 0);
            right -= kCornerIcon + kCornerGap;
        }
    }
    if (_isChooser)
        right -= kCornerIcon + kCornerGap; // a chooser keeps the batch button's room
    _newFolderButton->move(right - kCornerIcon, 0);
    right -= kCornerIcon + kCornerGap;
    // The cast holds because the constructor always builds this button as a CornerIcon. Fading
    // also blocks the tap, so no folder can be created from here while a search is on.
    static_cast<CornerIcon *>(_newFolderButton)->setFaded(_keyword && !_keyword->isEmpty());
    if (_sortButton) {
        // The sort button's width is needed to place its left edge, so it must take its final size
        // first.
        _sortButton->adjustSize();
        _sortButton->move(right - _sortButton->width(), 0);
    }
    // The load view covers the same area of the page; without raising, it could lie over the
    // buttons and take their clicks.
    for (QWidget *w : {_sortButton, _newFolderButton, _batchButton})
        if (w)
            w->raise();
}

QWidget *LocalTemplateV1Page::buildSortMenu()
{
    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("sortMenu"));
    menu->setFixedSize(kSortMenuWidth, kSortMenuHeight);
    menu->setStyleSheet(QStringLiteral("#sortMenu { background: white; border-radius: 8px; }"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(16, 10, 16, 10);
    const std::pair<const char *, OrderByType> entries[] = {{"OrderByUpdateTime", OrderByType::UPDATE_TIME},
                                                           {"OrderByCreateTime", OrderByType::CREATE_TIME},
                                                           {"OrderByName", OrderByType::NAME}};
    for (const auto &[key, order] : entries) {
        const QString label = I18n::tr(QString::fromLatin1(key));
        // Each key serves as both the translation key and the object name. order = order makes a
        // new variable for the callback, because before C++20 a structured binding cannot be
        // captured directly.
        auto *item = new LinkLabel(label,
                                   [this, label, order = order] {
                                       toast(I18n::tr(QStringLiteral("sortByTips"), {label}), 1);
                                       sortLocalTemplate(order);
                                   },
                                   menu);
        item->setObjectName(QString::fromLatin1(key));
        // The current order is marked when the menu is built, so a menu kept across a sort would
        // still mark the old one.
        item->setStyleSheet(labelStyle(order == _orderByType ? ThemeModelColors::primary_blue_black.rgba() : kDarkGrey));
        column->addWidget(item);
    }
    return menu;
}

void LocalTemplateV1Page::rebuild()
{
    // A chooser never shows the empty view, which would hide the path bar that says where the
    // template goes.
    _loadView->setLoadState(_isChooser && _loadState == PageLoadState::empty ? PageLoadState::content : _loadState);
    buildPathBar();
    buildFolderCells();
    QList<std::shared_ptr<TemplateSet>> sets;
    if (!_isChooser) {
        sets.reserve(_templateList.size());
        // Each card gets its own shared copy of the row, so cards stay valid when _templateList is
        // cleared for a reload. For a chooser the list stays empty, which also clears the grid.
        for (const TemplateFile &f : _templateList)
            sets << std::make_shared<TemplateFile>(f);
    }
    _grid->setItems(sets);
    // Must follow the three build steps above, whose widgets it measures and positions.
    layoutBody();
    placeCorner();
    update();
}

void LocalTemplateV1Page::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    layoutBody();
    placeCorner();
}

bool LocalTemplateV1Page::eventFilter(QObject *watched, QEvent *event)
{
    // The empty picture is a bare QWidget painted from here; returning true keeps its own paint
    // handler from running afterwards.
    if (watched->objectName() == QLatin1String("emptyPicture") && event->type() == QEvent::Paint) {
        auto *w = static_cast<QWidget *>(watched);
        QPainter p(w);
        ListIcons::paint(p, w->rect(), QStringLiteral("ico_template_no"));
        return true;
    }
    // The viewport can change width while the page does not, for instance when the vertical scroll
    // bar appears, and resizeEvent() would miss that. Returning false lets the scroll area handle
    // the event as well.
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize) {
        layoutBody();
        return false;
    }
    if (watched != _content)
        return KState::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The event comes from _content, which is also the cells' parent, so the mouse position
        // and cell->geometry() share one coordinate system and need no mapping.
        if (mouse->button() == Qt::LeftButton && _renamingFolder) {
            // A press elsewhere ends the rename, as the field losing the focus does.
            for (FolderCellWidget *cell : _folderCells)
                if (cell->isRenaming() && !cell->geometry().contains(mouse->position().toPoint()))
                    cell->finishRename();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && !_isChooser) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The menu is asked for on release, and only in the library. It receives the global
        // position, which does not depend on how far the content is scrolled.
        if (asksForContextMenu(*mouse))
            handleOnPointerDown(mouse->globalPosition().toPoint());
    }
    return KState::eventFilter(watched, event);
}
