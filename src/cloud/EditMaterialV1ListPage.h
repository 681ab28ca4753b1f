#pragma once

#include "storage/ListGroupEntity.h"
#include "storage/MaterialEntity.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <QList>

class CategoryTabRow;
class MaterialTileGrid;
class QPushButton;

// The administrators' view of the materials: the same categories, only the materials the
// user may manage, a delete mark on each, and the way to the upload page.
class EditMaterialV1ListPage : public KState {
    Q_OBJECT
public:
    static constexpr int kGroupChangeDelayMs = 100;

    explicit EditMaterialV1ListPage(QWidget *parent = nullptr);

    PageLoadState loadState() const { return _loadState; }
    int currentIndex() const { return _currentIndex; }
    const QList<MaterialEntity> &materials() const { return _materials; }
    CategoryTabRow *tabRow() const { return _tabRow; }
    MaterialTileGrid *grid() const { return _grid; }
    QPushButton *uploadButton() const { return _uploadButton; }

    void delImage(const MaterialEntity &material);
    void handleSubmit();

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    void getMaterialGroups();
    void setGroups(const QList<ListGroupEntity> &groups);
    void handleGroupChange(int index);
    void showList(const QList<MaterialEntity> &list);
    void onTabChanged(int index);

    PageLoadState _loadState = PageLoadState::loading;
    QList<ListGroupEntity> _groups;
    int _currentIndex = 0;
    QList<MaterialEntity> _materials;
    QList<MaterialEntity> _shownMaterials;

    CategoryTabRow *_tabRow;
    MaterialTileGrid *_grid;
    PageLoadView *_loadView;
    QPushButton *_uploadButton;
};
