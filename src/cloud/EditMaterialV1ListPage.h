#pragma once

#include "MaterialCategoryPage.h"

#include "ui/PageLoadView.h"

#include <QList>

class MaterialTileGrid;
class QPushButton;

// The administrators' view of the materials: the same categories, only the materials the
// user may manage, a delete mark on each, and the way to the upload page.
class EditMaterialV1ListPage : public MaterialCategoryPage {
    Q_OBJECT
public:
    static constexpr int kGroupChangeDelayMs = 100;

    explicit EditMaterialV1ListPage(QWidget *parent = nullptr);

    PageLoadState loadState() const { return _loadState; }
    const QList<MaterialEntity> &materials() const { return _materials; }
    MaterialTileGrid *grid() const { return _grid; }
    QPushButton *uploadButton() const { return _uploadButton; }

    void delImage(const MaterialEntity &material);
    void handleSubmit();

protected:
    void rebuild() override;
    void setGroups(const QList<ListGroupEntity> &groups) override;
    void requestFailed(const QString &notice) override;

private:
    void handleGroupChange(int index);
    void showList(const QList<MaterialEntity> &list);
    void onTabChanged(int index);

    PageLoadState _loadState = PageLoadState::loading;
    QList<MaterialEntity> _materials;
    QList<MaterialEntity> _shownMaterials;

    MaterialTileGrid *_grid;
    PageLoadView *_loadView;
    QPushButton *_uploadButton;
};
