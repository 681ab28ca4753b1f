#pragma once

#include "model/CustomData.h"
#include "model/ElData.h"

#include <QWidget>

#include <functional>

class DesktopNumberPicker;
class QLabel;
class QToolButton;

// The settings of one serial-number part: counting up or down, data pages per value, the
// step and the digit count, with a preview of the values they give. Every change goes
// through the owner's edit call, which records it; the part is found again by index at
// each change so a rebuilt part list is never written through a stale reference.
class SerialCode : public QWidget {
    Q_OBJECT
public:
    enum class Setting { direction, period, step, length };
    static constexpr int kMaxDigits = 19;
    static constexpr int kMaxStep = 999;
    static constexpr int kMaxPeriod = 10;
    // The preview lists values until it holds more than this many entries.
    static constexpr int kPreviewEntries = 30;

    // edit runs the mutation on the live part; false when the owner refused it.
    using Edit = std::function<bool(Setting, const std::function<void(CustomData &)> &)>;

    SerialCode(const CustomData &part, ElDataPtr element, Edit edit, QWidget *parent = nullptr);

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

private:
    void change(Setting setting, const std::function<void(CustomData &)> &mutation);
    void choose(int transType);
    void showDirection();
    void showPreview();
    static constexpr int kPreviewWidth = 300;

    CustomData _part;
    ElDataPtr _element;
    Edit _edit;
    QToolButton *_plus;
    QToolButton *_minus;
    DesktopNumberPicker *_period;
    DesktopNumberPicker *_step;
    DesktopNumberPicker *_length;
    QLabel *_preview;
};
