#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Types a text into a widget one key event per code point, as a keyboard or an input method
// delivers it (QTest::keyClicks sends each UTF-16 unit alone, half an emoji at a time); a
// line break is typed as Shift+Enter.
inline void typeText(QWidget *field, const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        const bool lineBreak = c == U'\n';
        const QString one = lineBreak ? QStringLiteral("\r") : QString::fromUcs4(&c, 1);
        const int key = lineBreak ? Qt::Key_Return : 0;
        const Qt::KeyboardModifiers modifiers = lineBreak ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, one);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, one);
        QApplication::sendEvent(field, &release);
    }
}

// Replaces a field's text as a user does: typed key by key, or pasted at once (a number a
// field refuses midway when typed, such as 400 in a field up to 300).
inline void replaceText(QLineEdit *field, const QString &text, bool pasted)
{
    field->selectAll();
    if (pasted) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    } else {
        QTest::keyClicks(field, text);
    }
}
