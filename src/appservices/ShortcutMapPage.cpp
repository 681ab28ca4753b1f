/*
 * Shows the shortcut table as a scrolling column of rows, key caps on the left and a translated
 * description on the right. flatten turns the table into one flat list per label variant, built on
 * first use and then kept; the constructor walks the current list two strings at a time and
 * capsRow draws the caps. Height and texts are fixed at construction, and showDialog makes a new
 * page for each opening, so both are taken afresh then.
 */
#include "ShortcutMapPage.h"

#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "ui/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

constexpr QRgb kBackdrop = 0x1F000000; // black at 12 %

// One row's keys and translation key, in display order; the macOS and other labels differ.
struct ShortcutRow {
    const char *mac;
    const char *other;
    const char *key;
};

// Labels are split at every ASCII "+", so a plus or minus key is written with a full-width sign:
// "Ctrl+ ＋" gives two caps, while "Ctrl++" would give "Ctrl" and two empty ones. Spaces are not
// trimmed and stay in the cap. A label can occur twice ("Esc" goes with "k-e" and "ke-e"), so it
// can't serve as a lookup key. The 33 rows agree with kRows, which has to change along with the
// table.
const ShortcutRow kRowsTable[] = {
    {" ⌘+N", "Ctrl+N", "k-c-n"},
    {" ⌘+O", "Ctrl+O", "k-c-o"},
    {" ⌘+S", "Ctrl+S", "k-c-s"},
    {"Option+TAB", "Ctrl+TAB", "k-c-t"},
    {"⌘+W", "Ctrl+W", "k-c-w"},
    {" ⌘+C", "Ctrl+C", "k-c-c"},
    {" ⌘+V", "Ctrl+V", "k-c-v"},
    {" ⌘+X", "Ctrl+X", "k-c-x"},
    {" ⌘+P", "Ctrl+P", "k-c-p"},
    {" ⌘+＋", "Ctrl+ ＋", "k-c-="},
    {" ⌘+－", "Ctrl+ －", "k-c--"},
    {" ⌘+L", "Ctrl+L", "k-c-l"},
    {" ⌘+A", "Ctrl+A", "k-c-a"},
    {" ⌘+B", "Ctrl+B", "k-c-b"},
    {" ⌘+I", "Ctrl+I", "k-c-i"},
    {" ⌘+U", "Ctrl+U", "k-c-u"},
    {" ⌘+T", "Ctrl+T", "k-c-t1"},
    {" ⌘+Z", "Ctrl+Z", "k-c-z"},
    {" ⌘+Y", "Ctrl+Y", "k-c-y"},
    {" ⌘+Delete/Backspace", "Ctrl+Delete/Backspace", "k-d"},
    {"Esc", "Esc", "k-e"},
    {" ⌘", "Ctrl", "k-c"},
    {"Up", "Up", "k-u"},
    {"Down", "Down", "k-d1"},
    {"Left", "Left", "k-l"},
    {"Right", "Right", "k-r"},
    {" ⌘", "Ctrl", "ke-c"},
    {"Shift", "Shift", "ke-s"},
    {" ⌘+A", "Ctrl+A", "ke-c-a"},
    {"Tab", "Tab", "ke-t"},
    {" ⌘+D", "Ctrl+D", "ke-c-d"},
    {"Esc", "Esc", "ke-e"},
    {"Enter", "Enter", "ke-e1"},
};

// Row n lands at index 2n (label) and 2n + 1 (translation key), so 33 rows give 66 strings. The
// constructor depends on this alternation.
QStringList flatten(bool mac)
{
    QStringList list;
    for (const ShortcutRow &row : kRowsTable)
        list << QString::fromUtf8(mac ? row.mac : row.other) << QString::fromUtf8(row.key);
    return list;
}

// Each cap is a child of the row and the row a child of the given parent, so they are deleted
// together with it.
QWidget *capsRow(const QString &label, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ShortcutMapPage::kCapGap);
    for (const QString &part : ShortcutMapPage::caps(label)) {
        auto *cap = new QLabel(part, row);
        cap->setObjectName(QStringLiteral("keyCap"));
        cap->setStyleSheet(QStringLiteral("QLabel { background: #EEEEEE; border-radius: 5px; padding: 5px;"
                                          " font-size: 18px; color: #333333; }"));
        layout->addWidget(cap);
    }
    return row;
}

} // namespace

// Both variants can be built on any system; the platform is decided only in currentList.
const QStringList &ShortcutMapPage::macList()
{
    static const QStringList list = flatten(true);
    return list;
}

const QStringList &ShortcutMapPage::windowsList()
{
    static const QStringList list = flatten(false);
    return list;
}

const QStringList &ShortcutMapPage::currentList()
{
#ifdef Q_OS_MACOS
    return macList();
#else
    return windowsList();
#endif
}

// A label without "+" gives one cap, and "Ctrl+Delete/Backspace" gives two, since the slash
// doesn't split.
QStringList ShortcutMapPage::caps(const QString &label) { return label.split(QLatin1Char('+')); }

// A window 900 high gives 800; one 250 high would give 150 and is raised to 200.
int ShortcutMapPage::heightFor(int windowHeight) { return qMax(kMinHeight, windowHeight - kHeightMargin); }

ShortcutMapPage::ShortcutMapPage(QWidget *parent) : QWidget(parent), _list(new QScrollArea(this))
{
    setObjectName(QStringLiteral("ShortcutMapPage"));
    setFixedHeight(heightFor(GlobalConfig::windowSize().height()));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    _list->setFrameShape(QFrame::NoFrame);
    // The rows widget follows the width of the viewport. With the horizontal bar switched off
    // below, content wider than that could not be reached by a bar.
    _list->setWidgetResizable(true);
    _list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent yet; setWidget below makes the scroll area its owner.
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("shortcutRows"));
    auto *column = new QVBoxLayout(rows);
    column->setSpacing(12);
    const QStringList &pairs = currentList();
    // The bound i + 1 keeps pairs[i + 1] in range even if the list had an odd length.
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        auto *row = new QWidget(rows);
        row->setObjectName(QStringLiteral("shortcutRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 0, 8, 0);
        line->addWidget(capsRow(pairs[i], row));
        line->addStretch();
        auto *text = new QLabel(I18n::tr(pairs[i + 1]), row);
        text->setObjectName(QStringLiteral("shortcutText"));
        text->setWordWrap(true);
        // A wrapping label asks for little width; without a floor the stretch squeezes it into two lines.
        text->setMinimumWidth(kDescriptionWidth * 2 / 3);
        // With the floor above, the text is between 200 (300 * 2 / 3) and 300 wide, and longer
        // descriptions wrap.
        text->setMaximumWidth(kDescriptionWidth);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setStyleSheet(QStringLiteral("font-size: 16px; color: #999999;"));
        line->addWidget(text);
        column->addWidget(row);
    }
    // Takes up the spare height, so that the rows stay together at the top when they don't fill
    // the viewport.
    column->addStretch();
    // Comes after the layout is set and filled, as QScrollArea asks for the layout to be in place
    // before setWidget.
    _list->setWidget(rows);
    outer->addWidget(_list);
}

void ShortcutMapPage::showDialog(QWidget *context)
{
    SecondaryPageDialogOptions options;
    // fromRgba keeps the alpha byte (0x1F is 31 of 255); the QColor constructor for a QRgb would
    // ignore it and give opaque black.
    options.barrierColor = QColor::fromRgba(kBackdrop);
    showSecondaryPageDialog(context, I18n::tr(QStringLiteral("shortcutMap")), new ShortcutMapPage, options);
}
