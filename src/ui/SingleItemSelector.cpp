#include "KitText.h"
#include "SingleItemSelector.h"

#include "HintBubble.h"
#include "KitIcons.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {
qreal onePixel() { return ScreenUtils::px1.value_or(1.0); }

int normalised(int index, qsizetype count) { return index < 0 || index >= count ? 0 : index; }

QList<bool> flagsFor(qsizetype count, int index)
{
    QList<bool> flags(count, false);
    if (index >= 0 && index < count)
        flags[index] = true;
    return flags;
}

QList<QWidget *> pictures(const QList<SelectorItem> &items, const QList<SelectorItem> &selectedItems, int index,
                          std::optional<qreal> pictureHeight)
{
    QList<QWidget *> out;
    for (int i = 0; i < items.size(); ++i) {
        const QString name = i == index && i < selectedItems.size() ? selectedItems[i].key : items[i].key;
        out.append(new SelectorPicture(name, ImageSingleItemSelector::kPicturePadding, pictureHeight));
    }
    return out;
}

void fillRow(QWidget *owner, QWidget *row)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row);
}
} // namespace

SelectorPicture::SelectorPicture(const QString &name, int padding, std::optional<qreal> pictureHeight,
                                 QWidget *parent)
    : QWidget(parent), _name(name), _padding(padding), _pictureHeight(pictureHeight)
{
}

void SelectorPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QRectF box = QRectF(rect()).adjusted(_padding, _padding, -_padding, -_padding);
    if (_pictureHeight && box.height() > *_pictureHeight)
        box = QRectF(box.left(), box.center().y() - *_pictureHeight / 2, box.width(), *_pictureHeight);
    KitIcons::paint(p, box, _name);
}

// ---------------------------------------------------------------------------------------

TextSingleItemSelector::TextSingleItemSelector(QList<SelectorItem> items, SelectorCallback onSelected, int index,
                                               QColor selectedColor, QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _onSelected(std::move(onSelected)),
      _index(normalised(index, _items.size())), _selectedColor(std::move(selectedColor))
{
    _buttons = new MToggleButtons(
        makeChildren(), flags(),
        [this](int i) {
            if (i != _index && _onSelected)
                _onSelected(i, _items[i]);
        },
        _selectedColor, kRadius, onePixel(), kHeight, this);
    fillRow(this, _buttons);
    setFixedHeight(qRound(kHeight));
    for (int i = 0; i < _buttons->count(); ++i) {
        new HintHover(
            _buttons->button(i), [i] { return hintText(i); },
            [] { return HintBubbleStyle::light(kHintWindowMargin); });
    }
}

QString TextSingleItemSelector::hintText(int i)
{
    return I18n::tr(QStringLiteral("code_set_mode_tips_") + QString::number(i));
}

QList<bool> TextSingleItemSelector::flags() const { return flagsFor(_items.size(), _index); }

QList<QWidget *> TextSingleItemSelector::makeChildren() const
{
    QList<QWidget *> out;
    for (int i = 0; i < _items.size(); ++i) {
        auto *label = new QLabel(_items[i].key);
        label->setAlignment(Qt::AlignCenter);
        QFont f = label->font();
        f.setPixelSize(kTextPx);
        label->setFont(f);
        setKitTextColor(label, i == _index ? QColor(Qt::white) : QColor::fromRgba(0xDE000000));
        out.append(label);
    }
    return out;
}

void TextSingleItemSelector::setIndex(int index)
{
    _index = normalised(index, _items.size());
    _buttons->setChildren(makeChildren(), flags());
}

// ---------------------------------------------------------------------------------------

ImageSingleItemSelector::ImageSingleItemSelector(QList<SelectorItem> items, QList<SelectorItem> selectedItems,
                                                 SelectorCallback onSelected, int index, QColor selectedColor,
                                                 QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _selectedItems(std::move(selectedItems)),
      _onSelected(std::move(onSelected)), _selectedColor(std::move(selectedColor))
{
    _index = normalised(index, _items.size());
    _buttons = new MToggleButtons(pictures(_items, _selectedItems, _index, std::nullopt),
                                  flagsFor(_items.size(), _index), [this](int i) { press(i); }, _selectedColor,
                                  kRadius, onePixel(), kHeight, this);
    fillRow(this, _buttons);
    setFixedHeight(qRound(kHeight));
}

void ImageSingleItemSelector::press(int i)
{
    if (i == _index)
        return;
    _index = i;
    refresh();
    if (_onSelected)
        _onSelected(i, _items[i]);
}

void ImageSingleItemSelector::refresh()
{
    _buttons->setChildren(pictures(_items, _selectedItems, _index, std::nullopt), flagsFor(_items.size(), _index));
}

void ImageSingleItemSelector::setIndex(int index)
{
    _index = normalised(index, _items.size());
    refresh();
}

void ImageSingleItemSelector::setItems(QList<SelectorItem> items, QList<SelectorItem> selectedItems, int index)
{
    _items = std::move(items);
    _selectedItems = std::move(selectedItems);
    setIndex(index);
}

// ---------------------------------------------------------------------------------------

ImageSingleItemSelector3::ImageSingleItemSelector3(QList<SelectorItem> items, QList<SelectorItem> selectedItems,
                                                   SelectorCallback onSelected, int index, QColor selectedColor,
                                                   QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _selectedItems(std::move(selectedItems)),
      _onSelected(std::move(onSelected)), _index(index), _selectedColor(std::move(selectedColor))
{
    _buttons = new MToggleMultiseriateButtons(
        pictures(_items, _selectedItems, _index, kPictureHeight), flagsFor(_items.size(), _index),
        [this](int i) {
            if (i != _index && _onSelected)
                _onSelected(i, _items[i]);
        },
        _selectedColor, onePixel(), this);
    fillRow(this, _buttons);
    setFixedHeight(qRound(MToggleMultiseriateButtons::kHeight));
}

void ImageSingleItemSelector3::refresh()
{
    _buttons->setChildren(pictures(_items, _selectedItems, _index, kPictureHeight), flagsFor(_items.size(), _index));
}

void ImageSingleItemSelector3::setIndex(int index)
{
    _index = index;
    refresh();
}
