#pragma once

#include "CloudTileGrid.h"

#include "model/ValuePair.h"
#include "storage/NetTemplate.h"

#include <functional>

// The folders of one private cloud folder as folder pictures with their names. Opening
// hands the host the folder's name and path; the other actions may be left out, and then
// their menu entries only close the menu.
class PrivateFolderListPage : public CloudTileGrid {
    Q_OBJECT
public:
    using Action = std::function<void(const PrivateCloudTemplate &folder)>;

    PrivateFolderListPage(QList<PrivateCloudTemplate> folders, Action onDelete, Action onRename, Action onMove,
                          std::function<void(const TextPair &)> onOpen, QWidget *parent = nullptr);
    void setFolders(QList<PrivateCloudTemplate> folders);
    const QList<PrivateCloudTemplate> &folders() const { return _folders; }

    QList<ContextMenuEntry> menuFor(int index) override;

protected:
    void openItem(int index) override;
    QString idOf(int index) const override { return _folders.value(index).id; }

private:
    QList<PrivateCloudTemplate> _folders;
    Action _onDelete, _onRename, _onMove;
    std::function<void(const TextPair &)> _onOpen;
};
