#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/StringUtils.h"
#include "model/TElement.h"

#include <QtTest>

#include <limits>

class TestStyles : public QObject {
    Q_OBJECT

private slots:
    void writesMaps();
    void reals_data();
    void reals();
    void readsPieces_data();
    void readsPieces();
    void textDefaultString();
    void textKeys_data();
    void textKeys();
    void legacyText();
    void loadConversions_data();
    void loadConversions();
    void lineBreaksDropped_data();
    void lineBreaksDropped();
    void outdated_data();
    void outdated();
    void freeTextsRoundTrip_data();
    void freeTextsRoundTrip();
    void freeTextsOfEveryWriter_data();
    void freeTextsOfEveryWriter();
    void copyAndEquality();
};

void TestStyles::writesMaps()
{
    StyleMap m;
    m.set(QStringLiteral("rotation"), 90);
    m.set(QStringLiteral("bold"), true);
    m.set(QStringLiteral("versions"), QStringLiteral("5.0"));
    m.set(QStringLiteral("fontSize"), 20.0);
    QCOMPARE(ElStyle::convertJson2StyleString(m),
             QStringLiteral("rotation:90;bold:true;versions:5.0;fontSize:20.0;"));
    QCOMPARE(ElStyle::convertJson2StyleString(StyleMap()), QString());
}

void TestStyles::reals_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 20.0 << "20.0";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("half") << 2.5 << "2.5";
    QTest::newRow("negative") << -12.75 << "-12.75";
    QTest::newRow("shortest of a third") << 1.0 / 3 << "0.3333333333333333";
    QTest::newRow("points per mm") << 72 / 25.4 << "2.834645669291339";
    QTest::newRow("small but plain") << 0.000001 << "0.000001";
    QTest::newRow("below 1e-6") << 1e-7 << "1e-7";
    QTest::newRow("small with digits") << 1.5e-7 << "1.5e-7";
    QTest::newRow("large but plain") << 1e20 << "100000000000000000000.0";
    QTest::newRow("1e21") << 1e21 << "1e+21";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "Infinity";
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-Infinity";
}

void TestStyles::reals()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatStyleReal(value), text);
    // What is written reads back as the same number.
    if (!std::isnan(value)) {
        const auto back = StringUtils::parseReal(text);
        QVERIFY(back.has_value());
        QVERIFY(*back == value);
    }
}

void TestStyles::readsPieces_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("drops empty values, keeps first position")
        << "a:1;b;c:;:d;e:x:y;a:2" << QStringList{"a", "", "e"} << QStringList{"2", "d", "x:y"};
    QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    QTest::newRow("only a separator") << ";" << QStringList{} << QStringList{};
    QTest::newRow("no trimming, case kept") << " A : b ;a:c" << QStringList{" A ", "a"} << QStringList{" b ", "c"};
}

void TestStyles::readsPieces()
{
    QFETCH(QString, style);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    const StyleMap m = ElStyle::convertStyle2Json(style);
    QCOMPARE(m.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        QCOMPARE(m.entries()[i].first, keys[i]);
        QCOMPARE(m.entries()[i].second, values[i]);
    }
}

void TestStyles::textDefaultString()
{
    const ElTextStyle s;
    QCOMPARE(s.toStyle(), QStringLiteral("versions:5.0;lineSpacing:0.0;letterSpacing:0.0;fontSize:20.0;"
                                         "textDirection:0;verticalLayoutDirection:1;arcAngle:180.0;lineTextList:;fontId:25;"));
    QCOMPARE(s.getFontFamily(), QStringLiteral("Font#25"));

    ElTextStyle noFont;
    noFont.parseStyle(QStringLiteral("fontId:0;versions:5.0;"));
    QCOMPARE(noFont.getFontFamily(), QStringLiteral("siyuan"));
    QVERIFY(!noFont.toStyle().contains(QStringLiteral("fontId")));
    QVERIFY(!noFont.toStyle().contains(QStringLiteral("fontFamily")));

    // Every key set survives a write and a read.
    ElTextStyle full;
    full.rotation = 270;
    full.textAlign = 2;
    full.bold = full.italic = full.underline = full.isLineThrough = full.isAntiWhite = true;
    full.lineSpacing = 1.5;
    full.letterSpacing = 0.25;
    full.fontSize = 33.5;
    full.textDirection = 3;
    full.verticalLayoutDirection = 0;
    full.arcAngle = 90;
    full.lineTextList = {3, 4, 2};
    full.fontId = 7;
    full.fontFamily = QStringLiteral("DejaVu Sans");
    full.excelIndex = 2;
    full.sheetIndex = 0;
    const QString written = full.toStyle();
    QCOMPARE(written, QStringLiteral("rotation:270;textAlign:2;bold:true;italic:true;underline:true;"
                                     "isLineThrough:true;isAntiWhite:true;versions:5.0;lineSpacing:1.5;"
                                     "letterSpacing:0.25;fontSize:33.5;textDirection:3;verticalLayoutDirection:0;"
                                     "arcAngle:90.0;lineTextList:3-4-2;fontId:7;fontFamily:DejaVu Sans;"
                                     "excelIndex:2;sheetIndex:0;"));
    ElTextStyle back;
    back.parseStyle(written);
    QCOMPARE(back.toStyle(), written);
    QVERIFY(back.isVertical());
}

void TestStyles::textKeys_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<int>("fontId");
    QTest::newRow("rotation truncated") << "rotation:270.9;versions:5.0;" << 270 << QList<int>{} << 0;
    QTest::newRow("line counts") << "lineTextList:3-4-2;versions:5.0;" << 0 << QList<int>{3, 4, 2} << 0;
    QTest::newRow("bad count clears the list") << "lineTextList:3-x-2;versions:5.0;" << 0 << QList<int>{} << 0;
    QTest::newRow("negative count clears the list") << "lineTextList:3--2;versions:5.0;" << 0 << QList<int>{} << 0;
    QTest::newRow("unreadable rotation") << "rotation:abc;fontId:0x1A;versions:5.0;" << 0 << QList<int>{} << 26;
}

void TestStyles::textKeys()
{
    QFETCH(QString, style);
    QFETCH(int, rotation);
    QFETCH(QList<int>, lines);
    QFETCH(int, fontId);
    ElTextStyle s;
    s.parseStyle(style);
    QCOMPARE(s.rotation, rotation);
    QCOMPARE(s.lineTextList, lines);
    QCOMPARE(s.fontId, std::optional<int>(fontId));
    QCOMPARE(s.isVertical(), (rotation / 90) % 2 == 1);
}

void TestStyles::legacyText()
{
    ElTextStyle s;
    s.parseStyle(QStringLiteral("italy:1;bold:1;align:2;lineSpacing:10.0;letterSpacing:0.5"));
    QVERIFY(s.italic);
    QVERIFY(s.bold);
    QVERIFY(!s.underline);
    QCOMPARE(s.textAlign, 2);
    QCOMPARE(s.lineSpacing, 1.0);
    QCOMPARE(s.letterSpacing, 5.0);
    QCOMPARE(s.versions, QString());

    // Present excelIndex replaces the value; missing leaves it; unreadable makes it absent.
    ElTextStyle bound;
    bound.excelIndex = 4;
    bound.parseStyle(QStringLiteral("versions:5.0;"));
    QCOMPARE(bound.excelIndex, std::optional<int>(4));
    bound.parseStyle(QStringLiteral("versions:5.0;excelIndex:x;"));
    QVERIFY(!bound.excelIndex.has_value());

    // An absent string changes nothing.
    ElTextStyle kept;
    kept.fontSize = 50;
    kept.parseStyle(std::nullopt);
    QCOMPARE(kept.fontSize, 50.0);
}

void TestStyles::loadConversions_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("dpiRatio");
    QTest::addColumn<bool>("isEditPage");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("fontSize");
    // widgetPixelRatio is 0.5 in these rows (display2PrintRatio 2).
    QTest::newRow("old pixels, ratio 1") << "fontSize:12" << 1.0 << false << 2.0 << 12.0;
    QTest::newRow("old pixels, ratio 2") << "fontSize:12" << 2.0 << false << 1.0 << 48.0;
    QTest::newRow("version 1.5 still pixels") << "fontSize:12;versions:1.5;" << 1.0 << false << 2.0 << 12.0;
    QTest::newRow("version 5 scaled") << "fontSize:13.0;versions:5.0;" << 1.5 << false << 2.0 << 19.5;
    QTest::newRow("version 5 scaled on edit page") << "fontSize:13.0;versions:5.0;" << 1.5 << true << 2.0 << 20.0;
}

void TestStyles::loadConversions()
{
    QFETCH(QString, style);
    QFETCH(double, dpiRatio);
    QFETCH(bool, isEditPage);
    QFETCH(double, k);
    QFETCH(double, fontSize);
    ScreenUtils::Scope keep;
    ScreenUtils::init1MM(4.0, 1); // mm1 4, 8 dots per mm: display2PrintRatio 2, widget ratio 0.5
    TElement e;
    e.style = style;
    ElTextStyle s;
    s.fromTElement(e, k, 0, dpiRatio, isEditPage);
    QCOMPARE(s.fontSize, fontSize);
}

void TestStyles::lineBreaksDropped_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("kept");
    QTest::newRow("4.0 centred loses breaks") << "versions:4.0;textAlign:1;lineTextList:3-4;" << false;
    QTest::newRow("5.0 centred keeps breaks") << "versions:5.0;textAlign:1;lineTextList:3-4;" << true;
    QTest::newRow("4.0 left keeps breaks") << "versions:4.0;lineTextList:3-4;" << true;
    QTest::newRow("4.0 vertical keeps breaks") << "versions:4.0;textAlign:1;textDirection:2;lineTextList:3-4;" << true;
}

void TestStyles::lineBreaksDropped()
{
    QFETCH(QString, style);
    QFETCH(bool, kept);
    TElement e;
    e.style = style;
    ElTextStyle s;
    s.fromTElement(e, TemplateUtils::display2PrintRatio());
    QCOMPARE(s.lineTextList.isEmpty(), !kept);
}

void TestStyles::outdated_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("outdated");
    QTest::newRow("6.0") << "versions:6.0;" << true;
    QTest::newRow("5.0") << "versions:5.0;" << false;
    QTest::newRow("abc") << "versions:abc;" << false;
    QTest::newRow("none") << "fontSize:3.0;" << false;
}

void TestStyles::outdated()
{
    QFETCH(QString, style);
    QFETCH(bool, outdated);
    ElTextStyle s;
    s.parseStyle(style);
    QCOMPARE(s.styleIsOutdate(), outdated);
}

void TestStyles::freeTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a semicolon") << QStringLiteral("Noto;Sans");
    QTest::newRow("the escape itself, typed") << QStringLiteral("Font%3BBold");
    QTest::newRow("both, and a percent sign") << QStringLiteral("a;b%3b%25%;");
    QTest::newRow("a colon") << QStringLiteral("x:y");
    QTest::newRow("a percent sign") << QStringLiteral("50% off");
    QTest::newRow("an escape of a percent sign, typed") << QStringLiteral("x%25");
    QTest::newRow("a percent sign before one") << QStringLiteral("%%25");
}

// Font families and relevance names come back as written, whatever they hold.
void TestStyles::freeTextsRoundTrip()
{
    QFETCH(QString, text);
    ElTextStyle textStyle;
    textStyle.fontFamily = text;
    ElTextStyle textBack;
    textBack.parseStyle(textStyle.toStyle());
    QCOMPARE(textBack.fontFamily.value_or(QString()), text);

    ElBarcodeStyle code;
    code.fontFamily = text;
    ElBarcodeStyle codeBack;
    codeBack.parseStyle(code.toStyle());
    QCOMPARE(codeBack.fontFamily.value_or(QString()), text);

    ElQRCodeStyle qr;
    qr.relevanceId = text;
    qr.relevanceName = text + text;
    const QString written = qr.toStyle();
    ElQRCodeStyle qrBack;
    qrBack.parseStyle(written);
    QCOMPARE(qrBack.relevanceId, text);
    QCOMPARE(qrBack.relevanceName, text + text);
}

// Stored font families as each writer wrote them. The first build wrote free texts as
// they were; the next one wrote ";" as "%3B"; the one after that also "%" as "%25"; now
// they are escaped only where needed, so most texts are written as they are.
void TestStyles::freeTextsOfEveryWriter_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("writtenAgain");
    QTest::newRow("plain") << "Noto Sans" << "Noto Sans" << "Noto Sans";
    QTest::newRow("a percent sign, as it was") << "50% off" << "50% off" << "50% off";
    QTest::newRow("a percent sign and an escape of one, as they were") << "5% off%25" << "5% off%25" << "5%25 off%2525";
    QTest::newRow("a semicolon escaped, a percent sign as it was") << "a%3Bb 5%" << "a;b 5%" << "a%3Bb 5%25";
    QTest::newRow("both escaped") << "a%3Bb 5%25" << "a;b 5%" << "a%3Bb 5%25";
    QTest::newRow("a percent sign escaped") << "50%25 off" << "50% off" << "50% off";
    QTest::newRow("the escape of a semicolon, typed") << "Font%253BBold" << "Font%3BBold" << "Font%253BBold";
}

void TestStyles::freeTextsOfEveryWriter()
{
    QFETCH(QString, stored);
    QFETCH(QString, read);
    QFETCH(QString, writtenAgain);
    ElTextStyle text;
    text.parseStyle(QStringLiteral("fontFamily:") + stored + QStringLiteral(";versions:5.0;"));
    QCOMPARE(text.fontFamily.value_or(QString()), read);
    QVERIFY(text.toStyle().contains(QStringLiteral("fontFamily:") + writtenAgain + QLatin1Char(';')));
    ElBarcodeStyle code;
    code.parseStyle(QStringLiteral("fontFamily:") + stored + QStringLiteral(";versions:4.0;"));
    QCOMPARE(code.fontFamily.value_or(QString()), read);
    ElQRCodeStyle qr;
    qr.parseStyle(QStringLiteral("relevanceName:") + stored + QStringLiteral(";versions:3.0;"));
    QCOMPARE(qr.relevanceName, read);
    QVERIFY(qr.toStyle().contains(QStringLiteral("relevanceName:") + writtenAgain + QLatin1Char(';')));
}

void TestStyles::copyAndEquality()
{
    ElTextStyle a;
    a.fontSize = 40;
    a.bold = true;
    a.textDirection = 2;
    a.fontFamily = QStringLiteral("Serif");
    a.versions = QStringLiteral("1.0");
    a.lineTextList = {1};
    ElTextStyle b;
    QVERIFY(!(a == b));
    b.copyStyle(a);
    QVERIFY(a == b);
    QCOMPARE(b.textDirection, 2);
    QCOMPARE(b.versions, QString());     // not copied
    QVERIFY(b.lineTextList.isEmpty());   // not copied

    // Attributes outside the comparison don't make styles differ.
    b.isAntiWhite = true;
    b.arcAngle = 10;
    QVERIFY(a == b);
    b.fontId = 3;
    QVERIFY(!(a == b));

    // The base treats any style as equal; a text style only another of its family.
    const ElStyle base;
    QVERIFY(base == a);
    QVERIFY(!(a == base));
    ElTextStyle c;
    c.copyStyle(base);
    QCOMPARE(c.fontSize, 20.0);
}

QTEST_APPLESS_MAIN(TestStyles)
#include "tst_styles.moc"
