#include "TemplatePage.h"

#include "AddElementMenu.h"
#include "AlignColumn.h"
#include "CreateTemplatePage.h"
#include "MultiSelectionBar.h"
#include "TemplateDialogs.h"

#include "canvas/EditCanvas.h"
#include "canvas/PageChangeAction.h"
#include "canvas/UndoWidget.h"
#include "dataimport/ExcelRefresh.h"
#include "dataimport/ExcelRefreshPath.h"
#include "elements/ElSelectIndicatorView.h"
#include "model/I18n.h"
#include "model/WhileAlive.h"
#include "model/events/Events.h"
#include "model/events/ExitEditTemplate.h"
#include "panels/EditMenuPage.h"
#include "panels/Glyphs.h"
#include "storage/TemplateDbHelper.h"
#include "ui/CustomSlider.h"
#include "ui/Dialogs.h"
#include "ui/EditorShortcuts.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLocale>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kRuleColor = 0xFFE5E5E5;
constexpr QRgb kBarColor = 0xFFFFFFFF;
constexpr int kToolGap = 25;
constexpr int kMinToolGap = 7;
constexpr int kMenuButtonWidth = 79;
constexpr int kTopBarRightMargin = 16;
// The translation keys a control's texts come from, so a change of language can set them again.
constexpr const char *kLabelKey = "labelKey";
constexpr const char *kTipKey = "tipKey";

TemplatePage::SavedRowLookup &savedRowLookup()
{
    static TemplatePage::SavedRowLookup lookup = [](qint64 id) {
        return TemplateDbHelper::getInstance().getTemplateSetById(id).then(
            [](const Result<std::optional<TemplateSet>> &row) { return row.ok() && row.value().has_value(); });
    };
    return lookup;
}

std::function<int()> &openTemplateCount()
{
    static std::function<int()> count;
    return count;
}

QString shortcutHint(const QString &key)
{
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘  ") + key;
#else
    return QStringLiteral("Ctrl  ") + key;
#endif
}

// The key presses of the whole application, handed to a page that may take them.
class KeyWatch : public QObject {
public:
    KeyWatch(QObject *parent, std::function<bool(QObject *, QKeyEvent *)> take)
        : QObject(parent), _take(std::move(take)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && _take(watched, static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QObject *, QKeyEvent *)> _take;
};

QString refreshLinkText()
{
    return QStringLiteral("<a href=\"#\" style=\"color:%1; text-decoration:none\">%2</a>")
        .arg(ThemeModelColors::primary_blue_black.name(), I18n::tr(QStringLiteral("refreshData")));
}

QWidget *rule(bool vertical, QWidget *parent)
{
    auto *line = new QWidget(parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kRuleColor));
    line->setPalette(pal);
    return line;
}

QWidget *bar(QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBarColor));
    w->setPalette(pal);
    return w;
}

} // namespace

void TemplatePage::setSavedRowLookup(SavedRowLookup lookup) { savedRowLookup() = std::move(lookup); }
void TemplatePage::setOpenTemplateCount(std::function<int()> count) { openTemplateCount() = std::move(count); }

namespace {
TemplatePage::UnsupportedFontCheck &unsupportedFontCheck()
{
    static TemplatePage::UnsupportedFontCheck check;
    return check;
}
} // namespace

void TemplatePage::setUnsupportedFontCheck(UnsupportedFontCheck check) { unsupportedFontCheck() = std::move(check); }

void TemplatePage::checkAndReplaceUnsupportedFont2Default()
{
    // The replacement records no undo entry and fires no event: the alert tells the user.
    if (!_allElements || !unsupportedFontCheck() || !unsupportedFontCheck()(*_allElements))
        return;
    AlertDialogOptions options;
    options.isSingleButton = true;
    options.rightButtonText = I18n::tr(QStringLiteral("dialogFeedbackTitleButtonOk"));
    QPointer<TemplatePage> self(this);
    showAlertDialog(this, I18n::tr(QStringLiteral("titleHint")), I18n::tr(QStringLiteral("fontM.msgUnsupportedFontTip1")),
                    options)
        .then(qApp, whileAlive(this, [self](const QVariant &) {
            if (self)
                self->rebuild();
        }));
}

TemplatePage::TemplatePage(TemplateSet templateSet, QWidget *parent)
    : QWidget(parent), _templateSet(std::move(templateSet)),
      _selectedElements(std::make_shared<QList<ElDataPtr>>()), _scrollController(_scaleController)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    ActionManager &manager = ActionManager::instance();
    _mActionStack = manager.getActionStack(_templateSet.id);
    if (!_mActionStack)
        _mActionStack = manager.createActionStack(_templateSet.id);

    _eventBus = EventBusExt::getDefault().listen<EditEvent>(this, [this](const EditEvent &e) { handleEvent(e); });
    // Fonts may have become unusable: checked when this tab is shown next.
    _printModeEvents = EventBusExt::getDefault().listen<SwitchPrintModeEvent>(this, [this](const SwitchPrintModeEvent &) {
        _printModeChanged = true;
        rebuild();
    });
    _userFontEvents = EventBusExt::getDefault().listen<DeleteUserFontEvent>(this, [this](const DeleteUserFontEvent &) {
        _userFontDeleted = true;
        rebuild();
    });
    buildLayout();
    initMenu();
    initShortcuts();
    rebuild();
    // Undo and redo act on the template wherever the focus is on the page.
    qApp->installEventFilter(new KeyWatch(this, [this](QObject *watched, QKeyEvent *event) {
        return historyKey(watched, event);
    }));
}

TemplatePage::~TemplatePage()
{
    // The canvas and the panels hold the set, zoom and scrolling of this page, and the
    // canvas writes its elements back into the set as it goes: they go while those live.
    delete _canvas;
    _canvas = nullptr;
    qDeleteAll(findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly));
    // The history ends with the tab: a set opened again starts with an empty one.
    ActionManager::instance().removeActionStack(_templateSet.id);
}

GlyphButton *TemplatePage::toolbarButton(const QString &labelKey) const
{
    const QString label = I18n::tr(labelKey);
    for (GlyphButton *b : _toolButtons)
        if (b->text() == label)
            return b;
    return nullptr;
}

QString TemplatePage::sizeText() const
{
    return QString::number(_templateSet.getWidthInMM()) + QStringLiteral("mm x ")
        + QString::number(_templateSet.getHeightInMM()) + QStringLiteral("mm");
}

// ---- layout ----

void TemplatePage::buildLayout()
{
    _canvas = new EditCanvas(_templateSet, _scaleController, _scrollController, _mActionStack, this, this);
    _topBar = buildTopBar();
    _palette = new AddElementMenu(_templateSet.id, kPaletteWidth, this);
    _multiBar = new MultiSelectionBar(this);
    _alignColumn = buildAlignColumn();
    _menuPage = new EditMenuPage(this);
    _bottomBar = buildBottomBar();

    _infoCard = new QWidget(this);
    _infoCard->setFixedSize(200, 100);
    _infoCard->setStyleSheet(QStringLiteral("background: white; border: 1px solid #E0E0E0; border-radius: 6px;"));
    auto *infoColumn = new QVBoxLayout(_infoCard);
    infoColumn->setContentsMargins(12, 8, 12, 8);
    _infoText = new QLabel(_infoCard);
    _infoText->setObjectName(QStringLiteral("templateInfoText"));
    _infoText->setStyleSheet(QStringLiteral("border: none; font-size: 13px; color: #333333;"));
    _infoText->setTextFormat(Qt::RichText);
    infoColumn->addWidget(_infoText);
    _infoCard->hide();
}

QWidget *TemplatePage::buildTopBar()
{
    QWidget *top = bar(this);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, kTopBarRightMargin, 0);
    row->setSpacing(0);
    _menuButton = new GlyphButton(Glyph::menu, I18n::tr(QStringLiteral("menu")), {}, top);
    _menuButton->setFixedWidth(kMenuButtonWidth);
    connect(_menuButton, &QAbstractButton::clicked, this, [this] {
        initMenu();
        _menu->popup(window()->mapToGlobal(QPoint(0, 122)));
    });
    row->addWidget(_menuButton);
    row->addWidget(rule(true, top));

    // No scrolling: fitToolRow narrows the row until every control shows.
    auto *tools = new QWidget(top);
    _toolRow = new QHBoxLayout(tools);
    _toolRow->setContentsMargins(20, 6, 0, 6);
    _toolRow->setSpacing(kToolGap);
    auto add = [this, tools](Glyph glyph, const QString &key, const QString &hintKey, std::function<void()> act) {
        auto *b = new GlyphButton(glyph, I18n::tr(key), hintKey.isEmpty() ? QString() : shortcutHint(hintKey), tools);
        b->setProperty(kLabelKey, key);
        connect(b, &QAbstractButton::clicked, this, std::move(act));
        _toolButtons << b;
        _toolRow->addWidget(b);
        return b;
    };
    add(Glyph::newTemplate, QStringLiteral("buttonTemplateNew"), QStringLiteral("N"), [this] { newTemplate(); });
    add(Glyph::save, QStringLiteral("save"), QStringLiteral("S"), [this] { handleSaveTemplate(); });
    add(Glyph::print, QStringLiteral("print"), QStringLiteral("P"), [this] {
        if (!guard())
            return;
        templateRotation(0);
        fireSave(2);
    });
    add(Glyph::settings, QStringLiteral("templateSet"), {}, [this] {
        templateRotation(0);
        EventBusExt::getDefault().fire(SetTemplateEvent(_templateSet.id, BuildContext(this)));
    });
    _rotatePageButton = add(Glyph::rotatePage, QStringLiteral("rotationPage"), {}, [this] { templateRotation(90); });
    _toolRow->addWidget(rule(true, tools));
    add(Glyph::copy, QStringLiteral("copy"), QStringLiteral("C"), [this] {
        if (guard())
            EventBusExt::getDefault().fire(CopyElementEvent(_templateSet.id));
    });
    _lockButton = add(Glyph::lock, QStringLiteral("lock"), QStringLiteral("L"), [this] {
        if (!guard())
            return;
        EventBusExt::getDefault().fire(LockedElementEvent(!isLocked(), _templateSet.id));
        rebuild();
    });
    add(Glyph::rotate, QStringLiteral("rotate"), QStringLiteral("T"), [this] {
        if (guard())
            EventBusExt::getDefault().fire(RotateElementEvent(90, _templateSet.id));
    });
    add(Glyph::remove, QStringLiteral("delete"), QStringLiteral("Delete"), [this] {
        if (guard())
            EventBusExt::getDefault().fire(DeleteElementEvent(_templateSet.id));
    });
    _undoWidget = new UndoWidget(_mActionStack, _templateSet.id, [this] {
        EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
        rebuild();
    }, tools);
    _toolRow->addWidget(_undoWidget);

    _navigatorRule = rule(true, tools);
    _toolRow->addWidget(_navigatorRule);
    _navigator = new QWidget(tools);
    auto *navColumn = new QVBoxLayout(_navigator);
    navColumn->setContentsMargins(0, 0, 0, 0);
    navColumn->setSpacing(2);
    auto *navRow = new QHBoxLayout;
    navRow->setSpacing(4);
    auto navButton = [this](Glyph glyph, const QString &tip, std::function<void()> act) {
        auto *b = new GlyphButton(glyph, {}, I18n::tr(tip), _navigator, 20);
        b->setProperty(kTipKey, tip);
        connect(b, &QAbstractButton::clicked, this, std::move(act));
        return b;
    };
    _firstPage = navButton(Glyph::first, QStringLiteral("firstPage"), [this] {
        if (_pageIndex > 1)
            changePageIndex(1);
    });
    _previousPage = navButton(Glyph::previous, QStringLiteral("previousPage"), [this] {
        if (_pageIndex > 1)
            changePageIndex(_pageIndex - 1);
    });
    _pageField = new QLineEdit(_navigator);
    _pageField->setObjectName(QStringLiteral("pageField"));
    _pageField->setFixedSize(116, 30);
    _pageField->setFocusPolicy(Qt::ClickFocus);
    _pageField->setAlignment(Qt::AlignCenter);
    _pageField->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D5D5D5; border-radius: 4px;"
                                             " font-size: 14px; background: white; }"));
    _pageField->installEventFilter(this);
    // One validator for the field's life; each rebuild only moves its upper bound.
    _pageValidator = new QIntValidator(0, _pageCount, _pageField);
    _pageField->setValidator(_pageValidator);
    connect(_pageField, &QLineEdit::textEdited, this, [this](const QString &text) {
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok)
            return;
        // Checked against the page count when the box is left.
        _inputPageIndex = value <= 0 ? 1 : value;
    });
    _nextPage = navButton(Glyph::next, QStringLiteral("nextPage"), [this] {
        if (_pageIndex < _pageCount)
            changePageIndex(_pageIndex + 1);
    });
    _lastPage = navButton(Glyph::last, QStringLiteral("lastPage"), [this] {
        if (_pageIndex < _pageCount)
            changePageIndex(_pageCount);
    });
    navRow->addWidget(_firstPage);
    navRow->addWidget(_previousPage);
    navRow->addWidget(_pageField);
    navRow->addWidget(_nextPage);
    navRow->addWidget(_lastPage);
    navColumn->addLayout(navRow);
    _refreshLink = new QLabel(refreshLinkText(), _navigator);
    _refreshLink->setAlignment(Qt::AlignCenter);
    connect(_refreshLink, &QLabel::linkActivated, this, [this] {
        showRefreshDialog();
    });
    navColumn->addWidget(_refreshLink);
    _toolRow->addWidget(_navigator);

    _toolRow->addWidget(rule(true, tools));
    auto *boxes = new QVBoxLayout;
    boxes->setSpacing(4);
    _guideBox = new QCheckBox(I18n::tr(QStringLiteral("auxiliary")), tools);
    _gridBox = new QCheckBox(I18n::tr(QStringLiteral("layoutGrids")), tools);
    for (QCheckBox *box : {_guideBox, _gridBox}) {
        box->setFocusPolicy(Qt::NoFocus);
        box->setStyleSheet(QStringLiteral("QCheckBox { font-size: 14px; color: #333333; }"));
        boxes->addWidget(box);
    }
    connect(_guideBox, &QCheckBox::clicked, this, [this] {
        _showGuideLines = !_showGuideLines;
        EventBusExt::getDefault().fire(AuxiliarylineEvent(_showGuideLines, _templateSet.id));
        rebuild();
    });
    connect(_gridBox, &QCheckBox::clicked, this, [this] {
        _showLayoutGrid = !_showLayoutGrid;
        EventBusExt::getDefault().fire(LayoutGridEvent(_showLayoutGrid, _templateSet.id));
        rebuild();
    });
    _toolRow->addLayout(boxes);
    _toolRow->addStretch(1);
    row->addWidget(tools, 1);
    return top;
}

QWidget *TemplatePage::buildBottomBar()
{
    QWidget *bottom = bar(this);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(20, 0, 0, 0);
    row->setSpacing(12);
    _sizeCaption = new QLabel(I18n::tr(QStringLiteral("labelSize")), bottom);
    _sizeCaption->setStyleSheet(QStringLiteral("font-size: 14px; color: #8A8A8A;"));
    _sizeLabel = new QLabel(bottom);
    _sizeLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #333333;"));
    auto *hint = new GlyphButton(Glyph::hint, {}, {}, bottom, 14);
    hint->installEventFilter(this);
    hint->setObjectName(QStringLiteral("templateInfoHint"));
    row->addWidget(_sizeCaption);
    row->addWidget(_sizeLabel);
    row->addWidget(hint);
    row->addWidget(rule(true, bottom));
    _indicator = new ElSelectIndicatorView(nullptr, 0, 0, bottom);
    _indicator->setFixedWidth(ElSelectIndicatorView::kWidth);
    row->addWidget(_indicator);
    row->addWidget(rule(true, bottom));
    row->addStretch(1);

    auto *fit = new GlyphButton(Glyph::fit, {}, {}, bottom, 22);
    connect(fit, &QAbstractButton::clicked, this, [this] {
        setZoom(std::clamp(_scaleController.fitScale, _scaleController.minScale, ScaleController::kMaxScale));
        _scrollController.reset();
    });
    _zoomOut = new GlyphButton(Glyph::zoomOut, {}, shortcutHint(QStringLiteral("－")), bottom, 22);
    connect(_zoomOut, &QAbstractButton::clicked, this, [this] {
        _scrollController.reset();
        setZoom(std::max(_scaleController.value() - 1, _scaleController.minScale));
    });
    _slider = new CustomSliderSupport(_scaleController.minScale, ScaleController::kMaxScale, _scaleController.value(),
                                      [this](double v) {
                                          _scrollController.reset();
                                          setZoom(v);
                                      },
                                      bottom);
    _slider->setFixedWidth(130);
    _zoomIn = new GlyphButton(Glyph::zoomIn, {}, shortcutHint(QStringLiteral("＋")), bottom, 22);
    connect(_zoomIn, &QAbstractButton::clicked, this, [this] {
        _scrollController.reset();
        setZoom(std::min(_scaleController.value() + 1, ScaleController::kMaxScale));
    });
    row->addWidget(fit);
    row->addWidget(_zoomOut);
    row->addWidget(_slider);
    row->addWidget(_zoomIn);
    row->addSpacing(EditMenuPage::kWidth);
    connect(&_scaleController, &ScaleController::valueChanged, this, [this](double zoom) {
        if (zoom > ScaleController::kMaxScale)
            _scaleController.setValue(ScaleController::kMaxScale);
        else if (zoom < _scaleController.minScale)
            _scaleController.setValue(_scaleController.minScale);
        rebuild();
    });
    return bottom;
}

void TemplatePage::fitToolRow()
{
    // The gaps narrow first; when that is not enough, the widest labels go into the
    // tooltips one at a time, so that every control shows with as many labels as fit.
    const int room = std::max(0, width() - kMenuButtonWidth - 1 - kTopBarRightMargin);
    const auto needed = [this] {
        _toolRow->invalidate();
        return _toolRow->sizeHint().width();
    };
    for (GlyphButton *b : std::as_const(_toolButtons))
        b->setLabelShown(true);
    QList<GlyphButton *> widestFirst = _toolButtons;
    std::stable_sort(widestFirst.begin(), widestFirst.end(), [](const GlyphButton *a, const GlyphButton *b) {
        return a->sizeHint().width() > b->sizeHint().width();
    });
    for (qsizetype dropped = 0; dropped <= widestFirst.size(); ++dropped) {
        if (dropped > 0)
            widestFirst[dropped - 1]->setLabelShown(false);
        for (int gap = kToolGap; gap >= kMinToolGap; gap -= 3) {
            _toolRow->setSpacing(gap);
            if (needed() <= room)
                return;
        }
    }
}

void TemplatePage::layoutLayers()
{
    const int w = width(), h = height();
    fitToolRow();
    _topBar->setGeometry(0, 0, w, kTopBarHeight);
    const int middleTop = kTopBarHeight + 1;
    const int middleHeight = std::max(0, h - middleTop - kBottomBarHeight - 1);
    _palette->setGeometry(0, middleTop, kPaletteWidth, middleHeight);
    _multiBar->setGeometry(kPaletteWidth + 1, middleTop, std::max(0, w - kPaletteWidth - 1), kMultiBarHeight);
    _menuPage->setGeometry(w - EditMenuPage::kWidth, middleTop + kMultiBarHeight + 1, EditMenuPage::kWidth,
                           std::max(0, middleHeight - kMultiBarHeight - 1));
    _alignColumn->setGeometry(w - EditMenuPage::kWidth - kAlignColumnWidth - 1, middleTop + kMultiBarHeight + 1,
                              kAlignColumnWidth, std::max(0, middleHeight - kMultiBarHeight - 1));
    _bottomBar->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
    _canvas->setGeometry(kPaletteWidth + 1, kTopBarHeight + kMultiBarHeight + 1,
                         std::max(0, w - kPaletteWidth - 1 - EditMenuPage::kWidth - kAlignColumnWidth - 2),
                         std::max(0, h - kTopBarHeight - kMultiBarHeight - 1 - kBottomBarHeight - 1));
    _infoCard->move(60, h - 40 - kBottomBarHeight - _infoCard->height() + 40);
    _infoCard->raise();
}

void TemplatePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void TemplatePage::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The page takes the keys while the pointer is over it, so that it hears the shortcuts.
    if (!hasFocus() && !(QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget())
                         && QApplication::focusWidget()->inherits("QLineEdit")))
        setFocus(Qt::OtherFocusReason);
}

void TemplatePage::retranslate()
{
    for (GlyphButton *b : findChildren<GlyphButton *>()) {
        if (const QVariant key = b->property(kLabelKey); key.isValid())
            b->setText(I18n::tr(key.toString()));
        if (const QVariant tip = b->property(kTipKey); tip.isValid())
            b->setToolTip(I18n::tr(tip.toString()));
    }
    _menuButton->setText(I18n::tr(QStringLiteral("menu")));
    _undoWidget->undoButton()->setText(I18n::tr(QStringLiteral("undo")));
    _undoWidget->redoButton()->setText(I18n::tr(QStringLiteral("redo")));
    _guideBox->setText(I18n::tr(QStringLiteral("auxiliary")));
    _gridBox->setText(I18n::tr(QStringLiteral("layoutGrids")));
    _sizeCaption->setText(I18n::tr(QStringLiteral("labelSize")));
    _refreshLink->setText(refreshLinkText());
    for (QWidget *w : {static_cast<QWidget *>(_menuButton), static_cast<QWidget *>(_undoWidget)})
        w->updateGeometry();
    for (GlyphButton *b : std::as_const(_toolButtons))
        b->updateGeometry();
    initMenu();
    rebuild();
}

void TemplatePage::rebuild()
{
    const bool locked = isLocked();
    _lockButton->setText(I18n::tr(locked ? QStringLiteral("unlock") : QStringLiteral("lock")));
    _lockButton->setGlyph(locked ? Glyph::unlock : Glyph::lock);
    _rotatePageButton->setText(I18n::tr(_pageRotation == 0 ? QStringLiteral("rotationPage")
                                                           : QStringLiteral("unRotationPage")));
    _rotatePageButton->setGlyph(_pageRotation == 0 ? Glyph::rotatePage : Glyph::unrotatePage);
    _rotatePageButton->setToolTip(I18n::tr(_pageRotation == 0 ? QStringLiteral("rotationPageHint1")
                                                              : QStringLiteral("rotationPageHint2")));
    _rotatePageButton->updateGeometry();
    _lockButton->updateGeometry();
    const bool paged = _pageCount > 1;
    _navigator->setVisible(paged);
    _navigatorRule->setVisible(paged);
    _firstPage->setLooksEnabled(_pageIndex > 1);
    _previousPage->setLooksEnabled(_pageIndex > 1);
    _nextPage->setLooksEnabled(_pageIndex < _pageCount);
    _lastPage->setLooksEnabled(_pageIndex < _pageCount);
    _pageValidator->setRange(0, _pageCount);
    showPageFieldText(_pageFieldFocused);
    _guideBox->setChecked(_showGuideLines);
    _gridBox->setChecked(_showLayoutGrid);
    _sizeLabel->setText(sizeText());
    const ElDataPtr single = _selectedElements->size() == 1 ? _selectedElements->front() : nullptr;
    _indicator->setElement(single, _originX, _originY);
    _zoomOut->setLooksEnabled(_scaleController.value() != _scaleController.minScale);
    _zoomIn->setLooksEnabled(_scaleController.value() != ScaleController::kMaxScale);
    _slider->setRange(_scaleController.minScale, ScaleController::kMaxScale);
    _slider->setValue(_scaleController.value());

    // The name keeps to one line of the card, cut with an ellipsis.
    const QString namePrefix = I18n::tr(QStringLiteral("templateName")) + QStringLiteral(": ");
    QFont infoFont = _infoText->font();
    infoFont.setPixelSize(13);
    const QFontMetrics metrics(infoFont);
    const int nameRoom = std::max(0, _infoCard->width() - 2 * 12 - metrics.horizontalAdvance(namePrefix));
    const QString shownName = metrics.elidedText(_templateSet.name, Qt::ElideRight, nameRoom);
    _infoText->setText(QStringLiteral("<span style=\"color:%1\">%2</span><br>%3%4<br>%5%6<br>%7: %8")
                           .arg(ThemeModelColors::primary_blue_black.name(), I18n::tr(QStringLiteral("templateMsg")),
                                I18n::tr(QStringLiteral("labelSize")), sizeText(), namePrefix.toHtmlEscaped(),
                                shownName.toHtmlEscaped(), I18n::tr(QStringLiteral("columnNum")))
                           .arg(_templateSet.templates.empty() ? 1 : _templateSet.templates.front().colNum));
    _infoCard->setVisible(_showTemplateInfo);

    auto holder = std::make_shared<EditBottomMenuParent>();
    holder->allElements = _allElements;
    holder->selectedElements = _selectedElements;
    holder->templateSet = &_templateSet;
    holder->isSingleSelect = _selectedElements->size() < 2;
    holder->language = QLocale().name();
    holder->actionStack = _mActionStack;
    holder->editingElement = _editingElement;
    holder->canvasOrigin = QPointF(_originX, _originY);
    holder->labelSize = QSizeF(_canvas->labelSize().width, _canvas->labelSize().height);
    QPointer<TemplatePage> self(this);
    holder->refresh = [self] {
        EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
        if (self)
            self->rebuild();
    };
    _menuPage->setHolder(holder);
    _multiBar->rebuild(*_selectedElements, _mActionStack, [self] {
        if (self)
            self->rebuild();
    });
    _undoWidget->refresh();
    _alignColumn->refresh();
    _palette->refresh();
    layoutLayers();
}

void TemplatePage::showPageFieldText(bool focused)
{
    // The digit limit holds while typing; the " / count" form is longer.
    _pageField->setMaxLength(focused ? int(QString::number(_pageCount).size()) : 32767);
    if (focused)
        _pageField->setText(QString::number(_pageIndex));
    else
        _pageField->setText(QString::number(_pageIndex) + QStringLiteral(" / ") + QString::number(_pageCount));
}

bool TemplatePage::historyKey(QObject *watched, QKeyEvent *event)
{
    auto *target = qobject_cast<QWidget *>(watched);
    // Keys the page itself or the canvas receives take the page's own shortcut road; the
    // canvas's in-place text editor keeps its own undo while it is open.
    if (!target || target != QApplication::focusWidget() || target == this || !isAncestorOf(target)
        || target == _canvas || _canvas->isAncestorOf(target))
        return false;
    std::optional<TemplateState> state;
    if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Z) || event->matches(QKeySequence::Undo))
        state = TemplateState::undo;
    else if (event->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y)
             || event->matches(QKeySequence::Redo))
        state = TemplateState::redo;
    if (!state)
        return false;
#ifndef Q_OS_MACOS
    if (event->isAutoRepeat())
        return true;
#endif
    // A field would undo its own text and hand it back as a new change. Leaving it first
    // takes a value still being typed, so that value is the step undone.
    setFocus(Qt::OtherFocusReason);
    changeTemplate(*state);
    return true;
}

bool TemplatePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _pageField) {
        if (event->type() == QEvent::FocusIn) {
            _pageFieldFocused = true;
            showPageFieldText(true);
            QTimer::singleShot(0, _pageField, [this] { _pageField->selectAll(); });
            setEditorShortcutsEnabled(false);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Leaving the box goes to the typed page.
                _pageField->clearFocus();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            _pageFieldFocused = false;
            if (_inputPageIndex > _pageCount)
                toast(I18n::tr(QStringLiteral("pageIndexBeyondLast"), {QString::number(_pageCount)}), -1);
            changePageIndex(_inputPageIndex);
            showPageFieldText(false);
            setEditorShortcutsEnabled(true);
        }
    } else if (watched->objectName() == QLatin1String("templateInfoHint")) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            _showTemplateInfo = event->type() == QEvent::Enter;
            rebuild();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- commands ----

bool TemplatePage::guard()
{
    if (_isBusy)
        return false;
    _isBusy = true;
    delayed();
    return true;
}

void TemplatePage::delayed()
{
    QTimer::singleShot(kBusyLockMs, this, [this] {
        _isBusy = false;
        // A save the user asked for in the close question waited for the lock to end.
        if (_exitSavePending) {
            _exitSavePending = false;
            handleSaveTemplate(true);
        }
    });
}

bool TemplatePage::isLocked() const
{
    return std::any_of(_selectedElements->begin(), _selectedElements->end(),
                       [](const ElDataPtr &e) { return e->state.isLock; });
}

void TemplatePage::fireSave(int kind, std::optional<QString> folder)
{
    EventBusExt::getDefault().fire(SaveTemplateEvent(kind, BuildContext(this), _templateSet.id, std::move(folder)));
}

void TemplatePage::handleSaveTemplate(bool isExitSave)
{
    if (_isBusy) {
        // Dropping a save from the close question would leave the tab open with the user
        // believing it saved; it runs as soon as the lock ends instead.
        if (isExitSave)
            _exitSavePending = true;
        return;
    }
    _isBusy = true;
    delayed();
    templateRotation(0);
    const int kind = isExitSave ? 5 : 0;
    QPointer<TemplatePage> self(this);
    savedRowLookup()(_templateSet.id).then(qApp, whileAlive(this, [self, kind](bool saved) {
        if (!self)
            return;
        if (saved) {
            self->fireSave(kind);
            return;
        }
        TemplateDialogs::showTemplateLocationChoosePop(self).then(qApp, whileAlive(self, [self, kind](const std::optional<QString> &f) {
            if (self && f)
                self->fireSave(kind, *f);
        }));
    }));
}

void TemplatePage::templateRotation(int angle)
{
    int turn;
    if (_pageRotation != 0) {
        turn = _pageRotation > 0 ? -90 : 90;
        _pageRotation = 0;
    } else {
        _pageRotation = angle;
        turn = angle;
    }
    if (turn != 0)
        EventBusExt::getDefault().fire(RotateTemplateEvent(_templateSet.id, turn));
    rebuild();
}

void TemplatePage::changePageIndex(int requested)
{
    const int page = requested <= 0 ? 1 : std::min(requested, _pageCount);
    const int old = _pageIndex;
    _pageIndex = _inputPageIndex = page;
    showPageFieldText(false);
    EventBusExt::getDefault().fire(PageElementEvent(_templateSet.id, page));
    if (page != old)
        _mActionStack->push(std::make_unique<PageChangeAction>(_templateSet.id, old, page));
}

void TemplatePage::showRefreshDialog()
{
    if (_templateSet.templates.empty() || !_templateSet.templates.front().excelPath) {
        toast(I18n::tr(QStringLiteral("changeExcelErrorMsg1")), -1);
        return;
    }
    SecondaryPageDialogOptions options;
    const int windowHeight = window() ? window()->height() : kRefreshDialogHeight + 40;
    options.maxHeight = std::min(kRefreshDialogHeight, windowHeight - 40);
    showSecondaryPageDialog(this, I18n::tr(QStringLiteral("refreshData")),
                            new ExcelRefreshPath(_templateSet, _canvas->elements()), options);
}

void TemplatePage::refreshExcelData()
{
    if (_templateSet.templates.empty())
        return;
    QPointer<TemplatePage> self(this);
    TemplateUtils::refreshExcelData(
        this, _templateSet.templates.front(), _canvas->elements(),
        [self](RefreshExcelType type, const QString &message, const std::optional<TemplateUtils::ElDataList> &notFound) {
            if (!self)
                return;
            const qint64 id = self->_templateSet.id;
            switch (type) {
            case RefreshExcelType::success:
                if (notFound) {
                    QList<qint64> ids;
                    for (const ElDataPtr &el : *notFound)
                        ids << el->id;
                    EventBusExt::getDefault().fire(DeleteElementEvent(id, ids));
                }
                // The pages are counted again from the new rows, from the first one.
                EventBusExt::getDefault().fire(ExcelPageEvent(id, 1));
                EventBusExt::getDefault().fire(TemplateSaveOrChangeEvent(id, true));
                toast(message, 1);
                break;
            case RefreshExcelType::noPath:
            case RefreshExcelType::excelDataNull: toast(message, -1); break;
            case RefreshExcelType::noExcelData:
            case RefreshExcelType::noFoundFile:
            case RefreshExcelType::fileFailure: {
                // Both links lead back to the file: pick it again or look at it.
                const bool unreadable = type == RefreshExcelType::fileFailure;
                toastHover(self, message, I18n::tr(QStringLiteral("cancel")), -1,
                           [self] {
                               if (self)
                                   self->showRefreshDialog();
                           },
                           I18n::tr(unreadable ? QStringLiteral("check") : QStringLiteral("buttonSure")));
                break;
            }
            }
        });
}

void TemplatePage::newTemplate()
{
    const int open = openTemplateCount() ? openTemplateCount()() : 1;
    if (open >= kMaxOpenTemplates) {
        toast(I18n::tr(QStringLiteral("windowLimitToast")), -1);
        return;
    }
    showCreateTemplateDialog(this);
}

void TemplatePage::askCloseQuestion()
{
    QPointer<TemplatePage> self(this);
    TemplateDialogs::showCloseTemplateAlert(this).then(qApp, whileAlive(this, [self](const std::optional<bool> &answer) {
        if (!self || !answer)
            return;
        if (*answer)
            self->handleSaveTemplate(true);
        else
            EventBusExt::getDefault().fire(ExitEditTemplate{});
    }));
}

void TemplatePage::setZoom(double zoom)
{
    _scaleController.setValue(std::clamp(zoom, _scaleController.minScale, ScaleController::kMaxScale));
}

void TemplatePage::changeTemplate(TemplateState state)
{
    switch (state) {
    case TemplateState::save: handleSaveTemplate(); return;
    case TemplateState::print:
        if (!guard())
            return;
        templateRotation(0);
        fireSave(2);
        return;
    case TemplateState::open:
        if (guard())
            EventBusExt::getDefault().fire(AddElementEvent(ElementType::excel, _templateSet.id));
        return;
    case TemplateState::sizeDown:
        _scrollController.reset();
        setZoom(std::max(_scaleController.value() - 1, _scaleController.minScale));
        return;
    case TemplateState::sizeUp:
        _scrollController.reset();
        setZoom(std::min(_scaleController.value() + 1, ScaleController::kMaxScale));
        return;
    case TemplateState::undo:
        if (_mActionStack->canUndo() && _mActionStack->undoAction()) {
            EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
            rebuild();
        }
        return;
    case TemplateState::redo:
        if (_mActionStack->canDo() && _mActionStack->doAction()) {
            EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
            rebuild();
        }
        return;
    default: EventBusExt::getDefault().fire(KeyboardMainEvent(state)); return;
    }
}

void TemplatePage::changeElement(ElementState state)
{
    EventBusExt::getDefault().fire(KeyboardElementEvent(_templateSet.id, state, keyHeld));
}

void TemplatePage::initMenu()
{
    if (!_menu)
        _menu = new QMenu(this);
    _menu->clear();
    _menu->addAction(I18n::tr(QStringLiteral("buttonTemplateNew")), this, [this] { newTemplate(); });
    _menu->addSeparator();
    _menu->addAction(I18n::tr(QStringLiteral("save")), this, [this] { handleSaveTemplate(); });
    QMenu *saveAs = _menu->addMenu(I18n::tr(QStringLiteral("saveAs")));
    auto guardedSave = [this](int kind) {
        return [this, kind] {
            if (!guard())
                return;
            templateRotation(0);
            fireSave(kind);
        };
    };
    saveAs->addAction(I18n::tr(QStringLiteral("saveNewTemplate")), this, guardedSave(1));
    saveAs->addSeparator();
    saveAs->addAction(QStringLiteral("PNG ") + I18n::tr(QStringLiteral("photo")) + QStringLiteral("(.png)"), this,
                      guardedSave(3));
    saveAs->addSeparator();
    saveAs->addAction(QStringLiteral("JPG ") + I18n::tr(QStringLiteral("photo")) + QStringLiteral("(.jpg)"), this,
                      guardedSave(4));
    saveAs->addSeparator();
    saveAs->addAction(QStringLiteral("PDF"), this, guardedSave(6));
    _menu->addSeparator();
    _menu->addAction(I18n::tr(QStringLiteral("print")), this, guardedSave(2));
    _menu->addSeparator();
    _menu->addAction(I18n::tr(QStringLiteral("templateSet")), this,
                     [this] { EventBusExt::getDefault().fire(SetTemplateEvent(_templateSet.id, BuildContext(this))); });
    _menu->addSeparator();
    _menu->addAction(I18n::tr(QStringLiteral("dialogMsgBackGoBack")), this,
                     [] { EventBusExt::getDefault().fire(ExitEditTemplate{}); });
}

void TemplatePage::initShortcuts()
{
    auto bind = [this](const QKeySequence &keys, std::function<void()> act) {
        _shortcutMap.insert(keys[0].toCombined(), std::move(act));
    };
    const QList<std::pair<QKeySequence, TemplateState>> templateKeys{
        {QKeySequence(Qt::CTRL | Qt::Key_N), TemplateState::create},
        {QKeySequence(Qt::CTRL | Qt::Key_O), TemplateState::open},
        {QKeySequence(Qt::CTRL | Qt::Key_S), TemplateState::save},
        {QKeySequence(Qt::CTRL | Qt::Key_P), TemplateState::print},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), TemplateState::undo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), TemplateState::redo},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), TemplateState::sizeUp},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), TemplateState::sizeDown},
#ifdef Q_OS_MACOS
        {QKeySequence(Qt::ALT | Qt::Key_Tab), TemplateState::tab},
#else
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), TemplateState::tab},
#endif
    };
    for (const auto &[keys, state] : templateKeys)
        bind(keys, [this, s = state] { changeTemplate(s); });
    const QList<std::pair<QKeySequence, ElementState>> elementKeys{
        {QKeySequence(Qt::CTRL | Qt::Key_C), ElementState::copy},
        {QKeySequence(Qt::CTRL | Qt::Key_V), ElementState::paste},
        {QKeySequence(Qt::CTRL | Qt::Key_X), ElementState::corp},
        {QKeySequence(Qt::CTRL | Qt::Key_Delete), ElementState::delete_},
        {QKeySequence(Qt::CTRL | Qt::Key_Backspace), ElementState::delete_},
        {QKeySequence(Qt::CTRL | Qt::Key_T), ElementState::rotation},
        {QKeySequence(Qt::CTRL | Qt::Key_L), ElementState::lock},
        {QKeySequence(Qt::CTRL | Qt::Key_A), ElementState::selectedAll},
        {QKeySequence(Qt::Key_Escape), ElementState::unSelectedAll},
        {QKeySequence(Qt::CTRL | Qt::Key_B), ElementState::bold},
        {QKeySequence(Qt::CTRL | Qt::Key_I), ElementState::italic},
        {QKeySequence(Qt::CTRL | Qt::Key_U), ElementState::underline},
    };
    for (const auto &[keys, state] : elementKeys)
        bind(keys, [this, s = state] { changeElement(s); });
}

bool TemplatePage::loneKey(QKeyEvent *event, bool down)
{
    if (!editorShortcutsEnabled)
        return false;
    static const QHash<int, ElementState> keys{
        {Qt::Key_Up, ElementState::up},
        {Qt::Key_Down, ElementState::down},
        {Qt::Key_Left, ElementState::left},
        {Qt::Key_Right, ElementState::right},
        {Qt::Key_Control, ElementState::multiSelect},
    };
    const auto it = keys.find(event->key());
    if (it == keys.end())
        return false;
    // Only the key alone counts (the multi-select key is its own modifier).
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::KeypadModifier | Qt::ControlModifier);
    if (others != Qt::NoModifier || (event->key() != Qt::Key_Control && (event->modifiers() & Qt::ControlModifier)))
        return false;
    if (down) {
        if (event->isAutoRepeat() || keyHeld)
            return true;
        keyHeld = true;
    } else {
        if (event->isAutoRepeat())
            return true;
        keyHeld = false;
    }
    changeElement(*it);
    return true;
}

void TemplatePage::keyPressEvent(QKeyEvent *event)
{
    if (loneKey(event, true))
        return;
    // Keys that a child (a text field) did not take come up to the page.
    const auto it = _shortcutMap.constFind(event->keyCombination().toCombined());
    if (it != _shortcutMap.constEnd() && editorShortcutsEnabled) {
#ifndef Q_OS_MACOS
        if (event->isAutoRepeat())
            return;
#endif
        (*it)();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TemplatePage::keyReleaseEvent(QKeyEvent *event)
{
    if (!loneKey(event, false))
        QWidget::keyReleaseEvent(event);
}

void TemplatePage::focusOutEvent(QFocusEvent *event)
{
    // The key-up of a held lone key goes to whoever has the focus now: let it go here, so
    // neither the multi-select mode nor a nudge outlives the key.
    if (keyHeld) {
        keyHeld = false;
        changeElement(ElementState::multiSelect);
    }
    QWidget::focusOutEvent(event);
}

// ---- events ----

void TemplatePage::handleEvent(const EditEvent &event)
{
    if (dynamic_cast<const ChangeLanguageEvent *>(&event)) {
        retranslate();
        return;
    }
    const std::optional<qint64> id = event.eventTemplateId();
    if (const auto *refresh = dynamic_cast<const RefreshTemplateEvent *>(&event)) {
        if (refresh->templateId == -1) {
            rebuild();
            QTimer::singleShot(kFontCheckDelayMs, this, [this] { checkAndReplaceUnsupportedFont2Default(); });
        } else if (refresh->templateId == _templateSet.id) {
            if (!hasFocus())
                setFocus(Qt::OtherFocusReason);
            if (_printModeChanged || _userFontDeleted) {
                _printModeChanged = _userFontDeleted = false;
                QTimer::singleShot(kFontCheckDelayMs, this, [this] { checkAndReplaceUnsupportedFont2Default(); });
            }
        }
        return;
    }
    if (!id || *id != _templateSet.id)
        return;
    if (const auto *menu = dynamic_cast<const ChangeMenuPageEvent *>(&event)) {
        // Updated in place: the panels hold these lists and see the new selection at once.
        *_selectedElements = menu->selected;
        if (!_allElements)
            _allElements = std::make_shared<std::vector<ElDataPtr>>();
        _allElements->assign(menu->all.begin(), menu->all.end());
        _originX = menu->offsetX;
        _originY = menu->offsetY;
        rebuild();
        QTimer::singleShot(kFontCheckDelayMs, this, [this] { checkAndReplaceUnsupportedFont2Default(); });
    } else if (dynamic_cast<const LockedElementEvent *>(&event) || dynamic_cast<const ChangeTemplateTopMenuEvent *>(&event)) {
        rebuild();
    } else if (const auto *pages = dynamic_cast<const ChangePageIndexEvent *>(&event)) {
        _pageIndex = _inputPageIndex = pages->pageIndex;
        _pageCount = pages->pageCount;
        rebuild();
    } else if (dynamic_cast<const RefreshExcelData *>(&event)) {
        refreshExcelData();
    } else if (const auto *dbl = dynamic_cast<const DoubleClickEvent *>(&event)) {
        _editingElement = dbl->element;
    } else if (dynamic_cast<const WillCloseTemplateEvent *>(&event)) {
        if (isVisible())
            askCloseQuestion();
    } else if (const auto *changed = dynamic_cast<const TemplateSaveOrChangeEvent *>(&event)) {
        if (changed->name)
            _templateSet.name = *changed->name;
        rebuild();
    }
}
