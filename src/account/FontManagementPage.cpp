/*
 * Shows either the application's fonts or the user's imported ones, one list at a time under a tab
 * bar. FontManager holds the fonts; the page keeps just the selected tab and builds the list anew
 * in rebuild(). Tab changes, a deletion and the end of the add dialog all go through setState().
 * Deleting takes two steps: askDeleteFont() asks, and its confirm callback calls deleteUserFont(),
 * which changes the store and then tells the rest of the program by an event.
 */
#include "FontManagementPage.h"

#include "AccountForm.h"
#include "AccountIcons.h"
#include "AddFontDialog.h"
#include "Privacy.h"

#include "model/FontUtil.h"
#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"
#include "ui/Dialogs.h"
#include "ui/DropDownButton.h"
#include "ui/StandInNote.h"
#include "ui/ThemeModelColors.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr qreal kAddFontMaxHeight = 400;
constexpr int kNameWidth = 420; // pixels

// Builds one row for either list. trailing may be null, as for application fonts, which can't be
// deleted here; otherwise the row becomes its parent and so its owner.
QWidget *fontRow(const Font &font, QWidget *trailing, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("fontRow"));
    row->setFixedHeight(48);
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#fontRow { border-bottom: 1px solid #EEEEEE; }"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 0, 16, 0);
    QFont drawn(FontUtil::getFontFamily(font.id, font.fontFamily));
    // The size is set before the metrics are taken, so the name is cut at the width it has when
    // drawn.
    drawn.setPixelSize(16);
    // A font may name itself at length: the row keeps room for its delete button.
    auto *name = new QLabel(QFontMetrics(drawn).elidedText(font.name, Qt::ElideRight, kNameWidth), row);
    // A font's name is outside text: as plain text, any markup in it shows as typed.
    name->setTextFormat(Qt::PlainText);
    name->setToolTip(font.name);
    name->setFont(drawn);
    line->addWidget(name);
    line->addSpacing(10);
    line->addWidget(new StandInNote(font, 13, row));
    line->addStretch(1);
    if (trailing) {
        trailing->setParent(row);
        line->addWidget(trailing);
    }
    return row;
}

} // namespace

// Any startTab other than 1 means the application fonts. No list exists yet; onFirstInit() asks
// for the first one.
FontManagementPage::FontManagementPage(int startTab, QWidget *parent)
    : KState(parent), _selected(startTab == 1 ? 1 : 0), _tabs(new QTabBar(this))
{
    setObjectName(QStringLiteral("fontManagementPage"));
    setMinimumSize(640, 520);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 10, 20, 10);
    auto *top = new QHBoxLayout;
    _tabs->setObjectName(QStringLiteral("fontTabs"));
    _tabs->addTab(I18n::tr(QStringLiteral("appFont")));
    _tabs->addTab(I18n::tr(QStringLiteral("fontM.userFont")));
    _tabs->setExpanding(false);
    _tabs->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: %1; border-bottom: 2px solid %1; }"
                                        "QTabBar::tab { padding: 8px 16px; font-size: 15px; background: transparent; }")
                             .arg(ThemeModelColors::primary_blue_black.name()));
    top->addStretch(1);
    top->addWidget(_tabs);
    top->addStretch(1);
    auto *add = new AccountLink(QStringLiteral("fontM.addFont"), this);
    add->setObjectName(QStringLiteral("addFont"));
    connect(add, &QPushButton::clicked, this, &FontManagementPage::openAddFont);
    top->addWidget(add);
    _column->addLayout(top);
}

void FontManagementPage::onFirstInit()
{
    // The dialog's route argument, when the page sits in one, names the start tab.
    const QVariant argument = pageDialogArguments(this);
    // Without an argument the tab given to the constructor stays.
    if (argument.isValid())
        _selected = argument.toInt() == 1 ? 1 : 0;
    // Set before the connection below, so choosing the start tab doesn't run selectTab() as if the
    // user had clicked.
    _tabs->setCurrentIndex(_selected);
    connect(_tabs, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    setState();
}

// Serves both callers and the tab bar's own signal. When the bar shows another tab,
// setCurrentIndex() emits currentChanged and enters this method again; that inner call finds the
// index equal, so the recursion ends there.
void FontManagementPage::selectTab(int index)
{
    if (_tabs->currentIndex() != index)
        _tabs->setCurrentIndex(index);
    setState([this, index] { _selected = index; });
}

void FontManagementPage::rebuild()
{
    // The old list leaves the layout and is hidden at once, since deleteLater() destroys it only
    // when control is back in the event loop. Until then it would otherwise show beside the new
    // one.
    if (_list) {
        _column->removeWidget(_list);
        _list->hide();
        _list->deleteLater();
    }
    _list = _selected == 1 ? userFontsView() : appFontsView();
    _column->addWidget(_list, 1);
}

QWidget *FontManagementPage::appFontsView()
{
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("appFonts"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const Font &font : FontManager::instance().appFonts())
        column->addWidget(fontRow(font, nullptr, list));
    // The stretch takes the spare height, so a few rows stay together at the top.
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

QWidget *FontManagementPage::userFontsView()
{
    auto *view = new QWidget(this);
    view->setObjectName(QStringLiteral("userFonts"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    const QList<Font> &fonts = FontManager::instance().userFonts();
    // The message takes the list's place and its stretch, so the disclaimer link stays at the
    // bottom in both cases.
    if (fonts.isEmpty()) {
        auto *none = new QLabel(I18n::tr(QStringLiteral("fontM.msgNoFonts")), view);
        none->setObjectName(QStringLiteral("noFonts"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("QLabel { color: #999999; font-size: 15px; }"));
        column->addWidget(none, 1);
    } else {
        auto *scroll = new QScrollArea(view);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int i = 0; i < fonts.size(); ++i) {
            // Made without a parent; fontRow() gives it one.
            auto *remove = new AccountPicture(QStringLiteral("ico_delete"), QSize(20, 20), QColor(0x99, 0x99, 0x99));
            remove->setObjectName(QStringLiteral("deleteFont"));
            remove->setCursor(Qt::PointingHandCursor);
            // The row's index is captured as it was when the list was built; askDeleteFont()
            // checks its range again.
            connect(remove, &AccountPicture::clicked, this, [this, i] { askDeleteFont(i); });
            rows->addWidget(fontRow(fonts[i], remove, list));
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        column->addWidget(scroll, 1);
    }
    auto *disclaimer = new AccountLink(QStringLiteral("fontM.disclaimer"), view);
    disclaimer->setObjectName(QStringLiteral("disclaimer"));
    disclaimer->setText(QStringLiteral("《") + I18n::tr(QStringLiteral("fontM.disclaimer")) + QStringLiteral("》"));
    connect(disclaimer, &QPushButton::clicked, this, &FontManagementPage::showFontDisclaimer);
    column->addWidget(disclaimer, 0, Qt::AlignHCenter);
    return view;
}

// An index out of range is ignored. The callback remembers the family and not the index, because
// the list may change while the question is open: if font 2 is asked about and font 0 goes
// meanwhile, the search finds it at 1. If the family is gone, nothing is deleted.
void FontManagementPage::askDeleteFont(int userFontIndex)
{
    const QList<Font> &fonts = FontManager::instance().userFonts();
    if (userFontIndex < 0 || userFontIndex >= fonts.size())
        return;
    AlertDialogOptions options;
    options.rightButtonText = I18n::tr(QStringLiteral("confirm"));
    const QString family = fonts[userFontIndex].fontFamily;
    // The callback can run after the page is destroyed, and then the pointer reads null.
    QPointer<FontManagementPage> self(this);
    options.rightButtonCallBack = [self, family] {
        if (!self)
            return;
        const QList<Font> &now = FontManager::instance().userFonts();
        for (int i = 0; i < now.size(); ++i)
            if (now[i].fontFamily == family) {
                self->deleteUserFont(i);
                // Leaves at once, because the deletion changes the list this loop walks.
                return;
            }
    };
    showAlertDialog(this, I18n::tr(QStringLiteral("titleHint")),
                    I18n::tr(QStringLiteral("fontM.deleteFontTip"), {fonts[userFontIndex].name}), options);
}

void FontManagementPage::deleteUserFont(int userFontIndex)
{
    // A copy, so the entry passed to the manager stays intact while the manager removes it from
    // its own list.
    const QList<Font> fonts = FontManager::instance().userFonts();
    if (userFontIndex < 0 || userFontIndex >= fonts.size())
        return;
    FontManager::instance().deleteUserFont(fonts[userFontIndex]);
    userFontMenuItems.clear();
    setState();
    // Fired last, so listeners find the font deleted and the menu entries already cleared.
    EventBusExt::getDefault().fire(DeleteUserFontEvent{});
}

void FontManagementPage::showFontDisclaimer()
{
    PageDialogOptions options;
    options.barrierColor = Qt::transparent;
    showPageDialog(this, I18n::tr(QStringLiteral("fontM.disclaimer")), new Privacy(PrivacyType::externalFontDisclaimer),
                   options);
}

// The dialog's result is ignored: the page is refreshed whatever it was, and the new list is read
// from FontManager.
void FontManagementPage::openAddFont()
{
    SecondaryPageDialogOptions options;
    options.maxHeight = kAddFontMaxHeight;
    DialogCompletion done =
        showSecondaryPageDialog(this, I18n::tr(QStringLiteral("fontM.addFont")), new AddFontDialog, options);
    // The context is qApp and not the page, so whileAlive() has to tie the continuation to the
    // page's life.
    auto after = done.then(qApp, whileAlive(this, [r = ref()](const QVariant &) { r.setState(); }));
    Q_UNUSED(after);
}
