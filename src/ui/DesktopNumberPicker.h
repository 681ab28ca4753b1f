#pragma once

#include "ThemeModelColors.h"
#include "WholeNumberField.h"
#include "model/Enums.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <optional>

// One of the two stacked arrow buttons of a number picker.
class PickerArrowButton : public QAbstractButton {
    Q_OBJECT
public:
    PickerArrowButton(bool up, QWidget *parent);

    bool isUp() const { return _up; }
    // White while a step this way stays in range, grey at the limit. Still pressable.
    void setActive(bool active);
    bool isActive() const { return _active; }
    void setIconSize(qreal size) { _iconSize = size; }
    QColor background() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool _up;
    bool _active = true;
    bool _hovered = false;
    qreal _iconSize = 12;
};

// What the two pickers share: the field with its filters, the arrow column, the Enter and
// focus-loss handling, the tap that selects all and the hand-off of the editor shortcuts.
class NumberPickerBase : public QWidget {
    Q_OBJECT
public:
    // The field holds the text; callers may read it.
    QLineEdit *controller() const { return _field; }
    PickerArrowButton *upButton() const { return _up; }
    PickerArrowButton *downButton() const { return _down; }

    // Up and down arrow actions.
    virtual void add() = 0;
    virtual void minus() = 0;
    virtual bool canDoAction(DoAction action) const = 0;

    static constexpr QRgb kBorderColor = 0xFFD5D5D5;
    static constexpr int kFieldGap = 5;
    static constexpr int kArrowGap = 2;
    static constexpr int kHandOffDelayMs = 100;
    static constexpr int kPressedWindowMs = 300;

    // Set for 300 ms after a press on the field while the shortcuts are handed off.
    bool pressedMark() const { return _pressedMark; }

protected:
    NumberPickerBase(qreal width, qreal height, qreal arrowWidth, const KTextStyle &textStyle,
                     bool handOffShortcuts, QWidget *parent);

    // The edit as filtered, or nothing when it is refused and the field keeps its old text.
    virtual std::optional<QString> filterEdit(const QString &oldText, const QString &edited) const = 0;
    virtual void onTyped(const QString &text) = 0;
    virtual void onFocusLost() = 0;
    virtual void refreshArrows() = 0;

    // Sets the text and collapses the caret at its end.
    void setFieldText(const QString &text);
    void applyLook();
    void setReadOnlyLayer(bool readOnly, std::function<void()> onReadOnlyTap);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    void edited(const QString &text);

    QLineEdit *_field;
    PickerArrowButton *_up;
    PickerArrowButton *_down;
    QWidget *_readOnlyLayer = nullptr;
    std::function<void()> _onReadOnlyTap;
    qreal _arrowWidth;
    KTextStyle _textStyle;
    bool _handOffShortcuts;
    bool _pressedMark = false;
    QString _lastText;
};

// A whole number with up and down arrows. It keeps its text and its number in step, keeps
// the number within its range and reports each accepted number through onChanged.
class DesktopNumberPicker : public NumberPickerBase {
    Q_OBJECT
public:
    struct Options {
        int maxValue = 100;
        int minValue = 0;
        int value = 0;
        int step = 1;
        std::function<void(int)> onChanged = {};
        qreal height = 32;
        qreal width = 100;
        qreal arrowWidth = 16;
        bool syncFromText = false;
        KTextStyle textStyle{QColor::fromRgba(0xFF1A1A1A), 16};
        bool handOffShortcuts = false;
        // For a caller that applies every number at once (the attribute panels): a typed
        // number below the minimum is not reported, and leaving the field puts back the
        // number it held. Otherwise such a number is reported and stays in the field, so the
        // caller's own check refuses it. Any other text the field cannot take (a letter, a
        // fraction, a number past the maximum) brings back the number held in both, and says
        // the range.
        bool onlyInRange = false;
    };

    explicit DesktopNumberPicker(Options options, QWidget *parent = nullptr);

    // The caller's rebuild: the number, limits and text are taken afresh.
    void rebuild(int value);
    void rebuild(int value, int minValue, int maxValue);

    int value() const { return _value; }
    int minValue() const { return _minValue; }
    int maxValue() const { return _maxValue; }

    void add() override;
    void minus() override;
    bool canDoAction(DoAction action) const override;

protected:
    std::optional<QString> filterEdit(const QString &oldText, const QString &edited) const override;
    void onTyped(const QString &text) override;
    void onFocusLost() override;
    void refreshArrows() override;

private:
    void step(int delta);
    void report(int value);

    Options _options;
    WholeNumberField *_entry = nullptr; // the rule of the field's text
    int _value = 0;
    int _maxValue = 0;
    int _minValue = 0;
    int _step = 1;
};

// A real number with one decimal, from a minimum to 300 in steps of 0.1, 300 by 32.
class DesktopDoubleNumberPicker : public NumberPickerBase {
    Q_OBJECT
public:
    static constexpr double kMaxValue = 300.0;
    static constexpr double kStep = 0.1;
    static constexpr int kMaxLength = 5; // "300.0"
    static constexpr qreal kWidth = 300;
    static constexpr qreal kHeight = 32;
    static constexpr qreal kArrowWidth = 16;
    static constexpr int kReadOnlySpace = 20;
    static constexpr int kReadOnlyUncovered = 25;
    static constexpr QRgb kReadOnlyLayerColor = 0x0F111111;

    struct Options {
        double minValue = 0.1;
        double value = 0.1;
        std::function<void(double)> onChanged = {};
        KTextStyle textStyle{QColor::fromRgba(0xFF1A1A1A), 16};
        bool readOnly = false;
        std::function<void()> onReadOnlyTap = {};
    };

    explicit DesktopDoubleNumberPicker(Options options, QWidget *parent = nullptr);

    void rebuild(double value);
    void rebuild(double value, double minValue, bool readOnly);

    double value() const { return _value; }
    double minValue() const { return _minValue; }
    bool isReadOnly() const { return _options.readOnly; }

    void add() override;
    void minus() override;
    bool canDoAction(DoAction action) const override;

    // Shortest text that reads back as the number, always with a fraction part (2.0).
    static QString text(double value);
    // Rounds to one decimal, halves away from zero.
    static double roundToTenth(double value);

protected:
    std::optional<QString> filterEdit(const QString &oldText, const QString &edited) const override;
    void onTyped(const QString &text) override;
    void onFocusLost() override;
    void refreshArrows() override;

private:
    void step(double delta);
    void report(double value);

    Options _options;
    double _value = 0;
    double _minValue = 0;
};
