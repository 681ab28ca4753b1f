#pragma once

#include "model/Enums.h"
#include "model/TemplateSet.h"
#include "model/events/EventBus.h"
#include "storage/SpUtils.h"
#include "ui/KState.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class EditEvent;
class LoginManager;
class MainTitleBar;
class QStackedWidget;
class TemplatePage;
class ThemeManager;

// Set by the Windows close button of the title bar; the quit question's Cancel clears it.
inline bool userCloseRequested = false;

// One tab of the main window: the home page at index 0, else the editor of one set.
struct NavItem {
    QString title;
    QPointer<QWidget> page;
    bool isSaved = true;
};

// The one top-level window: frameless, with its own title bar holding the tab strip and
// the window buttons, and below it the page of the current tab. Tab 0 is the home page;
// every further tab is the editor page of one open template set, at most five.
class MainPage : public KState {
    Q_OBJECT
public:
    static constexpr int kMaxTemplates = 5;
    static constexpr int kTopInset = 39;
    static constexpr int kTitleBarHeight = 41;
    // The band along the window's edges that resizes it.
    static constexpr int kResizeMargin = 4;

    explicit MainPage(QWidget *parent = nullptr);
    ~MainPage() override;

    // The window of this run, or null before it is built and after it is gone.
    static MainPage *instance();
    static bool isOpen(qint64 id);
    static const TemplateSet *getTemplate(qint64 id);
    // The sets open in tabs, in tab order; entry k-1 belongs to tab k.
    static QList<const TemplateSet *> templateSetList();
    static int openTemplateCount() { return int(templateSetList().size()); }

    // What the home tab shows instead of the home page (tests of other screens).
    using PageFactory = std::function<QWidget *(QWidget *parent)>;
    static void setHomePageFactory(PageFactory factory);
    // The login page of the login dialog; without one the dialog is not offered.
    static void setLoginPageFactory(PageFactory factory);
    // How the process ends (QCoreApplication::exit by default); tests replace it.
    static void setExitHandler(std::function<void(int code)> handler);

    int currentIndex() const { return _currentIndex; }
    int tabCount() const { return int(_pages.size()); }
    const NavItem &navItem(int index) const { return _pages.at(std::size_t(index)); }
    TemplatePage *templatePage(int index) const;
    QWidget *homePage() const;
    MainTitleBar *titleBar() const { return _titleBar; }
    bool quitDialogShowing() const { return _quitDialogShowing; }
    LoginManager *loginManager() const { return _login; }
    ThemeManager *themeManager() const { return _theme; }

    // The tab operations, as the strip, the events and the shortcuts run them.
    void templatePageAdd(const TemplateSet &templateSet);
    void pageDelete(int index);
    void templateIsSave(qint64 id, bool changed, const std::optional<QString> &name = std::nullopt);
    void handlePageTitleClose(int index);
    void tapTab(int index);
    void addButtonPressed();
    void changeTemplate(TemplateState state);
    // Closes the set's tab: at once when it is saved, otherwise after asking its editor. While
    // the tab is being saved, once the save has told its outcome.
    void closeTemplateTab(qint64 id);
    // A request to close the window, wherever it came from; answers false (the window stays).
    bool handleCloseRequest();
    void checkNewVersion();

protected:
    void onFirstInit() override;
    void rebuild() override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void handleEvent(const EditEvent &event);
    void setCurrent(int index);
    void openCreateDialog();
    void openOrSelect(const TemplateSet &set);
    void showLogIn();
    void askQuit();
    void endProcess(int code);
    // The print runs of the window that are sending stop at their next section, as Escape
    // stops them, and record what they sent; then runs once their dialogs have gone and the
    // records are stored. False when no run was sending.
    bool stopPrinting(std::function<void()> then);
    void layoutParts();
    // The problems of the start that the user is told once, in a dialog over the window.
    void tellStartProblem(const QString &told);
    // unopenable: why the file could not be opened at all, when it could not.
    void tellLibraryUnreadable(const QString &databaseFile, bool foreign = false, const QString &unopenable = {});
    void tellPreferencesProblem(const SpUtils::StoreProblem &problem);

    std::vector<NavItem> _pages;
    int _currentIndex = 0;
    bool _quitDialogShowing = false;
    std::function<void()> _afterPrinting; // the close asked for while print runs stop
    EventSubscription _eventBus;
    EventSubscription _vendorConfig;
    QList<QWidget *> _grips;
    MainTitleBar *_titleBar = nullptr;
    QStackedWidget *_stack = nullptr;
    LoginManager *_login = nullptr;
    ThemeManager *_theme = nullptr;
};
