/*
 * Shows one category of cloud materials at a time in a tile grid, and lets administrators delete
 * tiles or open the upload page. The group list arrives first, then the current index picks the
 * category to load, and the loaded list is filtered by vendor before it becomes tiles. Code that
 * changes what is shown writes the load state inside setState, and rebuild carries the fields over
 * to the widgets. A deletion or a closed upload dialog loads the current category again instead of
 * editing the list in place.
 */
#include "EditMaterialV1ListPage.h"

#include "CloudRoles.h"
#include "MaterialPageKit.h"
#include "MaterialRequest.h"
#include "UploadMaterialV1ListPage.h"

#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

EditMaterialV1ListPage::EditMaterialV1ListPage(QWidget *parent) : MaterialCategoryPage(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 16);
    column->setSpacing(12);
    connect(_tabRow, &CategoryTabRow::currentChanged, this, &EditMaterialV1ListPage::onTabChanged);
    column->addWidget(_tabRow);

    _grid = new MaterialTileGrid(false);
    _loadView = new PageLoadView(_grid, PageLoadState::loading, this);
    // The fail view resumes where loading broke off: without groups it asks for them again,
    // otherwise it reloads just the current category.
    _loadView->setFailView(MaterialPages::failView([this] {
        setState([this] { _loadState = PageLoadState::loading; });
        if (_groups.isEmpty())
            getMaterialGroups();
        else
            handleGroupChange(_currentIndex);
    }));
    _loadView->setOnRetry([this] { getMaterialGroups(); });
    column->addWidget(_loadView, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(new DialogTextButton(false, I18n::tr(QStringLiteral("cancel")), [this] { closeDialogOf(this); }, this));
    _uploadButton = new DialogTextButton(true, I18n::tr(QStringLiteral("uploadIcon")), [this] { handleSubmit(); }, this);
    _uploadButton->setVisible(CloudRoles::isAdministrator());
    buttons->addWidget(_uploadButton);
    column->addLayout(buttons);
}

void EditMaterialV1ListPage::requestFailed(const QString &notice)
{
    MaterialPages::setFailText(_loadView, notice);
    setState([this] { _loadState = PageLoadState::fail; });
}

// An empty group list ends in the empty state, since there is no category to load.
void EditMaterialV1ListPage::setGroups(const QList<ListGroupEntity> &groups)
{
    MaterialCategoryPage::setGroups(groups);
    if (_groups.isEmpty()) {
        setState([this] { _loadState = PageLoadState::empty; });
        return;
    }
    // The index is read when the timer fires, so a tab chosen during the delay is the one loaded.
    // With the page as context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(kGroupChangeDelayMs, this, [this] { handleGroupChange(_currentIndex); });
}

void EditMaterialV1ListPage::onTabChanged(int index)
{
    if (index == _currentIndex)
        return;
    setState([this, index] {
        _currentIndex = index;
        _loadState = PageLoadState::loading;
    });
    handleGroupChange(_currentIndex);
}

// Empties the list outside setState, so this step alone does not touch the tiles; showList later
// sets the new list and ends the loading state.
void EditMaterialV1ListPage::handleGroupChange(int index)
{
    _materials.clear();
    loadCategory(index, [this](const QList<MaterialEntity> &list) { showList(list); });
}

// A super administrator sees the whole list, others just the materials whose vendor id equals
// their own. With own id "7" and materials of "7", "9" and none, one remains. Two absent ids
// compare equal, so a user without a vendor id sees the materials without one.
void EditMaterialV1ListPage::showList(const QList<MaterialEntity> &list)
{
    const bool superAdmin = CloudRoles::isSuperAdmin();
    const std::optional<QString> own = CloudRoles::userVendorId();
    QList<MaterialEntity> shown;
    for (const MaterialEntity &m : list)
        if (superAdmin || m.vendorId == own)
            shown << m;
    if (CloudRoles::isVendorAdmin())
        toast(I18n::tr(QStringLiteral("toastHideNoEditIcon")), 0);
    // The state follows the filtered list: a category whose materials all belong to other vendors
    // shows as empty.
    setState([this, shown] {
        _materials = shown;
        _loadState = _materials.isEmpty() ? PageLoadState::empty : PageLoadState::content;
    });
}

void EditMaterialV1ListPage::delImage(const MaterialEntity &material)
{
    if (!CloudRoles::isAdministrator() || !material.id)
        return;
    // A listed material lies in the category it was listed under.
    const int shownType = _currentIndex >= 0 && _currentIndex < _groups.size() ? _groups[_currentIndex].id : 0;
    // The material's own type wins. Without one, the id of the open tab's group is used: at index
    // 2 with group id 41 the type is 41, and an index outside the groups gives 0.
    const int type = material.type.value_or(shownType);
    const QString id = *material.id;
    const Ref self = ref();
    AlertDialogOptions options;
    // Type and id are captured by value and the page through a ref, because the list may change or
    // the page go away before the user confirms or the service answers.
    options.rightButtonCallBack = [self, type, id] {
        const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("deleting")));
        const RequestGroup::Enter within(wait->requests());
        MaterialRequest::materialDeleteById_V1(
            type, id,
            [self, wait](const Json &) {
                wait->end();
                toast(I18n::tr(QStringLiteral("deleteSucceed")), 1);
                // Emptied before the page check, so this happens even when the page has gone by
                // the time the deletion succeeds.
                MaterialPages::itemGroupListMap().clear();
                auto *page = static_cast<EditMaterialV1ListPage *>(self.get());
                if (!self.mounted() || !page)
                    return;
                self.setState([page] { page->_loadState = PageLoadState::loading; });
                page->handleGroupChange(page->_currentIndex);
            },
            [wait](int, const QString &message) {
                // A wait that was already stopped is neither ended again nor followed by a failure
                // toast.
                if (wait->stopped())
                    return;
                wait->end();
                toast(message, -1);
            });
    };
    showAlertDialog(this, I18n::tr(QStringLiteral("dialogFeedbackTitleRemind")),
                    I18n::tr(QStringLiteral("deletedTemplateHint")), options);
}

void EditMaterialV1ListPage::handleSubmit()
{
    if (!CloudRoles::isAdministrator())
        return;
    // The dialog's result is ignored: the category is reloaded whatever it was. whileAlive guards
    // the callback because its context is the application, which outlives the page.
    showPageDialog(this, I18n::tr(QStringLiteral("uploadIcon")), new UploadMaterialV1ListPage)
        .then(qApp, whileAlive(this, [this](const QVariant &) {
            setState([this] { _loadState = PageLoadState::loading; });
            handleGroupChange(_currentIndex);
        }));
}

void EditMaterialV1ListPage::rebuild()
{
    _uploadButton->setVisible(CloudRoles::isAdministrator());
    // Tiles are remade when the list differs from the one last shown or the grid's count does not
    // match it, so a mere change of load state keeps the existing tiles.
    if (_materials != _shownMaterials || _grid->tiles().size() != _materials.size()) {
        _shownMaterials = _materials;
        const bool superAdmin = CloudRoles::isSuperAdmin();
        QList<QWidget *> tiles;
        for (const MaterialEntity &m : std::as_const(_materials)) {
            auto *tile = new MaterialTile(m.url.value_or(QString()), MaterialTile::Source::web,
                                          superAdmin && m.vendorId.has_value());
            tile->setBorderColor(QColor::fromRgba(MaterialTile::kGreyBorder));
            tile->setCursor(Qt::ArrowCursor);
            // A material without an id gets no mark, as delImage could not delete it. The lambda
            // holds its own copy, which stays valid after _materials is cleared.
            if (m.id)
                tile->addDeleteMark([this, m] { delImage(m); });
            tiles << tile;
        }
        _grid->setTiles(tiles);
    }
    _loadView->setLoadState(_loadState);
    update();
}
