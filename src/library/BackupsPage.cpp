/*
 * Shows a page with two cards, one starting a backup and the other a restore, and leaves the work
 * on the archive to BackupsFile. A backup goes from the chosen path to createTemplateFileList and
 * ends in a toast that offers to open the archive's folder. A restore has two stages: the archive
 * is first read into a staged run, then restoreRead decides from its description whether to store
 * it at once or to ask first. Callbacks hold the page through a QPointer, since it can be closed
 * while the work runs, and take the loading overlay down even when it is gone. A flow reports its
 * end through flowFinished, after a cancel or a failure as well as after a success.
 */
#include "BackupsPage.h"

#include "library/BackupsFile.h"

#include "appservices/AppMethodChannel.h"
#include "appservices/Application.h"
#include "appservices/GlobalRouters.h"
#include "appservices/TemplateFontUtils.h"

#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/TimeUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/Assets.h"
#include "ui/FileDialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Work that took at least this long has shown its overlay long enough; only the short
// kAfterSlowWorkMs is then added.
constexpr int kSlowWorkMs = 3000;
constexpr int kAfterSlowWorkMs = 100;
constexpr int kCardRadius = 10;
constexpr int kPictureSide = 64;
constexpr int kPageMargin = 24;
constexpr int kCardGap = 20;
constexpr QRgb kCardBorder = 0xFFE5E6EB;
constexpr QRgb kCardFill = 0xFFFFFFFF;
constexpr QRgb kTitleColor = 0xFF1A1A1A;
constexpr QRgb kDescriptionColor = 0xFF8A8F99;
const QString kExtension = QStringLiteral("vmbak");
// The local time in the proposed archive name.
const QString kNameTimeFormat = QStringLiteral("yyMMddHHmmss");

// The replaceable picker, held in a function-local static so that it is built on first use and
// shared by all pages. It stays empty until setSavePathPicker assigns through the returned
// reference; while it is empty, chooseSavePath opens the file dialog.
BackupsPage::SavePathPicker &savePathPicker()
{
    static BackupsPage::SavePathPicker picker;
    return picker;
}

BackupsPage::OpenFilePicker &openFilePicker()
{
    static BackupsPage::OpenFilePicker picker;
    return picker;
}

// Stands in for AppMethodChannel::upgrade in showHint once it has been set.
BackupsPage::UpgradeCheck &upgradeCheck()
{
    static BackupsPage::UpgradeCheck check;
    return check;
}

// Yields the path to write to, ending in the archive extension, or nullopt when nothing was
// chosen. A replaced picker's answer goes through the same steps as the dialog's: "a.zip" becomes
// "a.zip.vmbak".
std::optional<QString> chooseSavePath(const QString &proposed)
{
    std::optional<QString> path = savePathPicker() ? savePathPicker()(proposed)
                                                   : FileUtils::pickFileSavePath(proposed, {kExtension},
                                                                                 FileUtils::FileType::custom);
    // A name typed without the extension would be refused by the restore later.
    if (path && !path->isEmpty() && !path->endsWith(QLatin1Char('.') + kExtension))
        *path += QLatin1Char('.') + kExtension;
    // An empty path counts as a cancel, so callers need to test only for nullopt.
    if (path && path->isEmpty())
        return std::nullopt;
    return path;
}

// Yields the archive to restore, or nullopt when nothing was picked. The file dialog filters by
// extension on Windows alone; elsewhere any file can be picked, and one that is no backup is left
// for the reading to refuse.
std::optional<QString> chooseArchive()
{
    if (openFilePicker())
        return openFilePicker()();
#ifdef Q_OS_WIN
    const QStringList extensions{kExtension};
    const auto type = FileUtils::FileType::custom;
#else
    const QStringList extensions;
    const auto type = FileUtils::FileType::any;
#endif
    const auto picked = FileUtils::pickFiles(type, false, extensions, I18n::tr(QStringLiteral("restore")));
    if (!picked || picked->files.isEmpty())
        return std::nullopt;
    return picked->files.first().path;
}

void setLabelStyle(QLabel *label, int pixelSize, QRgb colour, bool bold)
{
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Translated texts differ in length, so a long one wraps within the card instead of widening
    // it.
    label->setWordWrap(true);
}

} // namespace

// ---- the card ----

BackupCard::BackupCard(const QString &picture, const QString &titleKey, const QString &descriptionKey,
                       QWidget *parent)
    : QWidget(parent), _titleKey(titleKey), _descriptionKey(descriptionKey)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 24, 16, 20);
    column->setSpacing(10);
    auto *image = new QLabel(this);
    image->setPixmap(assetPixmap(picture).scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio,
                                                  Qt::SmoothTransformation));
    image->setAlignment(Qt::AlignCenter);
    image->setFixedHeight(kPictureSide);
    column->addWidget(image);
    _title = new QLabel(this);
    setLabelStyle(_title, 16, kTitleColor, true);
    column->addWidget(_title);
    _description = new QLabel(this);
    setLabelStyle(_description, 13, kDescriptionColor, false);
    // The stretch gives the description all spare height, which keeps picture and title at the top
    // and level across the two cards.
    column->addWidget(_description, 1);
    // Needs both labels to exist, so it comes last.
    retranslate();
}

// The card keeps the keys and not the texts, so the labels can be filled again after a change of
// language.
void BackupCard::retranslate()
{
    _title->setText(titleText());
    _description->setText(I18n::tr(_descriptionKey));
}

QString BackupCard::titleText() const { return I18n::tr(_titleKey); }

void BackupCard::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void BackupCard::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// A click counts on release and only inside the card: pressing, dragging off and letting go there
// does nothing.
void BackupCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}

void BackupCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = _hovered ? 2 : 1;
    // A stroke is centred on its path, so the box shrinks by half the pen width on each side, 0.5
    // for the plain border and 1 for the hovered one. Without this the outer half of the line
    // would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QPainterPath path;
    path.addRoundedRect(box, kCardRadius, kCardRadius);
    p.fillPath(path, QColor::fromRgba(kCardFill));
    p.setPen(QPen(_hovered ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kCardBorder), pen));
    p.drawPath(path);
}

// ---- the page ----

DialogCompletion BackupsPage::showDialog(QWidget *settingsView)
{
    auto *page = new BackupsPage(settingsView);
    SecondaryPageDialogOptions options;
    options.maxHeight = dialogHeight(GlobalConfig::windowSize().height());
    return showSecondaryPageDialog(settingsView, I18n::tr(QStringLiteral("backupAndRestore")), page, options);
}

// A low window gets a dialog 40 pixels shorter than itself; from kLowWindowHeight upwards the
// height is fixed.
int BackupsPage::dialogHeight(int windowHeight)
{
    return windowHeight < kLowWindowHeight ? windowHeight - 40 : kDialogHeight;
}

BackupsPage::BackupsPage(QWidget *settingsView, QWidget *parent) : QWidget(parent), _settingsView(settingsView)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    row->setSpacing(kCardGap);
    _backupCard = new BackupCard(QStringLiteral("images/ic_backup.png"), QStringLiteral("backups"),
                                 QStringLiteral("backupsMsg"), this);
    _restoreCard = new BackupCard(QStringLiteral("images/ic_recovery.png"), QStringLiteral("restore"),
                                  QStringLiteral("restoreMsg"), this);
    row->addWidget(_backupCard, 1);
    // Equal stretch factors make both cards share the width evenly, whatever their texts.
    row->addWidget(_restoreCard, 1);
    connect(_backupCard, &BackupCard::clicked, this, &BackupsPage::startBackup);
    connect(_restoreCard, &BackupCard::clicked, this, &BackupsPage::startRestore);
}

// The time makes successive proposals differ: one made at 14:07:09 ends in "140709.vmbak".
QString BackupsPage::proposedName(const QDateTime &localNow)
{
    return I18n::tr(QStringLiteral("backups")) + localNow.toString(kNameTimeFormat)
        + QLatin1Char('.') + kExtension;
}

// How much longer the overlay stays once the work is done. Quick work is filled up to
// kMinimumOverlayMs in total, so the overlay does not just flash; work from 1000 to 5000 took 4000
// ms and gets only 100 more.
int BackupsPage::overlayCloseDelayMs(qint64 startMs, qint64 endMs)
{
    // The system clock can be set back during the work; a negative span counts as 0 and gives the
    // full minimum instead of a longer wait.
    const qint64 took = qMax<qint64>(0, endMs - startMs);
    return took >= kSlowWorkMs ? kAfterSlowWorkMs : int(kMinimumOverlayMs - took);
}

void BackupsPage::setSavePathPicker(SavePathPicker picker) { savePathPicker() = std::move(picker); }
void BackupsPage::setOpenFilePicker(OpenFilePicker picker) { openFilePicker() = std::move(picker); }
void BackupsPage::setUpgradeCheck(UpgradeCheck check) { upgradeCheck() = std::move(check); }

bool BackupsPage::backupHovered() const { return _backupCard->hovered(); }
bool BackupsPage::restoreHovered() const { return _restoreCard->hovered(); }

void BackupsPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void BackupsPage::retranslate()
{
    _backupCard->retranslate();
    _restoreCard->retranslate();
}

// Ends a flow on an error. The overlay goes at once, without the minimum time that a success waits
// for.
void BackupsPage::fail(const QString &message)
{
    hideLoading();
    toast(message, -1);
    emit flowFinished();
}

// Hides the overlay once the delay counted from startMs has passed and only then runs the
// follow-up, so that a result toast does not appear while the overlay is still up.
void BackupsPage::closeOverlayAfterMinimum(qint64 startMs, std::function<void()> then)
{
    const int delay = overlayCloseDelayMs(startMs, TimeUtils::currentTimeMillis());
    // A coarse timer of seconds may fire a few per cent early; the minimum is a minimum.
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [then = std::move(then)] {
        hideLoading();
        then();
    });
}

void BackupsPage::startBackup()
{
    showLoading(I18n::tr(QStringLiteral("processing")));
    const std::optional<QString> path = chooseSavePath(proposedName(QDateTime::currentDateTime()));
    if (!path) {
        hideLoading();
        emit flowFinished();
        return;
    }
    showLoading(I18n::tr(QStringLiteral("msgSaving")));
    // Taken after the file dialog has closed, so the time spent choosing a path does not count as
    // work.
    const qint64 start = TimeUtils::currentTimeMillis();
    QPointer<BackupsPage> self(this);
    (void)BackupsFile::createTemplateFileList(
        *path,
        [self](const QString &message) {
            if (self)
                self->fail(message);
            else
                hideLoading();
        },
        [self, start](const QString &archive, qint64 unreadable) {
            if (!self) {
                hideLoading();
                return;
            }
            self->closeOverlayAfterMinimum(start, [self, archive, unreadable] {
                QString message = I18n::tr(QStringLiteral("saveSucceed")) + QLatin1Char(':') + archive;
                // The backup succeeded even though some rows could not be read; with 3 of them, a
                // second line in the toast gives that number.
                if (unreadable > 0)
                    message += QLatin1Char('\n')
                        + I18n::tr(QStringLiteral("backupsUnreadableMsg"), {QString::number(unreadable)});
                toastWithAction(
                    self, message,
                    I18n::tr(QStringLiteral("check")), [archive] { TemplateUtils::OpenFileDir(archive); },
                    kResultToastSeconds);
                emit self->flowFinished();
            });
        });
}

void BackupsPage::startRestore()
{
    const std::optional<QString> path = chooseArchive();
    if (!path) {
        emit flowFinished();
        return;
    }
    // A folder or a path that no longer exists is turned away here, before the overlay is shown,
    // so there is none to hide.
    if (!QFileInfo(*path).isFile()) {
        if (isVisible())
            toast(I18n::tr(QStringLiteral("selectFileWarning")), -1);
        emit flowFinished();
        return;
    }
    restoreChosen(*path);
}

void BackupsPage::restoreChosen(const QString &path)
{
    showLoading(I18n::tr(QStringLiteral("restoreFileMsg")));
    QPointer<BackupsPage> self(this);
    (void)BackupsFile::decompressingFiles(
        path,
        [self](const QString &message) {
            if (self)
                self->fail(message);
            else
                hideLoading();
        },
        [self](const BackupInfo &info, const BackupsFile::Staged &staged) {
            // With the page gone no copy of the staged restore is kept here, and its folder goes
            // with the last copy.
            if (self)
                self->restoreRead(info, staged);
            else
                hideLoading();
        });
}

// Chooses what follows a successful read. A digest already in the list means these entries were
// stored before, so a second import needs a confirmation. Otherwise format versions up to 1 are
// stored straight away, while version 2, for example, leads to the upgrade hint. An empty digest
// skips the lookup and is judged by version alone.
void BackupsPage::restoreRead(const BackupInfo &info, const BackupsFile::Staged &staged)
{
    if (!info.md5.isEmpty() && Application::backupsMd5List.contains(info.md5))
        showHint(staged, I18n::tr(QStringLiteral("restoreError1Msg")), info.md5, true);
    else if (info.bakVersion <= 1)
        importEntries(staged, info.md5);
    else
        showHint(staged, I18n::tr(QStringLiteral("restoreError2Msg")), info.md5, false);
}

// Asks before going on. With save set, the right button imports the staged entries; without it,
// the button starts the upgrade check and the entries are dropped. The callbacks hold copies of
// staged, which keep its folder in place until an answer comes.
void BackupsPage::showHint(const BackupsFile::Staged &staged, const QString &message, const QString &md5, bool save)
{
    // The overlay is still up from the reading and has to make way for the question.
    hideLoading();
    QPointer<BackupsPage> self(this);
    AlertDialogOptions options;
    options.leftButtonText = I18n::tr(QStringLiteral("cancel"));
    options.rightButtonText = I18n::tr(QStringLiteral("buttonSure"));
    options.leftButtonCallBack = [self, staged] {
        staged.drop();
        if (self)
            emit self->flowFinished();
    };
    // Gives the same result as cancelling: the run's folder is removed and the flow ends.
    options.titleCallBack = options.leftButtonCallBack;
    options.rightButtonCallBack = [self, staged, md5, save] {
        if (save && self) {
            // importEntries does not show an overlay itself but relies on one being up, and
            // showHint has hidden the earlier one.
            showLoading(I18n::tr(QStringLiteral("restoreFileMsg")));
            self->importEntries(staged, md5);
            return;
        }
        // Reached when an upgrade is needed or the page is gone; in both cases the entries will
        // not be stored.
        staged.drop();
        if (!self)
            return;
        if (upgradeCheck())
            upgradeCheck()();
        else
            (void)AppMethodChannel::upgrade();
        emit self->flowFinished();
    };
    (void)showAlertDialog(this, I18n::tr(QStringLiteral("titleHint")), message, options);
}

// Stores the staged entries and hands the counts to importDone. The continuation is bound to qApp
// and not to the page, so it also runs after the page has closed and can still hide the overlay.
void BackupsPage::importEntries(const BackupsFile::Staged &staged, const QString &md5)
{
    const qint64 start = TimeUtils::currentTimeMillis();
    QPointer<BackupsPage> self(this);
    (void)BackupsFile::saveDB(staged, md5).then(qApp, [self, start](const BackupsFile::Restored &restored) {
        if (!self) {
            hideLoading();
            return;
        }
        self->closeOverlayAfterMinimum(
            start, [self, restored] { self->importDone(restored.stored, restored.leftOut,
                                           restored.refused ? TemplateDbHelper::reasonFor(*restored.refused) : QString());
            });
    });
}

// Reports the outcome. With 5 entries stored and 2 left out, the success message gets a second
// line naming the 2; with none stored, the reason is added to the failure message, and it is empty
// unless the library refused the entries.
void BackupsPage::importDone(qint64 stored, qint64 leftOut, const QString &reason)
{
    if (stored == 0) {
        // Nothing was added (every entry lacked a picture, or the library refused them).
        toast(I18n::withReason(I18n::tr(QStringLiteral("restoreNothingMsg")), reason), -1);
        emit flowFinished();
        return;
    }
    // A hidden page shows no success toast, but the flow still ends below.
    if (isVisible()) {
        QPointer<BackupsPage> self(this);
        QPointer<QWidget> settings = _settingsView;
        QString message = I18n::tr(QStringLiteral("importSuccess"));
        if (leftOut > 0)
            message += QLatin1Char('\n') + I18n::tr(QStringLiteral("restoreLeftOutMsg"), {QString::number(leftOut)});
        toastWithAction(
            this, message, I18n::tr(QStringLiteral("check")),
            [self, settings] {
                // The button can be pressed after the page or the settings view has closed, so
                // each is tested just before its dialog is closed. The refresh does not depend on
                // either.
                EventBusExt::getDefault().fire(HomePageRefreshEvent(Routes::list));
                if (self)
                    closeDialogOf(self);
                if (settings)
                    closeDialogOf(settings);
            },
            kResultToastSeconds);
    }
    emit flowFinished();
}
