#pragma once

#include "storage/UserModel.h"
#include "ui/KState.h"

#include <QString>

class AccountPicture;
class CustomPopupMenuController;

// The signed-in user's block of the home settings column: avatar with the administrator
// badge, the display name with a triangle, and a menu with "change password" and
// "log out".
class MinePopMenu : public KState {
    Q_OBJECT
public:
    explicit MinePopMenu(QWidget *parent = nullptr);

    bool menuOpen() const { return _menuOpen; }
    CustomPopupMenuController *controller() const { return _controller; }

    // The name shown for a user: the nickname, else the user name; a mobile number with
    // its 4th to 7th digit masked, an e-mail address cut at the "@", at most 11 characters
    // and "..." beyond.
    static QString displayName(const UserModel &user);
    // "images/ic_admin_super.png", "images/ic_admin.png" or empty.
    static QString badgeFor(const std::optional<Role> &role);

    // The two entries, as the menu's buttons run them.
    void changePassword();
    void logOut();

protected:
    void rebuild() override;

private:
    QWidget *buildMenu();
    void buildBlock();

    bool _menuOpen = false;
    CustomPopupMenuController *_controller;
    QWidget *_content = nullptr;
    AccountPicture *_triangle = nullptr;
};
