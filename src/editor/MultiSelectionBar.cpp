#include "MultiSelectionBar.h"

#include "canvas/ActionStack.h"
#include "canvas/AttributesAction.h"
#include "canvas/CanvasUnits.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/I18n.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "panels/BarcodeAttributeMenu.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/PanelParts.h"
#include "panels/PanelIconButton.h"
#include "storage/FontManager.h"
#include "ui/DropDownButton.h"
#include "ui/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr int kBoxHeight = 34;

bool isTextOrDate(const ElData &e) { return e.type == ElementType::text || e.type == ElementType::date; }

// The white veil over a control that does not serve the selection; it takes the clicks.
class Veil : public QWidget {
public:
    explicit Veil(QWidget *over) : QWidget(over) { setGeometry(over->rect()); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 170)); }
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }
};

QWidget *divider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedSize(1, 24);
    line->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    return line;
}

QString shortcutTip(const QString &key, const QString &letter)
{
#ifdef Q_OS_MACOS
    return I18n::tr(key) + QStringLiteral("\n\u2318  ") + letter;
#else
    return I18n::tr(key) + QStringLiteral("\nCtrl  ") + letter;
#endif
}

// One element's part of a change: the live style copied before, changed, copied after.
template <typename Style>
struct Entry {
    std::shared_ptr<Style> before = std::make_shared<Style>();
    std::shared_ptr<Style> after = std::make_shared<Style>();
};

// The recorded class of a text-like target: cells and dates keep their own fields.
std::shared_ptr<ElTextStyle> textCopy(const ElData &target, bool withDateFields)
{
    if (target.styleAs<ElTableCellStyle>())
        return std::make_shared<ElTableCellStyle>();
    if (withDateFields && target.styleAs<ElDateStyle>())
        return std::make_shared<ElDateStyle>();
    return std::make_shared<ElTextStyle>();
}

bool *field(ElTextStyle &s, MultiSelectionBar::StyleField f)
{
    switch (f) {
    case MultiSelectionBar::StyleField::bold: return &s.bold;
    case MultiSelectionBar::StyleField::italic: return &s.italic;
    case MultiSelectionBar::StyleField::underline: return &s.underline;
    case MultiSelectionBar::StyleField::lineThrough: return &s.isLineThrough;
    default: return &s.isAntiWhite;
    }
}

} // namespace

// The style buttons' tooltips, in the order of StyleField.
QStringList MultiSelectionBar::styleTips()
{
    return {shortcutTip(QStringLiteral("bold"), "B"), shortcutTip(QStringLiteral("italic"), "I"),
            shortcutTip(QStringLiteral("underline"), "U"), I18n::tr(QStringLiteral("strikethrough")),
            I18n::tr(QStringLiteral("antiWhite"))};
}

void MultiSelectionBar::retranslate()
{
    const QStringList tips = styleTips();
    for (qsizetype i = 0; i < _styleButtons.size(); ++i)
        _styleButtons[i]->setToolTip(tips[i]);
}

MultiSelectionBar::MultiSelectionBar(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 3, 12, 3);
    row->setSpacing(10);

    _fontBox = new QWidget(this);
    auto *fontRow = new QHBoxLayout(_fontBox);
    fontRow->setContentsMargins(0, 0, 0, 0);
    fontRow->setSpacing(8);
    _fontName = PanelParts::faceLabel();
    _fontDrop = buildFontDropDownButton(PanelParts::faceWith(_fontName, kFontWidth), 300,
                                        [this](const Font &f) { chooseFont(f); });
    _fontDrop->setFixedSize(kFontWidth, kBoxHeight);
    fontRow->addWidget(_fontDrop);
    _fontSize = new CustomFontSizeButton(
        20, [this](int size) { setFontSize(size); }, [this](const ValuePair<int> &r) { setFontSize(r.value); },
        kSizeWidth);
    _fontSize->setFixedSize(kSizeWidth, kBoxHeight);
    fontRow->addWidget(_fontSize);
    _fontBox->setFixedSize(kFontWidth + 8 + kSizeWidth, kBoxHeight);
    _fontVeil = new Veil(_fontBox);
    row->addWidget(_fontBox);
    row->addWidget(divider(this));

    auto *styles = new QWidget(this);
    styles->setFixedSize(kStylesWidth, kBoxHeight);
    auto *styleRow = new QHBoxLayout(styles);
    styleRow->setContentsMargins(0, 0, 0, 0);
    const PanelIcon kIcons[] = {PanelIcon::bold, PanelIcon::italic, PanelIcon::underline, PanelIcon::strikeThrough,
                                PanelIcon::inverse};
    const QStringList tips = styleTips();
    for (int i = 0; i < 5; ++i) {
        auto *holder = new QWidget(styles);
        holder->setFixedSize(PanelIconButton::kSize, PanelIconButton::kSize);
        auto *b = new PanelIconButton(kIcons[i], tips[i], holder);
        connect(b, &QAbstractButton::clicked, this, [this, i] { toggleStyle(StyleField(i)); });
        _styleButtons.append(b);
        _styleVeils.append(new Veil(holder));
        styleRow->addWidget(holder);
    }
    row->addWidget(styles);
    row->addWidget(divider(this));

    _codeBox = new QWidget(this);
    _codeBox->setFixedSize(kCodeWidth, kBoxHeight);
    auto *codeLayout = new QHBoxLayout(_codeBox);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    _codeName = PanelParts::faceLabel();
    // One face, two lists: the 1D or the 2D kinds, after the selection.
    auto *linearFace = PanelParts::faceWith(_codeName, kCodeWidth);
    _linearDrop = buildDropDownButton<BarCodeType>(linearFace, 298, getBarCodeTypeItems(),
                                                   [this](const BarCodeType &t) { chooseCodeType(t.codeType); },
                                                   std::nullopt);
    _linearDrop->setFixedSize(kCodeWidth, kBoxHeight);
    codeLayout->addWidget(_linearDrop);
    auto *twoDName = PanelParts::faceLabel();
    _twoDDrop = buildDropDownButton<BarCodeType>(PanelParts::faceWith(twoDName, kCodeWidth), 298,
                                                 getQRCodeTypeItems(),
                                                 [this](const BarCodeType &t) { chooseCodeType(t.codeType); },
                                                 std::nullopt);
    _twoDDrop->setFixedSize(kCodeWidth, kBoxHeight);
    codeLayout->addWidget(_twoDDrop);
    _codeVeil = new Veil(_codeBox);
    row->addWidget(_codeBox);
    row->addWidget(divider(this));

    _lineType = new PanelParts::LineTypeDropDown([this](int t) { chooseLineType(t); }, kLineWidth, this);
    _lineVeil = new Veil(_lineType);
    row->addWidget(_lineType);
    row->addStretch(1);
    rebuild({}, nullptr, {});
}

QList<ElDataPtr> MultiSelectionBar::targets(const QList<ElDataPtr> &participants, Variant variant)
{
    QList<ElDataPtr> out;
    for (const ElDataPtr &e : participants) {
        if (variant == Variant::table && e->type == ElementType::table) {
            if (const auto *table = e->styleAs<ElTableStyle>())
                for (const ElDataPtr &cell : table->selectedCells)
                    out.append(cell);
        } else if ((variant == Variant::text && isTextOrDate(*e))
                   || (variant == Variant::code && e->type == ElementType::barcode)) {
            out.append(e);
        }
    }
    return out;
}

MultiSelectionBar::Summary MultiSelectionBar::summarise(const QList<ElDataPtr> &participants, Variant variant)
{
    Summary s;
    bool first = true;
    for (const ElDataPtr &e : targets(participants, variant)) {
        double size = 0;
        std::optional<int> id;
        std::optional<QString> family;
        bool on[5] = {false, false, false, false, false};
        if (const auto *bar = e->styleAs<ElBarcodeStyle>()) {
            size = bar->fontSize;
            id = bar->fontId;
            family = bar->fontFamily;
            on[0] = bar->bold;
            on[1] = bar->italic;
        } else if (auto *text = e->styleAs<ElTextStyle>()) {
            size = text->fontSize;
            id = text->fontId;
            family = text->fontFamily;
            for (int i = 0; i < 5; ++i)
                on[i] = *field(*text, StyleField(i));
            s.vertical = s.vertical || (isTextOrDate(*e) && text->textDirection == 2);
        } else {
            continue;
        }
        if (first) {
            s.fontSize = size;
            s.fontId = id;
            s.fontFamily = family;
            first = false;
        } else {
            s.sizeMixed = s.sizeMixed || size != s.fontSize;
            s.idMixed = s.idMixed || id != s.fontId;
            s.familyMixed = s.familyMixed || family != s.fontFamily;
        }
        for (int i = 0; i < 5; ++i)
            s.on[i] = s.on[i] && on[i];
    }
    return s;
}

void MultiSelectionBar::rebuild(const QList<ElDataPtr> &selected, ActionStack *stack,
                                std::function<void()> afterChange)
{
    _stack = stack;
    _afterChange = std::move(afterChange);

    // Which elements each control serves; another kind anywhere switches it off.
    const auto walk = [&](const std::function<int(const ElData &)> &joins) {
        QList<ElDataPtr> out;
        for (const ElDataPtr &e : selected) {
            const int verdict = joins(*e);
            if (verdict < 0)
                return QList<ElDataPtr>();
            out.append(e);
        }
        return out;
    };
    const auto fontKinds = [](const ElData &e) {
        return e.type == ElementType::barcode || isTextOrDate(e) || e.type == ElementType::table ? 1 : -1;
    };
    const auto styleKinds = [](const ElData &e) {
        if (const auto *bar = e.styleAs<ElBarcodeStyle>(); bar && e.type == ElementType::barcode)
            return bar->textPosition != 0 ? 1 : -1;
        return isTextOrDate(e) || e.type == ElementType::table ? 1 : -1;
    };
    const auto variantOf = [](const QList<ElDataPtr> &list) {
        if (list.isEmpty())
            return Variant::disabled;
        const auto all = [&](auto pred) { return std::all_of(list.begin(), list.end(), pred); };
        if (all([](const ElDataPtr &e) { return e->type == ElementType::barcode; }))
            return Variant::code;
        if (all([](const ElDataPtr &e) { return isTextOrDate(*e); }))
            return Variant::text;
        if (all([](const ElDataPtr &e) { return e->type == ElementType::table; }))
            return Variant::table;
        return Variant::disabled;
    };
    _fontParticipants = walk(fontKinds);
    _fontVariant = variantOf(_fontParticipants);
    _styleParticipants = walk(styleKinds);
    _styleVariant = variantOf(_styleParticipants);
    _fontSummary = summarise(_fontParticipants, _fontVariant);
    _styleSummary = summarise(_styleParticipants, _styleVariant);

    _codes = walk([](const ElData &e) { return e.type == ElementType::barcode || e.type == ElementType::qr ? 1 : -1; });
    const bool linear = std::all_of(_codes.begin(), _codes.end(),
                                    [](const ElDataPtr &e) { return e->type == ElementType::barcode; });
    const bool twoD = std::all_of(_codes.begin(), _codes.end(),
                                  [](const ElDataPtr &e) { return e->type == ElementType::qr; });
    _codeVariant = _codes.isEmpty() ? CodeVariant::disabled
        : linear                    ? CodeVariant::linear
        : twoD                      ? CodeVariant::twoD
                                    : CodeVariant::disabled;
    _lines = walk([](const ElData &e) { return e.type == ElementType::line || e.type == ElementType::shape ? 1 : -1; });

    showFontControls();
    showCodeControl();
    int lineType = 0;
    bool lineMixed = false;
    for (int i = 0; i < _lines.size(); ++i) {
        const auto *line = _lines[i]->styleAs<ElLineStyle>();
        const int t = line ? line->lineType : 0;
        if (i == 0)
            lineType = t;
        else
            lineMixed = lineMixed || t != lineType;
    }
    _lineType->showValue(lineType, lineMixed);
    _lineVeil->setVisible(_lines.isEmpty());
    _lineVeil->raise();
}

void MultiSelectionBar::showFontControls()
{
    const bool enabled = _fontVariant != Variant::disabled;
    const Summary &s = _fontSummary;
    QString name;
    if (!enabled) {
        // The default font of a new text, shown under the veil.
        const int defaultId = ElTextStyle().fontId.value_or(25);
        name = FontUtil::kDefaultFamily;
        for (const Font &font : FontManager::instance().usableFonts())
            if (font.id == defaultId) {
                name = font.name;
                break;
            }
        _fontSize->setValue(20);
    } else {
        if (!(s.familyMixed && s.idMixed))
            PanelParts::showFont(_fontName, _fontDrop, FontUtil::getFontFamily(s.fontId, s.fontFamily), kFontWidth);
        else
            _fontName->clear();
        _fontSize->setValue(int(std::trunc(s.fontSize)), s.sizeMixed);
    }
    if (!enabled)
        _fontName->setText(_fontName->fontMetrics().elidedText(name, Qt::ElideRight, kFontWidth - 50));
    _fontVeil->setVisible(!enabled);
    _fontVeil->raise();
    for (int i = 0; i < _styleButtons.size(); ++i) {
        const bool live = styleEnabled(StyleField(i));
        _styleButtons[i]->setChecked(live && _styleSummary.on[i]);
        _styleVeils[i]->setVisible(!live);
        _styleVeils[i]->raise();
    }
}

bool MultiSelectionBar::styleEnabled(StyleField f) const
{
    switch (_styleVariant) {
    case Variant::code: return f == StyleField::bold || f == StyleField::italic;
    case Variant::text:
        if (f == StyleField::underline || f == StyleField::lineThrough)
            return !_styleSummary.vertical;
        return true;
    case Variant::table: return f != StyleField::antiWhite;
    default: return false;
    }
}

bool MultiSelectionBar::styleOn(StyleField f) const { return styleEnabled(f) && _styleSummary.on[int(f)]; }

void MultiSelectionBar::showCodeControl()
{
    const bool twoD = _codeVariant == CodeVariant::twoD;
    _linearDrop->setVisible(!twoD);
    _twoDDrop->setVisible(twoD);
    QLabel *name = twoD ? _twoDDrop->findChild<QLabel *>() : _codeName;
    const QList<BarCodeType> &types = twoD ? ElQRCodeStyle::barCodeTypes() : ElBarcodeStyle::barcodeTypes();
    int value = ElBarcodeStyle::kDefaultCodeType;
    bool mixed = false;
    for (int i = 0; i < _codes.size(); ++i) {
        int v = 0;
        if (const auto *bar = _codes[i]->styleAs<ElBarcodeStyle>())
            v = bar->codeType;
        else if (const auto *qr = _codes[i]->styleAs<ElQRCodeStyle>())
            v = qr->qrType;
        if (i == 0)
            value = v;
        else
            mixed = mixed || v != value;
    }
    int current = 0;
    for (int i = 0; i < types.size(); ++i)
        if (types[i].codeType == value) {
            current = i;
            break;
        }
    (twoD ? _twoDDrop : _linearDrop)->setCurrentIndex(current);
    if (name)
        name->setText(mixed ? QString() : types.value(current).codeName);
    _codeVeil->setVisible(_codeVariant == CodeVariant::disabled);
    _codeVeil->raise();
}

void MultiSelectionBar::push(std::vector<AttributesData> entries)
{
    if (entries.empty() || !_stack)
        return;
    auto action = std::make_unique<ElementsAttributesAction>(std::move(entries));
    EventBusExt::getDefault().fire(RefreshElementContentEvent{});
    _stack->push(std::move(action));
    EventBusExt::getDefault().fire(RefreshCanvasPageEvent{});
    if (_afterChange)
        _afterChange();
}

void MultiSelectionBar::changeFonts(const std::function<void(ElData &, ElBarcodeStyle &)> &onCode,
                                    const std::function<void(ElTextStyle &)> &onText)
{
    CanvasUnits units;
    std::vector<AttributesData> entries;
    std::vector<ElDataPtr> resize;
    for (const ElDataPtr &e : targets(_fontParticipants, _fontVariant)) {
        if (auto *bar = e->styleAs<ElBarcodeStyle>()) {
            Entry<ElBarcodeStyle> entry;
            entry.before->copyStyle(*bar);
            onCode(*e, *bar);
            entry.after->copyStyle(*bar);
            entries.push_back({e, entry.before, entry.after});
            resize.push_back(e);
        } else if (auto *text = e->styleAs<ElTextStyle>()) {
            auto before = textCopy(*e, true), after = textCopy(*e, true);
            before->copyStyle(*text);
            onText(*text);
            text->dropLayouts();
            ElWidget::setElTextWidgetSize(*e);
            after->copyStyle(*text);
            entries.push_back({e, before, after});
        }
    }
    // A code's length follows once its entry is taken.
    for (const ElDataPtr &e : resize)
        ElWidget::setElBarCodeWidgetSize(*e);
    push(std::move(entries));
}

void MultiSelectionBar::chooseFont(const Font &font)
{
    if (_fontVariant == Variant::disabled)
        return;
    // An element already drawn with the font keeps its style as it is.
    changeFonts(
        [&font](ElData &, ElBarcodeStyle &bar) {
            if (font.drawsStyle(bar.fontId, bar.fontFamily))
                return;
            bar.fontId = font.id;
            bar.fontFamily = font.fontFamily;
        },
        [&font](ElTextStyle &text) {
            if (font.drawsStyle(text.fontId, text.fontFamily))
                return;
            text.fontId = font.id;
            text.fontFamily = font.fontFamily;
        });
}

void MultiSelectionBar::setFontSize(int size)
{
    if (_fontVariant == Variant::disabled)
        return;
    if (_fontSummary.fontSize == double(size) && !_fontSummary.sizeMixed)
        return;
    changeFonts(
        [size](ElData &e, ElBarcodeStyle &bar) {
            // A larger text takes more room across the bars; the bars stay where they are.
            double f = std::trunc(bar.fontSize - size) * ScreenUtils::widgetRatio();
            if (bar.textPosition >= 3 && bar.textPosition <= 5)
                f *= 2;
            bar.fontSize = size;
            if (bar.isVertical())
                e.frame.width -= f;
            else
                e.frame.height -= f;
        },
        [size](ElTextStyle &text) { text.fontSize = size; });
}

void MultiSelectionBar::toggleStyle(StyleField f)
{
    if (!styleEnabled(f))
        return;
    const bool value = !_styleSummary.on[int(f)];
    CanvasUnits units;
    std::vector<AttributesData> entries;
    for (const ElDataPtr &e : targets(_styleParticipants, _styleVariant)) {
        if (auto *bar = e->styleAs<ElBarcodeStyle>()) {
            Entry<ElBarcodeStyle> entry;
            entry.before->copyStyle(*bar);
            (f == StyleField::bold ? bar->bold : bar->italic) = value;
            entry.after->copyStyle(*bar);
            entries.push_back({e, entry.before, entry.after});
        } else if (auto *text = e->styleAs<ElTextStyle>()) {
            // A date records its text fields only.
            auto before = textCopy(*e, false), after = textCopy(*e, false);
            before->copyStyle(*text);
            *field(*text, f) = value;
            text->dropLayouts();
            after->copyStyle(*text);
            ElWidget::setElTextWidgetSize(*e);
            entries.push_back({e, before, after});
        }
    }
    push(std::move(entries));
}

void MultiSelectionBar::chooseCodeType(int codeType)
{
    CanvasUnits units;
    std::vector<AttributesData> entries;
    if (_codeVariant == CodeVariant::linear) {
        for (const ElDataPtr &e : _codes) {
            auto *bar = e->styleAs<ElBarcodeStyle>();
            Entry<ElBarcodeStyle> entry;
            entry.before->copyStyle(*bar);
            const bool vertical = bar->isVertical();
            const double lengthBefore = vertical ? e->frame.height : e->frame.width;
            BarcodeAttributeMenu::changeCodeType(*e, *bar, codeType);
            ElCodeSizing::fitCode(*e);
            // As in the code's panel: a longer kind keeps to the label (or to the length it
            // had, when that was already past the edge).
            if (!_labelArea.isEmpty()) {
                const double room = vertical ? _labelArea.bottom() - e->frame.y : _labelArea.right() - e->frame.x;
                ElCodeSizing::shrinkBarcodeToRoom(*e, *bar, std::max(room, lengthBefore));
            }
            entry.after->copyStyle(*bar);
            entries.push_back({e, entry.before, entry.after});
        }
    } else if (_codeVariant == CodeVariant::twoD) {
        if (codeType == ElQRCodeStyle::kTemplateQR) {
            toast(I18n::tr(QStringLiteral("ScanQRToast")), 0);
            return;
        }
        for (const ElDataPtr &e : _codes) {
            auto *qr = e->styleAs<ElQRCodeStyle>();
            Entry<ElQRCodeStyle> entry;
            entry.before->copyStyle(*qr);
            const QSizeF sizeBefore(e->frame.width, e->frame.height);
            qr->switchKind(codeType);
            ElCodeSizing::fitCode(*e, true);
            if (!_labelArea.isEmpty()) {
                const QSizeF room(std::max(_labelArea.right() - e->frame.x, sizeBefore.width()),
                                  std::max(_labelArea.bottom() - e->frame.y, sizeBefore.height()));
                ElCodeSizing::shrinkQrToRoom(*e, *qr, room);
            }
            entry.after->copyStyle(*qr);
            entries.push_back({e, entry.before, entry.after});
        }
    }
    push(std::move(entries));
}

void MultiSelectionBar::chooseLineType(int lineType)
{
    std::vector<AttributesData> entries;
    for (const ElDataPtr &e : _lines) {
        auto *line = e->styleAs<ElLineStyle>();
        if (!line)
            continue;
        // The shape's own fields stay out of the record: undo leaves them alone.
        Entry<ElLineStyle> entry;
        entry.before->copyStyle(*line);
        line->lineType = lineType;
        entry.after->copyStyle(*line);
        entries.push_back({e, entry.before, entry.after});
    }
    push(std::move(entries));
}
