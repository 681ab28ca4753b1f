/*
 * Edits plain multi-line text in which each marked part acts as one unit. The markers stay in the
 * document, and TypedTextSpanBuilder finds the chips again from the text of a block whenever they
 * are needed, so no list of chips has to be kept in step with the typing. Highlighting, key
 * presses, taps and the context menu all work from these spans. Text that leaves by copying or
 * enters by pasting is stripped of markers, while text() keeps them.
 */
#include "ExtendedTextField.h"

#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/ClipboardUtil.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {

// Markers take almost no room but keep the offsets; a chip's text gets its colour.
class ChipHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    // Each block is coloured on its own, from offsets that count from the block's start. These
    // formats belong to the layout alone, so the document's characters stay as they are.
    void highlightBlock(const QString &text) override
    {
        for (const TypedTextSpan &span : TypedTextSpanBuilder::build(text)) {
            if (!span.isChip())
                continue;
            QTextCharFormat chip;
            chip.setBackground(TypedText::chipColour(TypedText::typeOf(*span.flag)));
            setFormat(span.start, int(span.text.size()), chip);
            // A span's text includes both markers: one that starts at 4 with 7 characters has them
            // at 4 and 10. They are formatted after the whole chip because a later setFormat
            // replaces an earlier one.
            QTextCharFormat marker = chip;
            marker.setFontPointSize(2);
            setFormat(span.start, 1, marker);
            setFormat(span.start + int(span.text.size()) - 1, 1, marker);
        }
    }
};

} // namespace

ExtendedTextField::ExtendedTextField(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    document()->setDocumentMargin(2);
    _highlighter = new ChipHighlighter(document());
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { keepCursorOutOfChips(); });
}

QString ExtendedTextField::text() const { return TypedText::plainText(document()->toRawText()); }

QMimeData *ExtendedTextField::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    // selectedText() separates paragraphs with U+2029, so the selection goes through the same
    // plainText step as text().
    data->setText(TypedText::withoutMarkers(TypedText::plainText(textCursor().selectedText())));
    return data;
}

void ExtendedTextField::insertFromMimeData(const QMimeData *source)
{
    const std::optional<QString> pasted = ClipboardUtil::pastableText(source);
    if (!pasted)
        return;
    // The pasted text is held by value: setting the clipboard below can destroy source, which is
    // not read after that.
    const QString &text = *pasted;
    const QString cleaned = TypedText::withoutMarkers(text);
    // The clipboard then holds what was pasted, so the next paste is the same.
    if (cleaned != text)
        if (QClipboard *clipboard = QGuiApplication::clipboard(); clipboard && clipboard->mimeData() == source)
            clipboard->setText(cleaned);
    // A paste of nothing but markers stops here, before insertText could replace the selection
    // with nothing.
    if (cleaned.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(cleaned);
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Spans count from their block, callers from the document, so the start is shifted before it is
// returned. In a block at 20, a chip at offset 3 with 5 characters comes back with start 23 and
// covers 23 to 27; position 28 is outside it.
std::optional<TypedTextSpan> ExtendedTextField::chipAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    const int offset = position - block.position();
    for (TypedTextSpan span : TypedTextSpanBuilder::build(block.text())) {
        if (span.isChip() && offset >= span.start && offset < span.start + span.text.size()) {
            span.start += block.position();
            return span;
        }
    }
    return std::nullopt;
}

// Runs on every cursor change. The place before the opening marker is allowed; any other place in
// the chip moves to just after the closing marker. For a chip covering 23 to 27, position 23 stays
// and 25 becomes 28.
void ExtendedTextField::keepCursorOutOfChips()
{
    if (_adjusting)
        return;
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const std::optional<TypedTextSpan> chip = chipAt(position);
    if (!chip || position == chip->start)
        return;
    // setTextCursor emits cursorPositionChanged again, and the flag stops that nested call.
    _adjusting = true;
    cursor.setPosition(chip->start + int(chip->text.size()),
                       cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    _adjusting = false;
}

void ExtendedTextField::keyPressEvent(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    // Backspace looks at the character before the cursor, Delete at the one after it. For a chip
    // covering 23 to 27, Backspace at 28 and Delete at 23 both take it whole. With a selection the
    // base class does the deleting.
    if (!cursor.hasSelection() && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        const int position = cursor.position();
        const std::optional<TypedTextSpan> chip =
            event->key() == Qt::Key_Backspace ? (position > 0 ? chipAt(position - 1) : std::nullopt) : chipAt(position);
        if (chip) {
            _adjusting = true;
            cursor.setPosition(chip->start);
            cursor.setPosition(chip->start + int(chip->text.size()), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            setTextCursor(cursor);
            _adjusting = false;
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void ExtendedTextField::mouseReleaseEvent(QMouseEvent *event)
{
    const int position = cursorForPosition(event->position().toPoint()).position();
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && onTap) {
        // cursorForPosition gives the nearest gap between characters, so a tap on the right half
        // of a chip's last character yields the position just past the chip. The character before
        // is therefore tried too.
        std::optional<TypedTextSpan> chip = chipAt(position);
        if (!chip && position > 0)
            chip = chipAt(position - 1);
        onTap(chip);
    }
}

void ExtendedTextField::contextMenuEvent(QContextMenuEvent *event)
{
    const int position = cursorForPosition(event->pos()).position();
    std::optional<TypedTextSpan> chip = chipAt(position);
    if (!chip && position > 0)
        chip = chipAt(position - 1);
    if (chip)
        showChipMenu(*chip, event->globalPos());
    // Accepted even without a chip, so that the event does not travel on to the parent widget.
    event->accept();
}

void ExtendedTextField::showChipMenu(const TypedTextSpan &chip, const QPoint &globalPosition)
{
    QMenu menu(this);
    QAction *edit = menu.addAction(I18n::tr(QStringLiteral("edit")));
    QAction *remove = menu.addAction(I18n::tr(QStringLiteral("delete")));
    const QString text = chip.text;
    // Fires only for text that begins with a marker. Editing needs a part and falls back to
    // noPart(), whereas deleting passes on the optional as it is.
    connect(edit, &QAction::triggered, this, [text] {
        if (!text.isEmpty() && TypedText::isMarker(text.front()))
            EventBusExt::getDefault().fire(CustomEditEvent(TypedText::partOf(text).value_or(TypedText::noPart())));
    });
    connect(remove, &QAction::triggered, this, [text] {
        if (!text.isEmpty() && TypedText::isMarker(text.front()))
            EventBusExt::getDefault().fire(CustomDeleteEvent(TypedText::partOf(text)));
    });
    menu.exec(globalPosition);
}

void ExtendedTextField::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    if (onFocusChanged)
        onFocusChanged(true);
}

void ExtendedTextField::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    if (onFocusChanged)
        onFocusChanged(false);
}
