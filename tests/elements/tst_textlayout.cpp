/*
 * Checks how label text is laid out: where lines break, how tall and wide a paragraph gets, and
 * where its ink lands when painted. Table-driven tests fetch their rows from the slot of the same
 * name ending in _data. The output scale is global state: a test that sets it declares a
 * ScreenUtils::Scope first, calls ScreenUtils::init1MM before any layout, and where it compares
 * scales divides results by ScreenUtils::widgetRatio() to get back to dots. Expected values are
 * fixed tables, a second call to the layout code, or, for long words, Qt's own QTextLayout run on
 * the same text and font.
 */
#include "UnitContexts.h"

#include "elements/ElArcTextParagraph.h"
#include "elements/ElText.h"
#include "elements/ElTextPainter.h"
#include "elements/ElTextParagraph.h"
#include "elements/ElementView.h"
#include "elements/ElVTextParagraph.h"
#include "elements/FontRegistry.h"

#include "model/ElBarcodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTest>

#include <cmath>

namespace {


// Filled by position in the braces handed to makeStyle, so changing the field order silently
// changes what those calls mean.
struct Row {
    int fontId;
    double fontSize, letterSpacing, lineSpacing;
    bool bold, italic;
    int align;
};

// Sets just these seven fields. The rest keep the defaults of ElTextStyle, and tests that need a
// direction, an arc angle or stored line breaks set them on the returned copy.
ElTextStyle makeStyle(const Row &r)
{
    ElTextStyle s;
    s.fontId = r.fontId;
    s.fontSize = r.fontSize;
    s.letterSpacing = r.letterSpacing;
    s.lineSpacing = r.lineSpacing;
    s.bold = r.bold;
    s.italic = r.italic;
    s.textAlign = r.align;
    return s;
}

void setFrame(ElData &el, double x, double y, double w, double h)
{
    el.frame.x = x;
    el.frame.y = y;
    el.frame.width = w;
    el.frame.height = h;
}

// Turns the characters per line into one string, so a failed comparison prints both sets of breaks
// whole: {20, 12, 10} becomes "20-12-10", and an empty list an empty string.
QString lineText(const QList<int> &lines)
{
    QStringList parts;
    for (int n : lines)
        parts << QString::number(n);
    return parts.join(QLatin1Char('-'));
}

// Where Qt's own layout starts and ends each line of the text, in the paragraph's font.
QList<int> qtLines(const ParagraphSpec &spec, double width, QTextOption::WrapMode mode)
{
    // The layout takes its font metrics from this image's resolution instead of the screen's, so
    // the result does not vary with the display. Its size plays no part.
    const QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    QTextLayout layout(spec.text, ElTextParagraph::makeFont(spec), &device);
    QTextOption option;
    // Design metrics keep glyph advances unrounded, so the breaks do not shift through hinting at
    // small sizes.
    option.setUseDesignMetrics(true);
    option.setWrapMode(mode);
    layout.setTextOption(option);
    QList<int> lines;
    layout.beginLayout();
    // createLine returns an invalid line once the text is used up, which ends the loop.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the line, so start and length may be read only after
        // it.
        line.setLineWidth(width);
        // Start and length go in as flat pairs: lines of 6 and 8 characters give 0, 6, 6, 8.
        // longWordsBreakAsQtDoes builds its own list in the same shape.
        lines << line.textStart() << line.textLength();
    }
    layout.endLayout();
    return lines;
}

} // namespace

class TextLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Must come before any layout, since the tests resolve families through the registry. A
        // failure in this slot makes QTest skip all the others.
        FontRegistry::ensureRegistered();
        QVERIFY2(!FontRegistry::resolvedFamily(QStringLiteral("siyuan")).isEmpty(), "no font for siyuan");
    }

    void breaksAndHeights_data()
    {
        QTest::addColumn<int>("fontId");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("letterSpacing");
        QTest::addColumn<double>("lineSpacing");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<double>("width"); // print dots
        QTest::addColumn<QString>("text");
        // Characters per line, including the space or line feed a line ends with: "20-12-10" adds
        // up to the 42 characters of the latin text, and "first\n" counts as 6.
        QTest::addColumn<QString>("lines");
        // Without line spacing this is lines × 1.3 × whole font size: three lines at size 24 give
        // 3 × 1.3 × 24 = 93.6.
        QTest::addColumn<double>("height"); // print dots at 8 dots per mm

        const QString latin = QStringLiteral("Fresh milk 1 litre, best before 2026-12-31");
        const QString han = QStringLiteral("思源黑体中文标签打印测试文字");
        const QString mixed = QStringLiteral("Vellomar 标签 label printer");
        // clang-format off
        QTest::newRow("default font, one line")      << 25 << 20.0 << 0.0 << 0.0 << false << false << 600.0 << latin << "42" << 26.0;
        QTest::newRow("default font wraps at words") << 25 << 24.0 << 0.0 << 0.0 << false << false << 200.0 << latin << "20-12-10" << 93.6;
        // Size 24.9 is laid out as 24. Kept whole, it would give 3 × 1.3 × 24.9 = 97.11, far
        // outside the tolerance.
        QTest::newRow("fraction of size dropped")    << 25 << 24.9 << 0.0 << 0.0 << false << false << 200.0 << latin << "20-12-10" << 93.6;
        // Han text has no spaces but may break between characters: six at size 30 take 180 of the
        // 200 dots and a seventh would need 210, so 14 characters split 6-6-2.
        QTest::newRow("han wraps anywhere")          << 0  << 30.0 << 0.0 << 0.0 << false << false << 200.0 << han   << "6-6-2" << 117.0;
        QTest::newRow("letter spacing 3 dots")       << 0  << 24.0 << 3.0 << 0.0 << false << false << 200.0 << mixed << "12-13" << 62.4;
        // Three full lines at 2.3 × 24 would be 165.6. The expected height is about 16.4 lower
        // because the first line's ascent is not stretched.
        QTest::newRow("line spacing 5 keeps first ascent") << 25 << 24.0 << 0.0 << 5.0 << false << false << 200.0 << latin << "20-12-10" << 149.217;
        // The wider glyphs push "litre, " to the second line, so the first ends after the 13
        // characters of "Fresh milk 1 ". The height stays that of three regular lines.
        QTest::newRow("bold takes more room")        << 25 << 24.0 << 0.0 << 0.0 << true  << false << 200.0 << latin << "13-19-10" << 93.6;
        QTest::newRow("italic narrows by 8 dots")    << 25 << 24.0 << 0.0 << 0.0 << false << true  << 200.0 << latin << "20-12-10" << 93.6;
        QTest::newRow("serif family")                << 8  << 28.0 << 0.0 << 2.0 << false << false << 240.0 << mixed << "12-13" << 79.708;
        QTest::newRow("latin family Font#18")        << 18 << 22.0 << 1.0 << 0.0 << false << false << 180.0 << latin << "13-19-10" << 85.8;
        QTest::newRow("hard break")                  << 25 << 20.0 << 0.0 << 0.0 << false << false << 600.0 << QStringLiteral("first\nsecond line") << "6-11" << 52.0;
        // clang-format on
    }

    void breaksAndHeights()
    {
        QFETCH(int, fontId);
        QFETCH(double, fontSize);
        QFETCH(double, letterSpacing);
        QFETCH(double, lineSpacing);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(double, width);
        QFETCH(QString, text);
        QFETCH(QString, lines);
        QFETCH(double, height);
        const ElTextStyle style = makeStyle({fontId, fontSize, letterSpacing, lineSpacing, bold, italic, 0});
        ScreenUtils::Scope restore;
        // One expected row serves every scale: breaks and height in dots must not depend on the
        // resolution.
        for (const Units &u : kUnits) {
            ScreenUtils::init1MM(u.mm1, 1, u.dotsPerMm);
            const double p = ScreenUtils::widgetRatio();
            // The dotsPerMm factors cancel, leaving width × p: at 12 dots per mm, 200 becomes
            // 133.33 and then 200 again, times p.
            const double scaledWidth = width * 8.0 / u.dotsPerMm * p * u.dotsPerMm / 8.0;
            const QList<int> computed = ElTextPainter::createParagraphLineList(scaledWidth, text, style);
            // Layout works in scaled units, so the height is divided by p before it meets the
            // table's dots.
            const double h = ElTextPainter::createParagraph(scaledWidth, text, style)->height() / p;
            qInfo().noquote() << u.name << lineText(computed) << QString::number(h, 'f', 3);
            QCOMPARE(lineText(computed), lines);
            // The table holds at most three decimals and the scaling adds rounding, so an exact
            // comparison would fail here.
            QVERIFY2(std::abs(h - height) < 0.05, qPrintable(QStringLiteral("%1: height %2").arg(u.name).arg(h)));
        }
    }

    void compareLines_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QList<int>>("computed");
        QTest::addColumn<int>("result");
        // The first differing line decides. Here 5 against 4 gives 1, although the second line, 3
        // against 4, would point the other way.
        QTest::newRow("more on the first line: too wide") << QList<int>{4, 4} << QList<int>{5, 3} << 1;
        QTest::newRow("less on the first line: too narrow") << QList<int>{4, 4} << QList<int>{3, 5} << -1;
        // Only as many lines as are stored get compared, which is also why an empty stored list
        // yields 0.
        QTest::newRow("extra computed line is not compared") << QList<int>{4, 4} << QList<int>{4, 4, 2} << 0;
        QTest::newRow("empty stored list counts as equal") << QList<int>{} << QList<int>{3} << 0;
    }

    void compareLines()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, computed);
        QFETCH(int, result);
        QCOMPARE(ElTextPainter::compareLines(stored, computed), result);
    }

    // A label laid out at 8 dots per mm and printed at 12 finds the width of the same breaks.
    void fittingFindsStoredBreaksAtPrintScale()
    {
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElTextStyle style = makeStyle({25, 24, 0, 0, false, false, 0});
        const QString text = QStringLiteral("Fresh milk 1 litre, best before 2026-12-31");
        // The breaks are stored while the 8-dot scale is active. They are character counts, so
        // they stay meaningful after the scale changes below.
        style.lineTextList = ElTextPainter::createParagraphLineList(200, text, style);
        ScreenUtils::init1MM(300.0 / 25.4, 1, 12);
        // Read after init1MM, because the ratio belongs to the scale now in force.
        const double p = ScreenUtils::widgetRatio();
        // createParagraphWidth starts from the given width and looks for one that reproduces
        // style.lineTextList, so that list has to be filled first.
        const double w = ElTextPainter::createParagraphWidth(200 * p, text, style);
        // Compares breaks and not widths, since a whole range of widths can give the same lines.
        QCOMPARE(ElTextPainter::createParagraphLineList(w, text, style), style.lineTextList);
        // Stored breaks of a narrower layout make the fit search a narrower width.
        ScreenUtils::init1MM(8, 1, 8);
        style.lineTextList = ElTextPainter::createParagraphLineList(170, text, style);
        const double narrower = ElTextPainter::createParagraphWidth(200, text, style);
        QVERIFY(narrower < 200);
    }

    void elementSizing()
    {
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        auto el = std::make_shared<ElData>(1, ElementType::text);
        el->content = ElContent(Content{QStringLiteral("Fresh milk 1 litre, best before 2026-12-31"), std::nullopt});
        // The frame is 4 wider than the text area, so the text breaks at 200. The height of 10 is
        // a wrong start value that sizing must replace.
        setFrame(*el, 10, 20, 204, 10);
        ElWidget::setElTextWidgetSize(*el);
        // Points into the element, so the rotation set through it further down is what the second
        // sizing sees. The cached layout and line list are read only after sizing has filled them.
        auto *style = el->styleAs<ElTextStyle>();
        QCOMPARE(el->frame.x, 10.0);
        QCOMPARE(el->frame.width, 204.0);
        QCOMPARE(el->frame.height, style->cachedHorizontalLayout->height() + 4);
        QCOMPARE(style->lineTextList, ElTextPainter::createParagraphLineList(200, el->content.currentText(), *style));
        // Turned a quarter: the height stays (at least the minimum) and the width follows the text.
        style->rotation = 90;
        // The sides are swapped to suit the turn: the text now runs along the 204 height, and the
        // width of 10 is the value to be replaced.
        setFrame(*el, 10, 20, 10, 204);
        ElWidget::setElTextWidgetSize(*el);
        QCOMPARE(el->frame.height, 204.0);
        QCOMPARE(el->frame.width, style->cachedHorizontalLayout->height() + 4);
        // A barcode is left alone.
        auto bar = std::make_shared<ElData>(2, ElementType::barcode);
        setFrame(*bar, 0, 0, 33, 44);
        ElWidget::setElTextWidgetSize(*bar);
        QCOMPARE(bar->frame.width, 33.0);
        QCOMPARE(bar->frame.height, 44.0);
    }

    void minimumSizeSample_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sample");
        QTest::newRow("latin only takes 0") << QStringLiteral("abc") << QStringLiteral("0");
        QTest::newRow("first han character") << QStringLiteral("ab标签") << QStringLiteral("标");
        // The emoji is stored as two UTF-16 surrogates. Neither may be taken for a han character,
        // so the sample falls back to "0".
        QTest::newRow("emoji halves never count") << QStringLiteral("x\U0001F600") << QStringLiteral("0");
    }

    void minimumSizeSample()
    {
        QFETCH(QString, text);
        QFETCH(QString, sample);
        QCOMPARE(ElText::minSizeSample(text), sample);
    }

    void lineHeightMultiplier()
    {
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElTextStyle style;
        style.fontSize = 20;
        // At 1000 wide nothing wraps, so the height is that of a single line: 1.3 × 20 = 26.
        const auto one = ElTextPainter::createParagraph(1000, QStringLiteral("x"), style);
        QVERIFY(std::abs(one->height() - 1.3 * 20) < 1e-6);
        style.lineSpacing = 5;
        const auto spaced = ElTextPainter::createParagraph(1000, QStringLiteral("x\ny"), style);
        // Two lines of 2.3 × 20, less what the unstretched first ascent saves.
        QVERIFY(spaced->height() < 2 * 2.3 * 20);
        // The second line alone takes 2.3 × 20 = 46 and the first must add more than its font
        // size, so the height lies between 66 and 92.
        QVERIFY(spaced->height() > 2.3 * 20 + 20);
    }

    // The same paragraph drawn at zoom 1 and 3 puts its ink at proportional places.
    void drawingFollowsZoom()
    {
        ScreenUtils::Scope restore;
        ScreenUtils::init1MM(8, 1, 8);
        ElTextStyle style;
        style.fontSize = 24;
        const auto paragraph = ElTextPainter::createParagraph(200, QStringLiteral("Fresh milk 1 litre, best before"), style);
        // Paints on a white image enlarged by the zoom and returns the lowest and rightmost dark
        // pixel, divided by the zoom so that both results share one unit.
        auto inkBox = [&](double zoom) {
            QImage image(int(220 * zoom), int(120 * zoom), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(zoom, zoom);
            paragraph->paint(painter, QPointF(2, 2));
            // Painting must be finished before the image's pixels are read.
            painter.end();
            int bottom = 0, right = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qGray(image.pixel(x, y)) < 128) {
                        bottom = std::max(bottom, y);
                        right = std::max(right, x);
                    }
            return QPointF(right / zoom, bottom / zoom);
        };
        const QPointF a = inkBox(1), b = inkBox(3);
        // Two units of slack absorb antialiasing and pixel rounding, which weigh more at zoom 1
        // than at 3.
        QVERIFY2(std::abs(a.x() - b.x()) < 2 && std::abs(a.y() - b.y()) < 2,
                 qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y())));
    }

    // Letter spacing adds its whole dots after every character, in horizontal, vertical
    // and arc text and at every output scale.
    void letterSpacingWidens_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("spacing");
        // The numbers are textDirection values, and extent picks the paragraph class to measure by
        // them.
        for (const auto &[name, direction] : {std::pair("horizontal", 0), std::pair("vertical", 2), std::pair("arc", 3)})
            for (const double spacing : {10.0, 15.0, 15.7})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 dots").arg(name).arg(spacing))) << direction << spacing;
    }
    void letterSpacingWidens()
    {
        QFETCH(int, direction);
        QFETCH(double, spacing);
        const QString text = QStringLiteral("LABEL1");
        const int letters = int(text.size());
        ScreenUtils::Scope restore;
        for (const Units &u : kUnits) {
            ScreenUtils::init1MM(u.mm1, 1, u.dotsPerMm);
            const double p = ScreenUtils::widgetRatio();
            // The text's extent along its run, in dots.
            const auto extent = [&](double letterSpacing) {
                ElTextStyle style = makeStyle({25, 24, letterSpacing, 0, false, false, 0});
                style.textDirection = direction;
                style.arcAngle = 0;
                if (direction == 3)
                    return ElArcTextParagraph(text, style).totalWidth / p;
                if (direction == 2) {
                    // The limit of 100000 keeps the text in one column, so the first line's width
                    // is the whole run. measureWidth() has to run before that width is read.
                    ElVTextParagraph columns(text, 100000, style);
                    columns.measureWidth();
                    return columns.lines.empty() ? 0.0 : columns.lines.front().width / p;
                }
                // Without a width limit nothing wraps, so the longest line is the entire text.
                return ElTextPainter::createParagraph(ElTextPainter::kUnboundedWidth, text, style)->longestLine() / p;
            };
            // Subtracting the unspaced extent cancels the glyph widths and leaves only what the
            // spacing added.
            const double grown = extent(spacing) - extent(0);
            // The last letter counts too: spacing 10 adds 6 × 10 = 60, where five gaps would add
            // 50. Fractions are dropped, so 15.7 counts as 15 and adds 90.
            const double expected = letters * std::trunc(spacing);
            // One dot per letter is allowed for rounding, which makes 6 for this text.
            QVERIFY2(std::abs(grown - expected) <= letters * 1.0,
                     qPrintable(QStringLiteral("%1: %2 dots wider, %3 expected").arg(u.name).arg(grown).arg(expected)));
        }
    }

    // A word longer than a line breaks where Qt's own layout breaks it, and a word of a
    // million letters is laid out at all (Qt reads the rest of the word for every line).
    void longWordsBreakAsQtDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("anyBreak"); // Qt's word breaking is too slow to compare with
        const QString x200(200, QLatin1Char('x'));
        QStringList words;
        // Every seventh word is one repeated letter, from 73 letters at i = 3 up to 465 at i =
        // 395. The others are short, such as "w0", so long words meet many different line
        // positions.
        for (int i = 0; i < 400; ++i)
            words << (i % 7 == 3 ? QString(70 + i, QChar(u'a' + i % 26)) : QStringLiteral("w%1").arg(i));
        const QString mixed = words.join(QLatin1Char(' '));
        QTest::newRow("a long word between short ones") << QStringLiteral("ab cd ") + x200 + QStringLiteral(" ef gh") << 90.0 << false;
        QTest::newRow("a long word that fits a wide line") << QStringLiteral("ab ") + QString(80, QLatin1Char('y')) + QStringLiteral(" cd ef") << 900.0 << false;
        QTest::newRow("a long word after an opening bracket") << QStringLiteral("q3y( ") + x200 + QStringLiteral(" z") << 120.0 << false;
        QTest::newRow("long han and latin runs") << QString(150, QChar(0x6807)) + x200 + QString(90, QChar(0x7B7E)) << 150.0 << false;
        // QTextLayout breaks at U+2028 and not at a line feed, and the same string goes to both
        // layouts.
        QTest::newRow("a long word across a hard break") << x200 + QChar::LineSeparator + x200 << 300.0 << false;
        QTest::newRow("words of every length, narrow") << mixed << 110.0 << false;
        QTest::newRow("words of every length, wide") << mixed << 1500.0 << false;
        // With no word boundary in the text, breaking anywhere gives the same lines as word
        // wrapping that falls back to anywhere.
        QTest::newRow("a million letters without a break") << QString(1'000'000, QLatin1Char('x')) << 200.0 << true;
    }

    void longWordsBreakAsQtDoes()
    {
        QFETCH(QString, text);
        QFETCH(double, width);
        QFETCH(bool, anyBreak);
        // The spec is filled directly, without a style, so that the paragraph and qtLines work
        // from identical input.
        ParagraphSpec spec;
        spec.text = text;
        spec.family = FontRegistry::resolvedFamily(QStringLiteral("siyuan"));
        spec.fontSize = 20;
        const ElTextParagraph paragraph(spec, width);
        // Starts are collected along with lengths, so a gap or overlap between lines shows up as
        // well.
        QList<int> laid;
        for (const auto &line : paragraph.lines())
            laid << line.textStart << line.textLength;
        QCOMPARE(laid, qtLines(spec, width, anyBreak ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere));
    }

    void oneLineWidths()
    {
        // Empty text measures 1 and not 0.
        QCOMPARE(TemplateUtils::getTextWidth(QString(), 20), 1.0);
        QVERIFY(TemplateUtils::getTextWidth(QStringLiteral("国"), 20) >= 19);
    }
};

// Supplies the GUI application that fonts and text painting need.
QTEST_MAIN(TextLayoutTest)
#include "tst_textlayout.moc"
