#pragma once

#include <QStringList>
#include <QWidget>

#include <utility>

class QScrollArea;

// The keyboard shortcuts of the application, one row each: the keys as caps and what
// they do. The page only shows; the shortcuts belong to the window, the editor and the
// spreadsheet import.
class ShortcutMapPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 33;
    static constexpr int kMinHeight = 200;
    static constexpr int kHeightMargin = 100;
    static constexpr int kCapGap = 20;
    static constexpr int kDescriptionWidth = 300;

    explicit ShortcutMapPage(QWidget *parent = nullptr);

    // Pairs of (key label, translation key), for macOS and for the other systems.
    static const QStringList &macList();
    static const QStringList &windowsList();
    // The list this system shows.
    static const QStringList &currentList();
    // The caps of a label: split at every ASCII "+", full-width signs kept.
    static QStringList caps(const QString &label);
    // The page's height for a window height: 100 less, at least 200.
    static int heightFor(int windowHeight);
    // Opens the page in the secondary page dialog titled "shortcutMap" (the settings row does).
    static void showDialog(QWidget *context);

    QScrollArea *list() const { return _list; }

private:
    QScrollArea *_list;
};
