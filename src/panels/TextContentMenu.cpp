/*
 * Edits the content of the one selected element as a list of typed, serial and quoted parts,
 * showing the editor that suits the current part. rebuildOnce fills the editors, the warning badge
 * and the part rows from the model; the edit handlers write back into the same model. An edit
 * copies the old content first, changes the part, refits the frame through afterContentChange,
 * pushes an undo action and then asks for a redraw. The part index is shared by all of this and is
 * clamped by rebuildOnce, so the handlers rely on a rebuild having run for the selected element.
 * Row presses come back as bus events handled in handleEvent, and focus changes in eventFilter
 * switch the editor shortcuts and recompose the page.
 */
#include "TextContentMenu.h"

#include "CustomHiddenWidget.h"
#include "Glyphs.h"

#include "barcode/CodeContentCheck.h"
#include "canvas/CanvasUnits.h"
#include "canvas/ContentAction.h"
#include "dataimport/ElCustomListButton.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElementView.h"
#include "elements/ElTextParagraph.h"
#include "elements/SerialCode.h"
#include "elements/TypedText.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/EditorShortcuts.h"
#include "ui/KitIcons.h"
#include "ui/PlainTextBox.h"
#include "ui/Toast.h"
#include "ui/WholeNumberField.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr QRgb kBorderGrey = 0xFFD5D5D5;
constexpr QRgb kBorderWarning = 0xFFF5A623;
constexpr QRgb kBorderError = 0xFFE84B3C;
// Stored in place of an empty text when the box of a barcode or QR code is cleared. On focus-in
// the same text is selected whole, so the first key typed replaces it.
const QString kCodePlaceholder = QStringLiteral("1234567");

bool isCode(const ElData &e) { return e.type == ElementType::barcode || e.type == ElementType::qr; }

// The content state kept in the style: rebuildOnce draws 2 as an error, 1 as a warning and 0 as
// nothing. An element with neither code style reports 0, so a table or plain text gets the grey
// border and no badge.
int warningState(const ElData &e)
{
    if (auto *b = e.styleAs<ElBarcodeStyle>())
        return b->contentState;
    if (auto *q = e.styleAs<ElQRCodeStyle>())
        return q->contentState;
    return 0;
}

QString warningText(const ElData &e)
{
    if (auto *b = e.styleAs<ElBarcodeStyle>())
        return b->contentMessage;
    if (auto *q = e.styleAs<ElQRCodeStyle>())
        return q->contentMessage;
    return {};
}

// Checks a code's content as its parts now hold it, so that the warning shown is that of
// the text in the box: a typed part's composed text follows its content only when the
// page is composed again, which comes after the edit.
void checkCodeNow(ElData &code)
{
    // Both callers come here after partsOf has returned a list, which guarantees that current is
    // set.
    Content &content = *code.content.current;
    // The parts have to be composed before the display text is read, or the check would judge the
    // text from before the edit.
    content.updateContentAndSN(code.content.pageIndex);
    const QString text = content.getDisplayContent();
    TemplateUtils::checkBarContent(code, text);
    if (auto *style = code.styleAs<ElBarcodeStyle>())
        getChangedContent(*style, text);
}

// Called ahead of a content change so that layouts made for the old text are not drawn for the new
// one. For a style that is not a text style it does nothing.
void dropTextCache(const ElData &e)
{
    if (auto *text = e.styleAs<ElTextStyle>())
        text->dropLayouts();
}

// The code's warning picture: the error one on red, the warning one on amber.
QPixmap badgePicture(const QString &name, const QSize &size, qreal ratio)
{
    // The pixmap is allocated in device pixels but painted in logical ones: an 18 by 18 badge at
    // ratio 2 has 36 by 36 pixels, while the painter still works in an 18 by 18 rectangle. The
    // ratio must be set before the painter opens.
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    KitIcons::paint(painter, QRectF(QPointF(), QSizeF(size)), name);
    return picture;
}

// QColor::name() gives #rrggbb, so the alpha byte of the border constants does not reach the style
// sheet: 0xFFE84B3C becomes #e84b3c.
QString editorSheet(QRgb border)
{
    return QStringLiteral("QPlainTextEdit, QLineEdit { background: white; color: #1A1A1A; font-size: 14px;"
                          " border: 1px solid %1; border-radius: 4px; padding: 4px; }")
        .arg(QColor::fromRgba(border).name());
}

} // namespace

// Builds the widgets once; which of them show, and what they hold, is left to rebuildOnce. The
// part rows and the serial panel are not made here, as they depend on the selected element.
TextContentMenu::TextContentMenu(QWidget *parent) : AttributePanel(parent)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    _addTextButton = new GlyphButton(Glyph::addText, {}, I18n::tr(QStringLiteral("addText")), body, 22);
    _addSerialButton = new GlyphButton(Glyph::addSerial, {}, I18n::tr(QStringLiteral("addSerialNumber")), body, 22);
    _addQuoteButton = new GlyphButton(Glyph::addQuote, {}, I18n::tr(QStringLiteral("addCitation")), body, 22);
    _importExcelButton = new GlyphButton(Glyph::importExcel, {}, I18n::tr(QStringLiteral("importExcel")), body, 22);
    buttons->addWidget(_addTextButton);
    buttons->addWidget(_addSerialButton);
    // A zero-width widget between two buttons makes the layout apply its spacing twice, so the
    // quote button stands 14 + 0 + 14 = 28 pixels from the serial one. It is hidden along with the
    // quote button, or the extra 14 would remain.
    _quoteGap = new QWidget(body);
    _quoteGap->setFixedWidth(0);
    buttons->addWidget(_quoteGap);
    buttons->addWidget(_addQuoteButton);
    buttons->addWidget(_importExcelButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    connect(_addTextButton, &QAbstractButton::clicked, this, &TextContentMenu::addText);
    connect(_addSerialButton, &QAbstractButton::clicked, this, &TextContentMenu::addSerial);
    connect(_addQuoteButton, &QAbstractButton::clicked, this, &TextContentMenu::addQuote);
    connect(_importExcelButton, &QAbstractButton::clicked, this, &TextContentMenu::importExcel);

    _textEditor = new PlainTextBox(body);
    _textEditor->setFixedHeight(kTypedEditorHeight);
    _textEditor->setPlaceholderText(I18n::tr(QStringLiteral("msgContentInputHint")));
    _serialEditor = new QLineEdit(body);
    _serialEditor->setFixedHeight(34);
    // Digits only, their leading zeros setting the number's width; anything else typed or
    // pasted keeps the start the part held.
    _serialEntry = new WholeNumberField(_serialEditor, 0, 0, kMaxSerialChars);
    _quoteView = new QPlainTextEdit(body);
    _quoteView->setReadOnly(true);
    _quoteView->setFixedHeight(80);
    column->addWidget(_textEditor);
    column->addWidget(_serialEditor);
    column->addWidget(_quoteView);
    // The filter sees the focus entering and leaving both editors, which drives the shortcuts, the
    // initial cursor and the recomposing of the page.
    _textEditor->installEventFilter(this);
    _serialEditor->installEventFilter(this);
    // textChanged also fires when code sets the text, so places that fill this box block its
    // signals. The serial field uses textEdited, which setText does not emit.
    connect(_textEditor, &QPlainTextEdit::textChanged, this, &TextContentMenu::onTextEdited);
    connect(_serialEditor, &QLineEdit::textEdited, this, &TextContentMenu::onSerialEdited);

    auto *scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(kPartListMaxHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _partList = new QWidget;
    _partRows = new QVBoxLayout(_partList);
    _partRows->setContentsMargins(0, 0, 0, 0);
    _partRows->setSpacing(2);
    scroll->setWidget(_partList);
    column->addWidget(scroll);

    _serialHost = new QWidget(body);
    auto *serialColumn = new QVBoxLayout(_serialHost);
    serialColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_serialHost);

    _badge = new QLabel;
    _badge->setFixedSize(18, 18);
    _badge->hide();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The callback uses _section, which is assigned when the constructor call has returned, so it
    // may run on a later press but not during construction.
    _section = new CustomHiddenWidget(I18n::tr(QStringLiteral("content")), body, _isExpanded,
                                      [this](bool open) {
                                          _isExpanded = open;
                                          _section->setExpanded(open);
                                      },
                                      _badge, std::nullopt, this);
    outer->addWidget(_section);

    // start() on a running timer begins the delay again, so a burst of keys in a QR code leads to
    // one redraw after the last of them.
    _debounceTimer = new QTimer(this);
    _debounceTimer->setSingleShot(true);
    _debounceTimer->setInterval(kQrRedrawDelayMs);
    connect(_debounceTimer, &QTimer::timeout, this, [this] {
        // The serial event goes out ahead of the page refresh, the same order redrawSoon uses for
        // elements it redraws at once. The flag is cleared so that a later plain text edit does
        // not send it again.
        if (_pendingSerialRedraw)
            EventBusExt::getDefault().fire(SetSnContentEvent{});
        _pendingSerialRedraw = false;
        EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
    });

    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &e) { handleEvent(e); });
}

TextContentMenu::~TextContentMenu()
{
    // A panel removed while one of its editors has the focus gives the shortcuts back.
    if (!editorShortcutsEnabled && (_textEditor->hasFocus() || _serialEditor->hasFocus()))
        setEditorShortcutsEnabled(true);
}

// toRawText keeps characters that toPlainText would change, such as a no-break space turned into a
// plain one, so the text compared and stored is what was typed.
QString TextContentMenu::typedInBox() const { return TypedText::plainText(_textEditor->document()->toRawText()); }

// The element whose content is edited: the first selected cell for a table, otherwise the element
// itself. A table with no selected cell gives null, which hides the section.
ElDataPtr TextContentMenu::contentElement(const ElDataPtr &element) const
{
    if (!element)
        return nullptr;
    if (element->type == ElementType::table) {
        auto *table = element->styleAs<ElTableStyle>();
        if (!table || table->selectedCells.empty())
            return nullptr;
        return table->selectedCells.front();
    }
    return element;
}

// Returns the live list inside the content, not a copy, so writing through it edits the model. A
// list returned here has at least one part. It may write even when the caller just reads: a
// content without parts gets a typed one made from its plain text. References to single parts do
// not survive adding or erasing.
std::vector<CustomData> *TextContentMenu::partsOf(const ElDataPtr &contentEl) const
{
    if (!contentEl || !contentEl->content.current)
        return nullptr;
    Content &content = *contentEl->content.current;
    // A plain stored text is the one typed part of a composed content.
    if (!content.list || content.list->empty())
        content.list = std::vector<CustomData>{CustomData::typed(content.content.value_or(QString()))};
    return &*content.list;
}

void TextContentMenu::showEditorFor(Kind kind)
{
    _textEditor->setVisible(kind == Kind::typed);
    _serialEditor->setVisible(kind == Kind::serial);
    _quoteView->setVisible(kind == Kind::quote);
}

void TextContentMenu::rebuild()
{
    // A rebuild asked for while one runs (an editor hidden here loses the focus, and its
    // focus-out refreshes the frame) runs once more after it rather than inside it.
    if (_rebuilding) {
        // Several requests during one pass set the same flag and so cost one further pass, which
        // reads the model afresh.
        _rebuildAgain = true;
        return;
    }
    _rebuilding = true;
    do {
        _rebuildAgain = false;
        rebuildOnce();
    } while (_rebuildAgain);
    _rebuilding = false;
}

// Gives the serial panel a copy of the part, looked up from the current selection at the time of
// the call. The index is checked here because the panel may ask after the selection or the list
// has changed; the answer is then empty.
std::optional<CustomData> TextContentMenu::shownSerialPart() const
{
    std::vector<CustomData> *parts = partsOf(contentElement(_holder ? _holder->singleSelected() : nullptr));
    if (!parts || _partIndex < 0 || size_t(_partIndex) >= parts->size() || !(*parts)[size_t(_partIndex)].isSerial())
        return std::nullopt;
    return (*parts)[size_t(_partIndex)];
}

void TextContentMenu::rebuildOnce()
{
    _element = _holder ? _holder->singleSelected() : nullptr;
    const ElDataPtr contentEl = contentElement(_element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    // With nothing to edit, the section is hidden and the rest keeps its old state until the next
    // selection fills it.
    _section->setVisible(parts != nullptr);
    if (!parts)
        return;
    // The index outlives a change of selection or an undo, so it may point past a shorter list:
    // index 4 with two parts becomes 1. partsOf returns no empty list, so the upper bound is at
    // least 0.
    _partIndex = std::clamp(_partIndex, 0, int(parts->size()) - 1);
    const CustomData &part = (*parts)[size_t(_partIndex)];

    // Quoting is not offered when the first template of the set has more than one column.
    const bool hideQuote = _holder->templateSet && !_holder->templateSet->templates.empty()
        && _holder->templateSet->templates.front().colNum > 1;
    _addQuoteButton->setVisible(!hideQuote);
    _quoteGap->setVisible(!hideQuote);
    // A table shows its cells, which no spreadsheet column feeds.
    _importExcelButton->setVisible(_element->type != ElementType::table);

    // Must come before the state and message are read below. For a code the content element is the
    // element itself, so the reads see the result of this check.
    if (isCode(*contentEl))
        checkCodeNow(*contentEl);
    const int state = warningState(*_element);
    // Remembered so that refreshBarErrorMsg can tell whether an edit has changed the warning and a
    // rebuild is due.
    _shownWarning = warningText(*_element);
    const QRgb border = state == 2 ? kBorderError : state == 1 ? kBorderWarning : kBorderGrey;
    _textEditor->setStyleSheet(editorSheet(border));
    // A tab is no character of a code: Tab goes on to the next control there.
    _textEditor->setTabChangesFocus(_element->type == ElementType::barcode || _element->type == ElementType::qr);
    _serialEditor->setStyleSheet(editorSheet(border) + WholeNumber::refusedLook());
    _quoteView->setStyleSheet(editorSheet(kBorderGrey));
    _badge->setVisible(state != 0);
    _badge->setToolTip(_shownWarning);
    if (state != 0)
        _badge->setPixmap(badgePicture(state == 2 ? QStringLiteral("images/ic_bar_error.png")
                                                  : QStringLiteral("images/ic_bar_warning.png"),
                                       _badge->size(), _badge->devicePixelRatioF()));

    // A quote keeps the text it shows in changeContent, while typed and serial parts show their
    // own content.
    QString text = part.isQuote() ? part.changeContent : part.content;
    if (_element->type == ElementType::table && text.size() == 1)
        text = text.trimmed(); // the one-space cell placeholder shows empty
    const Kind kind = part.isSerial() ? Kind::serial : part.isQuote() ? Kind::quote : Kind::typed;
    showEditorFor(kind);
    {
        // Without the blocker, filling the box would run onTextEdited and treat the model's own
        // text as an edit.
        const QSignalBlocker blockText(_textEditor);
        // An equal text is left alone, since setting it would move the cursor while the user
        // types.
        if (kind == Kind::typed && typedInBox() != text) {
            const int cursor = _textEditor->textCursor().position();
            ElTextParagraph::setBoxText(*_textEditor, text);
            if (_textEditor->hasFocus()) {
                QTextCursor c = _textEditor->textCursor();
                // The old cursor is limited to the new length: position 8 in a text now 5 long
                // becomes 5.
                c.setPosition(std::min(cursor, int(text.size())));
                _textEditor->setTextCursor(c);
            }
        }
    }
    // A start being typed keeps what was typed while it is none the part takes.
    const bool typing = _serialEditor->hasFocus()
        && _serialEntry->judge(_serialEditor->text()).verdict != WholeNumber::Verdict::number;
    if (kind == Kind::serial && _serialEditor->text() != text && !typing) {
        const int cursor = _serialEditor->cursorPosition();
        _serialEditor->setText(text);
        _serialEditor->setCursorPosition(std::min(cursor, int(text.size())));
    }
    if (kind == Kind::quote)
        ElTextParagraph::setBoxText(*_quoteView, text);

    // Taking item 0 until none is left empties the layout. takeAt hands the item over, so it is
    // deleted here, while its widget is retired separately.
    while (QLayoutItem *item = _partRows->takeAt(0)) {
        if (QWidget *row = item->widget())
            retireWidget(row); // it may be the row whose press led here
        delete item;
    }
    // Contents from a spreadsheet say where they come from.
    if (contentEl->state.sourceType == 1 && contentEl->excelName && contentEl->style && contentEl->style->excelIndex) {
        // The stored column index counts from 0 and is shown from 1, so index 0 reads as 1.
        auto *bound = new QLabel(I18n::tr(QStringLiteral("excelBoundTo"),
                                          {*contentEl->excelName, QString::number(*contentEl->style->excelIndex + 1)}),
                                 _partList);
        bound->setObjectName(QStringLiteral("excelBinding"));
        bound->setStyleSheet(QStringLiteral("color: #1D6F42; font-size: 12px; padding: 2px 4px;"));
        bound->setToolTip(contentEl->excelPath.value_or(QString()));
        _partRows->addWidget(bound);
    }
    // A row carries its index and this panel as its source; handleEvent uses the source to ignore
    // presses on rows of other panels.
    for (size_t i = 0; i < parts->size(); ++i)
        _partRows->addWidget(new ElCustomListButton((*parts)[i], int(i) == _partIndex, int(i), this, _partList));
    _partRows->addStretch(1);

    // One serial panel serves every serial part; it is often the caller of this rebuild.
    _serialHost->setVisible(kind == Kind::serial);
    if (kind != Kind::serial) {
        if (_serialCode)
            retireWidget(_serialCode);
        // Cleared so that the next serial part builds a new panel instead of refreshing the
        // retired one.
        _serialCode = nullptr;
    } else if (_serialCode) {
        // Refreshed in place rather than replaced, because a call from the panel itself may still
        // be running.
        _serialCode->refresh();
    } else {
        // Both callbacks look the part up when they are called, so the panel holds no reference
        // into the list and can serve whichever serial part is current.
        _serialCode = new SerialCode([this] { return shownSerialPart(); },
                                     [this](SerialCode::Setting setting, const std::function<void(CustomData &)> &m) {
                                         return editSerial(int(setting), m);
                                     },
                                     _serialHost);
        _serialHost->layout()->addWidget(_serialCode);
    }
}

// Takes the content from before and after an edit. The first must be a copy made before the
// change, since contentEl already holds the new state here. Without an action stack the edit
// stands but cannot be undone.
void TextContentMenu::adContentAction(const ElDataPtr &contentEl, const ElContent &before, const ElContent &after)
{
    if (!_holder || !_holder->actionStack)
        return;
    _holder->actionStack->push(std::make_unique<ContentAction>(contentEl, before, after));
    EventBusExt::getDefault().fire(ChangeUndoWidgetMenuEvent(_holder->templateId()));
}

// Composes the texts of the whole page again, not just this element's, with flags chosen by its
// type. A null element is accepted and takes the last branch, unless fromFocusOrAdd is set.
void TextContentMenu::recompose(const ElDataPtr &element, bool fromFocusOrAdd)
{
    if (!_holder || !_holder->allElements)
        return;
    const std::vector<ElDataPtr> *all = _holder->allElements.get();
    // The 1D codes are sized again too: one of them may quote the element changed here.
    if (fromFocusOrAdd || (element && element->type == ElementType::qr))
        TemplateUtils::updateTextAndSerialAll(all, true, true);
    else if (element && element->type == ElementType::barcode)
        TemplateUtils::updateTextAndSerialAll(all);
    else
        TemplateUtils::updateTextAndSerialAll(all, false);
}

// Run after the parts have changed and before the undo action is pushed. It needs a content
// element for which partsOf gave a list. Codes are fitted by their own sizing, other elements as
// text, and a table is not resized.
void TextContentMenu::afterContentChange(const ElDataPtr &element, const ElDataPtr &contentEl)
{
    contentEl->content.current->getDisplayContent();
    CanvasUnits units;
    // A code's frame follows what it shows.
    if (element->type == ElementType::barcode || element->type == ElementType::qr)
        ElCodeSizing::fitCode(*element);
    else if (element->type != ElementType::table)
        ElWidget::setElTextWidgetSize(*element);
}

void TextContentMenu::refreshPartRow(const std::vector<CustomData> &parts)
{
    if (_partIndex < 0 || size_t(_partIndex) >= parts.size())
        return;
    if (QLayoutItem *item = _partRows->itemAt(_partIndex))
        if (auto *row = qobject_cast<ElCustomListButton *>(item->widget()))
            row->setPart(parts[size_t(_partIndex)]);
}

// Appends an empty part of the given kind. Refusals come before the model is touched: an element
// fed by a spreadsheet and a quote ruled out by isByQuote show a toast, while a list already at
// kMaxParts is left as it is silently.
void TextContentMenu::addPart(int from)
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    if (element->state.sourceType == 1) {
        toast(I18n::tr(QStringLiteral("toastTemplateIsExcelTypeError")), -1);
        return;
    }
    if (from == CustomData::kQuote && TemplateUtils::isByQuote(*element)) {
        toast(I18n::tr(QStringLiteral("notAllowToast")), -1);
        return;
    }
    const ElDataPtr contentEl = contentElement(element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    if (!parts)
        return;
    // Copied before push_back, so undo returns to the list without the new part.
    const ElContent before = ElContent::copyElContent(contentEl->content);
    if (parts->size() >= size_t(kMaxParts))
        return;
    dropTextCache(*contentEl);
    // Filled as a local and then copied into the list, so it stays valid for the quote event below
    // even if the list reallocates.
    CustomData part = CustomData::create();
    part.from = from;
    // The part shown stays the current one; the new part is a row to tap.
    parts->push_back(part);
    afterContentChange(element, contentEl);
    adContentAction(contentEl, before, contentEl->content);
    // The new quote still has nothing to refer to, so the event passes the part on and this path
    // ends with a rebuild, without the refresh and recomposing that typed and serial parts get.
    if (from == CustomData::kQuote) {
        EventBusExt::getDefault().fire(AddQuoteElementEvent(element, part, true, _holder->templateId()));
        rebuild();
        return;
    }
    if (_holder->refresh)
        _holder->refresh();
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
    recompose(element, true);
    rebuild();
}

void TextContentMenu::addText() { addPart(CustomData::kTyped); }
void TextContentMenu::addSerial() { addPart(CustomData::kSerial); }
void TextContentMenu::addQuote() { addPart(CustomData::kQuote); }

void TextContentMenu::importExcel()
{
    const ElDataPtr element = liveElement();
    if (element)
        EventBusExt::getDefault().fire(ImportExcelElementEvent(element, _holder->templateId()));
}

// Redraws at once, except for a QR code, whose redraw waits for the timer.
void TextContentMenu::redrawSoon(const ElDataPtr &element, bool serial)
{
    if (element->type == ElementType::qr) {
        // The flag is joined, not overwritten: a serial edit followed by a plain one within the
        // delay still sends the serial event when the timer fires.
        _pendingSerialRedraw = _pendingSerialRedraw || serial;
        _debounceTimer->start();
        return;
    }
    if (serial)
        EventBusExt::getDefault().fire(SetSnContentEvent{});
    EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
}

// Runs on a change of the box made by the user; the places that fill it from code block its
// signals. Other elements that quote this one are not recomposed here but when the editor loses
// the focus.
void TextContentMenu::onTextEdited()
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    const ElDataPtr contentEl = contentElement(element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    if (!parts || (*parts)[size_t(_partIndex)].from != CustomData::kTyped)
        return;
    CustomData &part = (*parts)[size_t(_partIndex)];
    const QString typed = typedInBox();
    // The box has no chips: only the in-place editor's part markers are taken out.
    const QString text = TypedText::withoutMarkers(typed);
    if (text != typed) {
        // Put the text back without the markers, keeping the cursor where it was.
        const QSignalBlocker block(_textEditor);
        // The cursor moves back by the number of characters removed: after a paste ending at 12
        // with two markers, the 12 characters become 10 and the cursor goes to 10. The clamp below
        // covers a cursor that stood before the markers.
        const int cursor = _textEditor->textCursor().position() - int(typed.size() - text.size());
        ElTextParagraph::setBoxText(*_textEditor, text);
        QTextCursor c = _textEditor->textCursor();
        c.setPosition(std::clamp(cursor, 0, int(text.size())));
        _textEditor->setTextCursor(c);
    }
    // An emptied box is stored as a space in a table cell, as the placeholder digits in a code,
    // and as an empty text elsewhere. rebuildOnce trims the cell's space again for display.
    QString stored = text;
    if (stored.isEmpty())
        stored = element->type == ElementType::table ? QStringLiteral(" ") : isCode(*element) ? kCodePlaceholder
                                                                                              : QString();
    // Compared after the substitution, so clearing a code that already holds the placeholder makes
    // no undo entry.
    if (stored == part.content) {
        kLog(QStringLiteral("内容重复添加不予更改"));
        return;
    }
    const ElContent before = ElContent::copyElContent(contentEl->content);
    dropTextCache(*contentEl);
    part.content = stored;
    afterContentChange(element, contentEl);
    refreshPartRow(*parts);
    redrawSoon(element, false);
    refreshBarErrorMsg(contentEl);
    adContentAction(contentEl, before, contentEl->content);
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
}

void TextContentMenu::onSerialEdited()
{
    // An emptied field applies nothing yet; a refused text brings back the start held.
    if (const std::optional<QString> start = _serialEntry->editedToApply(_serialEditor->text()))
        applySerialStart(*start);
}

// Writes a new start into the current serial part. It is called with accepted input while typing,
// and with the held start when the field is left holding something else.
void TextContentMenu::applySerialStart(const QString &text)
{
    const ElDataPtr element = liveElement();
    if (!element || text.isEmpty())
        return;
    const ElDataPtr contentEl = contentElement(element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    if (!parts || !(*parts)[size_t(_partIndex)].isSerial())
        return;
    CustomData &part = (*parts)[size_t(_partIndex)];
    // Leaving the field often hands back the start the part already has; stopping here keeps that
    // from adding an undo entry.
    if (part.content == text)
        return;
    const ElContent before = ElContent::copyElContent(contentEl->content);
    dropTextCache(*contentEl);
    // Typed leading zeros set the width of the number.
    part.length = int(text.size());
    // Length and content are set together: "007" gives the start 007 and a width of 3, and a later
    // "12" narrows the width to 2.
    part.content = text;
    afterContentChange(element, contentEl);
    refreshPartRow(*parts);
    redrawSoon(element, true);
    refreshBarErrorMsg(contentEl);
    adContentAction(contentEl, before, contentEl->content);
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
    // The width has changed along with the start, so the panel showing the part's settings has to
    // read it again.
    if (_serialCode)
        _serialCode->refresh();
}

// Applies a change made in the serial panel to the current part. The setting number is not used.
// False means that no serial part was there to change and the mutation did not run.
bool TextContentMenu::editSerial(int, const std::function<void(CustomData &)> &mutation)
{
    const ElDataPtr element = liveElement();
    if (!element)
        return false;
    const ElDataPtr contentEl = contentElement(element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    if (!parts || !(*parts)[size_t(_partIndex)].isSerial())
        return false;
    const ElContent before = ElContent::copyElContent(contentEl->content);
    dropTextCache(*contentEl);
    mutation((*parts)[size_t(_partIndex)]);
    afterContentChange(element, contentEl);
    adContentAction(contentEl, before, contentEl->content);
    {
        const QSignalBlocker block(_serialEditor);
        // The mutation may have altered the start, so the field is set again from the part, with
        // its signals blocked.
        _serialEditor->setText((*parts)[size_t(_partIndex)].content);
    }
    if (_holder->refresh)
        _holder->refresh();
    return true;
}

// Checks a code again after an edit but rebuilds the panel just when the message differs from the
// one shown, so ordinary typing does not recreate the rows at each key.
void TextContentMenu::refreshBarErrorMsg(const ElDataPtr &contentEl)
{
    if (!isCode(*contentEl))
        return;
    checkCodeNow(*contentEl);
    if (warningText(*contentEl) != _shownWarning)
        rebuild(); // the editors keep their text and cursor across a rebuild
}

void TextContentMenu::movePart(int from, int to)
{
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    const ElDataPtr contentEl = contentElement(element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    // The arrow events pass neighbours without checking the ends: moving row 0 up asks for -1 and
    // moving the last row down asks for the list's size, and both stop here.
    if (!parts || from < 0 || to < 0 || from >= int(parts->size()) || to >= int(parts->size()))
        return;
    const ElContent before = ElContent::copyElContent(contentEl->content);
    // A swap equals a move because the two places are neighbours; for places further apart it
    // would also displace the part at the target.
    std::swap((*parts)[size_t(from)], (*parts)[size_t(to)]);
    if (element->type != ElementType::table)
        dropTextCache(*contentEl);
    // The selection follows the moved part, so the editor goes on showing it.
    _partIndex = to;
    afterContentChange(element, contentEl);
    adContentAction(contentEl, before, contentEl->content);
    if (_holder->refresh)
        _holder->refresh();
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
    recompose(element, false);
    rebuild();
}

void TextContentMenu::handleEvent(const EditEvent &event)
{
    // Comes before the index test because this event names no row; it recomposes the page and
    // rebuilds whatever the selection is.
    if (dynamic_cast<const SetSnContentLengthEvent *>(&event)) {
        recompose(_holder ? _holder->singleSelected() : nullptr, false);
        rebuild();
        return;
    }
    const auto *indexEvent = dynamic_cast<const CustomIndexEventBase *>(&event);
    // The part-list events name only an index: act on those of this panel's own rows.
    if (!indexEvent || ElCustomListButton::lastSource() != this || !_holder)
        return;
    const int index = indexEvent->index;
    if (dynamic_cast<const ChangeCustomIndexEvent *>(&event)) {
        // Stored unchecked, as the rebuild below clamps it before a part is read.
        _partIndex = index;
        recompose(_holder->singleSelected(), false);
        rebuild();
        return;
    }
    if (dynamic_cast<const ChangeCustomIndexUpEvent *>(&event)) {
        movePart(index, index - 1);
        return;
    }
    if (dynamic_cast<const ChangeCustomIndexDownEvent *>(&event)) {
        movePart(index, index + 1);
        return;
    }
    const ElDataPtr element = liveElement();
    if (!element)
        return;
    const ElDataPtr contentEl = contentElement(element);
    std::vector<CustomData> *parts = partsOf(contentEl);
    if (!parts || index < 0 || index >= int(parts->size()))
        return;
    if (dynamic_cast<const ChangeCustomDeleteEvent *>(&event)) {
        // The last part stays, so a content keeps at least one part to edit.
        if (parts->size() <= 1)
            return;
        const ElContent before = ElContent::copyElContent(contentEl->content);
        parts->erase(parts->begin() + index);
        if (element->type != ElementType::table)
            dropTextCache(*contentEl);
        // The erased index may have been the current one or have come before it, so the panel
        // returns to the first part, which still exists.
        _partIndex = 0;
        afterContentChange(element, contentEl);
        adContentAction(contentEl, before, contentEl->content);
        recompose(element, false);
        if (_holder->refresh)
            _holder->refresh();
        EventBusExt::getDefault().fire(RefreshElementContentEvent{});
        rebuild();
        return;
    }
    if (dynamic_cast<const ChangeCustomEditEvent *>(&event)) {
        adContentAction(contentEl, contentEl->content, contentEl->content);
        recompose(element, false);
        // addPart sends the same event with true for a part it has just appended; here the part
        // was already in the list and the flag is false.
        EventBusExt::getDefault().fire(
            AddQuoteElementEvent(element, (*parts)[size_t(index)], false, _holder->templateId()));
    }
}

// Watches without consuming: the event goes on to the base class, so the editors still handle
// their own focus.
bool TextContentMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _textEditor && watched != _serialEditor)
        return AttributePanel::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Turned off while an editor has the focus, so that keys meant for the text do not act on
        // the canvas.
        setEditorShortcutsEnabled(false);
        // Delayed to the next pass of the event loop, because the mouse press that gives the focus
        // places the cursor after this event and would undo the selection. With this as context,
        // the call is dropped if the panel is gone by then.
        QTimer::singleShot(0, this, [this, watched] {
            if (watched == _textEditor) {
                const QString text = _textEditor->toPlainText();
                const bool placeholder = text == QString::fromUtf8(Content::kPlaceholderZh)
                    || text == QString::fromUtf8(Content::kPlaceholderEn)
                    || (_element && isCode(*_element) && text == kCodePlaceholder);
                if (placeholder)
                    _textEditor->selectAll();
                else
                    _textEditor->moveCursor(QTextCursor::End);
            } else {
                // False moves the cursor to the end without selecting the text on the way.
                _serialEditor->end(false);
            }
        });
    } else if (event->type() == QEvent::FocusOut) {
        // A start the part cannot take, or none, leaves the start it held; another window
        // or the field's own menu leaves the edit as it is.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (watched == _serialEditor && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
            && _serialEntry->judge(_serialEditor->text()).verdict != WholeNumber::Verdict::number) {
            // The held start goes into the part first and then back into the field, so the model
            // and the field agree before the page is composed below.
            applySerialStart(_serialEntry->held());
            _serialEntry->restore();
        }
        // Typing does not recompose the page, so elements quoting this one catch up here. The
        // refresh that follows may ask for a rebuild while one is hiding the editor, which is the
        // case the guard in rebuild handles.
        if (_holder && _holder->allElements)
            TemplateUtils::updateTextAndSerialAll(_holder->allElements.get(), true, true);
        if (_holder && _holder->refresh)
            _holder->refresh();
        EventBusExt::getDefault().fire(RefreshElementContentEvent{});
        if (watched == _serialEditor) {
            _serialEntry->clearMark();
            EventBusExt::getDefault().fire(SetSnContentEvent{});
        }
        // Comes last, after the edit has been settled and the page recomposed, and applies
        // whatever the reason for losing the focus.
        setEditorShortcutsEnabled(true);
    }
    return AttributePanel::eventFilter(watched, event);
}
