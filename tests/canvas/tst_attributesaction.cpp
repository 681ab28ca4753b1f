/*
 * Checks that recorded style changes can be undone and redone together with what depends on them,
 * the element's frame or its shown text. Typically a test builds an element with the factory,
 * changes its live style and hands copies from before and after to an action. That change leaves
 * the frame as it was, so running the action is what moves or resizes it: by a difference for
 * codes, from the end points for lines. Resizing a code and changing a text's direction have
 * actions of their own, which get the sizes from the caller.
 */
#include "canvas/AttributesAction.h"
#include "canvas/ElementActions.h"
#include "canvas/TextDirectionAction.h"

#include "barcode/BarcodeStyles.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"

#include <QTest>

#include <cmath>

namespace {

// Factor from the sizes in a style to those in a frame. It is read at each call, so ScreenUtils
// has to be initialized first.
double p() { return ScreenUtils::widgetRatio(); }

// Records a change made by mutate on the element's live style, as the panels do.
template <typename Style, typename F>
std::unique_ptr<AttributesAction> record(const ElDataPtr &el, F mutate)
{
    // One copy is taken on each side of mutate, so the element already wears the new style on
    // return while its frame still fits the old one. Style has to match the element's own style
    // class, because the pointer from styleAs is used unchecked.
    Style before, after;
    before.copyStyle(*el->style);
    mutate(*el->styleAs<Style>());
    after.copyStyle(*el->style);
    return std::make_unique<AttributesAction>(el, before, after);
}

// A copy of the numbers, so a frame noted at the start stays put while the live one changes.
struct Frame {
    double x, y, w, h;
};

Frame frameOf(const ElData &el) { return {el.frame.x, el.frame.y, el.frame.width, el.frame.height}; }

} // namespace

class TestAttributesAction : public QObject {
    Q_OBJECT

private slots:
    // Runs before the data functions as well, and the one for lines already needs the ratio.
    void initTestCase() { ScreenUtils::initialize(); }

    // The frame across the bars follows the text settings; the length follows the bars.
    void codeFrameFollowsTextSettings_data()
    {
        // Positions are 0 for no text, 1 for top, 2 for bottom and 3 for both. The bars keep their
        // place, so a band added or removed on the left or upper side moves the frame's origin,
        // while one on the right or lower side changes only its size.
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("fromPosition");
        QTest::addColumn<int>("toPosition");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dw");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("dh");
        // In units of the band height B.
        QTest::newRow("bottom to none at 0: shorter, not moved") << 0 << 2 << 0 << 0.0 << 0.0 << 0.0 << -1.0;
        QTest::newRow("none to top at 0: taller and up") << 0 << 0 << 1 << 0.0 << 0.0 << -1.0 << 1.0;
        QTest::newRow("bottom to top at 0: moved up") << 0 << 2 << 1 << 0.0 << 0.0 << -1.0 << 0.0;
        // At 90 degrees the bottom text lies on the left, so the frame starts one band earlier and
        // is one band wider. The top text in the next row lies on the right and leaves x alone.
        QTest::newRow("none to bottom at 90: wider and left") << 90 << 0 << 2 << -1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("none to top at 90: wider") << 90 << 0 << 1 << 0.0 << 1.0 << 0.0 << 0.0;
        // Both bands go, which makes 2 B less height, but only the upper one pushes y down, by 1
        // B.
        QTest::newRow("two bands to none at 180") << 180 << 3 << 0 << 0.0 << 0.0 << 1.0 << -2.0;
        QTest::newRow("top to bottom at 270: moved right") << 270 << 1 << 2 << 1.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("two bands to bottom at 180: the band on the bottom side goes")
            << 180 << 3 << 2 << 0.0 << 0.0 << 0.0 << -1.0;
    }

    void codeFrameFollowsTextSettings()
    {
        QFETCH(int, rotation);
        QFETCH(int, fromPosition);
        QFETCH(int, toPosition);
        QFETCH(double, dx);
        QFETCH(double, dw);
        QFETCH(double, dy);
        QFETCH(double, dh);
        ElDataPtr el = ElDataFactory::barcode(100, 100);
        auto *style = el->styleAs<ElBarcodeStyle>();
        style->rotation = rotation;
        style->textPosition = fromPosition;
        // A quarter turn lays the code on its side, so the upright frame's sides change places: 90
        // and 270 leave a remainder of 90, while 0 and 180 leave none.
        if (rotation % 180)
            std::swap(el->frame.width, el->frame.height);
        ElWidget::setElBarCodeWidgetSize(*el);
        // Noted before the style changes, so the differences below come from doAction alone.
        const Frame start = frameOf(*el);
        auto action = record<ElBarcodeStyle>(el, [&](ElBarcodeStyle &s) { s.textPosition = toPosition; });
        // The change was applied by the caller; undo first puts the old frame back.
        action->doAction();
        // The two sizes lose their fractions separately, before the sum: 10.6 and 2.7 would give
        // 12, not 13.
        const double b = (std::trunc(style->fontSize) + std::trunc(style->textPadding)) * p();
        const Frame done = frameOf(*el);
        QCOMPARE(done.x - start.x, dx * b);
        QCOMPARE(done.y - start.y, dy * b);
        // For a quarter turn the bars' length runs along the height, so the bands add to the
        // width. Only the side across the bars is compared, as the other follows the bars and not
        // the text.
        const bool lengthAlongHeight = rotation % 180 != 0;
        if (lengthAlongHeight)
            QCOMPARE(done.w - start.w, dw * b);
        else
            QCOMPARE(done.h - start.h, dh * b);
        action->undoAction();
        const Frame undone = frameOf(*el);
        QCOMPARE(undone.x, start.x);
        QCOMPARE(undone.y, start.y);
        QCOMPARE(lengthAlongHeight ? undone.w : undone.h, lengthAlongHeight ? start.w : start.h);
        // The style pointer was fetched before the action ran, so this relies on do and undo
        // writing into the same style object and not replacing it.
        QCOMPARE(style->textPosition, fromPosition);
    }

    // The factor is the number of text bands, since each one grows with the font.
    void fontSizeGrowsTheCodeAcrossItsBars_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("factor");
        QTest::newRow("text below: once") << 2 << 1.0;
        QTest::newRow("text above and below: twice") << 3 << 2.0;
    }

    void fontSizeGrowsTheCodeAcrossItsBars()
    {
        QFETCH(int, position);
        QFETCH(double, factor);
        ElDataPtr el = ElDataFactory::barcode(0, 0);
        el->styleAs<ElBarcodeStyle>()->textPosition = position;
        el->styleAs<ElBarcodeStyle>()->fontSize = 20;
        // The frame is not refitted to the values just set; it simply counts as the height at font
        // size 30, and only differences from it are checked.
        const double height = el->frame.height;
        // Recorded at the size of the new font; undo shrinks the code, redo grows it back.
        auto action = record<ElBarcodeStyle>(el, [](ElBarcodeStyle &s) { s.fontSize = 30; });
        action->undoAction();
        // From 30 back to 20 each band loses 10 dots, so text above and below takes 20 dots times
        // the ratio off the height.
        QCOMPARE(el->frame.height, height - factor * 10 * p());
        action->doAction();
        QCOMPARE(el->frame.height, height);
    }

    // One record changes both the padding and the position. Undo comes first because the starting
    // frame counts as the one for the new settings, and the redo has to land on it again.
    void paddingWinsOverPosition()
    {
        ElDataPtr el = ElDataFactory::barcode(0, 0);
        const Frame start = frameOf(*el);
        auto action = record<ElBarcodeStyle>(el, [](ElBarcodeStyle &s) {
            s.textPadding += 4;
            s.textPosition = 0;
        });
        // Only the distance step runs: 4 dots across the bars, never moved.
        action->undoAction();
        QCOMPARE(el->frame.height, start.h - 4 * p());
        QCOMPARE(el->frame.y, start.y);
        action->doAction();
        QCOMPARE(el->frame.height, start.h);
        QCOMPARE(el->frame.y, start.y);
    }

    void lineFrameFollowsItsEnds_data()
    {
        QTest::addColumn<QLineF>("ends");
        QTest::addColumn<QRectF>("frame");
        // The 4 is the line width the test sets on the style, so the two have to change together.
        const double l = 4 * ScreenUtils::widgetRatio();
        // At 45 degrees the line's thickness spreads evenly over both axes. With a ratio of 1, l
        // is 4 and s about 2.83, so the frame starts at about -1.41 and measures about 52.83 each
        // way.
        const double s = std::sqrt(0.5) * l;
        QTest::newRow("horizontal") << QLineF(10, 20, 110, 20) << QRectF(10, 20 - l / 2, 100, l);
        QTest::newRow("vertical") << QLineF(30, 10, 30, 60) << QRectF(30 - l / 2, 10, l, 50);
        QTest::newRow("at 45 degrees") << QLineF(0, 0, 50, 50) << QRectF(-s / 2, -s / 2, 50 + s, 50 + s);
    }

    void lineFrameFollowsItsEnds()
    {
        QFETCH(QLineF, ends);
        QFETCH(QRectF, frame);
        ElDataPtr el = ElDataFactory::line(0, 0);
        auto *style = el->styleAs<ElLineStyle>();
        // Set before the record, so the copies from before and after share this width and differ
        // only in the ends.
        style->lineWidth = 4;
        auto action = record<ElLineStyle>(el, [&](ElLineStyle &s) {
            s.x1 = ends.x1();
            s.y1 = ends.y1();
            s.x2 = ends.x2();
            s.y2 = ends.y2();
        });
        action->doAction();
        QCOMPARE(el->frame.x, frame.x());
        QCOMPARE(el->frame.y, frame.y());
        QCOMPARE(el->frame.width, frame.width());
        QCOMPARE(el->frame.height, frame.height());
    }

    // A PDF417 whose content makes no symbol at its column count has no rows to refit: the
    // resize and its undo keep the row height instead of failing.
    void codeResizeWithoutASymbolKeepsItsRows()
    {
        const ElDataPtr el = ElDataFactory::qr(10, 10);
        auto *style = el->styleAs<ElQRCodeStyle>();
        style->qrType = 1;
        style->pdfCols = 30;
        getBarcodeType(*style);
        el->content.setContent(Content::fromText(QStringLiteral("A")));
        const double rows = style->moduleHeight;
        // Taken before the frame is widened; the geometry for after is read from the live element
        // once it is 20 wider.
        const ScaleAction::Geometry before = ScaleAction::geometryOf(*el);
        el->frame.width += 20;
        ScaleBarcodeAction action(el, before, ScaleAction::geometryOf(*el));
        try {
            QVERIFY(action.doAction().success);
            QVERIFY(action.undoAction().success);
        } catch (const std::exception &e) {
            // Turns an exception into an ordinary test failure that shows its message.
            QFAIL(e.what());
        }
        QCOMPARE(style->moduleHeight, rows);
    }

    // A fill changes no measure, so the size has to survive both the undo and the redo.
    void shapeKeepsItsFrame()
    {
        ElDataPtr el = ElDataFactory::shape(5, 5);
        const Frame start = frameOf(*el);
        auto action = record<ElShapeStyle>(el, [](ElShapeStyle &s) { s.isFill = true; });
        action->undoAction();
        QVERIFY(!el->styleAs<ElShapeStyle>()->isFill);
        action->doAction();
        QVERIFY(el->styleAs<ElShapeStyle>()->isFill);
        QCOMPARE(el->frame.width, start.w);
        QCOMPARE(el->frame.height, start.h);
    }

    void dateShowsTheFormatOfItsStyle()
    {
        ElDataPtr el = ElDataFactory::date(0, 0);
        auto *style = el->styleAs<ElDateStyle>();
        style->timeType = 1;
        // Day 4 and month 3 differ, so a format that swaps them would show in the expected texts.
        style->time = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)).toMSecsSinceEpoch();
        style->dateFormat = QStringLiteral("yyyy-MM-dd");
        style->timePattern = QString::fromUtf8("无");
        // The text is first written in the old format, to match the style it starts with. The
        // record below touches only the style, so doAction is where the text has to turn into
        // 04/03/2026.
        el->content.current->content = style->getDisplayTime(style->time);
        ElWidget::setElTextWidgetSize(*el);
        auto action = record<ElDateStyle>(el, [](ElDateStyle &s) { s.dateFormat = QStringLiteral("dd/MM/yyyy"); });
        action->undoAction();
        QCOMPARE(el->content.currentText(), QStringLiteral("2026-03-04"));
        action->doAction();
        QCOMPARE(el->content.currentText(), QStringLiteral("04/03/2026"));
    }

    // One action holds a text and a date, and a single undo or redo has to reach both.
    void severalElementsEachWithItsClass()
    {
        ElDataPtr text = ElDataFactory::text(0, 0, nullptr, QStringLiteral("Plums"));
        ElDataPtr date = ElDataFactory::date(0, 40);
        std::vector<AttributesData> entries;
        for (const ElDataPtr &el : {text, date}) {
            // A clone is needed here: keeping the live style itself would let the bold set on the
            // next line into the old state too.
            auto before = std::shared_ptr<ElStyle>(el->style->clone());
            el->styleAs<ElTextStyle>()->bold = true;
            entries.push_back({el, before, std::shared_ptr<ElStyle>(el->style->clone())});
        }
        ElementsAttributesAction action(entries);
        action.undoAction();
        QVERIFY(!text->styleAs<ElTextStyle>()->bold);
        QVERIFY(!date->styleAs<ElDateStyle>()->bold);
        action.doAction();
        QVERIFY(text->styleAs<ElTextStyle>()->bold);
        QVERIFY(date->styleAs<ElDateStyle>()->bold);
    }

    void directionKeepsTheExactFrame()
    {
        ElDataPtr el = ElDataFactory::text(0, 0, nullptr, QStringLiteral("Pears and plums"));
        const ElSize before{el->frame.width, el->frame.height};
        ElTextStyle b, a;
        b.copyStyle(*el->style);
        el->styleAs<ElTextStyle>()->textDirection = 2;
        a.copyStyle(*el->style);
        // An arbitrary size, not measured from the text, so the checks show that the action
        // applies the frame it was given.
        const ElSize after{33.5, 71.25};
        TextDirectionAction action(el, b, a, before, after);
        action.doAction();
        QCOMPARE(el->frame.width, 33.5);
        QCOMPARE(el->frame.height, 71.25);
        action.undoAction();
        QCOMPARE(el->frame.width, before.width);
        QCOMPARE(el->frame.height, before.height);
        // The direction returns to 0, the value copied into b before the change.
        QCOMPARE(el->styleAs<ElTextStyle>()->textDirection, 0);
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included here for the test to link.
QTEST_MAIN(TestAttributesAction)
#include "tst_attributesaction.moc"
