/*
 * Turns the current selection into one visible page: a hint, an empty page or a scrolling column
 * of panels. New data enters through setHolder, which either hands it to the panels already shown
 * for the same element or calls build to replace the page. build takes the names from
 * panelNamesFor, makes a panel the first time its name is needed and keeps it in _panels for
 * reuse. Panels move back to this widget before their page is dropped, so they survive it; a
 * change of language discards them. The help tip source is one static shared by all instances.
 */
#include "EditMenuPage.h"

#include "AttributePanel.h"
#include "TextContentMenu.h"
#include "TextEntryEditMenu.h"

#include "model/ElDateStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "ui/TextIcon.h"
#include "ui/ThemeModelColors.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kPanelBackground = 0xFFF7F8FA;
constexpr QRgb kHintGrey = 0xFF8A8A8A;

QLabel *hintLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(kHintGrey));
    label->setPalette(pal);
    return label;
}

// The picture of the hint page: a pointer tapping an element on a label, drawn to fit.
class NotSelectedPicture : public QWidget {
public:
    static constexpr int kHeight = 110;
    explicit NotSelectedPicture(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("notSelectedPicture"));
        setFixedHeight(kHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min<qreal>(width(), height());
        // The box is 1.4 times as wide as it is high, and centred. In a widget of 254 by 110 px it
        // is 154 by 110 and starts at x 50, so at(0.05, 0.1) is the point (57.7, 11).
        const QRectF box((width() - side * 1.4) / 2, (height() - side) / 2, side * 1.4, side);
        const auto at = [&box](qreal x, qreal y) { return QPointF(box.left() + x * box.width(), box.top() + y * box.height()); };
        // The label, and an element on it with its selection frame.
        p.setPen(QPen(QColor::fromRgba(kHintGrey), 2));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(at(0.05, 0.1), at(0.95, 0.85)), 6, 6);
        p.setPen(QPen(ThemeModelColors::primary_blue_black, 1.5, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(at(0.2, 0.3), at(0.6, 0.6)));
        p.setPen(QPen(QColor::fromRgba(kHintGrey), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.27, 0.45), at(0.53, 0.45));
        // The pointer tapping it.
        QPainterPath arrow;
        arrow.moveTo(at(0.52, 0.5));
        arrow.lineTo(at(0.52, 0.9));
        arrow.lineTo(at(0.6, 0.8));
        arrow.lineTo(at(0.67, 0.95));
        arrow.lineTo(at(0.71, 0.92));
        arrow.lineTo(at(0.64, 0.77));
        arrow.lineTo(at(0.75, 0.76));
        arrow.closeSubpath();
        p.setPen(QPen(QColor::fromRgba(0xFF333333), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Drawn last and filled, so the pointer covers the part of the selection frame it
        // overlaps.
        p.setBrush(Qt::white);
        p.drawPath(arrow);
    }
};

// The source is empty until setHelpTipSource fills it, hence the test before it is called.
EditMenuPage::HelpTipSource &helpTipSource()
{
    static EditMenuPage::HelpTipSource source;
    return source;
}

// The page shown with nothing selected: what to do next, with a help tip when there is
// one; "nextTip" picks another and builds the page again.
QWidget *notSelectedPage(QWidget *parent, const std::function<void()> &rebuild)
{
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 0, 20, 0);
    column->addSpacing(52);
    column->addWidget(hintLabel(I18n::tr(QStringLiteral("unSelectElement")), 18, page));
    column->addSpacing(20);
    const auto &tips = helpTipSource();
    // false asks for a tip without forcing another. The source may answer with none; the plain
    // hint then stands in, while the nextTip button still appears.
    const std::optional<QString> tip = tips ? tips(false) : std::nullopt;
    if (tip) {
        auto *text = new HelpTipText(*tip, page);
        text->setObjectName(QStringLiteral("helpTip"));
        column->addWidget(text);
    } else {
        column->addWidget(hintLabel(I18n::tr(QStringLiteral("unSelectHint")), 14, page));
    }
    if (tips) {
        auto *next = new QPushButton(I18n::tr(QStringLiteral("nextTip")), page);
        next->setObjectName(QStringLiteral("nextTip"));
        next->setCursor(Qt::PointingHandCursor);
        next->setFlat(true);
        next->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-size: 14px; border: none; padding: 6px; }"
                                           "QPushButton:hover { text-decoration: underline; }")
                                .arg(ThemeModelColors::primary_blue_black.name()));
        // The answer of the forced call is dropped, because the new page asks again with false.
        // rebuild is captured by copy, as the parameter no longer exists when the click comes.
        QObject::connect(next, &QPushButton::clicked, page, [rebuild] {
            helpTipSource()(true);
            rebuild();
        });
        column->addSpacing(6);
        column->addWidget(next, 0, Qt::AlignHCenter);
    }
    // Spare height is shared 2 to 5 with the stretch at the bottom: 70 px left over gives 20 above
    // the picture and 50 below the last hint.
    column->addStretch(2);
    column->addWidget(new NotSelectedPicture(page));
    column->addWidget(hintLabel(I18n::tr(QStringLiteral("setHint")), 14, page));
    column->addStretch(5);
    return page;
}

} // namespace

EditMenuPage::EditMenuPage(QWidget *parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kPanelBackground));
    setPalette(pal);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
}

TextContentMenu *EditMenuPage::textContentMenu() const
{
    return qobject_cast<TextContentMenu *>(panel(QStringLiteral("TextContentMenu")));
}

TextEntryEditMenu *EditMenuPage::textEntryMenu() const
{
    return qobject_cast<TextEntryEditMenu *>(panel(QStringLiteral("TextEntryEditMenu")));
}

// _panels also holds panels made for earlier elements, so a name counts only while _shownNames has
// it too.
AttributePanel *EditMenuPage::panel(const QString &name) const
{
    return _shownNames.contains(name) ? _panels.value(name) : nullptr;
}

// Takes effect when a hint page is next built; one already open stays as it is. An empty source
// removes both the tip and the button.
void EditMenuPage::setHelpTipSource(HelpTipSource source) { helpTipSource() = std::move(source); }

// The names are also the keys of _panels, so a name listed for several kinds, such as
// TextAttributeMenu for text, date and table, means one shared panel.
QStringList EditMenuPage::panelNamesFor(const ElData &element, bool isSingleSelect)
{
    if (!isSingleSelect)
        return {QStringLiteral("LayoutMenu")};
    const QString content = QStringLiteral("TextContentMenu");
    const QString text = QStringLiteral("TextAttributeMenu");
    const QString location = QStringLiteral("LocationMenu");
    switch (element.type) {
    case ElementType::image: return {QStringLiteral("ImageAttributeMenu"), location};
    case ElementType::text: return {content, text, location};
    case ElementType::line: return {QStringLiteral("LineAttributeMenu")};
    case ElementType::barcode: return {content, QStringLiteral("BarcodeAttributeMenu"), location};
    case ElementType::qr: return {content, QStringLiteral("QrAttributeMenu"), location};
    case ElementType::date: return {QStringLiteral("DateContentMenu"), text, location};
    case ElementType::logo: return {QStringLiteral("LogoAttributeMenu"), location};
    case ElementType::shape: return {QStringLiteral("ShapeAttributeMenu"), location};
    case ElementType::table: return {QStringLiteral("TableAttributeMenu"), content, text, location};
    case ElementType::textEntry:
        // The text panel joins only when the style is an ElTextStyle; with another style the entry
        // panel stands alone.
        if (element.styleAs<ElTextStyle>())
            return {QStringLiteral("TextEntryEditMenu"), text};
        return {QStringLiteral("TextEntryEditMenu")};
    default: return {};
    }
}

void EditMenuPage::setHolder(std::shared_ptr<EditBottomMenuParent> holder)
{
    // Asked before _holder is replaced, since the rule compares old with new, and once per call,
    // because shouldNotify can clear a pending flag. The first holder has nothing to compare with
    // and counts as a change. holder must not be null.
    const bool notify = !_holder || holder->shouldNotify(*_holder);
    if (_holder && holder->language != _holder->language) {
        // The panels write their texts once: after a change of language they are made anew.
        for (AttributePanel *p : std::as_const(_panels)) {
            p->hide();
            p->deleteLater();
        }
        _panels.clear();
        _shown = Shown::none;
        _holder = std::move(holder);
        build();
        return;
    }
    _holder = std::move(holder);
    const ElDataPtr selected = _holder->singleSelected();
    // The type is compared as well as the id, because it decides which panels the page needs.
    const bool sameElement = selected && _shown == Shown::panels && selected->id == _shownId
        && selected->type == _shownKind;
    if (sameElement) {
        // build adds a name only once its panel is in _panels, so this lookup finds one for each
        // name. The page itself stays, and with it the scroll position.
        for (const QString &name : _shownNames)
            _panels.value(name)->setHolder(_holder);
        return;
    }
    if (notify || !sameElement)
        build();
}

// Needs _holder to be set. The scroll area is made anew on each call, so its position starts again
// at the top.
void EditMenuPage::build()
{
    // The panels outlive the page that showed them.
    for (AttributePanel *p : std::as_const(_panels)) {
        p->hide();
        p->setParent(this);
    }
    _shownNames.clear();
    if (_page) {
        _page->hide();
        // Deleted later and not at once, because the call may come from a click on the nextTip
        // button of this very page.
        _page->deleteLater();
    }
    _page = nullptr;
    const qsizetype count = _holder->selectedElements ? _holder->selectedElements->size() : 0;
    if (count == 0) {
        _shown = Shown::hint;
        _page = notSelectedPage(this, [this] { build(); });
    } else if (count > 1) {
        _shown = Shown::empty;
        _page = new QWidget(this);
    } else {
        _shown = Shown::panels;
        const ElDataPtr element = _holder->singleSelected();
        // Remembered for setHolder, which compares the next selection with these two to decide
        // whether the page can stay.
        _shownId = element->id;
        _shownKind = element->type;
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto *column = new QWidget;
        column->setObjectName(QStringLiteral("panelColumn"));
        // The id selector limits the transparent background to the column; a rule without it would
        // pass down to the panels inside.
        column->setStyleSheet(QStringLiteral("#panelColumn { background: transparent; }"));
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(14, 10, 10, 20);
        layout->setSpacing(16);
        for (const QString &name : panelNamesFor(*element, _holder->isSingleSelect)) {
            AttributePanel *p = _panels.value(name);
            if (!p) {
                p = AttributePanels::create(name, column);
                // A name for which no panel can be made is skipped and leaves no entry in
                // _shownNames.
                if (!p)
                    continue;
                _panels.insert(name, p);
            }
            layout->addWidget(p);
            _shownNames << name;
            // The data goes in before the panel appears. show is needed for reused panels, which
            // were hidden at the top of build.
            p->setHolder(_holder);
            p->show();
        }
        layout->addStretch(1);
        scroll->setWidget(column);
        // setWidget turns automatic background filling on for the column, so these calls must come
        // after it to let the background of EditMenuPage show through.
        scroll->viewport()->setAutoFillBackground(false);
        column->setAutoFillBackground(false);
        _page = scroll;
    }
    _column->addWidget(_page);
    _page->show();
}
