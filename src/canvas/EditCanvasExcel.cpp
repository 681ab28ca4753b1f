// The canvas's answer to imported spreadsheet columns: one element per column, placed in
// pairs down the label, whose rows become the template's data pages.
#include "EditCanvas.h"

#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/I18n.h"
#include "ui/Toast.h"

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

} // namespace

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
        auto contents = std::make_shared<ElContent::ContentList>();
        for (const Content &content : c.contents)
            contents->push_back(std::make_shared<Content>(Content::copyContent(content)));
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
