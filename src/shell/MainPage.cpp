/*
 * Runs the application's frameless main window: the home page at index 0 of _pages and one
 * template editor for each further tab, all held in one stacked widget. Clicks in the title bar,
 * shortcuts and events from the bus open, select and close tabs, and a change of tab goes through
 * setCurrent(), which redraws title bar and stack from _pages. Closing a tab or the window first
 * lets running print jobs stop, then has unsaved changes asked about. The process ends only
 * through endProcess(), after print records and preferences have been written.
 */
#include "MainPage.h"

#include "HomePage.h"
#include "MainTitleBar.h"
#include "ScaledWindow.h"
#include "StartupSequence.h"

#include "account/LoginManager.h"
#include "appservices/AppMethodChannel.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "canvas/EditCanvas.h"
#include "cloud/AppRequest.h"
#include "cloud/DioManager.h"
#include "editor/CreateTemplatePage.h"
#include "editor/TemplatePage.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "print/PrintJobRecord.h"
#include "print/PrintPage.h"
#include "storage/SpUtils.h"
#include "storage/TemplateDbHelper.h"
#include "ui/ClipboardUtil.h"
#include "ui/Dialogs.h"
#include "ui/EditorShortcuts.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

// The window most recently built. The static lookups go through it and have to cope with null
// before the first window and after the last.
MainPage *gInstance = nullptr;

// A static inside a function is built on first use, so a factory can be installed at any point of
// start-up. It must be set before the window is built, as only the constructor reads it.
MainPage::PageFactory &homeFactory()
{
    static MainPage::PageFactory factory;
    return factory;
}

MainPage::PageFactory &loginFactory()
{
    static MainPage::PageFactory factory;
    return factory;
}

std::function<void(int)> &exitHandler()
{
    // By default this ends Qt's event loop with the code; setExitHandler() puts another ending in
    // its place.
    static std::function<void(int)> handler = [](int code) { QCoreApplication::exit(code); };
    return handler;
}

QString text(const char *key) { return I18n::tr(QString::fromLatin1(key)); }

QLabel *dialogText(const QString &text, int pixelSize)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("font-size: %1px; color: #1A1A1A;").arg(pixelSize));
    label->setMinimumWidth(360);
    return label;
}

// A strip along an edge or a corner of the frameless window that resizes it.
class ResizeGrip : public QWidget {
public:
    ResizeGrip(Qt::Edges edges, QWidget *window) : QWidget(window), _edges(edges)
    {
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // Top left and bottom right lie on the falling diagonal and share one cursor; the
            // other two corners take the rising one.
            const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }
    Qt::Edges edges() const { return _edges; }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // The platform resizes the window itself where it can.
        QWidget *host = ScaledWindow::hostOf(this);
        // When the platform accepts the resize, _pressed stays false and the move handler below
        // does nothing. Otherwise the drag is followed by hand from the geometry kept here.
        if (QWindow *handle = host->windowHandle(); handle && handle->startSystemResize(_edges))
            return;
        _pressed = true;
        _start = event->globalPosition().toPoint();
        _startGeometry = host->geometry();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!_pressed)
            return;
        // Measured from the press and applied to the starting geometry, not to the last move. A
        // drag past the minimum size and back therefore keeps the edge under the pointer.
        const QPoint d = event->globalPosition().toPoint() - _start;
        QRect g = _startGeometry;
        QWidget *host = ScaledWindow::hostOf(this);
        const QSize min = host->minimumSize();
        // QRect's right edge is left + width - 1, hence the 1 in each limit. With right at 999 and
        // a minimum width of 800, left stops at 999 - 800 + 1 = 200, which leaves exactly 800
        // pixels. The opposite edge stays where it is.
        if (_edges & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
        if (_edges & Qt::RightEdge)
            g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
        if (_edges & Qt::TopEdge)
            g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
        if (_edges & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
        host->setGeometry(g);
    }
    void mouseReleaseEvent(QMouseEvent *) override { _pressed = false; }

private:
    Qt::Edges _edges;
    bool _pressed = false;
    QPoint _start;
    QRect _startGeometry;
};

} // namespace

MainPage::MainPage(QWidget *parent) : KState(parent)
{
    // Set before the pages are built, so that code run by their constructors already finds the
    // window through instance().
    gInstance = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Vellomar+"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Given the keys by the pages, not by a click: a click on the title bar or another spot
    // that takes no keys leaves them with the page that had them.
    setFocusPolicy(Qt::TabFocus);

    setCreatePageFactory([] { return new CreateTemplatePage; });
    TemplatePage::setOpenTemplateCount([] { return openTemplateCount(); });

    _login = new LoginManager(this);
    _theme = new ThemeManager(this);
    _theme->setThemeStore([](const QString &text) { SpUtils::saveThemeColor(text); });
    // A new theme colour redraws the whole window, as a rebuild of the application would.
    connect(_theme, &ThemeManager::themeChanged, this, [this] {
        rebuild();
        for (QWidget *w : findChildren<QWidget *>())
            w->update();
    });

    _stack = new QStackedWidget(this);
    HomePage::setOpenTemplateCount([] { return openTemplateCount(); });
    QWidget *home = nullptr;
    // A home page from a factory gets none of the connections made in the other branch; it has to
    // reach the window in another way, such as the event bus.
    if (homeFactory()) {
        home = homeFactory()(_stack);
    } else {
        auto *homePage = new HomePage(_stack);
        connect(homePage, &HomePage::createTemplateRequested, this, &MainPage::openCreateDialog);
        connect(homePage, &HomePage::openTemplateSetRequested, this, [this](const SharedTemplateSet &set) {
            if (set)
                openOrSelect(*set);
        });
        home = homePage;
    }
    _stack->addWidget(home);
    // The home entry counts as saved for good, since templateIsSave() starts at index 1. It
    // therefore never causes a question on quitting.
    _pages.push_back(NavItem{QString(), home, true});

    _titleBar = new MainTitleBar(this);
    connect(_titleBar, &MainTitleBar::tabTapped, this, &MainPage::tapTab);
    connect(_titleBar, &MainTitleBar::tabCloseRequested, this, &MainPage::handlePageTitleClose);
    connect(_titleBar, &MainTitleBar::addRequested, this, &MainPage::addButtonPressed);
    connect(_titleBar, &MainTitleBar::closeRequested, this, [this] { close(); });

    // Four edges and four corners; their places come from layoutParts(), which reads the edges
    // back from each grip.
    for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                            Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                            Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge})
        _grips << new ResizeGrip(edges, this);

    // Every field of the window keeps its text when a paste finds nothing to paste.
    ClipboardUtil::keepFieldsOnEmptyPaste(this);
    // Both subscriptions are kept as members so that the destructor can cancel them before it
    // takes the pages apart.
    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &e) { handleEvent(e); });
    _vendorConfig = EventBusExt::getDefault().listen<NewVendorConfigEvent>(
        this, [this](const NewVendorConfigEvent &) { checkNewVersion(); });
    // Needs the title bar, the stack and the home entry, so it comes after all of them.
    rebuild();
}

MainPage::~MainPage()
{
    // Cancelled first: deleting the pages below may fire events, and their handlers would work on
    // a list that is being emptied.
    _eventBus.cancel();
    _vendorConfig.cancel();
    ModalLayer::markWindowClosing(this);
    // Hidden while whole: a window still shown when its teardown starts closes itself
    // half-destroyed, and a scaled window's scene then looks for focus in widgets that go.
    hide();
    // The editor pages go first, while the window they report to still exists.
    for (std::size_t i = _pages.size(); i-- > 1;)
        delete _pages[i].page;
    // Only the home entry is left; its widget belongs to the stack and goes with it.
    _pages.resize(1);
    if (gInstance == this)
        gInstance = nullptr;
}

MainPage *MainPage::instance() { return gInstance; }

// The pointers lead into the open editor pages and hold only as long as those tabs do, so they
// should not be kept across a return to the event loop.
QList<const TemplateSet *> MainPage::templateSetList()
{
    QList<const TemplateSet *> sets;
    if (!gInstance)
        return sets;
    for (int i = 1; i < gInstance->tabCount(); ++i)
        if (TemplatePage *page = gInstance->templatePage(i))
            sets << &page->templateSet();
    return sets;
}

bool MainPage::isOpen(qint64 id) { return getTemplate(id) != nullptr; }

const TemplateSet *MainPage::getTemplate(qint64 id)
{
    for (const TemplateSet *set : templateSetList())
        if (set->id == id)
            return set;
    return nullptr;
}

void MainPage::setHomePageFactory(PageFactory factory) { homeFactory() = std::move(factory); }
void MainPage::setLoginPageFactory(PageFactory factory) { loginFactory() = std::move(factory); }
void MainPage::setExitHandler(std::function<void(int)> handler) { exitHandler() = std::move(handler); }

TemplatePage *MainPage::templatePage(int index) const
{
    // Index 0 is the home page and has no template, so it gives null just like an index out of
    // range. Callers use that null as their test for an editor tab.
    if (index <= 0 || index >= tabCount())
        return nullptr;
    return qobject_cast<TemplatePage *>(_pages[std::size_t(index)].page.data());
}

QWidget *MainPage::homePage() const { return _pages.front().page; }

// ---- tabs ----

void MainPage::templatePageAdd(const TemplateSet &templateSet)
{
    // Tested here as well as in openCreateDialog(), because events reach this method without
    // passing through the dialog.
    if (openTemplateCount() >= kMaxTemplates) {
        toast(text("windowLimitToast"), -1);
        return;
    }
    auto *page = new TemplatePage(templateSet, _stack);
    page->setObjectName(QString::number(templateSet.id));
    _stack->addWidget(page);
    _pages.push_back(NavItem{templateSet.name, page, true});
    setCurrent(tabCount() - 1);
}

void MainPage::pageDelete(int index)
{
    // Refusing index 0 keeps the home entry first and _pages never empty, which setCurrent() and
    // homePage() rely on.
    if (index <= 0 || index >= tabCount())
        return;
    // Taken out of the entry before erase() destroys it.
    QPointer<QWidget> page = _pages[std::size_t(index)].page;
    _pages.erase(_pages.begin() + index);
    if (page) {
        _stack->removeWidget(page);
        // Deleted later, because the request to close may come from an event the page itself fired
        // and is still handling. With home, A, B and C open, closing A at index 1 selects B, now
        // at 1; closing C at index 3 leaves three tabs, so index 2 is selected.
        page->deleteLater();
    }
    // The tab that moved into the closed one's place, or the new last tab.
    setCurrent(tabCount() > index ? index : index - 1);
}

void MainPage::templateIsSave(qint64 id, bool changed, const std::optional<QString> &name)
{
    for (int i = 1; i < tabCount(); ++i) {
        TemplatePage *page = templatePage(i);
        if (!page || page->templateId() != id)
            continue;
        NavItem &item = _pages[std::size_t(i)];
        // The saved flag is read only when something closes, so it needs no redraw; a new title
        // does, as the title bar holds its own list.
        item.isSaved = !changed;
        if (name) {
            item.title = *name;
            rebuild();
        }
        return;
    }
}

void MainPage::handlePageTitleClose(int index)
{
    TemplatePage *page = templatePage(index);
    if (!page)
        return;
    // During a print run the tab closes once the run has stopped and recorded what it sent.
    if (stopPrinting([this, id = page->templateId()] {
            // The tab is looked up again by its template's id, since indexes may have shifted
            // while the run was stopping. If the tab has gone by then, nothing happens.
            for (int i = 1; i < tabCount(); ++i)
                if (TemplatePage *p = templatePage(i); p && p->templateId() == id) {
                    handlePageTitleClose(i);
                    return;
                }
        }))
        return;
    if (_pages[std::size_t(index)].isSaved) {
        pageDelete(index);
        return;
    }
    const qint64 id = page->templateId();
    // The page on screen can put its question at once. Another tab is selected first, which also
    // matters later: ExitEditTemplate removes whichever tab is current.
    if (index == _currentIndex) {
        EventBusExt::getDefault().fire(WillCloseTemplateEvent(id));
        return;
    }
    setCurrent(index);
    // After the tab's page is on screen, so that its editor asks the question.
    QTimer::singleShot(0, this, [id] { EventBusExt::getDefault().fire(WillCloseTemplateEvent(id)); });
}

void MainPage::tapTab(int index)
{
    if (index < 0 || index >= tabCount())
        return;
    // A return to the home page is a further chance to fetch a configuration that has not loaded
    // yet.
    if (index == 0 && !Application::configLoaded)
        Application::getConfig();
    if (index != _currentIndex)
        setCurrent(index);
    // Fired for a tap on the tab already shown too; on the home page templatePage() gives null and
    // nothing is sent.
    if (TemplatePage *page = templatePage(_currentIndex))
        EventBusExt::getDefault().fire(RefreshTemplateEvent(page->templateId()));
}

void MainPage::addButtonPressed() { openCreateDialog(); }

void MainPage::openCreateDialog()
{
    if (openTemplateCount() >= kMaxTemplates) {
        toast(text("windowLimitToast"), -1);
        return;
    }
    showCreateTemplateDialog(this);
}

void MainPage::setCurrent(int index)
{
    // _pages always holds the home entry, so the upper bound is at least 0 and the index stays
    // valid.
    _currentIndex = std::clamp(index, 0, tabCount() - 1);
    rebuild();
}

// Brings the title bar and the stack in line with _pages and _currentIndex, so it has to run after
// either changes. The titles leave out the home page, yet the index passed with them still counts
// it as 0.
void MainPage::rebuild()
{
    QStringList titles;
    for (int i = 1; i < tabCount(); ++i)
        titles << _pages[std::size_t(i)].title;
    _titleBar->setTabs(titles, _currentIndex);
    // A page deleted elsewhere reads as null here, and the stack then keeps what it was showing.
    if (QWidget *page = _pages[std::size_t(_currentIndex)].page)
        _stack->setCurrentWidget(page);
    setToastContext(this);
    // The window's shortcuts answer on the home page too.
    if (_currentIndex == 0 && isVisible() && !focusWidget())
        setFocus(Qt::OtherFocusReason);
}

void MainPage::resizeEvent(QResizeEvent *event)
{
    layoutParts();
    KState::resizeEvent(event);
}

void MainPage::layoutParts()
{
    // The order of raising matters: the title bar goes above the pages, and the grips then go
    // above the title bar, or it would cover the window's upper edge.
    _stack->setGeometry(0, kTopInset, width(), std::max(0, height() - kTopInset));
    _titleBar->setGeometry(0, 0, width(), kTitleBarHeight);
    _titleBar->raise();
    const int m = kResizeMargin;
    const int w = width(), h = height();
    const QWidget *host = ScaledWindow::hostOf(this);
    const bool resizable = !host->isMaximized() && !host->isFullScreen();
    for (QWidget *grip : std::as_const(_grips)) {
        const Qt::Edges e = static_cast<ResizeGrip *>(grip)->edges();
        // Edge strips leave the corners free. If m were 6 in a window of 1200 by 800, the left
        // strip would sit at (0, 6) with a size of 6 by 788, and the top left corner at (0, 0)
        // with 6 by 6.
        const int x = e & Qt::LeftEdge ? 0 : e & Qt::RightEdge ? w - m : m;
        const int y = e & Qt::TopEdge ? 0 : e & Qt::BottomEdge ? h - m : m;
        const int gw = e & (Qt::LeftEdge | Qt::RightEdge) ? m : w - 2 * m;
        const int gh = e & (Qt::TopEdge | Qt::BottomEdge) ? m : h - 2 * m;
        grip->setGeometry(x, y, gw, gh);
        grip->setVisible(resizable);
        grip->raise();
    }
}

void MainPage::changeEvent(QEvent *event)
{
    // Whether the grips show depends on the window state, so they are laid out again even if no
    // resize follows.
    if (event->type() == QEvent::WindowStateChange) {
        _titleBar->update();
        layoutParts();
    }
    KState::changeEvent(event);
}

// ---- shortcuts and events ----

void MainPage::keyPressEvent(QKeyEvent *event)
{
    // Keys no page took come up to the window.
    if (shortcutsAct() && !event->isAutoRepeat()) {
        // The comparison is exact, so Ctrl+Shift+Tab is not taken for Ctrl+Tab. Repeats are left
        // out above, or a held key would run through tabs or close one after another.
        const QKeyCombination keys = event->keyCombination();
        if (keys == QKeyCombination(Qt::ControlModifier, Qt::Key_N)) {
            changeTemplate(TemplateState::create);
            return;
        }
        if (keys == QKeyCombination(Qt::ControlModifier, Qt::Key_Tab)) {
            changeTemplate(TemplateState::tab);
            return;
        }
        if (keys == QKeyCombination(Qt::ControlModifier, Qt::Key_W)) {
            changeTemplate(TemplateState::close);
            return;
        }
    }
    KState::keyPressEvent(event);
}

void MainPage::closeTemplateTab(qint64 id)
{
    constexpr int kSaveWaitMs = 50;
    for (int i = 1; i < tabCount(); ++i) {
        TemplatePage *page = templatePage(i);
        if (!page || page->templateId() != id)
            continue;
        // Ctrl+W right after Ctrl+S: the save decides whether there is anything to ask.
        if (page->saveUnderWay()) {
            // Tries again every 50 ms until the save is over, by id and not by index. If the tab
            // is closed meanwhile, the loop finds no match and the retries end.
            QTimer::singleShot(kSaveWaitMs, this, [this, id] { closeTemplateTab(id); });
            return;
        }
        if (_pages[std::size_t(i)].isSaved)
            pageDelete(i);
        else
            EventBusExt::getDefault().fire(WillCloseTemplateEvent(id));
        return;
    }
}

void MainPage::changeTemplate(TemplateState state)
{
    switch (state) {
    case TemplateState::create: openCreateDialog(); return;
    // Wraps past the last tab to the home page: with three tabs, index 2 goes to (2 + 1) % 3 = 0.
    // With the home page alone it stays at 0.
    case TemplateState::tab: setCurrent((_currentIndex + 1) % tabCount()); return;
    case TemplateState::close:
        if (TemplatePage *page = templatePage(_currentIndex))
            closeTemplateTab(page->templateId());
        return;
    default: return;
    }
}

// One subscription to the base class receives every kind of event; the casts pick the first
// matching branch, and a kind not listed is ignored.
void MainPage::handleEvent(const EditEvent &event)
{
    if (const auto *key = dynamic_cast<const KeyboardMainEvent *>(&event)) {
        changeTemplate(key->state);
    } else if (dynamic_cast<const TokenInvalidEvent *>(&event)) {
        // With login switched off or nobody signed in there is no session to end, so no dialog
        // appears.
        if (Application::configuration.disableLogin || !LoginManager::currentUser())
            return;
        _login->logout();
        AlertDialogOptions options;
        // The button may be pressed after the window has gone, so it holds a guarded pointer
        // instead of a plain one.
        options.rightButtonCallBack = [self = QPointer<MainPage>(this)] {
            if (self)
                self->showLogIn();
        };
        showAlertDialog(this, text("tokenInvalidTitle"), dialogText(text("tokenInvalid"), 16), options);
    } else if (dynamic_cast<const RefreshMainEvent *>(&event)) {
        rebuild();
    } else if (dynamic_cast<const ShowLoginEvent *>(&event)) {
        showLogIn();
    } else if (dynamic_cast<const ExitEditTemplate *>(&event)) {
        if (_currentIndex > 0)
            pageDelete(_currentIndex);
    } else if (const auto *created = dynamic_cast<const CreateTemplatePageEvent *>(&event)) {
        // A created template gets a new tab without a search, whereas TemplateEditEvent below
        // first looks for an open tab with the same id.
        if (created->set)
            templatePageAdd(*created->set);
    } else if (const auto *edit = dynamic_cast<const TemplateEditEvent *>(&event)) {
        if (edit->set)
            openOrSelect(*edit->set);
    } else if (const auto *saved = dynamic_cast<const TemplateSaveOrChangeEvent *>(&event)) {
        templateIsSave(saved->templateId, saved->changed, saved->name);
    } else if (dynamic_cast<const ConfigChangeEvent *>(&event)) {
        // A theme colour that is refused is only logged; the language change and the redraw still
        // follow.
        if (Status theme = _theme->setTheme(Application::configuration.themeColor); !theme.ok())
            kLog(theme.error());
        EventBusExt::getDefault().fire(ChangeLanguageEvent{});
        rebuild();
    }
}

// Keeps one tab for each template: a second editor with the same id would never be found by the
// lookups, which stop at the first match.
void MainPage::openOrSelect(const TemplateSet &set)
{
    for (int i = 1; i < tabCount(); ++i)
        if (TemplatePage *page = templatePage(i); page && page->templateId() == set.id) {
            setCurrent(i);
            return;
        }
    templatePageAdd(set);
}

void MainPage::showLogIn()
{
    if (!loginFactory())
        return;
    showPageDialog(this, text("titleUserLogin"), loginFactory()(nullptr));
}

void MainPage::checkNewVersion()
{
    if (Application::configuration.isHidden(HideCode::updateCheck))
        return;
    if (StartupSequence::checkUpgradeOnStart)
        AppMethodChannel::upgrade(true);
}

// ---- first display ----

void MainPage::onFirstInit()
{
    // The usage record, once per run and in the background.
    QString lang = LangUtil::systemLocaleString;
    // Split at the last underscore: "zh_CN" gives language "zh" and region "CN", and "zh_Hans_CN"
    // gives "zh_Hans" and "CN". Without an underscore both hold the whole text. The region has to
    // be cut out before lang is shortened.
    QString region = lang;
    if (const qsizetype cut = lang.lastIndexOf(QLatin1Char('_')); cut >= 0) {
        region = lang.mid(cut + 1);
        lang = lang.left(cut);
    }
    if (Application::getAppId())
        AppRequest::trackAppUse(Application::deviceId.value_or(QStringLiteral("UnknownDeviceId")), lang, region,
                                Application::getVersion());
    // A name already set is kept; otherwise the signed-in user's is filled in, if there is one.
    if (!Application::labelClient().username)
        if (const auto &user = LoginManager::currentUser())
            Application::labelClient().username = user->username;

    Application::getConfig();

    if (StartupSequence::dllMissing) {
        AlertDialogOptions options;
        // The dialog stays open after a click, so the help page can be opened and the message
        // still read. The other button and the title's callback end the process.
        options.autoPopAfterClickButton = false;
        options.leftButtonText = text("dialogMsgBackGoBack");
        options.rightButtonText = text("help");
        options.leftButtonCallBack = [this] { endProcess(0); };
        options.rightButtonCallBack = [] {
            const QString helpLang = LangUtil::isChinese() ? QStringLiteral("zh") : QStringLiteral("en");
            QDesktopServices::openUrl(QUrl(DioManager::getInstance().baseAddress() +
                                           QStringLiteral("helpDoc/redirect?id=dll_miss&lang=") + helpLang));
        };
        options.titleCallBack = [this] { endProcess(0); };
        showAlertDialog(this, text("error"),
                        dialogText(I18n::tr(QStringLiteral("noFileMsg"), {StartupSequence::missingDllName}), 18), options);
    }
    if (FileUtils::oneDriveWriteFailed) {
        AlertDialogOptions options;
        options.leftButtonText = text("dialogMsgBackGoBack");
        options.rightButtonText = text("help");
        showAlertDialog(this, text("error"), dialogText(text("oneDiveError"), 18), options);
    }
    // A library file that cannot be read is named once, at the start or when a statement
    // first finds it damaged. At the start the window is not shown yet: the dialog comes
    // after its first frame.
    if (TemplateDbHelper *db = TemplateDbHelper::existingInstance()) {
        // File name and reasons are copied now, so the delayed call does not have to reach the
        // helper again.
        if (db->isUnreadable())
            QTimer::singleShot(0, this,
                               [this, file = db->databaseFile(), foreign = db->isForeign(), why = db->unopenableReason()] {
                                   tellLibraryUnreadable(file, foreign, why);
                               });
        else
            connect(
                db, &TemplateDbHelper::foundUnreadable, this,
                [this, file = db->databaseFile()] { tellLibraryUnreadable(file); }, Qt::SingleShotConnection);
    }
    // So is a preferences file that could not be read or cannot be written.
    if (const std::optional<SpUtils::StoreProblem> problem = SpUtils::startProblem())
        QTimer::singleShot(0, this, [this, problem = *problem] { tellPreferencesProblem(problem); });
}

void MainPage::tellStartProblem(const QString &told)
{
    AlertDialogOptions options;
    options.isSingleButton = true;
    // Its one button only closes it; Enter does the same.
    options.rightButtonCallBack = [] {};
    showAlertDialog(this, text("error"), dialogText(told, 18), options);
}

void MainPage::tellLibraryUnreadable(const QString &databaseFile, bool foreign, const QString &unopenable)
{
    const QString file = QDir::toNativeSeparators(databaseFile);
    // A reason for failing to open outranks the foreign flag, which only chooses between the two
    // remaining messages.
    if (!unopenable.isEmpty())
        tellStartProblem(I18n::tr(QStringLiteral("libraryUnopenableMsg"), {file, unopenable}));
    else
        tellStartProblem(
            I18n::tr(foreign ? QStringLiteral("libraryForeignMsg") : QStringLiteral("libraryUnreadableMsg"), {file}));
}

void MainPage::tellPreferencesProblem(const SpUtils::StoreProblem &problem)
{
    const QString file = QDir::toNativeSeparators(problem.file);
    // Empty when no copy was kept; the message for notStored does not use it.
    const QString keptAs = QDir::toNativeSeparators(problem.keptAs.value_or(QString()));
    switch (problem.kind) {
    case SpUtils::StoreProblem::damaged:
        tellStartProblem(I18n::tr(QStringLiteral("preferencesDamagedMsg"), {file, keptAs}));
        break;
    case SpUtils::StoreProblem::unopenable:
        tellStartProblem(I18n::tr(QStringLiteral("preferencesUnopenableMsg"), {file, problem.reason, keptAs}));
        break;
    case SpUtils::StoreProblem::notStored:
        tellStartProblem(I18n::tr(QStringLiteral("preferencesNotStoredMsg"), {file, problem.reason}));
        break;
    }
}

// ---- quitting ----

void MainPage::closeEvent(QCloseEvent *event)
{
    // The window never closes by itself: the application ends its process instead.
    event->ignore();
    handleCloseRequest();
}

// Returns false on every path, because the window itself is never closed. The method is entered
// again after print runs have stopped, and then goes on to the question about unsaved changes.
bool MainPage::handleCloseRequest()
{
    // A print run must not end with the process: it stops at its next section and records
    // what it sent (the count, the log, a remembered serial), and the close goes on then.
    if (stopPrinting([this] { handleCloseRequest(); }))
        return false;
    const bool unsaved = std::any_of(_pages.begin(), _pages.end(), [](const NavItem &n) { return !n.isSaved; });
#if defined(Q_OS_MACOS)
    const bool ask = true;
#else
    // A close from the system or the Linux button ends at once, unless that would
    // lose changes of an open template.
    const bool ask = userCloseRequested || unsaved;
#endif
    if (!ask) {
        endProcess(0);
        return false;
    }
    // A further close request while the question is open must not put a second dialog on top of
    // it.
    if (_quitDialogShowing)
        return false;
    askQuit();
    return false;
}

void MainPage::askQuit()
{
    // Set before the dialog opens and cleared with any answer, including a dismissal, or later
    // close requests would be ignored.
    _quitDialogShowing = true;
    const int unsaved = int(std::count_if(_pages.begin(), _pages.end(), [](const NavItem &n) { return !n.isSaved; }));
    QLabel *question = dialogText(unsaved > 0 ? I18n::tr(QStringLiteral("quitUnsavedTip"), {QString::number(unsaved)})
                                          : text("quitAppTip"),
                              18);
    QPointer<QLabel> content = question;
    AlertDialogOptions options;
    options.autoPopAfterClickButton = false;
    options.leftButtonCallBack = [content] {
        // Forgets the request after a refusal, so that a later close from the system is judged by
        // unsaved changes alone and not taken for a click.
        userCloseRequested = false;
        if (content)
            closeDialogOf(content, QVariant(false));
    };
    options.rightButtonCallBack = [content] {
        if (content)
            closeDialogOf(content, QVariant(true));
    };
    // The two buttons pass false or true through closeDialogOf(). An invalid answer, from a dialog
    // closed in another way, counts as no.
    showAlertDialog(this, text("titleHint"), question, options).then(qApp, whileAlive(this, [this](const QVariant &answer) {
        _quitDialogShowing = false;
        if (answer.isValid() && answer.toBool())
            endProcess(0);
    }));
}

// True means that the caller must stop, as its work continues in the function given; false means
// that nothing is printing and the function was not kept, so the caller carries on itself.
bool MainPage::stopPrinting(std::function<void()> then)
{
    if (_afterPrinting) {
        // Runs are stopping already: the latest close asked for is the one that follows.
        _afterPrinting = std::move(then);
        return true;
    }
    QList<PrintPage *> sending;
    for (PrintPage *page : findChildren<PrintPage *>())
        if (page->isPrinting())
            sending << page;
    if (sending.isEmpty())
        return false;
    _afterPrinting = std::move(then);
    // Shared by all the handlers, which count down to the last page. With two runs stopping, the
    // first page destroyed leaves 1 and returns; the second reaches 0 and goes on.
    auto left = std::make_shared<qsizetype>(sending.size());
    for (PrintPage *page : std::as_const(sending)) {
        // Connected before handleOnClose() is called, so a page that goes at once is still
        // counted.
        connect(page, &QObject::destroyed, this, [this, left] {
            if (--*left > 0)
                return;
            // Not inside the dialog's teardown: the close may remove the tab it was opened from.
            QTimer::singleShot(0, this, [this] {
                PrintJobRecorder::whenStored(this, [this] {
                    // Emptied before the call, because the close calls stopPrinting() again. If
                    // the member were still set, that call would take the runs as still stopping,
                    // store the function anew and never get to close.
                    if (std::function<void()> close = std::exchange(_afterPrinting, nullptr))
                        close();
                });
            });
        });
        page->handleOnClose();
    }
    return true;
}

// The work is done in a callback, so code after a call to this method may still run. Failing to
// write the preferences is logged but does not keep the process alive.
void MainPage::endProcess(int code)
{
    // What print runs recorded reaches the library first: a remembered serial lost here
    // would print the same numbers again.
    PrintJobRecorder::whenStored(this, [code] {
        // Pending preference writes reach the file before the process ends; the file of the
        // last write that went through stays when this one cannot.
        if (const Status flushed = SpUtils::flush(); !flushed)
            kLog(flushed.error());
        exitHandler()(code);
    });
}
