#pragma once

#include "canvas/ActionStack.h"
#include "canvas/ElementActions.h"
#include "canvas/ScaleController.h"
#include "canvas/TemplateScrollController.h"
#include "dataimport/ExcelRefresh.h"
#include "model/Enums.h"
#include "model/TemplateSet.h"
#include "model/events/EventBus.h"
#include "panels/EditBottomMenuParent.h"

#include <QFuture>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class AddElementMenu;
class AlignColumn;
class MultiSelectionBar;
class EditCanvas;
class EditEvent;
class EditMenuPage;
class GlyphButton;
class QCheckBox;
class QHBoxLayout;
class QInputEvent;
class QLabel;
class QLineEdit;
class QMenu;
class UndoWidget;
class WholeNumberField;
class ElSelectIndicatorView;
class CustomSliderSupport;

// Set while a lone key (an arrow or the multi-select key) is held; sent with every
// element shortcut so the canvas can tell a press from a repeat.
inline bool keyHeld = false;

// The page of one open template tab: the canvas with its toolbars, the data-page
// navigator, zoom and the attribute panel. It owns the tab's undo history and never
// calls its canvas: every command is an event carrying the set's id, and it hears only
// the events of that id.
class TemplatePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBusyLockMs = 500;
    static constexpr int kTopBarHeight = 81;
    static constexpr int kPaletteWidth = 81;
    static constexpr int kMultiBarHeight = 40;
    static constexpr int kAlignColumnWidth = 40;
    static constexpr int kBottomBarHeight = 65;
    static constexpr int kMaxOpenTemplates = 5;
    static constexpr int kRefreshDialogHeight = 200;

    explicit TemplatePage(TemplateSet templateSet, QWidget *parent = nullptr);
    ~TemplatePage() override;

    // Whether a set already has a row in the library; the library's answer by default.
    using SavedRowLookup = std::function<QFuture<bool>(qint64 setId)>;
    static void setSavedRowLookup(SavedRowLookup lookup);
    // How many template tabs the main window holds, for the new-template commands.
    static void setOpenTemplateCount(std::function<int()> count);
    // Replaces, in the canvas's elements, fonts that can no longer be used by the default
    // font and tells whether it replaced any. The shell fills it at start-up; without it
    // the page checks nothing.
    using UnsupportedFontCheck = std::function<bool(const std::vector<ElDataPtr> &elements)>;
    static void setUnsupportedFontCheck(UnsupportedFontCheck check);
    static constexpr int kFontCheckDelayMs = 100;

    TemplateSet &templateSet() { return _templateSet; }
    qint64 templateId() const { return _templateSet.id; }
    ActionStack *actionStack() const { return _mActionStack; }
    EditCanvas *canvas() const { return _canvas; }
    EditMenuPage *menuPage() const { return _menuPage; }
    ScaleController &scaleController() { return _scaleController; }
    const QList<ElDataPtr> &selectedElements() const { return *_selectedElements; }
    int pageIndex() const { return _pageIndex; }
    int pageCount() const { return _pageCount; }
    int pageRotation() const { return _pageRotation; }
    bool isBusy() const { return _isBusy; }
    // From the save's key press until it has told its outcome: a close meanwhile waits for
    // it, since only then is it known whether anything is left to ask about.
    bool saveUnderWay() const;
    bool showGuideLines() const { return _showGuideLines; }
    bool showLayoutGrid() const { return _showLayoutGrid; }
    QLineEdit *pageField() const { return _pageField; }
    QWidget *pageNavigator() const { return _navigator; }
    UndoWidget *undoWidget() const { return _undoWidget; }
    QMenu *menu() const { return _menu; }
    QWidget *infoCard() const { return _infoCard; }
    QLabel *infoText() const { return _infoText; }
    GlyphButton *toolbarButton(const QString &labelKey) const;
    AddElementMenu *palette() const { return _palette; }
    AlignColumn *alignColumn() const { return _alignColumn; }

    // The page's commands, as its controls and shortcuts run them.
    void handleSaveTemplate(bool isExitSave = false);
    void templateRotation(int angle);
    void changePageIndex(int page);
    void changeTemplate(TemplateState state);
    void changeElement(ElementState state);
    void askCloseQuestion();
    // Runs the font check over the canvas's last reported elements; an alert tells of a
    // replacement and the page rebuilds when it closes.
    void checkAndReplaceUnsupportedFont2Default();
    // A guarded command runs unless the busy lock is set, and then sets it.
    bool guard();

    // The tool column (TemplatePageAlign.cpp): align or distribute the elements (the
    // selection) as one undoable move; whether a layer button's move can be made; the
    // layer request to the canvas.
    void scaleAlign(Aligning aligning, const QList<ElDataPtr> &elements);
    void getEqually(const QList<ElDataPtr> &elements, Equally equally);
    bool showChangeLayer(LayerAction action) const;
    void changeLayer(LayerAction action);

    QString sizeText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    AlignColumn *buildAlignColumn();
    void recordArrangement(std::vector<MoveAndAlignAction::Entry> entries);
    QWidget *buildTopBar();
    QWidget *buildBottomBar();
    void initMenu();
    void initShortcuts();
    void rebuild();
    // Every text of the page in the current language, after a change of language.
    void retranslate();
    void layoutLayers();
    // Lays the toolbar out so that every control shows in the page's width.
    void fitToolRow();
    void delayed();
    void fireSave(int kind, std::optional<QString> folder = std::nullopt);
    void newTemplate();
    // The re-read dialog of the bound spreadsheet, and the re-read its Refresh asks for;
    // options carry what the user chose after seeing which elements are lost or may have
    // moved.
    void showRefreshDialog();
    void refreshExcelData(TemplateUtils::RefreshOptions options = {});
    void askAboutLostColumns(const QString &message, const TemplateUtils::RefreshReport &report);
    void handleEvent(const EditEvent &event);
    bool isLocked() const;
    void setZoom(double zoom);
    void showPageFieldText(bool focused);
    bool loneKey(QKeyEvent *event, bool down);
    // A key that reaches the page itself while the in-place editor is open: the editor
    // takes the keys, this one first. False when no editor is open.
    bool keyToTextEditor(QKeyEvent *event);
    // A key or mouse press on the page that does not carry Ctrl while the multi-select key
    // counts as held: its release went elsewhere, and the mode ends.
    void endLostMultiSelect(QObject *watched, const QInputEvent &event);
    // Ctrl+Z or Ctrl+Y pressed in a field of the page: the template's undo or redo.
    bool historyKey(QObject *watched, QKeyEvent *event);
    // Before an undo or a redo: text still being typed in place is recorded first.
    void endTextEdit();

    TemplateSet _templateSet;
    std::shared_ptr<QList<ElDataPtr>> _selectedElements;
    std::shared_ptr<std::vector<ElDataPtr>> _allElements;
    EventSubscription _eventBus;
    EventSubscription _refreshMain;
    EventSubscription _printModeEvents;
    EventSubscription _userFontEvents;
    bool _printModeChanged = false;
    bool _userFontDeleted = false;
    bool _multiSelectHeld = false; // the lone key this page holds down is the multi-select key
    ScaleController _scaleController;
    TemplateScrollController _scrollController;
    bool _isBusy = false;
    int _pageCount = 1;
    int _pageIndex = 1;
    int _inputPageIndex = 1;
    double _originX = 0, _originY = 0;
    bool _showGuideLines = true;
    bool _showLayoutGrid = false;
    bool _showTemplateInfo = false;
    ElDataPtr _editingElement;
    ActionStack *_mActionStack = nullptr;
    int _pageRotation = 0;
    bool _exitSavePending = false;
    bool _saveAsked = false; // a save was asked for and the canvas has not taken it yet
    bool _pageFieldFocused = false;

    EditCanvas *_canvas = nullptr;
    QWidget *_topBar = nullptr;
    GlyphButton *_menuButton = nullptr;
    QLabel *_sizeCaption = nullptr;
    QLabel *_refreshLink = nullptr;
    AddElementMenu *_palette = nullptr;
    MultiSelectionBar *_multiBar = nullptr;
    AlignColumn *_alignColumn = nullptr;
    EditMenuPage *_menuPage = nullptr;
    QWidget *_bottomBar = nullptr;
    QWidget *_infoCard = nullptr;
    QLabel *_infoText = nullptr;
    QMenu *_menu = nullptr;
    QHBoxLayout *_toolRow = nullptr;
    QList<GlyphButton *> _toolButtons;
    GlyphButton *_rotatePageButton = nullptr;
    GlyphButton *_lockButton = nullptr;
    UndoWidget *_undoWidget = nullptr;
    QWidget *_navigator = nullptr;
    QWidget *_navigatorRule = nullptr;
    GlyphButton *_firstPage = nullptr, *_previousPage = nullptr, *_nextPage = nullptr, *_lastPage = nullptr;
    QLineEdit *_pageField = nullptr;
    WholeNumberField *_pageEntry = nullptr;
    QCheckBox *_guideBox = nullptr;
    QCheckBox *_gridBox = nullptr;
    QLabel *_sizeLabel = nullptr;
    ElSelectIndicatorView *_indicator = nullptr;
    GlyphButton *_zoomOut = nullptr, *_zoomIn = nullptr;
    CustomSliderSupport *_slider = nullptr;
    QHash<int, std::function<void()>> _shortcutMap;
};
