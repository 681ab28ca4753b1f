#include "ShortcutMapPage.h"

#include "model/GlobalConfig.h"
#include "model/I18n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

std::vector<std::pair<QString, QString>> build(bool mac)
{
    const auto m = [mac](const char *macLabel, const char *otherLabel, const char *key) {
        return std::pair<QString, QString>(QString::fromUtf8(mac ? macLabel : otherLabel), QString::fromLatin1(key));
    };
    return {m(" ⌘+N", "Ctrl+N", "k-c-n"),
            m(" ⌘+O", "Ctrl+O", "k-c-o"),
            m(" ⌘+S", "Ctrl+S", "k-c-s"),
            m("Option+TAB", "Ctrl+TAB", "k-c-t"),
            m("⌘+W", "Ctrl+W", "k-c-w"),
            m(" ⌘+C", "Ctrl+C", "k-c-c"),
            m(" ⌘+V", "Ctrl+V", "k-c-v"),
            m(" ⌘+X", "Ctrl+X", "k-c-x"),
            m(" ⌘+P", "Ctrl+P", "k-c-p"),
            m(" ⌘+＋", "Ctrl+ ＋", "k-c-="),
            m(" ⌘+－", "Ctrl+ －", "k-c--"),
            m(" ⌘+L", "Ctrl+L", "k-c-l"),
            m(" ⌘+A", "Ctrl+A", "k-c-a"),
            m(" ⌘+B", "Ctrl+B", "k-c-b"),
            m(" ⌘+I", "Ctrl+I", "k-c-i"),
            m(" ⌘+U", "Ctrl+U", "k-c-u"),
            m(" ⌘+T", "Ctrl+T", "k-c-t1"),
            m(" ⌘+Z", "Ctrl+Z", "k-c-z"),
            m(" ⌘+Y", "Ctrl+Y", "k-c-y"),
            m(" ⌘+Delete/Backspace", "Ctrl+Delete/Backspace", "k-d"),
            m("Esc", "Esc", "k-e"),
            m(" ⌘", "Ctrl", "k-c"),
            m("Up", "Up", "k-u"),
            m("Down", "Down", "k-d1"),
            m("Left", "Left", "k-l"),
            m("Right", "Right", "k-r"),
            m(" ⌘", "Ctrl", "ke-c"),
            m("Shift", "Shift", "ke-s"),
            m(" ⌘+A", "Ctrl+A", "ke-c-a"),
            m("Tab", "Tab", "ke-t"),
            m(" ⌘+D", "Ctrl+D", "ke-c-d"),
            m("Esc", "Esc", "ke-e"),
            m("Enter", "Enter", "ke-e1")};
}

} // namespace

const std::vector<std::pair<QString, QString>> &ShortcutMapPage::rows(bool macOS)
{
    static const auto mac = build(true);
    static const auto other = build(false);
    return macOS ? mac : other;
}

QStringList ShortcutMapPage::keyCaps(const QString &label) { return label.split(QLatin1Char('+')); }

int ShortcutMapPage::pageHeight(int windowHeight) { return std::max(200, windowHeight - 100); }

ShortcutMapPage::ShortcutMapPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shortcutMapPage"));
    setFixedSize(620, pageHeight(GlobalConfig::windowSize().height()));
#if defined(Q_OS_MACOS)
    constexpr bool mac = true;
#else
    constexpr bool mac = false;
#endif
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(10);
    for (const auto &[label, key] : rows(mac)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(20);
        for (const QString &cap : keyCaps(label)) {
            auto *box = new QLabel(cap, list);
            box->setStyleSheet(QStringLiteral("QLabel { background: #EEEEEE; border-radius: 5px; padding: 5px; "
                                              "font-size: 18px; color: #1A1A1A; }"));
            row->addWidget(box);
        }
        row->addStretch(1);
        auto *text = new QLabel(I18n::tr(key), list);
        text->setObjectName(key);
        text->setMaximumWidth(300);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        text->setStyleSheet(QStringLiteral("QLabel { color: #888888; font-size: 16px; }"));
        row->addWidget(text);
        column->addLayout(row);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
}
