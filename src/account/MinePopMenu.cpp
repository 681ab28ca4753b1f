/*
 * Shows the signed-in user's picture, badge and shortened name as the anchor of a pop-up menu for
 * changing the password and signing out. The block is built once, in the constructor, from
 * LoginManager's current user, and stays empty without one. The pop-up reports opening and closing
 * through menuOnChange, which stores the state with setState so that rebuild can turn the
 * triangle. Both menu entries close the menu through the shared controller before they act.
 */
#include "MinePopMenu.h"

#include "AccountForm.h"
#include "AccountIcons.h"
#include "ChangePasswordPage.h"
#include "LoginManager.h"
#include "Roles.h"

#include "model/I18n.h"
#include "model/Log.h"
#include "ui/CustomPopupMenu.h"
#include "ui/Dialogs.h"
#include "ui/SoftShadow.h"
#include "ui/ThemeModelColors.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kMenuWidth = 130;
constexpr int kNameLimit = 12;

QPushButton *menuEntry(const QString &key, const QColor &color, QWidget *parent)
{
    auto *b = new QPushButton(I18n::tr(key), parent);
    b->setObjectName(key);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 14px; border: none; background: white; }"
                                    "QPushButton:hover { background: #F2F2F2; }")
                         .arg(color.name()));
    return b;
}
} // namespace

// The controller is created in the initialiser list because buildBlock hands it to the anchor.
MinePopMenu::MinePopMenu(QWidget *parent) : KState(parent), _controller(new CustomPopupMenuController(this))
{
    setObjectName(QStringLiteral("minePopMenu"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildBlock();
}

QString MinePopMenu::displayName(const UserModel &user)
{
    // An empty nickname counts as none. The masking below applies to whichever name was chosen, so
    // a nickname that is itself a mobile number or an e-mail address is shortened too.
    QString name = user.nickname && !user.nickname->isEmpty() ? *user.nickname : user.username.value_or(QString());
    const QString trimmed = name.trimmed();
    if (AccountPatterns::isMobile(trimmed))
        name = trimmed.left(3) + QStringLiteral("****") + trimmed.mid(7);
    else if (AccountPatterns::isEmail(trimmed))
        name = trimmed.left(trimmed.indexOf(QLatin1Char('@')));
    // 11 characters pass unchanged, while 12 become the first 11 plus three dots. An 11-digit
    // mobile number still has 11 characters after masking (3 + 4 + 4), so it is never cut.
    return name.size() < kNameLimit ? name : name.left(kNameLimit - 1) + QStringLiteral("...");
}

QString MinePopMenu::badgeFor(const std::optional<Role> &role)
{
    if (!role)
        return {};
    if (Roles::isSuperAdmin(*role))
        return QStringLiteral("images/ic_admin_super.png");
    if (Roles::isVendorAdmin(*role) || Roles::isChildAdmin(*role))
        return QStringLiteral("images/ic_admin.png");
    return {};
}

// The column makes a new block whenever the user changes, so only the triangle follows the
// menu here; the anchor itself must outlive its own open-state callback.
void MinePopMenu::rebuild()
{
    // There is no triangle when buildBlock returned early.
    if (_triangle)
        _triangle->setRotated(_menuOpen);
}

void MinePopMenu::buildBlock()
{
    const auto &user = LoginManager::currentUser();
    // The user name is required even when a nickname exists; without it the widget stays empty.
    if (!user || !user->username) {
        kLog(QStringLiteral("Please login"));
        return;
    }
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *avatarArea = new QWidget(block);
    // The 52 px avatar at x = 16 leaves 16 px on its right as well, so it sits centred in the 84
    // px area. The 32 px badge at the left edge overlaps it by 16 px and lies on top because it is
    // created later.
    avatarArea->setFixedSize(84, 52);
    auto *avatar = new AccountPicture(QStringLiteral("ic_person"), QSize(52, 52), ThemeModelColors::primary_blue_black,
                                      avatarArea);
    avatar->move(16, 0);
    if (const QString badge = badgeFor(user->role); !badge.isEmpty()) {
        auto *mark = new AccountPicture(badge, QSize(32, 32), Qt::white, avatarArea);
        mark->setObjectName(QStringLiteral("badge"));
        mark->move(0, 0);
    }
    column->addWidget(avatarArea, 0, Qt::AlignHCenter);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    auto *name = new QLabel(displayName(*user), block);
    name->setObjectName(QStringLiteral("displayName"));
    // Plain text makes a name that contains markup appear literally.
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; color: #1A1A1A; }"));
    nameRow->addStretch(1);
    nameRow->addWidget(name);
    _triangle =
        new AccountPicture(QStringLiteral("ic_triangle_bottom"), QSize(12, 12), QColor(0x66, 0x66, 0x66), block);
    nameRow->addWidget(_triangle);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    CustomPopupMenu::Options options;
    options.showArrow = false;
    QPointer<MinePopMenu> self(this);
    options.menuOnChange = [self](bool shown) {
        // The comparison avoids a rebuild when the pop-up reports a state already stored.
        if (self && self->_menuOpen != shown)
            self->setState([self, shown] { self->_menuOpen = shown; });
    };
    // The menu is passed as a builder, so its texts are translated when the pop-up asks for it,
    // not when the block is made.
    auto *anchor = new CustomPopupMenu(block, _controller, [this] { return buildMenu(); }, 12, options, this);
    anchor->setCursor(Qt::PointingHandCursor);
    _content = anchor;
    layout()->addWidget(anchor);
}

QWidget *MinePopMenu::buildMenu()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("mineMenu"));
    card->setFixedWidth(kMenuWidth);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#mineMenu { background: white; border-radius: 4px; }"));
    SoftShadow::under(card, SoftShadow::Look{6, QPoint(0, 2), QColor(0, 0, 0, 60), 4});
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    QPushButton *change = menuEntry(QStringLiteral("changePassword"), QColor(0x1A, 0x1A, 0x1A), card);
    QPushButton *out = menuEntry(QStringLiteral("userButton"), QColor(0xF5, 0x6C, 0x6C), card);
    QPointer<MinePopMenu> self(this);
    // The card is the connection's context, so the connection ends with the card; the QPointer
    // covers the opposite case, in which this widget goes first.
    connect(change, &QPushButton::clicked, card, [self] {
        if (self)
            self->changePassword();
    });
    connect(out, &QPushButton::clicked, card, [self] {
        if (self)
            self->logOut();
    });
    column->addWidget(change);
    column->addWidget(out);
    return card;
}

void MinePopMenu::changePassword()
{
    _controller->hideMenu();
    showPageDialog(this, I18n::tr(QStringLiteral("changePassword")), new ChangePasswordPage);
}

// The menu is closed first because logout emits changed, upon which the column replaces this
// block. Nothing after the logout call should touch this object.
void MinePopMenu::logOut()
{
    _controller->hideMenu();
    if (LoginManager *manager = loginManagerOf(this))
        manager->logout();
}
