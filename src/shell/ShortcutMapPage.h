#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

// The list of the keyboard shortcuts: each row its keys as key caps and a description.
class ShortcutMapPage : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutMapPage(QWidget *parent = nullptr);

    // (key label, translation key), for macOS or for Windows and Linux.
    static const std::vector<std::pair<QString, QString>> &rows(bool macOS);
    // The caps of a label: split at every ASCII "+", blanks kept.
    static QStringList keyCaps(const QString &label);
    // The page height for a window height: 100 less, at least 200.
    static int pageHeight(int windowHeight);
};
