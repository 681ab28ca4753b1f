/*
 * Builds small styled pieces for the print dialog: labels, range fields, list faces and rows, a
 * text link, a refresh mark and a divider line. Pieces made without a parent belong to the caller
 * until a layout or another widget takes them. A range field takes two steps: rangeField() sets
 * its base size and style sheet, then fitRangeField() measures against that style and widens it.
 * The painted widgets store nothing of their own and work out their shapes from their size at
 * paint time.
 */
#include "PrintPageParts.h"

#include "model/I18n.h"
#include "ui/DropDownButton.h"
#include "ui/KitText.h"
#include "ui/ThemeModelColors.h"
#include "ui/WholeNumberField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace PrintPageParts {

namespace {
constexpr int kLineEditTextMargin = 2; // QLineEdit's own space on each side of its text
} // namespace

// Empty text, letters and numbers too large for an int all fail toInt() and give 1. A number that
// parses comes back as it is, so "0" gives 0 and "-3" gives -3; callers must still check the
// range.
int intOr1(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 1;
}

// The pixel size is cut to a whole number, so 14.8 becomes 14.
QLabel *label(const QString &text, qreal size, QRgb color, bool bold, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(int(size));
    f.setBold(bold);
    l->setFont(f);
    setKitTextColor(l, QColor::fromRgba(color));
    return l;
}

QLineEdit *rangeField(QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setFixedSize(kFieldWidth, kFieldHeight);
    f->setAlignment(Qt::AlignCenter);
    const QColor primary = ThemeModelColors::primary_blue_black;
    // The mask drops the alpha byte, so 0xFFD5D5D5 is written as the six digits d5d5d5.
    // refusedLook() is joined on after the arg() calls, which keeps its text out of their
    // substitution.
    f->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #%1; border-radius: 4px; font-size: 15px;"
                                    " color: #1a1a1a; background: white; }"
                                    " QLineEdit:focus { border: 1px solid %2; }")
                         .arg(kBorderGrey & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                         .arg(primary.name())
                     + WholeNumber::refusedLook());
    return f;
}

// Adds what the frame and margins take to what the digits need. If the inside of a 50 px field is
// 48 px and the number is 60 px wide, the text needs 60 + 4 + 1 = 65 and the field becomes 2 + 65
// = 67. A 30 px number would need 37, so the field stays at 50.
void fitRangeField(QLineEdit *field, qint64 largest)
{
    // The style sheet's font and border count, so they are applied first.
    field->ensurePolished();
    QStyleOptionFrame frame;
    frame.initFrom(field);
    // Measured at the base size, not the current one, so a field that was widened before can be
    // fitted again and shrink back.
    frame.rect = QRect(0, 0, kFieldWidth, kFieldHeight);
    frame.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field);
    const QRect inside =
        field->style()->subElementRect(QStyle::SE_LineEditContents, &frame, field).marginsRemoved(field->textMargins());
    // The line edit keeps 2 px each side of its text, and the caret takes one more.
    const int text = field->fontMetrics().horizontalAdvance(QString::number(largest)) + 2 * kLineEditTextMargin + 1;
    field->setFixedWidth(std::max(kFieldWidth, kFieldWidth - inside.width() + text));
}

QWidget *choiceFace(QWidget *child, int width, int height)
{
    DropDownFaceOptions o;
    o.width = width;
    o.height = height;
    o.childAlign = Qt::AlignLeft | Qt::AlignVCenter;
    o.decoration = BoxDecoration{Qt::white, QColor::fromRgba(kBorderGrey), 1, 4};
    return buildDropDownCustomButton(child, o);
}

QWidget *itemText(const QString &text, bool beta, int leftSpace)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(leftSpace, 0, 6, 0);
    row->setSpacing(6);
    auto *l = label(text, 14);
    // Plain text keeps a name that holds markup characters from being read as rich text.
    l->setTextFormat(Qt::PlainText);
    row->addWidget(l);
    if (beta) {
        auto *tag = label(QStringLiteral("Beta"), 12, 0xFFFF8A00);
        QFont f = tag->font();
        f.setItalic(true);
        tag->setFont(f);
        row->addWidget(tag);
    }
    row->addStretch(1);
    return w;
}

void replaceIn(QHBoxLayout *slot, QWidget *widget)
{
    // takeAt() hands the item over, and deleting the item does not delete its widget, so both are
    // dealt with here. The old widget is hidden at once because deleteLater() leaves it alive for
    // a while, and it would otherwise stay visible beside the new one. A null widget just empties
    // the slot.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (widget)
        slot->addWidget(widget);
}

QWidget *hbox(QWidget *parent, std::initializer_list<QWidget *> widgets, int spacing)
{
    auto *w = new QWidget(parent);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *x : widgets)
        l->addWidget(x);
    l->addStretch(1);
    return w;
}

TextLinkButton::TextLinkButton(const QString &text, int pixelSize, std::function<void()> onTap, QWidget *parent)
    : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    const QColor c = ThemeModelColors::primary_blue_black;
    setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-size: %2px;"
                                 " padding: 4px 6px; }"
                                 " QPushButton:hover { text-decoration: underline; }")
                      .arg(c.name())
                      .arg(pixelSize));
    // The callback moves into the connection and lives as long as the button; an empty one makes
    // the click do nothing.
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

RefreshButton::RefreshButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(24, 24);
    setToolTip(I18n::tr(QStringLiteral("reloadingPrinters")));
}

void RefreshButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 20));
        p.drawEllipse(rect());
    }
    // Leaves a 12 px square in the middle of the 24 px button.
    const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
    QPen pen(QColor::fromRgba(0xFF555555), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc starts
    // at 60 and ends at 350, leaving a 70 degree gap at the upper right.
    p.drawArc(box, 60 * 16, 290 * 16);
    // The arrow head at the arc's open end.
    const QPointF tip(box.center().x() + box.width() / 2 * 0.5, box.top() + box.height() * 0.07);
    QPainterPath head;
    head.moveTo(tip + QPointF(-3.2, -2.2));
    head.lineTo(tip + QPointF(1.2, 0.2));
    head.lineTo(tip + QPointF(-2.2, 3.4));
    p.drawPath(head);
}

void RefreshButton::enterEvent(QEnterEvent *e)
{
    // paintEvent() draws the hover disc from underMouse(), so the pointer's coming and going must
    // each ask for a repaint.
    update();
    QAbstractButton::enterEvent(e);
}

void RefreshButton::leaveEvent(QEvent *e)
{
    update();
    QAbstractButton::leaveEvent(e);
}

RangeDivider::RangeDivider(QWidget *parent) : QWidget(parent) { setFixedSize(kRangeDividerWidth, kFieldHeight); }

void RangeDivider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QPen(QColor::fromRgba(0xFFB0B0B0), 1));
    const int y = height() / 2;
    // With the fixed width of 100 the line runs from x = 16 to x = 84.
    p.drawLine(QPoint(16, y), QPoint(width() - 16, y));
}

} // namespace PrintPageParts
