// In-place text editing on the canvas: a double click puts the content editor over a text
// or code element, the next selection of anything else takes it away again and records
// the change of content for undo.
#include "EditCanvas.h"

#include "CanvasUnits.h"
#include "ContentAction.h"
#include "ElCustomContent.h"

#include "elements/ElDataFactory.h"
#include "model/ElStyle.h"
#include "model/ElTableStyle.h"
#include "model/events/Events.h"
#include "ui/EditorShortcuts.h"

#include <cmath>

namespace {
constexpr int kEditorMinWidth = 90; // the toolbar's three icons
} // namespace

ElCustomContent *EditCanvas::textEditor() const { return _textEditor.data(); }

bool EditCanvas::focusTextEditor()
{
    if (!_textEditor || !_editingElement)
        return false;
    if (!_textEditor->field()->hasFocus())
        _textEditor->field()->setFocus(Qt::OtherFocusReason);
    return true;
}

void EditCanvas::endTextEdit()
{
    if (_editingElement)
        handleElementSelect(nullptr);
}

void EditCanvas::onDoubleClick(const DoubleClickEvent &event) { startTextEdit(event.element); }

void EditCanvas::startTextEdit(const ElDataPtr &element)
{
    if (!_singleSelectMode || !element || element->type == ElementType::textEntry)
        return;
    // A cell is edited as part of the selected table, whose box places the editor.
    const bool cell = element->type == ElementType::tableCell;
    if (cell ? !tableHolds(_currentElement, element)
             : std::find(_elements.begin(), _elements.end(), element) == _elements.end())
        return;
    CanvasUnits units;
    setShowElement();
    const double zoom = _scaleController.value();
    element->state.isVisible = false;
    _editedElement = element;
    _editingElement = ElDataFactory::createElTextData(element, zoom, cell ? _currentElement : nullptr);
    _contentBeforeEdit = ElContent::copyElContent(_editingElement->content);
    _pageOfEdit = _pageIndex;
    _views.push_back(makeView(_editingElement));
    handleElementSelect(_editingElement);

    const bool multiColumn = _template && _template->colNum > 1;
    auto *editor = new ElCustomContent(_editingElement, _templateSet.id, multiColumn, this);
    _textEditor = editor;
    editor->onChanged = [this] {
        if (!_editingElement)
            return;
        CanvasUnits entryUnits;
        ElDataFactory::setElTextEntrySize(*_editingElement, _scaleController.value());
        update();
    };
    editor->field()->onFocusChanged = [](bool focused) {
        // Typed keys belong to the text while it has the focus, not to the shortcuts.
        if (editorShortcutsEnabled != !focused)
            setEditorShortcutsEnabled(!focused);
    };
    placeTextEditor();
    editor->show();
    editor->field()->setFocus(Qt::OtherFocusReason);
    update();
}

bool EditCanvas::tableHolds(const ElDataPtr &table, const ElDataPtr &cell) const
{
    const auto *style = table && table->type == ElementType::table ? table->styleAs<ElTableStyle>() : nullptr;
    if (!style || std::find(_elements.begin(), _elements.end(), table) == _elements.end())
        return false;
    for (const auto *group : {&style->cells, &style->mergedCells})
        if (std::find(group->begin(), group->end(), cell) != group->end())
            return true;
    return false;
}

void EditCanvas::setShowElement()
{
    if (!_editingElement)
        return;
    if (_textEditor)
        _textEditor->finish();
    const ElContent after = ElContent::copyElContent(_editingElement->content);
    const ElContent before = _contentBeforeEdit ? ElContent::copyElContent(*_contentBeforeEdit) : after;
    const int page = _pageOfEdit;
    const ElDataPtr editor = std::move(_editingElement);
    _editingElement.reset();
    _editedElement.reset();
    _contentBeforeEdit.reset();
    if (_textEditor) {
        _textEditor->hide();
        _textEditor->deleteLater();
        _textEditor.clear();
    }
    if (!editorShortcutsEnabled)
        setEditorShortcutsEnabled(true);
    CanvasUnits units;
    ElDataPtr edited;
    for (const ElDataPtr &el : _elements) {
        if (el->type == ElementType::table) {
            if (auto *table = el->styleAs<ElTableStyle>()) {
                for (auto *list : {&table->mergedCells, &table->cells})
                    for (const ElDataPtr &c : *list)
                        if (!c->state.isVisible) {
                            c->state.isVisible = true;
                            edited = c;
                        }
            }
            continue;
        }
        if (el->state.isVisible)
            continue;
        el->state.isVisible = true;
        el->style->copyStyle(*editor->style);
        // Fitted as the edit's own undo and redo fit it, so all three show the same code.
        ContentAction::fitToContent(*el);
        edited = el;
    }
    // Only the editor's view goes: the press that ended the edit may be running in another.
    const auto view = std::find_if(_views.begin(), _views.end(), [&](const auto &v) { return v->data == editor; });
    if (view != _views.end()) {
        if (_pressedView == view->get())
            _pressedView = nullptr;
        _views.erase(view);
    }
    update();
    // An element gone with a reload records nothing.
    if (!edited)
        return;
    // With the page: its undo and redo bring the canvas back to the page of the edit.
    auto edit = std::make_unique<ContentAction>(edited, before, after, _templateSet.id, page);
    // An editor left as it opened, nothing typed, changed nothing.
    if (edit->changesNothing())
        return;
    if (_actionStack) {
        _actionStack->push(std::move(edit));
        EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_templateSet.id));
    }
    EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(_templateSet.id, true));
}

void EditCanvas::placeTextEditor()
{
    if (!_textEditor || !_editingElement)
        return;
    CanvasUnits units;
    const double zoom = _scaleController.value();
    if (_textEditor->zoom() != zoom) {
        ElDataFactory::setElTextEntrySize(*_editingElement, zoom);
        _textEditor->setZoom(zoom);
    }
    const ElFrame &f = _editingElement->frame;
    const QPointF topLeft = canvasToWidget(QPointF(f.x, f.y));
    const QPointF bottomRight = canvasToWidget(QPointF(f.x + f.width, f.y + f.height));
    QRect area = QRectF(topLeft, bottomRight).toAlignedRect();
    // The toolbar sits above the element, so the field keeps the element's own box.
    area.setTop(area.top() - ElCustomContent::kToolbarHeight);
    area.setWidth(std::max(area.width(), kEditorMinWidth));
    if (_textEditor->geometry() != area)
        _textEditor->setGeometry(area);
}
