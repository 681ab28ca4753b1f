#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QRgb>
#include <QString>

#include <functional>
#include <initializer_list>

class QEnterEvent;
class QHBoxLayout;
class QLabel;
class QLineEdit;

// The print dialog's small widgets and measures, shared by the files of PrintPage.
namespace PrintPageParts {

inline constexpr QRgb kTextColor = 0xFF1A1A1A;
inline constexpr QRgb kGreyText = 0xFF8C8C8C;
inline constexpr QRgb kBorderGrey = 0xFFD5D5D5;
inline constexpr QRgb kBannerOrange = 0xFFFF8A00;
inline constexpr QRgb kBannerFill = 0xFFFFF4E5;
inline constexpr int kFieldWidth = 50;
inline constexpr int kFieldHeight = 35;
inline constexpr int kRangeDividerWidth = 100;
inline constexpr int kPickerWidth = 80;
inline constexpr int kPickerHeight = 32;
inline constexpr int kCopiesWidth = 280;
inline constexpr int kPrinterBoxMax = 280;
inline constexpr int kPrintButtonHeight = 45;
inline constexpr int kCellGap = 40;
inline constexpr int kGroupGap = 20;
inline constexpr int kItemLeftSpace = 20;
inline constexpr int kModeCellWidth = 260;

// The number a field holds, 1 when it holds none.
int intOr1(const QString &text);
QLabel *label(const QString &text, qreal size, QRgb color = kTextColor, bool bold = false, QWidget *parent = nullptr);
// A field of the print range; the page gives it its whole-number rule (WholeNumberField).
QLineEdit *rangeField(QWidget *parent);
// Widens a range field, never below kFieldWidth, so its largest page shows whole in its font.
void fitRangeField(QLineEdit *field, qint64 largest);
// The closed face of the dialog's lists: a thin grey border with 4 px corners.
QWidget *choiceFace(QWidget *child, int width, int height);
QWidget *itemText(const QString &text, bool beta = false, int leftSpace = kItemLeftSpace);
// Swaps the widget held in a one-widget layout; the old one goes once the event that
// replaced it has finished (it may be the list that reported the choice).
void replaceIn(QHBoxLayout *slot, QWidget *widget);
QWidget *hbox(QWidget *parent, std::initializer_list<QWidget *> widgets, int spacing = 0);

// A borderless text button in the primary colour, underlined under the pointer.
class TextLinkButton : public QPushButton {
public:
    TextLinkButton(const QString &text, int pixelSize, std::function<void()> onTap, QWidget *parent = nullptr);
};

// The 16 px refresh mark beside the printer heading.
class RefreshButton : public QAbstractButton {
public:
    explicit RefreshButton(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
};

// A 1 px line across the space between the range fields.
class RangeDivider : public QWidget {
public:
    explicit RangeDivider(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace PrintPageParts
