/*
 * Takes feedback with pictures and shows the conversations about earlier feedback. A stack holds
 * two views: the form, built once and kept, and the history, which rebuild() makes anew from
 * _issues, _messages, _selected and _loadState. Submitting uploads the pictures first and sends
 * the record afterwards. The history runs from showHistory() through loadIssues() and
 * selectIssue() to loadMessages(), which keeps conversations in _cache until a sent reply makes
 * one stale. Replies to requests hold a ref() and test it, because the page may be gone by then;
 * the unread count lives in FeedbackUtils, outside the page.
 */
#include "FeedbackPage.h"

#include "AccountIcons.h"
#include "FeedbackUtils.h"
#include "LoginManager.h"

#include "appservices/Application.h"
#include "appservices/LaunchLink.h"
#include "cloud/AdminFeedbackRequest.h"
#include "cloud/UploadUtil.h"
#include "elements/ElText.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/StringUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/PlainTextBox.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTile = 60;
// Widest a text bubble may get, in pixels; longer text wraps.
constexpr int kBubbleMax = 300;

// A message's text as rich text: web addresses link to themselves, e-mail addresses to a
// mail ("mailto:"), everything else escaped.
QString linkedText(const QString &text)
{
    // Group 1 is a web address, group 2 an e-mail address; the code below tells them apart by
    // whether group 1 took part in the match.
    static const QRegularExpression links(
        QStringLiteral(R"((https?://[^\s<>"]+)|([\w.+-]+@[\w-]+(?:\.[\w-]+)+))"));
    QString html;
    qsizetype from = 0;
    // from marks the end of what has been copied. With one match at 4 to 11 in a text of 15
    // characters, characters 0 to 3 are escaped, the link follows, from becomes 11, and the rest
    // from 11 on is added after the loop.
    for (QRegularExpressionMatchIterator it = links.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Escaping happens piece by piece, after matching. Done on the whole text beforehand, it
        // would turn an angle bracket into an entity, and the pattern would no longer stop an
        // address there.
        html += text.mid(from, m.capturedStart() - from).toHtmlEscaped();
        const QString shown = m.captured().toHtmlEscaped();
        const QString target = m.hasCaptured(1) ? shown : QStringLiteral("mailto:") + shown;
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(target, shown);
        from = m.capturedEnd();
    }
    return html + text.mid(from).toHtmlEscaped();
}
constexpr int kScrollDelayMs = 200;

QString trKey(const char *key) { return I18n::tr(QString::fromLatin1(key)); }

QLabel *text(const QString &value, int px, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(value, parent);
    label->setStyleSheet(QStringLiteral("QLabel { font-size: %1px; color: %2; background: transparent; }")
                             .arg(px)
                             .arg(color.name()));
    return label;
}

// A clickable widget from a lambda.
class Tap : public QWidget {
public:
    Tap(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The test lets the user cancel by dragging away, as with a button.
        if (rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

// A picture of a local file in a tile.
class LocalTile : public QWidget {
public:
    // Loads the file once, so painting does not read it again. A file that is no readable picture
    // leaves the pixmap empty, and the tile stays grey.
    LocalTile(const QString &path, QWidget *parent) : QWidget(parent), _pixmap(path) { setFixedSize(kTile, kTile); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
        if (!_pixmap.isNull())
            p.drawPixmap(rect(), _pixmap.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }

private:
    QPixmap _pixmap;
};

// The history icon with its unread badge.
class HistoryIcon : public Tap {
public:
    HistoryIcon(int count, std::function<void()> onTap, QWidget *parent) : Tap(std::move(onTap), parent)
    {
        setObjectName(QStringLiteral("historyIcon"));
        setFixedSize(40, 36);
        // The kit's count badge over the drawn history picture, 26 by 26.
        _image = new SerialNumberImage(QStringLiteral("ic_feedback_history"), 12, 10, 26, count, 26, this);
        _image->setPictureDrawer([](QPainter &p, const QRectF &area, const QColor &tint) {
            AccountIcons::paint(p, area, QStringLiteral("ic_feedback_history"), tint);
        });
        // Lets clicks fall through to the Tap underneath, which holds the action.
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Centres the picture in the 40 by 36 widget: (40 - 26) / 2 = 7 and (36 - 26) / 2 = 5.
        _image->setGeometry(7, 5, 26, 26);
    }
    void setCount(int count) { _image->setCount(count); }
    int count() const { return _image->count(); }

private:
    SerialNumberImage *_image = nullptr;
};

// Opens the picture at position at in a dialog; a position outside the list opens nothing.
void showPicture(QWidget *context, const QStringList &urls, int at)
{
    if (at < 0 || at >= urls.size())
        return;
    auto *view = new CacheWebImage(urls[at], CacheWebImage::Fit::contain, 480);
    view->setMinimumSize(480, 480);
    showPageDialog(context, QString(), view);
}

} // namespace

FeedbackPage::FeedbackPage(QWidget *parent) : KState(parent), _stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("feedbackPage"));
    setMinimumSize(820, 560);
    // The reply box belongs to the page and not to the history view, so a half-typed reply
    // survives the view's replacement. It stays hidden until historyView() places it.
    _input = new PlainTextEditBox(this);
    _input->setObjectName(QStringLiteral("messageInput"));
    _input->setAcceptRichText(false);
    _input->setPlaceholderText(trKey("editMsgHint"));
    _input->setFixedHeight(4 * _input->fontMetrics().lineSpacing() + 12);
    _input->hide();
    // Must come before rebuild(), which uses the _form, _badge and _stripHolder made here.
    _form = formView();
    _stack->addWidget(_form);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_stack);
    rebuild();
}

void FeedbackPage::onFirstInit()
{
    // The badge starts at 0, so a redraw is needed just for a count above that.
    FeedbackUtils::getUnreadMessageCount([r = ref()] {
        if (FeedbackUtils::unreadCount > 0)
            r.setState();
    });
}

// Builds the form without a parent; the stack takes it over. It is made once, so the typed text
// outlives the redraws, and only the picture strip and the badge's number change later.
QWidget *FeedbackPage::formView()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(30, 16, 30, 20);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    _badge = new HistoryIcon(0, [this] { showHistory(); }, form);
    top->addWidget(_badge);
    column->addLayout(top);
    column->addWidget(text(trKey("feedbackProblem"), 16, QColor(0x1A, 0x1A, 0x1A), form));
    _problem = new PlainTextEditBox(form);
    _problem->setObjectName(QStringLiteral("problem"));
    _problem->setAcceptRichText(false);
    _problem->setPlaceholderText(trKey("feedbackProblemTextHint"));
    _problem->setFixedHeight(6 * _problem->fontMetrics().lineSpacing() + 14);
    // setPlainText() fires textChanged again, but the cut text is within the limit, so the second
    // pass ends there. It also puts the cursor at the start, hence the move to the end.
    connect(_problem, &QTextEdit::textChanged, this, [this] {
        const QString t = _problem->toPlainText();
        if (StringUtils::characterCount(t) > kMaxProblemLength) {
            _problem->setPlainText(StringUtils::leftCharacters(t, kMaxProblemLength));
            _problem->moveCursor(QTextCursor::End);
        }
    });
    column->addWidget(_problem);
    column->addWidget(text(trKey("feedbackPic"), 16, QColor(0x1A, 0x1A, 0x1A), form));
    _stripHolder = new QVBoxLayout;
    column->addLayout(_stripHolder);
    _contact = new QLineEdit(form);
    _contact->setObjectName(QStringLiteral("contact"));
    _contact->setPlaceholderText(trKey("feedbackContactTypeHint"));
    // Without a login there is no user name to answer to, so the form asks for a contact; submit()
    // then insists on one.
    _contact->setVisible(Application::configuration.disableLogin);
    column->addWidget(_contact);
    column->addStretch(1);
    auto *submitButton = new DialogTextButton(true, trKey("feedbackButton"), [this] { submit(); }, form);
    submitButton->setObjectName(QStringLiteral("submit"));
    column->addWidget(submitButton, 0, Qt::AlignHCenter);
    return form;
}

// Draws _pictures as tiles, each with a cross to remove it, and the add tile while there is room.
// A new strip is made for each redraw.
QWidget *FeedbackPage::pictureStrip()
{
    auto *strip = new QWidget(_form);
    strip->setObjectName(QStringLiteral("pictureStrip"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (int i = 0; i < _pictures.size(); ++i) {
        auto *tile = new LocalTile(_pictures[i], strip);
        auto *close = new AccountPicture(QStringLiteral("ic_close"), QSize(16, 16), QColor(0x66, 0x66, 0x66), tile);
        close->setObjectName(QStringLiteral("removePicture"));
        close->setCursor(Qt::PointingHandCursor);
        close->move(kTile - 16, 0);
        // The captured index fits the list as it was when this strip was built; a change to the
        // list goes through setState(), and the redraw gives new indexes.
        connect(close, &AccountPicture::clicked, this, [this, i] { removePicture(i); });
        row->addWidget(tile);
    }
    if (_pictures.size() < kPictureTiles) {
        auto *add = new QPushButton(QStringLiteral("+"), strip);
        add->setObjectName(QStringLiteral("addPicture"));
        add->setFixedSize(kTile, kTile);
        add->setCursor(Qt::PointingHandCursor);
        add->setStyleSheet(QStringLiteral("QPushButton { border: 1px dashed #CCCCCC; font-size: 26px; color: #999999; "
                                          "background: white; }"));
        connect(add, &QPushButton::clicked, this, &FeedbackPage::pickPictures);
        row->addWidget(add);
    }
    row->addStretch(1);
    return strip;
}

// Brings the widgets in line with the page's state: the picture strip and the badge in both modes,
// and in dialogue mode a wholly new history view.
void FeedbackPage::rebuild()
{
    // A click on a tile of this strip can be what led here, so the strip is hidden now and deleted
    // once control is back in the event loop.
    if (_strip) {
        _strip->hide();
        _strip->deleteLater();
    }
    _strip = pictureStrip();
    _stripHolder->addWidget(_strip);
    // The cast holds because formView() creates _badge as a HistoryIcon. Signed out, the badge
    // shows 0 whatever the shared count says.
    static_cast<HistoryIcon *>(_badge)->setCount(Application::checkUserLogin() ? FeedbackUtils::unreadCount : 0);
    if (mode() == FeedbackPageState::dialogue) {
        // The message area is replaced too, so its scroll position is read first and given to the
        // new one below.
        QScrollBar *bar = _messageScroll ? _messageScroll->verticalScrollBar() : nullptr;
        const int keep = bar ? bar->value() : 0;
        // The reply box is a child of the old history view at this point. It has to move back to
        // the page before that view is deleted, or it would be deleted with it.
        _input->setParent(this);
        _input->hide();
        if (_history) {
            _stack->removeWidget(_history);
            _history->deleteLater();
        }
        // The old area goes with the old view; historyView() sets the pointer to the new one.
        _messageScroll = nullptr;
        _history = historyView();
        _stack->addWidget(_history);
        _stack->setCurrentWidget(_history);
        if (_messageScroll)
            _messageScroll->verticalScrollBar()->setValue(keep);
    } else {
        _stack->setCurrentWidget(_form);
    }
}

void FeedbackPage::addPictures(const QStringList &paths)
{
    // One pick may take the list past three; the add tile then goes.
    _pictures << paths;
    setState();
}

void FeedbackPage::removePicture(int index)
{
    // A second click can arrive from a strip that is already outdated, so the index is checked
    // against the present list.
    if (index >= 0 && index < _pictures.size())
        setState([this, index] { _pictures.removeAt(index); });
}

void FeedbackPage::pickPictures()
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::image, true);
    // No result means that nothing was picked, and the list stays as it is.
    if (!picked)
        return;
    QStringList paths;
    for (const auto &file : picked->files)
        paths << file.path;
    addPictures(paths);
}

// Checks the login, the contact and the text in that order, fills _record, then sends it directly
// or after the pictures are uploaded. A failed check leaves the form as it was.
void FeedbackPage::submit()
{
    if (!Application::checkUserLogin()) {
        EventBusExt::getDefault().fire(ShowLoginEvent{});
        return;
    }
    // The user name is the contact by default; with login disabled the typed contact replaces it
    // and may not be empty.
    const auto &user = LoginManager::currentUser();
    _record->contact = user ? user->username : std::nullopt;
    if (Application::configuration.disableLogin) {
        if (_contact->text().isEmpty()) {
            toast(trKey("toastNotHaveContact"), 0);
            return;
        }
        _record->contact = _contact->text();
    }
    const QString problem = _problem->toPlainText();
    // The text goes out between angle brackets, so four typed characters become six. The emptiness
    // test below therefore looks at the typed text, as the content always holds the two brackets.
    _record->content = QStringLiteral("<") + problem + QStringLiteral(">");
    if (problem.isEmpty()) {
        toast(trKey("toastFeedbackSuggestion"), -1);
        return;
    }
    // Holds the record itself and just a reference to the page, so the feedback can still go out
    // after the page has closed. The user information is read at the moment of sending, which may
    // be well after the click when pictures are uploaded first.
    const auto send = [r = ref(), record = _record] {
        record->extra = fromStd(Application::feedbackUserInfo.toJson().dump());
        AdminFeedbackRequest::feedback(
            *record, Application::configuration.disableLogin,
            [r](const Json &) {
                toast(trKey("submitSuccessToast"), 1);
                if (KState *self = r.get())
                    closeDialogOf(self);
            },
            [](int, const QString &message) { toast(message, -1); });
    };
    // The same record serves each try, so picture entries left by an earlier one must go before a
    // new upload.
    _record->pics.clear();
    if (_pictures.isEmpty()) {
        send();
        return;
    }
    const auto wait = LoadingWait::show(trKey("upPic"));
    // Entered before the upload starts and held to the end of the function, so that the upload
    // begins inside the wait's request group.
    const RequestGroup::Enter within(wait->requests());
    FeedbackUtils::uploadFeedbackPic(_pictures, _record, [send, wait](const QStringList &missed) {
        // Stopped, the feedback is not sent: the form keeps it for another try.
        if (wait->stopped())
            return;
        wait->end();
        // Missed pictures do not hold the feedback back. If one of three fails, its file name is
        // shown and the feedback is still sent.
        if (!missed.isEmpty()) {
            QStringList names;
            for (const QString &path : missed)
                names << QFileInfo(path).fileName();
            toast(I18n::tr(QStringLiteral("feedbackPicsNotSent"), {names.join(QStringLiteral(", "))}), -1);
        }
        send();
    });
}

// Changes just the mode: the form widget was kept in the stack, with its text and pictures.
void FeedbackPage::showForm() { setState([this] { _mode = FeedbackPageState::submit; }); }

void FeedbackPage::showHistory()
{
    _mode = FeedbackPageState::dialogue;
    // The selection is an index into the list about to be reloaded, so it is dropped with its
    // messages. _cache goes by feedback id and stays valid.
    _selected.reset();
    _messages.clear();
    loadIssues();
}

// Empties the list and shows the loading state before it asks the service. The retry button of the
// history view comes here as well.
void FeedbackPage::loadIssues()
{
    _issues.clear();
    _loadState = PageLoadState::loading;
    setState();
    AdminFeedbackRequest::listHistory(
        Application::configuration.disableLogin,
        [r = ref()](const QList<FeedbackEntity> &list) {
            // This flag belongs to the application, so it is set even when the page has gone.
            Application::haveFeedbackMsg = !list.isEmpty();
            auto *self = static_cast<FeedbackPage *>(r.get());
            if (!self)
                return;
            self->setState([self, list] {
                self->_issues = list;
                self->_loadState = list.isEmpty() ? PageLoadState::empty : PageLoadState::content;
            });
        },
        [r = ref()](int, const QString &) {
            auto *self = static_cast<FeedbackPage *>(r.get());
            if (self)
                self->setState([self] { self->_loadState = PageLoadState::fail; });
        });
}

// Builds the whole history: issues on the left, the chosen issue with its messages and the reply
// row on the right, wrapped in a view that shows loading, empty or failed states. It reads the
// page's state, and besides building widgets it sets _messageScroll and takes in _input.
QWidget *FeedbackPage::historyView()
{
    auto *content = new QWidget;
    auto *panes = new QHBoxLayout(content);
    panes->setContentsMargins(0, 0, 0, 0);
    panes->setSpacing(0);

    auto *left = new QWidget(content);
    left->setObjectName(QStringLiteral("issuesPane"));
    left->setAttribute(Qt::WA_StyledBackground);
    left->setStyleSheet(QStringLiteral("#issuesPane { background: #F7F7F7; }"));
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto *headerBar = new QHBoxLayout;
    auto *back = new AccountPicture(QStringLiteral("ic_back"), QSize(24, 24), QColor(0x33, 0x33, 0x33), left);
    back->setObjectName(QStringLiteral("historyBack"));
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &AccountPicture::clicked, this, &FeedbackPage::showForm);
    headerBar->setContentsMargins(10, 8, 10, 8);
    headerBar->addWidget(back);
    headerBar->addStretch(1);
    leftColumn->addLayout(headerBar);
    auto *issueScroll = new QScrollArea(left);
    issueScroll->setFrameShape(QFrame::NoFrame);
    issueScroll->setWidgetResizable(true);
    auto *issueList = new QWidget;
    auto *issues = new QVBoxLayout(issueList);
    issues->setContentsMargins(0, 0, 0, 0);
    issues->setSpacing(1);
    for (int i = 0; i < _issues.size(); ++i)
        issues->addWidget(issueItem(i));
    issues->addStretch(1);
    issueScroll->setWidget(issueList);
    leftColumn->addWidget(issueScroll, 1);
    panes->addWidget(left, 1);

    auto *right = new QWidget(content);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(16, 8, 16, 8);
    rightColumn->addWidget(issueHeader());
    // Kept in a member because rebuild() restores its position and scrollToEnd() moves it.
    _messageScroll = new QScrollArea(right);
    _messageScroll->setObjectName(QStringLiteral("messages"));
    _messageScroll->setFrameShape(QFrame::NoFrame);
    _messageScroll->setWidgetResizable(true);
    auto *messageList = new QWidget;
    auto *messages = new QVBoxLayout(messageList);
    messages->setSpacing(12);
    for (const FeedbackReplyEntity &m : std::as_const(_messages))
        messages->addWidget(messageBubble(m));
    messages->addStretch(1);
    _messageScroll->setWidget(messageList);
    rightColumn->addWidget(_messageScroll, 1);
    auto *divider = new QFrame(right);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E5E5E5;"));
    rightColumn->addWidget(divider);
    auto *inputRow = new QHBoxLayout;
    inputRow->addWidget(_input, 1);
    // rebuild() hid the box explicitly, and a widget hidden that way stays hidden in its new
    // parent until it is shown.
    _input->show();
    auto *image = new AccountPicture(QStringLiteral("ic_picture"), QSize(28, 28), ThemeModelColors::primary_blue_black, right);
    image->setObjectName(QStringLiteral("sendPicture"));
    image->setCursor(Qt::PointingHandCursor);
    // A picture needs an issue to belong to, so without a selection the file dialog does not open.
    connect(image, &AccountPicture::clicked, this, [this] {
        if (!_selected)
            return;
        const auto picked = FileUtils::pickFiles(FileUtils::FileType::image, false, {}, trKey("photo"));
        if (picked && !picked->files.isEmpty())
            sendPicture(picked->files.first().path);
    });
    auto *sendButton = new AccountPicture(QStringLiteral("ic_send"), QSize(28, 28), ThemeModelColors::primary_blue_black, right);
    sendButton->setObjectName(QStringLiteral("sendMessage"));
    sendButton->setCursor(Qt::PointingHandCursor);
    connect(sendButton, &AccountPicture::clicked, this, &FeedbackPage::send);
    inputRow->addWidget(image, 0, Qt::AlignBottom);
    inputRow->addWidget(sendButton, 0, Qt::AlignBottom);
    rightColumn->addLayout(inputRow);
    panes->addWidget(right, 2);

    QWidget *body = content;
    if (_loadState == PageLoadState::content && _issues.isEmpty()) {
        body = new QWidget;
        auto *none = new QVBoxLayout(body);
        none->addStretch(1);
        none->addWidget(text(QStringLiteral("暂无反馈信息"), 15, QColor(0x99, 0x99, 0x99), body), 0, Qt::AlignCenter);
        none->addStretch(1);
        delete content;
    }
    auto *view = new PageLoadView(body, _loadState);
    view->setObjectName(QStringLiteral("historyView"));
    view->setOnRetry([this] { loadIssues(); });
    return view;
}

QWidget *FeedbackPage::issueItem(int index)
{
    const FeedbackEntity &issue = _issues[index];
    // The row passes its index, and selectIssue() checks it against the list.
    auto *item = new Tap([this, index] { selectIssue(index); }, nullptr);
    item->setObjectName(QStringLiteral("issue%1").arg(index));
    item->setAttribute(Qt::WA_StyledBackground);
    // The index is part of the object name, so the rule colours this row and not the labels inside
    // it: row 2 is named issue2 and its rule addresses issue2. With nothing selected the
    // comparison is false, and the row is white.
    item->setStyleSheet(QStringLiteral("#issue%1 { background: %2; }")
                            .arg(index)
                            .arg(_selected == index ? QStringLiteral("#E3E8F0") : QStringLiteral("white")));
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(12, 10, 12, 10);
    auto *column = new QVBoxLayout;
    auto *content = text(issue.content.value_or(QString()), 14, QColor(0x1A, 0x1A, 0x1A), item);
    content->setWordWrap(true);
    // Room for two lines and 4 pixels; longer feedback is cut here and can be read in full in the
    // issue header.
    content->setMaximumHeight(2 * content->fontMetrics().lineSpacing() + 4);
    column->addWidget(content);
    column->addWidget(text(trKey("feedbackTime") + QStringLiteral("：") + FeedbackEntity::getTimeString(issue.createTime),
                           12, QColor(0x99, 0x99, 0x99), item));
    column->addWidget(text(trKey("unreadMessage") + QStringLiteral("：") + QString::number(issue.replyCount), 12,
                           issue.replyCount >= 1 ? QColor(0xF5, 0x3F, 0x3F) : QColor(0x99, 0x99, 0x99), item));
    row->addLayout(column, 1);
    if (!issue.pics.isEmpty()) {
        auto *thumb = new CacheWebImage(issue.pics.first(), CacheWebImage::Fit::cover, 50, item);
        thumb->setFixedSize(50, 50);
        row->addWidget(thumb);
    }
    return item;
}

// Returns a widget in any case, so the layout has something to place; it is blank without a
// selection or when the selected index lies past the end of the list.
QWidget *FeedbackPage::issueHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("issueHeader"));
    if (!_selected || *_selected >= _issues.size())
        return header;
    const FeedbackEntity &issue = _issues[*_selected];
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    auto *content = text(issue.content.value_or(QString()), 15, ThemeModelColors::primary_blue_black, header);
    content->setWordWrap(true);
    top->addWidget(content, 1);
    auto *toggle = new AccountPicture(_expanded ? QStringLiteral("ic_arrow_up") : QStringLiteral("ic_arrow_down"),
                                      QSize(20, 20), QColor(0x66, 0x66, 0x66), header);
    toggle->setObjectName(QStringLiteral("expand"));
    toggle->setCursor(Qt::PointingHandCursor);
    // The state lives in the page, not in this header, because the redraw replaces the header.
    // selectIssue() opens it again for a newly chosen issue.
    connect(toggle, &AccountPicture::clicked, this, [this] { setState([this] { _expanded = !_expanded; }); });
    top->addWidget(toggle);
    column->addLayout(top);
    if (_expanded) {
        auto *strip = new QScrollArea(header);
        strip->setFixedHeight(100);
        strip->setFrameShape(QFrame::NoFrame);
        auto *pics = new QWidget;
        auto *row = new QHBoxLayout(pics);
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < issue.pics.size(); ++i) {
            // Entries that are not web addresses get no tile, but i still counts them, because
            // showPicture() receives the full list. If entry 0 is skipped, the first tile opens
            // entry 1.
            if (!issue.pics[i].startsWith(QLatin1String("http")))
                continue;
            auto *holder = new Tap([this, urls = issue.pics, i] { showPicture(this, urls, i); }, pics);
            holder->setFixedSize(90, 90);
            auto *pic = new CacheWebImage(issue.pics[i], CacheWebImage::Fit::cover, 90, holder);
            // The tap belongs to the holder around the picture, so the picture lets the mouse
            // through.
            pic->setAttribute(Qt::WA_TransparentForMouseEvents);
            pic->setGeometry(0, 0, 90, 90);
            row->addWidget(holder);
        }
        row->addStretch(1);
        strip->setWidget(pics);
        column->addWidget(strip);
        column->addWidget(text(trKey("time") + QStringLiteral("：") + FeedbackEntity::getTimeString(issue.createTime), 12,
                               QColor(0x99, 0x99, 0x99), header));
    }
    return header;
}

// Draws one message: time above, then the bubble with a portrait at its outer side. The user's own
// messages stand on the right, the other side's on the left with the logo.
QWidget *FeedbackPage::messageBubble(const FeedbackReplyEntity &message)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // Role 0 is the user's own side; a message without a role counts as the user's too.
    const bool mine = message.roleType.value_or(0) == 0;
    QLabel *time = text(message.getTimeString(), 11, QColor(0x99, 0x99, 0x99), box);
    column->addWidget(time, 0, mine ? Qt::AlignRight : Qt::AlignLeft);
    auto *row = new QHBoxLayout;
    QWidget *bubble;
    // Type 1 is a picture whose content is its address, as sendPicture() sends it; other types are
    // shown as text.
    if (message.type == 1) {
        auto *holder = new Tap([this, url = message.content.value_or(QString())] { showPicture(this, {url}, 0); }, box);
        holder->setFixedSize(130, 130);
        auto *pic = new CacheWebImage(message.content.value_or(QString()), CacheWebImage::Fit::cover, 130, holder);
        pic->setAttribute(Qt::WA_TransparentForMouseEvents);
        pic->setGeometry(0, 0, 130, 130);
        bubble = holder;
    } else {
        const QString body = message.content.value_or(QString());
        auto *label = new QLabel(box);
        label->setObjectName(QStringLiteral("messageText"));
        label->setText(linkedText(body));
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Links from the service open only as what they look like: a web page or a mail.
        connect(label, &QLabel::linkActivated, label, [](const QString &link) { LaunchLink::openTextLink(link); });
        label->setWordWrap(true);
        // The measured width plus 20, up to the limit: 120 gives 140, while 400 would give 420 and
        // is held at 300, where the text wraps.
        label->setFixedWidth(std::min<int>(kBubbleMax, int(TemplateUtils::calculateTextWidth(body, 14)) + 20));
        label->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; background: white; border: 1px solid #E5E5E5; "
                                            "border-radius: 6px; padding: 6px; }"));
        bubble = label;
    }
    if (mine) {
        row->addStretch(1);
        row->addWidget(bubble);
        row->addWidget(new AccountPicture(QStringLiteral("ic_person"), QSize(32, 32), ThemeModelColors::primary_blue_black, box),
                       0, Qt::AlignTop);
    } else {
        const std::optional<QString> &logo = Application::configuration.homeLogo;
        if (logo && !logo->isEmpty())
            row->addWidget(new CacheWebImage(*logo, CacheWebImage::Fit::contain, 40, box), 0, Qt::AlignTop);
        else
            row->addWidget(new AccountPicture(QStringLiteral("ic_logo_blue"), QSize(40, 40),
                                              ThemeModelColors::primary_blue_black, box),
                           0, Qt::AlignTop);
        row->addWidget(bubble);
        row->addStretch(1);
    }
    column->addLayout(row);
    return box;
}

// Opens an issue: marks it as selected, gets its messages and tells the service that they were
// read. An issue without an id is selected too, but nothing is requested for it.
void FeedbackPage::selectIssue(int index)
{
    if (index < 0 || index >= _issues.size())
        return;
    _expanded = true;
    const std::optional<qint64> id = _issues[index].feedbackId;
    kLog(QStringLiteral("feedbackId = ") + (id ? QString::number(*id) : QStringLiteral("null")));
    _selected = index;
    if (id) {
        // loadMessages() puts cached messages in place or leaves the list empty without a redraw;
        // the setState() at the end shows either together with the new selection.
        loadMessages(*id);
        AdminFeedbackRequest::setMessageRead(
            *id,
            [r = ref(), index, id](const Json &) {
                auto *self = static_cast<FeedbackPage *>(r.get());
                // The list may have been reloaded before this answer came. The index must still
                // exist and carry the same feedback id, or another issue would be marked as read.
                if (!self || index >= self->_issues.size() || self->_issues[index].feedbackId != id)
                    return;
                // Takes this issue's replies off the shared count: 5 unread with 2 here leaves 3,
                // and the result stops at 0. It must run before replyCount is cleared on the next
                // line, since it needs the old value.
                FeedbackUtils::unreadCount = std::max(0, FeedbackUtils::unreadCount - self->_issues[index].replyCount);
                self->setState([self, index] { self->_issues[index].replyCount = 0; });
            },
            [](int, const QString &message) { toast(message, -1); });
    }
    setState();
}

void FeedbackPage::scrollToEnd()
{
    // A redraw creates a new message area whose scroll range is known after its layout, so the
    // jump waits a little. With the page as context, the timer does nothing once the page is
    // deleted.
    QTimer::singleShot(kScrollDelayMs, this, [this] {
        // Tested when the timer fires, since the user may have gone back to the form by then.
        if (_messageScroll && _messageScroll->isVisible())
            _messageScroll->verticalScrollBar()->setValue(_messageScroll->verticalScrollBar()->maximum());
    });
}

// Fills _messages from the cache or the service. On a cache hit the caller has to redraw; on an
// answer from the service this method does it.
void FeedbackPage::loadMessages(qint64 feedbackId)
{
    _messages.clear();
    if (auto it = _cache.find(feedbackId); it != _cache.end()) {
        _messages = *it;
        scrollToEnd();
        return;
    }
    AdminFeedbackRequest::listAllMessage(
        feedbackId,
        [r = ref(), feedbackId](const QList<FeedbackReplyEntity> &list) {
            auto *self = static_cast<FeedbackPage *>(r.get());
            if (!self)
                return;
            // Stored under the id it was asked for, so choosing the issue again needs no second
            // request.
            self->_cache.insert(feedbackId, list);
            self->setState([self, list] { self->_messages = list; });
            self->scrollToEnd();
        },
        [](int, const QString &message) { toast(message, -1); });
}

// Removes image tags by splitting at their opening and dropping each piece up to the closing mark.
// For a, a tag, then b, the pieces are "a" and the tag's remainder with b; the first has no
// closing mark and stays, the second keeps "b", which gives "ab".
QString FeedbackPage::stripImageRuns(const QString &input)
{
    const QStringList pieces = input.split(QStringLiteral("<img"));
    QString out;
    for (const QString &piece : pieces) {
        const qsizetype end = piece.indexOf(QStringLiteral("/>"));
        // The 2 skips the closing mark's own two characters.
        out += end >= 0 ? piece.mid(end + 2) : piece;
    }
    return out;
}

void FeedbackPage::send()
{
    if (!_selected || !_issues[*_selected].feedbackId)
        return;
    const QString input = _input->toPlainText();
    // An empty box gets a hint, while input that consists of image tags alone ends quietly after
    // the stripping. The box is not cleared here but in sendMessage(), once the reply was
    // accepted, so a failed reply can be sent again.
    if (input.isEmpty()) {
        toast(trKey("toastMsgNotEmpty"), 0);
        return;
    }
    const QString content = stripImageRuns(input);
    if (content.isEmpty())
        return;
    sendMessage(*_issues[*_selected].feedbackId, content, 0);
}

void FeedbackPage::sendPicture(const QString &path)
{
    if (!_selected || !_issues[*_selected].feedbackId)
        return;
    // The id is copied now because another issue may be selected during the upload; the picture
    // still goes to the one it was chosen for.
    const qint64 id = *_issues[*_selected].feedbackId;
    const auto wait = LoadingWait::show(trKey("upPic"));
    const RequestGroup::Enter within(wait->requests());
    // One key serves twice: as the name to upload under and, afterwards, to form the address that
    // is sent as the message.
    const QString key = FileUtils::createImageRemoteFileName(path);
    UploadUtil::uploadFile(UploadFile{path, key},
                           [r = ref(), id, key, wait](int code, const QString &, const std::optional<QString> &message) {
                               // After a stop neither an error is shown nor a message sent, even
                               // if the upload itself got through.
                               if (wait->stopped())
                                   return;
                               // Ends the upload's wait before sendMessage() opens its own.
                               wait->end();
                               if (code != 0) {
                                   toast(trKey("failedToUploadFile") + message.value_or(QString()), -1);
                                   return;
                               }
                               if (auto *self = static_cast<FeedbackPage *>(r.get()))
                                   self->sendMessage(id, UploadUtil::getRemoteFileUrl(key), 1);
                           });
}

// Common end of send() and sendPicture(): type 0 carries text, type 1 a picture's address. On
// success the conversation is loaded again, so the new message appears as the service returns it.
void FeedbackPage::sendMessage(qint64 feedbackId, const QString &content, int type)
{
    const auto wait = LoadingWait::show(trKey("sending"));
    const RequestGroup::Enter within(wait->requests());
    AdminFeedbackRequest::replyMessage(
        feedbackId, content, type,
        [r = ref(), feedbackId, wait](const Json &) {
            wait->end();
            auto *self = static_cast<FeedbackPage *>(r.get());
            if (!self)
                return;
            self->_input->clear();
            // Must precede loadMessages(), which would otherwise find the old conversation in the
            // cache and leave out the message just sent.
            self->_cache.remove(feedbackId);
            self->loadMessages(feedbackId);
        },
        [wait](int, const QString &message) {
            // A stopped wait ends without an error toast, as the user broke it off.
            if (wait->stopped())
                return;
            wait->end();
            toast(message, -1);
        });
}
