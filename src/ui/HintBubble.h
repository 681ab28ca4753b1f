#pragma once

#include "CommonWidgets.h"
#include "KitOverlay.h"
#include "ThemeModelColors.h"

#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// How a hint bubble looks and where it may stand.
struct HintBubbleStyle {
    KTextStyle text;
    BoxDecoration decoration;
    std::optional<qreal> width; // fixed width; absent: as wide as the text, at most 320
    QMargins padding;
    int windowMargin = 10; // least distance from the left and right window edges
    int targetGap = 6;     // distance from the target (or the point) it explains

    // The toolbar look: white 14 px text on a dark grey rounded box.
    static HintBubbleStyle dark();
    // The help look: 14 px 0xFF1A1A1A on white with a 0xFFE4E4E4 border, radius 10, 150 wide.
    static HintBubbleStyle light(int windowMargin);
    // A code's refused content: white 16 px text on the red accent with a 0xFFE4E4E4 border,
    // radius 10, 200 wide, 50 px below the pointer.
    static HintBubbleStyle codeError();
};

// One hint on screen: a box in the target's window, under the target (above it when there
// is no room below), never closer to the window edges than its margin. It only shows: it
// goes with its target and at any key.
class HintBubble : public OverlayPopup {
    Q_OBJECT
public:
    static HintBubble *showFor(QWidget *target, const QString &text, const HintBubbleStyle &style);
    // The same for one spot of the target (in its coordinates), such as the pointer.
    static HintBubble *showAt(QWidget *target, const QRect &spot, const QString &text, const HintBubbleStyle &style);
    static void hideAll();
    // The bubble shown now, or null.
    static HintBubble *current();

    QWidget *target() const { return opener(); }
    QString text() const { return _text; }
    const HintBubbleStyle &style() const { return _style; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    HintBubble(QWidget *target, const QString &text, const HintBubbleStyle &style, std::optional<QRect> spot);
    void place();

    std::optional<QRect> _spot;
    QString _text;
    HintBubbleStyle _style;
    QSize _textSize;
    int _wrapFlags = Qt::TextWordWrap;
};

// Shows a bubble while the pointer rests on a widget. The text is asked for at each
// hover, so it follows the platform and the language; an empty text shows nothing.
class HintHover : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowDelayMs = 350;

    HintHover(QWidget *target, std::function<QString()> text, std::function<HintBubbleStyle()> style);

    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // Shows the bubble now, as a pointer resting on the widget would.
    void showNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_target;
    std::function<QString()> _text;
    std::function<HintBubbleStyle()> _style;
    QTimer _delay;
    bool _enabled = true;
};
