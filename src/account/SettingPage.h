#pragma once

#include "model/Enums.h"
#include "ui/KState.h"

#include <QString>

#include <functional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

// The settings dialog's page: about, language, print mode, shortcut map, materials cache,
// backup and restore, version and update check, and the one-time vendor change. The
// vendor configuration's hide codes "1-1" to "1-5" hide or quieten rows.
class SettingPage : public KState {
    Q_OBJECT
public:
    explicit SettingPage(QWidget *parent = nullptr);
    ~SettingPage() override;

    // The backup and restore page (given the settings page as its context); the row is
    // offered once one is installed.
    using BackupsPageFactory = std::function<QWidget *(QWidget *context)>;
    static void setBackupsPageFactory(BackupsPageFactory factory);

    // The row actions, as their taps run them.
    void openAbout();
    void pickLanguage(const QString &code);
    void pickPrintMode(PrintMode mode);
    void openShortcutMap();
    void cleanCache();
    void openBackups();
    void checkVersion();
    void showChangeVendorDialog();
    void changeVendor(const QString &code);

    QString versionName() const { return _versionName; }
    bool updateChecked() const { return _updateChecked; }
    QLineEdit *invitationField() const { return _invitation; }

protected:
    void rebuild() override;

private:
    void setCache();
    QWidget *row(const QString &titleKey, QWidget *right, std::function<void()> onTap, const QString &name);
    QWidget *arrow();
    QComboBox *languageMenu();
    QComboBox *printModeMenu();

    QString _versionName;
    bool _updateChecked = false;
    bool _cleaning = false; // a clearing runs on its worker
    QLineEdit *_invitation;
    QWidget *_rows = nullptr;
    QVBoxLayout *_column;
};
