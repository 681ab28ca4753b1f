#pragma once

#include "model/ValuePair.h"
#include "storage/NetTemplate.h"
#include "ui/KState.h"

#include <functional>

class PrivateFolderListPage;
class QVBoxLayout;

// The folder chooser of the private cloud library: browses folders only, can make a new
// one on the way, and hands the open folder's path to the host, which closes it.
class PrivateTemplateMovePage : public KState {
    Q_OBJECT
public:
    PrivateTemplateMovePage(std::function<void()> onCancel, std::function<void(const QString &path)> onSelect,
                            QString excludeId, QWidget *parent = nullptr);

    const QList<TextPair> &paths() const { return _paths; }
    const QList<PrivateCloudTemplate> &folders() const { return _folders; }
    void openIntoPath(const TextPair &entry);
    void jumpToPath(int index);
    void createNewFolder();
    void choose();

protected:
    void rebuild() override;

private:
    void loadFilesByPath(const QString &path);
    QList<PrivateCloudTemplate> withoutExcluded(const QList<PrivateCloudTemplate> &entries) const;

    std::function<void()> _onCancel;
    std::function<void(const QString &)> _onSelect;
    QString _excludeId;
    QList<TextPair> _paths;
    quint64 _listing = 0; // only the latest listing request's answer is shown
    QList<PrivateCloudTemplate> _folders;
    QWidget *_pathBar = nullptr;
    QVBoxLayout *_pathHolder = nullptr;
    PrivateFolderListPage *_grid = nullptr;
};
