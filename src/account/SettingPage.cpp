#include "SettingPage.h"

#include "AboutPage.h"
#include "AccountIcons.h"

#include "appservices/AppMethodChannel.h"
#include "appservices/Application.h"
#include "appservices/LangUtil.h"
#include "appservices/ShortcutMapPage.h"
#include "appservices/VendorModel.h"
#include "cloud/AppRequest.h"
#include "cloud/VendorRequest.h"
#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/FontManager.h"
#include "storage/ListGroupEntity.h"
#include "storage/SpUtils.h"
#include "ui/Dialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 50;
constexpr QRgb kLightBarrier = 0x1F000000; // black at 12 %
constexpr int kLanguageSettleMs = 100;

SettingPage::BackupsPageFactory &backupsFactory()
{
    static SettingPage::BackupsPageFactory factory;
    return factory;
}

QString trKey(const char *key) { return I18n::tr(QString::fromLatin1(key)); }

// A white rounded bar; the whole bar is the button when it has an action.
class SettingRow : public QWidget {
public:
    SettingRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_StyledBackground);
        setFixedHeight(kRowHeight);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (_onTap && rect().contains(e->position().toPoint()))
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

SecondaryPageDialogOptions lightBarrier()
{
    SecondaryPageDialogOptions options;
    options.barrierColor = QColor::fromRgba(kLightBarrier);
    return options;
}

const std::vector<std::pair<QString, PrintMode>> &printModes()
{
    static const std::vector<std::pair<QString, PrintMode>> modes = {
        {QStringLiteral("standardMode"), PrintMode::Picture}, {QStringLiteral("compatibilityMode"), PrintMode::PDF}};
    return modes;
}

} // namespace

SettingPage::SettingPage(QWidget *parent) : KState(parent), _invitation(new QLineEdit(this))
{
    setObjectName(QStringLiteral("settingPage"));
    setMinimumSize(520, 480);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#settingPage { background: #F5F6F8; }"));
    _invitation->hide();
    _invitation->setObjectName(QStringLiteral("invitationCode"));
    _invitation->setPlaceholderText(trKey("dialogChangeVendorBar"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(20, 20, 20, 20);
    _versionName = Application::getVersion();
    setState();
    setCache();
}

SettingPage::~SettingPage() = default;

void SettingPage::setBackupsPageFactory(BackupsPageFactory factory) { backupsFactory() = std::move(factory); }

void SettingPage::setCache()
{
    // The walk may take a while on a large cache: the row shows the last size until it ends,
    // and then only its text changes, so that nothing the user is touching is rebuilt.
    FileUtils::getCacheSize(this, [this] {
        if (auto *size = findChild<QLabel *>(QStringLiteral("cacheSize")))
            size->setText(FileUtils::cacheSizeText);
    });
}

QWidget *SettingPage::arrow()
{
    return new AccountPicture(QStringLiteral("ic_arrow_right"), QSize(16, 16), QColor(0x99, 0x99, 0x99));
}

QWidget *SettingPage::row(const QString &titleKey, QWidget *right, std::function<void()> onTap, const QString &name)
{
    auto *bar = new SettingRow(std::move(onTap), nullptr);
    bar->setObjectName(name);
    bar->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 6px; }").arg(name));
    auto *line = new QHBoxLayout(bar);
    line->setContentsMargins(16, 0, 16, 0);
    auto *title = new QLabel(I18n::tr(titleKey), bar);
    title->setStyleSheet(QStringLiteral("QLabel { font-size: 15px; color: #1A1A1A; background: transparent; }"));
    line->addWidget(title);
    line->addStretch(1);
    if (right) {
        right->setParent(bar);
        line->addWidget(right);
    }
    return bar;
}

QComboBox *SettingPage::languageMenu()
{
    auto *menu = new QComboBox;
    menu->setObjectName(QStringLiteral("languageMenu"));
    menu->setMinimumWidth(160);
    const auto &options = LangUtil::languageOptions();
    int selected = 0;
    for (int i = 0; i < int(options.size()); ++i) {
        const QString code = options[std::size_t(i)].value;
        menu->addItem(code == QLatin1String("system") ? trKey("languageSwitchSystem") : options[std::size_t(i)].key, code);
        if (code == LangUtil::currentLang && selected == 0)
            selected = i;
    }
    menu->setCurrentIndex(selected);
    QPointer<SettingPage> self(this);
    connect(menu, &QComboBox::activated, this, [self, menu](int index) {
        if (self)
            self->pickLanguage(menu->itemData(index).toString());
    });
    return menu;
}

QComboBox *SettingPage::printModeMenu()
{
    auto *menu = new QComboBox;
    menu->setObjectName(QStringLiteral("printModeMenu"));
    menu->setMinimumWidth(160);
    int selected = 0;
    for (int i = 0; i < int(printModes().size()); ++i) {
        const auto &[key, mode] = printModes()[std::size_t(i)];
        // The vector output is still marked as a trial.
        menu->addItem(I18n::tr(key) + (mode == PrintMode::PDF ? QStringLiteral("  Beta") : QString()), int(mode));
        if (mode == GlobalConfig::globalPrintMode)
            selected = i;
    }
    menu->setCurrentIndex(selected);
    QPointer<SettingPage> self(this);
    connect(menu, &QComboBox::activated, this, [self](int index) {
        if (self)
            self->pickPrintMode(printModes()[std::size_t(index)].second);
    });
    return menu;
}

void SettingPage::rebuild()
{
    // The rows go later: a row's own tap or menu may be what asked for this rebuild.
    if (_rows) {
        _column->removeWidget(_rows);
        _rows->hide();
        _rows->deleteLater();
    }
    const VendorPConfig &config = Application::configuration;
    _rows = new QWidget(this);
    auto *rows = new QVBoxLayout(_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    if (!config.isHidden(HideCode::about))
        rows->addWidget(row(QStringLiteral("mineInfoAbout"), arrow(), [this] { openAbout(); }, QStringLiteral("aboutRow")));
    if (!config.isHidden(HideCode::language))
        rows->addWidget(row(QStringLiteral("mineInfoLanguageSwitch"), languageMenu(), {}, QStringLiteral("languageRow")));
    rows->addWidget(row(QStringLiteral("printMode"), printModeMenu(), {}, QStringLiteral("printModeRow")));
    if (!config.isHidden(HideCode::shortcutMap))
        rows->addWidget(row(QStringLiteral("shortcutMap"), arrow(), [this] { openShortcutMap(); },
                            QStringLiteral("shortcutRow")));
    if (!config.isHidden(HideCode::clearCache)) {
        auto *right = new QWidget;
        auto *line = new QHBoxLayout(right);
        line->setContentsMargins(0, 0, 0, 0);
        auto *size = new QLabel(FileUtils::cacheSizeText, right);
        size->setObjectName(QStringLiteral("cacheSize"));
        size->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 14px; background: transparent; }"));
        line->addWidget(size);
        line->addWidget(new AccountPicture(QStringLiteral("ic_clean"), QSize(18, 18), QColor(0x66, 0x66, 0x66), right));
        rows->addWidget(row(QStringLiteral("mineInfoClear"), right, [this] { cleanCache(); }, QStringLiteral("cacheRow")));
    }
    if (backupsFactory())
        rows->addWidget(row(QStringLiteral("backupAndRestore"), arrow(), [this] { openBackups(); },
                            QStringLiteral("backupRow")));
    {
        const bool quiet = config.isHidden(HideCode::updateCheck);
        auto *right = new QWidget;
        auto *line = new QHBoxLayout(right);
        line->setContentsMargins(0, 0, 0, 0);
        auto *version = new QLabel(_versionName, right);
        version->setObjectName(QStringLiteral("versionName"));
        version->setStyleSheet(QStringLiteral("QLabel { color: #666666; font-size: 14px; background: transparent; }"));
        line->addWidget(version);
        if (!quiet)
            line->addWidget(
                new AccountPicture(QStringLiteral("ic_refresh"), QSize(18, 18), QColor(0x66, 0x66, 0x66), right));
        rows->addWidget(row(quiet ? QStringLiteral("currentVersion") : QStringLiteral("updateVersionCode"), right,
                            quiet ? std::function<void()>() : [this] { checkVersion(); }, QStringLiteral("versionRow")));
    }
    if (Application::showChangeVendor)
        rows->addWidget(row(QStringLiteral("minChangeVendor"), arrow(), [this] { showChangeVendorDialog(); },
                            QStringLiteral("vendorRow")));
    rows->addStretch(1);
    _column->addWidget(_rows);
}

void SettingPage::openAbout()
{
    showSecondaryPageDialog(this, trKey("mineInfoAbout"), new AboutPage(_versionName), lightBarrier());
}

void SettingPage::pickLanguage(const QString &code)
{
    if (code == LangUtil::currentLang)
        return;
    LangUtil::setLanguage(code);
    // Category names are translated by the service.
    CloudCaches::dropGroupLists();
    QTimer::singleShot(kLanguageSettleMs, this, [this] {
        setState();
        setPageDialogTitle(this, trKey("mineInfoSet"));
        EventBusExt::getDefault().fire(ChangeLanguageEvent{});
        toast(trKey("changeLanguageSucceed"), 1);
    });
}

void SettingPage::pickPrintMode(PrintMode mode)
{
    if (mode == GlobalConfig::globalPrintMode)
        return;
    setState([mode] { GlobalConfig::globalPrintMode = mode; });
    SpUtils::saveGlobalPrintMode(mode);
    FontManager::instance().handlePrintModeChanged(mode);
    EventBusExt::getDefault().fire(SwitchPrintModeEvent{});
}

void SettingPage::openShortcutMap()
{
    ShortcutMapPage::showDialog(this);
}

void SettingPage::cleanCache()
{
    if (_cleaning)
        return;
    _cleaning = true;
    FileUtils::cleanCache(this, [this](const Status &cleaned) {
        _cleaning = false;
        if (cleaned) {
            toast(trKey("mineInfoClearSuccess"), 1);
        } else {
            kLog(cleaned.error());
            toast(I18n::tr(QStringLiteral("mineInfoClearFail"), {cleaned.error()}), -1);
        }
        // What is left, whatever happened.
        setCache();
    });
}

void SettingPage::openBackups()
{
    if (!backupsFactory())
        return;
    SecondaryPageDialogOptions options = lightBarrier();
    options.maxHeight = std::min<qreal>(window()->height() - 40, 350);
    showSecondaryPageDialog(this, trKey("backupAndRestore"), backupsFactory()(this), options);
}

void SettingPage::checkVersion()
{
    _updateChecked = true;
    AppMethodChannel::upgrade(false);
}

void SettingPage::showChangeVendorDialog()
{
    auto *content = new QWidget;
    auto *line = new QVBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    // The typed code lives with the page, so it is still there when the dialog opens again.
    auto *field = new QLineEdit(content);
    field->setObjectName(QStringLiteral("invitationField"));
    field->setMinimumWidth(320);
    field->setPlaceholderText(trKey("dialogChangeVendorBar"));
    field->setText(_invitation->text());
    connect(field, &QLineEdit::textChanged, _invitation, &QLineEdit::setText);
    line->addWidget(field);
    QPointer<QWidget> holder(content);
    QPointer<SettingPage> self(this);
    AlertDialogOptions options;
    options.autoPopAfterClickButton = false;
    options.leftButtonCallBack = [holder] {
        if (holder)
            closeDialogOf(holder);
    };
    options.rightButtonCallBack = [self, field, holder] {
        if (!self || !holder || field->text().isEmpty())
            return;
        self->changeVendor(field->text());
    };
    showAlertDialog(this, trKey("minChangeVendor"), content, options);
}

void SettingPage::changeVendor(const QString &code)
{
    QPointer<SettingPage> self(this);
    VendorRequest::changeVendor(
        code,
        [self, code](const Json &data) {
            Result<VendorModel> model = VendorModel::fromJson(data);
            if (!model) {
                toast(model.error(), -1);
                return;
            }
            const std::optional<QString> previous = Application::configuration.vendorId;
            const std::optional<QString> vendorId = model->vendorId;
            Application::configuration.vendorId = vendorId;
            AppRequest::getPConfig(
                [self, vendorId](const Json &config) {
                    if (config.is_null()) {
                        VendorPConfig empty;
                        empty.vendorId = vendorId;
                        Application::configuration = empty;
                    } else {
                        Result<VendorPConfig> read = VendorPConfig::fromJson(config);
                        if (!read) {
                            toast(read.error(), -1);
                            return;
                        }
                        Application::configuration = *read;
                    }
                    Application::configLoaded = true;
                    EventBusExt::getDefault().fire(ConfigChangeEvent{});
                    SpUtils::saveMineConfig(fromStd(Application::configuration.toJson().dump()));
                    if (SpUtils::getVendor() != true)
                        SpUtils::saveVendor();
                    Application::showChangeVendor = false;
                    SpUtils::saveShowChangeVendor();
                    toast(trKey("changeVendorSucceed"), 1);
                    if (!self)
                        return;
                    self->setState();
                    for (DialogLayer *layer : DialogLayer::openDialogs(self->window()))
                        if (layer->kind() == DialogLayer::Kind::alert)
                            layer->close();
                },
                [previous, code](int, const QString &message) {
                    Application::configuration.vendorId = previous;
                    toast(trKey("changeVendorFail"), -1);
                    kLog(QStringLiteral("请求本地配置失败 ") + code + QLatin1Char(' ') + message);
                });
        },
        [code](int, const QString &message) {
            toast(message, -1);
            kLog(QStringLiteral("切换服务商信息失败 ") + code + QLatin1Char(' ') + message);
        });
}
