// The tool column beside the canvas: align and distribute move the selection on the page
// as one undoable step; the layer buttons reorder it through the canvas.
#include "editor/AlignColumn.h"
#include "editor/TemplatePage.h"

#include "canvas/EditCanvas.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QPromise>
#include <QTest>

#include <memory>

namespace {

// Base of the ids in this file: the set and its template share it, and rectangle i gets kSetId + 1
// + i, so no rectangle has the id of another or of the template.
constexpr qint64 kSetId = 1765900000100;

// Gives a future that already holds its result, so code waiting on it goes on at once. The future
// keeps the result after the local promise is gone; finish() has to come first, because a QPromise
// destroyed unfinished cancels its future.
QFuture<bool> ready(bool value)
{
    QPromise<bool> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// A 60 x 40 mm set of rectangles, one per frame.
TemplateSet rectangles(int count)
{
    // Sizes are in print dots, 8 to the millimetre: 480 / 8 = 60 mm and 320 / 8 = 40 mm.
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("Arrange"), 480, 320, kSetId, kSetId);
    set.templates.push_back(Template::create(kSetId, 480, 320, kSetId, kSetId));
    for (int i = 0; i < count; ++i) {
        TElement e;
        e.id = kSetId + 1 + i;
        e.type = int(ElementType::shape);
        // Rectangles of 32 dots start 40 dots apart, which leaves gaps of 8: the first covers
        // 8..40, the second 48..80.
        e.startX = 8 + 40 * i;
        e.startY = 8;
        e.width = 32;
        e.height = 32;
        e.zOrder = i + 1;
        e.contents = {Content::fromText(QString())};
        e.style = QStringLiteral("lineWidth:4.0;versions:3.0;");
        set.templates.front().elements.push_back(e);
    }
    return set;
}

using Frames = QList<QRectF>;

} // namespace

class TestAlignColumn : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    // Owned by _window as its child widget, so it is valid only from openPage() until cleanup()
    // resets the window.
    TemplatePage *_page = nullptr;

    // The page's elements above the backgrounds, in drawing order.
    std::vector<ElDataPtr> shapes() const
    {
        // Built afresh from the canvas on each call, so comparing two results shows a change of
        // the drawing order. Backgrounds are left out because the layer buttons work above them.
        std::vector<ElDataPtr> out;
        for (const ElDataPtr &el : _page->canvas()->elements())
            if (el->type != ElementType::background)
                out.push_back(el);
        return out;
    }
    // Frames relative to the label's top-left corner.
    Frames framesOf(const std::vector<ElDataPtr> &elements) const
    {
        // Element frames are in canvas coordinates. Taking the origin off lets the tables use
        // plain label positions, wherever the canvas puts the label.
        const QPointF o = _page->canvas()->origin();
        Frames out;
        for (const ElDataPtr &el : elements)
            out << QRectF(el->frame.x - o.x(), el->frame.y - o.y(), el->frame.width, el->frame.height);
        return out;
    }
    // The reverse of framesOf(): writes label positions straight into the elements. This bypasses
    // the action stack, so it adds no undo step. There must be at least as many elements as
    // frames.
    void place(const std::vector<ElDataPtr> &elements, const Frames &frames)
    {
        const QPointF o = _page->canvas()->origin();
        for (int i = 0; i < frames.size(); ++i) {
            ElFrame &f = elements[size_t(i)]->frame;
            // x and originX get the same value, and likewise y and originY, so neither keeps the
            // position from the opened set.
            f.x = f.originX = o.x() + frames[i].x();
            f.y = f.originY = o.y() + frames[i].y();
            f.width = frames[i].width();
            f.height = frames[i].height();
        }
    }
    void openPage(int count)
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 900);
        _page = new TemplatePage(rectangles(count), _window.get());
        _page->resize(1400, 900);
        _window->show();
        // The elements need not be on the canvas when show() returns, so this runs the event loop
        // until the expected number is there.
        QTRY_COMPARE(int(shapes().size()), count);
    }
    void selectAll()
    {
        _page->changeElement(ElementState::selectedAll);
        // Waits until the selection is as large as shapes(), which also means that no background
        // is counted in it.
        QTRY_COMPARE(_page->selectedElements().size(), qsizetype(shapes().size()));
    }
    void clickOn(const ElDataPtr &el)
    {
        // The centre is the point furthest from the edges, so rounding to whole widget pixels
        // cannot miss the element. Another element lying over this point could take the click,
        // which the last comparison would show.
        const QPointF centre(el->frame.x + el->frame.width / 2, el->frame.y + el->frame.height / 2);
        QTest::mouseClick(_page->canvas(), Qt::LeftButton, {}, _page->canvas()->canvasToWidget(centre).toPoint());
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        QTRY_COMPARE(_page->selectedElements().front(), el);
    }
    // Clicks the button as a user would, instead of calling the column's code, so a button that
    // refuses to act is tested too. The events are processed afterwards so that work queued by the
    // click is done before the caller checks.
    void press(const QString &key)
    {
        QPushButton *button = _page->alignColumn()->button(key);
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Compares by index, so the order of the frames counts. The small tolerance absorbs the
    // rounding from adding the origin in place() and taking it off again in framesOf().
    static bool sameFrames(const Frames &a, const Frames &b)
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (qAbs(a[i].x() - b[i].x()) > 1e-9 || qAbs(a[i].y() - b[i].y()) > 1e-9
                || qAbs(a[i].width() - b[i].width()) > 1e-9 || qAbs(a[i].height() - b[i].height()) > 1e-9)
                return false;
        return true;
    }
    // Writes the frames out for the failure messages, as in "(10,10 30x20)".
    static QString text(const Frames &frames)
    {
        QStringList parts;
        for (const QRectF &r : frames)
            parts << QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return parts.join(QLatin1Char(' '));
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        // The lookup is static and so stays set for all tests here. It answers yes for any id
        // without asking a store.
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
    }

    // Runs after each test and each data row. Deleting the window deletes the page with it, so no
    // selection or undo step reaches the next row.
    void cleanup() { _window.reset(); }

    // Frames are relative to the label's corner, except in the last row. The test expects one new
    // undo step for all rows, also for those where nothing moves.
    void alignAndDistributeMoveTheSelectionOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<Frames>("before");
        QTest::addColumn<Frames>("after");
        // The common box of these three is x 10..140 and y 10..55. Their right edges are 40, 70
        // and 140, their bottom edges 30, 50 and 55.
        const Frames three{QRectF(10, 10, 30, 20), QRectF(50, 40, 20, 10), QRectF(100, 25, 40, 30)};
        QTest::newRow("left: to the smallest x") << "alignLeft" << three
                                                 << Frames{QRectF(10, 10, 30, 20), QRectF(10, 40, 20, 10),
                                                           QRectF(10, 25, 40, 30)};
        // The middle is (10 + 140) / 2 = 75, less half of each width: 75 - 15 = 60, 75 - 10 = 65,
        // 75 - 20 = 55.
        QTest::newRow("centre: on the middle of the common box, 10..140")
            << "centerH" << three
            << Frames{QRectF(60, 10, 30, 20), QRectF(65, 40, 20, 10), QRectF(55, 25, 40, 30)};
        // Each x is 140 less the width: 110, 120 and 100. The third box sets the edge and stays.
        QTest::newRow("right: to the furthest right edge") << "alignRight" << three
                                                           << Frames{QRectF(110, 10, 30, 20), QRectF(120, 40, 20, 10),
                                                                     QRectF(100, 25, 40, 30)};
        QTest::newRow("top: to the smallest y") << "alignTop" << three
                                                << Frames{QRectF(10, 10, 30, 20), QRectF(50, 10, 20, 10),
                                                          QRectF(100, 10, 40, 30)};
        // The middle is (10 + 55) / 2 = 32.5, less half the heights 20, 10 and 30. The results
        // stay fractional and are not rounded to whole units.
        QTest::newRow("middle: on the middle of the common box, 10..55")
            << "centerV" << three
            << Frames{QRectF(10, 22.5, 30, 20), QRectF(50, 27.5, 20, 10), QRectF(100, 17.5, 40, 30)};
        QTest::newRow("bottom: to the lowest bottom edge") << "alignBottom" << three
                                                           << Frames{QRectF(10, 35, 30, 20), QRectF(50, 45, 20, 10),
                                                                     QRectF(100, 25, 40, 30)};
        // The span of 130 less the widths 30 + 20 + 40 leaves 40 for two gaps. The outer boxes
        // stay and the middle one goes to 10 + 30 + 20 = 60.
        QTest::newRow("horizontal distribution: equal gaps of 20")
            << "equalH" << three << Frames{QRectF(10, 10, 30, 20), QRectF(60, 40, 20, 10), QRectF(100, 25, 40, 30)};
        // The heights add up to 60 in a span of 45, so the gap would be negative and counts as 0.
        // By y the third box comes before the second: 10..30, then 30..60, then 60..70, which ends
        // below the old bottom of 55.
        QTest::newRow("vertical distribution of overlapping boxes: edge to edge, in order of y")
            << "equalV" << three << Frames{QRectF(10, 10, 30, 20), QRectF(50, 60, 20, 10), QRectF(100, 30, 40, 30)};
        // Sorted by x the boxes start at 0, 15 and 60. The span of 70 less 30 of widths gives gaps
        // of 20, so the middle one moves to 30. The frames are still listed in the order of the
        // elements, not in the sorted order.
        QTest::newRow("distribution keeps the one furthest left and the selection's order")
            << "equalH" << Frames{QRectF(60, 0, 10, 10), QRectF(0, 0, 10, 10), QRectF(15, 0, 10, 10)}
            << Frames{QRectF(60, 0, 10, 10), QRectF(0, 0, 10, 10), QRectF(30, 0, 10, 10)};
        // Widths of 120 in a span of 60 leave no gap, so the boxes follow one another from the
        // leftmost x and run past the old right edge of 60.
        QTest::newRow("overlapping widths laid edge to edge") << "equalH"
                                                              << Frames{QRectF(0, 0, 40, 10), QRectF(10, 0, 40, 10),
                                                                        QRectF(20, 0, 40, 10)}
                                                              << Frames{QRectF(0, 0, 40, 10), QRectF(40, 0, 40, 10),
                                                                        QRectF(80, 0, 40, 10)};
        QTest::newRow("two elements: a distribution moves nothing")
            << "equalH" << Frames{QRectF(0, 0, 10, 10), QRectF(50, 0, 10, 10)}
            << Frames{QRectF(0, 0, 10, 10), QRectF(50, 0, 10, 10)};
        QTest::newRow("already aligned: still one step") << "alignLeft"
                                                         << Frames{QRectF(10, 0, 10, 10), QRectF(10, 30, 20, 10)}
                                                         << Frames{QRectF(10, 0, 10, 10), QRectF(10, 30, 20, 10)};
        // The right edges are -90 and -40, yet the expected edge is 0 and not -40: the search for
        // the furthest edge starts from 0. The numbers are canvas coordinates here, which the test
        // converts.
        QTest::newRow("boxes left of the origin: right edges go to 0")
            << "alignRight" << Frames{QRectF(-100, 0, 10, 10), QRectF(-60, 20, 20, 10)}
            << Frames{QRectF(-10, 0, 10, 10), QRectF(-20, 20, 20, 10)};
    }
    void alignAndDistributeMoveTheSelectionOnce()
    {
        QFETCH(QString, key);
        QFETCH(Frames, before);
        QFETCH(Frames, after);
        openPage(int(before.size()));
        selectAll();
        const std::vector<ElDataPtr> elements = shapes();
        // A negative first x marks the row given in canvas coordinates.
        const bool leftOfOrigin = before.front().x() < 0;
        if (leftOfOrigin) {
            // Canvas coordinates: the reference runs from the canvas's own 0.
            const QPointF o = _page->canvas()->origin();
            for (QRectF &r : before)
                r.translate(-o.x(), 0);
            for (QRectF &r : after)
                r.translate(-o.x(), 0);
        }
        place(elements, before);
        // Counted after selecting and placing, so that only the press can account for the new
        // step.
        const int steps = _page->actionStack()->size();
        press(key);
        QVERIFY2(sameFrames(framesOf(elements), after), qPrintable(text(framesOf(elements))));
        QCOMPARE(_page->actionStack()->size(), steps + 1);
        // The frames came from place(), not from a recorded step, so undo can restore them only if
        // the press recorded the frames it found.
        _page->changeTemplate(TemplateState::undo);
        QVERIFY2(sameFrames(framesOf(elements), before), qPrintable(text(framesOf(elements))));
        _page->changeTemplate(TemplateState::redo);
        QVERIFY2(sameFrames(framesOf(elements), after), qPrintable(text(framesOf(elements))));
    }

    void oneElementAlignsToTheLabel()
    {
        openPage(2);
        const std::vector<ElDataPtr> elements = shapes();
        place(elements, {QRectF(10, 10, 30, 20), QRectF(60, 10, 20, 20)});
        // With a single element selected there is no common box to align to, so the label's own
        // edges and middle are the reference.
        clickOn(elements[0]);
        const ElSize label = _page->canvas()->labelSize();
        const QPointF o = _page->canvas()->origin();
        press(QStringLiteral("alignRight"));
        QCOMPARE(elements[0]->frame.x + elements[0]->frame.width, o.x() + label.width);
        press(QStringLiteral("centerV"));
        QCOMPARE(elements[0]->frame.y + elements[0]->frame.height / 2, o.y() + label.height / 2);
        // The other element stays where it was.
        QCOMPARE(framesOf({elements[1]}).front(), QRectF(60, 10, 20, 20));
    }

    void buttonsShowWhetherTheyCanAct()
    {
        openPage(3);
        AlignColumn *column = _page->alignColumn();
        QVERIFY(!column->looksActive(QStringLiteral("alignLeft")));
        QCOMPARE(column->shownIcon(QStringLiteral("alignLeft")), QStringLiteral("ico_aligning_left_w.png"));
        QVERIFY(column->button(QStringLiteral("alignLeft"))->toolTip().isEmpty());
        // Nothing selected: a press does nothing.
        const int steps = _page->actionStack()->size();
        // The button still receives the click; the unchanged stack shows that no empty step is
        // recorded.
        press(QStringLiteral("alignLeft"));
        QCOMPARE(_page->actionStack()->size(), steps);

        selectAll();
        QVERIFY(column->looksActive(QStringLiteral("alignLeft")));
        QVERIFY(!column->button(QStringLiteral("alignLeft"))->toolTip().isEmpty());
        QVERIFY(column->looksActive(QStringLiteral("equalH")));
        // Everything above the backgrounds selected: no layer move is possible.
        for (const char *key : {"layerFront", "layerBack", "layerForward", "layerBackward"})
            QVERIFY2(!column->looksActive(QString::fromLatin1(key)), key);
    }

    void layerButtonsReorderThroughTheCanvas()
    {
        openPage(3);
        std::vector<ElDataPtr> order = shapes();
        // Spread out without overlap, so that a click on the centre of one cannot select another.
        place(order, {QRectF(0, 0, 30, 30), QRectF(60, 0, 30, 30), QRectF(120, 0, 30, 30)});
        AlignColumn *column = _page->alignColumn();
        clickOn(order[2]); // the top-most
        QVERIFY(!column->looksActive(QStringLiteral("layerFront")));
        QVERIFY(!column->looksActive(QStringLiteral("layerForward")));
        QVERIFY(column->looksActive(QStringLiteral("layerBack")));
        QVERIFY(column->looksActive(QStringLiteral("layerBackward")));
        const int steps = _page->actionStack()->size();
        press(QStringLiteral("layerFront")); // refused: already on top
        // Gives a reorder that was wrongly accepted the time to take effect before the order is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(shapes(), order);
        QCOMPARE(_page->actionStack()->size(), steps);

        press(QStringLiteral("layerBack"));
        // The top-most element goes below the other two, which keep their order between
        // themselves.
        const std::vector<ElDataPtr> back{order[2], order[0], order[1]};
        // The canvas may apply the move only after the press has returned, so the new order is
        // waited for.
        QTRY_COMPARE(shapes(), back);
        QCOMPARE(_page->actionStack()->size(), steps + 1);
        // The page hears the new order: now it is the lowest above the backgrounds.
        QTRY_VERIFY(!column->looksActive(QStringLiteral("layerBack")));
        QVERIFY(column->looksActive(QStringLiteral("layerFront")));
        _page->changeTemplate(TemplateState::undo);
        QCOMPARE(shapes(), order);
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestAlignColumn)
#include "tst_aligncolumn.moc"
