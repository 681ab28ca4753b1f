// The quote picker from the canvas: a quote part of an element's content chooses, in
// order, the elements of the page it repeats.
#include "EditCanvas.h"

#include "CanvasUnits.h"
#include "ElCustomContent.h"
#include "QuotePage.h"

#include "dataimport/TemplateUtils.h"
#include "elements/EditorFlags.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "ui/Dialogs.h"

namespace {

std::vector<CustomData> *partsOf(ElData &element)
{
    return element.content.current && element.content.current->list ? &*element.content.current->list : nullptr;
}

// The element whose content holds the part: the element itself, or for a table the cell
// the content panel put the part into (its first selected cell).
ElDataPtr quoteTarget(const ElDataPtr &element, const CustomData &part)
{
    auto *table = element->type == ElementType::table ? element->styleAs<ElTableStyle>() : nullptr;
    if (!table)
        return element;
    for (auto *group : {&table->cells, &table->mergedCells})
        for (const ElDataPtr &cell : *group)
            if (cell)
                if (auto *parts = partsOf(*cell); parts && std::find(parts->begin(), parts->end(), part) != parts->end())
                    return cell;
    return table->selectedCells.empty() ? element : table->selectedCells.front();
}

} // namespace

void EditCanvas::onAddQuoteElement(const AddQuoteElementEvent &event)
{
    if (_selectedElements.empty() || !event.element || !event.part)
        return;
    showQuoteDialog(event.element, *event.part, event.flag);
}

void EditCanvas::showQuoteDialog(const ElDataPtr &element, const CustomData &part, bool adding)
{
    const ElDataPtr target = quoteTarget(element, part);
    QPointer<EditCanvas> self(this);
    auto *page = new QuotePage(_elements, QPointF(_originX, _originY), _labelSize, target, part.content);
    showPageDialog(this, I18n::tr(QStringLiteral("unImport")), page)
        .then(qApp, whileAlive(this, [self, element, part, adding, page = QPointer<QuotePage>(page)](const QVariant &result) {
            if (!self)
                return;
            const QString ids = page ? page->chosenIds() : QString();
            self->applyQuoteChoice(element, part, adding,
                                   result.isValid() ? std::optional<QString>(result.toString()) : std::nullopt, ids);
        }));
}

void EditCanvas::applyQuoteChoice(const ElDataPtr &element, const CustomData &part, bool adding,
                                  const std::optional<QString> &text, const QString &ids)
{
    CanvasUnits units;
    const ElDataPtr target = quoteTarget(element, part);
    std::vector<CustomData> *parts = partsOf(*target);
    const auto at = parts ? std::find(parts->begin(), parts->end(), part) : std::vector<CustomData>::iterator();
    if (parts && at != parts->end()) {
        if (text) {
            at->content = ids;
            at->changeContent = *text;
        } else if (adding) {
            // A new part the user chose nothing for goes again: it would quote nothing.
            parts->erase(at);
            if (parts->empty())
                parts->push_back(CustomData::typed(QString()));
        }
        if (auto *style = element->styleAs<ElTextStyle>()) {
            style->cachedHorizontalLayout.reset();
            style->cachedVerticalLayout.reset();
            style->cachedArcLayout.reset();
        }
        EditorFlags::menuRefreshPending = true;
    } else if (parts && text && adding) {
        CustomData added = part;
        added.content = ids;
        added.changeContent = *text;
        parts->push_back(added);
    }
    CanvasFlags::currentCanvasElements = _elements;
    TemplateUtils::updateTextAndSerialAll(&_elements, true, true);
    ElWidget::setElTextWidgetSize(*element);
    // The in-place editor shows the chosen texts in its chip at once, focused or not.
    if (_textEditor && element == _editingElement)
        _textEditor->reload();
    EventBusExt::getDefault().fire(RefreshElementContentEvent());
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
    EditorFlags::quoteSelecting = false;
    EditorFlags::quotePicks.clear();
    if (std::find(_elements.begin(), _elements.end(), element) != _elements.end())
        handleElementSelect(element);
    showElement();
}
