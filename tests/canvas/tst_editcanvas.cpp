#include "CanvasFixture.h"
#include "CanvasTab.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"
#include "canvas/MouseCursorUtil.h"

#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/TimeUtils.h"
#include "model/ElLineStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/SpUtils.h"
#include "ui/CustomCursors.h"
#include "ui/KitPlatform.h"
#include "ui/HintBubble.h"
#include "ui/Toast.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <memory>

namespace {

constexpr qint64 kText = 1765800000001;
constexpr qint64 kBarcode = 1765800000002;
constexpr qint64 kLine = 1765800000005;

struct Geometry {
    double x, y, w, h;
    bool operator==(const Geometry &) const = default;
};

Geometry geometryOf(const ElData &el) { return {el.frame.x, el.frame.y, el.frame.width, el.frame.height}; }

char *toString(const Geometry &g)
{
    return qstrdup(qPrintable(QStringLiteral("(%1, %2, %3 x %4)").arg(g.x).arg(g.y).arg(g.w).arg(g.h)));
}

// One open template tab: the set, its controllers, its history and its canvas.
using Tab = CanvasTab;

} // namespace

class EditCanvasTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
    }

    void opensTheFixture()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const auto &els = tab.canvas->elements();
        QCOMPARE(els.size(), size_t(8)); // two backgrounds and six elements, in layer order
        QCOMPARE(els[0]->type, ElementType::background);
        QCOMPARE(els[1]->type, ElementType::background);
        QCOMPARE(els[0]->frame.width, tab.canvas->canvasWidth());
        QCOMPARE(els[1]->frame.x, tab.canvas->origin().x());
        // Stored positions are relative to the label; one dot is one display pixel here.
        const ElDataPtr text = tab.element(kText);
        QCOMPARE(text->frame.x, tab.canvas->origin().x() + 16);
        QCOMPARE(text->frame.y, tab.canvas->origin().y() + 16);
        // A line keeps its place on the label with both end points.
        const auto *line = tab.element(kLine)->styleAs<ElLineStyle>();
        QCOMPARE(line->x1, tab.canvas->origin().x() + 16);
        QCOMPARE(line->y2, tab.canvas->origin().y() + 210);
        QCOMPARE(tab.canvas->pageCount(), 1);
    }

    void selectMoveUndoRedo()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        const Geometry before = geometryOf(*text);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        QVERIFY(text->state.isSelected);
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(1));
        QCOMPARE(tab.stack.size(), 0); // a click moves nothing

        const double z = tab.scale.value();
        tab.drag(tab.centreOf(kText), QPoint(40, 24));
        const Geometry moved = geometryOf(*text);
        QVERIFY(std::abs(moved.x - (before.x + 40 / z)) < 1e-9);
        QVERIFY(std::abs(moved.y - (before.y + 24 / z)) < 1e-9);
        QCOMPARE(moved.w, before.w);
        QCOMPARE(tab.stack.size(), 1);

        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*text), before);
        QVERIFY(tab.stack.doAction());
        QCOMPARE(geometryOf(*text), moved);

        // A press on the empty canvas clears the selection.
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!text->state.isSelected);
        QVERIFY(tab.canvas->selectedElements().empty());
    }

    // A press on a handle resizes from the first move on: the element never moves first.
    void resizeByHandleUndoRedo()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr bar = tab.element(kBarcode);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kBarcode));
        QVERIFY(bar->state.isSelected);
        const Geometry before = geometryOf(*bar);
        const double z = tab.scale.value();
        const QPoint corner = tab.at(QPointF(bar->frame.x + bar->frame.width, bar->frame.y + bar->frame.height));
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, corner);
        QTest::mouseMove(tab.canvas.get(), corner + QPoint(1, 1));
        QCOMPARE(bar->frame.x, before.x);
        QCOMPARE(bar->frame.y, before.y);
        QTest::mouseMove(tab.canvas.get(), corner + QPoint(30, 12));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, corner + QPoint(30, 12));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const Geometry after = geometryOf(*bar);
        QCOMPARE(after.x, before.x);
        QCOMPARE(after.y, before.y);
        QVERIFY(std::abs(after.w - (before.w + 30 / z)) < 1e-9);
        QVERIFY(std::abs(after.h - (before.h + 12 / z)) < 1e-9);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*bar), before);
        QVERIFY(tab.stack.doAction());
        QCOMPARE(geometryOf(*bar), after);

        // The top-left handle moves the corner, keeping the opposite one.
        const QPoint topLeft = tab.at(QPointF(bar->frame.x, bar->frame.y));
        tab.drag(topLeft, QPoint(-20, -10), 2);
        QVERIFY(std::abs(bar->frame.x + bar->frame.width - (after.x + after.w)) < 1e-9);
        QVERIFY(std::abs(bar->frame.y + bar->frame.height - (after.y + after.h)) < 1e-9);
        QCOMPARE(tab.stack.size(), 2);
    }

    // A text grows sideways by its side handle; its height follows its lines.
    void textResizeRemeasures()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const Geometry before = geometryOf(*text);
        const QPoint right = tab.at(QPointF(text->frame.x + text->frame.width, text->frame.y + text->frame.height / 2));
        // Narrow enough to wrap the text on more lines.
        tab.drag(right, QPoint(-int(before.w * tab.scale.value() * 0.6), 0), 3);
        QVERIFY(text->frame.width < before.w);
        QVERIFY(text->frame.height > before.h);
        const auto *style = text->styleAs<ElTextStyle>();
        QVERIFY(style->lineTextList.size() > 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*text), before);
        QCOMPARE(style->lineTextList.size(), qsizetype(1));
    }

    void undoLimitOfFifty()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr text = tab.element(kText);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const Geometry start = geometryOf(*text);
        Geometry afterFirst{};
        for (int i = 0; i < 51; ++i) {
            tab.drag(tab.centreOf(kText), QPoint(i % 2 ? -6 : 8, 2), 1);
            if (i == 0)
                afterFirst = geometryOf(*text);
        }
        QCOMPARE(tab.stack.size(), ActionStack::kUndoLimit);
        for (int i = 0; i < 50; ++i)
            QVERIFY(tab.stack.undoAction());
        QVERIFY(!tab.stack.undoAction());
        // The oldest move fell off the history: undoing all leaves it in place.
        QVERIFY(std::abs(text->frame.x - afterFirst.x) < 1e-9);
        QVERIFY(std::abs(text->frame.y - afterFirst.y) < 1e-9);
        QVERIFY(!(geometryOf(*text) == start));
    }

    // After a reload the history either follows the new elements or is gone; an undo never
    // reports success while changing nothing.
    void undoAfterReload()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const Geometry before = geometryOf(*tab.element(kText));
        tab.drag(tab.centreOf(kText), QPoint(32, 16));
        QCOMPARE(tab.stack.size(), 1);
        const ElDataPtr old = tab.element(kText);
        tab.canvas->reload(EditCanvas::Reload::keepHistory);
        const ElDataPtr reloaded = tab.element(kText);
        QVERIFY(reloaded != old);
        QVERIFY(tab.stack.canUndo());
        QVERIFY(tab.stack.undoAction());
        // Positions went through whole print dots on the way; the fixture's moves are whole.
        QVERIFY(std::abs(reloaded->frame.x - before.x) < 1.0);
        QVERIFY(std::abs(reloaded->frame.y - before.y) < 1.0);

        QVERIFY(tab.stack.doAction());
        tab.canvas->reload(EditCanvas::Reload::clearHistory);
        QVERIFY(!tab.stack.canUndo());
        QVERIFY(!tab.stack.undoAction());
    }

    // A window too small for any view keeps the earlier geometry.
    void smallWindowKeepsGeometry()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const double w = tab.canvas->canvasWidth(), z = tab.scale.value();
        const QPointF origin = tab.canvas->origin();
        tab.canvas->resize(0, 0);
        QCoreApplication::processEvents();
        QCOMPARE(tab.canvas->canvasWidth(), w);
        QCOMPARE(tab.scale.value(), z);
        QCOMPARE(tab.canvas->origin(), origin);
        // Growing again refits and keeps elements in place on the label.
        const ElDataPtr text = tab.element(kText);
        const QPointF onLabel = QPointF(text->frame.x, text->frame.y) - origin;
        tab.canvas->resize(1200, 700);
        QCoreApplication::processEvents();
        const QPointF now = QPointF(text->frame.x, text->frame.y) - tab.canvas->origin();
        QVERIFY(std::abs(now.x() - onLabel.x()) < 1e-9 && std::abs(now.y() - onLabel.y()) < 1e-9);
        QVERIFY(tab.scale.value() > z);
    }

    // The delayed focus request dies with the canvas.
    void focusRequestCancelledWithTheCanvas()
    {
        QWidget window;
        auto *focusNode = new QWidget(&window);
        focusNode->setFocusPolicy(Qt::StrongFocus);
        auto *other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TemplateSet set = loadFixture(_dir.path());
        ScaleController scale;
        TemplateScrollController scroll(scale);
        {
            EditCanvas canvas(set, scale, scroll, nullptr, focusNode);
            other->setFocus();
            QTest::qWait(50);
        }
        QTest::qWait(EditCanvas::kFocusDelayMs + 150);
        QVERIFY(!focusNode->hasFocus());
        // While the canvas lives, the request lands.
        EditCanvas canvas(set, scale, scroll, nullptr, focusNode);
        other->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(focusNode->hasFocus(), 2000);
    }

    void writesBackOnClose()
    {
        TemplateSet set = loadFixture(_dir.path());
        {
            Tab tab(set);
            QTRY_VERIFY(!tab.canvas->elements().empty());
            tab.canvas->handleGestureScale(1);
            QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
            tab.drag(tab.centreOf(kText), QPoint(8, 0), 1);
            tab.canvas.reset();
            const std::vector<TElement> &stored = tab.set.templates.front().elements;
            QCOMPARE(stored.size(), size_t(6));
            QCOMPARE(stored.front().id, kText);
            QCOMPARE(stored.front().startX, 16 + 8);
            QCOMPARE(stored.front().startY, 16);
            // The line's stored end points stay in label coordinates.
            QVERIFY(stored[4].style->contains(QStringLiteral("endPoints:16.0,210.0,256.0,210.0")));
        }
    }

    // Another screen may leave its own units in the process-wide state (the background
    // page sets them and does not put them back). The canvas still places, sizes and
    // draws a new text in its own units, and writes its elements back unchanged.
    void foreignUnitsLeaveTheCanvasAlone()
    {
        // What a plain open and close writes back (texts are measured when they load).
        std::vector<TElement> before;
        {
            Tab plain(loadFixture(_dir.path()));
            QTRY_VERIFY(!plain.canvas->elements().empty());
            plain.canvas.reset();
            before = plain.set.templates.front().elements;
        }
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        ScreenUtils::initialize();
        ElDataPtr reference = ElDataFactory::text(0, 0);
        (void)ElWidget::create(reference, nullptr, true);

        ScreenUtils::init1MM(1.0, 1); // one pixel per millimetre, left behind
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::text, tab.set.id));
        QTRY_VERIFY(tab.canvas->armedType().has_value());
        const QPointF spot = tab.canvas->origin() + QPointF(16, 16); // 2 mm at 8 pixels per mm
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(spot));
        QTRY_COMPARE(tab.canvas->elements().back()->type, ElementType::text);
        const ElDataPtr added = tab.canvas->elements().back();
        QVERIFY(std::abs(added->frame.x - spot.x()) < 1 / tab.scale.value());
        QCOMPARE(added->frame.width, reference->frame.width);
        QCOMPARE(added->frame.height, reference->frame.height);
        const QImage shot = tab.canvas->grab().toImage();
        const QRect box = QRectF(tab.canvas->canvasToWidget(QPointF(added->frame.x, added->frame.y)),
                                 tab.canvas->canvasToWidget(QPointF(added->frame.x + added->frame.width,
                                                                    added->frame.y + added->frame.height)))
                              .toRect()
                              .adjusted(4, 4, -4, -4);
        int ink = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                ink += qGray(shot.pixel(x, y)) < 80;
        QVERIFY2(ink > box.width() * box.height() / 50, qPrintable(QString::number(ink)));

        QVERIFY(tab.stack.undoAction().has_value()); // the added text goes again
        ScreenUtils::init1MM(1.0, 1);
        tab.canvas.reset();
        ScreenUtils::initialize();
        const std::vector<TElement> &after = tab.set.templates.front().elements;
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].id, before[i].id);
            QCOMPARE(after[i].startX, before[i].startX);
            QCOMPARE(after[i].startY, before[i].startY);
            QCOMPARE(after[i].width, before[i].width);
            QCOMPARE(after[i].height, before[i].height);
        }
    }

    // The registered cursors come from the event loop after init, once per run, and only
    // on macOS; there the diagonal handles show them.
    void customCursors_data()
    {
        QTest::addColumn<bool>("mac");
        QTest::newRow("macOS") << true;
        QTest::newRow("other") << false;
    }
    void customCursors()
    {
        QFETCH(bool, mac);
        KitPlatform::setMacOverride(mac);
        MouseCursorUtil::resetForTests();
        MouseCursorUtil::init();
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("macResizeUpLeft")));
        QCoreApplication::processEvents();
        for (const QString &name : {QStringLiteral("macResizeUpLeft"), QStringLiteral("macResizeUpRight")}) {
            QCOMPARE(CustomCursors::isRegistered(name), mac);
            if (mac) {
                QCOMPARE(CustomCursors::cursor(name)->hotSpot(), QPoint(0, 0));
                QCOMPARE(CustomCursors::cursor(name)->pixmap().size(), QSize(24, 24));
            }
        }
        CustomCursors::clear();
        MouseCursorUtil::init(); // only the first call loads
        QCoreApplication::processEvents();
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("macResizeUpLeft")));
        MouseCursorUtil::resetForTests();
        MouseCursorUtil::init();
        QCoreApplication::processEvents();

        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kBarcode));
        const ElFrame f = tab.element(kBarcode)->frame;
        const struct {
            QPointF corner;
            Qt::CursorShape system;
        } corners[] = {{{f.x, f.y}, Qt::SizeFDiagCursor},
                       {{f.x + f.width, f.y}, Qt::SizeBDiagCursor},
                       {{f.x, f.y + f.height}, Qt::SizeBDiagCursor},
                       {{f.x + f.width, f.y + f.height}, Qt::SizeFDiagCursor}};
        for (const auto &c : corners) {
            QTest::mouseMove(tab.canvas.get(), tab.at(c.corner));
            const QCursor shown = tab.canvas->cursor();
            if (!mac) {
                QCOMPARE(shown.shape(), c.system);
                continue;
            }
            const QString name = c.system == Qt::SizeFDiagCursor ? QStringLiteral("macResizeUpLeft")
                                                                 : QStringLiteral("macResizeUpRight");
            QCOMPARE(shown.shape(), Qt::BitmapCursor);
            QCOMPARE(shown.pixmap().toImage(), CustomCursors::cursor(name)->pixmap().toImage());
        }
        KitPlatform::setMacOverride(std::nullopt);
        MouseCursorUtil::resetForTests();
    }

    void missingCursorPicture()
    {
        const Status loaded = MouseCursorUtil::_loadCursorData({QStringLiteral("nothing"), QStringLiteral("images/none.png")});
        QVERIFY(!loaded.ok());
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("nothing")));
        QVERIFY(!CustomCursors::registerCursor(QStringLiteral("bad"), QByteArray("not a png"), 4, 4, {}).ok());
        QVERIFY(!CustomCursors::isRegistered(QStringLiteral("bad")));
    }

    // The pointer over a handle, an element and the bare label.
    void hoverCursors()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        const ElFrame f = tab.element(kText)->frame;
        QTest::mouseMove(tab.canvas.get(), tab.at(QPointF(f.x + f.width, f.y + f.height / 2)));
        QCOMPARE(tab.canvas->cursor().shape(), Qt::SizeHorCursor);
        QTest::mouseMove(tab.canvas.get(), tab.centreOf(kText));
        QCOMPARE(tab.canvas->cursor().shape(), Qt::SizeAllCursor);
        QTest::mouseMove(tab.canvas.get(), tab.at(tab.canvas->origin() + QPointF(2, 230)));
        QCOMPARE(tab.canvas->cursor().shape(), Qt::ArrowCursor);
        // The pointer's place is kept for a paste, and forgotten when it leaves.
        QCOMPARE(tab.canvas->pointerPosition(), QPointF(tab.at(tab.canvas->origin() + QPointF(2, 230))));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tab.canvas.get(), &leave);
        QCOMPARE(tab.canvas->pointerPosition(), QPointF());
    }

    // A code whose content its symbology refuses is drawn as the sample and says why in the
    // red box under the pointer; an accepted or merely repaired one says nothing there.
    void refusedCodeSaysWhyOnHover_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("characterSet");
        QTest::addColumn<int>("state");
        QTest::newRow("refused") << QStringLiteral("条码") << 0 << 2;
        QTest::newRow("repaired: set C takes a leading 0") << QStringLiteral("123") << 3 << 1;
        QTest::newRow("accepted") << QStringLiteral("123") << 0 << 0;
    }
    void refusedCodeSaysWhyOnHover()
    {
        QFETCH(QString, content);
        QFETCH(int, characterSet);
        QFETCH(int, state);
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr code = tab.element(kBarcode);
        auto *style = code->styleAs<ElBarcodeStyle>();
        style->codeType = 10;
        style->characterNum = characterSet;
        code->content = ElContent(Content::fromText(content));
        (void)tab.canvas->grab(); // the check runs when the code is drawn
        QCOMPARE(style->contentState, state);
        const QPoint spot = tab.centreOf(kBarcode) + QPoint(1, 1);
        QTest::mouseMove(tab.canvas.get(), spot);
        HintBubble *bubble = HintBubble::current();
        QVERIFY(!QToolTip::isVisible());
        if (state != 2) {
            QVERIFY(!bubble || bubble->target() != tab.canvas.get());
            return;
        }
        QVERIFY(!style->contentMessage.isEmpty());
        QVERIFY(bubble);
        QCOMPARE(bubble->target(), tab.canvas.get());
        QCOMPARE(bubble->text(), style->contentMessage);
        QVERIFY(bubble->isVisible());
        QCOMPARE(bubble->width(), 200);
        QCOMPARE(bubble->style().decoration.fill.rgba(), 0xFFFF5252u);
        QCOMPARE(bubble->style().decoration.border.rgba(), 0xFFE4E4E4u);
        QCOMPARE(bubble->style().decoration.radius, 10.0);
        QCOMPARE(bubble->style().text.color, QColor(Qt::white));
        QCOMPARE(bubble->style().text.fontSize, 16.0);
        // 50 px below the pointer, in the window the canvas lies in.
        QWidget *host = bubble->parentWidget();
        QCOMPARE(bubble->y(), tab.canvas->mapTo(host, spot).y() + 1 + 50);
        // The red shows where the box is drawn.
        const QImage drawn = bubble->grab().toImage();
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, 3).rgba(), 0xFFFF5252u);
        QTest::mouseMove(tab.canvas.get(), tab.at(tab.canvas->origin() + QPointF(2, 230)));
        QVERIFY(HintBubble::current() == nullptr || !HintBubble::current()->isVisible());
    }

    // A stored first background without text is the canvas's own: no more are added; one
    // with an empty text gets both backgrounds in front of it.
    // A line stored before end points existed moves down (a turned one right) by half of
    // 3 mm less its whole line width, at the unit the canvas really works in.
    void oldLinesAtTheCanvasUnit_data()
    {
        QTest::addColumn<double>("pixelRatio");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<int>("rotation");
        QTest::newRow("ratio 1.25, width 8") << 1.25 << 8.0 << 0;
        QTest::newRow("ratio 1.25, width 2") << 1.25 << 2.0 << 0;
        QTest::newRow("ratio 1.5, width 8") << 1.5 << 8.0 << 0;
        QTest::newRow("ratio 1.25, width 5") << 1.25 << 5.0 << 0;
        QTest::newRow("ratio 1.25, width 8, turned") << 1.25 << 8.0 << 90;
    }
    void oldLinesAtTheCanvasUnit()
    {
        QFETCH(double, pixelRatio);
        QFETCH(double, lineWidth);
        QFETCH(int, rotation);
        ScreenUtils::Scope units;
        ScreenUtils::init(pixelRatio);
        TemplateSet set = loadFixture(_dir.path());
        TElement *stored = nullptr;
        for (TElement &e : set.templates.front().elements)
            if (e.id == kLine)
                stored = &e;
        QVERIFY(stored);
        stored->startX = 40;
        stored->startY = 200;
        stored->width = rotation ? 24 : 240;
        stored->height = rotation ? 240 : 24;
        stored->style = QStringLiteral("lineWidth:%1;rotation:%2;versions:3.0;").arg(lineWidth).arg(rotation);
        Tab tab(set);
        QTRY_VERIFY(tab.element(kLine));
        const double mm1 = 8 / pixelRatio, k = mm1 / 8;
        const double shift = (3 * mm1 - std::trunc(lineWidth) * mm1 / 8) / 2;
        const ElFrame &f = tab.element(kLine)->frame;
        QCOMPARE(f.x - tab.canvas->origin().x(), 40 * k + (rotation ? shift : 0));
        QCOMPARE(f.y - tab.canvas->origin().y(), 200 * k + (rotation ? 0 : shift));
    }

    void storedBackgrounds_data()
    {
        QTest::addColumn<int>("kind"); // 0 no contents, 1 a content without text, 2 an empty text
        QTest::addColumn<int>("backgrounds");
        QTest::newRow("no contents at all") << 0 << 1;
        QTest::newRow("a content without text") << 1 << 1;
        QTest::newRow("an empty text") << 2 << 3;
    }

    void storedBackgrounds()
    {
        QFETCH(int, kind);
        QFETCH(int, backgrounds);
        TemplateSet set = TemplateSet::create(81, QStringLiteral("paper"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(81, 400, 240, std::nullopt, std::nullopt));
        TElement paper;
        paper.type = 8;
        paper.id = 4001;
        paper.width = 400;
        paper.height = 240;
        if (kind == 1)
            paper.contents = {Content{}};
        else if (kind == 2)
            paper.contents = {Content::fromText(QString())};
        set.templates.front().elements = {paper};
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(int(tab.canvas->elements().size()), backgrounds);
        for (const ElDataPtr &el : tab.canvas->elements())
            QCOMPARE(el->type, ElementType::background);
    }

    // Half a second after opening, one warning for a template of another platform (even
    // when its styles are newer too) or with newer styles; none once "noTips" was chosen.
    void versionWarnings_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("versions");
        QTest::addColumn<bool>("warningOff");
        QTest::addColumn<QString>("expected");
        QTest::newRow("another platform, newer styles too") << 3 << QStringLiteral("9.0") << false << QStringLiteral("toastPlatformError");
        QTest::newRow("newer styles") << 1 << QStringLiteral("9.0") << false << QStringLiteral("toastVersionError");
        QTest::newRow("nothing to say") << 1 << QStringLiteral("5.0") << false << QString();
        QTest::newRow("after noTips") << 3 << QStringLiteral("9.0") << true << QString();
    }

    void versionWarnings()
    {
        QFETCH(int, platform);
        QFETCH(QString, versions);
        QFETCH(bool, warningOff);
        QFETCH(QString, expected);
        ToastBox::dismissAll();
        CanvasFlags::versionWarningOff = warningOff;
        TemplateSet set = TemplateSet::create(82, QStringLiteral("versions"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(82, 400, 240, std::nullopt, std::nullopt));
        set.templates.front().platform = platform;
        TElement text;
        text.type = 1;
        text.id = 5001;
        text.width = 120;
        text.height = 30;
        text.style = QStringLiteral("fontSize:20.0;versions:%1;").arg(versions);
        text.contents = {Content::fromText(QStringLiteral("v"))};
        set.templates.front().elements = {text};
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTest::qWait(EditCanvas::kVersionCheckDelayMs + 150);
        QStringList shown;
        for (ToastBox *box : ToastBox::live())
            shown << box->message();
        QCOMPARE(shown, expected.isEmpty() ? QStringList() : QStringList{expected});
        ToastBox::dismissAll();
        CanvasFlags::versionWarningOff = false;
    }

    // The page last edited in a set comes back when it opens: 0 or below means page 1, a
    // page beyond the count leaves the page the load chose.
    void rememberedPage_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("page");
        QTest::newRow("page 2") << 2 << 2;
        QTest::newRow("page 0 means page 1") << 0 << 1;
        QTest::newRow("page 7 of 3 is ignored") << 7 << 1;
    }

    void rememberedPage()
    {
        QFETCH(int, stored);
        QFETCH(int, page);
        QTemporaryDir prefs;
        QVERIFY(SpUtils::init(prefs.path()).ok());
        TemplateSet set = TemplateSet::create(83, QStringLiteral("remembered"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(83, 400, 240, std::nullopt, std::nullopt));
        TElement rows;
        rows.type = 1;
        rows.id = 6001;
        rows.width = 120;
        rows.height = 30;
        rows.style = QStringLiteral("fontSize:20.0;versions:5.0;");
        for (int i = 1; i <= 3; ++i)
            rows.contents.push_back(Content::fromText(QStringLiteral("row %1").arg(i)));
        set.templates.front().elements = {rows};
        SpUtils::saveTemplateIndex(QString::number(set.id), stored);
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->pageCount(), 3);
        QCOMPARE(tab.canvas->pageIndex(), page);
        QCOMPARE(tab.element(6001)->content.currentText(), QStringLiteral("row %1").arg(page));
        SpUtils::removeTemplateIndex(QString::number(set.id));
    }

    // From the first frame on, the canvas shows the template QR's placeholder, never the
    // code made at print time.
    void templateQRPlaceholderFromTheFirstFrame()
    {
        TemplateSet set = loadFixture(_dir.path());
        for (TElement &e : set.templates.front().elements)
            if (e.type == 4)
                e.style = QStringLiteral("lineWidth:4.0;qrCodeType:4;versions:2.0;");
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr qr = tab.element(1765800000003);
        QCOMPARE(qr->styleAs<ElQRCodeStyle>()->qrType, ElQRCodeStyle::kTemplateQR);
        const QImage shot = tab.canvas->grab().toImage();
        const QRect box = QRectF(tab.canvas->canvasToWidget(QPointF(qr->frame.x, qr->frame.y)),
                                 tab.canvas->canvasToWidget(QPointF(qr->frame.x + qr->frame.width,
                                                                    qr->frame.y + qr->frame.height)))
                              .toRect()
                              .adjusted(3, 3, -3, -3);
        int black = 0, grey = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const int g = qGray(shot.pixel(x, y));
                black += g < 60;
                grey += g > 120 && g < 200;
            }
        QCOMPARE(black, 0);
        QVERIFY(grey > box.width() * box.height() / 5);
    }

    void dataPages()
    {
        TemplateSet set = TemplateSet::create(77, QStringLiteral("pages"), 400, 240, 0, 0);
        Template t = Template::create(77, 400, 240, std::nullopt, std::nullopt);
        for (int pages : {1, 3, 5}) {
            TElement e;
            e.type = 1;
            e.id = 1000 + pages;
            e.width = 120;
            e.height = 30;
            e.style = QStringLiteral("fontSize:20.0;versions:5.0;");
            for (int i = 0; i < pages; ++i)
                e.contents.push_back(Content{QStringLiteral("row %1").arg(i + 1), std::nullopt});
            t.elements.push_back(e);
        }
        if (set.templates.empty())
            set.templates.push_back(t);
        set.templates.front().elements = t.elements;
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->elements().size(), size_t(5));
        QCOMPARE(tab.canvas->pageCount(), 5);
        QCOMPARE(tab.canvas->pageIndex(), 1);
        for (int page : {0, 6}) {
            tab.canvas->switchTemplate(page);
            QCOMPARE(tab.canvas->pageIndex(), 1);
        }
        tab.canvas->switchTemplate(4);
        QCOMPARE(tab.canvas->pageIndex(), 4);
        QCOMPARE(tab.element(1005)->content.currentText(), QStringLiteral("row 4"));
        // An element with one content shows it on every page; one with three has none for
        // page 4 and shows a white box without handles.
        QCOMPARE(tab.element(1001)->content.currentText(), QStringLiteral("row 1"));
        auto view = ElWidget::create(tab.element(1003), nullptr, true);
        QVERIFY(view->isBlank());
        auto single = ElWidget::create(tab.element(1001), nullptr, true);
        QVERIFY(!single->isBlank());
    }

    // A page change composes every text for the new page: serial numbers step, quotes
    // read the quoted element's text of that page, current-time dates read the clock,
    // and sizes follow the new texts.
    void pageChangeComposesTexts()
    {
        TemplateSet set = TemplateSet::create(79, QStringLiteral("compose"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(79, 400, 240, std::nullopt, std::nullopt));
        TElement quoted;
        quoted.type = 1;
        quoted.id = 3001;
        quoted.width = 120;
        quoted.height = 30;
        quoted.style = QStringLiteral("fontSize:20.0;versions:5.0;");
        for (const char *row : {"apple", "a much longer pear", "fig"})
            quoted.contents.push_back(Content::fromText(QString::fromLatin1(row)));
        TElement composed = quoted;
        composed.id = 3002;
        composed.startY = 60;
        CustomData prefix = CustomData::typed(QStringLiteral("N"));
        CustomData serial = CustomData::create();
        serial.from = CustomData::kSerial;
        serial.content = QStringLiteral("0007");
        CustomData quote = CustomData::create();
        quote.from = CustomData::kQuote;
        quote.content = QStringLiteral("3001");
        Content parts;
        parts.list = std::vector<CustomData>{prefix, serial, quote};
        composed.contents = {parts};
        TElement date;
        date.type = 5;
        date.id = 3003;
        date.startY = 120;
        date.width = 120;
        date.height = 30;
        date.style = QStringLiteral("fontSize:20.0;timeType:0;versions:5.0;");
        date.contents = {Content::fromText(QStringLiteral("2001-01-01 00:00:00"))};
        set.templates.front().elements = {quoted, composed, date};

        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->pageCount(), 3);
        const ElDataPtr text = tab.element(3002);
        const double before = text->frame.height;
        const qint64 start = TimeUtils::currentTimeMillis();
        tab.canvas->switchTemplate(2);
        QCOMPARE(text->content.currentText(), QStringLiteral("N0008a much longer pear"));
        QVERIFY(text->frame.height > before); // the longer text takes more lines
        const double height = text->frame.height;
        ElWidget::setElTextWidgetSize(*text);
        QCOMPARE(text->frame.height, height); // already measured for its new text
        const ElDataPtr clock = tab.element(3003);
        auto *style = clock->styleAs<ElDateStyle>();
        QVERIFY(style->time >= start - 1000);
        QCOMPARE(clock->content.currentText(), style->getDisplayTime(style->time));
        tab.canvas->switchTemplate(3);
        QCOMPARE(text->content.currentText(), QStringLiteral("N0009fig"));
    }

    // A table's pages are those of its cells.
    void tablePagesCountTheCells()
    {
        ScreenUtils::initialize();
        ElDataPtr table = ElDataFactory::table(0, 0);
        auto *style = table->styleAs<ElTableStyle>();
        QVERIFY(style && !style->cells.empty());
        auto rows = std::make_shared<ElContent::ContentList>();
        for (int i = 1; i <= 4; ++i) {
            Content row; // cells hold their text as typed parts
            row.list = std::vector<CustomData>{CustomData::typed(QStringLiteral("cell %1").arg(i))};
            rows->push_back(std::make_shared<Content>(row));
        }
        style->cells.front()->content = ElContent::adopt(rows);
        std::optional<TElement> stored = table->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
        QVERIFY(stored);
        TemplateSet set = TemplateSet::create(80, QStringLiteral("table"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(80, 400, 240, std::nullopt, std::nullopt));
        set.templates.front().elements = {*stored};
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->pageCount(), 4);
        tab.canvas->switchTemplate(3);
        const ElDataPtr loaded = tab.canvas->elements().back();
        const auto *loadedStyle = loaded->styleAs<ElTableStyle>();
        QVERIFY(loadedStyle && !loadedStyle->cells.empty());
        QCOMPARE(loadedStyle->cells.front()->content.currentText(), QStringLiteral("cell 3"));
    }

    void emptyTemplateGetsBackgrounds()
    {
        TemplateSet set = TemplateSet::create(78, QStringLiteral("empty"), 400, 240, 0, 0);
        if (set.templates.empty())
            set.templates.push_back(Template::create(78, 400, 240, std::nullopt, std::nullopt));
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QCOMPARE(tab.canvas->elements().size(), size_t(2));
        QCOMPARE(tab.canvas->pageCount(), 1);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.at(tab.canvas->origin() + QPointF(5, 5)));
        QVERIFY(tab.canvas->selectedElements().empty()); // backgrounds are never selected
    }

    // With the multi-select key held, a drag moves the whole selection as one entry.
    void groupMove()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.canvas->setSingleSelectMode(false);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kText));
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, tab.centreOf(kLine));
        QCOMPARE(tab.canvas->selectedElements().size(), size_t(2));
        const Geometry text = geometryOf(*tab.element(kText));
        const double x1 = tab.element(kLine)->styleAs<ElLineStyle>()->x1;
        tab.drag(tab.centreOf(kText), QPoint(20, 10));
        const double dx = 20 / tab.scale.value();
        QVERIFY(std::abs(tab.element(kLine)->styleAs<ElLineStyle>()->x1 - (x1 + dx)) < 1e-9);
        QCOMPARE(tab.stack.size(), 1);
        QVERIFY(tab.stack.undoAction());
        QCOMPARE(geometryOf(*tab.element(kText)), text);
        QVERIFY(std::abs(tab.element(kLine)->styleAs<ElLineStyle>()->x1 - x1) < 1e-9);
    }

    // Dragging a thumb pans the work area; at the fit zoom no bar takes the press.
    void scrollBarThumbs()
    {
        Tab tab(loadFixture(_dir.path()), QSize(900, 600));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const QPoint bottomMiddle(450, 600 - 4);
        QTest::mouseClick(tab.canvas.get(), Qt::LeftButton, {}, bottomMiddle);
        QCOMPARE(tab.scroll.translateController.value(), QPointF(0, 0));
        tab.canvas->handleGestureScale(tab.scale.fitScale * 2);
        // Thumb half the track, centred: drag it 100 pixels right.
        QTest::mousePress(tab.canvas.get(), Qt::LeftButton, {}, bottomMiddle);
        QTest::mouseMove(tab.canvas.get(), bottomMiddle + QPoint(100, 0));
        QTest::mouseRelease(tab.canvas.get(), Qt::LeftButton, {}, bottomMiddle + QPoint(100, 0));
        QCOMPARE(tab.scroll.horizontalPosition, 550.0);
        QCOMPARE(tab.scroll.translateController.value().x(), (450.0 - 550.0) * 2);
        QVERIFY(tab.canvas->selectedElements().empty());
    }

    // Opening records the open time through the library and marks a first-stored set as seen.
    void openTimeAndNewFlag()
    {
        qint64 recordedId = 0;
        int rewrites = 0;
        CanvasLibrary::updateOpenTime = [&](qint64 id, qint64) {
            recordedId = id;
            return QtFuture::makeReadyFuture(Result<int>(1));
        };
        CanvasLibrary::updateTemplates = [&](const TemplateSet &) { ++rewrites; };
        int updates = 0;
        EventSubscription sub = EventBusExt::getDefault().listen<LocalTemplateUpdateEvent>(
            nullptr, [&](const LocalTemplateUpdateEvent &) { ++updates; });
        TemplateSet set = loadFixture(_dir.path());
        set.templates.front().isNew = 2;
        Tab tab(set);
        QTRY_VERIFY(!tab.canvas->elements().empty());
        QTRY_COMPARE(updates, 1);
        QCOMPARE(recordedId, set.id);
        QCOMPARE(tab.set.templates.front().isNew, std::optional<int>(0));
        QCOMPARE(rewrites, 1);
        CanvasLibrary::updateOpenTime = nullptr;
        CanvasLibrary::updateTemplates = nullptr;
    }

    // Locked elements neither move nor resize.
    void lockedElementStays()
    {
        Tab tab(loadFixture(_dir.path()));
        QTRY_VERIFY(!tab.canvas->elements().empty());
        const ElDataPtr bar = tab.element(kBarcode);
        bar->state.isLock = true;
        const Geometry before = geometryOf(*bar);
        tab.drag(tab.centreOf(kBarcode), QPoint(30, 30));
        QCOMPARE(geometryOf(*bar), before);
        QCOMPARE(tab.stack.size(), 0);
        QVERIFY(bar->state.isSelected);
    }
};

QTEST_MAIN(EditCanvasTest)
#include "tst_editcanvas.moc"
