/*
 * Shows modal dialogs over a window: alerts sized to their content, and page dialogs that put a
 * given widget under a title bar. A show function creates a DialogLayer, fills its panel, presents
 * it and returns a future, which the layer finishes once, either in close() or in its destructor.
 * Buttons, keys and the close mark reach the layer through a QPointer, because closing schedules
 * its deletion while their callbacks may still be kept or running. Layers also register in one
 * list shared by all windows, from which the open dialogs of a window or a view are found. A view
 * inside a dialog finds its layer by walking up its parents.
 */
#include "Dialogs.h"

#include "CharacterLimit.h"
#include "CreatePage.h"
#include "KeyboardState.h"
#include "ListenerKeyboardKey.h"
#include "ThemeModelColors.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/StringUtils.h"
#include "model/TemplateSet.h"

#include <QAbstractButton>
#include <QGraphicsEffect>
#include <QGraphicsProxyWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QVBoxLayout>

namespace {

constexpr int kAlertWidth = 600;
// The effect, the mask and the shadow all build on this radius, so the three outlines stay
// matched.
constexpr int kPanelRadius = 10;
constexpr int kAlertTitleHeight = 40;
constexpr int kPageTitleHeight = 50;
constexpr int kContentPadding = 40;
constexpr int kButtonsBottomGap = 20;
constexpr int kSecondaryWidth = 600;
constexpr int kSecondaryHeightLess = 40;
// The margin a dialog keeps to the window's edges.
constexpr int kInsetHorizontal = 40;
// Both insets count twice, once per side: a layer of 800 by 600 leaves the panel at most 720 by
// 552.
constexpr int kInsetVertical = 24;
constexpr QRgb kSecondaryButton = 0xFFF2F2F2;
constexpr QRgb kSecondaryLabel = 0xFF1A1A1A;
constexpr QRgb kAlertText = 0xFF1A1A1A;
constexpr int kButtonTextInset = 12;

// A static inside the function is built on first use, so it does not depend on the order in which
// other statics start. The reference lets setCreatePageFactory() assign through it; the function
// is empty until then.
std::function<QWidget *()> &createPageFactory()
{
    static std::function<QWidget *()> factory;
    return factory;
}

// Layers in order of creation, newest last. closeDialogsOf() relies on that order when it walks
// from the end.
QList<QPointer<DialogLayer>> &dialogs()
{
    static QList<QPointer<DialogLayer>> list;
    return list;
}

// Starts at the view itself and goes up, so with nested dialogs the nearest layer wins. Gives null
// for a null view or one outside a dialog.
DialogLayer *dialogOf(const QWidget *view)
{
    for (const QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *layer = qobject_cast<const DialogLayer *>(w))
            return const_cast<DialogLayer *>(layer);
    }
    return nullptr;
}

// The factor is a percentage for QColor::darker(): 108 divides the colour's brightness by 1.08,
// and 100 would leave it unchanged.
QColor shade(const QColor &c, int factor) { return c.darker(factor); }

// The white "clear" cross.
class CloseMark : public QAbstractButton {
public:
    CloseMark(bool highlight, int side, QWidget *parent)
        : QAbstractButton(parent), _highlight(highlight)
    {
        setCursor(Qt::PointingHandCursor);
        // A click must not move the keyboard away from the panel or a field in it.
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(side, side);
        setObjectName(QStringLiteral("dialogCloseMark"));
        setAccessibleName(QStringLiteral("close"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // A faint white disc behind the cross: about 14% opaque under the mouse and 24% while
        // pressed.
        if (_highlight && (underMouse() || isDown())) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, isDown() ? 0x3D : 0x24));
            p.drawEllipse(r.center(), r.width() / 2, r.height() / 2);
        }
        // The Material "clear" glyph: 14 px arms in a 24 px square.
        const qreal arm = 7.0;
        // The arms are measured from the centre, so the cross has the same size in a 32 px and a
        // 40 px button.
        const QPointF c = r.center();
        QPen pen(Qt::white, 2.0);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        p.drawLine(c + QPointF(arm, -arm), c + QPointF(-arm, arm));
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The disc depends on underMouse(), so entering and leaving each have to ask for a
        // repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    bool _highlight;
};

class TitleBar : public QWidget {
public:
    TitleBar(const QString &title, int height, int leftGap, int rightGap, bool highlight,
             QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(height);
        // setPageDialogTitle() finds the bar and its label by these two object names; a name
        // changed here must be changed there too.
        setObjectName(QStringLiteral("dialogTitleBar"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(leftGap, 0, rightGap, 0);
        row->setSpacing(0);
        _title = new QLabel(title, this);
        _title->setObjectName(QStringLiteral("dialogTitle"));
        QFont f = _title->font();
        f.setPixelSize(18);
        _title->setFont(f);
        _title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // Titles may hold text typed by a user, so markup in them is shown as it stands.
        _title->setTextFormat(Qt::PlainText);
        row->addWidget(_title);
        row->addStretch(1);
        // The highlight flag also picks the size: 40 px to give the disc room, 32 px without it.
        _close = new CloseMark(highlight, highlight ? 40 : 32, this);
        row->addWidget(_close);
    }
    CloseMark *closeMark() const { return _close; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), ThemeModelColors::primary_blue_black);
    }

private:
    QLabel *_title;
    CloseMark *_close;
};

} // namespace

// Retitles the nearest dialog around the page. A null page, or one with no title bar above it,
// changes nothing.
void setPageDialogTitle(QWidget *page, const QString &title)
{
    // The title bar is a sibling of the page or of one of its holders, below the dialog's panel.
    for (QWidget *holder = page ? page->parentWidget() : nullptr; holder; holder = holder->parentWidget()) {
        // Looking at direct children only keeps the search from picking up a bar that lies deeper
        // in another branch of the holder.
        if (auto *bar = holder->findChild<QWidget *>(QStringLiteral("dialogTitleBar"), Qt::FindDirectChildrenOnly)) {
            if (auto *label = bar->findChild<QLabel *>(QStringLiteral("dialogTitle")))
                label->setText(title);
            return;
        }
    }
}

// The rounded panel: children are drawn into a picture first and the picture is cut to
// the rounded corners, so the title bar and the page get smooth corners too. In a page that
// a scaled window draws, a graphics effect is clipped as if the page were not scaled (the
// panel's left and top parts went missing): there a mask cuts the corners instead.
class DialogPanel : public QWidget {
public:
    explicit DialogPanel(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dialogPanel"));
        setAttribute(Qt::WA_StyledBackground, false);
        // The panel has to be able to hold the focus itself, since keyHandler runs from its own
        // key events.
        setFocusPolicy(Qt::StrongFocus);
        updateCorners();
    }
    // Returns true when it used the key. On false, or with no handler set, the key takes QWidget's
    // default path and can travel on to the parent.
    std::function<bool(QKeyEvent *)> keyHandler;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        updateCorners();
    }
    void showEvent(QShowEvent *event) override
    {
        // Whether the window is drawn through a graphics proxy can change between construction and
        // showing, so the choice of corners is made again here.
        QWidget::showEvent(event);
        updateCorners();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (keyHandler && keyHandler(event))
            return;
        QWidget::keyPressEvent(event);
    }

private:
    // Chooses between the two ways of cutting corners and may run any number of times. The effect
    // reads the panel's current picture at each draw, so one instance serves all sizes; the mask
    // is made for one size and has to be rebuilt after each resize.
    void updateCorners()
    {
        if (!window() || !window()->graphicsProxyWidget()) {
            if (!graphicsEffect()) {
                // A mask left from a time inside a proxy would still cut the panel with hard
                // edges, under the effect's smooth ones.
                clearMask();
                setGraphicsEffect(new RoundedClip(this));
            }
            return;
        }
        // Setting a null effect also deletes the old one, as the widget owns it.
        if (graphicsEffect())
            setGraphicsEffect(nullptr);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kPanelRadius, kPanelRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    class RoundedClip : public QGraphicsEffect {
    public:
        explicit RoundedClip(QObject *parent) : QGraphicsEffect(parent) {}

    protected:
        // Takes the panel and its children as one picture, multiplies it by the alpha of a rounded
        // shape of the same size, and paints the result where the source was.
        void draw(QPainter *painter) override
        {
            QPoint offset;
            // In the panel's own units: a device picture is not scaled with a scaled window.
            const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, NoPad);
            if (source.isNull())
                return;
            QImage cut = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Destination-in only touches pixels the source covers, so the mask covers all.
            QImage mask(cut.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, so it has to be cleared before the shape is
            // drawn on it.
            mask.fill(Qt::transparent);
            {
                QPainter shape(&mask);
                shape.setRenderHint(QPainter::Antialiasing);
                // The mask is drawn in raw pixels, so the radius grows with the pixel ratio: at a
                // ratio of 2 it is 20.
                const qreal radius = kPanelRadius * cut.devicePixelRatio();
                QPainterPath path;
                path.addRoundedRect(QRectF(mask.rect()), radius, radius);
                shape.fillPath(path, Qt::black);
            }
            // Set only after the shape is drawn, which counted in raw pixels. With the same ratio
            // as the picture, drawing at 0,0 lays the mask over it pixel for pixel.
            mask.setDevicePixelRatio(cut.devicePixelRatio());
            {
                QPainter cutter(&cut);
                // Keeps the picture in proportion to the mask's alpha: a pixel under alpha 0
                // disappears, one under 128 stays at about half, and this half coverage is what
                // smooths the edge.
                cutter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                cutter.drawImage(0, 0, mask);
            }
            painter->drawImage(offset, cut);
        }
    };
};

DialogTextButton::DialogTextButton(bool primary, const QString &text,
                                   std::function<void()> onPressed, QWidget *parent)
    : QPushButton(text, parent), _primary(primary)
{
    setMinimumSize(126, 42);
    setCursor(Qt::PointingHandCursor);
    // Clicking a button leaves the focus where it is, so Return and Escape still reach the panel's
    // handler afterwards.
    setFocusPolicy(Qt::NoFocus);
    QFont f = font();
    f.setPixelSize(16);
    setFont(f);
    setObjectName(primary ? QStringLiteral("dialogPrimaryButton")
                          : QStringLiteral("dialogSecondaryButton"));
    if (onPressed)
        connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
            // The call runs on a local copy, so the function and what it captured last until it
            // returns, even if the button goes away meanwhile.
            const auto callback = onPressed;
            callback();
        });
}

// Wide enough for the label inside the side padding the painting keeps.
QSize DialogTextButton::sizeHint() const
{
    // A label 150 px wide asks for 150 + 24 + 2 = 176 px. The final hint is the largest of this,
    // the style's own hint and the 126 by 42 minimum.
    const int label = fontMetrics().horizontalAdvance(text()) + 2 * kButtonTextInset + 2;
    return QPushButton::sizeHint().expandedTo(QSize(label, 0)).expandedTo(minimumSize());
}

void DialogTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed button is normally also under the mouse, so the pressed shade is tested first. The
    // half transparency of a disabled button comes last and applies to whichever shade was chosen.
    QColor fill = _primary ? ThemeModelColors::primary_blue_black : QColor::fromRgba(kSecondaryButton);
    if (isDown())
        fill = shade(fill, 118);
    else if (underMouse())
        fill = shade(fill, 108);
    if (!isEnabled())
        fill.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(_primary ? QColor(Qt::white) : QColor::fromRgba(kSecondaryLabel));
    p.setFont(font());
    p.drawText(rect().adjusted(kButtonTextInset, 0, -kButtonTextInset, 0), Qt::AlignCenter, text());
}

RenameDialogContent::RenameDialogContent(std::optional<int> maxLength,
                                         const std::optional<QString> &hintText, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("renameDialogContent"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);
    column->addSpacing(10);
    _field = new QLineEdit(this);
    // Only a missing hint falls back to the translated default; an empty one is used as given.
    _field->setPlaceholderText(hintText.value_or(I18n::tr(QStringLiteral("msgContentInputHint"))));
    QFont f = _field->font();
    f.setPixelSize(16);
    _field->setFont(f);
    _field->setStyleSheet(
        QStringLiteral("QLineEdit { padding: 8px; border: 1px solid black; border-radius: 4px;"
                       " background: white; color: #1A1A1A; }"
                       "QLineEdit:focus { border: 1px solid %1; }")
            .arg(ThemeModelColors::primary_blue_black.name()));
    column->addWidget(_field);
    // Without a limit the field gets neither the length rule nor a counter label.
    if (maxLength) {
        CharacterLimit::apply(_field, *maxLength);
        _counter = new QLabel(this);
        _counter->setObjectName(QStringLiteral("renameCounter"));
        QFont cf = _counter->font();
        cf.setPixelSize(12);
        _counter->setFont(cf);
        _counter->setStyleSheet(QStringLiteral("color: #8A000000; background: transparent;"));
        _counter->setAlignment(Qt::AlignRight);
        _counter->setContentsMargins(0, 4, 0, 0);
        const int limit = *maxLength;
        // Counts with StringUtils::characterCount() and not with length(), which counts UTF-16
        // units and gives 2 for a single emoji outside the basic plane. The limit is captured by
        // value, as the lambda outlives the constructor.
        auto refresh = [this, limit] {
            _counter->setText(QStringLiteral("%1/%2").arg(StringUtils::characterCount(_field->text())).arg(limit));
        };
        connect(_field, &QLineEdit::textChanged, this, refresh);
        // textChanged has not fired yet, so the first count is written by hand.
        refresh();
        column->addWidget(_counter);
    }
}

QString RenameDialogContent::text() const { return _field->text(); }
void RenameDialogContent::setText(const QString &text) { _field->setText(text); }

// Takes the focus each time the content is shown, so that typing can start without a click.
void RenameDialogContent::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _field->setFocus(Qt::OtherFocusReason);
}

// The writing side of the future that completion() hands out. It is defined ahead of the
// constructor and destructor, because the unique_ptr needs the full type there.
struct DialogLayer::Promise {
    QPromise<QVariant> promise;
};

DialogLayer::DialogLayer(QWidget *context, Kind kind, const QColor &barrier)
    : ModalLayer(context, barrier), _kind(kind), _caller(context),
      _promise(std::make_unique<Promise>())
{
    setObjectName(QStringLiteral("dialogLayer"));
    // Started before anything can ask for the future or close the layer.
    _promise->promise.start();
    _panel = new DialogPanel(this);
    dialogs().append(this);
    // The layer watches its parent's resizes, because the panel has to be centred again when the
    // area changes.
    if (parentWidget())
        parentWidget()->installEventFilter(this);
}

// A layer can be destroyed without close(), for instance together with its window. It then
// finishes with an empty result; an unfinished promise would cancel the future instead, and a
// then() step waiting on it would not run.
DialogLayer::~DialogLayer()
{
    dialogs().removeAll(this);
    dialogs().removeAll(nullptr);
    if (!_closed) {
        _closed = true;
        _promise->promise.addResult(QVariant());
        _promise->promise.finish();
    }
}

DialogCompletion DialogLayer::completion() const { return _promise->promise.future(); }

// The first call wins and later ones return at once, so the promise gets exactly one result.
void DialogLayer::close(const QVariant &result)
{
    if (_closed)
        return;
    // Set before finishing, because a then() step may run inside finish(). Code called from there
    // already finds this dialog closed and cannot close it twice.
    _closed = true;
    _promise->promise.addResult(result);
    _promise->promise.finish();
    hide();
    // The call often comes from a button or key event of the layer's own children, so deletion has
    // to wait until that event is done.
    deleteLater();
}

// Does nothing when _caller is null, so the dialog then stays open. Escape, and the Return key and
// close mark of an alert, use close() instead and do not have this condition.
void DialogLayer::closeThroughCaller(const QVariant &result)
{
    if (_caller)
        close(result);
}

// Closes the dialogs opened from the view or from a widget inside it, newest first, so a dialog
// goes before the one it was opened over. The view must not be null, and only dialogs in its
// window are looked at.
void DialogLayer::closeDialogsOf(const QWidget *view)
{
    const QList<DialogLayer *> open = openDialogs(view->window());
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        const QWidget *caller = (*it)->_caller;
        if (caller && (caller == view || view->isAncestorOf(caller)))
            (*it)->close();
    }
}

// A null window means all windows. Layers that are closed but still waiting for deletion are left
// out; the rest come oldest first.
QList<DialogLayer *> DialogLayer::openDialogs(const QWidget *window)
{
    QList<DialogLayer *> result;
    for (const auto &d : dialogs()) {
        if (d && !d->_closed && (!window || d->window() == window))
            result.append(d);
    }
    return result;
}

// A page dialog hears Escape only through its listener, so the keyboard goes there: after
// a rebuild removed the focused view, or a dialog above it closed.
QWidget *DialogLayer::focusTarget() { return _keyListener ? _keyListener : _panel; }

QWidget *DialogLayer::panel() const { return _panel; }

// Works out the panel's size by kind, keeps it within the insets and centres it. In a layer of
// 1000 by 700, an alert 250 high is 600 wide and sits at 200, 225.
void DialogLayer::placePanel()
{
    const QSize area = size();
    // A layer narrower than both insets gives 0 here, not a negative size.
    const int maxW = qMax(0, area.width() - 2 * kInsetHorizontal);
    const int maxH = qMax(0, area.height() - 2 * kInsetVertical);
    QSize s;
    switch (_kind) {
    case Kind::alert: {
        const int w = qMin(kAlertWidth, maxW);
        // Brings the layout up to date so that the height read next fits the present content. The
        // panel must already have its layout, which the show functions install before they place
        // it.
        _panel->layout()->activate();
        // Wrapped text gets taller as the panel gets narrower, so the height is asked for at the
        // final width where the content supports that.
        const int h = _panel->hasHeightForWidth() ? _panel->heightForWidth(w)
                                                  : _panel->sizeHint().height();
        s = QSize(w, qMin(h, maxH));
        break;
    }
    case Kind::page: {
        const QSize wanted = GlobalConfig::windowSize();
        s = QSize(qMin(wanted.width(), maxW), qMin(wanted.height(), maxH));
        break;
    }
    case Kind::secondaryPage:
        // _maxHeight is used as the height itself, whatever the page would ask for: 560 in a layer
        // 600 high becomes 552.
        s = QSize(qMin(kSecondaryWidth, maxW), qMin(qRound(_maxHeight), maxH));
        break;
    }
    _panel->setGeometry((area.width() - s.width()) / 2, (area.height() - s.height()) / 2,
                        s.width(), s.height());
}

void DialogLayer::paintEvent(QPaintEvent *event)
{
    ModalLayer::paintEvent(event);
    // A soft shadow under the panel.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel = _panel->geometry();
    // Eight outlines, each 1 px larger than the last and all moved 3 px down, with alpha falling
    // from 9 to 2. They overlap near the panel and thin out outwards, so the shadow reaches 8 px
    // sideways, 5 px above and 11 px below.
    for (int i = 1; i <= 8; ++i) {
        p.setBrush(QColor(0, 0, 0, 10 - i));
        const QRectF r = panel.adjusted(-i, -i + 3, i, i + 3);
        p.drawRoundedRect(r, kPanelRadius + i, kPanelRadius + i);
    }
}

bool DialogLayer::eventFilter(QObject *watched, QEvent *event)
{
    // placePanel() reads the layer's own size, which may not yet follow the parent's while this
    // event is being handled, so the call is queued. With the layer as context, it is dropped if
    // the layer is deleted first.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { placePanel(); }, Qt::QueuedConnection);
    return ModalLayer::eventFilter(watched, event);
}

DialogCompletion showAlertDialog(QWidget *context, const QString &title, QWidget *content,
                                 const AlertDialogOptions &options)
{
    // With no widget to attach to, no dialog appears. The content was handed over and is deleted,
    // and the caller gets a finished future with an empty result, the same as from a dismissed
    // dialog.
    if (!context) {
        delete content;
        QPromise<QVariant> none;
        none.start();
        none.addResult(QVariant());
        none.finish();
        return none.future();
    }
    KeyboardState::instance();
    auto *layer = new DialogLayer(context, DialogLayer::Kind::alert, Qt::transparent);
    layer->setBarrierColor(QColor::fromRgba(kDefaultBarrierColor));
    QPointer<DialogLayer> guard(layer);
    DialogPanel *panel = layer->_panel;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // placePanel() alone decides the panel's size and may make it lower than its content, so the
    // layout must not set limits on it.
    column->setSizeConstraint(QLayout::SetNoConstraint);

    auto *bar = new TitleBar(title, kAlertTitleHeight, 10, 10, false, panel);
    column->addWidget(bar);
    layer->_closeMark = bar->closeMark();

    auto *contentBox = new QWidget(panel);
    contentBox->setObjectName(QStringLiteral("dialogContent"));
    auto *contentLayout = new QVBoxLayout(contentBox);
    contentLayout->setContentsMargins(kContentPadding, kContentPadding, kContentPadding,
                                      kContentPadding);
    if (content) {
        content->setParent(contentBox);
        contentLayout->addWidget(content);
    }
    column->addWidget(contentBox);

    const bool autoPop = options.autoPopAfterClickButton;
    // Closes first and calls back second, so the future is finished before the callback runs and
    // the callback may open another dialog. The callback is copied, since the options may be gone
    // when the button is pressed.
    auto rightAction = [guard, autoPop, cb = options.rightButtonCallBack](bool throughCaller) {
        if (autoPop && guard) {
            if (throughCaller)
                guard->closeThroughCaller();
            else
                guard->close();
        }
        if (cb)
            cb();
    };
    // The reverse order of the right button: the callback runs while the dialog is still open, and
    // closing follows.
    auto leftAction = [guard, autoPop, cb = options.leftButtonCallBack] {
        if (cb)
            cb();
        if (autoPop && guard)
            guard->closeThroughCaller();
    };

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    // Equal stretches around the buttons share the free width: two buttons of 126 px in a 600 px
    // panel leave three gaps of 116 px.
    buttons->addStretch(1);
    if (!options.isSingleButton) {
        auto *left = new DialogTextButton(
            false, options.leftButtonText.value_or(I18n::tr(QStringLiteral("cancel"))), leftAction,
            panel);
        buttons->addWidget(left);
        buttons->addStretch(1);
        if (options.extraButton) {
            options.extraButton->setParent(panel);
            buttons->addWidget(options.extraButton);
            buttons->addStretch(1);
        }
    } else if (options.extraButton) {
        // Only the right button is shown; the extra one is not wanted here.
        options.extraButton->deleteLater();
    }
    auto *right = new DialogTextButton(
        true, options.rightButtonText.value_or(I18n::tr(QStringLiteral("buttonSure"))),
        [rightAction] { rightAction(true); }, panel);
    buttons->addWidget(right);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(kButtonsBottomGap);

    // The close mark closes the alert even when autoPopAfterClickButton is off; that option covers
    // only the two buttons and Return.
    QObject::connect(bar->closeMark(), &QAbstractButton::clicked, layer,
                     [guard, cb = options.titleCallBack] {
                         if (guard)
                             guard->close();
                         if (cb)
                             cb();
                     });

    const bool hasRight = static_cast<bool>(options.rightButtonCallBack);
    // The key pressed decides, never a key still counted as held: the release of an Enter
    // that accepted a file dialog may never come, and Escape must not turn into Sure.
    panel->keyHandler = [guard, hasRight, rightAction](QKeyEvent *event) {
        // Repeats of a held key are used up without effect, so a Return held since before the
        // alert opened does not accept it.
        if (event->isAutoRepeat())
            return true;
        if (event->key() == Qt::Key_Return) {
            // Without a right callback Return is still used up, but the alert stays open.
            if (hasRight)
                rightAction(false);
            return true;
        }
        if (event->key() == Qt::Key_Escape) {
            if (guard)
                guard->close();
            return true;
        }
        return false;
    };

    layer->present();
    layer->placePanel();
    panel->show();
    panel->setFocus(Qt::OtherFocusReason);
    // A content field that asks for the focus gets it; keys it does not use reach the panel.
    if (content) {
        // The panel has just taken the focus, also from a field that got it on being shown, so the
        // rename field is given it again.
        if (auto *rename = qobject_cast<RenameDialogContent *>(content))
            rename->field()->setFocus(Qt::OtherFocusReason);
    }
    return layer->completion();
}

DialogCompletion showAlertDialog(QWidget *context, const QString &title, const QString &content,
                                 const AlertDialogOptions &options)
{
    auto *label = new QLabel(content);
    label->setObjectName(QStringLiteral("alertText"));
    // Wrapping makes the label's height depend on its width, which placePanel() asks about. The
    // label has no parent here; the overload called below takes it over, or deletes it when there
    // is no context.
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(QColor::fromRgba(kAlertText).name()));
    return showAlertDialog(context, title, label, options);
}

DialogCompletion openPageDialog(QWidget *context, DialogLayer::Kind kind, const QString &title,
                                QWidget *page, const QColor &barrier, bool listener,
                                qreal maxHeight, const QVariant &routeSettings)
{
    // The page belongs to this function from the call on, so it is deleted here when no dialog can
    // be made.
    if (!context) {
        delete page;
        QPromise<QVariant> none;
        none.start();
        none.addResult(QVariant());
        none.finish();
        return none.future();
    }
    KeyboardState::instance();
    auto *layer = new DialogLayer(context, kind, barrier);
    layer->_maxHeight = maxHeight;
    layer->_routeSettings = routeSettings;
    layer->_page = page;
    QPointer<DialogLayer> guard(layer);
    DialogPanel *panel = layer->_panel;
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Created without a parent, because it goes either into the key listener or straight into the
    // panel.
    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    auto *bar = new TitleBar(title, kPageTitleHeight, 20, 15, true, column);
    columnLayout->addWidget(bar);
    layer->_closeMark = bar->closeMark();
    auto *pageArea = new QWidget(column);
    pageArea->setObjectName(QStringLiteral("dialogPageArea"));
    pageArea->setAutoFillBackground(true);
    QPalette pal = pageArea->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pageArea->setPalette(pal);
    auto *pageLayout = new QVBoxLayout(pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    if (page) {
        page->setParent(pageArea);
        pageLayout->addWidget(page);
    }
    // The page area takes all the height the bar leaves: 510 px in a panel of 560.
    columnLayout->addWidget(pageArea, 1);

    // Escape closes the dialog directly here and does not ask a PageCloseHandler; only the close
    // mark does that.
    if (kind == DialogLayer::Kind::page && listener) {
        auto *keyListener = new ListenerKeyboardKey(
            [guard] {
                if (guard)
                    guard->close();
            },
            Qt::Key_Escape, column, panel);
        outer->addWidget(keyListener);
        layer->_keyListener = keyListener;
    } else {
        column->setParent(panel);
        outer->addWidget(column);
        // A page that answers its own keys has them whenever the dialog is given them, as when
        // the layer takes them back from a widget behind it.
        if (kind == DialogLayer::Kind::page && page && page->focusPolicy() != Qt::NoFocus)
            panel->setFocusProxy(page);
    }
    if (kind == DialogLayer::Kind::secondaryPage) {
        // A secondary page has no key listener, so Escape is heard by the panel itself. Other keys
        // are passed on.
        panel->keyHandler = [guard](QKeyEvent *event) {
            if (event->key() == Qt::Key_Escape) {
                if (guard)
                    guard->close();
                return true;
            }
            return false;
        };
    }

    QObject::connect(bar->closeMark(), &QAbstractButton::clicked, layer, [guard, page] {
        if (!guard)
            return;
        // A page that implements PageCloseHandler takes over the close mark. The dialog stays open
        // until the page closes it, for example through closeDialogOf().
        if (auto *handler = dynamic_cast<PageCloseHandler *>(page)) {
            handler->onClose();
            return;
        }
        guard->closeThroughCaller();
    });

    layer->present();
    layer->placePanel();
    panel->show();
    // The panel's handler hears Escape only if the keys reach the panel, so it is given the focus
    // at the start.
    if (kind == DialogLayer::Kind::secondaryPage)
        panel->setFocus(Qt::OtherFocusReason);
    return layer->completion();
}

DialogCompletion showPageDialog(QWidget *context, const QString &title, QWidget *page,
                                const PageDialogOptions &options)
{
    // The height is passed as 0 because placePanel() reads it only for secondary pages.
    return openPageDialog(context, DialogLayer::Kind::page, title, page, options.barrierColor,
                          options.listener, 0, options.routeSettings);
}

DialogCompletion showSecondaryPageDialog(QWidget *context, const QString &title, QWidget *page,
                                         const SecondaryPageDialogOptions &options)
{
    // Without a given height, a configured window 600 high leads to 560. placePanel() may still
    // lower this to fit the layer.
    const qreal maxHeight =
        options.maxHeight.value_or(GlobalConfig::windowSize().height() - kSecondaryHeightLess);
    return openPageDialog(context, DialogLayer::Kind::secondaryPage, title, page,
                          options.barrierColor, false, maxHeight, {});
}

// Affects dialogs opened afterwards. Setting an empty function brings back the standard
// CreatePage.
void setCreatePageFactory(std::function<QWidget *()> factory)
{
    createPageFactory() = std::move(factory);
}

QFuture<std::optional<TemplateSet>> showCreateTemplateDialog(QWidget *context)
{
    const auto &factory = createPageFactory();
    QWidget *page = factory ? factory() : new CreatePage;
    // The page's result is turned into a template by a step that runs once the dialog finishes.
    // Closing without a result delivers an empty QVariant, which becomes nullopt, as does a value
    // of another type.
    return showPageDialog(context, I18n::tr(QStringLiteral("fragmentTemplateNew")), page)
        .then([](const QVariant &value) -> std::optional<TemplateSet> {
            if (value.canConvert<TemplateSet>() && value.isValid())
                return value.value<TemplateSet>();
            return std::nullopt;
        });
}

// Returns true only if this call closed the dialog. A closed layer stays in the parent chain until
// it is deleted, so being found is not enough and isClosed() is checked too.
bool closeDialogOf(QWidget *view, const QVariant &result)
{
    DialogLayer *layer = dialogOf(view);
    if (!layer || layer->isClosed())
        return false;
    layer->close(result);
    return true;
}

// Null when the view is not inside a dialog.
QAbstractButton *dialogCloseMark(const QWidget *view)
{
    DialogLayer *layer = dialogOf(view);
    return layer ? qobject_cast<QAbstractButton *>(layer->closeMark()) : nullptr;
}

// Gives the page the routeSettings its dialog was opened with, or an invalid QVariant when the
// view is outside a dialog.
QVariant pageDialogArguments(QWidget *view)
{
    DialogLayer *layer = dialogOf(view);
    return layer ? layer->routeSettings() : QVariant();
}
