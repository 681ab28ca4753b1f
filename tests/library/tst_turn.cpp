/*
 * Checks how turning a label moves what lies on it. Each test builds a set and canvas elements in
 * display pixels, passes them to TemplateUtils::changeElWidgets2TemplateSet() with the canvas
 * origin and an angle, and compares the results. The call works on two sides at once: it changes
 * the frames and styles of the elements it is given, and it writes them into the set's first
 * template. init() fixes the scale at 8 pixels to the millimetre before each run, and all expected
 * numbers depend on it.
 */
#include "LibraryStoreFixture.h"

#include "library/TemplateTurn.h"

#include "model/ElLineStyle.h"
#include "model/ScreenUtils.h"

#include <QApplication>

using namespace StoreFixture;

namespace {

constexpr double kMM = 8; // display pixels per millimetre here, so that a pixel is a print dot

// A 50 x 30 mm label.
TemplateSet label(int widthDots = 400, int heightDots = 240)
{
    TemplateSet set = TemplateSet::create(1, QStringLiteral("Turn"), widthDots, heightDots, 1, 1);
    // A path that turns() can find again afterwards; turning the label must not change where the
    // set is stored.
    set.localFilePath = QStringLiteral("Kestrova/tempaltes/t1/k_1Turn.ktemplate");
    return set;
}

ElDataPtr box(double x, double y, double w, double h, int rotation = 0)
{
    TElement e = textElement(7, QStringLiteral("box"));
    ElDataPtr el = canvasElement(e);
    el->frame.x = x;
    el->frame.y = y;
    el->frame.width = w;
    el->frame.height = h;
    el->style->rotation = rotation;
    return el;
}

// The frame takes its y from `a` alone and has a fixed height of 8, so this suits level lines
// only. Both ends must have the same y, as they do in every row of lines_data(). They may come in
// either order, since x and width are worked out from both.
ElDataPtr line(QPointF a, QPointF b)
{
    TElement e;
    e.type = int(ElementType::line);
    e.id = 9;
    ElDataPtr el = canvasElement(e);
    el->frame = ElFrame{std::min(a.x(), b.x()), a.y(), std::abs(b.x() - a.x()), 8, 0, {}, 0, 0};
    auto *style = el->styleAs<ElLineStyle>();
    style->x1 = a.x();
    style->y1 = a.y();
    style->x2 = b.x();
    style->y2 = b.y();
    return el;
}

QRectF frameOf(const ElDataPtr &el) { return {el->frame.x, el->frame.y, el->frame.width, el->frame.height}; }

} // namespace

class TestTurn : public QObject {
    Q_OBJECT

private slots:
    // The scale is set again before every data row, so no row depends on what ran before it.
    void init() { ScreenUtils::init1MM(kMM, 1); }

    void turns_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("labelWidth");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<QRectF>("expected");
        QTest::addColumn<QSize>("labelAfter");
        // The element: 10 x 5 mm at the label's corner.
        QTest::newRow("90: 50 x 30 becomes 30 x 50, the corner moves to x 25 mm")
            << 90 << 400 << QPointF() << QRectF(200, 0, 40, 80) << QSize(240, 400);
        // The element is placed at the origin, (60, 30), and must end where it does without one.
        // The origin is taken off first; then the new x is the label's height less the element's y
        // and height, 240 - 0 - 40 = 200.
        QTest::newRow("90 on a canvas with an origin")
            << 90 << 400 << QPointF(60, 30) << QRectF(200, 0, 40, 80) << QSize(240, 400);
        // At 270 the new y is the label's width less the element's x and width: 400 - 0 - 80 =
        // 320.
        QTest::newRow("-90 is 270") << -90 << 400 << QPointF() << QRectF(0, 320, 40, 80) << QSize(240, 400);
        QTest::newRow("270") << 270 << 400 << QPointF() << QRectF(0, 320, 40, 80) << QSize(240, 400);
        QTest::newRow("180") << 180 << 400 << QPointF() << QRectF(320, 200, 80, 40) << QSize(400, 240);
        // Even at angle 0 the origin is taken off: the element stands at (5, 5) on the canvas and
        // at (0, 0) on the label.
        QTest::newRow("0 moves nothing") << 0 << 400 << QPointF(5, 5) << QRectF(0, 0, 80, 40) << QSize(400, 240);
        // 403 dots hold 50 whole millimetres, which is 400 dots, so x becomes 400 - 80 = 320 and
        // not 323. The label itself keeps its 403 dots.
        QTest::newRow("180 mirrors about the whole millimetres of 403 dots")
            << 180 << 403 << QPointF() << QRectF(320, 200, 80, 40) << QSize(403, 240);
    }

    void turns()
    {
        QFETCH(int, angle);
        QFETCH(int, labelWidth);
        QFETCH(QPointF, origin);
        QFETCH(QRectF, expected);
        QFETCH(QSize, labelAfter);
        TemplateSet set = label(labelWidth);
        // The element starts out turned by 270, so the sum with the angle passes 360 and has to
        // wrap.
        const std::vector<ElDataPtr> elements{box(origin.x(), origin.y(), 10 * kMM, 5 * kMM, 270)};
        QVERIFY(!TemplateUtils::changeElWidgets2TemplateSet(set, elements, origin, angle).result());
        QCOMPARE(frameOf(elements.front()), expected);
        // In C++ the remainder of a negative number is negative, so 360 is added before the second
        // remainder to keep the value within 0 to 359. For example, 90 + 270 gives 0 and 180 + 270
        // gives 90.
        QCOMPARE(elements.front()->style->rotation, ((angle + 270) % 360 + 360) % 360);
        QCOMPARE(QSize(set.width, set.height), labelAfter);
        // The size is held twice, in the set and in its template, and both must change together.
        QCOMPARE(QSize(set.templates.front().width, set.templates.front().height), labelAfter);
        const TElement &stored = set.templates.front().elements.at(0);
        QCOMPARE(QRect(stored.startX, stored.startY, stored.width, stored.height), expected.toRect());
        QCOMPARE(set.localFilePath, QStringLiteral("Kestrova/tempaltes/t1/k_1Turn.ktemplate"));
    }

    void lines_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QPointF>("first");
        QTest::addColumn<QPointF>("second");
        // The left end has to come first even when nothing turns, so the ends are put in order at
        // angle 0 as well.
        QTest::newRow("right to left is swapped at 0") << 0 << QPointF(100, 50) << QPointF(20, 50)
                                                       << QPointF(20, 50) << QPointF(100, 50);
        // A point (x, y) goes to (240 - y, x), so y 50 becomes x 190 and the ends lie at y 20 and
        // y 100.
        QTest::newRow("90 gives a vertical line, upper end first") << 90 << QPointF(20, 50) << QPointF(100, 50)
                                                                   << QPointF(190, 20) << QPointF(190, 100);
        // (20, 50) goes to (380, 190) and (100, 50) to (300, 190). The first end is now on the
        // right, so the two change places.
        QTest::newRow("180 swaps a left-to-right line") << 180 << QPointF(20, 50) << QPointF(100, 50)
                                                        << QPointF(300, 190) << QPointF(380, 190);
    }

    void lines()
    {
        QFETCH(int, angle);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QPointF, first);
        QFETCH(QPointF, second);
        TemplateSet set = label();
        const QPointF origin(10, 10);
        // Both ends are moved by the origin, so the expected points are reached only if the call
        // takes it off again.
        const std::vector<ElDataPtr> elements{line(a + origin, b + origin)};
        (void)TemplateUtils::changeElWidgets2TemplateSet(set, elements, origin, angle);
        const auto *style = elements.front()->styleAs<ElLineStyle>();
        QCOMPARE(QPointF(style->x1, style->y1), first);
        QCOMPARE(QPointF(style->x2, style->y2), second);
        QCOMPARE(set.templates.front().elements.size(), size_t(1));
        // The ends must also reach the stored element, whose style keeps them under this key.
        QVERIFY(set.templates.front().elements.front().style->contains(QStringLiteral("endPoints")));
    }

    // No picture is copied by a turn: contents stay as they were.
    void picturesStay()
    {
        // The test never creates the picture file; the stored content must be the same path,
        // character for character.
        TemplateSet set = label();
        const std::vector<ElDataPtr> elements{canvasElement(pictureElement(3, ElementType::image, "/tmp/p.png"))};
        (void)TemplateUtils::changeElWidgets2TemplateSet(set, elements, QPointF(), 90);
        QCOMPARE(set.templates.front().elements.front().contents.front().content, QStringLiteral("/tmp/p.png"));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestTurn test;
    // qExec() returns 0 when everything passed, so its result can serve as the exit code of the
    // program.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_turn.moc"
