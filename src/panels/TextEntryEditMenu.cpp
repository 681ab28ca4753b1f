/*
 * Shows and edits the start and settings of one serial-number part of the selected element. An
 * edit event picks the part, and _currentPart keeps a copy of it rather than a pointer. Before
 * each read or write, livePart() looks for the element's part that equals this copy, so code that
 * changes the live part must store the copy again. rebuild() discards the controls and makes new
 * ones from the live part, or leaves the panel empty when none matches.
 */
#include "TextEntryEditMenu.h"

#include "CustomHiddenWidget.h"

#include "dataimport/TemplateUtils.h"
#include "elements/SerialCode.h"
#include "elements/TypedText.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/events/Events.h"
#include "ui/EditorShortcuts.h"
#include "ui/WholeNumberField.h"

#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Focus changes of the start field, turned into one callback.
class FocusWatch : public QObject {
public:
    FocusWatch(QObject *parent, std::function<void(bool)> onFocus) : QObject(parent), _onFocus(std::move(onFocus)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            _onFocus(true);
        else if (event->type() == QEvent::FocusOut)
            _onFocus(false);
        // The event is only observed and still reaches the field, which needs it for its cursor
        // and focus frame.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> _onFocus;
};

} // namespace

TextEntryEditMenu::TextEntryEditMenu(QWidget *parent) : AttributePanel(parent)
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &e) { handleEvent(e); });
}

// Searches by equality with the copy and returns the first match. The pointer leads into the
// element's own list, so use it at once and do not keep it across a rebuild or an event.
CustomData *TextEntryEditMenu::livePart() const
{
    if (!_holder || !_currentPart)
        return nullptr;
    const ElDataPtr element = _holder->singleSelected();
    if (!element || !element->content.current || !element->content.current->list)
        return nullptr;
    for (CustomData &part : *element->content.current->list)
        if (part == *_currentPart)
            return &part;
    return nullptr;
}

void TextEntryEditMenu::handleEvent(const EditEvent &event)
{
    if (const auto *edit = dynamic_cast<const CustomEditEvent *>(&event)) {
        const ElDataPtr element = _holder ? _holder->singleSelected() : nullptr;
        if (TypedText::isNoPart(edit->part)) {
            // A tap into another tab's editor leaves this panel alone.
            if (!isVisible() || !_currentPart)
                return;
            _currentPart.reset();
            rebuild();
            return;
        }
        // Only the parts of this panel's element concern it.
        const bool own = element && element->content.current && element->content.current->list
            && std::find(element->content.current->list->begin(), element->content.current->list->end(), edit->part)
                != element->content.current->list->end();
        if (!own)
            return;
        // Only a serial part becomes the current one. Any other part of this element is treated as
        // a quotation, which leaves _currentPart and the section as they were.
        if (edit->part.isSerial()) {
            _currentPart = edit->part;
            rebuild();
        } else if (_holder->isSingleSelect) {
            EventBusExt::getDefault().fire(AddQuoteElementEvent(element, edit->part, false, _holder->templateId()));
        }
    } else if (dynamic_cast<const SetSnContentLengthEvent *>(&event)) {
        rebuild();
    }
}

void TextEntryEditMenu::rebuild()
{
    // Rebuilds may come from the section's own controls: the old one goes once they return.
    if (_section) {
        // Deletion waits for the event loop, so without hiding, the old section would stand beside
        // the new one until then. Hiding can also move the focus out of the start field at once,
        // which runs focusChanged() while the pointers below are still set.
        _section->hide();
        _section->deleteLater();
    }
    // Cleared before the early return below, so that no pointer to a discarded control remains
    // when there is no part to show. focusChanged() relies on a null _startEntry to skip the
    // field.
    _section = nullptr;
    _serialCode = nullptr;
    _textController = nullptr;
    _startEntry = nullptr;
    CustomData *part = livePart();
    const ElDataPtr element = _holder ? _holder->singleSelected() : nullptr;
    if (!part || !element)
        return;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(10);
    _textController = new QLineEdit(body);
    _textController->setFixedHeight(34);
    _textController->setText(part->content);
    // Digits only, their leading zeros setting the number's width; anything else typed or
    // pasted keeps the start the entry held.
    _startEntry = new WholeNumberField(_textController, 0, 0, kMaxSerialChars);
    _textController->setStyleSheet(WholeNumber::refusedLook());
    // The filter is a child of the field it watches, so both go together at each rebuild.
    _textController->installEventFilter(new FocusWatch(_textController, [this](bool f) { focusChanged(f); }));
    // textEdited comes from the user's typing and not from setText(), so filling the field in code
    // does not run startEdited().
    connect(_textController, &QLineEdit::textEdited, this, &TextEntryEditMenu::startEdited);
    column->addWidget(_textController);
    // Both callbacks hold the id by value and compare it with the part now shown. Controls of an
    // old section awaiting deletion thus cannot read or change a different part; a missing id
    // counts as 0 on both sides.
    const qint64 partId = part->id.value_or(0);
    _serialCode = new SerialCode(
        [this, partId]() -> std::optional<CustomData> {
            CustomData *live = livePart();
            if (!live || live->id.value_or(0) != partId)
                return std::nullopt;
            return *live;
        },
        [this, partId](SerialCode::Setting, const std::function<void(CustomData &)> &m) {
            CustomData *live = livePart();
            if (!live || live->id.value_or(0) != partId)
                return false;
            m(*live);
            // The change makes the live part differ from the old copy. Without this line
            // livePart() would find no match, and the next rebuild would empty the panel.
            _currentPart = *live;
            if (auto *text = _holder->singleSelected()->styleAs<ElTextStyle>())
                text->cachedHorizontalLayout.reset();
            markTabChanged();
            return true;
        },
        body);
    column->addWidget(_serialCode);
    // The open state is kept in the panel because the section itself is replaced at each rebuild,
    // including the one its own toggle starts here.
    _section = new CustomHiddenWidget(I18n::tr(QStringLiteral("content")), body, _isExpanded, [this](bool open) {
        _isExpanded = open;
        rebuild();
    });
    _layout->addWidget(_section);
}

void TextEntryEditMenu::startEdited(const QString &text)
{
    // An emptied field applies nothing yet; a refused text brings back the start held.
    if (const std::optional<QString> start = _startEntry->editedToApply(text))
        applyStart(*start);
}

void TextEntryEditMenu::applyStart(const QString &text)
{
    CustomData *part = livePart();
    // An empty or unchanged text stops here, so it neither sends events nor marks the tab changed.
    // A part found also proves that _holder and the selected element exist, which the next lines
    // use unchecked.
    if (!part || text.isEmpty() || part->content == text)
        return;
    const ElDataPtr element = _holder->singleSelected();
    if (auto *style = element->styleAs<ElTextStyle>())
        style->cachedHorizontalLayout.reset();
    // The width is the count of digits, leading zeros included: "0042" gives a length of 4.
    part->length = int(text.size());
    part->content = text;
    _currentPart = *part;
    if (_holder->allElements)
        TemplateUtils::updateTextAndSerialAll(_holder->allElements.get(), true, true);
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
    EventBusExt::getDefault().fire(SetSnContentEvent{});
    markTabChanged();
}

void TextEntryEditMenu::focusChanged(bool focused)
{
    if (focused) {
        // Paired with the last line of the focus-out path. A return added anywhere on that path
        // would leave the editor shortcuts switched off.
        setEditorShortcutsEnabled(false);
        QPointer<QLineEdit> field = _textController;
        // A click gives the field its focus before the press itself is handled, and the press
        // would then place the cursor and undo a selection made now. The zero delay runs this
        // afterwards, and the QPointer covers a rebuild that deletes the field in between.
        QTimer::singleShot(0, this, [this, field] {
            if (!field)
                return;
            const ElDataPtr element = _holder ? _holder->singleSelected() : nullptr;
            const QString text = field->text();
            // A placeholder is selected whole so that typing replaces it. "1234567" counts as one
            // only in a barcode or QR code; in a text element the cursor just goes to its end.
            const bool code = element && (element->styleAs<ElBarcodeStyle>() || element->styleAs<ElQRCodeStyle>());
            if (text == QString::fromUtf8(Content::kPlaceholderZh) || text == QLatin1String(Content::kPlaceholderEn)
                || (code && text == QStringLiteral("1234567")))
                field->selectAll();
            else
                field->end(false);
        });
        return;
    }
    // A start the entry cannot take, or none, leaves the start it held.
    if (_startEntry && _startEntry->judge(_textController->text()).verdict != WholeNumber::Verdict::number) {
        // When the part already has the held start, applyStart() returns at once and only the
        // field's text is put back.
        applyStart(_startEntry->held());
        _startEntry->restore();
    }
    if (_startEntry)
        _startEntry->clearMark();
    if (_holder && _holder->allElements)
        TemplateUtils::updateTextAndSerialAll(_holder->allElements.get(), true, true);
    if (_holder && _holder->refresh)
        _holder->refresh();
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
    setEditorShortcutsEnabled(true);
}
