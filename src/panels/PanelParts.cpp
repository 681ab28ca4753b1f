/*
 * Builds the small widgets that panels are composed of: captions, rows, columns, number pickers,
 * picture selectors and two drop-downs. Values go in through the showValue functions and choices
 * come out through the callbacks given at construction. A pick in OptionDropDown or
 * LineTypeDropDown does not change the face by itself; the caller has to answer it with showValue.
 * Several helpers return widgets without a parent, which get one when they are put into a row,
 * column or face.
 */
#include "PanelParts.h"

#include "CustomHiddenWidget.h"

#include "elements/ElShapePainter.h"
#include "model/FontUtil.h"
#include "storage/FontManager.h"
#include "model/I18n.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/SingleItemSelector.h"
#include "ui/TextIcon.h"
#include "ui/ThemeModelColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace PanelParts {

QLabel *caption(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(I18n::tr(key), parent);
    QFont f = label->font();
    f.setPixelSize(14);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: #4A4A4A;"));
    return label;
}

// The control is moved into the new box, so it is deleted together with it.
QWidget *labelled(const QString &key, QWidget *control, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(caption(key, box));
    control->setParent(box);
    column->addWidget(control);
    return box;
}

// The open flag is captured by reference and written on each tap, so it has to outlive the
// section; a member of the owning panel does.
CustomHiddenWidget *section(const QString &titleKey, QWidget *body, bool &open, QWidget *owner, QWidget *trailing)
{
    // The callback needs the section's pointer, which does not exist until its constructor
    // returns. This shared cell is captured first and filled afterwards, so the callback must not
    // run during construction.
    auto self = std::make_shared<CustomHiddenWidget *>(nullptr);
    auto *s = new CustomHiddenWidget(
        I18n::tr(titleKey), body, open,
        [&open, self](bool expanded) {
            open = expanded;
            (*self)->setExpanded(expanded);
        },
        trailing, std::nullopt, owner);
    *self = s;
    return s;
}

QWidget *column(const QList<QWidget *> &widgets, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget *w : widgets) {
        w->setParent(box);
        layout->addWidget(w);
    }
    return box;
}

QLabel *faceLabel()
{
    auto *label = new QLabel;
    label->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 14px; padding-left: 8px;"));
    return label;
}

// Shows the font's own name, not the family key. If the family is not loaded, the default font's
// name stands in, and if that is missing too, the default family string.
void showFont(QLabel *name, DropDownButton *drop, const QString &family, int width)
{
    FontManager &fonts = FontManager::instance();
    const std::optional<Font> font = fonts.findLoadedFont(family);
    const std::optional<Font> fallback = fonts.findLoadedFont(FontUtil::kDefaultFamily);
    const QString shown = font ? font->name : fallback ? fallback->name : FontUtil::kDefaultFamily;
    // 50 pixels of the width are kept free of text: a field of 250 leaves 200 before the name is
    // cut with an ellipsis.
    name->setText(name->fontMetrics().elidedText(shown, Qt::ElideRight, width - 50));
    // Stays -1 when the family is not loaded, so the default's name is shown without marking its
    // entry as chosen.
    int chosen = -1;
    if (font) {
        const QList<DropDownEntry<Font>> items = getFontDropdownItems();
        for (int i = 0; i < items.size() && chosen < 0; ++i)
            if (items[i].value && *items[i].value == *font)
                chosen = i;
    }
    drop->setCurrentIndex(chosen);
}

QWidget *sideBySide(const QList<QWidget *> &widgets, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (QWidget *w : widgets) {
        w->setParent(box);
        row->addWidget(w);
    }
    // The stretch takes the spare width, so the widgets stay together at the left with 10 pixels
    // between them.
    row->addStretch(1);
    return box;
}

DesktopNumberPicker *picker(int minValue, int maxValue, std::function<void(int)> onChanged, int width)
{
    DesktopNumberPicker::Options o;
    o.minValue = minValue;
    o.maxValue = maxValue;
    // Only a start value; the caller puts the real one in with showValue.
    o.value = minValue;
    o.width = width;
    o.height = 32;
    o.arrowWidth = 16;
    o.syncFromText = true;
    o.handOffShortcuts = true;
    o.onlyInRange = true;
    o.onChanged = std::move(onChanged);
    return new DesktopNumberPicker(o);
}

// The texts are translated at the time of the call, and the values pass through unchanged in the
// same order.
QList<Option> translated(const QList<std::pair<const char *, int>> &rows)
{
    QList<Option> out;
    for (const auto &[key, value] : rows)
        out.append({I18n::tr(QString::fromLatin1(key)), value});
    return out;
}

QWidget *warningIcon(QWidget *parent)
{
    TooltipWidget::Options o;
    o.iconPath = QStringLiteral("images/ic_bar_warning.png");
    o.hintStyle = KTextStyle{Qt::white, 14};
    o.decoration = BoxDecoration{QColor::fromRgba(0xFFB8860B), QColor::fromRgba(0xFFB8860B), 1, 6};
    return new TooltipWidget(I18n::tr(QStringLiteral("operationTypeHint")), o, parent);
}

// The warning pointer is written without a test, so it must not be null. The row owns the icon,
// and the pointer is valid only as long as the row lives.
QWidget *barWidthCaption(QWidget **warning, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption(QStringLiteral("barWidth"), row));
    *warning = warningIcon(row);
    layout->addWidget(*warning);
    layout->addStretch(1);
    return row;
}

QList<ValuePair<int>> pictureItems(const QList<PanelIcon> &icons, bool selected)
{
    QList<ValuePair<int>> out;
    // The value of each entry is its position, so the unselected and selected lists built from the
    // same icons match index by index.
    for (int i = 0; i < icons.size(); ++i)
        out.append({PanelIcons::name(icons[i], selected), i});
    return out;
}

namespace {
// The two picture rows differ only in their height.
template <class Selector>
Selector *makePictureSelector(const QList<PanelIcon> &icons, std::function<void(int)> onIndex, QWidget *parent)
{
    auto *selector = new Selector(
        pictureItems(icons, false), pictureItems(icons, true),
        [onIndex = std::move(onIndex)](int i, const SelectorItem &) {
            // Calling an empty std::function would throw, so a selector without a callback just
            // ignores the press.
            if (onIndex)
                onIndex(i);
        },
        0, ThemeModelColors::primary_blue_black, parent);
    selector->setFixedWidth(kFieldWidth);
    return selector;
}
} // namespace

ImageSingleItemSelector *pictureSelector(const QList<PanelIcon> &icons, std::function<void(int)> onIndex,
                                         QWidget *parent)
{
    return makePictureSelector<ImageSingleItemSelector>(icons, std::move(onIndex), parent);
}

ImageSingleItemSelector3 *pictureSelector3(const QList<PanelIcon> &icons, std::function<void(int)> onIndex,
                                           QWidget *parent)
{
    return makePictureSelector<ImageSingleItemSelector3>(icons, std::move(onIndex), parent);
}

// Reports the item's value: 0 for "simple" and 1 for "professional".
TextSingleItemSelector *modeSelector(std::function<void(int)> onMode, QWidget *parent)
{
    auto *selector = new TextSingleItemSelector(
        {{I18n::tr(QStringLiteral("simple")), 0}, {I18n::tr(QStringLiteral("professional")), 1}},
        [onMode = std::move(onMode)](int, const SelectorItem &item) {
            if (onMode)
                onMode(item.value);
        },
        0, ThemeModelColors::primary_blue_black, parent);
    selector->setFixedWidth(kFieldWidth);
    return selector;
}

// A focused field is still overwritten when the values differ, for example when it holds 50 and
// the panel settled on 40.
void showValue(DesktopNumberPicker *picker, int value)
{
    // A field being typed into keeps its text: it reported that very number.
    if (!picker->controller()->hasFocus() || picker->value() != value)
        picker->rebuild(value);
}

QWidget *faceWith(QWidget *child, int width)
{
    DropDownFaceOptions face;
    face.height = kFieldHeight;
    face.width = width;
    face.childAlign = Qt::AlignLeft | Qt::AlignVCenter;
    return buildDropDownCustomButton(child, face);
}

// The list is moved into _options first, so everything below reads the member and not the emptied
// parameter.
OptionDropDown::OptionDropDown(QList<Option> options, std::function<void(int)> onChosen, int width, QWidget *parent)
    : QWidget(parent), _options(std::move(options))
{
    _face = faceLabel();
    _button = buildDropDownButton<Option>(
        faceWith(_face, width), width, getValuePairItems(_options),
        [onChosen = std::move(onChosen)](const Option &o) {
            if (onChosen)
                onChosen(o.value);
        },
        _options.isEmpty() ? std::nullopt : std::optional<Option>(_options.front()));
    _button->setParent(this);
    _button->setFixedSize(width, kFieldHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    setFixedSize(width, kFieldHeight);
    // Comes last because showValue uses both the face and the button. An empty list passes 0,
    // which matches nothing.
    showValue(_options.isEmpty() ? 0 : _options.front().value);
}

// With the values 3, 5, 5, showing 5 marks index 1, the first match, and showing 9 falls back to
// index 0.
void OptionDropDown::showValue(int value)
{
    int index = 0;
    for (int i = 0; i < _options.size(); ++i)
        if (_options[i].value == value) {
            index = i;
            break;
        }
    _button->setCurrentIndex(index);
    // QList::value returns a default option when the index is out of range, so an empty list gives
    // an empty text where operator[] would be invalid.
    _face->setText(_options.value(index).key);
}

QString OptionDropDown::shownText() const { return _face->text(); }

void OptionDropDown::choose(int index) { _button->choose(index); }

LineTypePicture::LineTypePicture(int lineType, int width, QWidget *parent) : QWidget(parent), _lineType(lineType)
{
    setFixedSize(width, 24);
    // Lets clicks through to the widget underneath, so the picture does not swallow the press
    // meant for the drop-down.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineTypePicture::setLineType(int lineType)
{
    _lineType = lineType;
    update();
}

// The line type is kept while blank, so turning blank off shows it again.
void LineTypePicture::setBlank(bool blank)
{
    _blank = blank;
    update();
}

void LineTypePicture::paintEvent(QPaintEvent *)
{
    if (_blank)
        return;
    QPainter p(this);
    constexpr double kStroke = 3;
    // Leaves 12 pixels free at each end and centres the stroke: at a height of 24 it starts at (24
    // - 3) / 2 = 10.5, and a width of 210 gives a line of 186.
    p.translate(12, (height() - kStroke) / 2);
    ElLine2Painter{kStroke, _lineType}.paint(p, QSizeF(width() - 24, kStroke));
}

LineTypeDropDown::LineTypeDropDown(std::function<void(int)> onChosen, int width, QWidget *parent) : QWidget(parent)
{
    _face = new LineTypePicture(0, width - 40);
    QList<DropDownButton::Item> items;
    // Items are added in the order of the line types, so the index the button reports is the line
    // type itself.
    for (int t = 0; t < LineTypePicture::kCount; ++t) {
        const int pictureWidth = width - 32;
        // Each call builds a new row. The type and width are captured by value because the loop
        // variables are gone once the constructor has returned. At a width of 250 the picture gets
        // 250 - 32 - 32 = 186 pixels, the second 32 being the row's side margins.
        items.append({[t, pictureWidth] {
                          auto *row = new QWidget;
                          auto *layout = new QHBoxLayout(row);
                          layout->setContentsMargins(16, 8, 16, 8);
                          layout->addWidget(new LineTypePicture(t, pictureWidth - 32));
                          return row;
                      },
                      true});
    }
    _button = new DropDownButton(
        faceWith(_face, width), width, items,
        [onChosen = std::move(onChosen)](int i) {
            if (onChosen)
                onChosen(i);
        },
        0, this);
    _button->setFixedSize(width, kFieldHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_button);
    setFixedSize(width, kFieldHeight);
}

void LineTypeDropDown::showValue(int lineType, bool blank)
{
    // A stored type outside the list (a damaged or foreign file) shows no picture.
    const bool known = lineType >= 0 && lineType < LineTypePicture::kCount;
    _face->setLineType(known ? lineType : 0);
    _face->setBlank(blank || !known);
    _button->setCurrentIndex(known ? lineType : -1);
}

void LineTypeDropDown::choose(int lineType) { _button->choose(lineType); }

} // namespace PanelParts
