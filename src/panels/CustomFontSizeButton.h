#pragma once

#include "model/ValuePair.h"

#include <QList>
#include <QWidget>

#include <functional>

class DropDownButton;
class QLineEdit;
class WholeNumberField;

// The font size field: a whole number of print dots from 2 to 4800 that is typed, or picked
// from the preset sizes of its drop-down. A typed size is reported while typing; a text the
// field cannot take (a letter, a fraction, a size out of range) brings back the size it held
// and says the range, and leaving the field shows that size again.
class CustomFontSizeButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinValue = 2;
    static constexpr int kMaxValue = 4800;
    static constexpr int kHeight = 34;
    static constexpr int kNarrowMenuWidth = 160;
    static constexpr int kWideFieldFrom = 180;
    static constexpr int kShortcutsOffDelayMs = 100;
    static constexpr int kRefocusDelayMs = 300;
    static constexpr int kArrowRoom = 30;

    CustomFontSizeButton(int value, std::function<void(int)> onChanged,
                         std::function<void(const ValuePair<int> &)> onSelect, qreal width, bool mixedValue = false,
                         QWidget *parent = nullptr);
    ~CustomFontSizeButton() override;

    // The caller's rebuild: the size shown (cut to a whole number by the caller).
    void setValue(int value, bool mixedValue = false);
    int value() const { return _value; }
    QLineEdit *field() const { return _field; }
    DropDownButton *dropDown() const { return _dropDown; }
    bool isRefocusing() const { return _isRefocusing; }

    // The preset rows for the interface language (Chinese size names for "zh" locales).
    static QList<ValuePair<int>> presets(bool chinese);
    static bool chineseInterface();
    // The first preset row of that value, or -1.
    static int presetIndex(int value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void typed(const QString &text);
    void leave();
    void rebuildList();

    int _value;
    bool _mixed;
    qreal _width;
    bool _isRefocusing = false;
    std::function<void(int)> _onChanged;
    std::function<void(const ValuePair<int> &)> _onSelect;
    QLineEdit *_field;
    WholeNumberField *_entry;
    DropDownButton *_dropDown;
    QList<ValuePair<int>> _rows;
};
