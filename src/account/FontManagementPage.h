#pragma once

#include "ui/KState.h"

class QTabBar;
class QVBoxLayout;

// The fonts page: the application's fonts and the fonts the user imported, with import
// (file dialog or drop) and delete of imported fonts. The start tab comes with the
// dialog's route argument (0 application fonts, 1 user fonts).
class FontManagementPage : public KState {
    Q_OBJECT
public:
    explicit FontManagementPage(int startTab = 0, QWidget *parent = nullptr);

    int selectedTab() const { return _selected; }
    void selectTab(int index);
    void openAddFont();
    // Asks first; "confirm" deletes the font's file and entry and fires DeleteUserFontEvent.
    void askDeleteFont(int userFontIndex);
    void deleteUserFont(int userFontIndex);
    void showFontDisclaimer();

protected:
    void onFirstInit() override;
    void rebuild() override;

private:
    QWidget *appFontsView();
    QWidget *userFontsView();

    int _selected;
    QTabBar *_tabs;
    QWidget *_list = nullptr;
    QVBoxLayout *_column;
};
