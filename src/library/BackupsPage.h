#pragma once

#include "library/BackupsFile.h"

#include "ui/Dialogs.h"

#include "storage/BackupInfo.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BackupCard;

// The backup and restore page: two cards, each starting one flow of the backup archive.
// The settings page opens it with BackupsPage::showDialog(view), view being any widget of
// the settings dialog; after a restore the page's "check" closes both dialogs.
class BackupsPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDialogHeight = 350;
    static constexpr int kLowWindowHeight = 390;
    static constexpr int kMinimumOverlayMs = 3100;
    static constexpr int kResultToastSeconds = 30;

    // Opens the page in a secondary page dialog titled "backupAndRestore".
    static DialogCompletion showDialog(QWidget *settingsView);
    // The dialog's height for a window of that height.
    static int dialogHeight(int windowHeight);

    explicit BackupsPage(QWidget *settingsView = nullptr, QWidget *parent = nullptr);

    // The proposed archive name: the translated "backups", yyMMddHHmmss and ".vmbak".
    static QString proposedName(const QDateTime &localNow);
    // How long the loading overlay stays after work that began at startMs ended at endMs.
    static int overlayCloseDelayMs(qint64 startMs, qint64 endMs);

    // The choosers the flows use; tests put their own in (none: the system dialogs).
    using SavePathPicker = std::function<std::optional<QString>(const QString &proposedName)>;
    using OpenFilePicker = std::function<std::optional<QString>()>;
    using UpgradeCheck = std::function<void()>;
    static void setSavePathPicker(SavePathPicker picker);
    static void setOpenFilePicker(OpenFilePicker picker);
    static void setUpgradeCheck(UpgradeCheck check);

    void startBackup();
    void startRestore();

    BackupCard *backupCard() const { return _backupCard; }
    BackupCard *restoreCard() const { return _restoreCard; }
    bool backupHovered() const;
    bool restoreHovered() const;

signals:
    // A flow has ended (its overlay is gone and its toast shown, or nothing was done).
    void flowFinished();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void restoreChosen(const QString &path);
    void restoreRead(const BackupInfo &info, const BackupsFile::Staged &staged);
    // The question before an import; every answer but an import drops the staged files.
    void showHint(const BackupsFile::Staged &staged, const QString &message, const QString &md5, bool save = false);
    void importEntries(const BackupsFile::Staged &staged, const QString &md5);
    void importDone(qint64 stored, qint64 leftOut, const QString &reason = {});
    void fail(const QString &message);
    // Closes the overlay no earlier than kMinimumOverlayMs after startMs, then runs then.
    void closeOverlayAfterMinimum(qint64 startMs, std::function<void()> then);

    QPointer<QWidget> _settingsView;
    BackupCard *_backupCard = nullptr;
    BackupCard *_restoreCard = nullptr;
};

// One card of the page: a picture, a title and a description, with a highlighted border
// while the pointer is over it; a click starts its flow.
class BackupCard : public QWidget {
    Q_OBJECT

public:
    BackupCard(const QString &picture, const QString &titleKey, const QString &descriptionKey, QWidget *parent);

    bool hovered() const { return _hovered; }
    void retranslate();
    QString titleText() const;

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString _titleKey;
    QString _descriptionKey;
    class QLabel *_title;
    class QLabel *_description;
    bool _hovered = false;
};
