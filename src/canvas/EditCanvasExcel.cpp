// The canvas's answer to imported spreadsheet columns: one element per column, placed in
// pairs down the label, whose rows become the template's data pages; or one column bound to
// an element that is already there.
#include "EditCanvas.h"

#include "CanvasUnits.h"
#include "ExcelDataAction.h"
#include "ImportLayout.h"

#include "dataimport/ExcelImportPage.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/WhileAlive.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QElapsedTimer>
#include <QRectF>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace {

// Up to this many columns are placed in one go; more are made in steps of about this long
// each, the window painting in between.
constexpr size_t kColumnsPlacedAtOnce = 200;
constexpr qint64 kImportStepMs = 30;
// Beyond this many pairs of new and earlier boxes, no search for a clear place is made.
constexpr size_t kClearSearchPairs = 1'000'000;

// The columns of one import: undo takes them all off and goes back to the page shown
// before, redo puts them back.
class AddExcelElementsAction : public IAction {
public:
    using Apply = std::function<void(const std::vector<ElDataPtr> &elements, bool present, int page)>;

    AddExcelElementsAction(std::vector<ElDataPtr> elements, int pageBefore, int pageAfter, Apply apply)
        : _elements(std::move(elements)), _pageBefore(pageBefore), _pageAfter(pageAfter), _apply(std::move(apply))
    {
    }
    ActionResult doAction() override
    {
        _apply(_elements, true, _pageAfter);
        return {true, this};
    }
    ActionResult undoAction() override
    {
        _apply(_elements, false, _pageBefore);
        return {true, this};
    }
    QString description() const override { return QStringLiteral("AddExcelElementsAction"); }
    bool rebind(const ElementLookup &lookup) override
    {
        for (ElDataPtr &el : _elements)
            if (ElDataPtr found = lookup(el->id))
                el = found;
        return true;
    }

private:
    std::vector<ElDataPtr> _elements;
    int _pageBefore, _pageAfter;
    Apply _apply;
};

bool coversAny(const std::vector<QRectF> &boxes, const std::vector<QRectF> &others)
{
    for (const QRectF &b : boxes)
        for (const QRectF &o : others)
            if (b.intersects(o))
                return true;
    return false;
}

// How far a new import moves down or up, the least first, so that none of its boxes covers
// one of an earlier import and all stay between top and bottom; nothing when no move does.
std::optional<double> clearOfEarlierImports(const std::vector<QRectF> &made, const std::vector<QRectF> &earlier,
                                            double top, double bottom, double gap)
{
    const auto fits = [&](double dy) {
        std::vector<QRectF> moved;
        for (const QRectF &m : made) {
            moved.push_back(m.translated(0, dy));
            if (moved.back().top() < top - 1e-9 || moved.back().bottom() > bottom + 1e-9)
                return false;
        }
        return !coversAny(moved, earlier);
    };
    if (!coversAny(made, earlier))
        return 0.0;
    std::vector<double> moves;
    for (const QRectF &m : made)
        for (const QRectF &e : earlier)
            for (const double g : {gap, 0.0}) {
                moves.push_back(e.bottom() + g - m.top());
                moves.push_back(e.top() - g - m.bottom());
            }
    // Downwards before upwards at the same distance: the import reads on from the last one.
    std::sort(moves.begin(), moves.end(), [](double a, double b) {
        return std::abs(a) != std::abs(b) ? std::abs(a) < std::abs(b) : a > b;
    });
    for (const double dy : moves)
        if (fits(dy))
            return dy;
    return std::nullopt;
}

// Where an imported column's pages come from, as its element's style keeps it.
SheetColumn columnBinding(const AddExcelElementsEvent::Column &c)
{
    SheetColumn b;
    b.excelIndex = c.column;
    b.sheetIndex = c.sheetIndex;
    b.sheetName = c.sheetName;
    b.excelTitle = c.columnTitle;
    if (c.firstRow) {
        b.titleRow = c.firstRowAsTitle;
        b.firstRow = c.firstRow;
        b.sheetColumns = c.sheetColumns;
    }
    return b;
}

} // namespace

std::vector<AddExcelElementsEvent::Column> EditCanvas::excelColumns(const std::vector<ExcelElement> &elements)
{
    std::vector<AddExcelElementsEvent::Column> out;
    out.reserve(elements.size());
    for (const ExcelElement &e : elements) {
        AddExcelElementsEvent::Column c;
        c.contents = e.contents;
        c.elementType = e.elementType;
        c.codeType = e.codeType;
        c.column = e.column;
        c.sheetIndex = e.sheetIndex;
        c.sheetName = e.sheetName;
        c.columnTitle = e.columnTitle;
        c.fileName = e.fileName;
        c.path = e.path;
        c.firstRowAsTitle = e.firstRowAsTitle;
        c.firstRow = e.firstRow;
        c.sheetColumns = e.sheetColumns;
        c.sheetNames = e.sheetNames;
        out.push_back(std::move(c));
    }
    return out;
}

void EditCanvas::showExcelDialog()
{
    setSingleSelectModeAndTell(true);
    ExcelImportPage::excelList.clear();
    QPointer<EditCanvas> self(this);
    showPageDialog(this, I18n::tr(QStringLiteral("titleExcel")), new ExcelImportPage(1, ElementType::text, 99),
                   PageDialogOptions{QColor::fromRgba(kDefaultBarrierColor), false, {}})
        .then(qApp, whileAlive(this, [self](const QVariant &) {
            if (self && !ExcelImportPage::excelList.empty())
                self->addExcelData(excelColumns(ExcelImportPage::excelList));
        }));
}

void EditCanvas::onImportExcelElement(const ImportExcelElementEvent &event)
{
    if (_selectedElements.empty() || !event.element)
        return;
    handleImportExcel(event.element);
}

void EditCanvas::handleImportExcel(ElDataPtr element)
{
    // The in-place editor stands for an element of the page: the edit ends, and that
    // element is bound.
    if (_editingElement && element == _editingElement) {
        ElDataPtr edited = _editedElement;
        setShowElement();
        element = edited;
    }
    if (!element)
        return;
    // A table shows its cells, not a column of pages: nothing would ever show the data.
    if (element->type == ElementType::table || element->type == ElementType::tableCell) {
        toast(I18n::tr(QStringLiteral("excelTableNotBound")), -1);
        return;
    }
    if (std::find(_elements.begin(), _elements.end(), element) == _elements.end())
        return;
    ElementType kind = ElementType::text;
    int codeType = 99;
    if (const auto *bar = element->styleAs<ElBarcodeStyle>()) {
        kind = ElementType::barcode;
        codeType = bar->codeType;
    } else if (const auto *code = element->styleAs<ElQRCodeStyle>()) {
        kind = ElementType::qr;
        codeType = code->qrType;
    }
    ExcelImportPage::excelList.clear();
    QPointer<EditCanvas> self(this);
    showPageDialog(this, I18n::tr(QStringLiteral("excelImport")), new ExcelImportPage(0, kind, codeType),
                   PageDialogOptions{QColor::fromRgba(kDefaultBarrierColor), false, {}})
        .then(qApp, whileAlive(this, [self, element](const QVariant &) {
            if (self && !ExcelImportPage::excelList.empty())
                self->bindExcelColumn(element, excelColumns({ExcelImportPage::excelList.front()}).front());
        }));
}

void EditCanvas::applyExcelData(const std::vector<ExcelDataAction::Entry> &entries, bool after,
                                std::optional<int> page)
{
    CanvasUnits units;
    for (const ExcelDataAction::Entry &entry : entries) {
        (after ? entry.after : entry.before).applyTo(*entry.element, _template);
        if (auto *text = entry.element->styleAs<ElTextStyle>()) {
            text->cachedHorizontalLayout.reset();
            text->cachedVerticalLayout.reset();
            text->cachedArcLayout.reset();
        }
    }
    // Recounted from one, so a shorter column can shrink the pages again.
    _pageCount = 1;
    setDragViewSet();
    if (page) {
        _pageIndex = std::clamp(*page, 1, _pageCount);
        templateIndexChange();
    }
    for (const ExcelDataAction::Entry &entry : entries)
        ElWidget::setElTextWidgetSize(*entry.element);
    pruneSelection();
    handleElementSelect(nullptr);
    showElement();
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
    EventBusExt::getDefault().fire(RefreshElementContentEvent());
}

ExcelDataAction::Apply EditCanvas::excelDataApply()
{
    QPointer<EditCanvas> self(this);
    return [self](const std::vector<ExcelDataAction::Entry> &entries, bool after, std::optional<int> page) {
        if (self)
            self->applyExcelData(entries, after, page);
    };
}

void EditCanvas::bindExcelColumn(const ElDataPtr &element, const AddExcelElementsEvent::Column &column)
{
    if (std::find(_elements.begin(), _elements.end(), element) == _elements.end())
        return;
    const ExcelBinding before = ExcelBinding::of(*element, _template);
    ExcelBinding after = before;
    auto contents = std::make_shared<ElContent::ContentList>(ElContent::ContentList::copiedFrom(column.contents));
    ElContent bound = ElContent::copyElContent(element->content);
    bound.contents = contents;
    bound.setPageIndex(_pageIndex - 1);
    after.content = std::move(bound);
    after.sourceType = 1;
    after.excelName = column.fileName;
    after.excelPath = column.path;
    after.column = columnBinding(column);
    after.templatePath = column.path;
    after.firstRowAsHeader = column.firstRowAsTitle;
    after.templateSheetNames = column.sheetNames;
    std::vector<ExcelDataAction::Entry> entries{{element, before, std::move(after)}};
    applyExcelData(entries, true, std::nullopt);
    pushAction(std::make_unique<ExcelDataAction>(std::move(entries), std::nullopt, std::nullopt, excelDataApply()));
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    toast(I18n::tr(QStringLiteral("importSuccess")), 1);
}

void EditCanvas::refreshExcelData(TemplateUtils::RefreshResult onResult, TemplateUtils::RefreshOptions options)
{
    if (!_template)
        return;
    // Taken before the re-read changes them: the refresh is one step of the history.
    std::vector<ExcelDataAction::Entry> entries;
    if (_template->excelPath)
        for (const ElDataPtr &el : _elements)
            if (el->excelPath == _template->excelPath)
                entries.push_back({el, ExcelBinding::of(*el, _template), {}});
    const int pageBefore = _pageIndex;
    QPointer<EditCanvas> self(this);
    TemplateUtils::refreshExcelData(
        this, *_template, _elements,
        [self, entries, pageBefore, onResult](RefreshExcelType type, const QString &message,
                                              const TemplateUtils::RefreshReport &report) {
            if (self && type == RefreshExcelType::success)
                self->recordExcelRefresh(entries, pageBefore);
            onResult(type, message, report);
        },
        options);
}

void EditCanvas::recordExcelRefresh(std::vector<ExcelDataAction::Entry> entries, int pageBefore)
{
    std::erase_if(entries, [this](const ExcelDataAction::Entry &entry) {
        return std::find(_elements.begin(), _elements.end(), entry.element) == _elements.end();
    });
    for (ExcelDataAction::Entry &entry : entries)
        entry.after = ExcelBinding::of(*entry.element, _template);
    // The pages are counted again from the new rows, from the first one.
    applyExcelData(entries, true, 1);
    // Recorded also when the file had not changed: telling would cost a pass over every row,
    // and undoing it only goes back to the page shown before.
    pushAction(std::make_unique<ExcelDataAction>(std::move(entries), pageBefore, 1, excelDataApply()));
}

void EditCanvas::placeClearOfEarlierImports(const std::vector<ElDataPtr> &made)
{
    const std::unordered_set<const ElData *> isNew = [&] {
        std::unordered_set<const ElData *> out;
        for (const ElDataPtr &el : made)
            out.insert(el.get());
        return out;
    }();
    // Weighed by the room each takes on its largest page, codes with their quiet zones.
    std::vector<QRectF> earlier, boxes;
    std::vector<QPointF> earlierSpots;
    for (const ElDataPtr &el : _elements)
        if (el->state.sourceType == 1 && !isNew.count(el.get())) {
            earlier.push_back(ImportLayout::roomOf(*el).around(*el));
            earlierSpots.emplace_back(el->frame.x, el->frame.y);
        }
    if (earlier.empty())
        return;
    std::vector<ImportLayout::Room> rooms;
    for (const ElDataPtr &el : made) {
        rooms.push_back(ImportLayout::roomOf(*el));
        boxes.push_back(rooms.back().around(*el));
    }
    const double mm = ScreenUtils::mm1OrDefault();
    const QRectF label(_originX, _originY, _labelSize.width, _labelSize.height);
    // The import moves as one: its own elements keep apart.
    const auto moveBy = [&](double dx, double dy) {
        for (const ElDataPtr &el : made) {
            el->frame.x += dx;
            el->frame.y += dy;
            el->frame.originX = el->frame.x;
            el->frame.originY = el->frame.y;
        }
    };
    const auto keepBlockOnLabel = [&] {
        QRectF block;
        for (size_t i = 0; i < made.size(); ++i)
            block |= rooms[i].around(*made[i]);
        const double dx = std::max(label.left() - block.left(), std::min(0.0, label.right() - block.right()));
        const double dy = std::max(label.top() - block.top(), std::min(0.0, label.bottom() - block.bottom()));
        moveBy(dx, dy);
    };
    // The search weighs every new box against every earlier one; imports that large do not
    // fit clear of each other on one label anyway.
    if (boxes.size() * earlier.size() <= kClearSearchPairs) {
        if (const auto dy = clearOfEarlierImports(boxes, earlier, label.top(), label.bottom(), mm)) {
            moveBy(0, *dy);
            return;
        }
    }
    // No room on the label: at least none lies exactly on an earlier one, a millimetre
    // down and right for each that would. The earlier spots are kept by half-millimetre
    // cell, so each test looks at the cells around one spot only.
    const double cell = mm / 2;
    const auto cellKey = [cell](double x, double y) {
        return (qint64(std::floor(x / cell)) << 32) ^ (qint64(std::floor(y / cell)) & 0xFFFFFFFF);
    };
    std::unordered_map<qint64, std::vector<QPointF>> spots;
    for (const QPointF &e : earlierSpots)
        spots[cellKey(e.x(), e.y())].push_back(e);
    const auto onAnEarlierSpot = [&] {
        for (const ElDataPtr &el : made)
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const auto found = spots.find(cellKey(el->frame.x + dx * cell, el->frame.y + dy * cell));
                    if (found == spots.end())
                        continue;
                    for (const QPointF &e : found->second)
                        if (std::abs(el->frame.x - e.x()) < cell && std::abs(el->frame.y - e.y()) < cell)
                            return true;
                }
        return false;
    };
    for (int step = 0; step < 40 && onAnEarlierSpot(); ++step) {
        moveBy(mm, mm);
        keepBlockOnLabel();
    }
}

void EditCanvas::addExcelData(const std::vector<AddExcelElementsEvent::Column> &columns)
{
    // One import at a time: another one waits for nothing, it is simply not taken.
    if (columns.empty() || _importInSteps)
        return;
    ImportInSteps job;
    job.columns = columns;
    job.pageBefore = _pageIndex;
    for (const ElDataPtr &el : _elements)
        job.topZOrder = std::max(job.topZOrder, el->frame.zOrder);
    if (columns.size() <= kColumnsPlacedAtOnce) {
        makeImportedElements(job, true);
        placeImportedElements(std::move(job));
        return;
    }
    _importInSteps = std::move(job);
    showLoading();
    paintLoadingNow();
    QTimer::singleShot(0, this, [this] { continueImportInSteps(); });
}

void EditCanvas::makeImportedElements(ImportInSteps &job, bool inOneGo)
{
    CanvasUnits units;
    const double w = _labelSize.width, h = _labelSize.height;
    const int n = int(job.columns.size());
    QElapsedTimer step;
    step.start();
    for (; job.next < job.columns.size() && (inOneGo || step.elapsed() < kImportStepMs); ++job.next) {
        const int i = int(job.next);
        const AddExcelElementsEvent::Column &c = job.columns[job.next];
        // Even columns at the label's left edge, odd ones at its middle, a pair to a row.
        const double x = i % 2 == 0 ? _originX : _originX + w / 2;
        const double y = _originY + h / (n + 2) * (i % 2 == 0 ? i + 1 : i);
        auto contents = std::make_shared<ElContent::ContentList>(ElContent::ContentList::copiedFrom(c.contents));
        ElDataPtr el;
        switch (c.elementType) {
        case ElementType::barcode: el = ElDataFactory::barcode(x, y, contents, c.column, c.sheetIndex); break;
        case ElementType::qr:
            el = ElDataFactory::qr(x, y, contents, QString::number(_templateSet.id), _templateSet.name, c.codeType,
                                   c.column, c.sheetIndex);
            break;
        case ElementType::text:
            el = ElDataFactory::text(x, y, contents, std::nullopt, c.column, c.sheetIndex);
            break;
        default: continue;
        }
        el->style->setBinding(columnBinding(c));
        el->excelName = c.fileName;
        el->excelPath = c.path;
        el->state.sourceType = 1;
        el->frame.zOrder = ++job.topZOrder;
        job.made.push_back(el);
    }
}

void EditCanvas::continueImportInSteps()
{
    if (!_importInSteps)
        return;
    makeImportedElements(*_importInSteps, false);
    if (_importInSteps->next < _importInSteps->columns.size()) {
        QTimer::singleShot(0, this, [this] { continueImportInSteps(); });
        return;
    }
    ImportInSteps job = std::move(*_importInSteps);
    _importInSteps.reset();
    placeImportedElements(std::move(job));
    hideLoading();
}

void EditCanvas::placeImportedElements(ImportInSteps job)
{
    CanvasUnits units;
    std::vector<ElDataPtr> &made = job.made;
    const AddExcelElementsEvent::Column &first = job.columns.front();
    for (const ElDataPtr &el : made) {
        el->content.setPageIndex(_pageIndex - 1);
        _elements.push_back(el);
    }
    if (_template) {
        _template->excelPath = first.path;
        _template->excelFirstRowAsHeader = first.firstRowAsTitle;
        _template->excelSheetNames = first.sheetNames;
    }
    setDragViewSet();
    // Each code sized for the longest row it prints, then the import laid out with every
    // element and quiet zone apart; where the label cannot hold them apart they stay where
    // they were made, on the label.
    const QSizeF label(_labelSize.width, _labelSize.height);
    for (const ElDataPtr &el : made)
        ImportLayout::fitRowsToLabel(*el, label);
    if (!ImportLayout::layOut(made, QRectF(QPointF(_originX, _originY), label)))
        for (const ElDataPtr &el : made)
            keepOnLabel(*el);
    placeClearOfEarlierImports(made);
    const int pageAfter = _pageIndex;
    if (!made.empty() && _actionStack) {
        _actionStack->push(std::make_unique<AddExcelElementsAction>(
            made, job.pageBefore, pageAfter,
            [this](const std::vector<ElDataPtr> &elements, bool present, int page) {
                if (present) {
                    std::unordered_set<const ElData *> on;
                    for (const ElDataPtr &el : _elements)
                        on.insert(el.get());
                    for (const ElDataPtr &el : elements)
                        if (!on.count(el.get()))
                            _elements.push_back(el);
                } else {
                    std::unordered_set<const ElData *> going;
                    for (const ElDataPtr &el : elements)
                        going.insert(el.get());
                    std::erase_if(_elements, [&](const ElDataPtr &el) { return going.count(el.get()) > 0; });
                }
                _pageCount = 1;
                setDragViewSet();
                _pageIndex = std::clamp(page, 1, _pageCount);
                templateIndexChange();
                handleElementSelect(nullptr);
                showElement();
                EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
            }));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    toast(I18n::tr(QStringLiteral("importSuccess")), 1);
    handleElementSelect(nullptr);
    showElement();
}
