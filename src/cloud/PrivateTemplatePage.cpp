/*
 * Runs the private cloud library: a login view while signed out, otherwise the open folder's
 * subfolders and templates or the hits of a search. _paths names the open folder; the loaders fill
 * _folders and _templates and end in sortPrivateFile, whose setState leads to rebuild. rebuild
 * picks the view and starts a load itself when the state is loading and none is marked as running.
 * Listing requests are numbered, and an answer with an outdated number is dropped. Rename, delete
 * and move go to the server first and, on success, change the lists in place by id.
 */
#include "PrivateTemplatePage.h"
#include "PrivateCloudFolders.h"
#include "PrivateFolderListPage.h"
#include "PrivateTemplateListPage.h"
#include "PrivateTemplateMovePage.h"
#include "ShareCodeManager.h"
#include "ShareRequest.h"
#include "TemplateRequest.h"

#include "appservices/GlobalRouters.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "ui/Assets.h"
#include "ui/CommonWidgets.h"
#include "ui/CustomPopupMenu.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/LinkLabel.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kGrey = 0xFF86909C;
constexpr QRgb kTextColor = 0xFF666666;

// The stretches share the spare height 2 to 1, so with 300 px to spare the picture has 200 px
// above it and 100 px below. An empty key leaves out the text and a null widget the part below it.
QWidget *pictureWithText(const QString &textKey, QWidget *below, QWidget *parent)
{
    auto *view = new QWidget(parent);
    auto *column = new QVBoxLayout(view);
    column->addStretch(2);
    auto *picture = new QLabel(view);
    picture->setPixmap(assetPixmap(QStringLiteral("images/ic_load_no_data.png"))
                           .scaledToWidth(200, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture);
    if (!textKey.isEmpty()) {
        auto *text = new QLabel(I18n::tr(textKey), view);
        text->setAlignment(Qt::AlignCenter);
        QPalette pal = text->palette();
        pal.setColor(QPalette::WindowText, QColor::fromRgba(kTextColor));
        text->setPalette(pal);
        column->addWidget(text);
    }
    if (below)
        column->addWidget(below, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

// isValid compares this text with the keyword character by character, so its format decides which
// size searches match.
QString mmText(int dots) { return QString::number(dots / TemplateUtils::printMMToPx()); }

} // namespace

PrivateTemplatePage::PrivateTemplatePage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("PrivateTemplatePage"));
    _stack = new QStackedLayout(this);

    auto *login = new QPushButton(I18n::tr(QStringLiteral("cloudPageLoadStatusData_1")));
    login->setObjectName(QStringLiteral("privateLogin"));
    login->setCursor(Qt::PointingHandCursor);
    login->setFixedSize(160, 40);
    login->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 20px; font-size: 15px; }")
                             .arg(ThemeModelColors::primary_blue_black.name()));
    // Nothing is awaited here: the view changes when handleEvent receives the event of a
    // successful login.
    connect(login, &QPushButton::clicked, this, [] { EventBusExt::getDefault().fire(ShowLoginEvent{}); });
    _loginView = pictureWithText(QString(), login, this);
    _loginView->setObjectName(QStringLiteral("privateLoginView"));

    _libraryView = new QWidget(this);
    auto *libraryColumn = new QVBoxLayout(_libraryView);
    libraryColumn->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    _pathHolder = new QVBoxLayout;
    top->addLayout(_pathHolder, 1);
    // The gap is 100 - 50 - 16 = 34 px; with both buttons and the 16 px between them the right
    // side takes 100 px.
    top->addSpacing(100 - 2 * PrivateIconButton::kSide - 16);
    // Made before the popup, whose constructor is given this pointer.
    _sortMenuController = new CustomPopupMenuController(this);
    _sortButton = new PrivateIconButton(QStringLiteral("ic_sort"), [this] { _sortMenuController->showMenu(); }, nullptr);
    _sortButton->setObjectName(QStringLiteral("privateSort"));
    CustomPopupMenu::Options sortOptions;
    sortOptions.arrowColor = Qt::white;
    _sortPopup = new CustomPopupMenu(_sortButton, _sortMenuController, [this] { return buildSortMenu(); }, 4, sortOptions,
                                     _libraryView);
    _newFolderButton = new PrivateIconButton(QStringLiteral("ic_new_folder"), [this] { createNewFolder(); }, _libraryView);
    _newFolderButton->setObjectName(QStringLiteral("privateNewFolder"));
    top->addWidget(_sortPopup, 0, Qt::AlignTop);
    top->addSpacing(16);
    top->addWidget(_newFolderButton, 0, Qt::AlignTop);
    libraryColumn->addLayout(top);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 0);
    column->setSpacing(0);
    _folderGap = new QWidget(content);
    _folderGap->setFixedHeight(20);
    column->addWidget(_folderGap);
    // Wraps a member function as a grid callback. It holds the bare page pointer, which suits
    // grids that sit inside the page.
    const auto action = [this](void (PrivateTemplatePage::*member)(const PrivateCloudTemplate &)) {
        return [this, member](const PrivateCloudTemplate &e) { (this->*member)(e); };
    };
    _folderGrid = new PrivateFolderListPage({}, action(&PrivateTemplatePage::handleDelete), action(&PrivateTemplatePage::renameTemplate),
                                            action(&PrivateTemplatePage::moveTemplate),
                                            [this](const TextPair &entry) { openIntoPath(entry); }, content);
    column->addWidget(_folderGrid);
    _templateGrid = new PrivateTemplateListPage(
        {}, action(&PrivateTemplatePage::handleDelete),
        [this](const PrivateCloudTemplate &e) {
            ShareCodeManager::netTemplateShare(this, e.id, e.name, e.url, ShareRequest::kPrivateTemplate);
        },
        action(&PrivateTemplatePage::renameTemplate), action(&PrivateTemplatePage::moveTemplate), content);
    column->addWidget(_templateGrid);
    _emptyView = pictureWithText(QStringLiteral("cloudPageLoadStatusData_2"), nullptr, content);
    _emptyView->setObjectName(QStringLiteral("privateEmpty"));
    _emptyView->setMinimumHeight(320);
    column->addWidget(_emptyView);
    column->addStretch();
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    _loadView = new PageLoadView(scroll, PageLoadState::loading, _libraryView);
    // Retry calls the loader directly, which decides between the open folder and a search by the
    // keyword in force.
    _loadView->setOnRetry([this] { getPrivateCloudTemplatesFromServerV1(); });
    libraryColumn->addWidget(_loadView, 1);

    _stack->addWidget(_loginView);
    _stack->addWidget(_libraryView);

    openIntoPath(PrivateCloudFolders::rootEntry());
    // Listens for the base event type, so handleEvent gets each bus event and has to sort out the
    // ones it wants.
    _eventBus = EventBusExt::getDefault().listen<BusEvent>(this, [this](const BusEvent &e) { handleEvent(e); });
}

bool PrivateTemplatePage::signedIn() const
{
    // When no sign-in source has been set, the user counts as signed out.
    const auto &source = DioManager::getInstance().environment().userSignedIn;
    return source && source();
}

// Logout only rebuilds, since rebuild asks signedIn again; the lists stay in memory until the next
// login resets them. A refresh counts only for the list route. Login and refresh both drop the
// templates and return to loading, the combination on which rebuild fetches anew.
void PrivateTemplatePage::handleEvent(const BusEvent &event)
{
    if (dynamic_cast<const LogoutSucceedEvent *>(&event)) {
        setState();
        return;
    }
    const auto *refresh = dynamic_cast<const HomePageRefreshEvent *>(&event);
    if (refresh && refresh->route != Routes::list)
        return;
    if (!refresh && !dynamic_cast<const LoginSucceedEvent *>(&event))
        return;
    // The lambda keeps a pointer into the event, which is good only while this handler runs.
    setState([this, refresh] {
        // Without a search value the former keyword stays in force, on a login too; a value that
        // is present but empty ends the search.
        if (refresh && refresh->search)
            _keyword = refresh->search;
        _templates.reset();
        _loadState = PageLoadState::loading;
    });
}

// Does not rebuild by itself: bar and grids change together once the answer or a failure calls
// setState.
void PrivateTemplatePage::openIntoPath(const TextPair &entry)
{
    _paths << entry;
    loadFilesByPath(entry.value);
}

// Drops the entries behind the index and lists the one that is now last. From root, A and B, index
// 1 leaves root and A. Unlike openIntoPath it rebuilds at once, so the bar is right before the
// answer comes.
void PrivateTemplatePage::jumpToPath(int index)
{
    if (index < 0 || index >= _paths.size())
        return;
    _paths = _paths.mid(0, index + 1);
    loadFilesByPath(_paths.last().value);
    setState();
}

// The message is shown in either case. If a list is already loaded it stays on screen; only
// without one does the page turn to the failure state, which keeps the notice for rebuild.
void PrivateTemplatePage::failed(int code, const QString &message)
{
    toast(message, -1);
    setState([this, notice = DioManager::failNotice(code, message)] {
        if (!_templates) {
            _failNotice = notice;
            _loadState = PageLoadState::fail;
        }
    });
}

// Leaves _reloading alone. If no templates are loaded yet, a rebuild before the answer can
// therefore start a second listing, whose higher number makes this one stale. Once templates are
// there, they stay visible until the answer replaces them.
void PrivateTemplatePage::loadFilesByPath(const QString &path)
{
    const Ref self = ref();
    const quint64 listing = ++_listing;
    TemplateRequest::getPrivateTemplateListByPath(
        path,
        [this, self, listing](const QList<PrivateCloudTemplate> &entries) {
            // A folder left since is not the one the path bar names.
            if (!self.mounted() || listing != _listing)
                return;
            // An empty list is not the same as none: a set value means loaded, and rebuild goes by
            // that.
            _templates = QList<PrivateCloudTemplate>();
            _folders.clear();
            for (const PrivateCloudTemplate &e : entries) {
                // A keyword in force narrows the templates only; subfolders are all kept, so one
                // can still go deeper.
                if (e.isDir)
                    _folders << e;
                else if (isValid(e))
                    *_templates << e;
            }
            // Sorting also redraws: the setState at its end is what brings the new lists to the
            // screen.
            sortPrivateFile(_orderByType);
        },
        [this, self, listing](int code, const QString &message) {
            if (self.mounted() && listing == _listing)
                failed(code, message);
        });
}

// Reloads whatever the page should show: with a keyword the search, otherwise the open folder.
// rebuild and the retry button both come through here.
void PrivateTemplatePage::getPrivateCloudTemplatesFromServerV1()
{
    if (_keyword && !_keyword->isEmpty()) {
        getNetTemplatesFromServer();
        return;
    }
    // Set before the request, since a rebuild during the wait still finds the loading state and
    // would otherwise ask again.
    _reloading = true;
    const Ref self = ref();
    const quint64 listing = ++_listing;
    TemplateRequest::getPrivateTemplateListByPath(
        PrivateCloudFolders::openPath(_paths),
        [this, self, listing](const QList<PrivateCloudTemplate> &entries) {
            if (!self.mounted() || listing != _listing)
                return;
            _reloading = false;
            _templates = QList<PrivateCloudTemplate>();
            _folders.clear();
            for (const PrivateCloudTemplate &e : entries)
                (e.isDir ? _folders : *_templates) << e;
            if (_templates->isEmpty())
                _loadState = PageLoadState::empty;
            sortPrivateFile(_orderByType);
        },
        [this, self, listing](int code, const QString &message) {
            if (!self.mounted() || listing != _listing)
                return;
            _reloading = false;
            failed(code, message);
        });
}

// A search is not tied to a path: it fetches the list by group and filters it here with isValid.
// Folders are emptied, so only templates appear as hits.
void PrivateTemplatePage::getNetTemplatesFromServer()
{
    _reloading = true;
    const Ref self = ref();
    const quint64 listing = ++_listing;
    TemplateRequest::getPrivateTemplateListByGroup(
        [this, self, listing](const QList<PrivateCloudTemplate> &entries) {
            if (!self.mounted() || listing != _listing)
                return;
            _reloading = false;
            _folders.clear();
            _templates = QList<PrivateCloudTemplate>();
            for (const PrivateCloudTemplate &e : entries)
                if (isValid(e))
                    *_templates << e;
            sortPrivateFile(_orderByType);
        },
        [this, self, listing](int code, const QString &message) {
            if (!self.mounted() || listing != _listing)
                return;
            _reloading = false;
            failed(code, message);
        });
}

// Names match on any part, ignoring case; sizes must match whole. For a template of 50 by 30 mm,
// "50", "30" and "50x30" match by size, while "5" can match only through the name. Without a
// keyword everything passes.
bool PrivateTemplatePage::isValid(const PrivateCloudTemplate &entry) const
{
    if (!_keyword || _keyword->isEmpty())
        return true;
    const QString &k = *_keyword;
    if (entry.name.toLower().contains(k.toLower()))
        return true;
    const QString w = mmText(entry.width);
    const QString h = mmText(entry.height);
    return w == k || h == k || w + QLatin1Char('x') + h == k;
}

// Remembers the order for later loads, sorts both lists separately and redraws. Times run from the
// largest down; names compare by character code, so "B" comes before "a". The stable sort leaves
// entries with equal keys in the order they had.
void PrivateTemplatePage::sortPrivateFile(SortType type)
{
    _orderByType = type;
    const auto byTime = [](const PrivateCloudTemplate &a, const PrivateCloudTemplate &b) { return a.createTime > b.createTime; };
    const auto byName = [](const PrivateCloudTemplate &a, const PrivateCloudTemplate &b) { return a.name < b.name; };
    const auto sortList = [&](QList<PrivateCloudTemplate> &list) {
        if (type == SortType::TEMPLATE_NAME)
            std::stable_sort(list.begin(), list.end(), byName);
        else
            std::stable_sort(list.begin(), list.end(), byTime);
    };
    // The templates may be unset, as before the first answer or after a refresh.
    if (_templates)
        sortList(*_templates);
    sortList(_folders);
    setState();
}

QWidget *PrivateTemplatePage::buildSortMenu()
{
    auto *menu = new QWidget;
    menu->setObjectName(QStringLiteral("privateSortMenu"));
    menu->setFixedSize(160, 100);
    menu->setStyleSheet(QStringLiteral("#privateSortMenu { background: white; border-radius: 8px; }"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::pair<const char *, SortType> entries[] = {{"OrderByCreateTime", SortType::TEMPLATE_CREATE_TIME},
                                                        {"OrderByName", SortType::TEMPLATE_NAME}};
    // The colours are settled while the items are built, so the highlighted entry is the order in
    // force at that moment.
    for (const auto &[key, type] : entries) {
        const QString label = I18n::tr(QString::fromLatin1(key));
        // The structured binding gets its own capture with an initialiser, because a plain capture
        // of one is not allowed before C++20. Label and type are copies, as the callback runs long
        // after this loop.
        auto *item = new LinkLabel(label, [this, label, type = type] {
            toast(I18n::tr(QStringLiteral("sortByTips")).replace(QStringLiteral("{}"), label), 1);
            _sortMenuController->hideMenu();
            sortPrivateFile(type);
        }, menu);
        item->setObjectName(QString::fromLatin1(key));
        item->setAlignment(Qt::AlignCenter);
        QFont f = item->font();
        f.setPixelSize(14);
        item->setFont(f);
        QPalette pal = item->palette();
        pal.setColor(QPalette::WindowText, type == _orderByType ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kGrey));
        item->setPalette(pal);
        column->addWidget(item, 1);
    }
    return menu;
}

void PrivateTemplatePage::createNewFolder()
{
    // Search hits come from no single folder, so no new one is made meanwhile. rebuild disables
    // the button by the same test; this one also covers calls from elsewhere.
    if (_keyword && !_keyword->isEmpty())
        return;
    const Ref self = ref();
    PrivateCloudFolders::createNewFolder(this, _paths, _folders, [this, self](const QList<PrivateCloudTemplate> &folders) {
        if (!self.mounted())
            return;
        // The answer holds the parent's folders in the server's order, so the chosen order is
        // applied again. The templates are left as they are.
        _folders = folders;
        sortPrivateFile(_orderByType);
    });
}

// Asks for a new name and changes the entry only after the server has accepted it. The entry is
// captured by value, because the lists may be reloaded while the dialog is open.
void PrivateTemplatePage::renameTemplate(const PrivateCloudTemplate &entry)
{
    auto *content = new RenameDialogContent(RenameDialogContent::kDefaultMaxLength);
    content->setObjectName(QStringLiteral("renameField"));
    content->setText(entry.name);
    // The dialog can be closed before a button handler or the answer runs; the pointer is then
    // null.
    QPointer<RenameDialogContent> field = content;
    const Ref self = ref();
    AlertDialogOptions options;
    // The buttons do not close the dialog by themselves, so a refused name or a failed request
    // leaves the typed text in place. Cancel and success therefore close it explicitly.
    options.autoPopAfterClickButton = false;
    options.leftButtonCallBack = [field] {
        if (field)
            closeDialogOf(field);
    };
    options.rightButtonCallBack = [this, self, field, entry] {
        if (!field)
            return;
        const QString name = field->text();
        // Blanks are removed only for this test: a name of three spaces is refused, but " a " is
        // sent with its spaces.
        if (QString(name).remove(QLatin1Char(' ')).isEmpty()) {
            toast(I18n::tr(QStringLiteral("toastTemplateNameNotEmpty")), -1);
            return;
        }
        if (!FileUtils::fileNameIsValid(name, true)) {
            kLog(QStringLiteral("文件名不符合规范"));
            return;
        }
        TemplateRequest::renamePrivateTemplate(
            entry.id, name,
            [this, self, field, entry, name](const Json &) {
                if (field)
                    closeDialogOf(field);
                toast(I18n::tr(QStringLiteral("renameSucceed")), 1);
                // Closing the dialog and the message do not depend on the page; changing its lists
                // does.
                if (!self.mounted())
                    return;
                self.setState([this, entry, name] {
                    // Goes through both lists by id, as the entry may be a folder or a template;
                    // with no templates loaded the second pointer is null. The entry keeps its
                    // place until the next sort, even under name order.
                    for (QList<PrivateCloudTemplate> *list : {&_folders, _templates ? &*_templates : nullptr})
                        if (list)
                            for (PrivateCloudTemplate &e : *list)
                                if (e.id == entry.id)
                                    e.name = name;
                });
            },
            [](int, const QString &message) { toast(message, -1); });
    };
    (void)showAlertDialog(this, I18n::tr(QStringLiteral("localTemplates.rename")), content, options);
}

// Matches by id, not position, as the lists may have been sorted or loaded anew since the action
// was chosen. If the id is no longer there, nothing happens. Callers run it inside setState so
// that the grids follow.
void PrivateTemplatePage::removeEntry(const PrivateCloudTemplate &entry)
{
    const auto same = [&entry](const PrivateCloudTemplate &e) { return e.id == entry.id; };
    if (entry.isDir)
        _folders.removeIf(same);
    else if (_templates)
        _templates->removeIf(same);
}

// Asks first, with a warning of its own for folders. The entry leaves the list only after the
// server reports success, without a new listing; a failure just shows its message.
void PrivateTemplatePage::handleDelete(const PrivateCloudTemplate &entry)
{
    const Ref self = ref();
    AlertDialogOptions options;
    options.rightButtonCallBack = [this, self, entry] {
        const auto done = [this, self, entry](const Json &) {
            toast(I18n::tr(QStringLiteral("deleteSucceed")), 1);
            if (self.mounted())
                self.setState([this, entry] { removeEntry(entry); });
        };
        const auto fail = [](int, const QString &message) { toast(message, -1); };
        // A folder is deleted through its parent and id, a template through its id alone.
        if (entry.isDir)
            TemplateRequest::deletePrivateDir(entry.parent, entry.id, done, fail);
        else
            TemplateRequest::deletePrivateTemplate(entry.id, done, fail);
    };
    (void)showAlertDialog(this, I18n::tr(QStringLiteral("dialogFeedbackTitleRemind")),
                          I18n::tr(entry.isDir ? QStringLiteral("deletedFolderHint") : QStringLiteral("deletedTemplateHint")),
                          options);
}

void PrivateTemplatePage::moveTemplate(const PrivateCloudTemplate &entry)
{
    // The chooser's callbacks must be able to close it but are made before it exists. They share
    // this holder, which is filled after construction and turns null when the chooser is
    // destroyed.
    auto holder = std::make_shared<QPointer<PrivateTemplateMovePage>>();
    const Ref self = ref();
    auto *chooser = new PrivateTemplateMovePage(
        [holder] {
            if (*holder)
                closeDialogOf(*holder);
        },
        [this, self, holder, entry](const QString &path) {
            // The chooser stays open while the request runs and closes only on success, so after a
            // failure another folder can be picked. Once the page is gone, both answers are
            // ignored.
            TemplateRequest::movePrivateFile(
                path, entry.id,
                [this, self, holder, entry](const Json &) {
                    if (!self.mounted())
                        return;
                    toast(I18n::tr(QStringLiteral("moveSuccessful")), 1);
                    // The entry now belongs to another folder, so it is taken out of the lists
                    // shown here.
                    self.setState([this, entry] { removeEntry(entry); });
                    if (*holder)
                        closeDialogOf(*holder);
                },
                [self](int, const QString &message) {
                    if (self.mounted())
                        toast(message, -1);
                });
        },
        entry.id);
    *holder = chooser;
    (void)showPageDialog(this, I18n::tr(QStringLiteral("saveTemplateTitle")), chooser);
}

// Brings all widgets in line with the fields. Signed out, it stops after switching the view, so no
// load starts from here without a login.
void PrivateTemplatePage::rebuild()
{
    const bool in = signedIn();
    _stack->setCurrentWidget(in ? _libraryView : _loginView);
    if (!in)
        return;
    // Loaded templates win over any stored state, even when the list is empty. A load starts only
    // from the loading state, so after a failure nothing is asked again until a retry, a jump or
    // an event.
    if (_templates)
        _loadState = PageLoadState::content;
    else if (_loadState == PageLoadState::loading && !_reloading)
        getPrivateCloudTemplatesFromServerV1();
    // Text and state are passed on only after the choice above, which may still have changed the
    // state.
    _loadView->setFailText(_failNotice);
    _loadView->setLoadState(_loadState);

    retireWidget(_pathBar); // a tap on the bar itself may have led here
    _pathBar = new PrivatePathBar(_paths, [this](int index) { jumpToPath(index); }, _libraryView);
    _pathHolder->addWidget(_pathBar);
    const bool searching = _keyword && !_keyword->isEmpty();
    _newFolderButton->setEnabled(!searching);
    _folderGrid->setFolders(_folders);
    // The folder grid gives way to a gap of 20 px when there are no folders. The empty picture
    // depends on the templates alone, so a folder holding only subfolders shows them with the
    // picture beneath.
    _folderGrid->setVisible(!_folders.isEmpty());
    _folderGap->setVisible(_folders.isEmpty());
    // Templates not loaded yet count as an empty list, so the grid drops its old cards.
    const QList<PrivateCloudTemplate> templates = _templates.value_or(QList<PrivateCloudTemplate>());
    _templateGrid->setTemplates(templates);
    _templateGrid->setVisible(!templates.isEmpty());
    _emptyView->setVisible(templates.isEmpty());
}
