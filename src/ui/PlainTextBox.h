#pragma once

#include "ClipboardUtil.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

// A multi-line text box whose pastes and drops insert plain text only. With nothing copied
// (or once the program that copied has exited) the X11 clipboard still hands out data, with
// not one format in it, and Qt 6.4's text control reads the first format of whatever it is
// given: such data must never reach it. A paste of nothing changes nothing.
template <class Box>
class PlainPasteBox : public Box {
public:
    using Box::Box;

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return ClipboardUtil::pastableText(source).has_value();
    }

    void insertFromMimeData(const QMimeData *source) override
    {
        const std::optional<QString> text = ClipboardUtil::pastableText(source);
        if (!text)
            return;
        // Only the text: a rich or Markdown copy of the same words is not read as markup.
        QMimeData plain;
        plain.setText(*text);
        Box::insertFromMimeData(&plain);
    }
};

using PlainTextBox = PlainPasteBox<QPlainTextEdit>;
using PlainTextEditBox = PlainPasteBox<QTextEdit>;
