#pragma once

#include "ActionStack.h"
#include "AligningLineView.h"
#include "ElementActions.h"
#include "ExcelDataAction.h"
#include "ScaleController.h"
#include "SetFolderSweep.h"
#include "TemplateScrollController.h"

#include "dataimport/ExcelRefresh.h"
#include "elements/ElPolygonCanvas.h"
#include "elements/ElementView.h"
#include "elements/PolygonGenerator.h"
#include "model/AligningOffset.h"
#include "model/ElData.h"
#include "model/ElSize.h"
#include "model/TemplateSet.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/KState.h"

#include <QFuture>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

class EditEvent;
struct TablePointerDownEvent;
class ElCustomContent;
struct ExcelElement;

namespace CanvasFlags {
inline bool versionWarningOff = false;
// The elements of the canvas last loaded or pressed.
inline std::vector<ElDataPtr> currentCanvasElements;
} // namespace CanvasFlags

// What the canvas asks of the template library. The shell installs the library's calls at
// start-up; without them (no library open) nothing is recorded.
namespace CanvasLibrary {
// Sets the set's open time; gives the number of changed rows.
inline std::function<QFuture<Result<int>>(qint64 setId, qint64 ms)> updateOpenTime;
// Writes the set's templates back.
inline std::function<void(const TemplateSet &set)> updateTemplates;
} // namespace CanvasLibrary

// The drawing surface of one open template: its first template's elements over the two
// background elements, at a zoom about the work area's centre and a pan translation.
// Custom painted: element views draw through the same painters as thumbnails and print.
class EditCanvas : public KState {
    Q_OBJECT
public:
    // How a reload treats the undo history: actions follow the reloaded elements (a save,
    // preview or export reload the same elements), or the history is dropped (the label
    // was turned or resized, so stored offsets no longer mean the same).
    enum class Reload { keepHistory, clearHistory };

    EditCanvas(TemplateSet &templateSet, ScaleController &scaleController,
               TemplateScrollController &scrollController, ActionStack *actionStack, QWidget *focusNode,
               QWidget *parent = nullptr);
    ~EditCanvas() override;

    static constexpr double kMargin = 60;
    static constexpr double kFill = 0.85;
    static constexpr int kFocusDelayMs = 300;
    static constexpr int kVersionCheckDelayMs = 500;

    // Geometry, in display pixels at zoom 1.
    double canvasWidth() const { return _canvasWidth.value_or(0); }
    double canvasHeight() const { return _canvasHeight.value_or(0); }
    QSizeF viewSize() const { return _viewSize; }
    ElSize labelSize() const { return _labelSize; }
    QPointF origin() const { return {_originX, _originY}; }

    const std::vector<ElDataPtr> &elements() const { return _elements; }
    // While a large spreadsheet import is made in steps: its elements are not among elements()
    // until they all join the page.
    bool importing() const { return _importInSteps.has_value(); }
    // A save is under way: its outcome is not known yet.
    bool saving() const { return _saving; }
    const std::vector<ElDataPtr> &selectedElements() const { return _selectedElements; }
    int pageCount() const { return _pageCount; }
    int pageIndex() const { return _pageIndex; }
    bool singleSelectMode() const { return _singleSelectMode; }
    // The kind the next click on the canvas places; nothing while none is armed.
    std::optional<ElementType> armedType() const { return _armedType; }
    // The picture (its copy in the set's folder) that the next click places.
    const std::optional<QString> &pickedPicturePath() const { return _pickedPicturePath; }
    bool showGuideLines() const { return _showGuideLines; }
    bool showLayoutGrid() const { return _showLayoutGrid; }
    // The last pointer position over the canvas in window coordinates; (0, 0) once the
    // pointer has left (a paste places what it pastes there).
    QPointF pointerPosition() const { return _pointerPosition; }
    void setSingleSelectMode(bool single) { _singleSelectMode = single; }
    // The alignment lines of the last snapping pass: at most one vertical and one horizontal.
    const std::vector<AligningOffset> &alignLines() const { return _alignLines; }
    // A rubber band is being drawn.
    bool circling() const { return _circling; }
    bool showRulers() const { return _showRulers; }
    // The free polygon tool: armed, with its drawing in progress.
    bool polygonActive() const;
    const PolygonGenerator &polygonGenerator() const { return _polygonGenerator; }

    // The display transform: canvas-box point to widget point and back.
    QPointF canvasToWidget(const QPointF &p) const;
    QPointF widgetToCanvas(const QPointF &w) const;

    // Reloads the template's elements (after a save, preview, export, settings or rotation).
    void reload(Reload history);
    void switchTemplate(int page);
    void handleGestureScale(double zoom);
    // A wheel step: scroll in single-select mode, zoom while the multi-select key is held.
    void handleWheel(double dy, bool multiSelectKey);
    void handlePinch(double scale);
    // Rebuilds the element views (after undo, redo or an edit from outside).
    void refreshViews();
    // What a save of the given kind does once the loading overlay shows: stores the elements
    // into the set, makes its thumbnail and writes its library row.
    void storeSet(BuildContext context, int type, std::optional<QString> folderPath);

    // Reads the bound spreadsheet again (see TemplateUtils::refreshExcelData). A success is
    // one step of the history: the new rows and data page 1; onResult then runs for the
    // messages. Any other result has changed nothing.
    void refreshExcelData(TemplateUtils::RefreshResult onResult, TemplateUtils::RefreshOptions options = {});

    // In-place text editing: the editor element that stands for the edited element, and the
    // text field over it; both null while nothing is edited.
    const ElDataPtr &editingElement() const { return _editingElement; }
    ElCustomContent *textEditor() const;
    // Gives the keys to the in-place editor while one is open; false when none is.
    bool focusTextEditor();
    // Ends an open in-place edit, recording what was typed, and empties the selection.
    void endTextEdit();

protected:
    void onFirstInit() override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupWindowSettings();
    void didChangeMetrics();
    void initData();
    void offsetElements(const QPointF &origin);
    void handleUpdateTemplate();
    void setDragViewSet();
    void templateIndexChange();
    void checkoutStyleVersions();
    void showElement();
    std::unique_ptr<ElementView> makeView(const ElDataPtr &element);
    void handleElementSelect(const ElDataPtr &element);
    void handleDragNotification(const DragViewNotification &n);
    // One row per event type the canvas answers, each to one member function.
    struct DispatchRow {
        std::function<void(EditCanvas &, const EditEvent &)> handler;
        // Most rows act only on events of this canvas's template; the end-of-drag events
        // carry an element id instead and are matched by the handler.
        bool ownTemplateOnly = true;
    };
    using DispatchTable = std::unordered_map<std::type_index, DispatchRow>;
    template <typename E>
    static std::pair<const std::type_index, DispatchRow> row(void (EditCanvas::*handler)(const E &),
                                                             bool ownTemplateOnly = true)
    {
        return {std::type_index(typeid(E)),
                DispatchRow{[handler](EditCanvas &c, const EditEvent &e) { (c.*handler)(static_cast<const E &>(e)); },
                            ownTemplateOnly}};
    }
    static const DispatchTable &dispatchTable();
    void handleEvent(const EditEvent &event);

    // ---- event handlers (EditCanvasEvents.cpp, unless a concern file holds them) ----
    void onMoveElementFinish(const MoveElementFinishEvent &event);
    void onScaleElementFinish(const ScaleElementFinishEvent &event);
    void onAddExcelElements(const AddExcelElementsEvent &event);
    void onPageElement(const PageElementEvent &event);
    void onExcelPage(const ExcelPageEvent &event);
    void onAddElement(const AddElementEvent &event);
    void onRefreshCanvasPage(const RefreshCanvasPageEvent &event);
    void onSetTemplate(const SetTemplateEvent &event);
    void onRotateTemplate(const RotateTemplateEvent &event);
    void onDoubleClick(const DoubleClickEvent &event);
    // A double click on a text or code puts the content editor over it; the next selection
    // of anything else ends the edit and records it.
    void startTextEdit(const ElDataPtr &element);
    void setShowElement();
    // The cell is one of the table's cells or merged cells, and the table is on the page.
    bool tableHolds(const ElDataPtr &table, const ElDataPtr &cell) const;
    // Keeps the text field over the editor element at the current zoom and pan.
    void placeTextEditor();
    void onDeleteElement(const DeleteElementEvent &event);
    void onAuxiliaryline(const AuxiliarylineEvent &event);
    void onLayoutGrid(const LayoutGridEvent &event);
    void onRotateElement(const RotateElementEvent &event);
    void onLockedElement(const LockedElementEvent &event);
    void onDottedLineShow(const DottedLineShowEvent &event);
    void onDottedLine(const DottedLineEvent &event);
    void onChangeLanguage(const ChangeLanguageEvent &event);
    void onDragElement(const DragElementEvent &event);
    void onCopyElement(const CopyElementEvent &event);             // EditCanvasClipboard.cpp
    void onChangeElementLayer(const ChangeElementLayerEvent &event); // EditCanvasLayers.cpp
    void onKeyboardElement(const KeyboardElementEvent &event);     // EditCanvasKeyboard.cpp
    void onTablePointerDown(const TablePointerDownEvent &event);   // EditCanvasTable.cpp

    // ---- selection and placing (EditCanvasSelection.cpp) ----
    void handleSingleSelect(const ElDataPtr &element);
    void handleMultipleSelect(const ElDataPtr &element);
    void clearSelection();
    // Drops selected elements that are no longer on the page (after an undo or a reload).
    void pruneSelection();
    void fireMenuPage();
    // The click-release rule: a click on a member of a group collapses or thins it.
    void handleClickRelease(const ElDataPtr &element);
    // Adds elements (a background at the bottom, the others on top); byHand records it.
    void addNewElement(const std::vector<ElDataPtr> &elements, bool byHand = true);
    // Creates an element of the kind at a canvas point and selects it.
    // Moves a new element that would lie off the label (or stick out of it) onto it.
    void keepOnLabel(ElData &element) const;
    void addElementWidget(ElementType type, const QPointF &at);
    bool idTaken(qint64 id) const;
    // Gives an element (and its cells) ids that nothing else on the page has.
    void ensureUniqueIds(ElData &element);

    // ---- keyboard (EditCanvasKeyboard.cpp) ----
    void changeElement(ElementState state, bool pressed);
    void keyboardMoveElement(ElementState state, bool pressed);
    void keyboardMoveElementLongPress(ElementState state);
    void nudgeRepeatStep();
    void stopNudge();
    void setSingleSelectModeAndTell(bool single);
    void keyboardRotateElement(int angle);
    bool isLocked() const;
    void keyboardLockElement(bool locked);
    void keyboardSelectedAllElement();
    void keyboardUnSelectedAllElement();
    void keyboardDeleteElement(const std::optional<QList<qint64>> &ids = std::nullopt);
    void keyboardElementFont(ElementState state);
    // The selected elements that commands may move, turn or delete.
    std::vector<ElDataPtr> unlockedSelection() const;
    void pushAction(std::unique_ptr<IAction> action);
    void pushMove(const std::vector<ElDataPtr> &elements, const QPointF &offset);
    // Where the elements stand as a move by the pointer or the arrows begins: its undo puts
    // them back there.
    void noteMoveStart(const std::vector<ElDataPtr> &elements);
    MoveAndAlignAction::Entry moveEntry(const ElDataPtr &element, const QPointF &offset) const;

    // ---- clipboard (EditCanvasClipboard.cpp) ----
    void keyboardCopyElement();
    void keyboardPasteElement();
    void pasteElement();
    void pasteImageToCreateElement(const QStringList &uris, const QPointF &at);
    void pasteTextToCreateElement(const QString &text, const QPointF &at);
    void selectPasted(const std::vector<ElDataPtr> &pasted);
    QPointF pastePoint() const;
    ElDataPtr copyWithId(const ElData &element, int index);

    // ---- layers and the context menu (EditCanvasLayers.cpp) ----
    std::optional<ActionResult> handleLayerChange(LayerAction action);
    void showContextMenu(const ElDataPtr &element);

    // Imported spreadsheet columns become elements; the rows become data pages
    // (EditCanvasExcel.cpp, with binding one column to an element). Many columns are made in
    // steps under the loading overlay, so that the window keeps painting; their elements join
    // the page together at the end, as one step of the history.
    void addExcelData(const std::vector<AddExcelElementsEvent::Column> &columns);
    struct ImportInSteps {
        std::vector<AddExcelElementsEvent::Column> columns;
        std::vector<ElDataPtr> made;
        size_t next = 0;
        int pageBefore = 1;
        int topZOrder = 0;
    };
    void makeImportedElements(ImportInSteps &job, bool inOneGo);
    void continueImportInSteps();
    void placeImportedElements(ImportInSteps job);
    // A new import's elements moved clear of what earlier imports placed on the label.
    void placeClearOfEarlierImports(const std::vector<ElDataPtr> &made);
    static std::vector<AddExcelElementsEvent::Column> excelColumns(const std::vector<ExcelElement> &elements);
    void showExcelDialog();
    void onImportExcelElement(const ImportExcelElementEvent &event);
    void handleImportExcel(ElDataPtr element);
    void bindExcelColumn(const ElDataPtr &element, const AddExcelElementsEvent::Column &column);
    // Puts one side of bound elements' data on them, recounts the pages and shows page (the
    // shown one when none).
    void applyExcelData(const std::vector<ExcelDataAction::Entry> &entries, bool after, std::optional<int> page);
    ExcelDataAction::Apply excelDataApply();
    // After a successful re-read: entries hold the bound elements' data before it.
    void recordExcelRefresh(std::vector<ExcelDataAction::Entry> entries, int pageBefore);
    // The quote picker for a quote part of an element (EditCanvasQuote.cpp).
    void onAddQuoteElement(const AddQuoteElementEvent &event);
    void showQuoteDialog(const ElDataPtr &element, const CustomData &part, bool adding);
    void applyQuoteChoice(const ElDataPtr &element, const CustomData &part, bool adding,
                          const std::optional<QString> &text, const QString &ids);
    bool isSelected(qint64 id) const;
    ElementView *viewAt(const QPointF &canvasPoint) const;
    // The cursor of the handle or element under the pointer.
    void updateCursor(const QPointF &position);
    // A code whose content its symbology refuses tells why while the pointer is over it.
    // The refused content's red box while the pointer rests on that code.
    void showCodeCheckMessage(const QPointF &position);
    void paintScrollBars(QPainter &painter);

    // ---- snapping and alignment lines (EditCanvasSnapping.cpp) ----
    // One snapping pass of the moved selection against the page's other elements.
    void setAlignmentLine(const std::vector<ElDataPtr> &selection);
    // The grid and alignment lines, in the work area's unzoomed units.
    void paintAlignmentLayer(QPainter &painter);

    // ---- rubber band (EditCanvasBand.cpp) ----
    void startBand(const QPointF &widgetPoint);
    // A pointer move with the primary button down on the empty canvas; true when a band takes it.
    bool moveBand(const QPointF &widgetPoint, Qt::MouseButtons buttons);
    void endBand();
    // Selects what lies inside the band (display pixels at zoom 1), drops what lies outside.
    void circlingSelectedElement(double left, double top, double right, double bottom);
    void paintBand(QPainter &painter) const;

    // ---- rulers and the dotted guide of a dragged line end (EditCanvasRulers.cpp, EditCanvasLineEnds.cpp) ----
    void paintRulers(QPainter &painter) const;
    void paintDottedLine(QPainter &painter) const;

    // ---- pictures from the disk and logos from the materials (EditCanvasPictures.cpp) ----
    void addElImageWidget();
    void addElLogoWidget();
    // Copies a picture into the set's folder (a large one compressed off the interface
    // thread) and arms its kind; false after an error toast about the file.
    bool armPicture(ElementType type, const QString &path);

    // ---- the free polygon tool (EditCanvasPolygon.cpp) ----
    void startPolygon();
    // Leaves the tool without a polygon.
    void stopPolygon();
    void onPolygonClosed(const ElDataPtr &shape);
    bool polygonPress(QMouseEvent *event);
    bool polygonHover(QMouseEvent *event);
    // Saving, exporting, label settings and turns (EditCanvasSave.cpp).
    void handleSaveEvent(const SaveTemplateEvent &event);
    void setTemplateReferences(qint64 id);
    void onSave(BuildContext context, int type, std::optional<QString> folderPath);
    void onSaveTemplate(BuildContext context, TemplateSet set, int type);
    void finishSave(BuildContext context, const TemplateSet &set, int type);
    void openPrintPage(BuildContext context);
    void printAfterFailedSave(BuildContext context, int type);
    // Once the row is stored (or not): the picture that lost its place goes.
    void settleThumbnail(bool stored);
    void settleTemplateFile(bool stored);
    void confirmPdfExport(BuildContext context, std::optional<QString> folderPath);
    void restoreLastPrinter();
    void showSaveAsSuccessToast(const TemplateSet &set);
    void showSaveAsDialog(BuildContext context);
    void onSaveAs(BuildContext context, const QString &name, const QString &folderPath);
    void onSaveImage(int type);
    void exportPicture(const QString &picture, int type);
    void showSetTemplateSizeDialog(BuildContext context);
    void rotateTemplateSetPage(int angle);
    // Builds the canvas from the set as it is stored, without writing the elements back first.
    void reloadFromSet(Reload history);
    // The thumbs of the two bars in widget pixels; empty while no bar shows.
    QRectF horizontalThumb();
    QRectF verticalThumb();

    TemplateSet &_templateSet;
    ScaleController &_scaleController;
    TemplateScrollController &_scrollController;
    ActionStack *_actionStack;
    QPointer<QWidget> _focusNode;

    Template *_template = nullptr;
    double _originX = 0, _originY = 0;
    int _pageCount = 1;
    int _pageIndex = 1;
    std::optional<double> _canvasWidth, _canvasHeight;
    QSizeF _viewSize;
    ElSize _labelSize;
    std::vector<ElDataPtr> _elements;
    bool _loaded = false;
    std::optional<ImportInSteps> _importInSteps;
    bool _singleSelectMode = true;
    bool _multiSelectKeyDown = false; // as the page last reported the key
    std::vector<ElDataPtr> _selectedElements;
    ElDataPtr _currentElement;
    bool _ignoreMetrics = false;
    bool _saving = false;
    // The save under way: the picture its new one replaces once the row names it, and why a
    // new picture could not be made.
    std::optional<QString> _replacedThumbnail;
    std::optional<Error> _thumbnailFailure;
    // The remembered printer while a PDF export's print page is open.
    std::optional<std::optional<QString>> _pdfLastPrinter;
    bool _firstBuild = true;
    int _scrollListener = 0;
    EventSubscription _eventBus;
    EventSubscription _tableEvents;

    std::vector<std::unique_ptr<ElementView>> _views;
    ElementView *_pressedView = nullptr;
    enum class ThumbDrag { none, horizontal, vertical } _thumbDrag = ThumbDrag::none;
    QPointF _lastGlobal;
    struct ScaleStart {
        qint64 id = 0;
        ScaleAction::Geometry geometry;
    };
    std::optional<ScaleStart> _scaleSnapshot;
    QPointF _pointerPosition;
    QPointF _lastReleaseGlobal;
    qint64 _pressedElementId = 0; // the element this canvas's last press went to
    std::optional<ElementType> _armedType;
    std::optional<int> _armedShape;
    // The copy in the set's folder that an armed picture or logo shows.
    std::optional<QString> _pickedPicturePath;
    bool _showGuideLines = true;
    bool _showLayoutGrid = false;
    bool _showDottedLine = false;
    QPointF _dottedStart, _dottedEnd;
    std::vector<AligningOffset> _alignLines;
    AligningLineView _aligningLineView;
    bool _showRulers = true;
    PolygonGenerator _polygonGenerator;
    ElPolygonCanvas _polygonCanvas{_polygonGenerator};
    bool _circling = false;
    std::vector<ElDataPtr> _bandKeeps; // selected before a band of the multi-select key
    // The band's corners in the unscaled canvas box, under the pointer.
    QPointF _circleStart, _circleEnd;
    QPointF _nudgeStep, _nudgeTotal;
    std::unordered_map<qint64, MoveAndAlignAction::Place> _moveStart;
    ElDataPtr _editingElement;
    ElDataPtr _editedElement;
    std::optional<ElContent> _contentBeforeEdit;
    int _pageOfEdit = 1; // the data page the in-place edit began on
    QPointer<ElCustomContent> _textEditor;
    // Last, so it goes first: the set's folder keeps what this canvas names while it lives.
    void heldTexts(const SetFolderSweep::TextVisit &visit) const; // EditCanvasSave.cpp
    SetFolderSweep::Holding _pictureHolding{[this](const SetFolderSweep::TextVisit &visit) { heldTexts(visit); }};
};
