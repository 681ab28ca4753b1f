#pragma once

// A file dialog accepted as a user accepts it: the path typed into its name field, then
// Enter pressed there. The dialog closes on the press, so the release of Enter never
// reaches the application: it went to the window that is gone.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

inline void acceptNextFileDialogWithEnter(const QString &path)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!name || !name->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        name->setFocus(Qt::OtherFocusReason);
        name->setText(path);
        QTest::keyPress(name, Qt::Key_Return);
    });
    poll->start(20);
}
