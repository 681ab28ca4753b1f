#pragma once

#include "model/Enums.h"
#include "model/ValuePair.h"
#include "model/events/EventBus.h"
#include "storage/TemplateFile.h"
#include "ui/KState.h"
#include "ui/PageLoadView.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class CustomPopupMenuController;
class FolderCellWidget;
class QLabel;
class QScrollArea;
class TemplateCardGrid;
class TemplatePathChangeController;
class TemplateDbHelper;

// The local library, one folder at a time: the path bar, the sub-folders, then the sets,
// with a sort menu, a new-folder button and, for administrators, batch upload. As a folder
// chooser (isChooser) it lists folders only and reports the folder shown to its controller.
class LocalTemplateV1Page : public KState {
    Q_OBJECT
public:
    static constexpr int kCornerIcon = 25;
    static constexpr int kCornerGap = 15;
    static constexpr int kFolderMaxWidth = 172;
    static constexpr qreal kFolderAspect = 1.1;
    static constexpr int kGap = 20;
    static constexpr int kPathPx = 14;
    static constexpr int kMaxFolderName = 20;

    LocalTemplateV1Page(bool isChooser = false, std::optional<QString> hideFolderSId = std::nullopt,
                        TemplatePathChangeController *pathController = nullptr, QWidget *parent = nullptr);
    ~LocalTemplateV1Page() override;

    // The sort order of every library page and chooser for the rest of the run.
    static OrderByType orderByType();
    static void setOrderByType(OrderByType order) { _orderByType = order; }

    bool isChooser() const { return _isChooser; }
    PageLoadState loadState() const { return _loadState; }
    const QList<TemplateFile> &templateList() const { return _templateList; }
    const QList<TemplateFile> &folderList() const { return _folderList; }
    const QList<TextPair> &pathList() const { return _pathList; }
    const std::optional<QString> &keyword() const { return _keyword; }
    const std::optional<TemplateFile> &renamingFolder() const { return _renamingFolder; }
    const QList<TemplateFile> &selectedFolders() const { return _selectedFolders; }
    const QList<TemplateFile> &selectedTemplates() const { return _selectedTemplates; }
    int pageHash() const { return _pageHash; }
    // The sId of the folder shown ("0" at the root).
    QString currentPath() const;
    // Loads in flight; tests wait for zero.
    int pendingLoads() const { return _pendingLoads; }

    // The views, for the tests and the screenshots.
    QList<FolderCellWidget *> folderCells() const { return _folderCells; }
    TemplateCardGrid *templateGrid() const { return _grid; }
    QWidget *sortButton() const { return _sortButton; }
    QWidget *newFolderButton() const { return _newFolderButton; }
    QWidget *batchButton() const { return _batchButton; }
    QWidget *pathBar() const { return _pathBar; }
    // The path bar's texts in order, links and plain name alike.
    QStringList pathBarTexts() const;
    QScrollArea *body() const { return _scroll; }

    void openIntoPath(const TextPair &entry);
    void jumpToPath(const TextPair &entry);
    void sortLocalTemplate(OrderByType order);
    void reload();
    // The search filter of a load: a template whose name holds the keyword, or whose size
    // in whole millimetres is it ("50", "30", "50x30"); never a folder.
    static bool isValid(const TemplateFile &file, const std::optional<QString> &keyword);

    // The operations of the menus.
    QList<struct ContextMenuEntry> folderMenu(const TemplateFile &folder);
    QList<struct ContextMenuEntry> templateMenu(const TemplateFile &file);
    // Shows the menu of the hovered item at a global position; false with nothing hovered.
    bool handleOnPointerDown(const QPoint &globalPos);
    void createNewFolder();
    void handleRenameComplete(const TemplateFile &folder, const QString &name);
    void renameFolderInPlace(const TemplateFile &folder);
    void moveItem(const TemplateFile &item);
    void deleteFolder(const TemplateFile &folder);
    void renameTemplate(const TemplateFile &file);
    void copyTemplate(const TemplateFile &file);
    void showMultipleTemplatePage();
    bool mayBatchUpload() const;

protected:
    void onFirstInit() override;
    void rebuild() override;
    void didChangeDependencies() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadFilesByPath(const QString &path);
    void handleEvent(const BusEvent &event);
    void handleSelect(const struct TemplateListSelectEvent &event);
    void clearSelections();
    void buildPathBar();
    void buildChooserPathBar();
    void buildFolderCells();
    void layoutBody();
    void placeCorner();
    QWidget *buildSortMenu();
    void refreshFromEvent(const std::optional<QString> &keyword, bool takesKeyword);
    void moveTo(const TemplateFile &item, const QString &target);

    static inline OrderByType _orderByType = OrderByType::UPDATE_TIME;

    bool _isChooser;
    std::optional<QString> _hideFolderSId;
    QPointer<TemplatePathChangeController> _pathController;
    int _pageHash;

    QList<TemplateFile> _templateList;
    QList<TemplateFile> _folderList;
    PageLoadState _loadState = PageLoadState::loading;
    QList<TextPair> _pathList;
    std::optional<TemplateFile> _renamingFolder;
    std::optional<QString> _keyword;
    QList<TemplateFile> _selectedFolders;
    QList<TemplateFile> _selectedTemplates;
    CustomPopupMenuController *_sortMenuController;
    int _pendingLoads = 0;
    int _loadSerial = 0;

    PageLoadView *_loadView = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QWidget *_pathBar = nullptr;
    QList<FolderCellWidget *> _folderCells;
    TemplateCardGrid *_grid = nullptr;
    QWidget *_emptyView = nullptr;
    QWidget *_sortButton = nullptr;
    QWidget *_newFolderButton = nullptr;
    QWidget *_batchButton = nullptr;
    EventSubscription _eventBus;
    EventSubscription _eventBus2;
};
