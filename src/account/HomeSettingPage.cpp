/*
 * Builds a fixed-width side column: a white block with the user and two buttons above a scrolling
 * list of banners. Nothing in it is updated in place; rebuild() replaces both parts from the
 * current configuration, login state, language and unread count. Login, logout, language and
 * configuration events lead there, as do a change of the login manager and the closing of the
 * feedback dialog. The small widgets at the top paint themselves and turn a mouse release into an
 * action, an event or an opened link.
 */
#include "HomeSettingPage.h"

#include "AccountForm.h"
#include "AccountIcons.h"
#include "FeedbackPage.h"
#include "FeedbackUtils.h"
#include "LoginManager.h"
#include "MinePopMenu.h"
#include "SettingPage.h"

#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "appservices/LaunchLink.h"
#include "model/I18n.h"
#include "model/PictureReader.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBlockGap = 72;
constexpr int kBottomGap = 30;
constexpr int kBannerGap = 24;

// A tinted picture, with the count badge of the kit, and its caption below; the whole is the
// button.
class ColumnButton : public QWidget {
public:
    // key serves twice, as the object name and as the translation key of the caption.
    ColumnButton(const QString &picture, const QString &key, int count, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _key(key), _onTap(std::move(onTap))
    {
        setObjectName(key);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(100, 78);
        _image = new SerialNumberImage(picture, 20, 14, 40, count, 40, this);
        // picture is captured by value, because the drawer is called on later paints, long after
        // the constructor's argument is gone.
        _image->setPictureDrawer([picture](QPainter &p, const QRectF &area, const QColor &tint) {
            AccountIcons::paint(p, area, picture, tint);
        });
        // Mouse events pass through to the button, whose release handler tests the position in its
        // own coordinates.
        _image->setAttribute(Qt::WA_TransparentForMouseEvents);
        // (100 - 40) / 2 = 30, so the picture spans x 30 to 70 and y 8 to 48, clear of the caption
        // that starts at 54.
        _image->setGeometry((width() - 40) / 2, 8, 40, 40);
    }
    int count() const { return _image->count(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QFont f = p.font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(QRectF(0, 54, width(), 22), Qt::AlignCenter, I18n::tr(_key));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. The test lets a user cancel by dragging off before letting go.
        if (rect().contains(e->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QString _key;
    SerialNumberImage *_image = nullptr;
    std::function<void()> _onTap;
};

// The sign-in prompt of a signed-out user.
class LoginPrompt : public QWidget {
public:
    explicit LoginPrompt(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("loginPrompt"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(120, 84);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        AccountIcons::paint(p, QRectF((width() - 52) / 2.0, 0, 52, 52), QStringLiteral("ic_person"),
                            ThemeModelColors::primary_blue_black);
        QFont f = p.font();
        f.setPixelSize(16);
        p.setFont(f);
        p.setPen(QColor(0x1A, 0x1A, 0x1A));
        p.drawText(QRectF(0, 60, width(), 24), Qt::AlignCenter, I18n::tr(QStringLiteral("homeLoginHint")));
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Only announces the wish to sign in; showing the login is left to whoever listens.
        if (rect().contains(e->position().toPoint()))
            EventBusExt::getDefault().fire(ShowLoginEvent{});
    }
};

// One banner: its picture at the column's width with rounded corners.
class BannerView : public QWidget {
public:
    // Prefers the local file. If there is none, or it can't be decoded, _local stays null and the
    // web picture is used; just one of the two is ever shown.
    BannerView(const NavImageEntity &banner, QWidget *parent) : QWidget(parent), _banner(banner)
    {
        if (_banner.localFile)
            if (const Result<QImage> picture = PictureReader::decode(*_banner.localFile))
                _local = QPixmap::fromImage(*picture);
        if (_local.isNull()) {
            _web = new CacheWebImage(_banner.image, CacheWebImage::Fit::cover, -1, this);
            _web->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (_banner.link)
            setCursor(Qt::PointingHandCursor);
        // A local picture keeps its proportions at the column's width, where 40 is the left and
        // right margin of 20 each: one of 600 x 300 gets half of kWidth - 40 as its height. The
        // outer max keeps a very flat picture at least one pixel high. The size of a web picture
        // isn't known yet, so it gets 150.
        setFixedHeight(_local.isNull() ? 150 : std::max(1, int(_local.height() * 1.0 * (HomeSettingPage::kWidth - 40) /
                                                                std::max(1, _local.width()))));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // No layout manages the web picture, so it must follow the banner's size here.
        if (_web)
            _web->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override
    {
        // The web picture is a child widget and draws itself.
        if (_local.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        p.drawPixmap(rect(), _local);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // The link is optional and is read only after this check; a banner without one ignores
        // clicks.
        if (_banner.link && rect().contains(e->position().toPoint()))
            LaunchLink::launcher(this, *_banner.link);
    }

private:
    NavImageEntity _banner;
    QPixmap _local;
    CacheWebImage *_web = nullptr;
};

} // namespace

HomeSettingPage::HomeSettingPage(QWidget *parent) : KState(parent)
{
    setObjectName(QStringLiteral("homeSettingPage"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#homeSettingPage { background: #F5F6F8; }"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, kBottomGap);
    _column->setSpacing(0);
    // Listens to the base event and picks out four kinds by dynamic_cast, so one subscription
    // covers them and their subclasses. Other edit events cause no rebuild.
    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [r = ref()](const EditEvent &e) {
        if (dynamic_cast<const ConfigChangeEvent *>(&e) || dynamic_cast<const LoginSucceedEvent *>(&e) ||
            dynamic_cast<const LogoutSucceedEvent *>(&e) || dynamic_cast<const ChangeLanguageEvent *>(&e))
            r.setState();
    });
    if (LoginManager *manager = loginManagerOf(this))
        // Later, so that a pop-up entry that signed out has finished before the block goes.
        connect(manager, &LoginManager::changed, this, [r = ref()] {
            QTimer::singleShot(0, [r] { r.setState(); });
        });
    // Fills the column already at construction. In a constructor the virtual call reaches this
    // class's own version, and _column must exist by then.
    rebuild();
}

HomeSettingPage::~HomeSettingPage() { _eventBus.cancel(); }

// Puts the list into a temporary configuration so that bannersFor() decides, the same selection
// bannerList() uses.
std::vector<NavImageEntity> HomeSettingPage::filterEnabledNavImages(const std::vector<NavImageEntity> &list,
                                                                    const QString &langCode)
{
    if (list.empty())
        return list;
    VendorPConfig holder;
    holder.banner = list;
    return holder.bannersFor(langCode);
}

// Asks for the unread count once the page is up. The callback may come after the page is gone, in
// which case r.get() gives null. The flag is set even for a count of 0, so a page shows the
// message once at most.
void HomeSettingPage::onFirstInit()
{
    FeedbackUtils::getUnreadMessageCount([r = ref()] {
        auto *self = static_cast<HomeSettingPage *>(r.get());
        if (!self || self->_unreadToastShown)
            return;
        self->_unreadToastShown = true;
        if (FeedbackUtils::unreadCount > 0)
            toast(I18n::tr(QStringLiteral("feedbackNewMsg")), 0);
    });
}

void HomeSettingPage::rebuild()
{
    // Both pointers are null on the first run. Later the old widgets are hidden now and deleted
    // afterwards, because the rebuild may have been started from inside one of them.
    for (QWidget *old : {_block, _banners})
        if (old) {
            old->hide();
            old->deleteLater();
        }
    // Deleting a layout item doesn't delete its widget, which is dealt with above. Without this
    // loop the spacers would stay, and each rebuild would add another 72 pixels of gap.
    while (QLayoutItem *item = _column->takeAt(0))
        delete item;
    _block = userBlock();
    _banners = bannerList();
    _column->addWidget(_block);
    _column->addSpacing(kBlockGap);
    _column->addWidget(_banners, 1);
}

QWidget *HomeSettingPage::userBlock()
{
    const VendorPConfig &config = Application::configuration;
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("userBlock"));
    block->setAttribute(Qt::WA_StyledBackground);
    block->setStyleSheet(QStringLiteral("#userBlock { background: white; border-radius: 8px; }"));
    // Without login there is no person or prompt in the block, so it is lower.
    block->setFixedHeight(config.disableLogin ? kBlockHeightWithoutLogin : kBlockHeight);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 20, 0, 16);
    column->setSpacing(8);
    if (!config.disableLogin) {
        // The casts give both branches one type, which the conditional operator needs.
        QWidget *person = LoginManager::currentUser() ? static_cast<QWidget *>(new MinePopMenu(block))
                                                      : static_cast<QWidget *>(new LoginPrompt(block));
        column->addWidget(person, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(new ColumnButton(QStringLiteral("ic_setting"), QStringLiteral("mineInfoSet"), 0,
                                        [this] { openSettings(); }, block));
    // The stretches around the buttons share the free width: two buttons stand evenly spaced, and
    // a single one is centred when feedback is hidden.
    if (!config.isHidden(HideCode::feedback)) {
        buttons->addStretch(1);
        // unreadCount is static and may still hold the number of a user who has since signed out,
        // so it counts only while the login check passes.
        const int count = Application::checkUserLogin() ? FeedbackUtils::unreadCount : 0;
        buttons->addWidget(new ColumnButton(QStringLiteral("ic_feedback"), QStringLiteral("mineInfoSuggestion"), count,
                                            [this] { openFeedback(); }, block));
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    return block;
}

QWidget *HomeSettingPage::bannerList()
{
    // Chosen for the current language on each rebuild, which is why a language change has to
    // rebuild the page.
    const std::vector<NavImageEntity> shown =
        Application::configuration.bannersFor(LangUtil::getCurrentLanguageCode());
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("banners"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the scroll area and the list inside it, so the page's grey shows between the banners.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBannerGap);
    for (const NavImageEntity &banner : shown)
        column->addWidget(new BannerView(banner, list));
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

void HomeSettingPage::openSettings()
{
    showPageDialog(this, I18n::tr(QStringLiteral("mineInfoSet")), new SettingPage);
}

void HomeSettingPage::openFeedback()
{
    // The button stays visible to a signed-out user, so the check is made here and answered with a
    // hint to sign in.
    if (!Application::checkUserLogin()) {
        toast(I18n::tr(QStringLiteral("toastLoginFirst")), -1);
        return;
    }
    DialogCompletion done = showPageDialog(this, I18n::tr(QStringLiteral("mineInfoSuggestion")), new FeedbackPage);
    // Rebuilds once the dialog is done, so the badge is made anew from unreadCount; no new request
    // is sent for it.
    auto after = done.then(qApp, whileAlive(this, [r = ref()](const QVariant &) { r.setState(); }));
    Q_UNUSED(after);
}
