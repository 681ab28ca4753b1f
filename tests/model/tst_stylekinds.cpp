/*
 * Checks the style classes of the printed elements: how they read their stored "key:value;"
 * strings, write them back, load from and store into a TElement with scaling, and copy from one
 * another. The data-driven slots name a kind as text, and styleOf turns it into an object, so one
 * test body serves all kinds through ElStyle. The remaining slots work on the concrete classes,
 * where single fields, ids or shared cell objects matter. Screen measures and the translator are
 * shared by the whole process, so a slot that needs them sets them before it loads or asks
 * anything.
 */
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/TimeUtils.h"

#include <QtTest>

#include <functional>

namespace {

// A name that isn't listed gives a table cell style, which is how "cell" gets here. A new kind
// therefore needs its own line above the last return, or its rows would be run against the cell
// style.
std::unique_ptr<ElStyle> styleOf(const QString &kind)
{
    if (kind == QLatin1String("text")) return std::make_unique<ElTextStyle>();
    if (kind == QLatin1String("date")) return std::make_unique<ElDateStyle>();
    if (kind == QLatin1String("image")) return std::make_unique<ElImageStyle>();
    if (kind == QLatin1String("logo")) return std::make_unique<ElLogoStyle>();
    if (kind == QLatin1String("background")) return std::make_unique<ElBackgroundStyle>();
    if (kind == QLatin1String("line")) return std::make_unique<ElLineStyle>();
    if (kind == QLatin1String("shape")) return std::make_unique<ElShapeStyle>();
    if (kind == QLatin1String("barcode")) return std::make_unique<ElBarcodeStyle>();
    if (kind == QLatin1String("qr")) return std::make_unique<ElQRCodeStyle>();
    if (kind == QLatin1String("table")) return std::make_unique<ElTableStyle>();
    return std::make_unique<ElTableCellStyle>();
}

// Gives the fromTElement tests an element that differs from a new one in its style string alone,
// so what they read comes from that string or from defaults.
TElement storedWith(const QString &style)
{
    TElement e;
    e.style = style;
    return e;
}

} // namespace

class TestStyleKinds : public QObject {
    Q_OBJECT

private slots:
    void defaultStrings_data();
    void defaultStrings();
    void roundTrips_data();
    void roundTrips();
    void legacyReads_data();
    void legacyReads();
    void dateStyle();
    void pictures();
    void lineLoadAndStore();
    void shapes();
    void barcodeLoad();
    void barcodeHints();
    void qrContent_data();
    void qrContent();
    void qrKindSwitches_data();
    void qrKindSwitches();
    void tableLoad();
    void tableCopyAndUndo();
    void separatorsInNames();
};

// The strings fix the order of the keys and the form of the numbers (4.0, not 4) as well as the
// values, because they are compared character by character.
void TestStyleKinds::defaultStrings_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    QTest::newRow("image") << "image" << "versions:3.0;";
    QTest::newRow("logo") << "logo" << "effect:1;versions:3.0;";
    QTest::newRow("background") << "background" << "effect:3;versions:3.0;";
    QTest::newRow("line") << "line" << "versions:3.0;lineWidth:4.0;endPoints:0.0,0.0,0.0,0.0;";
    QTest::newRow("shape") << "shape" << "versions:3.0;lineWidth:4.0;";
    QTest::newRow("barcode") << "barcode" << "fontSize:20.0;fontId:25;lineWidth:2.0;versions:4.0;";
    QTest::newRow("qr") << "qr" << "lineWidth:4.0;versions:3.0;relevanceId:;relevanceName:;";
    QTest::newRow("table") << "table" << "lineWidth:4.0;versions:3.0;";
    // fontId:25 belongs to a cell style that was never parsed. Reading a string without fontId
    // drops the key, as the legacy cell row shows, so a default and a parsed style can differ
    // here.
    QTest::newRow("cell") << "cell"
        << "textAlign:1;versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;textDirection:0;"
           "verticalLayoutDirection:1;arcAngle:180.0;lineTextList:;fontId:25;";
}

void TestStyleKinds::defaultStrings()
{
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QCOMPARE(styleOf(kind)->toStyle(), expected);
}

// A row must be written just as toStyle writes it: same key order, same number form, and no key
// that toStyle would leave out. Strings that change on reading belong in legacyReads_data.
void TestStyleKinds::roundTrips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("style");
    QTest::newRow("image, every key") << "image" << "rotation:90;effect:2;scale:1;threshold:100;versions:3.0;";
    QTest::newRow("background with shape") << "background" << "effect:3;versions:3.0;shapeType:2;";
    QTest::newRow("dashed line") << "line" << "rotation:180;lineType:2;versions:3.0;lineWidth:6.0;endPoints:0.0,16.0,160.0,16.0;";
    // The points are part of the string because the shape is 5. They are written as pairs in
    // brackets with a blank after each comma, and that spacing is compared too.
    QTest::newRow("filled polygon") << "shape"
        << "lineType:1;versions:3.0;lineWidth:2.0;isFill:true;shape:5;points:[[0.5, 0.0], [1.0, 1.0], [0.0, 1.0]];";
    // This type is written under both barcodeType and codeType with the same number, while the
    // ISBN row below has barcodeType alone.
    QTest::newRow("EAN-13 with every option") << "barcode"
        << "rotation:270;barcodeType:16;codeType:16;textPosition:1;fontSize:24.0;fontId:3;fontFamily:Mono;"
           "lineWidth:3.0;textPadding:4.0;textTopPadding:5.0;borderWidth:2.0;itfType:1;textAlign:2;bold:true;"
           "italic:true;characterNum:2;drawSpacers:1;operateType:1;versions:4.0;excelIndex:1;sheetIndex:0;";
    QTest::newRow("EAN-13 bound by sheet name and column title") << "barcode"
        << "fontSize:20.0;lineWidth:2.0;versions:4.0;excelIndex:1;sheetIndex:0;sheetName:Stock 2024;excelTitle:EAN;";
    QTest::newRow("Code 128 bound without titles, its first row left out, the sheet's width kept") << "barcode"
        << "fontSize:20.0;lineWidth:2.0;versions:4.0;excelIndex:2;sheetIndex:1;sheetName:Stock;excelTitle:Code;"
           "excelTitleRow:false;excelFirstRow:1;sheetColumns:5;";
    QTest::newRow("ISBN only under the newer key") << "barcode" << "barcodeType:24;fontSize:20.0;lineWidth:2.0;versions:4.0;";
    QTest::newRow("PDF417 with every option") << "qr"
        << "rotation:90;qrType:1;qrCodeType:1;lineWidth:2.0;qrTypeNumber:1;qrErrorCorrectLevel:3;moduleHeight:6.0;"
           "securityLevel:5;versions:3.0;relevanceId:12;relevanceName:A;templateCurrent:false;operateType:1;"
           "pdfCols:4;excelIndex:2;sheetIndex:1;";
    // The title itself holds a colon, so only the first colon of an entry may part the key from
    // the value; otherwise the title would be cut to "Shop".
    QTest::newRow("QR code bound by sheet name and column title") << "qr"
        << "lineWidth:4.0;versions:3.0;relevanceId:;relevanceName:;excelIndex:3;sheetIndex:2;sheetName:Links;"
           "excelTitle:Shop: page;";
    // A plain ";" would end the entry, so the title carries %3B in its place, and writing has to
    // give the same three characters back.
    QTest::newRow("text bound to a title holding the value separator") << "text"
        << "versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;textDirection:0;verticalLayoutDirection:1;"
           "arcAngle:180.0;lineTextList:;excelIndex:0;sheetIndex:0;sheetName:Goods;excelTitle:Price %3B net;";
    QTest::newRow("Aztec under the newer key only") << "qr" << "qrCodeType:3;lineWidth:4.0;versions:3.0;relevanceId:;relevanceName:;";
    QTest::newRow("table 3 by 2") << "table" << "rowCount:3;rotation:90;colCount:2;lineWidth:4.0;versions:3.0;";
    // With the value 0, textAlign comes after fontId, while the default cell string has
    // textAlign:1 at the very front. The place of the key depends on the value, so changing one
    // means moving the other.
    QTest::newRow("merged cell, left aligned") << "cell"
        << "versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;textDirection:0;verticalLayoutDirection:1;"
           "arcAngle:180.0;lineTextList:;fontId:25;textAlign:0;row:1;col:2;minRow:1;maxRow:2;minCol:2;maxCol:3;";
}

// The string is read into a new style, so a key that parseStyle misses comes out missing or with
// its default value, and the comparison fails.
void TestStyleKinds::roundTrips()
{
    QFETCH(QString, kind);
    QFETCH(QString, style);
    auto s = styleOf(kind);
    s->parseStyle(style);
    QCOMPARE(s->toStyle(), style);
}

// These strings are not kept as they are: the third column is what toStyle gives after reading
// them, with older keys moved to newer ones, limits applied and unusable values replaced by
// defaults.
void TestStyleKinds::legacyReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("rewritten");
    // The version decides what the keys mean: at 1.0, shapeType:4 and fill:1 become shape:4 and
    // isFill:true, while the next row has the same two keys at 3.0 and they leave no trace.
    QTest::newRow("shape from before 2.0") << "shape" << "versions:1.0;shapeType:4;fill:1;"
                                           << "versions:3.0;lineWidth:4.0;isFill:true;shape:4;";
    QTest::newRow("old shape keys ignored at 3.0") << "shape" << "versions:3.0;shapeType:4;fill:1;"
                                                   << "versions:3.0;lineWidth:4.0;";
    // Three numbers don't make two points, so none of them is used and all four values stay 0.0,
    // instead of 1, 2, 3 and a made-up fourth.
    QTest::newRow("end points need four values") << "line" << "endPoints:1,2,3;versions:3.0;"
                                                 << "versions:3.0;lineWidth:4.0;endPoints:0.0,0.0,0.0,0.0;";
    // barcodeType 13 wins although codeType 12 comes first in the string, and writing then brings
    // both keys to 13. With codeType alone, as in the next row, its value fills both.
    QTest::newRow("barcode: both keys, the newer wins") << "barcode" << "codeType:12;barcodeType:13;versions:4.0;"
        << "barcodeType:13;codeType:13;fontSize:20.0;lineWidth:2.0;versions:4.0;";
    QTest::newRow("barcode: older key alone") << "barcode" << "codeType:12;versions:4.0;"
        << "barcodeType:12;codeType:12;fontSize:20.0;lineWidth:2.0;versions:4.0;";
    QTest::newRow("barcode: fontType before versions") << "barcode" << "fontType:1;"
        << "textPosition:1;fontSize:20.0;lineWidth:2.0;versions:4.0;";
    // drawIsbn isn't written again; its meaning moves into textPosition:3.
    QTest::newRow("ISBN caption flag") << "barcode" << "barcodeType:24;drawIsbn:true;versions:4.0;"
        << "barcodeType:24;textPosition:3;fontSize:20.0;lineWidth:2.0;versions:4.0;";
    // The older qrType is dropped from the output here, whereas the kind 1 of the next row is
    // written under both keys.
    QTest::newRow("2D: newer key wins") << "qr" << "qrType:2;qrCodeType:3;versions:3.0;"
        << "qrCodeType:3;lineWidth:4.0;versions:3.0;relevanceId:;relevanceName:;";
    QTest::newRow("2D: codeType before versions") << "qr" << "codeType:1;"
        << "qrType:1;qrCodeType:1;lineWidth:4.0;versions:3.0;relevanceId:;relevanceName:;";
    QTest::newRow("logo always effect 1") << "logo" << "effect:0;versions:3.0;" << "effect:1;versions:3.0;";
    QTest::newRow("background always effect 3") << "background" << "effect:7;" << "effect:3;versions:3.0;";
    QTest::newRow("table line width at least 2") << "table" << "lineWidth:1.5;versions:3.0;" << "lineWidth:2.0;versions:3.0;";
    QTest::newRow("cell: legacy align ignored") << "cell" << "align:2;"
        << "textAlign:1;versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;textDirection:0;"
           "verticalLayoutDirection:1;arcAngle:180.0;lineTextList:;";
    // One unreadable number spoils the whole shape: neither the points nor shape:5 is written, and
    // what remains is the default shape string.
    QTest::newRow("malformed polygon points read as a rectangle") << "shape" << "versions:3.0;shape:5;points:[[0.5, x]];"
        << "versions:3.0;lineWidth:4.0;";
}

void TestStyleKinds::legacyReads()
{
    QFETCH(QString, kind);
    QFETCH(QString, style);
    QFETCH(QString, rewritten);
    auto s = styleOf(kind);
    s->parseStyle(style);
    QCOMPARE(s->toStyle(), rewritten);
}

void TestStyleKinds::dateStyle()
{
    ElDateStyle d;
    QVERIFY(d.toStyle().contains(QStringLiteral("timeFormat:2;")));
    // Built in local time and then turned into milliseconds, so the expected texts hold in
    // whatever time zone the test runs.
    const QDateTime moment(QDate(2021, 3, 4), QTime(5, 6, 7));
    const qint64 ms = moment.toMSecsSinceEpoch();
    QCOMPARE(d.getDisplayTime(ms), QStringLiteral("2021-03-04 05:06:07"));
    d.dateFormat = QStringLiteral("dd/MM");
    // "无" means "none" and switches off its half of the display. No blank may be left where the
    // time was, and with both halves off the text is empty.
    d.timePattern = QStringLiteral("无");
    QCOMPARE(d.getDisplayTime(ms), QStringLiteral("04/03"));
    d.dateFormat = QStringLiteral("无");
    QCOMPARE(d.getDisplayTime(ms), QString());
    // Never throws on a moment beyond the dates.
    QCOMPARE(d.getDisplayTime(std::numeric_limits<qint64>::max()), QString());

    ElDateStyle r;
    // The date pattern with dots isn't taken over and comes back as yyyy-MM-dd, while timeFormat 7
    // picks its own time pattern. The negative index further down ends at 0 and must not reach a
    // lookup.
    r.parseStyle(QStringLiteral("dateFormat:yyyy.MM.dd;timeFormat:7;versions:5.0;"));
    QCOMPARE(r.dateFormat, QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(r.timePattern, QStringLiteral("HH时mm分ss秒"));
    r.parseStyle(QStringLiteral("timeFormat:-1;versions:5.0;"));
    QCOMPARE(r.timeFormat, 0);

    // A fixed moment survives writing and reading; a clock moment follows the clock.
    ElDateStyle fixed;
    fixed.timeType = 1;
    fixed.time = ms;
    ElDateStyle back;
    back.parseStyle(fixed.toStyle());
    QCOMPARE(back.time, ms);
    ElDateStyle clock;
    clock.time = ms;
    // Taken before the parse to serve as a lower bound. back still holds the 2021 moment at this
    // point, so the check passes only if parsing replaced it with the current time.
    const qint64 before = TimeUtils::currentTimeMillis();
    back.parseStyle(clock.toStyle());
    QVERIFY(back.time >= before);

    ElDateStyle copy;
    copy.copyStyle(fixed);
    QCOMPARE(copy.time, ms);
    QCOMPARE(copy.timeType, 1);
}

void TestStyleKinds::pictures()
{
    ElImageStyle image;
    QVERIFY(image.isUniformScale());
    // scale:1 turns uniform scaling off. The threshold 127 is left out when writing, whereas the
    // 100 of the round trip row is written, so a missing key has to read as the default.
    image.parseStyle(QStringLiteral("scale:1;threshold:127;"));
    QVERIFY(!image.isUniformScale());
    QVERIFY(!image.toStyle().contains(QStringLiteral("threshold")));

    ElBackgroundStyle bg;
    // Reading no style at all must still leave a usable background with its effect 3. The copies
    // below then show that a plain image takes over the effect of the background (3) or the logo
    // (1).
    bg.parseStyle(std::nullopt);
    QCOMPARE(bg.effect, 3);
    ElImageStyle fromBg;
    fromBg.copyStyle(bg);
    QCOMPARE(fromBg.effect, 3);
    ElImageStyle fromLogo;
    fromLogo.copyStyle(ElLogoStyle());
    QCOMPARE(fromLogo.effect, 1);
}

void TestStyleKinds::lineLoadAndStore()
{
    ElLineStyle line;
    line.y1 = 2;
    line.x2 = 100;
    line.y2 = 2;
    TElement e;
    // x1 was never set and is stored as 0.0; with the ratio 1 the other coordinates go into the
    // string unchanged.
    line.toTElement(e, 1);
    QCOMPARE(*e.style, QStringLiteral("versions:3.0;lineWidth:4.0;endPoints:0.0,2.0,100.0,2.0;"));

    // Stored dots and back to the canvas.
    ElLineStyle canvas;
    canvas.x1 = 5;
    canvas.y1 = 7;
    canvas.x2 = 20;
    canvas.y2 = 7;
    TElement stored;
    // Storing and reading with the same ratio 2 have to cancel out, so the line is back at 5 and
    // 20 on the canvas. Using a different ratio for one of the two would stretch it.
    canvas.toTElement(stored, 2);
    ElLineStyle reread;
    reread.fromTElement(stored, 2);
    QCOMPARE(reread.x1, 5.0);
    QCOMPARE(reread.x2, 20.0);

    // Widths from before 2.0 were display pixels; at least 1 dot.
    ScreenUtils::Scope keep;
    // The string below has no versions key and so counts as older than 2.0. Its width is converted
    // with these screen measures, which must be set before the load.
    ScreenUtils::init1MM(8, 1);
    ElLineStyle old;
    old.fromTElement(storedWith(QStringLiteral("lineWidth:0.5;")), 1);
    QCOMPARE(old.lineWidth, 1.0);
    ElLineStyle edit;
    // 3.0 x 1.5 = 4.5, which the last argument has rounded to the whole dot 5.
    edit.fromTElement(storedWith(QStringLiteral("lineWidth:3.0;versions:3.0;")), 1, 0, 1.5, true);
    QCOMPARE(edit.lineWidth, 5.0);
}

void TestStyleKinds::shapes()
{
    ElShapeStyle triangle;
    // Shape 4 keeps its points out of the string even though they are set; the polygon below,
    // shape 5, is the one that needs them to be read back.
    triangle.shape = 4;
    triangle.points = QList<QPointF>{{0.5, 0}, {1, 1}, {0, 1}};
    QVERIFY(!triangle.toStyle().contains(QStringLiteral("points")));

    ElShapeStyle polygon;
    polygon.parseStyle(QStringLiteral("versions:3.0;shape:5;points:[[0.25, 0.0], [1.0, 0.5], [0.0, 1.0]];"));
    QCOMPARE(polygon.points->size(), 3);
    QCOMPARE(polygon.points->at(1), QPointF(1.0, 0.5));

    // Copying across kinds takes what both have, here the line width 9, and leaves the shape at
    // its default 0.
    ElShapeStyle fromLine;
    ElLineStyle line;
    line.lineWidth = 9;
    fromLine.copyStyle(line);
    QCOMPARE(fromLine.lineWidth, 9.0);
    QCOMPARE(fromLine.shape, 0);

    ElShapeStyle copy;
    copy.copyStyle(polygon);
    QCOMPARE(copy.shape, 5);
    QCOMPARE(*copy.points, *polygon.points);
}

void TestStyleKinds::barcodeLoad()
{
    // Version 3.0 paddings moved by 2 dots, within their limits.
    ElBarcodeStyle b;
    // 1.0 - 2 = -1 is held at 0, and 99.0 + 2 = 101 is held at 100. The two paddings move in
    // opposite directions, so both limits are met in one load.
    b.fromTElement(storedWith(QStringLiteral("textPadding:1.0;textTopPadding:99.0;versions:3.0;")), 1);
    QCOMPARE(b.textPadding, 0.0);
    QCOMPARE(b.textTopPadding, 100.0);

    // Editor rounding: whole-dot codes round the module, stretching ones don't.
    ElBarcodeStyle stretch;
    // The font size is rounded in either mode: 13.0 x 1.5 = 19.5 becomes 20. The module width 1.3
    // x 1.5 = 1.95 stays as it is here and becomes 2 with operateType:1 below.
    stretch.fromTElement(storedWith(QStringLiteral("lineWidth:1.3;fontSize:13.0;versions:4.0;")), 1, 0, 1.5, true);
    QCOMPARE(stretch.fontSize, 20.0);
    QCOMPARE(stretch.lineWidth, 1.3 * 1.5);
    ElBarcodeStyle whole;
    whole.fromTElement(storedWith(QStringLiteral("lineWidth:1.3;operateType:1;versions:4.0;")), 1, 0, 1.5, true);
    QCOMPARE(whole.lineWidth, 2.0);

    ElBarcodeStyle out;
    // The same object reads both strings, so the answer has to follow the version read last and
    // not stick after the first.
    out.parseStyle(QStringLiteral("versions:4.1;"));
    QVERIFY(out.styleIsOutdate());
    out.parseStyle(QStringLiteral("versions:4.0;"));
    QVERIFY(!out.styleIsOutdate());

    QCOMPARE(ElBarcodeStyle::barcodeTypes().size(), 25);
    QCOMPARE(ElBarcodeStyle::barcodeTypes().at(4).codeName, QStringLiteral("EAN_2"));
    QCOMPARE(ElBarcodeStyle::barcodeTypes().at(0).toJsonText(),
             QStringLiteral(R"({"codeType":10,"codeName":"Code_128","codeImage":"ico_code_128.png"})"));
    QCOMPARE(ElQRCodeStyle::barCodeTypes().size(), 5);
}

void TestStyleKinds::barcodeHints()
{
    // Other keys come back unchanged, so the checks below can tell by the text which key was asked
    // for.
    I18n::setTranslator([](const QString &key) {
        return key == QLatin1String("codabarTypeHint") ? QStringLiteral("0-9 - 4 : / . + and 4 more") : key;
    });
    ElBarcodeStyle b;
    b.codeType = 11;
    // Just the first 4 of the translated text becomes "$"; the 4 in "and 4 more" has to stay.
    QCOMPARE(b.getBarTypeHintMsg(), QStringLiteral("0-9 - $ : / . + and 4 more"));
    b.codeType = 22;
    QCOMPARE(b.getBarTypeHintMsg(), QStringLiteral("otherCodeTypeHint"));
    b.codeType = 40;
    QCOMPARE(b.getBarTypeHintMsg(), QStringLiteral("未知类型"));
    // The translator outlives this slot, so it is taken out again before other slots ask for
    // texts.
    I18n::setTranslator(nullptr);
}

// The joining character depends on how the content ends: "?" when there is no query, "&" after an
// existing key, nothing after a bare "?". White space behind the "?" is ignored for that choice
// but kept in the result.
void TestStyleKinds::qrContent_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no query") << "x" << "x?KL-tid=12_A&KL-pid=3";
    QTest::newRow("query with a key") << "x?a=1" << "x?a=1&KL-tid=12_A&KL-pid=3";
    QTest::newRow("ends with ?") << "x?" << "x?KL-tid=12_A&KL-pid=3";
    QTest::newRow("?, then white space") << "x? " << "x? KL-tid=12_A&KL-pid=3";
}

void TestStyleKinds::qrContent()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    ElQRCodeStyle q;
    q.qrType = ElQRCodeStyle::kTemplateQR;
    q.relevanceId = QStringLiteral("12");
    q.relevanceName = QStringLiteral("A");
    QCOMPARE(q.getContent(content, 3), expected);
    // For a kind other than the template code the content must come back untouched, without the
    // two added keys.
    q.qrType = 0;
    QCOMPARE(q.getContent(content, 3), content);

    // The kind 1 is free to stretch until whole-dot modules (operateType 1) tie its width and
    // height together.
    ElQRCodeStyle pdf;
    pdf.qrType = 1;
    QVERIFY(!pdf.isUniformScale());
    pdf.operateType = 1;
    QVERIFY(pdf.isUniformScale());
}

// Steps from QR with 4 x 8 dot modules in the fitted mode: kN switches to kind N, wN and hN
// set the module width and height, p1 turns whole-dot modules on.
void TestStyleKinds::qrKindSwitches_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<double>("lineWidth");
    QTest::addColumn<double>("moduleHeight");
    QTest::addColumn<bool>("givenBack"); // what the last switch answers
    QTest::newRow("back to QR") << "k1 w2 h6 k0" << 4.0 << 8.0 << true;
    // Leaving QR keeps 4 x 8 and leaving kind 1 keeps 2 x 6. The w3 belongs to kind 2, so k0 gives
    // 4 x 8 back and the last k1 gives 2 x 6, not 3 x 6.
    QTest::newRow("back to PDF417 after Data Matrix") << "k1 w2 h6 k2 w3 k0 k1" << 2.0 << 6.0 << true;
    QTest::newRow("a kind not had keeps the modules") << "k1 w2 h6 k2" << 2.0 << 6.0 << false;
    QTest::newRow("the kind already set") << "w2 k0" << 2.0 << 8.0 << false;
    // QR left its 4 x 8 in the fitted mode. After p1 those sizes no longer fit the mode, so k0
    // keeps the current 2 x 8 and answers false.
    QTest::newRow("the mode changed since") << "k1 w2 p1 k0" << 2.0 << 8.0 << false;
}

void TestStyleKinds::qrKindSwitches()
{
    QFETCH(QString, steps);
    QFETCH(double, lineWidth);
    QFETCH(double, moduleHeight);
    QFETCH(bool, givenBack);
    ElQRCodeStyle q;
    bool answer = false;
    // A step is one letter and a number, so "w2" gives 'w' and 2. answer is overwritten at each k
    // step, which leaves the result of the last switch for the check.
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const int value = step.mid(1).toInt();
        switch (step.at(0).toLatin1()) {
        case 'k': answer = q.switchKind(value); QCOMPARE(q.qrType, value); break;
        case 'w': q.lineWidth = value; break;
        case 'h': q.moduleHeight = value; break;
        default: q.operateType = value; break;
        }
    }
    QCOMPARE(q.lineWidth, lineWidth);
    QCOMPARE(q.moduleHeight, moduleHeight);
    QCOMPARE(answer, givenBack);
    // Undo and paste copy the style's fields, not what the code had before.
    ElQRCodeStyle copied;
    copied.copyStyle(q);
    QVERIFY(copied.modulesLeft.empty());
}

void TestStyleKinds::tableLoad()
{
    ScreenUtils::Scope keep;
    ScreenUtils::init1MM(4, 1); // display2PrintRatio 2, widget ratio 0.5

    TElement table;
    table.type = int(ElementType::table);
    table.style = QStringLiteral("lineWidth:1.5;");
    // Sizes load as whole dots, so 39.6 becomes 40, and a column without a number becomes 0 rather
    // than being skipped, which keeps the list in step with the columns.
    table.rowHeights = {CellNum{39.6}};
    table.colWidths = {CellNum{80.0}, CellNum{std::nullopt}};
    TElement merged;
    merged.type = int(ElementType::tableCell);
    merged.id = 7;
    merged.style = QStringLiteral("isCombined:true;");
    TElement cellA = merged;
    cellA.id = 1;
    // Ties the cell to the merged cell with the id 7. Loading gives the merged cell a new id, so
    // this link has to be rewritten with it, or the cell would point to a merged cell that no
    // longer exists.
    cellA.combineId = 7;
    cellA.style = QStringLiteral("versions:5.0;isAntiWhite:true;");
    cellA.contents = {Content::fromText(QStringLiteral("a"))};
    TElement cellB = cellA;
    cellB.id = 2;
    table.cells = {cellA, cellB};
    table.combineCells = {merged};

    ElTableStyle s;
    s.fromTElement(table, 2);
    QCOMPARE(s.lineWidth, 2.0);
    QCOMPARE(s.rowHeights, QList<double>{40.0});
    QCOMPARE(s.colWidths, (QList<double>{80.0, 0.0}));
    QCOMPARE(int(s.cells.size()), 2);
    const qint64 newId = s.mergedCells.at(0)->id;
    QVERIFY(newId != 7);
    for (const auto &cell : s.cells)
        QCOMPARE(cell->styleAs<ElTableCellStyle>()->combineId, newId);
    QVERIFY(!s.cells[0]->styleAs<ElTableCellStyle>()->isAntiWhite);
    QVERIFY(s.mergedCells[0]->styleAs<ElTableCellStyle>()->combined);
    // A merged cell without contents gets one typed space.
    QCOMPARE(s.mergedCells[0]->content.current->getDisplayContent(), QStringLiteral(" "));

    ElTableStyle scaled;
    // The same table with the factor 1.25: the row of 40 becomes 50.
    scaled.fromTElement(table, 2, 0, 1.25);
    QCOMPARE(scaled.rowHeights, QList<double>{50.0});

    // Storing writes the sizes and cells back.
    TElement out;
    // The new id is what gets stored, in the cells' links too, so the stored table stays
    // consistent although the old 7 is gone.
    s.toTElement(out, 2);
    QCOMPARE(int(out.cells.size()), 2);
    QCOMPARE(int(out.combineCells.size()), 1);
    QCOMPARE(out.cells[0].combineId, newId);
    QCOMPARE(*out.rowHeights[0].num, 40.0);
}

void TestStyleKinds::tableCopyAndUndo()
{
    ElTableStyle t;
    t.rowCount = 3;
    t.colCount = 2;
    // Three rows of two cells: i / 2 gives the rows 0, 0, 1, 1, 2, 2, which is why the copy's cell
    // 5 is checked for row 2.
    for (int i = 0; i < 6; ++i) {
        auto cell = std::make_shared<ElData>(100 + i, ElementType::tableCell);
        cell->styleAs<ElTableCellStyle>()->row = i / 2;
        t.cells.push_back(cell);
    }
    t.mergedCells.push_back(std::make_shared<ElData>(200, ElementType::tableCell));
    const qint64 before = TimeUtils::currentTimeMillis();
    ElTableStyle copy;
    copy.copyStyle(t);
    QCOMPARE(int(copy.cells.size()), 6);
    QCOMPARE(copy.cells[5]->styleAs<ElTableCellStyle>()->row, 2);
    // Offsets 1 to 6 for the cells and 7 for the merged cell keep the new ids apart (each
    // copy reads the clock again, so an id may be later, never earlier or equal).
    for (int i = 0; i < 6; ++i) {
        QVERIFY(copy.cells[size_t(i)]->id >= before + i + 1);
        if (i > 0)
            QVERIFY(copy.cells[size_t(i)]->id > copy.cells[size_t(i) - 1]->id);
    }
    QVERIFY(copy.mergedCells[0]->id >= before + 7);
    QVERIFY(copy.mergedCells[0]->id > copy.cells[5]->id);
    QVERIFY(copy.cells[0] != t.cells[0]);

    ElTableStyle saved;
    // Unlike copyStyle, this shares the cell objects and keeps their styles separately in
    // savedCellStyles. The change to 99 below therefore reaches the saved table's cells too, and
    // only the separate styles can bring 20 back.
    saved.copyTempStyle(t);
    QCOMPARE(saved.cells[0], t.cells[0]); // the same objects
    t.cells[0]->styleAs<ElTableCellStyle>()->fontSize = 99;
    t.rowCount = 9;
    t.restoreTempStyle(saved);
    QCOMPARE(t.rowCount, 3);
    QCOMPARE(t.cells[0]->styleAs<ElTableCellStyle>()->fontSize, 20.0);

    // Saved styles that don't match the cells leave the cell styles alone.
    saved.savedCellStyles.pop_back();
    t.cells[0]->styleAs<ElTableCellStyle>()->fontSize = 99;
    t.restoreTempStyle(saved);
    QCOMPARE(t.cells[0]->styleAs<ElTableCellStyle>()->fontSize, 99.0);
}

void TestStyleKinds::separatorsInNames()
{
    // A ";" inside a free text must not cut the style string.
    ElTextStyle text;
    // Holds both separators and ends in a word that looks like a setting. Cut at the ";", the name
    // would read back as "Weird".
    text.fontFamily = QStringLiteral("Weird;Font:Bold");
    text.bold = true;
    ElTextStyle back;
    back.parseStyle(text.toStyle());
    QCOMPARE(back.fontFamily, text.fontFamily);
    QCOMPARE(back.fontSize, 20.0);

    ElQRCodeStyle qr;
    qr.relevanceName = QStringLiteral("Shelf; aisle 4");
    // pdfCols is written after relevanceName, so reading 3 back shows that the ";" in the name
    // didn't disturb the keys behind it. operateType does the same for the barcode's font name
    // below.
    qr.pdfCols = 3;
    ElQRCodeStyle qrBack;
    qrBack.parseStyle(qr.toStyle());
    QCOMPARE(qrBack.relevanceName, qr.relevanceName);
    QCOMPARE(qrBack.pdfCols, 3);

    ElBarcodeStyle bar;
    bar.fontFamily = QStringLiteral("A;B");
    bar.operateType = 1;
    ElBarcodeStyle barBack;
    barBack.parseStyle(bar.toStyle());
    QCOMPARE(barBack.fontFamily, bar.fontFamily);
    QCOMPARE(barBack.operateType, 1);
}

// Runs the slots without creating an application object. The moc file has to be included after the
// class, because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_APPLESS_MAIN(TestStyleKinds)
#include "tst_stylekinds.moc"
