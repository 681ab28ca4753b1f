/*
 * Shows the pictures of one category at a time and ends the dialog with the path of a local copy
 * of the chosen one. Categories come in through setGroups, which leads to handleGroupChange; the
 * list it loads is stored under setState, and rebuild carries the fields to the grid, the edit
 * button and the load view. Tiles refer to their picture by its index in _materials, while the
 * selection is kept apart as an address and an id. A picture already on disk closes the dialog
 * directly, otherwise it is downloaded first.
 */
#include "MaterialV1ListPage.h"

#include "CloudRoles.h"
#include "DioManager.h"
#include "EditMaterialV1ListPage.h"
#include "MaterialPageKit.h"

#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr int kButtonGap = 12;
}

MaterialV1ListPage::MaterialV1ListPage(QWidget *parent) : MaterialCategoryPage(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(12);
    connect(_tabRow, &CategoryTabRow::currentChanged, this, &MaterialV1ListPage::onTabChanged);
    column->addWidget(_tabRow);

    _grid = new MaterialTileGrid(false);
    _loadView = new PageLoadView(_grid, PageLoadState::loading, this);
    // The two retries differ: a tap on the picture keeps categories that are already there and
    // reloads just the current one, while the load view's own retry asks for the categories again.
    _loadView->setFailView(MaterialPages::failView([this] { retryFromPicture(); }));
    _loadView->setOnRetry([this] { getMaterialGroups(); });
    column->addWidget(_loadView, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    buttons->addStretch(1);
    buttons->addWidget(new DialogTextButton(false, I18n::tr(QStringLiteral("cancel")), [this] { closeDialogOf(this); }, this));
    // The address is read at the moment of the click, so without a selection handleMaterialClick
    // gets an empty optional and answers with a hint.
    _importButton = new DialogTextButton(true, I18n::tr(QStringLiteral("dialogShareImport")),
                                         [this] { handleMaterialClick(_selectedUrl); }, this);
    buttons->addWidget(_importButton);
    _editButton = new DialogTextButton(true, I18n::tr(QStringLiteral("editIcon")), [this] { openEditPage(); }, this);
    _editButton->setVisible(CloudRoles::isAdministrator());
    buttons->addWidget(_editButton);
    column->addLayout(buttons);
}

QString MaterialV1ListPage::localPathOf(const QString &url)
{
    QString name = FileUtils::createMaterialFileName(url);
    if (name.contains(QLatin1String("://"))) {
        // Not below the store's base: the host and the path become folders, each part a
        // plain file name, so the copy stays inside the materials folder.
        const QUrl address(url);
        QStringList parts{QStringLiteral("material"),
                          FileUtils::safeFileName(address.host() + (address.port() > 0 ? QLatin1Char(':') + QString::number(address.port()) : QString()))};
        for (const QString &part : address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts))
            if (part != QLatin1String(".") && part != QLatin1String(".."))
                parts << FileUtils::safeFileName(part);
        name = parts.join(QLatin1Char('/'));
    }
    return FileUtils::kMaterialsFolder + QLatin1Char('/') + name;
}

// Fresh categories may hold other materials than the lists seen before.
void MaterialV1ListPage::groupsReceived() { MaterialPages::itemGroupListMap().clear(); }

void MaterialV1ListPage::requestFailed(const QString &notice)
{
    // The text is set before the state changes, so the notice already says the right thing when it
    // appears.
    MaterialPages::setFailText(_loadView, notice);
    setState([this] { _loadState = PageLoadState::fail; });
}

void MaterialV1ListPage::setGroups(const QList<ListGroupEntity> &groups)
{
    // The base class goes first, because the lines below read _groups and _currentIndex.
    MaterialCategoryPage::setGroups(groups);
    if (_groups.isEmpty()) {
        setState([this] { _loadState = PageLoadState::empty; });
        return;
    }
    handleGroupChange(_currentIndex);
}

void MaterialV1ListPage::onTabChanged(int index)
{
    if (index == _currentIndex)
        return;
    setState([this, index] {
        // The selection belongs to the list of the old tab; kept, it could still be imported after
        // the pictures have changed.
        _selectedUrl.reset();
        _selectedId.reset();
        _currentIndex = index;
        _loadState = PageLoadState::loading;
    });
    handleGroupChange(_currentIndex);
}

void MaterialV1ListPage::handleGroupChange(int index)
{
    // Emptied before the new list is there: until it arrives selectMaterial refuses every index,
    // even if tiles of the old list are still in the grid.
    _materials.clear();
    loadCategory(index, [this](const QList<MaterialEntity> &list) {
        setState([this, list] {
            _materials = list;
            _loadState = _materials.isEmpty() ? PageLoadState::empty : PageLoadState::content;
        });
    });
}

void MaterialV1ListPage::retryFromPicture()
{
    setState([this] { _loadState = PageLoadState::loading; });
    if (_groups.isEmpty())
        getMaterialGroups();
    else
        handleGroupChange(_currentIndex);
}

void MaterialV1ListPage::selectMaterial(int index)
{
    if (index < 0 || index >= _materials.size())
        return;
    setState([this, index] {
        _selectedUrl = _materials[index].url;
        _selectedId = _materials[index].id;
        if (!_selectedId)
            _selectedId = QString(); // a material without an id is still the selected tile
    });
}

void MaterialV1ListPage::handleMaterialClick(const std::optional<QString> &url)
{
    if (!url || url->isEmpty()) {
        toast(I18n::tr(QStringLiteral("addNewIconHint")), -1);
        return;
    }
    if (!url->startsWith(QLatin1String("http"))) {
        toast(I18n::tr(QStringLiteral("urlInvalid")) + QLatin1Char(',') + *url, -1);
        return;
    }
    const QString relative = localPathOf(*url);
    const Result<QString> file = FileUtils::getFile(relative);
    if (!file) {
        toast(I18n::tr(QStringLiteral("urlInvalid")) + QLatin1Char(',') + *url, -1);
        return;
    }
    // A copy from an earlier pick is used as it is, without a new download.
    if (QFileInfo(*file).isFile()) {
        closeDialogOf(this, relative);
        return;
    }
    (void)FileUtils::getDir(QFileInfo(relative).path());
    const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("msgNet")));
    // Must be in scope when downloadFile is called, so that the download belongs to the requests
    // of the waiting notice.
    const RequestGroup::Enter within(wait->requests());
    const Ref self = ref();
    DioManager::getInstance().downloadFile(*url, *file, [self, relative, wait](const ServiceReply &reply) {
        // After a stop the reply is dropped without a message, and the page stays as it was.
        if (wait->stopped())
            return;
        wait->end();
        if (reply.statusCode == 200) {
            // The page may have been closed during the download; the file then stays on disk, but
            // there is no dialog left to answer.
            if (self.mounted())
                closeDialogOf(self.get(), relative);
            return;
        }
        toast(I18n::tr(QStringLiteral("logoDownloadFailedReason"), {reply.statusMessage}), -1);
    });
}

void MaterialV1ListPage::openEditPage()
{
    if (!CloudRoles::isAdministrator())
        return;
    showPageDialog(this, I18n::tr(QStringLiteral("editIcon")), new EditMaterialV1ListPage)
        .then(qApp, whileAlive(this, [this](const QVariant &) {
            // Follows the category shown last on the material pages. With tab 1 current and 3 as
            // the last of five, setCurrentIndex(3) makes the row emit currentChanged, and
            // onTabChanged loads the list. The same tab would emit nothing, so that case, like an
            // index past the end, reloads directly.
            const int last = MaterialPages::lastGroupIndex();
            if (_currentIndex == last || last >= _groups.size())
                handleGroupChange(_currentIndex);
            else
                _tabRow->setCurrentIndex(last);
        }));
}

void MaterialV1ListPage::rebuild()
{
    _editButton->setVisible(CloudRoles::isAdministrator());
    // Tiles are made again only for a new list, so a double tap lands on the tile it began on.
    if (_materials != _shownMaterials || _grid->tiles().size() != _materials.size()) {
        _shownMaterials = _materials;
        QList<QWidget *> tiles;
        const bool superAdmin = CloudRoles::isSuperAdmin();
        const bool vendorAdmin = CloudRoles::isVendorAdmin();
        const std::optional<QString> ownVendor = CloudRoles::userVendorId();
        for (int i = 0; i < _materials.size(); ++i) {
            const MaterialEntity &m = _materials[i];
            // A super administrator sees the mark on each picture that has a vendor, a vendor
            // administrator just on those of the own vendor.
            const bool mark = m.vendorId && (superAdmin || (vendorAdmin && ownVendor && *ownVendor == *m.vendorId));
            auto *tile = new MaterialTile(m.url.value_or(QString()), MaterialTile::Source::web, mark);
            connect(tile, &MaterialTile::tapped, this, [this, i] { selectMaterial(i); });
            connect(tile, &MaterialTile::doubleTapped, this, [this, i] {
                selectMaterial(i);
                handleMaterialClick(_selectedUrl);
            });
            tiles << tile;
        }
        _grid->setTiles(tiles);
    }
    const QList<QWidget *> tiles = _grid->tiles();
    for (int i = 0; i < tiles.size() && i < _materials.size(); ++i) {
        const MaterialEntity &m = _materials[i];
        // A missing id compares as an empty string, matching what selectMaterial stores; among
        // several pictures without an id the address then decides.
        const bool selected = _selectedId && m.id.value_or(QString()) == *_selectedId && m.url == _selectedUrl;
        static_cast<MaterialTile *>(tiles[i])->setBorderColor(selected ? ThemeModelColors::primary_blue_black
                                                                        : QColor(Qt::white));
    }
    _loadView->setLoadState(_loadState);
    update();
}
