/*
 * Checks how a label element passes between its stored form, in whole printer dots, and its
 * editing form, in display pixels that may have fractions. Most tests build a stored element, load
 * it with ElData::fromElement(), look at or change it, and write it back with
 * toTElementIfNeeded(). The others cover turning, aligning, copying, double clicks and the ids of
 * content parts. Loading uses a pixel-to-dot scale kept globally in ScreenUtils, so init() sets it
 * before each test and a test that wants another scale sets its own first.
 */
#include "ComposedSet.h"

#include "model/ElData.h"
#include "model/ElDateStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/Ids.h"
#include "model/ScreenUtils.h"
#include "model/Template.h"
#include "model/TemplateSet.h"
#include "model/TimeUtils.h"

#include <QtTest>

#include <climits>
#include <cmath>

namespace {

CustomData serialPart()
{
    CustomData p = CustomData::create();
    p.from = CustomData::kSerial;
    return p;
}

// Gives a stored element with one page that has a text but no parts. At the usual ratio of 2, the
// default frame of 16, 24, 160, 80 dots loads as 8, 12, 80, 40 px. Ids are 1000 plus the type
// number.
TElement stored(ElementType type, const QString &style, int x = 16, int y = 24, int w = 160, int h = 80)
{
    TElement e;
    e.type = int(type);
    e.id = 1000 + int(type);
    e.startX = x;
    e.startY = y;
    e.width = w;
    e.height = h;
    e.zOrder = 2;
    e.style = style;
    e.contents = {Content::fromText(QStringLiteral("abc"))};
    return e;
}

// Every part id of an element, its cells and merged cells, page by page.
QList<qint64> partIdsOf(const TElement &e)
{
    ComposedSet::PartIds ids;
    ComposedSet::collect(e, ids);
    return ids.inOrder;
}

using ComposedSet::part;

// An element of the given form whose parts have the ids 500, 501, …: "composed" a text of
// typed, serial and quote parts; "column" a text bound to 40 rows of a spreadsheet, one
// typed part a page; "table" a table of two cells and a merged cell.
TElement withParts(const QString &form)
{
    // Counts on through all pages and cells, so the ids run without a gap: 500 to 504 for
    // "composed", 500 to 539 for "column", 500 to 502 for "table".
    qint64 id = 500;
    TElement e = stored(ElementType::text, QStringLiteral("fontSize:20.0;versions:5.0;"));
    if (form == QLatin1String("composed")) {
        Content c;
        // A braced list is evaluated from left to right, so the parts get their ids in reading
        // order.
        c.list = std::vector<CustomData>{part(id++, CustomData::kTyped, QStringLiteral("A")),
                                         part(id++, CustomData::kQuote, QStringLiteral("7")),
                                         part(id++, CustomData::kSerial, QStringLiteral("0001")),
                                         part(id++, CustomData::kQuote, QStringLiteral("8")),
                                         part(id++, CustomData::kTyped, QStringLiteral("B"))};
        e.contents = {c};
    } else if (form == QLatin1String("column")) {
        e.contents.clear();
        for (int row = 0; row < 40; ++row) {
            const QString text = QStringLiteral("row %1").arg(row);
            Content c = Content::fromText(text);
            c.list = std::vector<CustomData>{part(id++, CustomData::kTyped, text)};
            e.contents.push_back(c);
        }
        e.sourceType = 1;
    } else {
        e = stored(ElementType::table, QStringLiteral("rowCount:1;colCount:2;versions:3.0;"));
        // Drops the page that stored() adds; the parts of a table are in its cells.
        e.contents.clear();
        for (int i = 0; i < 3; ++i) {
            // Three cells come out of the loop: 2000 at column 0, 2001 at column 1, and 2002,
            // again at column 0, which goes to the merged cells.
            TElement cell = stored(ElementType::tableCell, QStringLiteral("row:0;col:%1;versions:3.0;").arg(i % 2));
            cell.id = 2000 + i;
            Content c = Content::fromText(QStringLiteral("c%1").arg(i));
            c.list = std::vector<CustomData>{part(id++, CustomData::kTyped, QStringLiteral("c%1").arg(i))};
            cell.contents = {c};
            (i < 2 ? e.cells : e.combineCells).push_back(cell);
        }
    }
    return e;
}

} // namespace

class TestElData : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stylesByKind_data();
    void stylesByKind();
    void roundTripEveryKind_data();
    void roundTripEveryKind();
    void unitRounding();
    void wholeDotsAreWhatTheValueMeans_data();
    void wholeDotsAreWhatTheValueMeans();
    void unknownKindFails();
    void backgroundStored();
    void pages();
    void copies();
    void rotation();
    void storedRotation_data();
    void storedRotation();
    void hugeSizesClamp();
    void lineRotation();
    void alignAndDistribute();
    void clicks();
    void pasteTest();
    void oldLines();
    void partIdsThroughLoadSaveAndCopy_data();
    void partIdsThroughLoadSaveAndCopy();
    void partIdsOfARead_data();
    void partIdsOfARead();

private:
    // Lives from init() to cleanup(), that is, for one test.
    std::unique_ptr<ScreenUtils::Scope> _units;
};

// Qt Test calls this before each test and each data row. Setting the scale here means that a test
// such as lineRotation(), which switches to one pixel per dot, does not pass its scale on to the
// next.
void TestElData::init()
{
    _units = std::make_unique<ScreenUtils::Scope>();
    ScreenUtils::init(1.0);
    ScreenUtils::init1MM(4, 1); // ratio 2: one display px is two dots
}

void TestElData::cleanup() { _units.reset(); }

void TestElData::stylesByKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("className");
    QTest::newRow("image") << 0 << "ElImageStyle";
    QTest::newRow("text") << 1 << "ElTextStyle";
    QTest::newRow("line") << 2 << "ElLineStyle";
    QTest::newRow("barcode") << 3 << "ElBarcodeStyle";
    QTest::newRow("qr") << 4 << "ElQRCodeStyle";
    QTest::newRow("date") << 5 << "ElDateStyle";
    QTest::newRow("logo") << 6 << "ElLogoStyle";
    QTest::newRow("shape") << 7 << "ElShapeStyle";
    QTest::newRow("background") << 8 << "ElBackgroundStyle";
    QTest::newRow("table") << 9 << "ElTableStyle";
    QTest::newRow("tableCell") << 10 << "ElTableCellStyle";
    QTest::newRow("pdf") << 13 << "ElTextStyle";
    QTest::newRow("textEntry") << 15 << "ElTextStyle";
}

// The text of typeid().name() depends on the compiler: GCC puts the length before the name, as in
// 12ElImageStyle, and MSVC the word class. Comparing only the end works with both.
void TestElData::stylesByKind()
{
    QFETCH(int, type);
    QFETCH(QString, className);
    const auto s = ElData::getStyle(ElementType(type));
    QVERIFY(QString::fromLatin1(typeid(*s).name()).endsWith(className));
    if (type == 8)
        QCOMPARE(static_cast<ElBackgroundStyle *>(s.get())->effect, 3);
}

// The style strings are compared character by character after the round trip, so they are written
// just as the code writes them, with the keys in its order and with its number format. A style key
// added to the output has to be added here as well.
void TestElData::roundTripEveryKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("style");
    QTest::newRow("image") << 0 << "rotation:90;scale:1;versions:3.0;";
    QTest::newRow("text") << 1 << "bold:true;versions:5.0;lineSpacing:2.0;letterSpacing:1.0;fontSize:32.0;"
                                  "textDirection:0;verticalLayoutDirection:1;arcAngle:180.0;lineTextList:3;fontId:25;";
    // The end points fit the default frame: they go from 16 to 176 (16 + 160) at its middle
    // height, 64 (24 + 80 / 2).
    QTest::newRow("line") << 2 << "versions:3.0;lineWidth:4.0;endPoints:16.0,64.0,176.0,64.0;";
    QTest::newRow("barcode") << 3 << "barcodeType:16;codeType:16;fontSize:20.0;fontId:25;lineWidth:2.0;versions:4.0;";
    QTest::newRow("qr") << 4 << "qrType:2;qrCodeType:2;lineWidth:4.0;versions:3.0;relevanceId:;relevanceName:;";
    QTest::newRow("logo") << 6 << "effect:1;versions:3.0;";
    QTest::newRow("shape") << 7 << "versions:3.0;lineWidth:4.0;isFill:true;shape:1;";
    QTest::newRow("background") << 8 << "effect:3;versions:3.0;shapeType:1;";
    QTest::newRow("excel") << 12 << "versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;"
                                    "textDirection:0;verticalLayoutDirection:1;arcAngle:180.0;lineTextList:;fontId:25;";
}

void TestElData::roundTripEveryKind()
{
    QFETCH(int, type);
    QFETCH(QString, style);
    TElement e = stored(ElementType(type), style);
    // Set to values that differ from a plain element, so that a field dropped on loading or saving
    // shows in the JSON.
    e.isLock = true;
    e.sourceType = 1;
    e.excelName = QStringLiteral("book-1");
    auto el = ElData::fromElement(e);
    QVERIFY2(el.ok(), qPrintable(el.error()));
    QCOMPARE((*el)->frame.x, 8.0);
    QCOMPARE((*el)->frame.width, 80.0);
    QVERIFY((*el)->state.isLock);
    QCOMPARE((*el)->state.sourceType, 1);
    // Saving has to use the ratio that loading used, or the dots would not come back as they were.
    const auto back = (*el)->toTElementIfNeeded(TemplateUtils::display2PrintRatio());
    QVERIFY(back.has_value());
    QCOMPARE(back->toJson().dump(), e.toJson().dump());
}

void TestElData::unitRounding()
{
    ElData el(1, ElementType::shape);
    el.frame.x = 10.7;
    el.frame.width = 10.3;
    el.frame.y = -0.7;
    el.frame.height = 0.2;
    // At two dots per pixel, x 10.7 gives 21.4 and is cut to 21, while width 10.3 gives 20.6 and
    // rounds to 21. y -0.7 gives -1.4 and becomes -1, since the cut goes towards zero; rounding
    // down would give -2. Height 0.2 gives 0.4 and ends as 0.
    const auto e = el.toTElementIfNeeded(2);
    QCOMPARE(e->startX, 21);  // positions are truncated
    QCOMPARE(e->width, 21);   // sizes round half up
    QCOMPARE(e->startY, -1);
    QCOMPARE(e->height, 0);

    // An odd number of dots loads as half a pixel (21 / 2 = 10.5) and is not rounded, so saving
    // can give back the same 21.
    TElement s = stored(ElementType::text, QStringLiteral("versions:5.0;"), 21, 0, 21, 8);
    const auto loaded = ElData::fromElement(s);
    QCOMPARE((*loaded)->frame.x, 10.5);
    QCOMPARE((*loaded)->frame.width, 10.5);
    // A printer of 1.5 times the resolution: everything 1.5 times as many dots per px.
    const auto print = ElData::fromElement(s, 1.5);
    QCOMPARE((*print)->frame.width, 15.75);
}

// A position or size worked out in floating point (a millimetre typed on a screen whose
// millimetre is no whole number of pixels) is stored as the dot it means.
void TestElData::wholeDotsAreWhatTheValueMeans_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("startX");
    QTest::addColumn<int>("storedWidth");
    // 6.4 px per mm times 1.25 dots per px makes 8 dots per mm, so 4, 5 and 12.5 mm mean 32, 40
    // and 100 dots.
    const double mm = 6.4, ratio = 1.25; // px per mm, dots per px
    // Adding the origin and taking it away again changes nothing on paper but leaves a small
    // rounding error in floating point. That error is what these rows are about.
    const auto typed = [&](double origin, double millimetres) { return (origin + millimetres * mm - origin) * ratio; };
    QTest::newRow("4 mm from the label's corner") << typed(95.1, 4) << 8.0 << 32 << 8;
    QTest::newRow("5.0 mm from the label's corner") << typed(123.45, 5.0) << 8.0 << 40 << 8;
    QTest::newRow("12.5 mm from the label's corner") << typed(81.7, 12.5) << 8.0 << 100 << 8;
    QTest::newRow("a hair below a whole dot") << 31.999999999999996 << 8.0 << 32 << 8;
    // Marks the other end of the tolerance: being short by about 4e-15 counts as a whole dot,
    // being short by 0.0001 does not.
    QTest::newRow("a real fraction is still cut") << 31.9999 << 8.0 << 31 << 8;
    // The tolerance has to work below zero as well; a plain cut towards zero would give -3.
    QTest::newRow("left of the label") << -3.9999999999999996 << 8.0 << -4 << 8;
    // Sizes have their critical point at the half dot: 63.49999999999999 is taken as 63.5 and
    // rounds up to 64, while 63.4999 stays below it and gives 63.
    QTest::newRow("a half dot of width in floating point") << 0.0 << 63.49999999999999 << 0 << 64;
    QTest::newRow("less than a half dot more") << 0.0 << 63.4999 << 0 << 63;
}

void TestElData::wholeDotsAreWhatTheValueMeans()
{
    QFETCH(double, x);
    QFETCH(double, width);
    QFETCH(int, startX);
    QFETCH(int, storedWidth);
    ElData el(1, ElementType::shape);
    el.frame.x = x;
    el.frame.width = width;
    // The ratio is 1 because the rows already hold dots.
    const auto e = el.toTElementIfNeeded(1);
    QCOMPARE(e->startX, startX);
    QCOMPARE(e->width, storedWidth);
}

// A type number without a kind, above or below the range, has to come back as an error and not as
// an element with some default style.
void TestElData::unknownKindFails()
{
    TElement e = stored(ElementType::text, QStringLiteral(""));
    e.type = 16;
    QVERIFY(!ElData::fromElement(e).ok());
    e.type = -1;
    QVERIFY(!ElData::fromElement(e).ok());
}

// A background is written only when it has content of its own. A new one, and one that holds just
// the text DoubleClickInput, give no stored element, so callers have to check the optional before
// using it.
void TestElData::backgroundStored()
{
    ElData bg(1, ElementType::background);
    QVERIFY(!bg.toTElementIfNeeded(2));
    bg.content.setContent(Content::fromText(QStringLiteral("DoubleClickInput")));
    QVERIFY(!bg.toTElementIfNeeded(2));
    bg.content.setContent(Content::fromText(QStringLiteral("a")));
    QVERIFY(bg.toTElementIfNeeded(2));
}

void TestElData::pages()
{
    TElement e = stored(ElementType::text, QStringLiteral("versions:5.0;"));
    e.contents.clear();
    for (int i = 0; i < 3; ++i) {
        Content c;
        // The page has no text of its own, only a serial part, so what it shows depends on the
        // page number it is asked for.
        c.list = std::vector<CustomData>{serialPart()};
        e.contents.push_back(c);
    }
    // Loading past the last page falls back to the first content.
    auto el = ElData::fromElement(e, 1.0, false, 7);
    // With three pages, index 7 picks the content of page 0, yet the serial still counts for page
    // 7. Content and number are thus chosen separately, and a change to the fallback must not
    // clamp the number.
    QCOMPARE((*el)->content.current, (*el)->content.contents->at(0));
    QCOMPARE((*el)->content.currentText(), QStringLiteral("0007"));
    // Turning to a page past the last one takes the last content.
    (*el)->content.setPageIndex(7);
    QCOMPARE((*el)->content.current, (*el)->content.contents->at(2));
    QCOMPARE((*el)->content.currentText(), QStringLiteral("0007"));
    (*el)->content.setPageIndex(-3);
    // A negative index is set to 0 and not counted from the end.
    QCOMPARE((*el)->content.pageIndex, 0);

    // Cells always have a typed part.
    TElement cell = stored(ElementType::tableCell, QStringLiteral("versions:5.0;"));
    const auto c = ElData::fromElement(cell);
    // The stored page had no parts, so the one found here was added on loading. It holds a single
    // space and not the page's text.
    QCOMPARE(int((*c)->content.current->list->size()), 1);
    QCOMPARE((*c)->content.current->list->at(0).content, QStringLiteral(" "));

    ElContent empty;
    QVERIFY(empty.isEmpty());
    ElContent a(Content::fromText(QStringLiteral("a")));
    QVERIFY(!a.isEmpty());
    // Copying an ElContent shares its list, and equality asks for the same list, not for equal
    // text. That is why the second content with the text "a" counts as different.
    ElContent sameList = a;
    QVERIFY(sameList == a);
    ElContent otherList(Content::fromText(QStringLiteral("a")));
    QVERIFY(!(otherList == a));
}

void TestElData::copies()
{
    TElement e = stored(ElementType::text, QStringLiteral("bold:true;versions:5.0;"), 20, 20);
    e.excelName = QStringLiteral("b-1");
    auto el = ElData::fromElement(e);
    (*el)->state.isSelected = true;
    // Read before copying, because the new id is at least the current time plus the number passed
    // in. That number keeps the ids of copies made within one millisecond apart.
    const qint64 before = TimeUtils::currentTimeMillis();
    const ElDataPtr copy = (*el)->copyElData(3);
    QVERIFY(copy);
    // 20 dots load as 10 px, and a copy is moved by 5 px in both directions, which gives 15.
    QCOMPARE(copy->frame.x, 15.0);
    QCOMPARE(copy->frame.y, 15.0);
    QVERIFY(copy->id >= before + 3);
    QVERIFY(!copy->excelName.has_value());
    QVERIFY(copy->state.isSelected);
    QCOMPARE(copy->state.sourceType, 0);
    QVERIFY(copy->styleAs<ElTextStyle>()->bold);
    QCOMPARE(copy->content.currentText(), QStringLiteral("abc"));
    // The copy needs a page object of its own, or typing into it would change the original too.
    QVERIFY(copy->content.current != (*el)->content.current);
    QVERIFY(!(*copy == **el));

    // These kinds cannot be copied; the result is null, so a caller has to test it before use.
    for (ElementType t : {ElementType::background, ElementType::templateQR, ElementType::textEntry})
        QVERIFY(!ElData(1, t).copyElData(0));

    ElData line(1, ElementType::line);
    // Only x2 is set, so x1 starts at 0. The end points of a line lie in its style, apart from the
    // frame, and have to be moved by the same 5 px: 0 and 10 become 5 and 15.
    line.styleAs<ElLineStyle>()->x2 = 10;
    const ElDataPtr lineCopy = line.copyElData(0);
    QCOMPARE(lineCopy->styleAs<ElLineStyle>()->x1, 5.0);
    QCOMPARE(lineCopy->styleAs<ElLineStyle>()->x2, 15.0);

    // Equality looks at the id alone: the frames differ and the elements still count as equal.
    ElData a(5, ElementType::text), b(5, ElementType::text);
    b.frame.x = 99;
    QVERIFY(a == b);
}

void TestElData::rotation()
{
    ElData el(1, ElementType::text);
    // The centre is (30, 25) and stays there. A quarter turn swaps width and height to 10 by 40,
    // so the corner moves to 30 - 5 = 25 and 25 - 20 = 5. An angle that is no multiple of 90, such
    // as 45, is refused and changes nothing.
    el.frame = ElFrame{10, 20, 40, 10, 0, std::nullopt, 0, 0};
    QVERIFY(!el.rotate(45));
    QCOMPARE(el.style->rotation, 0);
    QVERIFY(el.rotate(-90));
    QCOMPARE(el.style->rotation, 270);
    QCOMPARE(el.frame.x, 25.0);
    QCOMPARE(el.frame.y, 5.0);
    QCOMPARE(el.frame.width, 10.0);
    QCOMPARE(el.frame.height, 40.0);
    // The raw width is that of the element before turning, so it stays 40 while the frame is 10
    // wide.
    QCOMPARE(el.getRawWidth(), 40.0);
    // 270 + 180 is 450, kept as 90. A half turn leaves width and height as they are.
    QVERIFY(el.rotate(180));
    QCOMPARE(el.style->rotation, 90);
    QCOMPARE(el.frame.width, 10.0);
}

// Stored angles are brought into 0 to 359 and lose their fraction. 2147483647 leaves 127;
// -2147483648 leaves -128, which becomes 232; 450.5 leaves 90.5, read as 90. An infinite value is
// read as 0.
void TestElData::storedRotation_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("rotation");
    QTest::addColumn<int>("read");
    QTest::newRow("shape at INT_MAX") << 7 << "2147483647" << 127;
    QTest::newRow("text at INT_MIN") << 1 << "-2147483648" << 232;
    QTest::newRow("image turned back") << 0 << "-90" << 270;
    QTest::newRow("barcode past a turn") << 3 << "450.5" << 90;
    QTest::newRow("qr far out") << 4 << "1e300" << int(std::fmod(1e300, 360.0));
    QTest::newRow("line unreadable") << 2 << "inf" << 0;
}

void TestElData::storedRotation()
{
    QFETCH(int, type);
    QFETCH(QString, rotation);
    QFETCH(int, read);
    auto el = ElData::fromElement(stored(ElementType(type), QStringLiteral("rotation:%1;versions:3.0;").arg(rotation)));
    QVERIFY2(el.ok(), qPrintable(el.error()));
    QCOMPARE((*el)->style->rotation, read);
    // The step has to be a multiple of 90, not the angle it is added to: a shape read at 127 turns
    // to 217.
    QVERIFY((*el)->rotate(90));
    QCOMPARE((*el)->style->rotation, (read + 90) % 360);
    // This step is worth -90, or 270, so 217 goes on to 487 and is kept as 127. It lies close to
    // the smallest int, where careless arithmetic with the angle could overflow.
    QVERIFY((*el)->rotate(INT_MIN + 38)); // -2147483610 is a multiple of 90
    QCOMPARE((*el)->style->rotation, (read + 90 + 270) % 360);
}

// Converting a double that does not fit into an int is undefined in C++, so sizes have to be
// limited before the conversion. Too large or too small a value takes the nearest limit, and a NaN
// becomes 0.
void TestElData::hugeSizesClamp()
{
    ElFrame frame{1e12, -1e12, 1e15, std::nan(""), 0, std::nullopt, 0, 0};
    TElement e;
    frame.toTElement(e, 2);
    QCOMPARE(e.startX, INT_MAX);
    QCOMPARE(e.startY, INT_MIN);
    QCOMPARE(e.width, INT_MAX);
    QCOMPARE(e.height, 0);
    Template t = Template::create(1, INT_MAX, INT_MIN, std::nullopt, std::nullopt);
    t.setDpi(8);
    QCOMPARE(t.width, INT_MAX);
    QCOMPARE(t.height, INT_MIN);
}

void TestElData::lineRotation()
{
    // With one pixel per dot, the line width of 4 is the same number on both sides.
    ScreenUtils::init1MM(8, 1); // one px per dot
    ElData line(1, ElementType::line);
    line.frame = ElFrame{10, 20, 40, 4, 0, std::nullopt, 0, 0};
    auto *s = line.styleAs<ElLineStyle>();
    s->lineWidth = 4;
    // The line runs along the middle of its frame, around the centre (30, 22). Turned clockwise,
    // an end 20 px to the left of the centre comes to lie 20 px above it: (10, 22) goes to (30,
    // 2), and (50, 22) to (30, 42). The frame becomes 4 by 40 at (28, 2).
    s->x1 = 10; s->y1 = 22; s->x2 = 50; s->y2 = 22;
    QVERIFY(line.rotate(90));
    QCOMPARE(line.frame.x, 28.0);
    QCOMPARE(line.frame.y, 2.0);
    QCOMPARE(line.frame.width, 4.0);
    QCOMPARE(line.frame.height, 40.0);
    QCOMPARE(QPointF(s->x1, s->y1), QPointF(30, 2));
    QCOMPARE(QPointF(s->x2, s->y2), QPointF(30, 42));

    // A diagonal from upper left to lower right turns into one from upper right.
    ElData diag(2, ElementType::line);
    diag.frame = ElFrame{0, 0, 40, 20, 0, std::nullopt, 0, 0};
    auto *d = diag.styleAs<ElLineStyle>();
    // The ends lie 2 px inside a 40 by 20 frame, and that distance has to survive the turn. The
    // centre (20, 10) stays, so the new frame is 20 by 40 at (10, -10), and the ends come to (28,
    // -8) and (12, 28).
    d->x1 = 2; d->y1 = 2; d->x2 = 38; d->y2 = 18;
    QVERIFY(diag.rotate(90));
    QCOMPARE(QPointF(d->x1, d->y1), QPointF(10 + 20 - 2, -10 + 2));
    QCOMPARE(QPointF(d->x2, d->y2), QPointF(10 + 2, -10 + 40 - 2));
}

// The steps build on one another, so their order matters. A given line is moved by the distance
// the frame moves; without one, only the frame moves, and the line stays behind until the last
// step.
void TestElData::alignAndDistribute()
{
    ElFrame f{10, 10, 20, 8, 0, std::nullopt, 0, 0};
    ElLineStyle line;
    line.x1 = 10; line.x2 = 30; line.y1 = line.y2 = 14;
    // The right edge goes to 100, so x is 100 - 20 = 80. The frame has moved by 70, and so do both
    // ends of the line.
    f.scaleAligning(Aligning::right, 100, &line);
    QCOMPARE(f.x, 80.0);
    QCOMPARE(line.x1, 80.0);
    QCOMPARE(line.x2, 100.0);
    // The middle goes to 50, so y is 50 - 8 / 2 = 46, a move of 36 that takes the line from 14 to
    // 50.
    f.scaleAligning(Aligning::centerVertical, 50, &line);
    QCOMPARE(f.y, 46.0);
    QCOMPARE(line.y1, 50.0);
    f.scaleAligning(Aligning::bottom, 50, nullptr);
    QCOMPARE(f.y, 42.0);
    f.scaleAligning(Aligning::centerHorizontal, 50, nullptr);
    QCOMPARE(f.x, 40.0);
    f.scaleEqually(Equally::vertical, 7, nullptr);
    QCOMPARE(f.y, 7.0);
    // The frame moves from 40 to 3, that is by -37. The line was last moved to 80, as the centring
    // step had no line, and so ends at 43.
    f.scaleEqually(Equally::horizontal, 3, &line);
    QCOMPARE(f.x, 3.0);
    QCOMPARE(line.x1, 43.0);
}

void TestElData::clicks()
{
    ElData el(1, ElementType::text);
    const qint64 now = TimeUtils::currentTimeMillis();
    el.lastClickTime = now - 5000;
    QVERIFY(!el.isDoubleClick());
    // This puts the last click 249 ms back, which leaves 50 ms for a slow machine before the limit
    // of 300 ms is reached.
    el.lastClickTime = TimeUtils::currentTimeMillis() - 299 + 50; // well inside the interval
    QVERIFY(el.isDoubleClick());
    // At 300 ms the interval is over. Any delay before the check only adds to the time, so this
    // cannot fail on a slow machine.
    el.lastClickTime = TimeUtils::currentTimeMillis() - 300;
    QVERIFY(!el.isDoubleClick());
}

// Pasting is ruled out by a quote part, by a QR code of the template kind, and by a cell inside a
// table that is itself ruled out.
void TestElData::pasteTest()
{
    ElData text(1, ElementType::text);
    QVERIFY(!text.isNoPaste());
    Content quoting;
    CustomData q = CustomData::create();
    q.from = CustomData::kQuote;
    q.content = QStringLiteral("5");
    quoting.list = std::vector<CustomData>{q};
    text.content.setContent(quoting);
    QVERIFY(text.isNoPaste());

    ElData qr(2, ElementType::qr);
    QVERIFY(!qr.isNoPaste());
    qr.styleAs<ElQRCodeStyle>()->qrType = ElQRCodeStyle::kTemplateQR;
    QVERIFY(qr.isNoPaste());

    ElData table(3, ElementType::table);
    auto cell = std::make_shared<ElData>(4, ElementType::tableCell);
    cell->content.setContent(quoting);
    // The quoting cell is only among the merged cells, so the test for a table has to go through
    // those as well.
    table.styleAs<ElTableStyle>()->mergedCells.push_back(cell);
    QVERIFY(table.isNoPaste());
}

void TestElData::oldLines()
{
    ScreenUtils::init1MM(8, 1);
    // Lines stored before end points existed move to the middle of their frame.
    TElement e = stored(ElementType::line, QStringLiteral("lineWidth:8.0;versions:3.0;"), 0, 0, 160, 24);
    auto el = ElData::fromElement(e);
    QCOMPARE((*el)->frame.y, (24.0 - 8.0) / 2);
    // Same version and same frame as above: the end points in the style are what keeps this line
    // at 0, not the version number.
    TElement modern = stored(ElementType::line, QStringLiteral("lineWidth:8.0;versions:3.0;endPoints:0,0,1,1;"), 0, 0, 160, 24);
    QCOMPARE((*ElData::fromElement(modern))->frame.y, 0.0);
}

void TestElData::partIdsThroughLoadSaveAndCopy_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("typed, serial and quote parts") << QStringLiteral("composed");
    QTest::newRow("a column of spreadsheet pages") << QStringLiteral("column");
    QTest::newRow("table cells and a merged cell") << QStringLiteral("table");
}

// Opened, the content kept for undo and saved again, every part keeps its id; the copies a
// paste makes, several in one go, take ids that no part of the set holds, and none twice.
void TestElData::partIdsThroughLoadSaveAndCopy()
{
    QFETCH(QString, form);
    const TElement e = withParts(form);
    const QList<qint64> designed = partIdsOf(e);
    auto el = ElData::fromElement(e, 1.0, true);
    QVERIFY(el);
    // Copies the content out and back in, as undo does. Both directions have to keep the part ids,
    // unlike the copies made for pasting below.
    const ElContent kept = ElContent::copyElContent((*el)->content);
    (*el)->content.copyContent(kept);
    TElement saved = *(*el)->toTElementIfNeeded(1.0);
    QCOMPARE(partIdsOf(saved), designed);
    // Goes through JSON as well, so ids lost or renumbered in reading or writing the record would
    // show here.
    auto again = ElData::fromElement(*TElement::fromJson(saved.toJson()), 1.0, true);
    QCOMPARE(partIdsOf(*(*again)->toTElementIfNeeded(1.0)), designed);

    QSet<qint64> all(designed.begin(), designed.end());
    // Adds up the parts while the set above drops repeats. The two numbers agree at the end only
    // if no id came twice: the table has 3 parts, so with three copies both must be 12, and the
    // column's 40 parts make 160.
    qsizetype parts = designed.size();
    for (int i = 0; i < 3; ++i) {
        const ElDataPtr copy = (*el)->copyElData(i);
        const QList<qint64> ids = partIdsOf(*copy->toTElementIfNeeded(1.0));
        // Without this, a copy that lost some of its parts would still pass the check for repeats.
        QCOMPARE(ids.size(), designed.size());
        parts += ids.size();
        all.unite(QSet<qint64>(ids.begin(), ids.end()));
    }
    QCOMPARE(all.size(), parts);
}

void TestElData::partIdsOfARead_data()
{
    QTest::addColumn<QString>("stored"); // the part ids of the set, in order; "-" for none
    QTest::addColumn<QString>("kept");   // those the read leaves as they were
    QTest::newRow("ids of their own are kept") << QStringLiteral("500 501 502 503 504") << QStringLiteral("500 501 502 503 504");
    QTest::newRow("one id for every part, as older builds wrote") << QStringLiteral("9 9 9 9 9") << QStringLiteral("9");
    // The first three ids go to the text and the last two to the table's cells, so the second 5 is
    // found only if ids are compared across elements.
    QTest::newRow("a repeat between elements") << QStringLiteral("5 6 7 8 5") << QStringLiteral("5 6 7 8");
    QTest::newRow("parts without an id") << QStringLiteral("- 6 - 8 9") << QStringLiteral("6 8 9");
}

// A set read from its file: parts that share an id, or have none, get ids of their own; the
// first holder keeps it, and the new ones are taken after every id the set holds.
void TestElData::partIdsOfARead()
{
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    const QStringList given = stored.split(QLatin1Char(' '));
    TemplateSet set = TemplateSet::create(1, QStringLiteral("Read"), 480, 320, 1, 1);
    set.templates.push_back(Template::create(1, 480, 320, 1, 1));
    TElement composed = withParts(QStringLiteral("composed"));
    TElement table = withParts(QStringLiteral("table"));
    // Three parts in the text, two in the table's cells.
    composed.contents.front().list->resize(3);
    table.combineCells.clear();
    // These pointers lead into the vectors of the two elements. The lists therefore have to be cut
    // to length first, and the ids written before the elements are copied into the set.
    std::vector<CustomData *> parts{&(*composed.contents.front().list)[0], &(*composed.contents.front().list)[1],
                                    &(*composed.contents.front().list)[2], &table.cells[0].contents.front().list->front(),
                                    &table.cells[1].contents.front().list->front()};
    for (size_t i = 0; i < parts.size(); ++i)
        parts[i]->id = given[qsizetype(i)] == QLatin1String("-") ? std::nullopt : std::optional<qint64>(given[qsizetype(i)].toLongLong());
    set.templates.front().elements = {composed, table};
    // Goes through the JSON of a whole set, because repeats between elements can be seen only
    // there.
    Result<TemplateSet> read = TemplateSet::fromJson(set.toJson());
    QVERIFY(read);
    const TElement &text = read->templates.front().elements[0];
    const TElement &cells = read->templates.front().elements[1];
    // Text first, then cells: the order in which the ids were given, so the two lists can be
    // compared position by position.
    QList<qint64> ids = partIdsOf(text) + partIdsOf(cells);
    QCOMPARE(ids.size(), qsizetype(5));
    QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), qsizetype(5));
    QStringList unchanged;
    // The highest id the set held before the read, repeats included. With 5 6 7 8 5 it is 8, so
    // the last part must get an id above 8, not merely one that is free.
    qint64 highest = 0;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (given[i] != QLatin1String("-"))
            highest = std::max(highest, given[i].toLongLong());
        // Only an id still at its own position counts as kept. A part given "-" cannot match, as
        // no number is written that way.
        if (QString::number(ids[i]) == given[i])
            unchanged << given[i];
    }
    QCOMPARE(unchanged.join(QLatin1Char(' ')), kept);
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (!unchanged.contains(QString::number(ids[i])))
            QVERIFY(ids[i] > highest);
    // Ids handed out after the read stay clear of the set's.
    QVERIFY(Ids::next() > *std::max_element(ids.begin(), ids.end()));
}

// Starts the tests without creating an application object, so tests added here cannot rely on an
// event loop or on the GUI.
QTEST_APPLESS_MAIN(TestElData)
#include "tst_eldata.moc"
