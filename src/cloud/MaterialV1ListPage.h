#pragma once

#include "MaterialCategoryPage.h"

#include "ui/PageLoadView.h"

#include <QList>
#include <QString>

#include <optional>

class MaterialTileGrid;
class QPushButton;

// The materials browser: the categories as tabs, the pictures of the current one as a
// grid. Picking a picture makes sure a local copy exists under "Kestrova/materials" and
// closes the dialog with that copy's path (relative to the data root).
class MaterialV1ListPage : public MaterialCategoryPage {
    Q_OBJECT
public:
    explicit MaterialV1ListPage(QWidget *parent = nullptr);

    // The relative path of the local copy of a material address.
    static QString localPathOf(const QString &url);

    PageLoadState loadState() const { return _loadState; }
    const QList<MaterialEntity> &materials() const { return _materials; }
    std::optional<QString> selectedUrl() const { return _selectedUrl; }
    MaterialTileGrid *grid() const { return _grid; }
    PageLoadView *loadView() const { return _loadView; }
    QPushButton *editButton() const { return _editButton; }
    QPushButton *importButton() const { return _importButton; }

    // A tap on a tile, and a double tap (which also picks it).
    void selectMaterial(int index);
    void handleMaterialClick(const std::optional<QString> &url);
    void openEditPage();

protected:
    void rebuild() override;
    void setGroups(const QList<ListGroupEntity> &groups) override;
    void groupsReceived() override;
    void requestFailed(const QString &notice) override;

private:
    void handleGroupChange(int index);
    void onTabChanged(int index);
    void retryFromPicture();

    PageLoadState _loadState = PageLoadState::loading;
    QList<MaterialEntity> _materials;
    QList<MaterialEntity> _shownMaterials; // the list the grid's tiles were made for
    std::optional<QString> _selectedUrl;
    std::optional<QString> _selectedId;

    MaterialTileGrid *_grid;
    PageLoadView *_loadView;
    QPushButton *_importButton;
    QPushButton *_editButton;
};
