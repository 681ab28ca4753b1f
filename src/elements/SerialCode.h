#pragma once

#include "model/CustomData.h"
#include "model/events/EventBus.h"

#include <QWidget>

#include <functional>
#include <optional>

class DesktopNumberPicker;
class QLabel;
class QToolButton;

// The settings of one serial-number part: counting up or down, data pages per value, the
// step and the digit count, with a preview of the values they give. The panel keeps no
// copy of the part: it reads the live one through the owner's read call whenever it shows
// it (after each change and when the start value changes elsewhere), and every change
// goes through the owner's edit call, which applies and records it.
class SerialCode : public QWidget {
    Q_OBJECT
public:
    enum class Setting { direction, period, step, length };
    static constexpr int kMaxDigits = 19;
    static constexpr int kMaxStep = 999;
    static constexpr int kMaxPeriod = 10;
    // The preview lists values until it holds more than this many entries.
    static constexpr int kPreviewEntries = 30;

    // read gives the live part, or nothing once it is gone.
    using Read = std::function<std::optional<CustomData>()>;
    // edit runs the mutation on the live part; false when the owner refused it.
    using Edit = std::function<bool(Setting, const std::function<void(CustomData &)> &)>;

    SerialCode(Read read, Edit edit, QWidget *parent = nullptr);

    // Shows the live part again; a picker being typed in keeps its text while it holds
    // the part's value.
    void refresh();

    QToolButton *plusChoice() const { return _plus; }
    QToolButton *minusChoice() const { return _minus; }
    DesktopNumberPicker *periodPicker() const { return _period; }
    DesktopNumberPicker *stepPicker() const { return _step; }
    DesktopNumberPicker *lengthPicker() const { return _length; }
    QLabel *preview() const { return _preview; }

    // A start padded with zeros or cut from the left to a digit count.
    static QString fitToLength(const QString &start, int length);
    // The values of data pages 0, 1, 2 … each repeated period times, every one followed
    // by ",", until more than kPreviewEntries are listed.
    static QString previewText(const CustomData &part);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void change(Setting setting, const std::function<void(CustomData &)> &mutation);
    void choose(int transType);
    void show(const CustomData &part);
    static constexpr int kPreviewWidth = 300;

    Read _read;
    Edit _edit;
    EventSubscription _startChanges;
    QToolButton *_plus;
    QToolButton *_minus;
    DesktopNumberPicker *_period;
    DesktopNumberPicker *_step;
    DesktopNumberPicker *_length;
    // The start when the length field took the focus: every length typed there cuts or pads
    // that start, so a length typed on the way (1 of 12) or refused loses none of its digits.
    std::optional<QString> _startWhileTyping;
    QLabel *_preview;
};
