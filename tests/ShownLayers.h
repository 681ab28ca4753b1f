#pragma once

// What the application shows over its windows, as a test reads it: the dialog on top and
// the toasts' texts.

#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QStringList>
#include <QTest>

// The top dialog that is not closing, of any window.
inline DialogLayer *topDialog()
{
    const QList<DialogLayer *> open = DialogLayer::openDialogs();
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (!(*it)->isClosed())
            return *it;
    return nullptr;
}

inline QStringList toastTexts()
{
    QStringList out;
    for (ToastBox *t : ToastBox::live())
        out << t->message();
    return out;
}

// Clicks the primary button of the top dialog; false when there is none.
[[nodiscard]] inline bool confirmTopDialog()
{
    DialogLayer *d = topDialog();
    if (!d)
        return false;
    for (DialogTextButton *b : d->findChildren<DialogTextButton *>())
        if (b->isPrimary() && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}
