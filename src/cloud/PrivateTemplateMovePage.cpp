/*
 * Lets the user walk through the cloud's folders and pick one as a target. _paths is the stack
 * from the root to the open folder; opening adds an entry, jumping back cuts the stack, and both
 * request a listing and rebuild the path bar at once. The answer arrives later, is filtered into
 * _folders and shown through setState. Saving only reports the open path to the host and leaves
 * the page as it is, so the host can keep it open until its own work has succeeded.
 */
#include "PrivateTemplateMovePage.h"

#include "PrivateCloudFolders.h"
#include "PrivateFolderListPage.h"
#include "TemplateRequest.h"

#include "model/I18n.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/ListIcons.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>


PrivateTemplateMovePage::PrivateTemplateMovePage(std::function<void()> onCancel,
                                                 std::function<void(const QString &)> onSelect, QString excludeId,
                                                 QWidget *parent)
    : KState(parent), _onCancel(std::move(onCancel)), _onSelect(std::move(onSelect)), _excludeId(std::move(excludeId))
{
    setObjectName(QStringLiteral("PrivateTemplateMovePage"));
    setMinimumSize(720, 460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 0);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    _pathHolder = new QVBoxLayout;
    top->addLayout(_pathHolder, 1);
    // The gap of 75 px and the button of 25 px together take 100 px beside the path.
    top->addSpacing(100 - PrivateIconButton::kSide);
    auto *newFolder = new PrivateIconButton(QStringLiteral("ic_new_folder"), [this] { createNewFolder(); }, this);
    newFolder->setObjectName(QStringLiteral("newFolderButton"));
    top->addWidget(newFolder, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addSpacing(20);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only opening does something here; the other folder entries just close the menu.
    _grid = new PrivateFolderListPage({}, {}, {}, {}, [this](const TextPair &entry) { openIntoPath(entry); });
    // The scroll area takes ownership of the grid, which was made without a parent.
    scroll->setWidget(_grid);
    column->addWidget(scroll, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 4);
    bottom->addStretch();
    auto *cancel = new DialogTextButton(false, I18n::tr(QStringLiteral("cancel")), [this] {
        if (_onCancel)
            _onCancel();
    });
    cancel->setObjectName(QStringLiteral("moveCancel"));
    auto *save = new DialogTextButton(true, I18n::tr(QStringLiteral("saveTemplateButton")), [this] { choose(); });
    save->setObjectName(QStringLiteral("moveSave"));
    bottom->addWidget(cancel);
    bottom->addSpacing(12);
    bottom->addWidget(save);
    auto *bar = new QWidget(this);
    bar->setFixedHeight(58);
    bar->setLayout(bottom);
    column->addWidget(bar);
    // Has to come last: it runs rebuild, which already needs _pathHolder and _grid.
    openIntoPath(PrivateCloudFolders::rootEntry());
}

// The bar names the new folder at once, while the grid keeps the former folders until the listing
// answers.
void PrivateTemplateMovePage::openIntoPath(const TextPair &entry)
{
    _paths << entry;
    loadFilesByPath(entry.value);
    rebuild();
}

// Cuts the stack behind the chosen entry: index 1 of four entries leaves the root and the first
// folder. With the root alone there is nowhere to jump, and an index outside the stack is ignored.
void PrivateTemplateMovePage::jumpToPath(int index)
{
    if (_paths.size() <= 1 || index < 0 || index >= _paths.size())
        return;
    _paths = _paths.mid(0, index + 1);
    loadFilesByPath(_paths.last().value);
    rebuild();
}

// Keeps folders only and leaves out the entry being moved, so a folder is not offered as its own
// target.
QList<PrivateCloudTemplate> PrivateTemplateMovePage::withoutExcluded(const QList<PrivateCloudTemplate> &entries) const
{
    QList<PrivateCloudTemplate> out;
    for (const PrivateCloudTemplate &e : entries)
        if (e.isDir && e.id != _excludeId)
            out << e;
    return out;
}

void PrivateTemplateMovePage::loadFilesByPath(const QString &path)
{
    const Ref self = ref();
    // Taking a new number makes the answers to all earlier listings stale.
    const quint64 listing = ++_listing;
    TemplateRequest::getPrivateTemplateListByPath(
        path,
        [this, self, listing](const QList<PrivateCloudTemplate> &entries) {
            // The answer for a folder left since would be shown under another path.
            if (self.mounted() && listing == _listing)
                self.setState([this, entries] { _folders = withoutExcluded(entries); });
        },
        [this, self, listing](int, const QString &message) {
            // mounted() is asked first because _listing lies in the page. The failure of an
            // overtaken listing is dropped without a message.
            if (self.mounted() && listing != _listing)
                return;
            toast(message, -1);
            self.setState();
        });
}

void PrivateTemplateMovePage::createNewFolder()
{
    const Ref self = ref();
    PrivateCloudFolders::createNewFolder(this, _paths, _folders, [this, self](const QList<PrivateCloudTemplate> &folders) {
        // The new listing comes unfiltered from the parent folder, so the moved entry has to be
        // taken out again.
        if (self.mounted())
            self.setState([this, folders] { _folders = withoutExcluded(folders); });
    });
}

void PrivateTemplateMovePage::choose()
{
    if (_onSelect)
        _onSelect(PrivateCloudFolders::openPath(_paths));
}

// The bar takes its path only when constructed and is therefore replaced each time; the grid stays
// and just gets a new list.
void PrivateTemplateMovePage::rebuild()
{
    retireWidget(_pathBar); // a tap on the bar itself may have led here
    _pathBar = new PrivatePathBar(_paths, [this](int index) { jumpToPath(index); }, this);
    _pathHolder->addWidget(_pathBar);
    _grid->setFolders(_folders);
}
