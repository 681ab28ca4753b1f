/*
 * Shows two lists of templates, those received by share code and those the user shared, and turns
 * pasted text into a new entry of the first. The constructor builds the widgets of both tabs once;
 * after that, lists, load states and the chosen tab live in fields, and rebuild copies them into
 * the widgets. readList fills the fields from the database, started by the constructor, by bus
 * events and by a template that was received and saved. Pasted text without a usable share code is
 * tried as a vendor preview link.
 */
#include "ShareTemplatePage.h"

#include "DioManager.h"
#include "ShareCodeManager.h"
#include "ShareRequest.h"
#include "TemplateTransfer.h"
#include "VendorRequest.h"

#include "appservices/Application.h"
#include "appservices/GlobalRouters.h"
#include "library/RecentTemplateListPage.h"
#include "library/TabTitle.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/TimeUtils.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "storage/TemplateDbHelper.h"
#include "ui/Assets.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/PlainTextBox.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kStripHeight = 44;
constexpr int kFieldLines = 4;
constexpr QRgb kLine = 0xFFE5E6EB;


QPushButton *primaryButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The radius of 20 in the style is half of this height of 40, which makes the ends round;
    // change the two together.
    button->setFixedSize(140, 40);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 20px; font-size: 15px; }")
                              .arg(ThemeModelColors::primary_blue_black.name()));
    return button;
}

// The empty list's notice: smaller and higher up for the list shared to the user.
QWidget *emptyNotice(bool compact)
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, compact ? 0 : 150, 0, compact ? 0 : 100);
    column->setSpacing(compact ? 0 : 10);
    auto *picture = new QLabel(view);
    picture->setPixmap(assetPixmap(QStringLiteral("images/ic_load_no_data.png")).scaledToWidth(compact ? 50 : 150, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignHCenter);
    column->addWidget(picture);
    auto *text = new QLabel(I18n::tr(QStringLiteral("noContent")), view);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch();
    return view;
}

} // namespace

ShareTemplatePage::ShareTemplatePage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("ShareTemplatePage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(0);
    _strip = new QWidget(this);
    _strip->setFixedHeight(kStripHeight);
    _stripRow = new QHBoxLayout(_strip);
    _stripRow->setContentsMargins(0, 0, 0, 0);
    _stripRow->setSpacing(30);
    column->addWidget(_strip);
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(kLine).name()));
    column->addWidget(line);
    column->addSpacing(10);
    // The position of a page in this stack, the value of _tab and the tab number passed to
    // onDeleted are the same index: 0 for received templates, 1 for shared ones. The order of the
    // addWidget calls below therefore matters.
    _tabs = new QStackedLayout;
    column->addLayout(_tabs, 1);

    // Tab 0: the code block over the templates shared to the user.
    auto *toMe = new QWidget(this);
    auto *toMeColumn = new QVBoxLayout(toMe);
    toMeColumn->setContentsMargins(0, 0, 0, 0);
    _field = new PlainTextBox(toMe);
    _field->setObjectName(QStringLiteral("shareCodeField"));
    _field->setPlaceholderText(I18n::tr(QStringLiteral("inputCode")));
    // Four text lines plus 14 pixels of room: a line spacing of 18 gives 18 * 4 + 14 = 86.
    _field->setFixedHeight(QFontMetrics(_field->font()).lineSpacing() * kFieldLines + 14);
    toMeColumn->addWidget(_field);
    toMeColumn->addSpacing(10);
    auto *get = primaryButton(I18n::tr(QStringLiteral("getTemplates")), toMe);
    get->setObjectName(QStringLiteral("getTemplates"));
    connect(get, &QPushButton::clicked, this, [this] { getTemplates(); });
    toMeColumn->addWidget(get, 0, Qt::AlignLeft);
    toMeColumn->addSpacing(16);
    auto *history = new QLabel(I18n::tr(QStringLiteral("getTemplatesHistory")), toMe);
    QFont hf = history->font();
    hf.setPixelSize(16);
    hf.setBold(true);
    history->setFont(hf);
    toMeColumn->addWidget(history);
    auto *divider = new QWidget(toMe);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromRgba(kLine).name()));
    toMeColumn->addWidget(divider);
    _toMeList = new RecentTemplateListPage(TemplateSource::shareToMe, [this](const TemplateSet &s) { onDeleted(0, s); });
    _toMeView = new PageLoadView(_toMeList, PageLoadState::loading, toMe);
    _toMeView->setEmptyView(emptyNotice(true));
    _toMeView->setFailText(QStringLiteral("libraryUnreadable"));
    toMeColumn->addWidget(_toMeView, 1);
    _tabs->addWidget(toMe);

    // Tab 1: the templates the user shared, or the login prompt.
    _fromMePage = new QWidget(this);
    // The login prompt and the list share one place, and rebuild picks one by signedIn(). The list
    // is read and filled even while the prompt covers it.
    _fromMeStack = new QStackedLayout(_fromMePage);
    _loginView = new QWidget(_fromMePage);
    _loginView->setObjectName(QStringLiteral("shareLoginView"));
    auto *loginColumn = new QVBoxLayout(_loginView);
    loginColumn->addStretch(1);
    auto *picture = new QLabel(_loginView);
    picture->setPixmap(assetPixmap(QStringLiteral("images/ic_load_no_data.png")).scaledToWidth(200, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignHCenter);
    loginColumn->addWidget(picture);
    auto *login = primaryButton(I18n::tr(QStringLiteral("loginHint")), _loginView);
    login->setObjectName(QStringLiteral("shareLogin"));
    connect(login, &QPushButton::clicked, this, [] { EventBusExt::getDefault().fire(ShowLoginEvent{}); });
    loginColumn->addWidget(login, 0, Qt::AlignHCenter);
    loginColumn->addStretch(2);
    _fromMeList = new RecentTemplateListPage(TemplateSource::shareFromMe, [this](const TemplateSet &s) { onDeleted(1, s); });
    _fromMeView = new PageLoadView(_fromMeList, PageLoadState::loading, _fromMePage);
    _fromMeView->setEmptyView(emptyNotice(false));
    _fromMeView->setFailText(QStringLiteral("libraryUnreadable"));
    _fromMeStack->addWidget(_loginView);
    _fromMeStack->addWidget(_fromMeView);
    _tabs->addWidget(_fromMePage);

    // A stored share of the user's own touches one list, so only that one is read. A refresh
    // counts only when it names this page's route; it shows both lists as loading and reads them
    // again. Login and logout read nothing, since they only decide whether the prompt covers the
    // second list.
    _eventBus = EventBusExt::getDefault().listen<BusEvent>(this, [this](const BusEvent &e) {
        if (dynamic_cast<const ShareTemplateEvent *>(&e)) {
            readList(TemplateSource::shareFromMe);
        } else if (const auto *refresh = dynamic_cast<const HomePageRefreshEvent *>(&e); refresh && refresh->route == Routes::share) {
            setState([this] { _toMeState = _fromMeState = PageLoadState::loading; });
            getShareTemplates();
        } else if (dynamic_cast<const LoginSucceedEvent *>(&e) || dynamic_cast<const LogoutSucceedEvent *>(&e)) {
            setState();
        }
    });
    getShareTemplates();
    // Gives the page its titles and views now, without waiting for the database to answer.
    rebuild();
}

// Without a source for the sign-in state the user counts as signed out, and the second tab shows
// the prompt.
bool ShareTemplatePage::signedIn() const
{
    const auto &source = DioManager::getInstance().environment().userSignedIn;
    return source && source();
}

void ShareTemplatePage::selectTab(int tab)
{
    setState([this, tab] { _tab = tab; });
}

// Reads one list and stores it together with its load state. When then is given, the redraw is
// left to it, so that several reads can end in a single redraw; otherwise setState follows
// directly.
void ShareTemplatePage::readList(TemplateSource source, std::function<void()> then)
{
    const Ref self = ref();
    TemplateDbHelper::getInstance().getAllSetsByOffset(source).then(qApp, whileAlive(this, [this, self, source, then](const Result<QList<TemplateSet>> &sets) {
        // The page may have been closed while the database was reading, and its fields must not be
        // touched after that.
        if (!self.mounted())
            return;
        // A failed read leaves the list empty whatever the error; the state below tells an
        // unreadable library, shown as a failure, from the other cases, shown as empty.
        const QList<TemplateSet> list = sets ? *sets : QList<TemplateSet>();
        // A library file that cannot be read is not an empty list.
        const PageLoadState state = !sets && sets.error() == TemplateDbHelper::kLibraryUnreadable ? PageLoadState::fail
                                    : list.isEmpty()                                              ? PageLoadState::empty
                                                                                                  : PageLoadState::content;
        if (source == TemplateSource::shareToMe) {
            _toMe = list;
            _toMeState = state;
        } else {
            _fromMe = list;
            _fromMeState = state;
        }
        if (then)
            then();
        else
            setState();
    }));
}

// The reads run one after the other: the first only stores its result, and the setState after the
// second shows both lists together. If the page closes during the first read, the second is not
// started.
void ShareTemplatePage::getShareTemplates()
{
    readList(TemplateSource::shareFromMe, [this] { readList(TemplateSource::shareToMe); });
}

// Receives a shared template in four steps: the code from the field, the record from the service,
// the files from the record's url, and the save into the library. Each step starts from the
// success of the one before, and the field is cleared only after the last, so a failure on the way
// leaves the pasted text in place.
void ShareTemplatePage::getTemplates()
{
    const QString text = _field->toPlainText();
    if (text.isEmpty()) {
        toast(I18n::tr(QStringLiteral("inputCodeTip")), -1);
        return;
    }
    const std::optional<QString> code = ShareCodeManager::getSharedTemplateCode(text);
    // getSharedTemplateCode has shown its own toast by now, so this branch adds none. A preview
    // link lacks the marks and the code, which is why it is looked for here.
    if (!code) {
        if (const auto preview = ShareCodeManager::previewLink(text))
            previewVendor(preview->first, preview->second);
        return;
    }
    const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("msgNet")));
    // Lives until this method returns, so it covers the start of the request but not the callbacks
    // that run later.
    const RequestGroup::Enter within(wait->requests());
    const Ref self = ref();
    ShareRequest::getTemplateByShareCode(
        *code,
        [this, self, wait](const NetTemplate &record) {
            TemplateUtils::downloadNetTemplate(record.url, TimeUtils::currentTimeMillis(), [this, self, wait](const Result<TemplateSet> &set) {
                // Once the wait has been stopped, a finished download is neither saved nor
                // reported.
                if (wait->stopped())
                    return;
                if (!set) {
                    // Nothing was kept; the code stays in the field for another try.
                    wait->end();
                    toast(I18n::withReason(I18n::tr(QStringLiteral("downloadFailed")), set.error()), -1);
                    return;
                }
                // The result arrives const, so the flag is set on a copy. front() requires the
                // downloaded set to hold at least one template.
                TemplateSet received = *set;
                received.templates.front().isNew = 2;
                // The id is captured by itself because received no longer exists when the save
                // answers, and a failed save needs it to find the directory to delete.
                TemplateDbHelper::getInstance().save(received, TemplateSource::shareToMe).then(qApp, [this, self, wait, id = received.id](const Result<TemplateSet> &saved) {
                    wait->end();
                    if (!saved) {
                        // Nothing was kept: the code stays in the field for another try,
                        // and the downloaded pictures go with the set that was not stored.
                        kLog(saved.error());
                        (void)FileUtils::deleteTemplateDirectory(id);
                        toast(I18n::withReason(I18n::tr(QStringLiteral("templateSaveFail")),
                                               TemplateDbHelper::reasonFor(saved.failure())),
                              -1);
                        return;
                    }
                    // The set is stored whether or not the page is still open; only the field and
                    // the lists depend on the page.
                    if (!self.mounted())
                        return;
                    _field->clear();
                    // Reads both lists again, which brings the new template into the first tab.
                    getShareTemplates();
                });
            });
        },
        [wait](int, const QString &message) {
            if (wait->stopped())
                return;
            wait->end();
            toast(QLatin1Char(' ') + message, -1);
        });
}

void ShareTemplatePage::previewVendor(const QString &previewId, const QString &action)
{
    const auto wait = LoadingWait::show(I18n::tr(QStringLiteral("msgNet")));
    const RequestGroup::Enter within(wait->requests());
    bool ok = false;
    // previewLink delivers only "0" or "1"; a text that is no number would be sent as 0.
    const int value = action.toInt(&ok);
    QPointer<ShareTemplatePage> self = this;
    VendorRequest::doVendorConfigPreview(
        previewId, ok ? value : 0,
        [self, action, wait](const Json &) {
            wait->end();
            if (!self)
                return;
            // The dialog goes by the action that was asked for; the data of the reply is not
            // looked at.
            const bool on = action == QLatin1String("1");
            AlertDialogOptions options;
            options.isSingleButton = true;
            options.rightButtonText = I18n::tr(QStringLiteral("warnPrintKnow"));
            options.rightButtonCallBack = [] {}; // so that Enter answers "Got it" too
            (void)showAlertDialog(self, I18n::tr(on ? QStringLiteral("openVendorPreview") : QStringLiteral("closeVendorPreview")),
                                  I18n::tr(on ? QStringLiteral("openVendorPreviewHint") : QStringLiteral("closeVendorPreviewHint")),
                                  options);
        },
        [wait](int, const QString &message) {
            if (wait->stopped())
                return;
            wait->end();
            toast(message, -1);
        });
}

// Follows a deletion in the list of the given tab by dropping the set from the page's own copy,
// found by id, without reading the database again. Of two sets one may go and the state stays as
// it is; when the last one goes it turns to empty, so that the notice appears.
void ShareTemplatePage::onDeleted(int tab, const TemplateSet &set)
{
    setState([this, tab, set] {
        QList<TemplateSet> &list = tab == 0 ? _toMe : _fromMe;
        list.removeIf([&set](const TemplateSet &s) { return s.id == set.id; });
        if (list.isEmpty())
            (tab == 0 ? _toMeState : _fromMeState) = PageLoadState::empty;
    });
}

void ShareTemplatePage::rebuild()
{
    const bool loginOff = Application::configuration.disableLogin;
    // Without login there is no second title, so the selection goes back to 0 before the titles
    // and the stack use it.
    if (loginOff)
        _tab = 0;
    // takeAt hands over the layout item only, so the widget is retired separately. The stretch
    // added below is an item too, and its widget() is null, which retireWidget therefore has to
    // accept.
    while (QLayoutItem *item = _stripRow->takeAt(0)) {
        retireWidget(item->widget()); // the tapped title may be one of them
        delete item;
    }
    // Each key serves as text key and as object name, and its position is the tab index passed to
    // selectTab, so shareToMe has to stay first.
    QStringList keys{QStringLiteral("shareToMe")};
    if (!loginOff)
        keys << QStringLiteral("shareFromMe");
    for (int i = 0; i < keys.size(); ++i) {
        auto *title = new TabTitle(I18n::tr(keys[i]), i == _tab, kStripHeight, [this, i] { selectTab(i); }, _strip);
        title->setObjectName(keys[i]);
        _stripRow->addWidget(title);
    }
    _stripRow->addStretch();
    _tabs->setCurrentIndex(_tab);
    // Both tabs are filled, the hidden one too, so switching tabs needs no reading.
    _toMeList->setSets(_toMe);
    _toMeView->setLoadState(_toMeState);
    _fromMeList->setSets(_fromMe);
    _fromMeView->setLoadState(_fromMeState);
    // Chosen anew on each rebuild, so after a login the prompt gives way to a list that is already
    // filled.
    _fromMeStack->setCurrentWidget(signedIn() ? static_cast<QWidget *>(_fromMeView) : _loginView);
}
