/*
 * Holds the core of the template editor's canvas: it turns the stored template into a list of
 * elements, fits the label into the view, shows one data page at a time and paints everything
 * under one zoom and pan. A load works out the geometry first, because stored positions count from
 * the label's corner and are shifted by its origin on the canvas. Page changes, resizes and
 * painting then share that list and origin, and a write-back passes both on, so it has to run
 * before a reload replaces them. Zoom and pan live in controllers owned by the caller and must
 * outlive the canvas.
 */
#include "EditCanvas.h"

#include "CanvasUnits.h"
#include "ElementActions.h"

#include "dataimport/TemplateUtils.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElDataFactory.h"

#include "elements/EditorFlags.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "elements/ElTableViewState.h"
#include "model/ElTableStyle.h"
#include "model/I18n.h"
#include "model/Ids.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/ModalLayer.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
namespace {

const QColor kCanvasGrey = QColor::fromRgba(0xFFE4E4E4);
constexpr double kScrollBarThickness = 8;

// A background element: locked, one empty content, the label size and paper shape.
ElDataPtr makeBackground(const ElSize &size, const ElSize &labelSize, int shapeType, double x, double y)
{
    auto el = std::make_shared<ElData>(Ids::next(), ElementType::background);
    el->frame.x = el->frame.originX = x;
    el->frame.y = el->frame.originY = y;
    el->frame.width = size.width;
    el->frame.height = size.height;
    el->state = ElState::create(false);
    el->state.isLock = true;
    el->content = ElContent(Content{});
    if (auto *style = el->styleAs<ElBackgroundStyle>()) {
        style->templateSize = labelSize;
        style->shapeType = shapeType;
    }
    return el;
}

// The canvas's own backgrounds (the canvas box and the label) have no content text at all; a
// stored background is a picture and has its path.
bool isCanvasBackground(const ElData &el)
{
    return el.type == ElementType::background && (!el.content.current || !el.content.current->content.has_value());
}

// The cell elements of a table: they hold the table's texts, one content per data page.
template <typename F>
void forEachCell(const ElData &table, F f)
{
    // An element that is not a table gives no calls, so callers may pass any kind. The cells are
    // held by shared pointer, so even a const table hands out cells that the callback may change,
    // which templateIndexChange relies on.
    if (const auto *style = table.styleAs<ElTableStyle>(); style && table.type == ElementType::table)
        for (const auto *group : {&style->cells, &style->mergedCells})
            for (const ElDataPtr &cell : *group)
                if (cell)
                    f(*cell);
}

// The composition pass re-measures the texts it changes through the element views.
void installSizers()
{
    // The static initialiser runs once per process, however many canvases are opened; the sizers
    // are shared by all of them and capture nothing of a canvas.
    static const bool installed = [] {
        TemplateUtils::Sizers sizers;
        sizers.text = [](ElData &e) { ElWidget::setElTextWidgetSize(e); };
        sizers.barcode = [](ElData &e) { ElCodeSizing::fitCode(e); };
        sizers.qr = [](ElData &e, bool refresh) { ElCodeSizing::fitCode(e, refresh); };
        TemplateUtils::setSizers(std::move(sizers));
        ElData::setCodeFitRepair([](ElData &e) { ElCodeSizing::fitCode(e); });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

EditCanvas::EditCanvas(TemplateSet &templateSet, ScaleController &scaleController,
                       TemplateScrollController &scrollController, ActionStack *actionStack, QWidget *focusNode,
                       QWidget *parent)
    : KState(parent), _templateSet(templateSet), _scaleController(scaleController),
      _scrollController(scrollController), _actionStack(actionStack), _focusNode(focusNode)
{
    setMouseTracking(true);
    // Qt no longer clears the widget before a paint, so paintEvent has to cover the whole
    // rectangle itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    ScreenUtils::initialize();
    installSizers();
    // The callback holds a bare this, so the returned id is kept for the destructor to remove the
    // listener from a controller that lives on.
    _scrollListener = _scrollController.addListener([this] { update(); });
    // Bound to the canvas: the request dies with it, so a closed tab never takes focus. A
    // field of the page the user has chosen since keeps it, and so does a dialog opened since.
    QTimer::singleShot(kFocusDelayMs, this, [this] {
        const QWidget *focus = QApplication::focusWidget();
        if (_focusNode && !(focus && _focusNode->isAncestorOf(focus)) && !ModalLayer::topLayerOf(window()))
            _focusNode->setFocus(Qt::OtherFocusReason);
    });
    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &e) { handleEvent(e); });
    _tableEvents = EventBusExt::getDefault().listen<TablePointerDownEvent>(
        this, [this](const TablePointerDownEvent &e) { onTablePointerDown(e); });
    // The guarded pointer turns the callback into a no-op once the canvas is gone.
    QPointer<EditCanvas> self(this);
    _polygonGenerator.onClosed = [self](const ElDataPtr &shape) {
        if (self)
            self->onPolygonClosed(shape);
    };
    if (_focusNode)
        _focusNode->installEventFilter(this);
}

bool EditCanvas::eventFilter(QObject *watched, QEvent *event)
{
    // After the focus has moved, the release of a held arrow key goes to another widget, so a
    // running nudge has to be ended here.
    if (watched == _focusNode && event->type() == QEvent::FocusOut)
        stopNudge();
    return KState::eventFilter(watched, event);
}

EditCanvas::~EditCanvas()
{
    // An import still being made goes with the canvas, and so does its overlay.
    if (_importInSteps)
        hideLoading();
    // Before the first load the element list is empty and the origin is still 0, so there is
    // nothing to store.
    if (_loaded) {
        // Stored sizes are converted with the canvas's units, not those another screen set.
        CanvasUnits units;
        (void)TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements, QPointF(_originX, _originY));
    }
    _eventBus.cancel();
    _tableEvents.cancel();
    _scrollController.removeListener(_scrollListener);
    TemplateUtils::customTemplateParentViews().remove(_templateSet.id);
    // The list is shared between canvases and may by now name another one's elements; it is
    // emptied only while it still holds exactly these pointers.
    if (CanvasFlags::currentCanvasElements == _elements)
        CanvasFlags::currentCanvasElements.clear();
    if (TemplateUtils::pageElements() && *TemplateUtils::pageElements() == _elements)
        TemplateUtils::pageElements().reset();
}

// ---- geometry ----

QPointF EditCanvas::canvasToWidget(const QPointF &p) const
{
    const QPointF box((width() - canvasWidth()) / 2, (height() - canvasHeight()) / 2);
    const QPointF c(canvasWidth() / 2, canvasHeight() / 2);
    const QPointF t = _scrollController.translateController.value();
    // Zoom works about the canvas centre and the pan is added unscaled. With a canvas of 800 by
    // 600 filling the widget, zoom 2 and pan (10, 0), the point (500, 300) lands on 400 + 10 + 100
    // * 2 = 610, 300.
    return box + c + t + (p - c) * _scaleController.value();
}

QPointF EditCanvas::widgetToCanvas(const QPointF &w) const
{
    const QPointF box((width() - canvasWidth()) / 2, (height() - canvasHeight()) / 2);
    const QPointF s = w - box;
    const QPointF c(canvasWidth() / 2, canvasHeight() / 2);
    const QPointF t = _scrollController.translateController.value();
    // The exact inverse of canvasToWidget: in its example x 610 gives 400 - (400 - 610 + 10) / 2 =
    // 500. A change to one formula or to the transform in paintEvent needs the same change in the
    // others, or clicks miss what is drawn.
    return c - (c - s + t) / _scaleController.value();
}

void EditCanvas::setupWindowSettings()
{
    double w = width(), h = height();
    // Too small a view keeps the geometry it had, on every platform: a zero or negative
    // view would give a zoom of zero or below.
    if ((w <= 0 || h <= 0) && _canvasWidth) {
        qDebug() << "小于最小宽高，不进行设置";
        return;
    }
    // A first layout can still come with an empty view, as the return above needs an earlier
    // geometry; the floor of 1 keeps the aspect ratios below from dividing by zero.
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    _canvasWidth = w;
    _canvasHeight = h;
    _viewSize = QSizeF(w, h);
    ScreenUtils::initialize();
    const double mm1 = ScreenUtils::mm1OrDefault();
    const int wmm = _templateSet.getWidthInMM(), hmm = std::max(1, _templateSet.getHeightInMM());
    const int wmmSafe = std::max(1, wmm);
    _labelSize = ElSize{wmm * mm1, _templateSet.getHeightInMM() * mm1};
    // The smallest canvas that holds the label: its size plus the margin, with the fill share on
    // top. A label 200 pixels wide needs (200 + 60) / 0.85, about 306.
    double f = (mm1 * wmmSafe + kMargin) / kFill;
    double g = (mm1 * hmm + kMargin) / kFill;
    double zoom = 1;
    if (*_canvasWidth >= f && *_canvasHeight >= g) {
        const double labelAspect = _labelSize.height > 0 ? _labelSize.width / _labelSize.height : 1;
        const double viewAspect = _viewSize.width() / _viewSize.height();
        // The tighter axis decides the zoom, so the label fits on both. A 50 by 30 mm label at 4
        // pixels per mm in an 860 by 660 view is limited by its width: (860 - 60) * 0.85 / 50 / 4
        // = 3.4, before the upper limit is applied.
        zoom = labelAspect >= viewAspect ? (_viewSize.width() - kMargin) * kFill / wmmSafe
                                         : (_viewSize.height() - kMargin) * kFill / hmm;
        zoom /= mm1;
    } else {
        // The canvas grows to the needed size but keeps the view's aspect, so one zoom brings both
        // axes back into the view. A 400 by 300 view that needs 600 by 300 becomes 600 by 450,
        // shown at zoom 400 / 600, about 0.67.
        const double oldW = *_canvasWidth, oldH = *_canvasHeight;
        if (f / g > *_canvasWidth / *_canvasHeight)
            g = f * *_canvasHeight / *_canvasWidth;
        else
            f = g * *_canvasWidth / *_canvasHeight;
        qDebug().noquote() << QStringLiteral("canvas无法容纳模板，扩大canvas(%1,%2) Size => canvas(%3,%4)")
                                  .arg(oldW).arg(oldH).arg(f).arg(g);
        _canvasWidth = f;
        _canvasHeight = g;
        zoom = _viewSize.width() / f;
    }
    if (zoom > ScaleController::kMaxScale) {
        zoom = ScaleController::kMaxScale;
    } else if (zoom < 1) {
        // A canvas larger than the view fits only below zoom 1, so the lower limit has to come
        // down to that fit.
        _scaleController.minScale = zoom;
    }
    _scaleController.fitScale = zoom;
    _scaleController.setValue(zoom);
    _scrollController.contentSize = _viewSize;
    // The label is centred on the canvas. Every element position is kept relative to the canvas
    // box, so whoever changes this origin has to move the elements too, as didChangeMetrics and
    // initData do.
    _originX = (*_canvasWidth - _labelSize.width) / 2;
    _originY = (*_canvasHeight - _labelSize.height) / 2;
    TemplateUtils::customTemplateParentViews().insert(
        _templateSet.id, CustomParentView{_labelSize.width, _labelSize.height, QPointF(_originX, _originY)});
}

void EditCanvas::didChangeMetrics()
{
    if (_ignoreMetrics) {
        kLog(QStringLiteral("应用窗口变化，已忽略"));
        return;
    }
    handleElementSelect(nullptr);
    ScreenUtils::initialize();
    const double m0 = ScreenUtils::mm1OrDefault();
    // The old origin has to be read before setupWindowSettings overwrites it; the loop below
    // measures each element from it.
    const double x0 = _originX, y0 = _originY;
    setupWindowSettings();
    const double r = ScreenUtils::mm1OrDefault() / m0;
    for (const ElDataPtr &el : _elements) {
        // The canvas's own backgrounds take the new box and label below; a stored one moves
        // with the label, as every element does.
        if (isCanvasBackground(*el))
            continue;
        ElFrame &f = el->frame;
        // An element keeps its distance from the label's corner. With r at 1, an element at x 130
        // and an origin that goes from 100 to 150, it moves to 180.
        f.x = f.originX = (f.x - x0) * r + _originX;
        f.y = f.originY = (f.y - y0) * r + _originY;
        f.width *= r;
        f.height *= r;
        // A line's end points are canvas positions of their own beside the frame, so they need the
        // same shift or the line would part from its frame.
        if (auto *line = el->styleAs<ElLineStyle>()) {
            line->x1 = (line->x1 - x0) * r + _originX;
            line->y1 = (line->y1 - y0) * r + _originY;
            line->x2 = (line->x2 - x0) * r + _originX;
            line->y2 = (line->y2 - y0) * r + _originY;
        }
        if ((el->type == ElementType::text || el->type == ElementType::date || el->type == ElementType::barcode)
            && !el->content.isEmpty())
            ElWidget::setElTextWidgetSize(*el);
    }
    // The two backgrounds follow the new canvas box and label.
    if (_elements.size() >= 2 && isCanvasBackground(*_elements[0]) && isCanvasBackground(*_elements[1])) {
        // Index 0 is the canvas box, which stays at the corner (0, 0) and only changes size; index
        // 1 is the label, which also follows the origin. initData sets up this order.
        _elements[0]->frame.width = canvasWidth();
        _elements[0]->frame.height = canvasHeight();
        _elements[1]->frame.x = _originX;
        _elements[1]->frame.y = _originY;
        _elements[1]->frame.width = _labelSize.width;
        _elements[1]->frame.height = _labelSize.height;
        for (int i = 0; i < 2; ++i)
            if (auto *style = _elements[size_t(i)]->styleAs<ElBackgroundStyle>())
                style->templateSize = _labelSize;
    }
    _scrollController.reset();
    showElement();
}

// ---- loading and data pages ----

void EditCanvas::onFirstInit()
{
    if (_loaded)
        return;
    initData();
    QTimer::singleShot(kVersionCheckDelayMs, this, [this] { checkoutStyleVersions(); });
    if (const std::optional<int> page = SpUtils::getTemplateIndex(QString::number(_templateSet.id))) {
        // A stored page beyond the present data is refused by switchTemplate, so a remembered page
        // 7 of a set that now has 3 leaves page 1 showing. Zero and negative values are taken as
        // page 1.
        switchTemplate(*page > 0 ? *page : 1);
        EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
        handleElementSelect(nullptr);
        TemplateUtils::updateTextAndSerialAll(&_elements, true, true);
        showElement();
    }
}

void EditCanvas::initData()
{
    // A set without templates gets a blank one in its own size after the message, so that front()
    // below has something to return.
    if (_templateSet.templates.empty()) {
        toast(I18n::tr(QStringLiteral("templateError")), -1);
        _templateSet.templates.push_back(Template::create(_templateSet.id, _templateSet.width, _templateSet.height,
                                                          std::nullopt, std::nullopt));
    }
    // This points into the set's own vector: adding or removing templates can leave it dangling
    // until the next load sets it again.
    _template = &_templateSet.templates.front();
    setupWindowSettings();
    handleUpdateTemplate();
    std::vector<ElDataPtr> list;
    for (const TElement &stored : _template->elements) {
        // A stored element that cannot be read is logged and left out, and the rest of the label
        // still loads.
        Result<ElDataPtr> el = ElData::fromElement(stored, 1.0, true);
        if (!el) {
            kLog(el.error());
            continue;
        }
        // Backgrounds lie under everything else.
        if ((*el)->type == ElementType::background)
            list.insert(list.begin(), *el);
        else
            list.push_back(*el);
    }
    _elements = std::move(list);
    // Stored positions count from the label's corner, so the shift needs the origin just computed
    // by setupWindowSettings. The canvas's own backgrounds are inserted after it, since they are
    // made in canvas coordinates already.
    offsetElements(QPointF(_originX, _originY));
    // A first background whose current content has no text at all (no content counts as
    // none) is the canvas's own, stored earlier; an empty text is a text.
    const bool storedBackground = !_elements.empty() && isCanvasBackground(*_elements.front());
    if (!storedBackground) {
        // Both go to the front, the label first and the canvas box after it, so the box ends at
        // index 0 and the label at index 1.
        _elements.insert(_elements.begin(),
                         makeBackground(_labelSize, _labelSize, _template->shapeType, _originX, _originY));
        _elements.insert(_elements.begin(), makeBackground(ElSize{canvasWidth(), canvasHeight()}, _labelSize,
                                                           _template->shapeType, 0, 0));
    }
    // From here on paintEvent draws, a resize moves the elements and the destructor writes them
    // back, so the list and the origin have to be complete.
    _loaded = true;
    setDragViewSet();
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
    CanvasFlags::currentCanvasElements = _elements;
    TemplateUtils::pageElements() = _elements;
    // A reload brings the stored texts back: dates, quotes and sizes are composed anew.
    if (!_firstBuild)
        TemplateUtils::updateTextAndSerialAll(&_elements);
    handleElementSelect(nullptr);
    showElement();
}

void EditCanvas::reload(Reload history)
{
    // A load sets the canvas's units for the editor; the write-back before it converts
    // with them too.
    ScreenUtils::initialize();
    // A reload replaces the elements this view stands for, so a press still in progress must not
    // reach it afterwards.
    _pressedView = nullptr;
    (void)TemplateUtils::saveElWidgets2TemplateSet(_templateSet, _elements, QPointF(_originX, _originY));
    reloadFromSet(history);
}

void EditCanvas::reloadFromSet(Reload history)
{
    ScreenUtils::initialize();
    _pressedView = nullptr;
    initData();
    if (_actionStack) {
        // Actions hold the elements of the load they were recorded on; they either follow
        // the new elements or go, so an undo never reports success while changing nothing.
        bool kept = false;
        if (history == Reload::keepHistory) {
            kept = _actionStack->rebind([this](qint64 id) -> ElDataPtr {
                for (const ElDataPtr &el : _elements)
                    if (el->id == id && el->type != ElementType::background)
                        return el;
                // Cell edits name the cell.
                for (const ElDataPtr &el : _elements)
                    if (const auto *table = el->type == ElementType::table ? el->styleAs<ElTableStyle>() : nullptr)
                        for (const auto *group : {&table->cells, &table->mergedCells})
                            for (const ElDataPtr &cell : *group)
                                if (cell->id == id)
                                    return cell;
                return nullptr;
            });
        }
        // With clearHistory the lookup is not even tried; with keepHistory a failed rebind also
        // costs the whole history.
        if (!kept)
            _actionStack->clear();
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
}

void EditCanvas::offsetElements(const QPointF &origin)
{
    for (const ElDataPtr &el : _elements) {
        el->frame.x += origin.x();
        el->frame.y += origin.y();
        el->frame.originX = el->frame.x;
        el->frame.originY = el->frame.y;
        // Line ends are stored relative to the label as well and have to move together with the
        // frame.
        if (auto *line = el->styleAs<ElLineStyle>(); line && el->type == ElementType::line)
            line->moveEndPoints(origin.x(), origin.y());
    }
}

void EditCanvas::handleUpdateTemplate()
{
    // The call is empty until the library has been installed, so an unset function simply skips
    // the record.
    if (CanvasLibrary::updateOpenTime) {
        // The watcher is a child of the canvas: if the canvas closes first, the watcher goes with
        // it and the result is not reported. Otherwise it deletes itself when done.
        auto *watcher = new QFutureWatcher<Result<int>>(this);
        connect(watcher, &QFutureWatcher<Result<int>>::finished, this, [watcher] {
            const Result<int> changed = watcher->result();
            if (changed && *changed == 1)
                EventBusExt::getDefault().fire(LocalTemplateUpdateEvent());
            // Only the order of the recent list depends on it; the next opening tries again.
            if (!changed)
                kLog(QStringLiteral("open time not stored: ") + changed.error() + QStringLiteral(" ") + changed.reason());
            watcher->deleteLater();
        });
        watcher->setFuture(CanvasLibrary::updateOpenTime(_templateSet.id, TimeUtils::currentTimeMillis()));
    }
    if (_template && _template->isNew == 2) {
        // The mark is reset before the write, so the stored set carries 0 and the next opening
        // does not write again.
        _template->isNew = 0;
        if (CanvasLibrary::updateTemplates)
            CanvasLibrary::updateTemplates(_templateSet);
    }
}

void EditCanvas::setDragViewSet()
{
    // The number of data pages is the largest content count among the elements and table cells: a
    // text with 3 contents beside a cell with 5 gives 5 pages. The count is raised here, not
    // lowered.
    for (const ElDataPtr &el : _elements) {
        if (el->type == ElementType::table)
            forEachCell(*el, [this](const ElData &cell) {
                _pageCount = std::max(_pageCount, int(cell.content.contents->size()));
            });
        else
            _pageCount = std::max(_pageCount, int(el->content.contents->size()));
    }
    // The shown page stays within the count, so page 7 of 5 becomes page 5. The page is then
    // applied even if its number has not changed, as the elements may be new.
    if (_pageCount < 2)
        _pageIndex = 1;
    else if (_pageIndex >= _pageCount)
        _pageIndex = _pageCount;
    templateIndexChange();
}

void EditCanvas::templateIndexChange()
{
    if (_pageCount < 1 || _pageIndex < 1 || _pageIndex > _pageCount)
        return;
    for (const ElDataPtr &el : _elements) {
        // Pages count from 1 and contents from 0. The index is set on every element and cell
        // first, because the composition after the loop works on the page now chosen.
        el->content.setPageIndex(_pageIndex - 1);
        forEachCell(*el, [this](ElData &cell) { cell.content.setPageIndex(_pageIndex - 1); });
        ElWidget::setElTextWidgetSize(*el);
    }
    // Serial numbers follow the page index; dates and quotes are composed for the page.
    TemplateUtils::updateTextAndSerialAll(&_elements, true, true);
}

void EditCanvas::switchTemplate(int page)
{
    CanvasUnits units;
    // Only pages 1 to the page count are taken; any other number leaves page and selection as they
    // were.
    if (!(page == 1 || page == _pageCount || (page > 1 && page < _pageCount)))
        return;
    _pageIndex = page;
    templateIndexChange();
    handleElementSelect(nullptr);
    showElement();
}

void EditCanvas::checkoutStyleVersions()
{
    // The flag is shared by all canvases, so choosing the toast's action on one silences the check
    // on the others too.
    if (CanvasFlags::versionWarningOff || _elements.empty() || !_template)
        return;
    const auto noTips = [] { CanvasFlags::versionWarningOff = true; };
    if (_template->platform < 0 || _template->platform > 2) {
        qDebug() << "异平台模板";
        toastWithAction(this, I18n::tr(QStringLiteral("toastPlatformError")), I18n::tr(QStringLiteral("noTips")),
                        noTips);
        return;
    }
    for (const ElDataPtr &el : _elements) {
        // The first outdated style is enough: one message is shown, however many elements are
        // affected.
        if (el->style->styleIsOutdate()) {
            qDebug() << "版本过低";
            toastWithAction(this, I18n::tr(QStringLiteral("toastVersionError")), I18n::tr(QStringLiteral("noTips")),
                            noTips);
            return;
        }
    }
}

// ---- painting ----

void EditCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kCanvasGrey);
    if (!_loaded)
        return;
    // The text field is a widget of its own and does not follow the painter's transform, so it is
    // put in place again with each paint.
    placeTextEditor();
    ScreenUtils::Scope units;
    ScreenUtils::initialize();
    painter.save();
    const QPointF box((width() - canvasWidth()) / 2, (height() - canvasHeight()) / 2);
    const QPointF c(canvasWidth() / 2, canvasHeight() / 2);
    const double z = _scaleController.value();
    // The same mapping as canvasToWidget: centre and pan, then zoom, then back by the centre. From
    // here to the restore, coordinates are canvas pixels at zoom 1.
    painter.translate(box + c + _scrollController.translateController.value());
    painter.scale(z, z);
    painter.translate(-c);
    painter.setClipRect(QRectF(0, 0, canvasWidth(), canvasHeight()));
    std::vector<const ElementView *> children;
    children.reserve(_views.size());
    for (const auto &v : _views) {
        v->scale = z;
        // An element under the in-place editor keeps its view but does not show.
        if (v->data->state.isVisible)
            children.push_back(v.get());
    }
    // A background picture shows on the label only, as it prints.
    const QSizeF area(canvasWidth(), canvasHeight());
    const QRectF label(_originX, _originY, _labelSize.width, _labelSize.height);
    // Views are gathered into runs and painted together until a background picture interrupts
    // them. For text A, picture B and text C this paints A, then B clipped to the label, then C,
    // so the stacking order holds.
    std::vector<const ElementView *> run;
    for (const ElementView *child : children) {
        if (child->data->type != ElementType::background || child->data->content.currentText().isEmpty()) {
            run.push_back(child);
            continue;
        }
        Palette::paint(painter, run, area);
        run.clear();
        painter.save();
        // The clip is intersected, so the picture also stays within the canvas box set above.
        painter.setClipRect(label, Qt::IntersectClip);
        Palette::paint(painter, {child}, area);
        painter.restore();
    }
    Palette::paint(painter, run, area);
    paintAlignmentLayer(painter);
    if (polygonActive())
        _polygonCanvas.paint(painter, z);
    painter.restore();
    // Rulers, scroll bars, the dotted guide and the rubber band are painted after the restore, in
    // widget coordinates and on top of the elements.
    paintRulers(painter);
    paintScrollBars(painter);
    paintDottedLine(painter);
    paintBand(painter);
}

QRectF EditCanvas::horizontalThumb()
{
    if (_scaleController.value() <= _scaleController.fitScale)
        return {};
    const QPointF topLeft((width() - _viewSize.width()) / 2, (height() - _viewSize.height()) / 2);
    const double length = _scrollController.hScrollBarLength();
    // The controller's position is the centre of the thumb: position 300 with length 100 gives a
    // thumb from 250 to 350, measured from the view's left edge.
    return {topLeft.x() + _scrollController.horizontalPosition - length / 2,
            topLeft.y() + _viewSize.height() - kScrollBarThickness, length, kScrollBarThickness};
}

QRectF EditCanvas::verticalThumb()
{
    // At the fitted zoom or below there is nothing to scroll, and the empty rectangle says so;
    // paintScrollBars stops on the same condition.
    if (_scaleController.value() <= _scaleController.fitScale)
        return {};
    const QPointF topLeft((width() - _viewSize.width()) / 2, (height() - _viewSize.height()) / 2);
    const double length = _scrollController.vScrollBarLength();
    return {topLeft.x() + _viewSize.width() - kScrollBarThickness,
            topLeft.y() + _scrollController.verticalPosition - length / 2, kScrollBarThickness, length};
}

void EditCanvas::paintScrollBars(QPainter &painter)
{
    if (_scaleController.value() <= _scaleController.fitScale)
        return;
    const QPointF topLeft((width() - _viewSize.width()) / 2, (height() - _viewSize.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.fillRect(QRectF(topLeft.x(), topLeft.y() + _viewSize.height() - kScrollBarThickness, _viewSize.width(),
                            kScrollBarThickness),
                     QColor(0, 0, 0, 0x14));
    painter.fillRect(QRectF(topLeft.x() + _viewSize.width() - kScrollBarThickness, topLeft.y(), kScrollBarThickness,
                            _viewSize.height()),
                     QColor(0, 0, 0, 0x14));
    painter.setBrush(QColor(0, 0, 0, 0x55));
    painter.drawRoundedRect(horizontalThumb(), 4, 4);
    painter.drawRoundedRect(verticalThumb(), 4, 4);
    painter.restore();
}

// ---- zoom ----

void EditCanvas::handleGestureScale(double zoom)
{
    const double z = _scaleController.clamp(zoom);
    // Every zoom step drops the pan, so the canvas is centred again at the new scale.
    _scrollController.reset();
    _scaleController.setValue(z);
    // Each view keeps its own copy of the scale, which has to agree with the controller before the
    // next paint.
    for (const auto &v : _views)
        v->scale = z;
    update();
}

void EditCanvas::handleWheel(double dy, bool multiSelectKey)
{
    // Without the key, single-select mode scrolls, and only while zoomed in beyond the fit. In
    // multi-select mode the wheel zooms even without the key.
    if (!multiSelectKey && _singleSelectMode) {
        if (_scaleController.value() > _scaleController.fitScale)
            _scrollController.doVerticalScroll(dy);
        return;
    }
    // A step is at most 2 either way: a mouse notch of 100 would give 12.5 and is held to 2, while
    // 4 touchpad pixels give 0.5.
    const double step = std::clamp(dy / 8, -2.0, 2.0);
    handleGestureScale(_scaleController.value() + step);
}

void EditCanvas::handlePinch(double scale)
{
    if (scale == 1)
        return;
    // Only a tenth of the pinch is applied: a scale of 1.2 multiplies the zoom by 1.02.
    handleGestureScale(_scaleController.value() * ((scale - 1) * 0.1 + 1));
}

void EditCanvas::wheelEvent(QWheelEvent *event)
{
    // One notch of a mouse wheel scrolls 100 pixels; a touchpad gives its pixels.
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() / 120.0 * 100;
    handleWheel(dy, event->modifiers() & Qt::ControlModifier);
    event->accept();
}

bool EditCanvas::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // Qt reports a zoom gesture as a change around 0, whereas handlePinch expects a factor
            // around 1, so 0.05 becomes 1.05.
            handlePinch(1 + gesture->value());
            return true;
        }
    }
    return KState::event(event);
}

void EditCanvas::resizeEvent(QResizeEvent *event)
{
    KState::resizeEvent(event);
    // Resizes before the first load need no work, since initData computes the geometry from the
    // size the widget has by then.
    if (_loaded)
        didChangeMetrics();
}
