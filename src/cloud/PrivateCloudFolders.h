#pragma once

#include "model/ValuePair.h"
#include "storage/NetTemplate.h"
#include "ui/ContextMenu.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

// What the private library page and its move dialog share: the path stack's bar, the
// proposed name of a new folder and the new-folder dialog with its checks.
namespace PrivateCloudFolders {

// Folders nest at most this many entries deep on the path stack, the root included.
inline constexpr int kMaxPathEntries = 5;

// The root's entry of the path stack.
TextPair rootEntry();
// The path of the open folder: the last entry's, or "0".
QString openPath(const QList<TextPair> &paths);
// "newFolder" with the smallest number from 0 (left out) that no folder carries.
QString proposedName(const QList<PrivateCloudTemplate> &folders);

// The new-folder dialog in the open folder. After a creation the parent is listed again
// and onListed gets its folders with whether the new one is among them (the toast is
// already shown then).
void createNewFolder(QWidget *context, const QList<TextPair> &paths, const QList<PrivateCloudTemplate> &folders,
                     std::function<void(const QList<PrivateCloudTemplate> &folders)> onListed);

// A grid entry's action, given the entry it was chosen on.
using EntryAction = std::function<void(const PrivateCloudTemplate &entry)>;
// The action bound to its entry; an empty action does nothing.
std::function<void()> bindEntry(const EntryAction &action, const PrivateCloudTemplate &entry);
// A grid entry's context menu: the items in order, each a text key and what it does, with a
// divider between each two.
QList<ContextMenuEntry> dividedMenu(const QList<std::pair<QString, std::function<void()>>> &items);

} // namespace PrivateCloudFolders

// A 25 px picture button of the private library (new folder, sort); drawn faded and
// doing nothing while disabled.
class PrivateIconButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 25;
    PrivateIconButton(QString icon, std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _icon;
    std::function<void()> _onTap;
};

// The path of the open folder: nothing at the root; "…" › parent › open folder deeper
// down, the first two as links to their entries.
class PrivatePathBar : public QWidget {
    Q_OBJECT
public:
    PrivatePathBar(const QList<TextPair> &paths, std::function<void(int index)> onJump, QWidget *parent = nullptr);
};
