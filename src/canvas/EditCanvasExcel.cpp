// The canvas's answer to imported spreadsheet columns: one element per column, placed in
// pairs down the label, whose rows become the template's data pages; or one column bound to
// an element that is already there.
#include "EditCanvas.h"

#include "CanvasUnits.h"

#include "dataimport/ExcelImportPage.h"
#include "dataimport/TemplateUtils.h"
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

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <optional>

// What a column binding changes on its element and on the template.
struct ExcelBinding {
    ElContent content;
    int sourceType = 0;
    std::optional<QString> excelName, excelPath;
    std::optional<int> excelIndex, sheetIndex;
    std::optional<QString> templatePath;
    std::optional<bool> firstRowAsHeader;

    static ExcelBinding of(const ElData &el, const Template *templ)
    {
        ExcelBinding b{ElContent::copyElContent(el.content), el.state.sourceType, el.excelName, el.excelPath,
                       el.style ? el.style->excelIndex : std::nullopt, el.style ? el.style->sheetIndex : std::nullopt,
                       templ ? templ->excelPath : std::nullopt, templ ? templ->excelFirstRowAsHeader : std::nullopt};
        return b;
    }
    void applyTo(ElData &el, Template *templ) const
    {
        ElContent copy = ElContent::copyElContent(content);
        // The list stays the same object: the page and the undo history share it.
        *el.content.contents = *copy.contents;
        el.content.current = el.content.contents->empty() ? nullptr : copy.current;
        el.content.pageIndex = copy.pageIndex;
        el.state.sourceType = sourceType;
        el.excelName = excelName;
        el.excelPath = excelPath;
        if (el.style) {
            el.style->excelIndex = excelIndex;
            el.style->sheetIndex = sheetIndex;
        }
        if (templ) {
            templ->excelPath = templatePath;
            templ->excelFirstRowAsHeader = firstRowAsHeader;
        }
    }
};

namespace {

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

// A column bound to an element: undo gives back its contents, its binding and the
// template's bound file, and the page count follows.
class BindExcelAction : public IAction {
public:
    using Apply = std::function<void(const ElDataPtr &element, const ExcelBinding &binding)>;

    BindExcelAction(ElDataPtr element, ExcelBinding before, ExcelBinding after, Apply apply)
        : _element(std::move(element)), _before(std::move(before)), _after(std::move(after)), _apply(std::move(apply))
    {
    }
    ActionResult doAction() override
    {
        _apply(_element, _after);
        return {true, this};
    }
    ActionResult undoAction() override
    {
        _apply(_element, _before);
        return {true, this};
    }
    QString description() const override { return QStringLiteral("BindExcelAction"); }
    bool rebind(const ElementLookup &lookup) override
    {
        ElDataPtr now = lookup(_element->id);
        if (!now)
            return false;
        _element = std::move(now);
        return true;
    }

private:
    ElDataPtr _element;
    ExcelBinding _before, _after;
    Apply _apply;
};

QRectF boxOf(const ElData &el) { return QRectF(el.frame.x, el.frame.y, el.frame.width, el.frame.height); }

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
        c.fileName = e.fileName;
        c.path = e.path;
        c.firstRowAsTitle = e.firstRowAsTitle;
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
    if (!element || std::find(_elements.begin(), _elements.end(), element) == _elements.end())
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

void EditCanvas::applyExcelBinding(const ElDataPtr &element, const ExcelBinding &binding)
{
    CanvasUnits units;
    binding.applyTo(*element, _template);
    if (auto *text = element->styleAs<ElTextStyle>()) {
        text->cachedHorizontalLayout.reset();
        text->cachedVerticalLayout.reset();
        text->cachedArcLayout.reset();
    }
    // Recounted from one, so a shorter column can shrink the pages again.
    _pageCount = 1;
    setDragViewSet();
    ElWidget::setElTextWidgetSize(*element);
    handleElementSelect(nullptr);
    showElement();
    EventBusExt::getDefault().fire(ChangePageIndexEvent(_templateSet.id, _pageIndex, _pageCount));
    EventBusExt::getDefault().fire(RefreshElementContentEvent());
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
    after.excelIndex = column.column;
    after.sheetIndex = column.sheetIndex;
    after.templatePath = column.path;
    after.firstRowAsHeader = column.firstRowAsTitle;
    applyExcelBinding(element, after);
    if (_actionStack) {
        QPointer<EditCanvas> self(this);
        _actionStack->push(std::make_unique<BindExcelAction>(
            element, before, after, [self](const ElDataPtr &el, const ExcelBinding &binding) {
                if (self)
                    self->applyExcelBinding(el, binding);
            }));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    toast(I18n::tr(QStringLiteral("importSuccess")), 1);
}

void EditCanvas::placeClearOfEarlierImports(const std::vector<ElDataPtr> &made)
{
    std::vector<QRectF> earlier, boxes;
    for (const ElDataPtr &el : _elements)
        if (el->state.sourceType == 1 && std::find(made.begin(), made.end(), el) == made.end())
            earlier.push_back(boxOf(*el));
    for (const ElDataPtr &el : made)
        boxes.push_back(boxOf(*el));
    const double mm = ScreenUtils::mm1OrDefault();
    const auto moveBy = [&](double dx, double dy) {
        for (const ElDataPtr &el : made) {
            el->frame.x += dx;
            el->frame.y += dy;
            el->frame.originX = el->frame.x;
            el->frame.originY = el->frame.y;
            keepOnLabel(*el);
        }
    };
    if (const auto dy = clearOfEarlierImports(boxes, earlier, _originY, _originY + _labelSize.height, mm)) {
        moveBy(0, *dy);
        return;
    }
    // No room on the label: at least none lies exactly on an earlier one, a millimetre
    // down and right for each that would.
    const auto onAnEarlierSpot = [&] {
        for (const ElDataPtr &el : made)
            for (const QRectF &e : earlier)
                if (std::abs(el->frame.x - e.x()) < mm / 2 && std::abs(el->frame.y - e.y()) < mm / 2)
                    return true;
        return false;
    };
    for (int step = 0; step < 40 && onAnEarlierSpot(); ++step)
        moveBy(mm, mm);
}

void EditCanvas::addExcelData(const std::vector<AddExcelElementsEvent::Column> &columns)
{
    if (columns.empty())
        return;
    const int pageBefore = _pageIndex;
    const double w = _labelSize.width, h = _labelSize.height;
    const int n = int(columns.size());
    int top = 0;
    for (const ElDataPtr &el : _elements)
        top = std::max(top, el->frame.zOrder);
    std::vector<ElDataPtr> made;
    for (int i = 0; i < n; ++i) {
        const AddExcelElementsEvent::Column &c = columns[size_t(i)];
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
        el->excelName = c.fileName;
        el->excelPath = c.path;
        // The factories take the current millisecond as the id.
        el->id += i;
        el->content.setPageIndex(_pageIndex - 1);
        el->state.sourceType = 1;
        el->frame.zOrder = ++top;
        _elements.push_back(el);
        made.push_back(el);
    }
    if (_template) {
        _template->excelPath = columns.front().path;
        _template->excelFirstRowAsHeader = columns.front().firstRowAsTitle;
    }
    setDragViewSet();
    // Measured for their page now: a column at the label's middle whose box is wider than
    // the half left moves left, to stay on the label.
    for (const ElDataPtr &el : made)
        keepOnLabel(*el);
    placeClearOfEarlierImports(made);
    const int pageAfter = _pageIndex;
    if (!made.empty() && _actionStack) {
        _actionStack->push(std::make_unique<AddExcelElementsAction>(
            made, pageBefore, pageAfter, [this](const std::vector<ElDataPtr> &elements, bool present, int page) {
                for (const ElDataPtr &el : elements) {
                    const auto at = std::find(_elements.begin(), _elements.end(), el);
                    if (present && at == _elements.end())
                        _elements.push_back(el);
                    else if (!present && at != _elements.end())
                        _elements.erase(at);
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
