// The page's layout: the toolbar, the bottom bar, the layers and what they show.
#include "TemplatePage.h"

#include "AddElementMenu.h"
#include "AlignColumn.h"
#include "MultiSelectionBar.h"
#include "canvas/EditCanvas.h"
#include "canvas/UndoWidget.h"
#include "elements/ElSelectIndicatorView.h"
#include "model/I18n.h"
#include "model/StringUtils.h"
#include "model/events/Events.h"
#include "panels/EditMenuPage.h"
#include "panels/Glyphs.h"
#include "ui/CustomSlider.h"
#include "ui/ThemeModelColors.h"
#include "ui/WholeNumberField.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The top byte is the alpha that QColor::fromRgba reads, so FF makes both colours fully opaque.
constexpr QRgb kRuleColor = 0xFFE5E5E5;
constexpr QRgb kBarColor = 0xFFFFFFFF;
constexpr int kToolGap = 25;
// fitToolRow lowers the gap in steps of 3 and stops on exactly this value: 25, 22, 19, 16, 13, 10,
// 7, 4, then 2, since 4 - 3 is raised to it.
constexpr int kMinToolGap = 2;
constexpr int kToolRowIndent = 20;
// Used twice: as the button's fixed width, and in fitToolRow, which takes it off the room left for
// the tools.
constexpr int kMenuButtonWidth = 79;
// The stretch at the end of the tool row keeps the check boxes off the edge when there is room.
constexpr int kTopBarRightMargin = 2;
// The translation keys a control's texts come from, so a change of language can set them again.
constexpr const char *kLabelKey = "labelKey";
constexpr const char *kTipKey = "tipKey";

// Only text for the tooltip. The keys themselves are looked up in _shortcutMap by keyPressEvent,
// so a change to one needs the same change in the other.
QString shortcutHint(const QString &key)
{
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘  ") + key;
#else
    return QStringLiteral("Ctrl  ") + key;
#endif
}

// The anchor is what makes the QLabel emit linkActivated, so it has to stay although its target is
// empty. Colour and translation are baked into the string, which is why retranslate sets the whole
// text again.
QString refreshLinkText()
{
    return QStringLiteral("<a href=\"#\" style=\"color:%1; text-decoration:none\">%2</a>")
        .arg(ThemeModelColors::primary_blue_black.name(), I18n::tr(QStringLiteral("refreshData")));
}

// Fixes only the thickness, at one pixel; the length comes from the layout that holds the line.
QWidget *rule(bool vertical, QWidget *parent)
{
    auto *line = new QWidget(parent);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    // A plain QWidget does not paint its palette's Window colour unless this is set; without it
    // the line would not show.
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

// Qt refreshes the size hints of nested layouts, and of widgets with layouts of their own,
// only when it lays the row out, which it never does for a page behind another tab (where a
// change of language finds it); a fit measures at once, so it drops them all first.
void dropCachedHints(QLayout *layout)
{
    // itemAt returns null past the last index, which ends the loop.
    for (int i = 0; QLayoutItem *item = layout->itemAt(i); ++i) {
        if (QWidget *w = item->widget()) {
            if (w->layout())
                dropCachedHints(w->layout());
            // Comes after the recursion, so that the widget is measured again from inner layouts
            // that are already fresh.
            w->updateGeometry();
        } else if (QLayout *inner = item->layout()) {
            dropCachedHints(inner);
        }
    }
    // Last, once everything below has dropped its hint: the next sizeHint call then adds up
    // current widths only.
    layout->invalidate();
}

} // namespace

// Matches on the translated caption now on the button, not on its stored key. The lock and page
// rotation buttons change caption in rebuild, so while locked the key "lock" finds nothing and
// "unlock" does. The first match in row order wins; null means no button shows that text.
GlyphButton *TemplatePage::toolbarButton(const QString &labelKey) const
{
    const QString label = I18n::tr(labelKey);
    for (GlyphButton *b : _toolButtons)
        if (b->text() == label)
            return b;
    return nullptr;
}

// Shared by the bottom bar and the info card, so both show the same text: a label of 50 by 30
// gives "50mm x 30mm".
QString TemplatePage::sizeText() const
{
    return QString::number(_templateSet.getWidthInMM()) + QStringLiteral("mm x ")
        + QString::number(_templateSet.getHeightInMM()) + QStringLiteral("mm");
}

// Creates the layers once; they share no layout, and layoutLayers places them by hand. It has to
// run before the first rebuild or resize, since both use these members without a null check.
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
    // rebuild subtracts the same 12 on each side when it works out the room for the name, so
    // change both together.
    infoColumn->setContentsMargins(12, 8, 12, 8);
    _infoText = new QLabel(_infoCard);
    _infoText->setObjectName(QStringLiteral("templateInfoText"));
    // The card's style sheet has no selector and so reaches its children too; without "border:
    // none" the text would get a frame of its own.
    _infoText->setStyleSheet(QStringLiteral("border: none; font-size: 13px; color: #333333;"));
    // rebuild fills the label with markup. Fixing the format means that text from outside, such as
    // the template name, must be escaped first.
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
        // Run before each popup, so that the menu opened is the one just prepared.
        initMenu();
        // popup wants screen coordinates; the point is measured from the window's corner, not from
        // the button.
        _menu->popup(window()->mapToGlobal(QPoint(0, 122)));
    });
    row->addWidget(_menuButton);
    row->addWidget(rule(true, top));

    // No scrolling: fitToolRow narrows the row until every control shows.
    auto *tools = new QWidget(top);
    _toolRow = new QHBoxLayout(tools);
    _toolRow->setContentsMargins(kToolRowIndent, 6, 0, 6);
    _toolRow->setSpacing(kToolGap);
    // Each call appends to the row and to _toolButtons in the same order. That list is what
    // fitToolRow may wrap or strip of labels, and the stored key lets retranslate set the caption
    // again.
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
        // Tested before anything happens, so a refusal leaves the page rotation alone as well as
        // stopping the save.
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
        // The event carries the wanted state, not a request to toggle: with isLocked() true it
        // sends false. The rebuild that follows reads isLocked() again for the new caption and
        // glyph.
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
    // After a step the canvas is told first, then the page's own controls are brought in line.
    _undoWidget = new UndoWidget(_mActionStack, _templateSet.id, [this] {
        EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
        rebuild();
    }, tools);
    // Ends an open in-place text edit before undo or redo runs, so that the step does not act
    // beneath an editor still in use.
    _undoWidget->setBeforeStep([this] { endTextEdit(); });
    _toolRow->addWidget(_undoWidget);

    // Kept in a member because rebuild hides it together with the navigator; otherwise a single
    // page template would show two rules side by side.
    _navigatorRule = rule(true, tools);
    _toolRow->addWidget(_navigatorRule);
    _navigator = new QWidget(tools);
    auto *navColumn = new QVBoxLayout(_navigator);
    navColumn->setContentsMargins(0, 0, 0, 0);
    navColumn->setSpacing(2);
    auto *navRow = new QHBoxLayout;
    navRow->setSpacing(4);
    // These buttons stay out of _toolButtons: they have no caption, so fitToolRow has nothing to
    // shorten. Their text is the tooltip, kept under kTipKey for retranslate.
    auto navButton = [this](Glyph glyph, const QString &tip, std::function<void()> act) {
        auto *b = new GlyphButton(glyph, {}, I18n::tr(tip), _navigator, 20);
        b->setProperty(kTipKey, tip);
        connect(b, &QAbstractButton::clicked, this, std::move(act));
        return b;
    };
    // The click tests the page itself and does not rely on the dimmed look from rebuild. On page
    // 1, changePageIndex would add no undo step but would still fire its page event.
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
    // Tab never stops here. Focus has effects of its own in eventFilter: it swaps the text for the
    // bare number and switches the editor shortcuts off.
    _pageField->setFocusPolicy(Qt::ClickFocus);
    _pageField->setAlignment(Qt::AlignCenter);
    _pageField->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #D5D5D5; border-radius: 4px;"
                                             " font-size: 14px; background: white; }")
                              + WholeNumber::refusedLook());
    // Typing only records a wish in _inputPageIndex. eventFilter acts on it when the focus leaves,
    // and Return works by giving the focus up.
    _pageField->installEventFilter(this);
    // One rule for the field's life; each rebuild only moves its upper bound. A page it
    // cannot take (1.5, a letter, one past the last) leaves the page shown.
    _pageEntry = new WholeNumberField(_pageField, 1, std::max(1, _pageCount));
    // textEdited, not textChanged: it is silent for setText, so text such as "3 / 8" written by
    // showPageFieldText is not judged as input.
    connect(_pageField, &QLineEdit::textEdited, this, [this](const QString &text) {
        const WholeNumber::Judged page = _pageEntry->edited(text);
        // Refused input falls back to the current page. On page 2 of 8, "5" stores 5, but "5x"
        // stores 2, and leaving the box then changes no page and adds no undo step.
        _inputPageIndex = page.verdict == WholeNumber::Verdict::number ? int(page.value) : _pageIndex;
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
        // A click leaves the keyboard focus where it was, so an open text editor or the page keeps
        // the keys.
        box->setFocusPolicy(Qt::NoFocus);
        box->setStyleSheet(QStringLiteral("QCheckBox { font-size: 14px; color: #333333; }"));
        boxes->addWidget(box);
    }
    // clicked, not toggled: rebuild calls setChecked, which can emit toggled and would flip the
    // flag again. The member holds the truth and the box only shows it.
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
    // eventFilter recognises the button by this name and shows the info card while the pointer is
    // over it; a new name has to be changed there too.
    hint->setObjectName(QStringLiteral("templateInfoHint"));
    row->addWidget(_sizeCaption);
    row->addWidget(_sizeLabel);
    row->addWidget(hint);
    row->addWidget(rule(true, bottom));
    // Starts without an element; rebuild hands it one when exactly one is selected.
    _indicator = new ElSelectIndicatorView(nullptr, 0, 0, bottom);
    _indicator->setFixedWidth(ElSelectIndicatorView::kWidth);
    row->addWidget(_indicator);
    row->addWidget(rule(true, bottom));
    row->addStretch(1);

    auto *fit = new GlyphButton(Glyph::fit, {}, {}, bottom, 22);
    connect(fit, &QAbstractButton::clicked, this, [this] {
        // std::clamp is defined only while minScale is not above kMaxScale, so whatever sets
        // minScale has to keep to that.
        setZoom(std::clamp(_scaleController.fitScale, _scaleController.minScale, ScaleController::kMaxScale));
        _scrollController.reset();
    });
    _zoomOut = new GlyphButton(Glyph::zoomOut, {}, shortcutHint(QStringLiteral("－")), bottom, 22);
    connect(_zoomOut, &QAbstractButton::clicked, this, [this] {
        _scrollController.reset();
        // One whole step, cut at the limit: from 0.4 above minScale it lands exactly on minScale,
        // which lets rebuild compare the two with a plain !=.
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
    // Keeps the zoom controls out of the strip below the right-hand panel, whose width this is.
    row->addSpacing(EditMenuPage::kWidth);
    // Catches values that did not come through the clamped buttons. One outside the range is set
    // back to the nearer limit, and rebuild then reads value() rather than the argument, so it
    // shows the corrected zoom.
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
    // The gaps narrow first; when that is not enough, captions of several words take two
    // lines, widest first, and only then do the widest labels go into the tooltips one at
    // a time, so that every control shows with as many labels as fit.
    const int room = std::max(0, width() - kMenuButtonWidth - 1 - kTopBarRightMargin);
    // Tries gaps from wide to narrow and leaves the row set to the first that fits, so a caller
    // can return at once on true. On false the row stays at the tightest gap. A page 1000 wide
    // leaves 1000 - 79 - 1 - 2 = 918 for the tools.
    const auto fits = [this, room] {
        for (int gap = kToolGap;; gap = std::max(kMinToolGap, gap - 3)) {
            _toolRow->setSpacing(gap);
            _toolRow->setContentsMargins(std::min(kToolRowIndent, gap), 6, 0, 6);
            _undoWidget->setGap(std::min(int(UndoWidget::kGap), gap));
            // The undo widget's inner gap has changed too, so the row's stored hint must go before
            // it is measured.
            _toolRow->invalidate();
            if (_toolRow->sizeHint().width() <= room)
                return true;
            // Tested after measuring, so the smallest gap gets its try before the loop gives up.
            if (gap == kMinToolGap)
                break;
        }
        return false;
    };
    // Sorts a copy, because _toolButtons has to stay in row order. Widths are read at each call,
    // so the last pass ranks the captions as wrapped by then; equal widths keep their order from
    // left to right.
    const auto widestFirst = [this] {
        QList<GlyphButton *> buttons = _toolButtons;
        std::stable_sort(buttons.begin(), buttons.end(), [](const GlyphButton *a, const GlyphButton *b) {
            return a->sizeHint().width() > b->sizeHint().width();
        });
        return buttons;
    };
    // Each fit starts from full, unwrapped captions. Without this, labels given up in a narrow
    // window would not come back in a wider one.
    for (GlyphButton *b : std::as_const(_toolButtons)) {
        b->setLabelShown(true);
        b->setLabelWrapped(false);
    }
    dropCachedHints(_toolRow);
    if (fits())
        return;
    for (GlyphButton *b : widestFirst()) {
        if (!b->canWrapLabel())
            continue;
        b->setLabelWrapped(true);
        // fits starts again at the widest gap, so space won by wrapping one caption goes back into
        // the gaps.
        if (fits())
            return;
    }
    // Captions wrapped above stay wrapped here. If the row is still too wide with all labels gone,
    // it keeps the smallest gap and nothing more is tried.
    for (GlyphButton *b : widestFirst()) {
        b->setLabelShown(false);
        if (fits())
            return;
    }
}

// Places every layer from the page's size alone, so it can be repeated at will. The single pixels
// added and taken off leave thin lines of the page's background between most neighbours.
void TemplatePage::layoutLayers()
{
    const int w = width(), h = height();
    // Before the top bar gets its geometry, so that the row is laid out with the gaps and captions
    // chosen for this width.
    fitToolRow();
    _topBar->setGeometry(0, 0, w, kTopBarHeight);
    const int middleTop = kTopBarHeight + 1;
    // A window lower than the two bars would give a negative height; this and the similar limits
    // below stop at 0.
    const int middleHeight = std::max(0, h - middleTop - kBottomBarHeight - 1);
    _palette->setGeometry(0, middleTop, kPaletteWidth, middleHeight);
    _multiBar->setGeometry(kPaletteWidth + 1, middleTop, std::max(0, w - kPaletteWidth - 1), kMultiBarHeight);
    _menuPage->setGeometry(w - EditMenuPage::kWidth, middleTop + kMultiBarHeight + 1, EditMenuPage::kWidth,
                           std::max(0, middleHeight - kMultiBarHeight - 1));
    // Its right edge is at w - EditMenuPage::kWidth - 1, one pixel short of the menu panel.
    _alignColumn->setGeometry(w - EditMenuPage::kWidth - kAlignColumnWidth - 1, middleTop + kMultiBarHeight + 1,
                              kAlignColumnWidth, std::max(0, middleHeight - kMultiBarHeight - 1));
    _bottomBar->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
    // Starts where the multi-selection bar ends and fills what the other layers leave: its right
    // edge stops one pixel before the align column, its lower edge one pixel above the bottom bar.
    _canvas->setGeometry(kPaletteWidth + 1, kTopBarHeight + kMultiBarHeight + 1,
                         std::max(0, w - kPaletteWidth - 1 - EditMenuPage::kWidth - kAlignColumnWidth - 2),
                         std::max(0, h - kTopBarHeight - kMultiBarHeight - 1 - kBottomBarHeight - 1));
    // The two 40s cancel out, so the card's lower edge rests on the top of the bottom bar: y is h
    // - kBottomBarHeight - 100 for the card's fixed height.
    _infoCard->move(60, h - 40 - kBottomBarHeight - _infoCard->height() + 40);
    // The card lies over other layers, so it has to be on top to be read.
    _infoCard->raise();
}

void TemplatePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

// Buttons carrying a key property are found at any depth; controls without one are set by name
// below, so a new one needs either the property or a line here.
void TemplatePage::retranslate()
{
    for (GlyphButton *b : findChildren<GlyphButton *>()) {
        // This also resets the lock and page rotation buttons to their first caption, whatever
        // their state; the rebuild at the end puts the right one back.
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
    _multiBar->retranslate();
    _menuButton->updateGeometry();
    initMenu();
    // Last, because it sets the texts that depend on state and then fits the row to the new
    // caption widths.
    rebuild();
}

// Copies the page's state into its widgets. Callers change the members first and then call this,
// and repeating it is harmless to the state.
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
    // A hidden widget takes no room in the row, so fitToolRow has that width for captions when
    // there is just one page.
    _navigator->setVisible(paged);
    _navigatorRule->setVisible(paged);
    _firstPage->setLooksEnabled(_pageIndex > 1);
    _previousPage->setLooksEnabled(_pageIndex > 1);
    _nextPage->setLooksEnabled(_pageIndex < _pageCount);
    _lastPage->setLooksEnabled(_pageIndex < _pageCount);
    // Keeps the range valid, as 1 to 1, even if the page count is 0.
    _pageEntry->setRange(1, std::max(1, _pageCount));
    // While it is typed into, the box keeps what was typed.
    if (!_pageFieldFocused)
        showPageFieldText(false);
    _guideBox->setChecked(_showGuideLines);
    _gridBox->setChecked(_showLayoutGrid);
    _sizeLabel->setText(sizeText());
    // An empty or multiple selection passes null. _selectedElements itself must always exist,
    // whereas _allElements may be null until the first menu event.
    const ElDataPtr single = _selectedElements->size() == 1 ? _selectedElements->front() : nullptr;
    _indicator->setElement(single, _originX, _originY);
    _zoomOut->setLooksEnabled(_scaleController.value() != _scaleController.minScale);
    _zoomIn->setLooksEnabled(_scaleController.value() != ScaleController::kMaxScale);
    _slider->setRange(_scaleController.minScale, ScaleController::kMaxScale);
    _slider->setValue(_scaleController.value());

    // The name keeps to one line of the card, cut with an ellipsis.
    const QString namePrefix = I18n::tr(QStringLiteral("templateName")) + QStringLiteral(": ");
    QFont infoFont = _infoText->font();
    // Has to equal the 13px in the label's style sheet, or the name is cut for a different text
    // size than the one shown.
    infoFont.setPixelSize(13);
    const QFontMetrics metrics(infoFont);
    // With a prefix 60 pixels wide the name gets 200 - 24 - 60 = 116.
    const int nameRoom = std::max(0, _infoCard->width() - 2 * 12 - metrics.horizontalAdvance(namePrefix));
    // Cut first and escaped afterwards: the other way round the ellipsis could split an entity
    // such as &amp;, and the width measured would be that of the markup.
    const QString shownName = metrics.elidedText(StringUtils::shownName(_templateSet.name), Qt::ElideRight, nameRoom);
    _infoText->setText(QStringLiteral("<span style=\"color:%1\">%2</span><br>%3%4<br>%5%6<br>%7: %8")
                           .arg(ThemeModelColors::primary_blue_black.name(), I18n::tr(QStringLiteral("templateMsg")),
                                I18n::tr(QStringLiteral("labelSize")), sizeText(), namePrefix.toHtmlEscaped(),
                                shownName.toHtmlEscaped(), I18n::tr(QStringLiteral("columnNum")))
                           .arg(_templateSet.templates.empty() ? 1 : _templateSet.templates.front().colNum));
    _infoCard->setVisible(_showTemplateInfo);

    // A new holder for each rebuild, but the two lists in it are those handleEvent updates in
    // place.
    auto holder = std::make_shared<EditBottomMenuParent>();
    holder->allElements = _allElements;
    holder->selectedElements = _selectedElements;
    // The address of the page's own set, not a copy, so the holder must not be used after the page
    // is gone.
    holder->templateSet = &_templateSet;
    // True for an empty selection as well as for one element.
    holder->isSingleSelect = _selectedElements->size() < 2;
    holder->language = QLocale().name();
    holder->actionStack = _mActionStack;
    holder->editingElement = _editingElement;
    holder->canvasOrigin = QPointF(_originX, _originY);
    holder->labelSize = QSizeF(_canvas->labelSize().width, _canvas->labelSize().height);
    QPointer<TemplatePage> self(this);
    // The canvas event is fired even if the page has gone; only the rebuild depends on it. That
    // rebuild gives the panel a new holder, so the one whose callback is running may be replaced
    // during the call.
    holder->refresh = [self] {
        EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
        if (self)
            self->rebuild();
    };
    _menuPage->setHolder(holder);
    _multiBar->setLabelArea(QRectF(holder->canvasOrigin, holder->labelSize));
    _multiBar->rebuild(*_selectedElements, _mActionStack, [self] {
        if (self)
            self->rebuild();
    });
    _undoWidget->refresh();
    _alignColumn->refresh();
    _palette->refresh();
    // Last, since the captions and the navigator's visibility set above change how wide the tool
    // row is.
    layoutLayers();
}

// The bare number is for editing, "3 / 8" for reading. It writes the text alone, leaving
// _inputPageIndex and the focus flag to the callers.
void TemplatePage::showPageFieldText(bool focused)
{
    if (focused)
        _pageField->setText(QString::number(_pageIndex));
    else
        _pageField->setText(QString::number(_pageIndex) + QStringLiteral(" / ") + QString::number(_pageCount));
}
