#pragma once

#include "TypedText.h"

#include <QTextEdit>

#include <functional>
#include <optional>

class QSyntaxHighlighter;

// The editable text of the composed-content editor: plain multi-line text in which every
// marked part shows as a chip. The chips keep their marker characters in the text, so the
// text's offsets are the content's; the cursor never stops inside a chip, and one
// Backspace or Delete takes a whole chip. No frame, no scrolling: the editor grows.
class ExtendedTextField : public QTextEdit {
    Q_OBJECT
public:
    explicit ExtendedTextField(QWidget *parent = nullptr);

    // The text as typed: unlike toPlainText(), no-break spaces stay what they are; Enter and
    // Shift+Enter are both "\n", the line break every text direction and code reads.
    QString text() const;
    // The chip at a text offset (inside it or on its markers); none for plain text.
    std::optional<TypedTextSpan> chipAt(int position) const;
    // The menu of a chip: "edit" and "delete", each firing its event with the chip's part.
    void showChipMenu(const TypedTextSpan &chip, const QPoint &globalPosition);

    // Called with the chip under a tap, or none for a tap on plain text.
    std::function<void(const std::optional<TypedTextSpan> &)> onTap;
    std::function<void(bool focused)> onFocusChanged;

protected:
    // Copied text carries no markers, only what the chips show; a paste takes the text
    // without any markers at the cursor.
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void keepCursorOutOfChips();

    QSyntaxHighlighter *_highlighter;
    bool _adjusting = false;
};
