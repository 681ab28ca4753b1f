#include "PrintPage.h"

#include "PdfFonts.h"
#include "PrintEnvironment.h"
#include "PrintFontCheck.h"
#include "PrintPreview.h"

#include "canvas/CanvasServices.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "panels/CustomHiddenWidget.h"
#include "panels/Glyphs.h"
#include "storage/FontManager.h"
#include "storage/SpUtils.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/KitText.h"
#include "ui/TextIcon.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

bool gAdvancedExpanded = true;
bool gUseSystemPrintDialog = false;

constexpr QRgb kTextColor = 0xFF1A1A1A;
constexpr QRgb kGreyText = 0xFF8C8C8C;
constexpr QRgb kBorderGrey = 0xFFD5D5D5;
constexpr QRgb kBannerOrange = 0xFFFF8A00;
constexpr QRgb kBannerFill = 0xFFFFF4E5;
constexpr int kFieldWidth = 50;
constexpr int kFieldHeight = 35;
constexpr int kRangeDividerWidth = 100;
constexpr int kPickerWidth = 80;
constexpr int kPickerHeight = 32;
constexpr int kCopiesWidth = 280;
constexpr int kPrinterBoxMax = 280;
constexpr int kPrintButtonHeight = 45;
constexpr int kCellGap = 40;
constexpr int kGroupGap = 20;
constexpr int kItemLeftSpace = 20;
constexpr int kModeCellWidth = 260;

int intOr1(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 1;
}

QLabel *label(const QString &text, qreal size, QRgb color = kTextColor, bool bold = false, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(int(size));
    f.setBold(bold);
    l->setFont(f);
    setKitTextColor(l, QColor::fromRgba(color));
    return l;
}

// A borderless text button in the primary colour, underlined under the pointer.
class TextLinkButton : public QPushButton {
public:
    TextLinkButton(const QString &text, int pixelSize, std::function<void()> onTap, QWidget *parent = nullptr)
        : QPushButton(text, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        const QColor c = ThemeModelColors::primary_blue_black;
        setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-size: %2px;"
                                     " padding: 4px 6px; }"
                                     " QPushButton:hover { text-decoration: underline; }")
                          .arg(c.name())
                          .arg(pixelSize));
        connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
            if (onTap)
                onTap();
        });
    }
};

// The 16 px refresh mark beside the printer heading.
class RefreshButton : public QAbstractButton {
public:
    explicit RefreshButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(24, 24);
        setToolTip(I18n::tr(QStringLiteral("reloadingPrinters")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 20));
            p.drawEllipse(rect());
        }
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        QPen pen(QColor::fromRgba(0xFF555555), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(box, 60 * 16, 290 * 16);
        // The arrow head at the arc's open end.
        const QPointF tip(box.center().x() + box.width() / 2 * 0.5, box.top() + box.height() * 0.07);
        QPainterPath head;
        head.moveTo(tip + QPointF(-3.2, -2.2));
        head.lineTo(tip + QPointF(1.2, 0.2));
        head.lineTo(tip + QPointF(-2.2, 3.4));
        p.drawPath(head);
    }
    void enterEvent(QEnterEvent *e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// A 1 px line across the space between the range fields.
class RangeDivider : public QWidget {
public:
    explicit RangeDivider(QWidget *parent) : QWidget(parent) { setFixedSize(kRangeDividerWidth, kFieldHeight); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(QPen(QColor::fromRgba(0xFFB0B0B0), 1));
        const int y = height() / 2;
        p.drawLine(QPoint(16, y), QPoint(width() - 16, y));
    }
};

QLineEdit *rangeField(QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setFixedSize(kFieldWidth, kFieldHeight);
    f->setAlignment(Qt::AlignCenter);
    f->setValidator(new QIntValidator(0, 9999999, f));
    const QColor primary = ThemeModelColors::primary_blue_black;
    f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #%1; border-radius: 4px; font-size: 15px;"
                                    " color: #1a1a1a; background: white; }"
                                    " QLineEdit:focus { border: 1px solid %2; }")
                         .arg(kBorderGrey & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                         .arg(primary.name()));
    return f;
}

// The closed face of the dialog's lists: a thin grey border with 4 px corners.
QWidget *choiceFace(QWidget *child, int width, int height)
{
    DropDownFaceOptions o;
    o.width = width;
    o.height = height;
    o.childAlign = Qt::AlignLeft | Qt::AlignVCenter;
    o.decoration = BoxDecoration{Qt::white, QColor::fromRgba(kBorderGrey), 1, 4};
    return buildDropDownCustomButton(child, o);
}

QWidget *itemText(const QString &text, bool beta = false, int leftSpace = kItemLeftSpace)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(leftSpace, 0, 6, 0);
    row->setSpacing(6);
    auto *l = label(text, 14);
    l->setTextFormat(Qt::PlainText);
    row->addWidget(l);
    if (beta) {
        auto *tag = label(QStringLiteral("Beta"), 12, 0xFFFF8A00);
        QFont f = tag->font();
        f.setItalic(true);
        tag->setFont(f);
        row->addWidget(tag);
    }
    row->addStretch(1);
    return w;
}

// Swaps the widget held in a one-widget layout; the old one goes once the event that
// replaced it has finished (it may be the list that reported the choice).
void replaceIn(QHBoxLayout *slot, QWidget *widget)
{
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (widget)
        slot->addWidget(widget);
}

QWidget *hbox(QWidget *parent, std::initializer_list<QWidget *> widgets, int spacing = 0)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *x : widgets)
        l->addWidget(x);
    l->addStretch(1);
    return w;
}

} // namespace

bool PrintPage::advancedExpanded() { return gAdvancedExpanded; }
void PrintPage::setAdvancedExpanded(bool expanded) { gAdvancedExpanded = expanded; }
bool PrintPage::useSystemPrintDialog() { return gUseSystemPrintDialog; }
void PrintPage::setUseSystemPrintDialog(bool use) { gUseSystemPrintDialog = use; }

PrintPage::PrintPage(const PrintSettingArgument &argument, QWidget *parent)
    : KState(parent), _tempSet(argument.templateSet), _argumentPage(std::max(1, argument.page)),
      _pdfPrinter(PrinterList::pdfPrinter()), _printMode(GlobalConfig::globalPrintMode)
{
    Q_ASSERT(_tempSet);
    setObjectName(QStringLiteral("PrintPage"));
    _fromField = rangeField(this);
    _toField = rangeField(this);
    _fromField->hide();
    _toField->hide();
    _printModeSubscription = EventBusExt::getDefault().listen<SwitchPrintModeEvent>(
        this, [this](const SwitchPrintModeEvent &) { checkFonts(); });
    _run = std::make_unique<PrintRun>(this);
    connect(_run.get(), &PrintRun::finished, this, [this] { handleOnClose(); });
    // A run that did not go through leaves the task on the printer's copy; the dialog goes
    // on with the set's own numbers.
    auto restore = [this] {
        if (_task)
            _task->setTemplate(*_tempSet);
        setState();
    };
    connect(_run.get(), &PrintRun::failed, this, restore);
    connect(_run.get(), &PrintRun::cancelled, this, restore);
    connect(_run.get(), &PrintRun::serialStartChanged, this, [this](int next) {
        _snStartIndex = next;
        // A dialog left open (a section refused part way) offers the next labels.
        _fromField->setText(QString::number(next));
        _toField->setText(QString::number(next));
    });
}

PrintPage::~PrintPage()
{
    if (_run)
        _run->cancel();
    _run.reset();
    // Escape closes the page dialog without asking the page, so unsaved settings are put
    // back here too, whatever way the dialog went.
    if (!_setGone && _advancedSettingRecovery && _advancedSettingRecovery->checkSettingsChanges())
        _advancedSettingRecovery->discardChanges();
    storePreferences();
}

void PrintPage::dropSet()
{
    _setGone = true;
    if (_run)
        _run->forgetSet();
    _run.reset();
    _advancedSettingRecovery.reset();
    closeDialogOf(this);
}

Template &PrintPage::firstTemplate()
{
    if (!_tempSet->templates.empty())
        return _tempSet->templates.front();
    // The set belongs to the caller, who stores it: an empty one is not given a template
    // here. The page reads and writes a template of its own instead.
    if (!_scratchTemplate)
        _scratchTemplate = Template::create(_tempSet->id, _tempSet->width, _tempSet->height, _tempSet->tmCreate,
                                            _tempSet->tmUpdate);
    return *_scratchTemplate;
}

int PrintPage::columns() const
{
    return _tempSet->templates.empty() ? 1 : std::max(1, _tempSet->templates.front().colNum);
}

void PrintPage::onFirstInit()
{
    // Resolution: the stored entry, else the template's own; PDF prints at 8 dots per mm.
    const std::optional<QString> storedDpi = SpUtils::getValue(SpKeys::printDpi);
    if (!storedDpi) {
        _dotsPerMm = _tempSet->templates.empty() ? 8 : _tempSet->templates.front().dotsPerMm;
    } else if (const std::optional<DpiEntry> e = dpiEntryByLabel(*storedDpi)) {
        _dpiItem = *e;
        _dotsPerMm = e->dotsPerMm;
    }
    if (_printMode == PrintMode::PDF)
        _dotsPerMm = 8;
    refreshPrinters();
    const int storedRotation = SpUtils::Prefs::getInt(SpKeys::printRotation).value_or(SpKeys::kDefaultPrintRotation);
    _rotation = (storedRotation % 90 == 0 && storedRotation >= 0 && storedRotation < 360) ? storedRotation : 0;
    if (!_tempSet->templates.empty())
        _snStartIndex = _tempSet->templates.front().rememberSnStartIndex;
    setupTemplateSet();
    QTimer::singleShot(kPreviewFontCheckDelayMs, this, [this] { checkFonts(); });
    _rangeListeners = _task->pageCount > 1;
    buildLayout();
    rebuild();
}

void PrintPage::setupTemplateSet()
{
    _task = std::make_unique<PrintTask>(*_tempSet);
    Template &t = firstTemplate();
    const int colNum = std::max(1, _task->colNum);
    int start;
    int end;
    if (t.isSupportRememberSN() && t.rememberSn) {
        start = std::max(1, _snStartIndex);
        end = std::min(_task->pageCount, start + colNum - 1);
    } else {
        // A page past the set's pages (a count from an older save) starts the range at its end.
        start = std::clamp(_argumentPage, 1, std::max(1, _task->pageCount));
        end = std::min(_task->pageCount, start + colNum - 1);
        if (_task->supportRememberSN && !_task->hasExcel)
            end = std::max(end, start + 4);
    }
    end = std::max(end, start);
    _fromField->setText(QString::number(start));
    _toField->setText(QString::number(end));
    if (t.colNum > 1) {
        _rotation = 0;
        _task->copies = _task->pageCount <= 1 ? t.colNum : 1;
    }
    _advancedSettingRecovery = std::make_unique<PrintAdvancedSettingMonitor>(*_tempSet);
    ++_setupGeneration;
    if (_printMode == PrintMode::PDF)
        loadPdfFonts();
}

void PrintPage::loadPdfFonts()
{
    if (_pdfFontsLoaded)
        return;
    // The packaged and imported fonts are registered for the whole program at start; what
    // is left for a dialog is to say which of its set's families the page cannot embed.
    const QStringList missing = PdfFonts::familiesNotLoaded(*_tempSet);
    if (!missing.isEmpty())
        kLog(QStringLiteral("未加载的字体：") + missing.join(QStringLiteral(", ")));
    _pdfFontsLoaded = true;
}

void PrintPage::checkFonts()
{
    // A running job reads the set's templates; Print asks again before the next PDF job.
    if (!mounted() || _disposed || _setGone || (_run && _run->isRunning()))
        return;
    const KState::Ref self = ref();
    PrintFontCheck::checkAndReplaceUnsupportedFont2Default(
        this, *_tempSet, _printMode,
        [self] {
            if (!self.mounted())
                return;
            auto *page = static_cast<PrintPage *>(self.get());
            page->setupTemplateSet();
            self.setState();
        },
        _library);
}

// ---- building ----

void PrintPage::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 16, 24, 16);
    root->setSpacing(12);

    _banner = new QWidget(this);
    _banner->setObjectName(QStringLiteral("settingsBanner"));
    _banner->setAttribute(Qt::WA_StyledBackground, true);
    _banner->setStyleSheet(QStringLiteral("#settingsBanner { background: #%1; border-radius: 6px; }")
                               .arg(kBannerFill & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    auto *bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(14, 6, 8, 6);
    auto *bannerText = label(I18n::tr(QStringLiteral("labelSizeChangeInfo")), 14, kBannerOrange);
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    bannerRow->addWidget(new TextLinkButton(I18n::tr(QStringLiteral("save")), 14, [this] { saveSettingChanges(); }, _banner));
    root->addWidget(_banner);

    auto *content = new QHBoxLayout;
    content->setSpacing(20);
    root->addLayout(content, 1);

    auto *left = new QWidget(this);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(12);
    _scroll = new QScrollArea(left);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(buildSettingsPanel());
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
        " QScrollBar::handle:vertical { background: #c8c8c8; border-radius: 4px; min-height: 40px; }"
        " QScrollBar::handle:vertical:hover { background: #a8a8a8; }"
        " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    _scroll->widget()->setAutoFillBackground(false);
    leftColumn->addWidget(_scroll, 1);

    _printButton = new DialogTextButton(true, I18n::tr(QStringLiteral("print")), [this] { print(); }, left);
    _printButton->setFixedHeight(kPrintButtonHeight);
    _printButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    leftColumn->addWidget(_printButton);

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    _driverButton = new TextLinkButton(I18n::tr(QStringLiteral("driveDRNH")), 14, [] {
        const std::optional<QString> url = PrintDialogLinks::driverUrl ? PrintDialogLinks::driverUrl() : std::nullopt;
        const QUrl u(url.value_or(QString()));
        if (u.isValid() && !u.scheme().isEmpty())
            QDesktopServices::openUrl(u);
    }, left);
    _helpLink = new TextLinkButton(I18n::tr(QStringLiteral("printTextFuzzyTip")), 14, [] {
        if (!PrintDialogLinks::helpHost)
            return;
        QUrl u(PrintDialogLinks::helpHost() + QStringLiteral("/label/helpDoc/redirect"));
        const bool chinese = PrintDialogLinks::isChinese && PrintDialogLinks::isChinese();
        u.setQuery(QStringLiteral("id=fuzzy_text&lang=") + (chinese ? QStringLiteral("zh") : QStringLiteral("en")));
        QDesktopServices::openUrl(u);
    }, left);
    bottom->addWidget(_driverButton);
    bottom->addStretch(1);
    bottom->addWidget(_helpLink);
    leftColumn->addLayout(bottom);

    content->addWidget(left, 1);
    content->addWidget(buildInfoPanel(), 1);
}

QWidget *PrintPage::buildSettingsPanel()
{
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(2, 4, 12, 12);
    col->setSpacing(10);

    // Printer.
    auto *refresh = new RefreshButton(panel);
    connect(refresh, &QAbstractButton::clicked, this, [this] {
        refreshPrinters();
        showLoading(I18n::tr(QStringLiteral("reloadingPrinters")));
        // Hidden after a second, answered or not; the timer outlives a closed dialog so
        // the overlay never stays behind.
        QTimer::singleShot(kRefreshOverlayMs, qApp, [] { hideLoading(); });
    });
    _printerHeading = hbox(panel, {label(I18n::tr(QStringLiteral("printer")), 16, kTextColor, true), refresh}, 6);
    col->addWidget(_printerHeading);
    _printerRow = new QWidget(panel);
    auto *printerRow = new QHBoxLayout(_printerRow);
    printerRow->setContentsMargins(0, 0, 0, 0);
    printerRow->setSpacing(8);
    _printerSlot = new QHBoxLayout;
    _printerSlot->setContentsMargins(0, 0, 0, 0);
    printerRow->addLayout(_printerSlot);
    _noPrinterLabel = label(I18n::tr(QStringLiteral("noPrinter")), 14, kTextColor, true, _printerRow);
    printerRow->addWidget(_noPrinterLabel);
    auto *props = new TextLinkButton(I18n::tr(QStringLiteral("mineInfoSet")), 14, [this] { showWindowsPrinterProperties(); },
                                     _printerRow);
    props->setMinimumSize(75, 40);
    _propertiesButton = props;
    printerRow->addWidget(_propertiesButton);
    printerRow->addStretch(1);
    col->addWidget(_printerRow);
    col->addSpacing(8);

    // Range.
    _rangeGroup = new QWidget(panel);
    auto *rangeCol = new QVBoxLayout(_rangeGroup);
    rangeCol->setContentsMargins(0, 0, 0, 8);
    rangeCol->setSpacing(10);
    _rangeBounds = label(QString(), 14, kGreyText, false);
    rangeCol->addWidget(hbox(_rangeGroup, {label(I18n::tr(QStringLiteral("printScope")), 16, kTextColor, true), _rangeBounds,
                                           new TooltipWidget(I18n::tr(QStringLiteral("printScopeTip")))}));
    _fromField->show();
    _toField->show();
    rangeCol->addWidget(hbox(_rangeGroup, {_fromField, new RangeDivider(_rangeGroup), _toField}));
    for (QLineEdit *f : {_fromField, _toField})
        f->installEventFilter(this);
    connect(_fromField, &QLineEdit::returnPressed, this, [this] { _toField->setFocus(Qt::TabFocusReason); });
    connect(_toField, &QLineEdit::returnPressed, this, [this] { _toField->clearFocus(); });
    col->addWidget(_rangeGroup);

    // Remembered serial.
    _rememberBox = new CheckBocks(false, [this] { toggleRememberSn(); });
    auto *rememberText = label(I18n::tr(QStringLiteral("rememberSn")), 14);
    rememberText->setCursor(Qt::PointingHandCursor);
    rememberText->installEventFilter(this);
    rememberText->setObjectName(QStringLiteral("rememberText"));
    _rememberRow = hbox(panel, {_rememberBox, rememberText}, 8);
    _rememberRow->setContentsMargins(0, 0, 0, 8);
    col->addWidget(_rememberRow);

    // Copies.
    _copiesHeading = label(QString(), 16, kTextColor, true);
    col->addWidget(hbox(panel, {_copiesHeading, new TooltipWidget(I18n::tr(QStringLiteral("printNumTips")))}));
    DesktopNumberPicker::Options copies;
    copies.minValue = 1;
    copies.maxValue = kMaxCopies;
    copies.value = _task->copies;
    copies.width = kCopiesWidth;
    copies.height = kPickerHeight;
    copies.textStyle = KTextStyle(QColor::fromRgba(kTextColor), 16);
    copies.onChanged = [this](int v) { setCopies(v); };
    _copiesPicker = new DesktopNumberPicker(copies, panel);
    col->addWidget(hbox(panel, {_copiesPicker}));
    col->addSpacing(12);

    _advanced = new CustomHiddenWidget(I18n::tr(QStringLiteral("titlePrintAdvancedSet")), buildAdvancedSettingsView(),
                                       gAdvancedExpanded,
                                       [this](bool open) { setState([open] { gAdvancedExpanded = open; }); }, nullptr,
                                       CustomHiddenWidget::TitleStyle{16, QColor::fromRgba(kTextColor), true}, panel);
    col->addWidget(_advanced);
    col->addStretch(1);
    return panel;
}

QWidget *PrintPage::buildMenuItem(const QString &text, QWidget *control, int width, const QString &hintMessage,
                                  int hintWidth)
{
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *col = new QVBoxLayout(cell);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    head->addWidget(label(text, 14, 0xFF333333));
    if (!hintMessage.isEmpty()) {
        TooltipWidget::Options o;
        o.hintWidth = hintWidth;
        head->addWidget(new TooltipWidget(hintMessage, o));
    }
    head->addStretch(1);
    col->addLayout(head);
    auto *controlRow = new QHBoxLayout;
    controlRow->addWidget(control);
    controlRow->addStretch(1);
    col->addLayout(controlRow);
    return cell;
}

QWidget *PrintPage::buildAdvancedSettingsView()
{
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(kGroupGap);
    const int w = 160;

    auto slotWidget = [](QHBoxLayout *&slot) {
        auto *holder = new QWidget;
        slot = new QHBoxLayout(holder);
        slot->setContentsMargins(0, 0, 0, 0);
        return holder;
    };
    auto picker = [this](int min, int max, std::function<void(int)> onChanged) {
        DesktopNumberPicker::Options o;
        o.minValue = min;
        o.maxValue = max;
        o.width = kPickerWidth;
        o.height = kPickerHeight;
        o.textStyle = KTextStyle(QColor::fromRgba(kTextColor), 14);
        o.onChanged = std::move(onChanged);
        auto *p = new DesktopNumberPicker(o);
        _settingPickers.push_back(p);
        return p;
    };

    // Row 1: resolution and rotation.
    _dpiCell = buildMenuItem(QStringLiteral("DPI"), slotWidget(_dpiSlot), w, I18n::tr(QStringLiteral("dpiHint")));
    _dpiSpace = new QWidget;
    _dpiSpace->setFixedWidth(kCellGap);
    _rotationCell = buildMenuItem(I18n::tr(QStringLiteral("rotate")), slotWidget(_rotationSlot), w);
    auto *row1 = new QHBoxLayout;
    row1->setSpacing(0);
    row1->addWidget(_dpiCell);
    row1->addWidget(_dpiSpace);
    row1->addWidget(_rotationCell);
    row1->addStretch(1);
    col->addLayout(row1);

    // Rows 2 to 4: offsets, size, column spacing, in the order of the setting texts.
    auto *x = picker(-kMaxOffsetMm, kMaxOffsetMm, [this](int v) { setXOffset(v); });
    auto *y = picker(-kMaxOffsetMm, kMaxOffsetMm, [this](int v) { setYOffset(v); });
    auto *width = picker(kMinMm, kMaxMm, [this](int v) { setLabelWidth(v); });
    auto *height = picker(kMinMm, kMaxMm, [this](int v) { setLabelHeight(v); });
    auto *spacing = picker(0, kMaxColSpacingMm, [this](int v) { setColumnSpacing(v); });
    auto pair = [&](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->setSpacing(kCellGap);
        row->addWidget(a);
        if (b)
            row->addWidget(b);
        row->addStretch(1);
        col->addLayout(row);
    };
    pair(buildMenuItem(I18n::tr(QStringLiteral("xOffset")), x, w), buildMenuItem(I18n::tr(QStringLiteral("yOffset")), y, w));
    pair(buildMenuItem(I18n::tr(QStringLiteral("labelWidth")), width, w),
         buildMenuItem(I18n::tr(QStringLiteral("labelHeight")), height, w));
    _colSpacingCell = buildMenuItem(I18n::tr(QStringLiteral("columnSpacing")), spacing, w);
    pair(_colSpacingCell, nullptr);

    // Row 5: print mode.
    pair(buildMenuItem(I18n::tr(QStringLiteral("printMode")), slotWidget(_modeSlot), kModeCellWidth,
                       I18n::tr(QStringLiteral("printModeHint")), 260),
         nullptr);

    // Row 6: the system print dialog, offered on macOS.
    _systemDialogBox = new CheckBocks(gUseSystemPrintDialog, [this] {
        setState([] { gUseSystemPrintDialog = !gUseSystemPrintDialog; });
    });
    _systemDialogCell = hbox(body, {_systemDialogBox, label(I18n::tr(QStringLiteral("printUseSystemUI")), 14)}, 8);
    col->addWidget(_systemDialogCell);
    return body;
}

QWidget *PrintPage::buildInfoPanel()
{
    auto *panel = new QWidget(this);
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 4, 0, 0);
    col->setSpacing(8);
    _nameLabel = label(QString(), 16, kTextColor, true);
    _nameLabel->setTextFormat(Qt::PlainText);
    _nameLabel->setMinimumWidth(1);
    _nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    col->addWidget(_nameLabel);
    _sizeLabel = label(QString(), 14, 0xFF555555);
    col->addWidget(_sizeLabel);
    _preview = new PrintPreviewView(panel);
    col->addWidget(_preview, 1);

    auto *nav = new QHBoxLayout;
    _previousButton = new GlyphButton(Glyph::previous, QString(), QString(), panel, 22);
    _nextButton = new GlyphButton(Glyph::next, QString(), QString(), panel, 22);
    connect(_previousButton, &QAbstractButton::clicked, this, [this] { previousPreview(); });
    connect(_nextButton, &QAbstractButton::clicked, this, [this] { nextPreview(); });
    _counter = label(QString(), 15, 0xFF333333);
    _counter->setAlignment(Qt::AlignCenter);
    nav->addStretch(1);
    nav->addWidget(_previousButton);
    nav->addSpacing(16);
    nav->addWidget(_counter);
    nav->addSpacing(16);
    nav->addWidget(_nextButton);
    nav->addStretch(1);
    col->addLayout(nav);
    return panel;
}

// ---- rebuild ----

void PrintPage::rebuild()
{
    if (!_task || !_preview || _setGone)
        return;
    Template &first = firstTemplate();
    const int from = intOr1(_fromField->text());
    const int to = intOr1(_toField->text());
    _previewCount = PrintPreviewLogic::previewCount(from, to, _task->copies);
    _previewIndex = PrintPreviewLogic::clampIndex(_previewIndex, _previewCount);
    const int c = columns();

    _banner->setVisible(_advancedSettingRecovery && _advancedSettingRecovery->checkSettingsChanges());

    // Right half.
    const QString name = I18n::tr(QStringLiteral("templateName")) + QStringLiteral(": ") + _tempSet->name;
    _nameLabel->setText(_nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, std::max(40, _nameLabel->width())));
    _nameLabel->setToolTip(_tempSet->name);
    _sizeLabel->setText(I18n::tr(QStringLiteral("templateSize")) + QStringLiteral(": ") + QString::number(_tempSet->width / 8)
                        + QStringLiteral(" x ") + QString::number(_tempSet->height / 8) + QStringLiteral(" mm      ")
                        + I18n::tr(QStringLiteral("columnNum")) + QStringLiteral(": ") + QString::number(c));
    _counter->setText(counterText());
    _previousButton->setLooksEnabled(_previewIndex >= 1);
    _nextButton->setLooksEnabled(!PrintPreviewLogic::holdsLastLabel(_previewIndex, c, _previewCount));
    const int copies = _task->copies;
    const QString key = QStringList{QString::number(_setupGeneration), QString::number(_previewIndex),
                                    QString::number(from), QString::number(to), QString::number(copies),
                                    QString::number(c), QString::number(first.width), QString::number(first.height),
                                    QString::number(first.colMargin), QString::number(_rotation),
                                    QString::number(first.shapeType)}
                            .join(QLatin1Char(','));
    if (key != _previewKey) {
        _previewKey = key;
        // The preview refreshes a copy for each slot's row, so the caller's set stays as it was.
        Template shown = first;
        shown.width = _tempSet->width;
        shown.height = _tempSet->height;
        _preview->setRow(shown, PrintPreviewLogic::slotRows(_previewIndex, c, from, to, copies), first.colMargin, _rotation);
    }

    // Bottom row: links only where they lead somewhere.
    const std::optional<QString> driver = PrintDialogLinks::driverUrl ? PrintDialogLinks::driverUrl() : std::nullopt;
    _driverButton->setVisible(driver && !driver->isEmpty());
    _helpLink->setVisible(bool(PrintDialogLinks::helpHost) && !PrintDialogLinks::helpHost().isEmpty());

    // Left half.
    const bool system = gUseSystemPrintDialog;
    _printerHeading->setVisible(!system);
    _printerRow->setVisible(!system);
    rebuildPrinterSelector();
#ifdef Q_OS_WIN
    _propertiesButton->setVisible(!_printers.empty() && _selectedPrinter && _selectedPrinter->id != _pdfPrinter.id);
#else
    _propertiesButton->setVisible(false);
#endif
    _rangeGroup->setVisible(_task->supportRememberSN || _task->hasExcel);
    _rangeBounds->setText(QStringLiteral("  [1 - ") + QString::number(_task->pageCount) + QLatin1Char(']'));
    _rememberRow->setVisible(first.isSupportRememberSN());
    _rememberBox->setSelected(first.rememberSn);
    _copiesHeading->setText(I18n::tr(_task->supportRememberSN || _task->hasExcel ? QStringLiteral("copeTime")
                                                                                 : QStringLiteral("printNum")));
    _copiesPicker->rebuild(_task->copies);

    // Advanced section.
    _advanced->setExpanded(gAdvancedExpanded);
    for (const DpiEntry &e : printDpiList())
        if (e.dotsPerMm == _dotsPerMm) {
            _dpiItem = e;
            break;
        }
    const bool hideDpi = (_selectedPrinter && _selectedPrinter->id == _pdfPrinter.id) || _printMode == PrintMode::PDF;
    _dpiCell->setVisible(!hideDpi);
    _dpiSpace->setVisible(!hideDpi);
    _rotationCell->setVisible(first.colNum == 1);
    _colSpacingCell->setVisible(_task->colNum > 1);
#ifdef Q_OS_MACOS
    _systemDialogCell->setVisible(true);
#else
    _systemDialogCell->setVisible(false);
#endif
    _systemDialogBox->setSelected(gUseSystemPrintDialog);
    const int values[5] = {_task->leftOffset / 8, _task->topOffset / 8, _tempSet->width / 8, _tempSet->height / 8,
                           _task->colMargin / 8};
    for (int i = 0; i < 5; ++i)
        _settingPickers[size_t(i)]->rebuild(values[i]);
    rebuildChoices();
    update();
}

void PrintPage::rebuildPrinterSelector()
{
    QStringList names;
    for (const PrinterRecord &p : _printers)
        names << p.name;
    const QString shown = _selectedPrinter ? _selectedPrinter->name : (_printers.empty() ? QString() : _printers.front().name);
    const QString key = names.join(QChar(0x1F)) + QChar(0x1E) + shown;
    _noPrinterLabel->setVisible(_printers.empty());
    if (key == _printerKey && (_printerDropDown || _printers.empty()))
        return;
    _printerKey = key;
    _printerDropDown = nullptr;
    if (_printers.empty()) {
        replaceIn(_printerSlot, nullptr);
        return;
    }
    const int panelWidth = _scroll ? _scroll->viewport()->width() : 400;
#ifdef Q_OS_WIN
    const int boxWidth = std::min(panelWidth - 85, kPrinterBoxMax);
#else
    const int boxWidth = std::min(panelWidth - 10, kPrinterBoxMax);
#endif
    QList<DropDownEntry<QString>> items;
    for (const PrinterRecord &p : _printers)
        items.append({p.id, [name = p.name] { return itemText(name); }, true});
    std::optional<QString> current;
    for (const PrinterRecord &p : _printers)
        if (p.name == shown) {
            current = p.id;
            break;
        }
    auto *drop = buildDropDownButton<QString>(
        choiceFace(itemText(shown, false, 12), std::max(160, boxWidth), 34), std::max(160, boxWidth), items,
        [this](const QString &id) {
            for (const PrinterRecord &p : _printers)
                if (p.id == id) {
                    selectPrinter(p);
                    return;
                }
        },
        current);
    _printerDropDown = drop;
    replaceIn(_printerSlot, drop);
}

void PrintPage::rebuildChoices()
{
    const QString key = _dpiItem.label + QLatin1Char('|') + QString::number(_rotation) + QLatin1Char('|')
        + QString::number(int(_printMode));
    if (key == _choiceKey)
        return;
    _choiceKey = key;

    QList<DropDownEntry<QString>> dpis;
    for (const DpiEntry &e : printDpiList())
        dpis.append({e.label, [l = e.label] { return itemText(l); }, true});
    replaceIn(_dpiSlot, buildDropDownButton<QString>(
                            choiceFace(itemText(_dpiItem.label, false, 12), 100, kPickerHeight), 100, dpis,
                            [this](const QString &l) {
                                if (const std::optional<DpiEntry> e = dpiEntryByLabel(l))
                                    chooseDpi(*e);
                            },
                            _dpiItem.label));

    QList<DropDownEntry<int>> angles;
    for (int a : {0, 90, 180, 270})
        angles.append({a, [a] { return itemText(QString::number(a) + QChar(0x00B0)); }, true});
    replaceIn(_rotationSlot, buildDropDownButton<int>(
                                 choiceFace(itemText(QString::number(_rotation) + QChar(0x00B0), false, 12), 80, kPickerHeight),
                                 80, angles, [this](const int &a) { chooseRotation(a); }, _rotation));

    const QString picture = I18n::tr(QStringLiteral("standardMode"));
    const QString pdf = I18n::tr(QStringLiteral("compatibilityMode"));
    QList<DropDownEntry<int>> modes{
        {int(PrintMode::Picture), [picture] { return itemText(picture); }, true},
        {int(PrintMode::PDF), [pdf] { return itemText(pdf, true); }, true},
    };
    const bool isPdf = _printMode == PrintMode::PDF;
    replaceIn(_modeSlot, buildDropDownButton<int>(choiceFace(itemText(isPdf ? pdf : picture, isPdf, 12), 140, kPickerHeight),
                                                  140, modes, [this](const int &m) { changePrintMode(PrintMode(m)); },
                                                  int(_printMode)));
}

QString PrintPage::counterText() const
{
    return PrintPreviewLogic::counterText(_previewIndex, _previewCount, columns());
}

// ---- range fields ----

bool PrintPage::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && (field == _fromField || field == _toField)) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            const bool in = event->type() == QEvent::FocusIn;
            QTimer::singleShot(0, field, [field, in] {
                if (in)
                    field->selectAll();
                else
                    field->end(false);
            });
            if (!in && _rangeListeners)
                rangeFocusLeft(field == _fromField);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A click selects the whole text, so typing replaces it.
            field->selectAll();
        }
    } else if (watched->objectName() == QLatin1String("rememberText") && event->type() == QEvent::MouseButtonRelease) {
        toggleRememberSn();
        return true;
    }
    return KState::eventFilter(watched, event);
}

void PrintPage::rangeFocusLeft(bool fromField)
{
    int from = intOr1(_fromField->text());
    int to = intOr1(_toField->text());
    const int pageCount = _task->pageCount;
    if (fromField) {
        if (from < 1) {
            from = 1;
            _fromField->setText(QStringLiteral("1"));
        }
        if (from > pageCount) {
            from = pageCount;
            _fromField->setText(QString::number(pageCount));
        }
        _previewIndex = 0;
        if (to < from)
            _toField->setText(QString::number(from));
    } else {
        if (to > pageCount) {
            to = pageCount;
            _toField->setText(QString::number(pageCount));
        }
        // A "to" below the first page means the first page.
        if (to < 1) {
            to = 1;
            _toField->setText(QStringLiteral("1"));
        }
        if (to < from)
            _fromField->setText(QString::number(to));
        _previewIndex = 0;
    }
    setState();
}

// ---- actions ----

void PrintPage::previousPreview()
{
    setState([this] {
        --_previewIndex;
        if (_previewIndex < 0) {
            _previewIndex = 0;
            toast(I18n::tr(QStringLiteral("toastPreviewStartHint")));
        }
    });
}

void PrintPage::nextPreview()
{
    setState([this] {
        if (PrintPreviewLogic::holdsLastLabel(_previewIndex, columns(), _previewCount)) {
            toast(I18n::tr(QStringLiteral("toastPreviewEndHint")));
            return;
        }
        ++_previewIndex;
    });
}

void PrintPage::setCopies(int copies)
{
    setState([this, copies] {
        _task->copies = copies;
        _previewIndex = 0;
    });
}

void PrintPage::chooseDpi(const DpiEntry &entry)
{
    if (_printMode == PrintMode::PDF) {
        toast(QStringLiteral("PDF打印模式无需设置 DPI"));
        return;
    }
    if (_selectedPrinter && _selectedPrinter->id == _pdfPrinter.id) {
        toast(QStringLiteral("PDF Generator does not support DPI"), -1);
        return;
    }
    setState([this, entry] { _dotsPerMm = entry.dotsPerMm; });
}

void PrintPage::chooseRotation(int degrees)
{
    setState([this, degrees] { _rotation = degrees; });
}

void PrintPage::changePrintMode(PrintMode mode)
{
    if (mode == _printMode)
        return;
    setState([this, mode] {
        _printMode = mode;
        if (mode == PrintMode::PDF)
            _dotsPerMm = 8;
    });
    FontManager::instance().handlePrintModeChanged(mode);
    EventBusExt::getDefault().fire(SwitchPrintModeEvent{});
}

void PrintPage::setXOffset(int mm)
{
    setState([this, mm] {
        _task->leftOffset = mm * 8;
        firstTemplate().leftOffset = mm * 8;
    });
}

void PrintPage::setYOffset(int mm)
{
    setState([this, mm] {
        _task->topOffset = mm * 8;
        firstTemplate().topOffset = mm * 8;
    });
}

void PrintPage::setLabelWidth(int mm)
{
    if (mm < kMinMm || mm > kMaxMm) {
        toast(I18n::tr(QStringLiteral("toastTemplateWidth")) + QStringLiteral("1~300"));
        return;
    }
    setState([this, mm] {
        _tempSet->width = mm * 8;
        firstTemplate().width = mm * 8;
        _task->templ.width = mm * 8;
    });
}

void PrintPage::setLabelHeight(int mm)
{
    if (mm < kMinMm || mm > kMaxMm) {
        toast(I18n::tr(QStringLiteral("toastTemplateHeight")) + QStringLiteral("1~300"));
        return;
    }
    setState([this, mm] {
        _tempSet->height = mm * 8;
        firstTemplate().height = mm * 8;
        _task->templ.height = mm * 8;
    });
}

void PrintPage::setColumnSpacing(int mm)
{
    if (mm < 0 || mm > kMaxColSpacingMm)
        return;
    setState([this, mm] {
        _task->colMargin = mm * 8;
        firstTemplate().colMargin = mm * 8;
    });
}

void PrintPage::toggleRememberSn()
{
    setState([this] {
        Template &t = firstTemplate();
        t.rememberSn = !t.rememberSn;
        if (!t.rememberSn) {
            toast(I18n::tr(QStringLiteral("toastCloseSerialHint")));
            t.rememberSnStartIndex = 1;
        } else {
            toast(I18n::tr(QStringLiteral("toastOpenSerialHint")));
        }
    });
}

QFuture<bool> PrintPage::saveSettingChanges()
{
    kLog(QStringLiteral("save"));
    const KState::Ref self = ref();
    QFuture<bool> done = _advancedSettingRecovery->saveChanges(_library);
    // The banner goes as soon as the record holds the set's values.
    setState();
    return done.then(qApp, whileAlive(this, [self](bool stored) {
        kLog(QStringLiteral("afterSave"));
        if (self.mounted())
            self.setState();
        return stored;
    }));
}

void PrintPage::setLibrary(TemplateDbHelper *library)
{
    _library = library;
    _run->setLibrary(library);
}

void PrintPage::selectPrinter(const PrinterRecord &printer)
{
    setState([this, printer] { _selectedPrinter = printer; });
}

bool PrintPage::isPrinting() const { return _run && _run->isPrinting(); }

void PrintPage::refreshPrinters()
{
    const KState::Ref self = ref();
    QTimer::singleShot(0, this, [this, self] {
        const std::optional<std::vector<PrinterRecord>> answer = PrinterList::listPrinters();
        if (!answer)
            return; // the list stays as it was
        self.setState([this, &answer] {
            _printers = PrinterList::offered(*answer);
            bool removed = false;
            _selectedPrinter = PrinterList::reselect(_printers, _selectedPrinter,
                                                     SpUtils::getValue(SpKeys::lastPrinter).value_or(QString()), &removed);
            if (removed)
                kLog(QStringLiteral("之前选中的打印机已被移除"));
        });
    });
}

void PrintPage::showWindowsPrinterProperties()
{
    if (!_selectedPrinter) {
        toast(I18n::tr(QStringLiteral("noPrinter")), -1);
        return;
    }
    const bool shown = PrinterList::showPrinterProperties(_selectedPrinter->name);
    kLog(shown ? QStringLiteral("打开设置成功") : QStringLiteral("打开失败或用户取消修改设置"));
}

bool PrintPage::paramsValid()
{
    _task->rotation = _rotation;
    bool ok = false;
    int copies = _copiesPicker ? _copiesPicker->controller()->text().trimmed().toInt(&ok) : _task->copies;
    if (_copiesPicker && !ok)
        copies = 0;
    _task->copies = copies;
    if (copies <= 0) {
        toast(I18n::tr(QStringLiteral("printCountToast")));
        return false;
    }
    bool fromOk = false;
    bool toOk = false;
    const int from = _fromField->text().trimmed().toInt(&fromOk);
    const int to = _toField->text().trimmed().toInt(&toOk);
    if (fromOk && toOk && from >= 1 && to <= _task->pageCount && from <= to) {
        _task->startPage = from;
        _task->endPage = to;
        return true;
    }
    toast(I18n::tr(QStringLiteral("toastPrintScope")) + QStringLiteral("1~") + QString::number(_task->pageCount), -1);
    return false;
}

void PrintPage::print()
{
    if (_setGone || _run->isRunning())
        return;
    if (!_selectedPrinter) {
        toast(I18n::tr(QStringLiteral("selectPrinter")));
        return;
    }
    if (!paramsValid())
        return;
    // A PDF never goes out with fonts it cannot show: fonts the user would not have replaced
    // (the alert cancelled) are asked about again, and nothing prints meanwhile.
    if (_printMode == PrintMode::PDF && PrintEnvironment::replaceUnsupportedFonts) {
        TemplateSet probe = *_tempSet;
        if (PrintEnvironment::replaceUnsupportedFonts(probe)) {
            checkFonts();
            return;
        }
    }
    PrintRunParams params;
    params.tempSet = _tempSet;
    params.task = _task.get();
    params.printerId = _selectedPrinter->id;
    params.printerName = _selectedPrinter->name;
    params.useSystemPrintDialog = gUseSystemPrintDialog;
    params.dotsPerMm = _dotsPerMm;
    params.printMode = _printMode;
    params.dpi = _dpiItem.label.toInt();
    _run->start(params);
}

void PrintPage::onClose() { handleOnClose(); }

void PrintPage::handleOnClose()
{
    if (_run)
        _run->cancel();
    if (_advancedSettingRecovery && _advancedSettingRecovery->checkSettingsChanges())
        _advancedSettingRecovery->discardChanges();
    if (mounted())
        closeDialogOf(this);
}

void PrintPage::storePreferences()
{
    if (_disposed)
        return;
    _disposed = true;
    if (!_task)
        return; // never shown: nothing was chosen
    SpUtils::saveValue(SpKeys::lastPrinter,
                       _selectedPrinter ? std::optional<QString>(_selectedPrinter->name) : std::nullopt);
    SpUtils::Prefs::setInt(SpKeys::printRotation, _rotation);
    SpUtils::saveValue(SpKeys::printDpi, _dpiItem.label);
    GlobalConfig::globalPrintMode = _printMode;
    SpUtils::saveGlobalPrintMode(_printMode);
    _printModeSubscription.cancel();
}

// ---- opening ----

namespace {
DialogCompletion openPrintDialog(QWidget *context, TemplateSet &set, int page, PrintPage *&opened)
{
    auto *printPage = new PrintPage(PrintSettingArgument{&set, page});
    opened = printPage;
    DialogCompletion done = showPageDialog(context, I18n::tr(QStringLiteral("printingPreview")), printPage);
    // The dialog works on the caller's set: it may not outlive the view that holds it. By
    // the time destroyed arrives the set may be gone already, so the dialog lets it be.
    if (context) {
        QPointer<PrintPage> guard(printPage);
        QObject::connect(context, &QObject::destroyed, printPage, [guard] {
            if (guard)
                guard->dropSet();
        });
    }
    return done;
}
} // namespace

DialogCompletion showPrintDialog(QWidget *context, TemplateSet &set, int page)
{
    PrintPage *opened = nullptr;
    return openPrintDialog(context, set, page, opened);
}

void installPrintDialog(QWidget *)
{
    // The canvas saves first and then opens the dialog on the set it has just stored. It
    // hears of the end once the page is gone, so after the page has stored its choices.
    CanvasServices::showPrintPage = [](QWidget *context, TemplateSet &set, int page) {
        auto promise = std::make_shared<QPromise<QVariant>>();
        promise->start();
        PrintPage *opened = nullptr;
        (void)openPrintDialog(context, set, page, opened);
        QObject::connect(opened, &QObject::destroyed, [promise] {
            promise->addResult(QVariant());
            promise->finish();
        });
        return promise->future();
    };
}
