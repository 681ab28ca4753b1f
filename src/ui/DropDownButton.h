#pragma once

#include "CommonWidgets.h"
#include "KitOverlay.h"
#include "model/ElBarcodeStyle.h"
#include "model/ValuePair.h"
#include "storage/Font.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

// One entry of an open drop-down list. A disabled entry cannot be chosen: it serves as a
// header or a notice.
template <typename T>
struct DropDownEntry {
    std::optional<T> value;
    std::function<QWidget *()> view;
    bool enabled = true;
};

// The closed face of a list: a box with the child and a downward chevron on its right.
struct DropDownFaceOptions {
    Qt::Alignment childAlign = Qt::AlignCenter;
    std::optional<BoxDecoration> decoration = {}; // a 0.5 px 0xFFD5D5D5 border when absent
    std::optional<qreal> height = {};
    std::function<QWidget *()> icon = {}; // an 18 px 0xFFD5D5D5 chevron when absent
    std::optional<qreal> width = {};
};

class DropDownFace : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kDefaultBorder = 0.5;
    static constexpr QRgb kGrey = 0xFFD5D5D5;
    static constexpr int kRightPadding = 8;
    static constexpr int kChevronSize = 18;

    DropDownFace(QWidget *child, const DropDownFaceOptions &options, QWidget *parent = nullptr);
    const BoxDecoration &decoration() const { return _decoration; }
    Qt::Alignment childAlign() const { return _align; }
    QWidget *icon() const { return _icon; }
    // Set by the drop-down while the pointer is over it or its list is open.
    void setHighlighted(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BoxDecoration _decoration;
    Qt::Alignment _align;
    QWidget *_icon = nullptr;
    bool _highlighted = false;
};

QWidget *buildDropDownCustomButton(QWidget *child, const DropDownFaceOptions &options = {});

// The downward chevron of the faces.
class ChevronIcon : public QWidget {
    Q_OBJECT
public:
    explicit ChevronIcon(int size, QColor color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
};

class DropDownListOverlay;

// A face that opens a list of entries under itself (above when there is no room) and
// reports the chosen entry's position. The typed front is buildDropDownButton.
class DropDownButton : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kPanelRadius = 9;

    struct Item {
        std::function<QWidget *()> view;
        bool enabled = true;
    };

    DropDownButton(QWidget *child, qreal listWidth, QList<Item> items, std::function<void(int)> onChosen,
                   int currentIndex, QWidget *parent = nullptr);
    // Its open list goes with it.
    ~DropDownButton() override;

    void open();
    void close();
    bool isOpen() const { return _list != nullptr; }
    DropDownListOverlay *list() const { return _list; }
    qreal listWidth() const { return _listWidth; }
    int currentIndex() const { return _current; }
    // The caller's rebuild with the value it now holds.
    void setCurrentIndex(int index) { _current = index; }
    const QList<Item> &items() const { return _items; }
    // For entries that change while the button lives: each opening reads them from here.
    void setItemSource(std::function<std::pair<QList<Item>, std::function<void(int)>>()> source)
    {
        _source = std::move(source);
    }
    void choose(int index);
    // The list closed by itself (its tab went, a key closed it): the button forgets it.
    void listGone(const DropDownListOverlay *list);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void highlight();

    QWidget *_child;
    qreal _listWidth;
    QList<Item> _items;
    std::function<void(int)> _onChosen;
    std::function<std::pair<QList<Item>, std::function<void(int)>>()> _source;
    int _current;
    DropDownListOverlay *_list = nullptr;
};

// The open list: a layer over the window that closes on a click beside the panel.
class DropDownListOverlay : public OverlayPopup {
    Q_OBJECT
public:
    explicit DropDownListOverlay(DropDownButton *owner);
    ~DropDownListOverlay() override;

    QWidget *panel() const { return _panel; }
    DropDownButton *owner() const { return _owner; }
    // The row views, one per entry, in list order.
    QList<QWidget *> rows() const { return _rows; }
    static QList<DropDownListOverlay *> openLists(const QWidget *window = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closing() override;

private:
    QPointer<DropDownButton> _owner;
    QWidget *_panel = nullptr;
    QList<QWidget *> _rows;
};

// Entries of any value type as the button's items, and the action that reports a chosen
// entry's value; the current position is that of the value, -1 when none holds it.
struct ErasedEntries {
    QList<DropDownButton::Item> items;
    std::function<void(int)> chosen;
    int current = -1;
};
template <typename T>
ErasedEntries eraseEntries(const QList<DropDownEntry<T>> &items, std::function<void(const T &)> onChanged,
                           const std::optional<T> &value)
{
    ErasedEntries out;
    for (int i = 0; i < items.size(); ++i) {
        out.items.append({items[i].view, items[i].enabled});
        if (out.current < 0 && value && items[i].value && *items[i].value == *value)
            out.current = i;
    }
    out.chosen = [items, onChanged = std::move(onChanged)](int i) {
        if (onChanged && i >= 0 && i < items.size() && items[i].value)
            onChanged(*items[i].value);
    };
    return out;
}

template <typename T>
DropDownButton *buildDropDownButton(QWidget *child, qreal width, const QList<DropDownEntry<T>> &items,
                                    std::function<void(const T &)> onChanged, const std::optional<T> &value)
{
    ErasedEntries erased = eraseEntries(items, std::move(onChanged), value);
    return new DropDownButton(child, width, erased.items, erased.chosen, erased.current);
}

// Entry lists of the application's option lists.
QList<DropDownEntry<BarCodeType>> getBarCodeTypeItems();
QList<DropDownEntry<BarCodeType>> getQRCodeTypeItems();
// The view of a ValuePair entry: its key with the list's side padding.
QWidget *valuePairEntryView(const QString &key);
// One entry per pair, in list order, whatever the pairs' value type.
template <typename V>
QList<DropDownEntry<ValuePair<V>>> getValuePairItems(const QList<ValuePair<V>> &list)
{
    QList<DropDownEntry<ValuePair<V>>> out;
    for (const ValuePair<V> &pair : list) {
        const QString key = pair.key;
        out.append({pair, [key] { return valuePairEntryView(key); }, true});
    }
    return out;
}

// The font list: user fonts, application fonts, and in picture print mode the system
// fonts, each group under a header. The entries are cached for the whole process.
QList<DropDownEntry<Font>> getFontDropdownItems();
// A drop-down of the font list that reads it again each time it opens, so that fonts
// imported or deleted while it lives, in its own tab or another, are listed as they are.
DropDownButton *buildFontDropDownButton(QWidget *child, qreal width, std::function<void(const Font &)> onChanged);
// The user-font entries; the font-management page empties them after adding or deleting
// user fonts, and the next getFontDropdownItems fills them again.
extern QList<DropDownEntry<Font>> userFontMenuItems;

// The font-management page, built for its tab (0 application fonts, 1 user fonts). The
// page belongs to the settings code, which installs its builder at start-up.
void setFontManagementPageBuilder(std::function<QWidget *(int page)> builder);

// The white 26 px circle with the font-management picture in the font group headers.
class FontManageButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDiameter = 26;
    static constexpr int kPicture = 16;

    explicit FontManageButton(int page, QWidget *parent = nullptr);
    int page() const { return _page; }
    // Opens the page dialog; when it closes, closes the open list and refreshes the editor.
    void press();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int _page;
    bool _hovered = false;
};

// A header of the font list: 48 px high on 0xFFE4E4E4 with its title and, for the user and
// application groups, the font-management button.
class FontGroupHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    FontGroupHeader(const QString &title, std::optional<int> managePage, QWidget *parent = nullptr);
    FontManageButton *manageButton() const { return _button; }
    QString title() const { return _title; }

private:
    QString _title;
    FontManageButton *_button = nullptr;
};
