/*
 * Checks how vertical and arc text is broken, measured and painted, then the markers of typed
 * text, the previews and settings panel of serial numbers, and the fallback font for PDF. The
 * layout tests depend on global screen units, so each sets them first and only then converts dots
 * to pixels or builds a layout. Lengths go in as print dots times the pixel size of a dot, and
 * results are divided by it again, which lets one expected number serve several scales. Painting
 * is judged by counting dark pixels in an image. Functions ending in _data supply the rows that
 * the function of the same name fetches.
 */
#include "UnitContexts.h"

#include "elements/ElArcTextParagraph.h"
#include "elements/ElText.h"
#include "elements/ElTextPainter.h"
#include "elements/ElVTextParagraph.h"
#include "elements/ElementView.h"
#include "elements/FontRegistry.h"
#include "elements/SerialCode.h"
#include "elements/TypedText.h"

#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "storage/PdfFontTable.h"
#include "ui/DesktopNumberPicker.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <numbers>

namespace {


// Writes the counts in column order, so {3, 3, 2} becomes "3-3-2" and a failed comparison shows
// the breaks at a glance. An empty list gives an empty string.
QString joined(const QList<int> &counts)
{
    QStringList parts;
    for (int n : counts)
        parts << QString::number(n);
    return parts.join(QLatin1Char('-'));
}

// Font size and spacings are in print dots. Direction 2 is what makes the text vertical; the tests
// below use 0 for flat text and 3 for an arc.
ElTextStyle verticalStyle(double fontSize, double letterSpacing = 0, double lineSpacing = 0)
{
    ElTextStyle s;
    s.fontId = 0;
    s.fontSize = fontSize;
    s.letterSpacing = letterSpacing;
    s.lineSpacing = lineSpacing;
    s.textDirection = 2;
    return s;
}

// Columns of ink from left to right in an image: [first x, last x] of each run of inked
// columns of pixels.
QList<QPair<int, int>> inkColumns(const QImage &image)
{
    // A run opens at the first inked column of pixels and closes at the first blank one after it.
    // Grey below 128 counts as ink, so the faint edges of smoothed glyphs do not join neighbouring
    // runs.
    QList<QPair<int, int>> runs;
    int start = -1;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; ++y)
            ink = qGray(image.pixel(x, y)) < 128;
        if (ink && start < 0)
            start = x;
        if (!ink && start >= 0) {
            runs << qMakePair(start, x - 1);
            start = -1;
        }
    }
    // Ink that reaches the right edge meets no blank column to close its run, so the run is closed
    // here.
    if (start >= 0)
        runs << qMakePair(start, image.width() - 1);
    return runs;
}

} // namespace

// The tests run in the order they are declared, after initTestCase. No layout or style is kept
// between them; each builds its own.
class TextDirectionsTest : public QObject {
    Q_OBJECT

private slots:
    // The expected breaks and widths come from real glyph measurements, so the run stops here when
    // the font family cannot be resolved.
    void initTestCase()
    {
        FontRegistry::ensureRegistered();
        QVERIFY2(!FontRegistry::resolvedFamily(QStringLiteral("siyuan")).isEmpty(), "no font for siyuan");
    }

    // True means the character stands upright in a vertical column, false that it lies turned with
    // the Latin text. Several rows sit on the edges of code point ranges: 0x301C still lies turned
    // while its neighbour 0x301D stands.
    void upright_data()
    {
        QTest::addColumn<uint>("codePoint");
        QTest::addColumn<bool>("upright");
        QTest::newRow("Latin A") << 0x41u << false;
        QTest::newRow("Han") << 0x4E2Du << true;
        QTest::newRow("ideographic space") << 0x3000u << false;
        QTest::newRow("CJK punctuation end") << 0x301Cu << false;
        QTest::newRow("after CJK punctuation") << 0x301Du << true;
        QTest::newRow("circled number 21") << 0x3251u << false;
        QTest::newRow("Hangul Jamo") << 0x1100u << true;
        QTest::newRow("Hangul syllable") << 0xAC00u << true;
        QTest::newRow("Mongolian to general punctuation") << 0x2010u << false;
        QTest::newRow("emoji") << 0x1F600u << true;
        QTest::newRow("full-width digit") << 0xFF11u << false;
    }
    void upright()
    {
        QFETCH(uint, codePoint);
        QFETCH(bool, upright);
        // Building the string from a 32-bit code point matters for the emoji: 0x1F600 does not fit
        // in one 16-bit QChar and becomes a pair, which must still be judged as one character.
        const char32_t c = codePoint;
        QCOMPARE(VTextUtil::isRotatable(QString::fromUcs4(&c, 1)), upright);
    }

    // Columns break at the same characters in every unit context, and the element width
    // they need is the same number of print dots.
    void verticalColumns_data()
    {
        // The expected columns are written as characters per column. Across the columns the width
        // is 24 dots for each one plus 8 dots of padding.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("letterSpacing");
        QTest::addColumn<double>("length"); // print dots along the columns, padding included
        QTest::addColumn<QString>("columns");
        QTest::addColumn<double>("width"); // print dots across the columns

        const QString han = QStringLiteral("标签打印测试文字");
        // clang-format off
        QTest::newRow("two Han and a Latin run in one column") << QStringLiteral("中文ABC") << 24.0 << 0.0 << 400.0 << "5" << 32.0;
        // The padding takes 8 of the 84 dots, and the 76 left hold three characters (72) but not
        // four (96). Eight characters therefore break as 3, 3 and 2, and three columns need 3 × 24
        // + 8 = 80 dots across.
        QTest::newRow("Han in columns of three")  << han << 24.0 << 0.0 << 84.0 << "3-3-2" << 80.0;
        // Three characters with two gaps of 6 would need 84 dots, more than the 76 available, so
        // only two fit. Four columns then take 4 × 24 + 8 = 104 dots.
        QTest::newRow("letter spacing takes room") << han << 24.0 << 6.0 << 84.0 << "2-2-2-2" << 104.0;
        // Turned letters take less length than a Han character, so six fit in the 92 dots left.
        // The run has no place to break and is cut wherever a column is full: 16 letters give 6, 6
        // and 4.
        QTest::newRow("a long Latin run is cut")   << QStringLiteral("ABCDEFGHIJKLMNOP") << 24.0 << 0.0 << 100.0 << "6-6-4" << 80.0;
        // The empty line between the two breaks keeps a column of full width and is counted as 1,
        // although it holds no character.
        QTest::newRow("two breaks leave a blank column") << QStringLiteral("A\n\nB") << 24.0 << 0.0 << 200.0 << "1-1-1" << 80.0;
        // Empty text still yields one blank column, so its width is 24 + 8 = 32 dots and not zero.
        QTest::newRow("empty text") << QString() << 24.0 << 0.0 << 200.0 << "1" << 32.0;
        // clang-format on
    }
    void verticalColumns()
    {
        QFETCH(QString, text);
        QFETCH(double, fontSize);
        QFETCH(double, letterSpacing);
        QFETCH(double, length);
        QFETCH(QString, columns);
        QFETCH(double, width);
        for (const Units &u : kUnits) {
            ScreenUtils::Scope restore;
            ScreenUtils::init1MM(u.mm1, 1, u.dotsPerMm);
            // The pixel size of a dot depends on the units just set, so it has to be read again in
            // each context.
            const double p = ElTextPainter::dotsToDisplay(1);
            ElTextStyle style = verticalStyle(fontSize, letterSpacing);
            ElVTextParagraph layout(text, length * p, style);
            const double measured = layout.measureWidth() / p;
            QVERIFY2(joined(layout.lineCounts()) == columns,
                     qPrintable(QStringLiteral("%1: %2").arg(u.name, joined(layout.lineCounts()))));
            // The slack of 0.6 dot allows for rounding but is far below the 24 dots of a column,
            // so a missing or extra column still fails.
            QVERIFY2(std::abs(measured - width) < 0.6,
                     qPrintable(QStringLiteral("%1: width %2").arg(u.name).arg(measured)));
        }
    }

    // After sizing, a vertical text keeps its height (at least the minimum) and takes the
    // columns' width; the breaks are stored per column. Turned by 90°, width and height swap.
    void verticalSizing()
    {
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        for (const int rotation : {0, 90}) {
            ElData el(1, ElementType::text);
            el.content = ElContent(Content::fromText(QStringLiteral("标签打印测试文字")));
            auto style = std::make_unique<ElTextStyle>(verticalStyle(24));
            style->rotation = rotation;
            el.style = std::move(style);
            // The size across the columns starts at 10, too small for even one column, so the test
            // passes only if sizing replaces it. The 84 along the columns has to stay, as it
            // decides the breaks.
            el.frame.width = rotation ? 84 : 10;
            el.frame.height = rotation ? 10 : 84;
            ElWidget::setElTextWidgetSize(el);
            const double along = rotation ? el.frame.width : el.frame.height;
            const double across = rotation ? el.frame.height : el.frame.width;
            QCOMPARE(along, 84.0);
            QVERIFY2(std::abs(across - 80) < 0.6, qPrintable(QString::number(across)));
            QCOMPARE(joined(el.styleAs<ElTextStyle>()->lineTextList), QStringLiteral("3-3-2"));
        }
    }

    // Stored breaks found again at another scale: a column length is searched at which the
    // columns hold the stored counts.
    void matchedColumnLength()
    {
        // At this scale a dot is about 0.35 pixel, so lengths are multiplied by p before they
        // reach the layout.
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(72.0 / 25.4, 1, 8);
        const double p = ElTextPainter::dotsToDisplay(1);
        ElTextStyle style = verticalStyle(24);
        // At 24 dots a character and 8 of padding, 108 dots hold four characters. The wanted 3-3-2
        // needs a length from 80 to just under 104 dots, so the search has only a short way to go.
        ElVTextParagraph layout(QStringLiteral("标签打印测试文字"), 108 * p, style);
        QCOMPARE(joined(layout.lineCounts()), QStringLiteral("4-4"));
        // The search lays the same object out again, so the counts read after it belong to the
        // length it returns.
        const double length = layout.computeMatchedLineWidth({3, 3, 2});
        QCOMPARE(joined(layout.lineCounts()), QStringLiteral("3-3-2"));
        QVERIFY(length < 108 * p);
        // Too far off for three adjustments: the last length tried is kept.
        ElVTextParagraph far(QStringLiteral("标签打印测试文字"), 400 * p, style);
        // Eight characters in one column need 8 × 24 + 8 = 200 dots. The count of 8 afterwards
        // shows that the search, started at 400, has not come below that.
        far.computeMatchedLineWidth({3, 3, 2});
        QCOMPARE(joined(far.lineCounts()), QStringLiteral("8"));
        // The layout now holds 3-3-2. Stored counts that match as far as they go compare as equal,
        // and so does an empty list. Against {2, 4} the first column, 3 to 2, gives 1, although
        // the second, 3 to 4, points the other way.
        QCOMPARE(layout.compareLines({3, 3}), 0);
        QCOMPARE(layout.compareLines({2, 4}), 1);
        QCOMPARE(layout.compareLines({}), 0);
    }

    // Columns run from the right edge with layout direction 1 and from the left with 0.
    void columnOrder_data()
    {
        QTest::addColumn<int>("layoutDirection");
        QTest::newRow("right to left") << 1;
        QTest::newRow("left to right") << 0;
    }
    void columnOrder()
    {
        QFETCH(int, layoutDirection);
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElTextStyle style = verticalStyle(24);
        style.verticalLayoutDirection = layoutDirection;
        // One short column: the first character alone, then a long one.
        const QString text = QStringLiteral("一\n二二二");
        // The painter receives only the style and a size, so the text reaches it through this
        // cached layout. The direction is set beforehand.
        style.cachedVerticalLayout = std::make_shared<ElVTextParagraph>(text, 120, style);
        const double w = style.cachedVerticalLayout->measureWidth();
        // The 40 extra pixels lie to the right of the measured width, so ink that runs past the
        // edge is seen by the last check instead of being clipped.
        QImage image(int(std::ceil(w)) + 40, 120, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the pixels of the image are read.
            QPainter painter(&image);
            ElVTextPainter(&style).paint(painter, QSizeF(w, 120));
        }
        const auto runs = inkColumns(image);
        QVERIFY2(runs.size() >= 2, qPrintable(QString::number(runs.size())));
        // The column of "一" holds one short stroke: less ink height than the other.
        auto inkRows = [&](const QPair<int, int> &run) {
            int rows = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = run.first; x <= run.second; ++x)
                    if (qGray(image.pixel(x, y)) < 128) {
                        // A row counts once however many of its pixels are dark, which makes the
                        // result the inked height of the run and independent of stroke length.
                        ++rows;
                        break;
                    }
            return rows;
        };
        // The column with the single character has fewer inked rows than the column of three, so
        // comparing the outermost runs tells on which side the text begins.
        const bool firstIsRight = inkRows(runs.back()) < inkRows(runs.front());
        QCOMPARE(firstIsRight, layoutDirection == 1);
        QVERIFY(runs.back().second < w + 1);
    }

    void arcSize_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shape"); // "diameter", "chord" or "straight"
        // At half a circle both formulas agree, as the chord of 180° is the diameter. Past it the
        // chord shrinks again while the letters still reach round the sides, so the full diameter
        // is needed: at 359.9° the chord would be almost nothing.
        QTest::newRow("half circle over the top") << 180.0 << "ARCTEXTS" << "diameter";
        QTest::newRow("half circle under the bottom") << -180.0 << "ARCTEXTS" << "diameter";
        // sin(89.5°) is about 0.99996, so the chord is some 0.004 % shorter than the diameter. The
        // tolerance of one millionth is fine enough to tell the two apart.
        QTest::newRow("179 gives the chord") << 179.0 << "ARCTEXTS" << "chord";
        QTest::newRow("nearly round") << 359.9 << "ARCTEXTS" << "diameter";
        QTest::newRow("full circle") << 360.0 << "ARCTEXTS" << "diameter";
        QTest::newRow("full circle the other way") << -360.0 << "ARCTEXTS" << "diameter";
        // So small an angle means an enormous radius, whose product with a tiny sine must still
        // give a usable width.
        QTest::newRow("a hair off straight") << 0.001 << "ARCTEXTS" << "chord";
        // An angle of zero has no finite radius, so the width comes from the plain sum of the
        // letters instead.
        QTest::newRow("straight") << 0.0 << "ARCTEXTS" << "straight";
        QTest::newRow("one wide letter nearly round") << 359.0 << "W" << "diameter";
        QTest::newRow("empty text") << 90.0 << "" << "chord";
    }
    // Sizes are finite and positive at every angle, in every unit context, and in print dots
    // the same at each of them.
    void arcSize()
    {
        QFETCH(double, angle);
        QFETCH(QString, text);
        QFETCH(QString, shape);
        std::optional<QSizeF> first;
        for (const Units &u : kUnits) {
            ScreenUtils::Scope restore;
            ScreenUtils::init1MM(u.mm1, 1, u.dotsPerMm);
            const double p = ElTextPainter::dotsToDisplay(1);
            ElTextStyle style;
            style.fontSize = 40;
            style.textDirection = 3;
            style.arcAngle = angle;
            ElArcTextParagraph arc(text, style);
            const double w = arc.measureWidth(), h = arc.measureHeight();
            QVERIFY2(std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0, qPrintable(QStringLiteral("%1 x %2").arg(w).arg(h)));
            for (double a : arc.letterAngles())
                QVERIFY(std::isfinite(a));
            // The outer radius includes the letter height because the letters stand on the inner
            // circle. The margin is added on both sides, and the angle is in radians, as std::sin
            // expects.
            const double m2 = 2 * arc.margin;
            const double R = arc.radius + arc.letterHeight;
            if (shape == QLatin1String("diameter"))
                QVERIFY(std::abs(w - (2 * R + m2)) < 1e-6 * w);
            else if (shape == QLatin1String("chord"))
                QVERIFY(std::abs(w - (2 * R * std::sin(std::abs(arc.angle) / 2) + m2)) < 1e-6 * w + 1e-6);
            else
                QCOMPARE(w, arc.totalWidth + m2);
            // The first context sets the reference and passes against itself; later ones must give
            // the same width in dots to within 1 % and a hundredth of a dot.
            const QSizeF dots(w / p, h / p);
            if (!first)
                first = dots;
            QVERIFY2(std::abs(dots.width() - first->width()) < 0.01 * first->width() + 0.01,
                     qPrintable(QStringLiteral("%1: %2").arg(u.name).arg(dots.width())));
        }
    }

    // Up to four letters share the arc evenly; from five on each takes the angle its width
    // subtends, which adds up to the arc.
    void arcLetterAngles()
    {
        // With an arc of 120°, four letters get 30° each whatever their widths. For eight letters
        // the angles follow the widths, and their sum may differ from the arc by 5 %, which is 6°.
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElTextStyle style;
        style.textDirection = 3;
        style.arcAngle = 120;
        const ElArcTextParagraph four(QStringLiteral("ABCD"), style);
        for (double a : four.letterAngles())
            QCOMPARE(a, four.angle / 4);
        const ElArcTextParagraph many(QStringLiteral("ABCDEFGH"), style);
        double sum = 0;
        for (double a : many.letterAngles())
            sum += a;
        QVERIFY2(std::abs(sum - many.angle) < 0.05 * many.angle, qPrintable(QString::number(sum)));
    }

    // Painted at a near-full turn and straight, the arc leaves ink inside its box.
    void arcPaints_data()
    {
        QTest::addColumn<double>("angle");
        QTest::newRow("359.9") << 359.9;
        QTest::newRow("0") << 0.0;
        QTest::newRow("-180") << -180.0;
    }
    void arcPaints()
    {
        QFETCH(double, angle);
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElData el(1, ElementType::text);
        el.content = ElContent(Content::fromText(QStringLiteral("ROUND LABEL")));
        auto style = std::make_unique<ElTextStyle>();
        style->fontSize = 30;
        style->textDirection = 3;
        style->arcAngle = angle;
        style->underline = true;
        el.style = std::move(style);
        ElWidget::setElTextWidgetSize(el);
        // An arc has no line breaks to find again later, so sizing leaves the stored list empty.
        QVERIFY(el.styleAs<ElTextStyle>()->lineTextList.isEmpty());
        QImage image(int(std::ceil(el.frame.width)), int(std::ceil(el.frame.height)), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            ElArcTextPainter(el.styleAs<ElTextStyle>()).paint(painter, QSizeF(el.frame.width, el.frame.height));
        }
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += qGray(image.pixel(x, y)) < 128;
        // Half a percent of the box is enough to show that letters were drawn; a blank image, or
        // one with a few stray pixels, fails.
        QVERIFY2(ink > image.width() * image.height() / 200, qPrintable(QString::number(ink)));
    }

    void minimumSize()
    {
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElTextStyle style = verticalStyle(24);
        // No upright character: the "0" sample lies turned (its line height across the
        // column), with twice the padding; an upright sample stands, with four times.
        const QSizeF latin = ElText::getMinTextSize(QStringLiteral("ABC"), style);
        // The same style is switched between flat and vertical, so the two results differ by
        // direction alone. For Latin text the vertical minimum is the flat one with its sides
        // swapped.
        style.textDirection = 0;
        const QSizeF flat = ElText::getMinTextSize(QStringLiteral("ABC"), style);
        style.textDirection = 2;
        QCOMPARE(latin.width(), flat.height());
        QCOMPARE(latin.height(), flat.width());
        const QSizeF han = ElText::getMinTextSize(QStringLiteral("A中"), style);
        style.textDirection = 0;
        const QSizeF hanFlat = ElText::getMinTextSize(QStringLiteral("A中"), style);
        // Upright text has two more paddings than flat text in both directions, and at 4 dots each
        // that makes 8. The sides are not swapped here, because the sample stands.
        QCOMPARE(han.width(), hanFlat.width() + 8); // one dot is a pixel here
        QCOMPARE(han.height(), hanFlat.height() + 8);
    }

    void chips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("spans"); // "plain:…" or "sn:…" / "quote:…"
        // The same marker character opens and closes a chip. The serial marker is taken one past
        // the first, so the type has to follow from a range and not from a single value.
        const QString q(QChar(TypedText::kFirstQuoteMarker)), s(QChar(TypedText::kFirstSerialMarker + 1));
        QTest::newRow("a quote between plain runs") << "ab" + q + "Name" + q + "cd"
                                                    << QStringList{"plain:ab", "quote:Name", "plain:cd"};
        QTest::newRow("a serial at the start") << s + "0007" + s + " pcs" << QStringList{"sn:0007", "plain: pcs"};
        // Without its closing partner the marker and the text after it join the plain run before
        // it, so nothing typed is lost.
        QTest::newRow("an unclosed marker stays plain") << "ab" + q + "Name" << QStringList{"plain:ab" + q + "Name"};
        QTest::newRow("no markers") << QStringLiteral("plain") << QStringList{"plain:plain"};
    }
    void chips()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, spans);
        QStringList got;
        for (const TypedTextSpan &span : TypedTextSpanBuilder::build(text)) {
            // The flag is read only for chips, since a plain span need not have one. The shown
            // text of a chip leaves its markers out.
            if (!span.isChip())
                got << QStringLiteral("plain:") + span.text;
            else
                got << (TypedText::typeOf(*span.flag) == TypedTextType::quote ? QStringLiteral("quote:")
                                                                               : QStringLiteral("sn:"))
                        + span.shownText();
        }
        QCOMPARE(got, spans);
        QCOMPARE(TypedText::chipColour(TypedTextType::sn), QColor(0xE6, 0xF0, 0xFF));
        QCOMPARE(TypedText::chipColour(TypedTextType::quote), QColor(0xFF, 0xE4, 0xE4));
        QVERIFY(!TypedText::partOf(QStringLiteral("x")));
        QVERIFY(!TypedText::partOf(QString(QChar(TypedText::kFirstQuoteMarker + 7)) + "unknown"));
    }

    void serialPreview_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("transType");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("begins");
        QTest::addColumn<QString>("ends");
        // The preview repeats each number period times and shows 30 / period + 1 numbers. Period 1
        // gives 31 entries, period 10 gives 4 × 10 = 40, and period 3 gives 11 × 3 = 33.
        QTest::newRow("period 1") << "0000" << 1 << 1 << 31 << "0000,0001,0002," << "0029,0030,";
        QTest::newRow("period 10") << "0000" << 1 << 10 << 40 << "0000,0000," << "0003,0003,";
        QTest::newRow("period 3") << "0000" << 1 << 3 << 33 << "0000,0000,0000,0001," << "0010,0010,0010,";
        // Type 0 counts down, from 2 to -28 in 31 entries. Below zero the padding to four digits
        // goes behind the minus sign, as in -0001.
        QTest::newRow("decreasing below zero") << "0002" << 0 << 1 << 31 << "0002,0001,0000,-0001,-0002," << "-0028,";
        // A period of 0 gives a plain list from 0 to 13, with no padding to the length and no
        // comma at the end.
        QTest::newRow("stored period 0") << "0000" << 1 << 0 << 14 << "0,1,2," << "12,13";
    }
    void serialPreview()
    {
        QFETCH(QString, start);
        QFETCH(int, transType);
        QFETCH(int, period);
        QFETCH(int, entries);
        QFETCH(QString, begins);
        QFETCH(QString, ends);
        CustomData part = CustomData::create();
        part.from = CustomData::kSerial;
        part.content = start;
        part.length = 4;
        part.transType = transType;
        part.transPeriod = period;
        const QString preview = SerialCode::previewText(part);
        QVERIFY2(preview.startsWith(begins), qPrintable(preview));
        QVERIFY2(preview.endsWith(ends), qPrintable(preview));
        // The comma after the last number would add an empty part, so empty parts are skipped
        // before counting.
        QCOMPARE(int(preview.split(QLatin1Char(','), Qt::SkipEmptyParts).size()), entries);
    }

    void serialDigits_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("fitted");
        // Fitting works from the right end: surplus digits are dropped at the front and missing
        // ones filled there with zeros, so an empty start becomes all zeros.
        QTest::newRow("cut to the last two") << "0123" << 2 << "23";
        QTest::newRow("padded to six") << "23" << 6 << "000023";
        QTest::newRow("empty start") << "" << 3 << "000";
    }
    void serialDigits()
    {
        QFETCH(QString, start);
        QFETCH(int, digits);
        QFETCH(QString, fitted);
        QCOMPARE(SerialCode::fitToLength(start, digits), fitted);
    }

    // The pickers stop at the limits of a serial number: period 10, step 999, 19 digits.
    void serialLimits()
    {
        CustomData part = CustomData::create();
        part.from = CustomData::kSerial;
        part.transPeriod = 10;
        part.transNum = 999;
        int calls = 0;
        // The panel reads the part through the first function and changes it through the second,
        // so the part stays with the host. Both capture local variables by reference, which
        // therefore have to outlive the panel.
        SerialCode panel([&] { return std::optional<CustomData>(part); },
                         [&](SerialCode::Setting, const std::function<void(CustomData &)> &mutation) {
                             ++calls;
                             mutation(part);
                             return true;
                         });
        // Both values already stand at their upper limit, so adding must not even reach the host:
        // the call count stays 0.
        panel.periodPicker()->add();
        panel.stepPicker()->add();
        QCOMPARE(calls, 0);
        // The choice already made is tapped again: nothing happens.
        panel.plusChoice()->click();
        QCOMPARE(calls, 0);
        panel.minusChoice()->click();
        QCOMPARE(calls, 1);
        QVERIFY(panel.minusChoice()->isChecked() && !panel.plusChoice()->isChecked());
    }

    // A start typed in the host's field reaches the preview through the host's event.
    void serialPreviewFollowsTheLivePart()
    {
        CustomData part = CustomData::create();
        part.from = CustomData::kSerial;
        SerialCode panel([&] { return std::optional<CustomData>(part); },
                         [&](SerialCode::Setting, const std::function<void(CustomData &)> &mutation) {
                             mutation(part);
                             return true;
                         });
        QVERIFY(panel.preview()->toolTip().startsWith(QStringLiteral("0000,0001,")));
        // The part is changed behind the panel's back, as a host's own field would do it, so the
        // panel learns of it only through the event.
        part.content = QStringLiteral("50");
        part.length = 2;
        EventBusExt::getDefault().fire(SetSnContentEvent{});
        // Deliveries or updates waiting in the event loop are run before the preview is read.
        QCoreApplication::processEvents();
        QVERIFY2(panel.preview()->toolTip().startsWith(QStringLiteral("50,51,52,")), qPrintable(panel.preview()->toolTip()));
        QCOMPARE(panel.lengthPicker()->value(), 2);
        // The next setting counts from the start the part holds, not the one first shown.
        panel.stepPicker()->add();
        QVERIFY2(panel.preview()->toolTip().startsWith(QStringLiteral("50,52,54,")), qPrintable(panel.preview()->toolTip()));
    }

    void fallbackFont()
    {
        // An entry under the key is not enough; it must also hold font data.
        QVERIFY(PdfFontTable::fontDataMap().contains(PdfFontTable::kFallbackKey));
        QVERIFY(!PdfFontTable::fontDataMap().value(PdfFontTable::kFallbackKey).isEmpty());
    }
};

// Widgets and fonts need the application object that this main function creates. The include after
// it brings in the meta-object code, needed because the test class is declared in a source file.
QTEST_MAIN(TextDirectionsTest)
#include "tst_textdirections.moc"
