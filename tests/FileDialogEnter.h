#pragma once

// A file dialog accepted as a user accepts it: the path typed into its name field, then
// Enter pressed there. The dialog closes on the press, so the release of Enter never
// reaches the application: it went to the window that is gone.

#include "ui/FileDialogs.h"

#include <QApplication>
#include <QFile>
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

// Picks a new file in folder through the application's open dialog, with Enter.
inline bool pickAFileWithEnter(const QString &folder)
{
    const QString path = folder + QStringLiteral("/picked.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1)
        return false;
    file.close();
    acceptNextFileDialogWithEnter(path);
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::any);
    return picked && picked->files.size() == 1 && picked->files.front().path == path;
}
