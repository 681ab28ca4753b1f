#pragma once

#include "CloudTileGrid.h"

#include "storage/NetTemplate.h"

#include <functional>

// The templates of one private cloud folder as cards: thumbnail, name, columns and size.
// Downloading (menu entry or double click) opens the template in an editor tab.
class PrivateTemplateListPage : public CloudTileGrid {
    Q_OBJECT
public:
    using Action = std::function<void(const PrivateCloudTemplate &entry)>;

    PrivateTemplateListPage(QList<PrivateCloudTemplate> templates, Action onDelete, Action onShare, Action onRename,
                            Action onMove, QWidget *parent = nullptr);
    void setTemplates(QList<PrivateCloudTemplate> templates);
    const QList<PrivateCloudTemplate> &templates() const { return _templates; }

    // Downloads the template into a new local set and opens it.
    static void handleDownload(const PrivateCloudTemplate &entry);

    QList<ContextMenuEntry> menuFor(int index) override;

protected:
    void openItem(int index) override;
    QString idOf(int index) const override { return _templates.value(index).id; }

private:
    QList<PrivateCloudTemplate> _templates;
    Action _onDelete, _onShare, _onRename, _onMove;
};
