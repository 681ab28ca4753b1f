#include "TestPaths.h"
#include "PrintFixture.h"

#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "elements/ElTextPainter.h"
#include "elements/FontRegistry.h"
#include "elements/ElVTextParagraph.h"
#include "model/CustomData.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/GlobalConfig.h"
#include "model/ScreenUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <map>

using namespace PrintFixture;

namespace {

// 10 pixels per point: lengths in points read as tenths of pixels.
constexpr int kDpi = 720;

QImage printOne(const QTemporaryDir &dir, const QString &name, std::vector<TElement> elements, int w = 400,
                int h = 240, double dpi = kDpi, PrintMode mode = PrintMode::PDF)
{
    TemplateSet set = PrintFixture::set(w, h, std::move(elements));
    PrintTask task(set);
    GlobalConfig::globalPrintMode = mode;
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    {
        QFile file(pdf);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        PrintDocument document(&file);
        TemplatePrintTaskPackage package(task);
        while (package.next())
            if (package.current->execute(document) != PrintResult::success)
                return {};
    }
    const QString prefix = dir.filePath(name);
    bool ok = false;
    run(QStringLiteral("pdftoppm"), {"-r", QString::number(dpi), "-gray", "-png", "-singlefile", "-aa", "no",
                                     "-aaVector", "no", pdf, prefix},
        &ok);
    return ok ? QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8) : QImage();
}

// The label as bitmap printing draws it (the canvas's painters), one pixel per dot.
QImage printBitmap(std::vector<TElement> elements)
{
    TemplateSet set = PrintFixture::set(400, 240, std::move(elements));
    PrintTask task(set);
    GlobalConfig::globalPrintMode = PrintMode::Picture;
    TemplatePrintTaskPackage package(task);
    if (!package.next())
        return {};
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PrintDocument document(&buffer);
    if (package.current->execute(document) != PrintResult::success || !package.current->bitmap)
        return {};
    return package.current->bitmap->convertToFormat(QImage::Format_Grayscale8);
}

// Lengths of the dark and light runs along a row, from the first dark pixel.
QList<int> runsAlongRow(const QImage &image, int y)
{
    QList<int> runs;
    int x = 0;
    while (x < image.width() && !dark(image, x, y))
        ++x;
    while (x < image.width()) {
        const bool d = dark(image, x, y);
        int n = 0;
        while (x < image.width() && dark(image, x, y) == d) {
            ++n;
            ++x;
        }
        if (x < image.width())
            runs << n;
    }
    return runs;
}

// A character that no installed font draws: the Basic Plane's private use area is not one,
// a few Chinese fonts fill it. The n-th of the supplementary one.
QString noFontHas(int n)
{
    const char32_t c = 0xF0000 + char32_t(n);
    return QString::fromUcs4(&c, 1);
}

TElement line(qint64 id, int x1, int y, int x2, int width, int type)
{
    TElement e;
    e.id = id;
    e.type = int(ElementType::line);
    e.startX = x1;
    e.startY = y - width / 2;
    e.width = x2 - x1;
    e.height = width;
    ElLineStyle style;
    style.lineWidth = width;
    style.lineType = type;
    style.x1 = x1;
    style.y1 = y;
    style.x2 = x2;
    style.y2 = y;
    e.style = style.toStyle();
    return e;
}


// Where a 1D code's human-readable text lies, from a row through its bars. Columns light on
// that row hold no bar (bars run from the top), so ink below it there is text: the split
// digits of EAN and UPC beside their long guard bars as much as a line under Code 128. Its
// ends are also read under the longest bar, where no bar hides a stroke.
struct CodeText {
    int barsEnd = -1; // the first row under the shortest bar
    QRect digits;     // the text's ink in bar-free columns, widened by its ink under the longest bar
};
CodeText codeTextOf(const QImage &image, int throughBars)
{
    CodeText r;
    int shortest = image.height(), longest = throughBars;
    QRect rows;
    for (int x = 0; x < image.width(); ++x) {
        if (dark(image, x, throughBars)) {
            int y = throughBars;
            while (y < image.height() && dark(image, x, y))
                ++y;
            shortest = std::min(shortest, y);
            longest = std::max(longest, y);
            continue;
        }
        for (int y = throughBars; y < image.height(); ++y)
            if (dark(image, x, y))
                rows |= QRect(x, y, 1, 1);
    }
    QRect columns;
    for (int y = longest; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image, x, y))
                columns |= QRect(x, y, 1, 1);
    r.barsEnd = shortest < image.height() ? shortest : -1;
    if (!rows.isEmpty() && !columns.isEmpty())
        r.digits = QRect(QPoint(std::min(columns.left(), rows.left()), rows.top()),
                         QPoint(std::max(columns.right(), rows.right()), rows.bottom()));
    return r;
}

} // namespace

class TstPdfDrawers : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
        ScreenUtils::initialize();
        // As the print does before its first row: a code's caption is drawn in its face.
        FontRegistry::ensureRegistered();
    }

    // "lineType" 3 of width 4 dots: dashes of 12p, 4p, 4p, 4p with p the points per dot.
    void dashedLine()
    {
        const QImage page = printOne(_dir, QStringLiteral("dash"), {line(1, 40, 120, 360, 4, 3)});
        QVERIFY(!page.isNull());
        const double p = 72.0 / 25.4 / 8 * 10; // pixels per dot
        const QList<int> runs = runsAlongRow(page, int(120 * p));
        QVERIFY2(runs.size() >= 8, qPrintable(QString::number(runs.size())));
        const double expected[] = {12 * p, 4 * p, 4 * p, 4 * p};
        for (int i = 0; i < 8; ++i)
            QVERIFY2(std::abs(runs[i] - expected[i % 4]) <= 2,
                     qPrintable(QStringLiteral("run %1 is %2").arg(i).arg(runs[i])));
    }

    // A filled rectangle leaves half a line width unpainted inside its box; a circle in a
    // wide box takes the short side.
    void shapes()
    {
        const double p = 72.0 / 25.4 / 8 * 10;
        const QImage page = printOne(_dir, QStringLiteral("shapes"),
                                     {shape(1, 20, 20, 160, 80, 0, true), shape(2, 200, 20, 160, 80, 3, true)});
        QVERIFY(!page.isNull());
        const int y = int(60 * p);
        // Rectangle: box 20..180 dots, line width 4 dots, so paint spans 22..178.
        QVERIFY(!dark(page, int(21 * p), y));
        QVERIFY(dark(page, int(23 * p), y));
        QVERIFY(dark(page, int(177 * p), y));
        QVERIFY(!dark(page, int(179 * p), y));
        // Circle centred at 280, radius (80 − 4) / 2 = 38 dots.
        QVERIFY(dark(page, int(280 * p), y));
        QVERIFY(dark(page, int(243 * p), y));
        QVERIFY(!dark(page, int(241 * p), y));
        QVERIFY(!dark(page, int(280 * p), int(21 * p)));
    }

    // Arc text along the top of a circle: the middle letter sits higher than the ends;
    // a negative angle turns that over.
    void arcText_data()
    {
        QTest::addColumn<double>("angle");
        QTest::newRow("over the top") << 180.0;
        QTest::newRow("under the bottom") << -180.0;
    }
    void arcText()
    {
        QFETCH(double, angle);
        TElement e = text(1, 20, 10, 360, 220, QStringLiteral("ARCTEXTS"), 40);
        ElTextStyle style;
        style.fontSize = 40;
        style.textDirection = 3;
        style.arcAngle = angle;
        e.style = style.toStyle();
        const QImage page = printOne(_dir, QStringLiteral("arc%1").arg(angle > 0 ? 1 : 0), {e});
        QVERIFY(!page.isNull());
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (dark(page, x, y))
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        // The topmost (over the top) or lowest (under the bottom) ink of a column.
        const auto edge = [&](int x) {
            for (int k = 0; k < ink.height(); ++k) {
                const int y = angle > 0 ? ink.top() + k : ink.bottom() - k;
                for (int dx = -15; dx <= 15; ++dx)
                    if (dark(page, x + dx, y))
                        return y;
            }
            return -1;
        };
        const int middle = edge(ink.center().x());
        const int left = edge(ink.left() + 20), right = edge(ink.right() - 20);
        const QString at = QStringLiteral("%1 %2 %3").arg(left).arg(middle).arg(right);
        if (angle > 0)
            QVERIFY2(middle < left - 50 && middle < right - 50, qPrintable(at));
        else
            QVERIFY2(middle > left + 50 && middle > right + 50, qPrintable(at));
    }

    // A 2 × 2 table in the cells' default font: pdftotext reads every cell's text, the
    // second column starts at b / 2 + cw + b.
    void table_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("letters") << QStringList{"Ax", "Bx", "Ay", "By"};
        QTest::newRow("digits") << QStringList{"12", "3.5", "40", "0789"};
        // Beside Latin letters the CJK default font shapes digits to glyphs of its own.
        QTest::newRow("digits after letters") << QStringList{"Qty 12", "No.3.5", "x40", "ab789"};
    }
    void table()
    {
        QFETCH(QStringList, texts);
        TElement t;
        t.id = 1;
        t.type = int(ElementType::table);
        t.startX = 16;
        t.startY = 16;
        t.width = 168;
        t.height = 88;
        ElTableStyle ts;
        ts.lineWidth = 4;
        t.style = ts.toStyle();
        t.colWidths = {CellNum{80}, CellNum{80}};
        t.rowHeights = {CellNum{40}, CellNum{40}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) {
                TElement cell;
                cell.id = 10 + r * 2 + c;
                cell.type = int(ElementType::tableCell);
                ElTableCellStyle cs;
                cs.row = r;
                cs.col = c;
                cs.fontSize = 24;
                cell.style = cs.toStyle();
                // Cells keep their text as typed parts.
                cell.contents = {Content{texts[r * 2 + c], std::vector<CustomData>{CustomData::typed(texts[r * 2 + c])}}};
                t.cells.push_back(cell);
            }
        const QString name = QStringLiteral("table-") + QString::fromUtf8(QTest::currentDataTag());
        const QImage page = printOne(_dir, name, {t});
        QVERIFY(!page.isNull());
        const QString plain = run(QStringLiteral("pdftotext"), {"-layout", _dir.filePath(name + ".pdf"), "-"});
        for (const QString &s : texts)
            QVERIFY2(plain.contains(s), qPrintable(plain));
        const double p = 72.0 / 25.4 / 8 * 10;
        // Second column's left line: 4 dots wide after the 4-dot outer line and 80-dot column.
        const int y = int((16 + 20) * p);
        QVERIFY(dark(page, int((16 + 4 + 80 + 2) * p), y));
        QVERIFY(!dark(page, int((16 + 2 + 84 + 8) * p), y + int(15 * p)));
    }

    // A table with a merged cell and three alignments: pdftotext -bbox finds each cell's text
    // inside its cell, and the bitmap (the canvas's painters) puts the grid and every text
    // where the vector page does, to a pixel or two at 8 dots per mm.
    void tableAgreesWithTheCanvas()
    {
        const QStringList texts{"Merged", "C3", "Left", "Mid", "R"};
        TElement t;
        t.id = 1;
        t.type = int(ElementType::table);
        t.startX = 16;
        t.startY = 16;
        t.width = 3 * 80 + 4 * 4;
        t.height = 2 * 48 + 3 * 4;
        ElTableStyle ts;
        ts.rowCount = 2;
        ts.colCount = 3;
        ts.lineWidth = 4;
        t.style = ts.toStyle();
        t.colWidths = {CellNum{80}, CellNum{80}, CellNum{80}};
        t.rowHeights = {CellNum{48}, CellNum{48}};
        const qint64 mergedId = 900;
        const auto cell = [](qint64 id, int r, int c, const QString &text, int align) {
            TElement e;
            e.id = id;
            e.type = int(ElementType::tableCell);
            ElTableCellStyle cs;
            cs.row = r;
            cs.col = c;
            cs.fontSize = 24;
            cs.textAlign = align;
            e.style = cs.toStyle();
            e.contents = {Content{text, std::vector<CustomData>{CustomData::typed(text)}}};
            return e;
        };
        // Box (row, first column, last column) of each text, in the order of texts.
        const std::vector<std::array<int, 3>> boxes{{0, 0, 1}, {0, 2, 2}, {1, 0, 0}, {1, 1, 1}, {1, 2, 2}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) {
                const QString text = r == 0 ? (c == 2 ? texts[1] : QStringLiteral(" ")) : texts[2 + c];
                TElement e = cell(10 + r * 3 + c, r, c, text, r == 1 ? c : 1);
                if (r == 0 && c < 2)
                    e.combineId = mergedId;
                t.cells.push_back(e);
            }
        TElement merged = cell(mergedId, 0, 0, texts[0], 1);
        ElTableCellStyle ms;
        ms.fromTElement(merged, 1);
        ms.parseStyle(merged.style);
        ms.maxCol = 1;
        merged.style = ms.toStyle();
        t.combineCells = {merged};

        QVERIFY(!printOne(_dir, QStringLiteral("table-cells"), {t}).isNull());
        const QString html = run(QStringLiteral("pdftotext"), {"-bbox", _dir.filePath("table-cells.pdf"), "-"});
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([^\"]+)\" yMin=\"([^\"]+)\" xMax=\"([^\"]+)\" yMax=\"([^\"]+)\">([^<]*)</word>"));
        std::map<QString, QRectF> found; // dots
        const double pointsPerDot = 72.0 / 25.4 / 8;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            found[m.captured(5)] = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()) / pointsPerDot,
                                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()) / pointsPerDot);
        }
        // Inside the lines: a cell's box runs from line middle to line middle.
        const auto inner = [](int row, int first, int last) {
            const double x = 16 + 2 + 84 * first, y = 16 + 2 + 52 * row;
            return QRectF(x + 2, y + 2, 84 * (last - first + 1) - 4, 52 - 4);
        };
        for (size_t i = 0; i < boxes.size(); ++i) {
            const QString &text = texts[qsizetype(i)];
            QVERIFY2(found.count(text), qPrintable(html));
            const QRectF cellBox = inner(boxes[i][0], boxes[i][1], boxes[i][2]).adjusted(-0.5, -0.5, 0.5, 0.5);
            const QRectF at = found[text];
            QVERIFY2(cellBox.contains(at), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(text).arg(at.x())
                                                          .arg(at.y()).arg(at.width()).arg(at.height())));
        }
        // The left-aligned text starts left of the middle, the right-aligned one ends right of it.
        QVERIFY(found["Left"].center().x() < inner(1, 0, 0).center().x() - 10);
        QVERIFY(found["R"].center().x() > inner(1, 2, 2).center().x() + 10);
        QVERIFY(std::abs(found["Merged"].center().x() - inner(0, 0, 1).center().x()) < 3);

        const QImage bitmap = printBitmap({t});
        const QImage page = printOne(_dir, QStringLiteral("table-cells-8"), {t}, 400, 240, 8 * 25.4);
        QVERIFY(!bitmap.isNull() && !page.isNull());
        bitmap.save(testShotPath(QStringLiteral("vellomar_table_bitmap.png")));
        page.save(testShotPath(QStringLiteral("vellomar_table_pdf.png")));
        const QImage scaled = bitmap.scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const auto inkIn = [](const QImage &image, const QRect &area) {
            QRect ink;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (dark(image, x, y))
                        ink |= QRect(x, y, 1, 1);
            return ink;
        };
        const auto near = [](const QRect &a, const QRect &b) {
            return !a.isEmpty() && !b.isEmpty() && std::abs(a.left() - b.left()) <= 2 && std::abs(a.right() - b.right()) <= 2
                   && std::abs(a.top() - b.top()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2;
        };
        QVERIFY(near(inkBox(scaled), inkBox(page)));
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A pixel clear of the lines on each side.
            const QRect area = inner(boxes[i][0], boxes[i][1], boxes[i][2]).toRect().adjusted(2, 2, -2, -2);
            const QRect a = inkIn(scaled, area), b = inkIn(page, area);
            QVERIFY2(near(a, b), qPrintable(QStringLiteral("%1: bitmap %2,%3 %4x%5, page %6,%7 %8x%9")
                                                .arg(texts[qsizetype(i)]).arg(a.x()).arg(a.y()).arg(a.width())
                                                .arg(a.height()).arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
        }
        // The merged cell has no line through it on either output.
        const int midRow = 16 + 2 + 26, lineX = 16 + 2 + 84;
        QVERIFY(!dark(page, lineX, midRow - 12) && !dark(scaled, lineX, midRow - 12));
        QVERIFY(dark(page, lineX, 16 + 2 + 52 + 26) && dark(scaled, lineX, 16 + 2 + 52 + 26));
    }

    // A text turned by 90 degrees prints in the swapped box: its line runs down the page.
    void rotatedText()
    {
        TElement e = text(1, 150, 20, 60, 200, QStringLiteral("TURNED"), 32);
        ElTextStyle style;
        style.fontSize = 32;
        style.rotation = 90;
        e.style = style.toStyle();
        const QImage page = printOne(_dir, QStringLiteral("turned"), {e});
        QVERIFY(!page.isNull());
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (dark(page, x, y))
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(ink.height() > 2 * ink.width(), qPrintable(QStringLiteral("%1 x %2").arg(ink.width()).arg(ink.height())));
        QVERIFY(run(QStringLiteral("pdftotext"), {_dir.filePath("turned.pdf"), "-"}).contains(QStringLiteral("TURNED")));
    }

    // Vertical text keeps its stored columns on the page: pdftotext reads the characters
    // column by column, in the order the layout direction gives.
    void verticalText_data()
    {
        QTest::addColumn<int>("layoutDirection");
        QTest::newRow("columns from the right") << 1;
        QTest::newRow("columns from the left") << 0;
    }
    void verticalText()
    {
        QFETCH(int, layoutDirection);
        const QString content = QStringLiteral("标签打印测试文字");
        TElement e = text(1, 40, 20, 120, 84, content, 24);
        ElTextStyle style;
        style.fontId = 0;
        style.fontSize = 24;
        style.textDirection = 2;
        style.verticalLayoutDirection = layoutDirection;
        style.lineTextList = {3, 3, 2};
        e.style = style.toStyle();
        const QString name = QStringLiteral("vertical%1").arg(layoutDirection);
        QVERIFY(!printOne(_dir, name, {e}).isNull());
        const QString html = run(QStringLiteral("pdftotext"), {"-bbox", _dir.filePath(name + ".pdf"), "-"});
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([^\"]+)\" yMin=\"([^\"]+)\" xMax=\"([^\"]+)\" yMax=\"[^\"]+\">([^<]*)</word>"));
        struct Glyph {
            double x, y;
            QString text;
        };
        std::vector<Glyph> glyphs;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            // The CJK font draws a Kangxi radical and its ideograph with one glyph, and the
            // page's character map may name either: compare the ideographs.
            const QString w = m.captured(4).normalized(QString::NormalizationForm_KC);
            const double x0 = m.captured(1).toDouble(), x1 = m.captured(3).toDouble();
            // A word of characters side by side stands for that many columns.
            for (qsizetype i = 0; i < w.size(); ++i)
                glyphs.push_back({x0 + (x1 - x0) * (double(i) + 0.5) / double(w.size()), m.captured(2).toDouble(),
                                  w.mid(i, 1)});
        }
        QCOMPARE(int(glyphs.size()), int(content.size()));
        const double fs = 24 * 72.0 / 25.4 / 8; // points
        std::map<int, std::vector<Glyph>> columns;
        for (const Glyph &g : glyphs)
            columns[int(std::lround(g.x / fs))].push_back(g);
        QStringList read;
        auto take = [&](std::vector<Glyph> column) {
            std::sort(column.begin(), column.end(), [](const Glyph &a, const Glyph &b) { return a.y < b.y; });
            QString text;
            for (const Glyph &g : column)
                text += g.text;
            read << text;
        };
        if (layoutDirection == 1)
            for (auto it = columns.rbegin(); it != columns.rend(); ++it)
                take(it->second);
        else
            for (const auto &[x, column] : columns)
                take(column);
        QCOMPARE(read, (QStringList{"标签打", "印测试", "文字"}));
    }

    // The bitmap (drawn by the canvas's painters) and the vector page put the ink of
    // vertical and arc text in the same place, to a pixel or two at 8 dots per mm.
    void bitmapAndVectorAgree_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<double>("angle");
        QTest::addColumn<double>("spacing");
        QTest::newRow("vertical") << 2 << 180.0 << 0.0;
        QTest::newRow("arc over the top") << 3 << 180.0 << 0.0;
        QTest::newRow("arc nearly round") << 3 << 300.0 << 0.0;
        QTest::newRow("horizontal, letters 6 dots apart") << 0 << 180.0 << 6.0;
        QTest::newRow("vertical, letters 6 dots apart") << 2 << 180.0 << 6.0;
        QTest::newRow("arc, letters 6 dots apart") << 3 << 180.0 << 6.0;
    }
    void bitmapAndVectorAgree()
    {
        QFETCH(int, direction);
        QFETCH(double, angle);
        QFETCH(double, spacing);
        TElement e = text(1, 40, 20, 240, 200, QStringLiteral("标签 Label 123"), 28);
        ElTextStyle style;
        style.fontSize = 28;
        style.textDirection = direction;
        style.arcAngle = angle;
        style.letterSpacing = spacing;
        if (direction == 2) {
            // Stored as the canvas sizes it: as wide as its columns.
            ScreenUtils::Scope restore;
            ScreenUtils::init1MM(8, 1, 8);
            e.height = 160;
            e.width = int(std::ceil(ElVTextParagraph(e.contents.front().displayText(), 160, style).measureWidth()));
        }
        e.style = style.toStyle();
        const QImage bitmap = printBitmap({e});
        QVERIFY(!bitmap.isNull());
        const QString name = QStringLiteral("agree%1-%2-%3").arg(direction).arg(int(angle)).arg(spacing);
        const QImage page = printOne(_dir, name, {e}, 400, 240,
                                     8 * 25.4);
        QVERIFY(!page.isNull());
        // Kept for a look by eye.
        const QString shot = testShotPath(QStringLiteral("vellomar_agree_%1_%2").arg(direction).arg(int(angle)));
        bitmap.save(shot + QStringLiteral("_bitmap.png"));
        page.save(shot + QStringLiteral("_pdf.png"));
        // The bitmap has the printer's pixels; compare at the page's.
        const double f = double(bitmap.width()) / page.width();
        const QRect ink = inkBox(bitmap), b = inkBox(page);
        const QRect a(int(std::lround(ink.left() / f)), int(std::lround(ink.top() / f)),
                      int(std::lround(ink.width() / f)), int(std::lround(ink.height() / f)));
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        const QString at = QStringLiteral("bitmap %1,%2 %3x%4, page %5,%6 %7x%8")
                               .arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                               .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        QVERIFY2(std::abs(a.left() - b.left()) <= 2 && std::abs(a.right() - b.right()) <= 2
                     && std::abs(a.top() - b.top()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2,
                 qPrintable(at));
    }


    // A stored text whose line breaks would need a wider frame keeps its width, on the page
    // and in the bitmap: aligned right or centred, it ends inside its designed right edge
    // and breaks as that width allows.
    void storedBreaksKeepTheFrameWidth_data()
    {
        QTest::addColumn<int>("align");
        QTest::newRow("right-aligned") << 2;
        QTest::newRow("centred") << 1;
    }
    void storedBreaksKeepTheFrameWidth()
    {
        QFETCH(int, align);
        const QString number = QStringLiteral("1234567890").repeated(4);
        ElTextStyle style;
        style.fontSize = 24;
        style.textAlign = align;
        constexpr int x = 40;
        int width = 0;
        {
            // One pixel a dot, as both outputs draw here.
            ScreenUtils::Scope restore;
            ScreenUtils::init1MM(8, 1, 8);
            const QList<int> at150 = ElTextPainter::createParagraphLineList(150, number, style);
            double threshold = 150;
            while (ElTextPainter::createParagraphLineList(threshold, number, style) == at150)
                threshold += 0.25;
            // Stored where a layout 8 dots wider than the frame's breaks them.
            style.lineTextList = ElTextPainter::createParagraphLineList(threshold, number, style);
            width = int(std::floor(threshold)) - 8 + 4;
        }
        TElement e = text(1, x, 20, width, 160, number, 24);
        e.style = style.toStyle();
        const int rightEdge = x + width;

        const QString name = QStringLiteral("storedbreaks%1").arg(align);
        QVERIFY(!printOne(_dir, name, {e}, 400, 240, 8 * 25.4).isNull());
        const QString html = run(QStringLiteral("pdftotext"), {"-bbox", _dir.filePath(name + ".pdf"), "-"});
        static const QRegularExpression word(QStringLiteral("<word xMin=\"[^\"]+\" yMin=\"[^\"]+\" xMax=\"([^\"]+)\""));
        const double pointsPerDot = 72.0 / 25.4 / 8;
        double right = 0;
        for (auto it = word.globalMatch(html); it.hasNext();)
            right = std::max(right, it.next().captured(1).toDouble());
        QVERIFY2(right > 0 && right <= rightEdge * pointsPerDot,
                 qPrintable(QStringLiteral("page text to %1 pt, frame to %2 pt").arg(right).arg(rightEdge * pointsPerDot)));

        const QImage bitmap = printBitmap({e});
        QVERIFY(!bitmap.isNull());
        // The bitmap has the printer's pixels, the label 400 dots wide.
        const double pixelsPerDot = bitmap.width() / 400.0;
        const QRect ink = inkBox(bitmap);
        QVERIFY2(!ink.isEmpty() && ink.right() < rightEdge * pixelsPerDot,
                 qPrintable(QStringLiteral("bitmap ink to %1 dots, frame to %2")
                                .arg(ink.right() / pixelsPerDot).arg(rightEdge)));
    }

    // A 1D code's human-readable text prints where the bitmap print puts it, in the same
    // columns and rows, clear of the bars; both read back as the content.
    void codeTextAsTheBitmapPrintsIt_data()
    {
        QTest::addColumn<int>("codeType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<int>("textAlign");
        QTest::addColumn<int>("textPosition");
        QTest::addColumn<QStringList>("reads"); // the symbols read back, an add-on apart
        const auto row = [](const char *name, int type, const char *content, int size, int align, int position,
                            QStringList reads = {}) {
            const QString text = QString::fromLatin1(content);
            QTest::newRow(name) << type << text << size << align << position
                                << (reads.isEmpty() ? QStringList{text} : reads);
        };
        row("Code 128, 24 dots", 10, "VM-104729", 24, 1, 2);
        row("Code 128, 40 dots", 10, "VM-104729", 40, 1, 2);
        row("Code 128, left", 10, "VM-104729", 32, 0, 2);
        row("Code 128, right", 10, "VM-104729", 32, 2, 2);
        row("Code 39, 32 dots", 12, "LABEL42", 32, 1, 2);
        row("Codabar, above the bars", 11, "40156", 28, 1, 1);
        row("EAN-13", 16, "4006381333931", 32, 1, 2);
        row("EAN-8", 17, "96385074", 32, 1, 2);
        row("UPC-A", 14, "036000291452", 28, 1, 2);
        row("UPC-E", 15, "04252614", 28, 1, 2);
        row("EAN-13 with a 2-digit add-on", 31, "400638133393112", 28, 1, 2, {"4006381333931", "12"});
        row("UPC-A with a 5-digit add-on, main text above", 28, "03600029145212345", 28, 1, 4,
            {"036000291452", "12345"});
    }
    void codeTextAsTheBitmapPrintsIt()
    {
        QFETCH(int, codeType);
        QFETCH(QString, content);
        QFETCH(int, fontSize);
        QFETCH(int, textAlign);
        QFETCH(int, textPosition);
        QFETCH(QStringList, reads);
        TElement code = barcode(1, 20, 20, 360, 180, codeType, content);
        ElBarcodeStyle style;
        style.codeType = codeType;
        style.lineWidth = 2;
        style.fontSize = fontSize;
        style.textAlign = textAlign;
        style.textPosition = textPosition;
        code.style = style.toStyle();
        // The page rastered at the bitmap's pixels per dot (the printer's two at 8 dots per mm).
        const double f = PrintRender::pictureRatio(8);
        const QString name = QStringLiteral("codetext-%1-%2-%3").arg(codeType).arg(fontSize).arg(textAlign);
        const QImage page = printOne(_dir, name, {code}, 400, 240, f * 8 * 25.4);
        QVERIFY(!page.isNull());
        const QImage bitmap = printBitmap({code});
        QVERIFY(!bitmap.isNull());
        QCOMPARE(page.size(), bitmap.size());
        const QString shot = testShotPath(QStringLiteral("vellomar_") + name);
        QVERIFY(bitmap.save(shot + QStringLiteral("_bitmap.png")));
        QVERIFY(page.save(shot + QStringLiteral("_pdf.png")));
        for (const QString &file : {shot + QStringLiteral("_bitmap.png"), shot + QStringLiteral("_pdf.png")}) {
            bool ok = false;
            const QString read = run(QStringLiteral("zbarimg"),
                                     {"-q", "--raw", "-Sdisable", "-Sean13.enable", "-Sean8.enable", "-Supca.enable",
                                      "-Supce.enable", "-Sean2.enable", "-Sean5.enable", "-Scode128.enable",
                                      "-Scode39.enable", "-Scodabar.enable", file},
                                     &ok);
            QVERIFY2(ok, qPrintable(file));
            for (const QString &symbol : reads)
                QVERIFY2(read.contains(symbol), qPrintable(file + QStringLiteral(": ") + read));
        }
        // The caption is text a reader of the page gets back.
        const QString caption = run(QStringLiteral("pdftotext"), {_dir.filePath(name + QStringLiteral(".pdf")), "-"})
                                    .remove(QRegularExpression(QStringLiteral("\\s")));
        for (const QString &symbol : reads)
            QVERIFY2(caption.contains(symbol), qPrintable(caption));
        // Text above the bars is looked for from a row through them upwards: the pictures
        // turned upside down.
        const auto measured = [&](const QImage &image) {
            const int through = int(std::lround(f * (20 + 90)));
            return codeTextOf(textPosition == 1 ? image.mirrored(false, true) : image, through);
        };
        const CodeText onPage = measured(page), printed = measured(bitmap);
        const auto box = [](const QRect &r) {
            return QStringLiteral("%1-%2 x %3-%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
        };
        const QString at = QStringLiteral("page: bars end %1, text %2; bitmap: bars end %3, text %4")
                               .arg(onPage.barsEnd).arg(box(onPage.digits))
                               .arg(printed.barsEnd).arg(box(printed.digits));
        QVERIFY2(!printed.digits.isEmpty() && !onPage.digits.isEmpty(), qPrintable(at));
        QVERIFY2(printed.digits.top() > printed.barsEnd, qPrintable(at));
        QVERIFY2(onPage.digits.top() > onPage.barsEnd, qPrintable(at));
        // Two pixels of the bitmap: a quarter of a dot's rounding on each side.
        const int near = 2;
        QVERIFY2(std::abs(onPage.barsEnd - printed.barsEnd) <= near, qPrintable(at));
        QVERIFY2(std::abs(onPage.digits.top() - printed.digits.top()) <= near, qPrintable(at));
        QVERIFY2(std::abs(onPage.digits.bottom() - printed.digits.bottom()) <= near, qPrintable(at));
        QVERIFY2(std::abs(onPage.digits.left() - printed.digits.left()) <= 2 * near, qPrintable(at));
        QVERIFY2(std::abs(onPage.digits.right() - printed.digits.right()) <= 2 * near, qPrintable(at));
    }

    // A caption in bold or italic prints so in both modes, as the canvas's painters draw it
    // in the bitmap: the vector page and the picture page, rastered at the bitmap's pixels,
    // ink the same digits' box and about as many pixels of it.
    void captionStylesAsTheCanvasDrawsThem_data()
    {
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::newRow("regular") << false << false;
        QTest::newRow("bold") << true << false;
        QTest::newRow("italic") << false << true;
        QTest::newRow("bold italic") << true << true;
    }
    void captionStylesAsTheCanvasDrawsThem()
    {
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        TElement code = barcode(1, 20, 20, 360, 180, 10, QStringLiteral("VM-104729"));
        ElBarcodeStyle style;
        style.codeType = 10;
        style.lineWidth = 2;
        style.fontSize = 40;
        style.textPosition = 2;
        style.bold = bold;
        style.italic = italic;
        code.style = style.toStyle();
        const double f = PrintRender::pictureRatio(8);
        const QImage bitmap = printBitmap({code});
        QVERIFY(!bitmap.isNull());
        const int through = int(std::lround(f * (20 + 90)));
        const CodeText drawn = codeTextOf(bitmap, through);
        QVERIFY(!drawn.digits.isEmpty());
        const auto inkIn = [](const QImage &image, const QRect &area) {
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    n += dark(image, x, y);
            return n;
        };
        const int drawnInk = inkIn(bitmap, drawn.digits);
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            const QString name = QStringLiteral("caption-%1%2-%3").arg(bold).arg(italic).arg(int(mode));
            const QImage page = printOne(_dir, name, {code}, 400, 240, f * 8 * 25.4, mode);
            QVERIFY(!page.isNull());
            // The rasterer rounds the picture page's size up by a pixel.
            QVERIFY2(std::abs(page.width() - bitmap.width()) <= 1 && std::abs(page.height() - bitmap.height()) <= 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
            const CodeText printed = codeTextOf(page, through);
            const int printedInk = inkIn(page, printed.digits);
            const QRect a = drawn.digits, b = printed.digits;
            const QString at = QStringLiteral("%1: bitmap %2-%3 x %4-%5, %6 dark; page %7-%8 x %9-%10, %11 dark")
                                   .arg(mode == PrintMode::PDF ? "vector" : "picture")
                                   .arg(a.left()).arg(a.right()).arg(a.top()).arg(a.bottom()).arg(drawnInk)
                                   .arg(b.left()).arg(b.right()).arg(b.top()).arg(b.bottom()).arg(printedInk);
            // A slant moves the digits' tops by a fifth of their height, bold widens every
            // stroke: both move the box edges or the ink by more than these. The writer
            // slants a face without an italic of its own by 0.3 where the screen slants it
            // by 0.21: a twelfth of the height more.
            const int across = 4 + (italic ? a.height() / 12 : 0);
            QVERIFY2(!b.isEmpty() && std::abs(a.left() - b.left()) <= across && std::abs(a.right() - b.right()) <= across
                         && std::abs(a.top() - b.top()) <= 2 && std::abs(a.bottom() - b.bottom()) <= 2,
                     qPrintable(at));
            QVERIFY2(std::abs(printedInk - drawnInk) <= drawnInk / 8, qPrintable(at));
        }
    }

    // An outlined triangle keeps its stroke inside the element's box on the canvas's bitmap
    // and on both pages, and all three put its corners alike; a rectangle's corners stay
    // sharp, on the box's corners.
    void outlinedCornersStayInTheBox_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("lineType");
        QTest::newRow("tall triangle") << 4 << QSize(120, 200) << 0;
        QTest::newRow("wide triangle") << 4 << QSize(320, 100) << 0;
        QTest::newRow("dashed triangle") << 4 << QSize(160, 180) << 1;
        QTest::newRow("rectangle") << 0 << QSize(200, 120) << 0;
    }
    void outlinedCornersStayInTheBox()
    {
        QFETCH(int, kind);
        QFETCH(QSize, size);
        QFETCH(int, lineType);
        constexpr int x = 40, y = 20, line = 24;
        TElement e = shape(1, x, y, size.width(), size.height(), kind, false);
        ElShapeStyle style;
        style.parseStyle(e.style);
        style.lineWidth = line;
        style.lineType = lineType;
        e.style = style.toStyle();
        const double f = PrintRender::pictureRatio(8);
        const QImage bitmap = printBitmap({e});
        QVERIFY(!bitmap.isNull());
        const QRect frame(int(std::lround(x * f)), int(std::lround(y * f)), int(std::lround(size.width() * f)),
                          int(std::lround(size.height() * f)));
        const auto where = [](const QRect &r) {
            return QStringLiteral("%1-%2 x %3-%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom());
        };
        const QRect drawn = inkBox(bitmap);
        // A pixel for the edge's rounding.
        QVERIFY2(frame.adjusted(-1, -1, 1, 1).contains(drawn), qPrintable(where(drawn) + " in " + where(frame)));
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            const QString name = QStringLiteral("corners-%1-%2-%3").arg(kind).arg(size.width()).arg(int(mode));
            const QImage page = printOne(_dir, name, {e}, 400, 240, f * 8 * 25.4, mode);
            QVERIFY(!page.isNull());
            const QRect printed = inkBox(page);
            const QString at = QStringLiteral("%1: bitmap %2, page %3, box %4")
                                   .arg(mode == PrintMode::PDF ? "vector" : "picture", where(drawn), where(printed), where(frame));
            QVERIFY2(frame.adjusted(-1, -1, 1, 1).contains(printed), qPrintable(at));
            QVERIFY2(std::abs(drawn.left() - printed.left()) <= 2 && std::abs(drawn.right() - printed.right()) <= 2
                         && std::abs(drawn.top() - printed.top()) <= 2 && std::abs(drawn.bottom() - printed.bottom()) <= 2,
                     qPrintable(at));
            if (kind == 0)
                QVERIFY2(dark(page, frame.left() + 1, frame.top() + 1) && dark(page, frame.right() - 1, frame.bottom() - 1),
                         qPrintable(at));
        }
    }

    // A character that no installed font draws prints as a box with both diagonals, in
    // both modes: whether the element's font lacks it (a private use code point) or no face
    // covers its script at all, so that the text engine shapes it with no font (Gujarati,
    // Bengali, Tamil here). The boxes end the text.
    void characterNoFontDrawsIsACrossedBox_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("mode");
        const auto rows = [](const char *name, const QString &content) {
            for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(name),
                                                                     mode == PrintMode::PDF ? "vector" : "picture")))
                    << content << int(mode);
        };
        const QString I = QStringLiteral("I");
        rows("supplementary private use", I + noFontHas(0));
        // The icon fonts fill much of the Basic Plane's private use area; not this part.
        rows("private use no face fills", I + QChar(0xED00));
        rows("Ethiopic", I + QStringLiteral("ኢ"));
        rows("Gujarati after Latin letters", QStringLiteral("AB ક"));
        rows("Gujarati words", QStringLiteral("ગુજરાતી નમસ્તે"));
        rows("Bengali", I + QStringLiteral("বাংলা"));
        rows("Tamil", I + QStringLiteral("தமிழ்"));
    }
    void characterNoFontDrawsIsACrossedBox()
    {
        QFETCH(QString, content);
        QFETCH(int, mode);
        const QImage page = printOne(_dir, QStringLiteral("missing"), {text(1, 20, 20, 360, 120, content, 40)}, 400,
                                     240, kDpi, PrintMode(mode));
        QVERIFY(!page.isNull());
        // Columns grouped into runs of ink: letters, then the boxes.
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < page.width(); ++x) {
            bool inked = false;
            for (int y = 0; y < page.height() && !inked; ++y)
                inked = dark(page, x, y);
            if (!inked)
                continue;
            if (runs.empty() || runs.back().second < x - 1)
                runs.push_back({x, x});
            else
                runs.back().second = x;
        }
        QVERIFY(!runs.empty());
        const auto [from, to] = runs.back();
        QRect ink;
        for (int y = 0; y < page.height(); ++y)
            for (int x = from; x <= to; ++x)
                if (dark(page, x, y))
                    ink |= QRect(x, y, 1, 1);
        // Boxes side by side touch, lines of them lie one above the other: the first box
        // is as high as its left edge and no wider than it is high.
        int top = 0, height = 0;
        for (int x = ink.left(); x < ink.left() + 8; ++x)
            for (int y = ink.top(); y <= ink.bottom();) {
                int n = 0;
                while (y + n <= ink.bottom() && dark(page, x, y + n))
                    ++n;
                if (n > height) {
                    top = y;
                    height = n;
                }
                y += n + 1;
            }
        const QRect box(QPoint(ink.left(), top), QSize(std::min(ink.width(), height), height));
        QVERIFY2(box.width() > 20 && box.height() > 20, qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
        // Its middle lies on both diagonals; halfway from the middle to the top edge lies
        // on neither, so the box is neither filled nor empty.
        const QPoint middle = box.center();
        bool crossed = false;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                crossed = crossed || dark(page, middle.x() + dx, middle.y() + dy);
        QVERIFY(crossed);
        QVERIFY(!dark(page, middle.x(), (box.top() + middle.y()) / 2));
        QVERIFY(dark(page, box.left() + box.width() / 2, box.top()) || dark(page, box.left() + box.width() / 2, box.top() + 1));
    }

    // Lines under and through a text reach over missing characters' boxes to the end of
    // the text, as on the canvas, and are as thin as the boxes' strokes once a box was drawn.
    void linesRunOverMissingCharacters_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("strike");
        QTest::addColumn<bool>("thin");
        const QString box1 = noFontHas(0), box2 = noFontHas(1);
        QTest::newRow("underline, no box") << QStringLiteral("III") << false << false;
        QTest::newRow("underline, a box between letters") << QStringLiteral("I") + box1 + QStringLiteral("I") << false << true;
        QTest::newRow("underline, boxes at the end") << QStringLiteral("I") + box1 + box2 << false << true;
        QTest::newRow("underline, boxes only") << box1 + box2 << false << true;
        QTest::newRow("strike-through, boxes at the end") << QStringLiteral("I") + box1 + box2 << true << true;
        QTest::newRow("strike-through, boxes only") << box1 + box2 << true << true;
    }
    void linesRunOverMissingCharacters()
    {
        QFETCH(QString, content);
        QFETCH(bool, strike);
        QFETCH(bool, thin);
        const auto page = [&](bool decorated) {
            TElement e = text(1, 20, 20, 360, 120, content, 64);
            ElTextStyle style;
            style.parseStyle(e.style);
            style.underline = decorated && !strike;
            style.isLineThrough = decorated && strike;
            e.style = style.toStyle();
            return printOne(_dir, decorated ? QStringLiteral("lined") : QStringLiteral("plain"), {e});
        };
        const QImage plain = page(false), lined = page(true);
        QVERIFY(!plain.isNull() && lined.size() == plain.size());
        // The line is what the decorated page inks beyond the plain one.
        QRect line;
        std::map<int, int> heights; // pixels of line per column → columns
        for (int x = 0; x < lined.width(); ++x) {
            int n = 0;
            for (int y = 0; y < lined.height(); ++y)
                if (dark(lined, x, y) && !dark(plain, x, y)) {
                    line |= QRect(x, y, 1, 1);
                    ++n;
                }
            if (n)
                ++heights[n];
        }
        const QRect text = inkBox(plain);
        QVERIFY2(!line.isEmpty(), "no line drawn");
        // Where the line crosses a stroke of the text, the plain page has ink already.
        const int y = line.center().y();
        while (line.left() > 0 && dark(lined, line.left() - 1, y))
            line.setLeft(line.left() - 1);
        while (line.right() < lined.width() - 1 && dark(lined, line.right() + 1, y))
            line.setRight(line.right() + 1);
        const QString where = QStringLiteral("line %1–%2, text %3–%4").arg(line.left()).arg(line.right()).arg(text.left()).arg(text.right());
        // A box's stroke reaches half its width, 1.5 pixels, beyond the box.
        QVERIFY2(line.left() <= text.left() + 3 && line.right() >= text.right() - 3, qPrintable(where));
        // Its thickness: what most columns hold. 720 dpi: 10 pixels a point.
        const int thickness = std::max_element(heights.begin(), heights.end(), [](auto a, auto b) { return a.second < b.second; })->first;
        QVERIFY2(thin ? thickness <= 4 : thickness >= 6, qPrintable(QString::number(thickness)));
        QVERIFY(!strike || (line.top() > text.top() && line.bottom() < text.bottom()));
    }

    // A direction the printer does not know prints as horizontal text, not as nothing.
    void unknownDirectionPrintsHorizontally()
    {
        TElement e = text(1, 20, 20, 360, 60, QStringLiteral("FLATTEXT"), 32);
        ElTextStyle style;
        style.fontSize = 32;
        style.textDirection = 1;
        e.style = style.toStyle();
        QVERIFY(!printOne(_dir, QStringLiteral("direction1"), {e}).isNull());
        QVERIFY(run(QStringLiteral("pdftotext"), {_dir.filePath("direction1.pdf"), "-"}).contains(QStringLiteral("FLATTEXT")));
    }

    // Arc text bent nearly round or written straight still prints its letters.
    void arcTextNeverVanishes_data()
    {
        QTest::addColumn<double>("angle");
        QTest::newRow("359.9") << 359.9;
        QTest::newRow("360") << 360.0;
        QTest::newRow("0") << 0.0;
    }
    void arcTextNeverVanishes()
    {
        QFETCH(double, angle);
        TElement e = text(1, 20, 10, 360, 220, QStringLiteral("ROUNDABOUT"), 30);
        ElTextStyle style;
        style.fontSize = 30;
        style.textDirection = 3;
        style.arcAngle = angle;
        e.style = style.toStyle();
        const QString name = QStringLiteral("round%1").arg(int(angle * 10));
        const QImage page = printOne(_dir, name, {e});
        QVERIFY(!page.isNull());
        int ink = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                ink += dark(page, x, y);
        QVERIFY2(ink > 2000, qPrintable(QString::number(ink)));
    }
};

QTEST_MAIN(TstPdfDrawers)
#include "tst_pdfdrawers.moc"
