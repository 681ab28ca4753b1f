/*
 * Lets the user place, scale and turn one background picture behind a label, then writes it back
 * to the template set. The picture is edited as an image element whose frame is in display pixels
 * of the fitted label, with `_fit` holding that fit. Loading fits the label and turns a stored
 * background into this element; the tools change it and end in `rebuild()`, which lays out the
 * page and makes a new view. A drag changes the same element and refreshes only rulers and guide
 * lines. The set's element list stays as it was until `saveElement()`. Unit scales are set before
 * elements are created, painted, dragged or stored.
 */
#include "TemplateBackGroundPage.h"

#include "canvas/GuideLineView.h"

#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/FileUtils.h"
#include "model/GlobalConfig.h"
#include "model/I18n.h"
#include "model/Log.h"
#include "model/ScreenUtils.h"
#include "ui/Dialogs.h"
#include "ui/FileDialogs.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace {

// Divides the set's size in dots into whole millimetres, rounding down: 404 dots count as 50 mm,
// the same as 400.
constexpr int kDotsPerMM = 8;
constexpr QRgb kPageGrey = 0xFFF2F3F5;
constexpr QRgb kRulerColor = 0xFFFAFAFA;
constexpr QRgb kTickColor = 0xFF9A9A9A;
constexpr QRgb kSpanColor = 0x553A7BEB;
constexpr QRgb kLabelBorder = 0xFFCCCCCC;
constexpr double kPadding = 20;

// The four tools of the side panel, drawn as line icons.
enum class Tool { fill, tile, rotate, restore };

// Draws into `r` less 4 px a side. For a 44 px button that leaves a 20 px box, so in the fill icon
// `a` is 5 and each arrow runs from 2 to 7 px off the centre on both axes, ending 3 px inside the
// border.
void paintTool(QPainter &p, const QRectF &r, Tool tool, const QColor &c)
{
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF box = r.adjusted(4, 4, -4, -4);
    switch (tool) {
    case Tool::fill: {
        p.drawRect(box);
        const QPointF m = box.center();
        const double a = box.width() / 4;
        for (const QPointF &d : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
            const QPointF tip = m + d * a * 1.4;
            p.drawLine(m + d * a * 0.4, tip);
            p.drawLine(tip, tip - QPointF(d.x() * a * 0.6, 0));
            p.drawLine(tip, tip - QPointF(0, d.y() * a * 0.6));
        }
        break;
    }
    case Tool::tile: {
        p.drawRect(box);
        const double inset = box.height() / 4;
        p.setBrush(QColor(c.red(), c.green(), c.blue(), 60));
        p.drawRect(box.adjusted(box.width() / 8, inset, -box.width() / 8, -inset));
        break;
    }
    case Tool::rotate: {
        const QRectF ring = box.adjusted(2, 2, -2, -2);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This
        // arc starts at the top and leaves the upper right quarter open; the arrowhead sits on its
        // starting point and points left.
        p.drawArc(ring, 90 * 16, 270 * 16);
        const QPointF end(ring.center().x(), ring.top());
        p.drawLine(end, end + QPointF(4, -3));
        p.drawLine(end, end + QPointF(4, 3));
        break;
    }
    case Tool::restore: {
        const QRectF ring = box.adjusted(2, 2, -2, -2);
        // Runs from the right over the top and left to the bottom, leaving the lower right quarter
        // open, with the arrowhead at the right end pointing down.
        p.drawArc(ring, 0, 270 * 16);
        const QPointF end(ring.right(), ring.center().y());
        p.drawLine(end, end + QPointF(-3, -4));
        p.drawLine(end, end + QPointF(3, -4));
        break;
    }
    }
}

class ToolButton : public QPushButton {
public:
    ToolButton(Tool tool, const QString &tip, QWidget *parent) : QPushButton(parent), _tool(tool)
    {
        setFixedSize(44, 44);
        setToolTip(tip);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        // Makes Qt repaint the button when the pointer enters or leaves; the background colour
        // depends on `underMouse()` at paint time and would otherwise go stale.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? QColor(0xE8, 0xEE, 0xFB) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        paintTool(p, QRectF(rect()).adjusted(8, 8, -8, -8), _tool, QColor(0x33, 0x33, 0x33));
    }

private:
    Tool _tool;
};

// One scaling option: a square, filled with the primary colour when current, and its text.
class ScaleOption : public QWidget {
public:
    ScaleOption(const QString &text, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), _text(text), _onTap(std::move(onTap))
    {
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
    }
    // Set by the page's `rebuild()`, which then calls `update()`; a tap does not change it
    // directly but goes through `setScaleMode()` and back to that rebuild.
    bool current = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(2, (height() - 14) / 2.0, 14, 14);
        p.setPen(QPen(current ? ThemeModelColors::primary_blue_black : QColor(0xBB, 0xBB, 0xBB), 1));
        p.setBrush(current ? ThemeModelColors::primary_blue_black : QColor(Qt::white));
        p.drawRoundedRect(square, 2, 2);
        QFont f = font();
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (_onTap)
            _onTap();
    }

private:
    QString _text;
    std::function<void()> _onTap;
};

QLabel *heading(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(I18n::tr(key), parent);
    label->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: bold; color: #1A1A1A;"));
    return label;
}

} // namespace

namespace BackgroundPage {

// A millimetre ruler along one side of the label image, with the background's span marked.
class Ruler : public QWidget {
public:
    Ruler(bool horizontal, QWidget *parent) : QWidget(parent), _horizontal(horizontal) {}
    int lengthMM = 0;
    // Display pixels per millimetre, refreshed by `followPicture()` from the page's `mm1()`.
    double mm1 = 1;
    double spanStart = 0, spanLength = 0; // display pixels; no span when the length is 0

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(kRulerColor));
        // The span is filled before the ticks and numbers so that these stay readable on top of
        // it.
        if (spanLength > 0) {
            const QRectF span = _horizontal ? QRectF(spanStart, 0, spanLength, height())
                                            : QRectF(0, spanStart, width(), spanLength);
            p.fillRect(span, QColor::fromRgba(kSpanColor));
        }
        p.setPen(QColor::fromRgba(kTickColor));
        QFont f = font();
        f.setPixelSize(9);
        p.setFont(f);
        const double thickness = _horizontal ? height() : width();
        // Labels every 10 mm, or every 5 mm when millimetres are wide.
        const int labelEvery = mm1 >= 6 ? 5 : 10;
        for (int mm = 0; mm <= lengthMM; ++mm) {
            const double at = mm * mm1;
            // Ticks have three lengths: labelled ones, other multiples of 5, and single
            // millimetres. At 8 px per mm labels fall every 5 mm, 40 px apart. At 2 px per mm they
            // fall every 10 mm, 20 px apart, and the check below drops the single millimetres,
            // leaving a tick every 10 px.
            const double tick = mm % labelEvery == 0 ? thickness * 0.6 : (mm % 5 == 0 ? thickness * 0.4 : thickness * 0.2);
            if (mm1 < 2.5 && mm % 5 != 0)
                continue;
            // Ticks grow from the edge that touches the label image: the bottom of the top ruler,
            // the right side of the left one.
            if (_horizontal)
                p.drawLine(QPointF(at, thickness), QPointF(at, thickness - tick));
            else
                p.drawLine(QPointF(thickness, at), QPointF(thickness - tick, at));
            if (mm % labelEvery == 0 && mm > 0) {
                if (_horizontal) {
                    p.drawText(QRectF(at + 2, 0, 30, thickness * 0.6), Qt::AlignLeft | Qt::AlignVCenter,
                               QString::number(mm));
                } else {
                    p.save();
                    p.translate(0, at + 2);
                    p.drawText(QRectF(0, 0, thickness * 0.6, 20), Qt::AlignHCenter | Qt::AlignTop,
                               QString::number(mm));
                    p.restore();
                }
            }
        }
    }

private:
    bool _horizontal;
};

// The label image: its shape, the background picture with its handles and guide lines.
class LabelView : public QWidget {
public:
    explicit LabelView(TemplateBackGroundPage &page) : QWidget(&page), _page(page) { setMouseTracking(false); }

    // Replaces the view with one made from the page's current element, or with none when there is
    // no background. Any drag under way ends here, because the drag state lived in the old view;
    // later move and release events are then ignored until the next press.
    void rebuildView()
    {
        _pressed = false;
        _view.reset();
        if (const ElDataPtr &bg = _page._backgroundElement) {
            _view = ElWidget::create(bg, {}, true, 1.0, _page._templateSet.id);
            if (_view->dragView)
                _view->dragView->setDispatch([this](const DragViewNotification &) {
                    // The rulers and guide lines follow the picture; the drag goes no further.
                    // The view itself stays: made anew it would drop the drag under way.
                    _page.followPicture();
                });
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The millimetre scale is set through static `ScreenUtils` calls, so painting and each
        // pointer step open a scope and set this label's scale first. Otherwise the view would be
        // measured with whatever scale was set last.
        ScreenUtils::Scope units;
        _page.initScale(_page._fit.width);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(rect());
        // Half a pixel in on each side keeps the 1 px border wholly inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(kLabelBorder), 1));
        p.setBrush(Qt::white);
        // Shape 1 is a circle as wide as the shorter side, centred; shape 2 is an ellipse filling
        // the label; other values give a rectangle with corners rounded by 1 mm. A set without
        // templates is drawn as that rectangle.
        const int shape = _page._templateSet.templates.empty() ? 0 : _page._templateSet.templates.front().shapeType;
        if (shape == 1) {
            const double d = std::min(r.width(), r.height());
            p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
        } else if (shape == 2) {
            p.drawEllipse(r);
        } else {
            const double radius = _page.mm1();
            p.drawRoundedRect(r, radius, radius);
        }
        if (!_view)
            return;
        _view->paint(p, false);
        GuideLineView(_page._backgroundElement, _view->scale).paint(p, QSizeF(width(), height()));
        p.setClipping(false);
        // The frame and handles are drawn in the picture's own box, wherever it now lies.
        if (_view->dragView) {
            p.save();
            p.setTransform(_view->dragView->boxTransform(), true);
            _view->dragView->paintDecorations(p);
            p.restore();
        }
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!_view || !_view->dragView)
            return;
        ScreenUtils::Scope units;
        _page.initScale(_page._fit.width);
        const QPointF at = event->position();
        const auto handle = _view->dragView->handleAt(at);
        // The handle is looked up first and is enough on its own, so a handle reaching outside the
        // picture's box can still be grabbed. A press that hits neither handle nor box starts no
        // drag.
        if (!handle && !_view->dragView->contains(at))
            return;
        _pressed = true;
        _last = event->globalPosition();
        _view->dragView->pointerDown(event->globalPosition(), event->buttons(), handle);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!_pressed)
            return;
        ScreenUtils::Scope units;
        _page.initScale(_page._fit.width);
        const QPointF delta = event->globalPosition() - _last;
        // `pointerMove()` gets the step since the previous event, not the distance from the press:
        // going from x 500 to 505 to 512 gives 5, then 7. Without this line earlier steps would be
        // counted again.
        _last = event->globalPosition();
        _view->dragView->pointerMove(delta);
        _page.followPicture();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!_pressed)
            return;
        _pressed = false;
        ScreenUtils::Scope units;
        _page.initScale(_page._fit.width);
        // Must come before the rebuild, which destroys this view and makes a new one.
        _view->dragView->pointerUp(event->globalPosition());
        _page.rebuild();
    }

private:
    TemplateBackGroundPage &_page;
    std::unique_ptr<ElementView> _view;
    // True only while `_view` and its `dragView` exist, as the press checks both and
    // `rebuildView()` clears the flag before replacing the view. The move and release handlers
    // rely on this and use them without a check.
    bool _pressed = false;
    QPointF _last;
};

} // namespace BackgroundPage

using BackgroundPage::LabelView;
using BackgroundPage::Ruler;

// Scales the label to the largest size that fits the area in proportion and halves the spare space
// into margins. The side with the larger dots-to-area ratio sets the scale. For 400 x 240 dots in
// 400 x 300 px, 240/300 is below 400/400, so the width rules: 400 x 240 px with `marginY` 30. A
// size of zero or less returns the default `LabelFit`.
TemplateBackGroundPage::LabelFit TemplateBackGroundPage::fitLabel(double areaW, double areaH, int widthDots,
                                                                  int heightDots)
{
    LabelFit fit;
    if (areaW <= 0 || areaH <= 0 || widthDots <= 0 || heightDots <= 0)
        return fit;
    if (double(heightDots) / areaH >= double(widthDots) / areaW) {
        fit.height = areaH;
        fit.width = areaH * widthDots / heightDots;
    } else {
        fit.width = areaW;
        fit.height = areaW * heightDots / widthDots;
    }
    fit.marginX = (areaW - fit.width) / 2;
    fit.marginY = (areaH - fit.height) / 2;
    return fit;
}

// Centres the image in the label at the largest size that keeps its proportions, enlarging small
// ones too. A 200 x 100 image on a 400 x 240 label gives 0.5 against about 0.42, so the width
// rules: 400 x 200 at y 20. If any size is zero or less, the whole label is returned.
QRectF TemplateBackGroundPage::fitFrame(const QSizeF &image, const QSizeF &label)
{
    const double w = image.width(), h = image.height();
    const double W = label.width(), H = label.height();
    if (w <= 0 || h <= 0 || W <= 0 || H <= 0)
        return QRectF(0, 0, W, H);
    if (w / W > h / H)
        return QRectF(0, (H - h * W / w) / 2, W, h * W / w);
    return QRectF((W - w * H / h) / 2, 0, w * H / h, H);
}

// Space left for the label image once margins, side panel and button bar are taken off the dialog.
// Up to 80 px of width and 48 px of height are also lost when the window is not that much larger
// than the dialog. A 1000 px dialog in a 1040 px window loses 40, then 70 of fixed margins, giving
// 890 less the side panel. The result can be negative; `initData()` raises it to a minimum.
QSizeF TemplateBackGroundPage::freeArea(const QSize &dialog, const QSize &window)
{
    const double extraW = std::min(80, window.width() - dialog.width());
    const double extraH = std::min(48, window.height() - dialog.height());
    return QSizeF(dialog.width() - (80 - extraW) - 20 - 20 - 10 - 20 - kSidePanelWidth,
                  dialog.height() - (48 - extraH) - 50 - 10 - 20 - 40 - kBottomBarHeight);
}

TemplateBackGroundPage::TemplateBackGroundPage(TemplateSet &templateSet, QWidget *parent)
    : QWidget(parent), _templateSet(templateSet)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kPageGrey));
    setPalette(pal);

    _topRuler = new Ruler(true, this);
    _leftRuler = new Ruler(false, this);
    _label = new LabelView(*this);

    _side = new QWidget(this);
    _side->setAutoFillBackground(true);
    QPalette sp = _side->palette();
    sp.setColor(QPalette::Window, Qt::white);
    _side->setPalette(sp);
    auto *column = new QVBoxLayout(_side);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addWidget(heading(QStringLiteral("templateScalingType"), _side));
    // The index is also the stored scale value, 0 for equal and 1 for free; `rebuild()` compares
    // the option's position in `_scaleOptions` with `scaleMode()`, so the order of creation
    // matters.
    for (int scale = 0; scale < 2; ++scale) {
        auto *option = new ScaleOption(
            I18n::tr(scale == 0 ? QStringLiteral("templateScalingEqual") : QStringLiteral("templateScalingFree")),
            [this, scale] { setScaleMode(scale); }, _side);
        _scaleOptions << option;
        column->addWidget(option);
    }
    column->addSpacing(14);
    column->addWidget(heading(QStringLiteral("templateOperatingType"), _side));
    auto *tools = new QHBoxLayout;
    tools->setSpacing(10);
    const std::tuple<Tool, const char *, void (TemplateBackGroundPage::*)()> toolRows[] = {
        {Tool::fill, "templateFullOf", &TemplateBackGroundPage::setFill},
        {Tool::tile, "templateTile", &TemplateBackGroundPage::scaleFill},
        {Tool::rotate, "rotate", &TemplateBackGroundPage::rotateElement},
        {Tool::restore, "templateRestore", &TemplateBackGroundPage::restore},
    };
    for (const auto &[tool, key, act] : toolRows) {
        auto *button = new ToolButton(tool, I18n::tr(QString::fromLatin1(key)), _side);
        button->setObjectName(QStringLiteral("tool_") + QString::fromLatin1(key));
        // The member pointer is copied into `a` because a structured binding cannot be captured
        // directly before C++20.
        connect(button, &QPushButton::clicked, this, [this, a = act] { (this->*a)(); });
        tools->addWidget(button);
    }
    tools->addStretch(1);
    column->addLayout(tools);
    column->addStretch(1);

    _delete = new DialogTextButton(true, I18n::tr(QStringLiteral("deleteBackground")), [this] { del(); }, this);
    _pick = new DialogTextButton(true, I18n::tr(QStringLiteral("templateAddBackground")), [this] { change(); }, this);
    _sure = new DialogTextButton(true, I18n::tr(QStringLiteral("buttonSure")), [this] { saveElement(); }, this);
    // Has to come last: it uses the rulers, label view, side panel and all three buttons made
    // above.
    rebuild();
}

TemplateBackGroundPage::~TemplateBackGroundPage() = default;

QWidget *TemplateBackGroundPage::labelView() const { return _label; }

// Display pixels per whole millimetre of label width. For 400 dots shown 600 px wide that is 600 /
// 50 = 12. It is 1.0 while no fit exists, and a label under 8 dots wide counts as 1 mm, so there
// is no division by zero.
double TemplateBackGroundPage::mm1() const
{
    const int widthMM = std::max(1, _templateSet.width / kDotsPerMM);
    return _fit.width > 0 ? _fit.width / widthMM : 1.0;
}

void TemplateBackGroundPage::initScale(double labelWidth)
{
    // The label's whole millimetres span the label image.
    ScreenUtils::init1MM(labelWidth > 0 ? labelWidth : 1.0, std::max(1, _templateSet.width / kDotsPerMM));
}

// Loads on the first show. Later shows read the set again only while the element list is empty, so
// a page with loaded elements keeps its state.
void TemplateBackGroundPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_dataRead || _elementList.empty())
        initData();
}

void TemplateBackGroundPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The label is fitted again only while nothing is loaded. The frames are in pixels of the
    // current `_fit`, so a new fit without converting them would move and resize the picture
    // relative to the label.
    if (_dataRead && _elementList.empty() && !_backgroundElement)
        initData();
    rebuild();
}

void TemplateBackGroundPage::initData()
{
    const QSize window = this->window() ? this->window()->size() : size();
    QSizeF area = freeArea(GlobalConfig::windowSize(), window);
    // The page may be smaller than the dialog it was planned for (a small window): the
    // label image never leaves the space the page has.
    if (isVisible() && width() > 0 && height() > 0) {
        area.setWidth(std::min(area.width(), width() - 3 * kPadding - kRulerThickness - kSidePanelWidth));
        area.setHeight(std::min(area.height(), height() - 2 * kPadding - kRulerThickness - kBottomBarHeight));
    }
    // Applied after the limits above, which can bring the area to zero or below on a small page;
    // `fitLabel()` would then return no usable fit.
    area = area.expandedTo(QSizeF(60, 40));
    _fit = fitLabel(area.width(), area.height(), _templateSet.width, _templateSet.height);

    ScreenUtils::Scope units;
    initScale(_fit.width);
    _elementList.clear();
    if (!_templateSet.templates.empty()) {
        const std::vector<TElement> &stored = _templateSet.templates.front().elements;
        for (size_t i = 0; i < stored.size(); ++i) {
            Result<ElDataPtr> el = ElData::fromElement(stored[i]);
            // An element that cannot be read is logged and left out of `_elementList` only; the
            // stored list keeps it, since saving touches just the background entry.
            if (!el) {
                kLog(el.error());
                continue;
            }
            // A background counts only as the first stored element, which is where `saveElement()`
            // puts it. The `_dataRead` check limits the conversion to the first load; on a later
            // one it would overwrite the picture being edited, or bring back one the user deleted.
            if (i == 0 && (*el)->type == ElementType::background && !_dataRead) {
                const ElData &bg = **el;
                auto image = std::make_shared<ElData>(bg.id, ElementType::image);
                image->frame = ElFrame::copyElFrame(bg.frame);
                image->content = ElContent::copyElContent(bg.content);
                image->state = bg.state;
                image->state.isLock = false;
                image->style->copyStyle(*bg.style);
                // Base size for `scaleFill()`, here the stored frame. Dragging and `setFill()`
                // leave it alone, so the proportions can be recovered after the picture was
                // stretched.
                _imageSize = QSizeF(image->frame.width, image->frame.height);
                _backgroundRotation = bg.style->rotation;
                _backgroundElement = image;
            }
            _elementList.push_back(*el);
        }
    }
    _dataRead = true;
    if (_backgroundElement)
        select(_backgroundElement);
    else
        rebuild();
}

// Brings every control in line with `_backgroundElement`, `_fit` and the page size. It must follow
// any replacement of the element: `_currentImageStyle` is fetched here, and until then
// `setScaleMode()` would write to the previous picture's style.
void TemplateBackGroundPage::rebuild()
{
    const bool present = _backgroundElement != nullptr;
    _currentImageStyle = present ? _backgroundElement->styleAs<ElImageStyle>() : nullptr;
    const int scale = scaleMode();
    for (int i = 0; i < _scaleOptions.size(); ++i) {
        static_cast<ScaleOption *>(_scaleOptions[i])->current = i == scale;
        _scaleOptions[i]->update();
    }
    _side->setVisible(present);
    _delete->setVisible(present);
    _pick->setText(I18n::tr(present ? QStringLiteral("templateChangeBackground")
                                    : QStringLiteral("templateAddBackground")));

    // Geometry: the rulers and label image at the left, the side panel at the right, the
    // button bar along the bottom.
    const double left = kPadding + kRulerThickness;
    const double top = kPadding + kRulerThickness;
    const int widthMM = _templateSet.width / kDotsPerMM;
    const int heightMM = _templateSet.height / kDotsPerMM;
    // The rulers stand against the label image, wherever its margins put it.
    _topRuler->setGeometry(int(left + _fit.marginX), int(kPadding + _fit.marginY), int(std::ceil(_fit.width)) + 1,
                           int(kRulerThickness));
    _leftRuler->setGeometry(int(kPadding + _fit.marginX), int(top + _fit.marginY), int(kRulerThickness),
                            int(std::ceil(_fit.height)) + 1);
    _label->setGeometry(int(left + _fit.marginX), int(top + _fit.marginY), int(std::ceil(_fit.width)),
                        int(std::ceil(_fit.height)));
    _topRuler->lengthMM = widthMM;
    _leftRuler->lengthMM = heightMM;
    followPicture();
    _side->setGeometry(width() - kSidePanelWidth - int(kPadding), int(top), kSidePanelWidth,
                       std::max(0, height() - int(top) - kBottomBarHeight - int(kPadding)));
    int x = width() - int(kPadding);
    // Buttons are placed from the right edge leftwards. On a 1000 px page with widths 100 and 160,
    // the first takes 880 to 980 and the second 708 to 868, after a 12 px gap.
    for (QPushButton *b : {_sure, _pick, _delete}) {
        // A hidden delete button takes no room. `isVisibleTo()` is asked rather than
        // `isVisible()`, which is false for every child while the page itself is not shown, as in
        // the constructor.
        if (!b->isVisibleTo(this) && b != _sure && b != _pick)
            continue;
        // Wide enough for the translated label, which can be long.
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text()) + 40;
        const QSize s = b->sizeHint().expandedTo(b->minimumSize()).expandedTo(QSize(textWidth, 0));
        x -= s.width();
        b->setGeometry(x, height() - kBottomBarHeight + (kBottomBarHeight - s.height()) / 2, s.width(), s.height());
        x -= 12;
    }
    _label->rebuildView();
    _label->update();
}

// The light refresh used during a drag: it changes ruler values and repaints, but keeps the view.
// Frame positions serve directly as span positions because the rulers start at the label image's
// own left and top edges. The span length is cleared first, so without a background no span is
// drawn.
void TemplateBackGroundPage::followPicture()
{
    for (Ruler *r : {_topRuler, _leftRuler}) {
        r->mm1 = mm1();
        r->spanLength = 0;
    }
    if (_backgroundElement) {
        const ElFrame &f = _backgroundElement->frame;
        _topRuler->spanStart = f.x;
        _topRuler->spanLength = f.width;
        _leftRuler->spanStart = f.y;
        _leftRuler->spanLength = f.height;
    }
    _topRuler->update();
    _leftRuler->update();
    _label->update();
}

void TemplateBackGroundPage::select(ElDataPtr element)
{
    element->state.isSelected = true;
    _backgroundElement = std::move(element);
    rebuild();
}

// Makes an image element at the label's origin, with this label's scale set first so the factory
// does not work with another one.
ElDataPtr TemplateBackGroundPage::newImage(const QString &path)
{
    ScreenUtils::Scope units;
    initScale(_fit.width);
    return ElDataFactory::image(0, 0, path);
}

void TemplateBackGroundPage::change()
{
    const auto picked = FileUtils::pickFiles(FileUtils::FileType::image, false, {}, I18n::tr(QStringLiteral("photo")));
    if (!picked || picked->files.isEmpty())
        return;
    choosePicture(picked->files.front().path);
}

bool TemplateBackGroundPage::choosePicture(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        toast(I18n::tr(QStringLiteral("selectFileWarning")), -1);
        return false;
    }
    // A file that is no picture is refused before anything reaches the set's folder.
    if (!ElDataFactory::isPicture(path)) {
        toast(I18n::tr(QStringLiteral("picError")), -1);
        return false;
    }
    showLoading();
    // The picture is read through on a worker first, and a large one compressed there; the
    // page keeps answering meanwhile.
    auto placed = std::make_shared<std::optional<bool>>();
    FileUtils::copyPickedPicture(_templateSet.id, path, kMaxPictureBytes, this,
                                 [this, placed](const Result<QString> &copy) {
                                     hideLoading();
                                     *placed = placePicture(copy);
                                 });
    // If the copy has already finished, this is its real outcome. Otherwise it is true, meaning
    // only that the copy was started; a later failure shows up as the toast in `placePicture()`,
    // not in this value.
    return placed->value_or(true);
}

// Second half of `choosePicture()`, run when the copy is done. On failure the current background
// stays; on success the new picture replaces it with no rotation, and its initial frame becomes
// the base size for `scaleFill()`.
bool TemplateBackGroundPage::placePicture(const Result<QString> &copy)
{
    ElDataPtr image = copy ? newImage(*copy) : nullptr;
    // A file that is no picture gives an element without content, which would not be stored.
    if (!image || image->content.currentText().isEmpty()) {
        toast(I18n::withReason(I18n::tr(QStringLiteral("picError")), copy.reason()), -1);
        return false;
    }
    _imageSize = QSizeF(image->frame.width, image->frame.height);
    image->styleAs<ElImageStyle>()->effect = kStoredEffect;
    _backgroundRotation = 0;
    select(image);
    return true;
}

void TemplateBackGroundPage::del()
{
    // Removes the picture from the page only; the stored background is erased when `saveElement()`
    // runs.
    _backgroundElement.reset();
    rebuild();
}

// Builds a new element from the same picture file instead of undoing steps, so position, size,
// rotation and style changes are all dropped together.
void TemplateBackGroundPage::restore()
{
    if (!_backgroundElement)
        return;
    _backgroundRotation = 0;
    ElDataPtr image = newImage(_backgroundElement->content.currentText());
    _imageSize = QSizeF(image->frame.width, image->frame.height);
    image->styleAs<ElImageStyle>()->effect = kStoredEffect;
    select(image);
}

void TemplateBackGroundPage::rotateElement()
{
    if (!_backgroundElement)
        return;
    ScreenUtils::Scope units;
    initScale(_fit.width);
    _backgroundElement->rotate(90);
    _backgroundRotation += 90;
    // Keeps the angle below 360: from 270 the next turn gives 360, which becomes 0. The value is
    // kept apart from the element because it is stored in the background style on saving.
    if (_backgroundRotation > 359)
        _backgroundRotation = 0;
    // Read after the turn, so that `scaleFill()` works from the turned frame and not from the
    // earlier one.
    _imageSize = QSizeF(_backgroundElement->frame.width, _backgroundElement->frame.height);
    rebuild();
}

void TemplateBackGroundPage::setFill()
{
    if (!_backgroundElement)
        return;
    // The picture takes the label's size whatever the handles keep: nothing of it is cut
    // off; fitting is the tool that keeps its proportions.
    ElFrame &f = _backgroundElement->frame;
    f.x = 0;
    f.y = 0;
    // The sides are scaled independently: a 200 x 100 picture on a 400 x 240 label grows 2 times
    // in width and 2.4 times in height.
    f.width = _fit.width;
    f.height = _fit.height;
    rebuild();
}

void TemplateBackGroundPage::scaleFill()
{
    if (!_backgroundElement || _imageSize.isEmpty())
        return;
    const QRectF r = fitFrame(_imageSize, QSizeF(_fit.width, _fit.height));
    ElFrame &f = _backgroundElement->frame;
    f.x = r.x();
    f.y = r.y();
    f.width = r.width();
    f.height = r.height();
    rebuild();
}

void TemplateBackGroundPage::setScaleMode(int scale)
{
    // Without a picture the choice goes to `_freshStyle`, as there is no element style to hold it.
    if (_currentImageStyle)
        _currentImageStyle->scale = scale;
    else
        _freshStyle.scale = scale;
    rebuild();
}

// Converts the edited image back to a background element and replaces, inserts or erases the first
// stored entry, then closes the dialog. A set without templates first gets one, so that `front()`
// is valid below.
void TemplateBackGroundPage::saveElement()
{
    if (_templateSet.templates.empty())
        _templateSet.templates.push_back(Template::create(_templateSet.id, _templateSet.width, _templateSet.height,
                                                          _templateSet.tmCreate, _templateSet.tmUpdate));
    std::vector<TElement> &stored = _templateSet.templates.front().elements;
    const bool hadBackground = !stored.empty() && stored.front().type == int(ElementType::background);
    std::optional<TElement> background;
    if (_backgroundElement) {
        ScreenUtils::Scope units;
        initScale(_fit.width);
        ElData el(_backgroundElement->id, ElementType::background);
        el.frame = ElFrame::copyElFrame(_backgroundElement->frame);
        el.content = ElContent::copyElContent(_backgroundElement->content);
        el.state = _backgroundElement->state;
        auto style = std::make_unique<ElBackgroundStyle>();
        style->shapeType = 0;
        style->effect = kStoredEffect;
        style->rotation = _backgroundRotation;
        el.style = std::move(style);
        // Needs the scale set above, as the ratio turns display pixels into print units. The
        // result may be empty; the set is then treated as having no background, and an old entry
        // is erased.
        background = el.toTElementIfNeeded(TemplateUtils::display2PrintRatio());
    }
    // Only the background entry changes: the other elements keep their stored values
    // exactly, rather than going through this page's display scale and back.
    if (background) {
        if (hadBackground)
            stored.front() = std::move(*background);
        else
            stored.insert(stored.begin(), std::move(*background));
    } else if (hadBackground) {
        stored.erase(stored.begin());
    }
    closeDialogOf(this);
}
