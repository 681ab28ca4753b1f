#pragma once

#include "model/Enums.h"
#include "model/ValuePair.h"
#include "model/events/EventBus.h"
#include "storage/NetTemplate.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <optional>

class PrivateFolderListPage;
class PrivateTemplateListPage;
class CustomPopupMenu;
class CustomPopupMenuController;
class PrivateIconButton;
class QStackedLayout;
class QVBoxLayout;

// The signed-in user's private cloud library: a path bar, the folders and templates of
// the open folder, sorting, new folders, rename, move, delete, share and download. A
// login prompt while nobody is signed in.
class PrivateTemplatePage : public KState {
    Q_OBJECT
public:
    explicit PrivateTemplatePage(QWidget *parent = nullptr);

    // Kept for the whole run and shared by every instance of the page.
    static inline SortType _orderByType = SortType::TEMPLATE_CREATE_TIME;

    PageLoadState loadState() const { return _loadState; }
    const std::optional<QList<PrivateCloudTemplate>> &templates() const { return _templates; }
    const QList<PrivateCloudTemplate> &folders() const { return _folders; }
    const QList<TextPair> &paths() const { return _paths; }
    const std::optional<QString> &keyword() const { return _keyword; }

    void openIntoPath(const TextPair &entry);
    void jumpToPath(int index);
    void sortPrivateFile(SortType type);
    void createNewFolder();
    void renameTemplate(const PrivateCloudTemplate &entry);
    void handleDelete(const PrivateCloudTemplate &entry);
    void moveTemplate(const PrivateCloudTemplate &entry);
    bool isValid(const PrivateCloudTemplate &entry) const;

protected:
    void rebuild() override;

private:
    void loadFilesByPath(const QString &path);
    void getPrivateCloudTemplatesFromServerV1();
    void getNetTemplatesFromServer();
    void handleEvent(const BusEvent &event);
    void failed(int code, const QString &message);
    // The 160 x 100 sort menu: the two orders, the current one in the primary colour.
    QWidget *buildSortMenu();
    void removeEntry(const PrivateCloudTemplate &entry);
    bool signedIn() const;

    PageLoadState _loadState = PageLoadState::loading;
    QString _failNotice = QStringLiteral("pageLoadStatusNoNet"); // text key of the failure notice
    std::optional<QList<PrivateCloudTemplate>> _templates;
    QList<PrivateCloudTemplate> _folders;
    QList<TextPair> _paths;
    std::optional<QString> _keyword;
    EventSubscription _eventBus;
    bool _reloading = false;
    // Counts the listing requests; only the answer to the latest one is shown.
    quint64 _listing = 0;

    QStackedLayout *_stack = nullptr;
    QWidget *_loginView = nullptr;
    QWidget *_libraryView = nullptr;
    PageLoadView *_loadView = nullptr;
    QVBoxLayout *_pathHolder = nullptr;
    QWidget *_pathBar = nullptr;
    QWidget *_folderGap = nullptr;
    PrivateFolderListPage *_folderGrid = nullptr;
    PrivateTemplateListPage *_templateGrid = nullptr;
    QWidget *_emptyView = nullptr;
    PrivateIconButton *_sortButton = nullptr;
    CustomPopupMenuController *_sortMenuController = nullptr;
    CustomPopupMenu *_sortPopup = nullptr;
    PrivateIconButton *_newFolderButton = nullptr;
};
