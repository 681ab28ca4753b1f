#pragma once

#include "MToggleButtons.h"
#include "model/ValuePair.h"

#include <QList>
#include <QWidget>

#include <functional>

using SelectorItem = ValuePair<int>;
using SelectorCallback = std::function<void(int index, const SelectorItem &item)>;

// Joined text buttons with a help bubble each. It does not keep the selection: a press on
// another button is reported, and the caller passes the new index back with setIndex.
class TextSingleItemSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 32;
    static constexpr qreal kRadius = 3;
    static constexpr int kTextPx = 14;
    static constexpr int kHintWindowMargin = 30;

    TextSingleItemSelector(QList<SelectorItem> items, SelectorCallback onSelected, int index,
                           QColor selectedColor, QWidget *parent = nullptr);

    // The caller's rebuild with a new index; one outside the list becomes 0.
    void setIndex(int index);
    int index() const { return _index; }
    MToggleButtons *buttons() const { return _buttons; }
    // The translated help text of button i ("code_set_mode_tips_" and i).
    static QString hintText(int i);

private:
    QList<QWidget *> makeChildren() const;
    QList<bool> flags() const;

    QList<SelectorItem> _items;
    SelectorCallback _onSelected;
    int _index;
    QColor _selectedColor;
    MToggleButtons *_buttons;
};

// Joined picture buttons that show another picture when selected. It keeps the selection
// itself and shows a pressed button as selected at once.
class ImageSingleItemSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 29;
    static constexpr qreal kRadius = 5;
    static constexpr int kPicturePadding = 4;

    ImageSingleItemSelector(QList<SelectorItem> items, QList<SelectorItem> selectedItems,
                            SelectorCallback onSelected, int index, QColor selectedColor,
                            QWidget *parent = nullptr);

    // The caller's rebuild: the state's index is replaced by index (0 when outside the list).
    void setIndex(int index);
    // The caller's rebuild with other pictures.
    void setItems(QList<SelectorItem> items, QList<SelectorItem> selectedItems, int index);
    int index() const { return _index; }
    const QList<SelectorItem> &items() const { return _items; }
    const QList<SelectorItem> &selectedItems() const { return _selectedItems; }
    MToggleButtons *buttons() const { return _buttons; }

private:
    void press(int i);
    void refresh();

    QList<SelectorItem> _items;
    QList<SelectorItem> _selectedItems;
    SelectorCallback _onSelected;
    int _index = 0;
    QColor _selectedColor;
    MToggleButtons *_buttons;
};

// Taller picture buttons (40 px, pictures 30 px high); the caller keeps the selection and
// passes an index that lies within the list.
class ImageSingleItemSelector3 : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kPictureHeight = 30;

    ImageSingleItemSelector3(QList<SelectorItem> items, QList<SelectorItem> selectedItems,
                             SelectorCallback onSelected, int index, QColor selectedColor,
                             QWidget *parent = nullptr);

    void setIndex(int index);
    int index() const { return _index; }
    const QList<SelectorItem> &items() const { return _items; }
    MToggleButtons *buttons() const { return _buttons; }

private:
    void refresh();

    QList<SelectorItem> _items;
    QList<SelectorItem> _selectedItems;
    SelectorCallback _onSelected;
    int _index;
    QColor _selectedColor;
    MToggleButtons *_buttons;
};

// A picture from the application's set, scaled to fit inside its padding.
class SelectorPicture : public QWidget {
    Q_OBJECT
public:
    SelectorPicture(const QString &name, int padding, std::optional<qreal> pictureHeight, QWidget *parent = nullptr);
    QString name() const { return _name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    int _padding;
    std::optional<qreal> _pictureHeight;
};
