#include "BarcodeTestUtil.h"
#include "barcode/Ean.h"
#include "barcode/Upc.h"

#include <QTest>

Q_DECLARE_METATYPE(std::shared_ptr<const Barcode1D>)

namespace {

BarcodeOptions textOptions(int position, double fontHeight = 10, double padding = 2)
{
    BarcodeOptions options;
    options.textPosition = position;
    options.fontHeight = fontHeight;
    options.textPadding = padding;
    options.textTopPadding = padding;
    return options;
}

std::vector<BarcodeBar> barsOf(const std::vector<BarcodeElementValue> &values)
{
    std::vector<BarcodeBar> out;
    for (const auto &v : values) {
        if (const auto *bar = std::get_if<BarcodeBar>(&v))
            out.push_back(*bar);
    }
    return out;
}

std::vector<BarcodeText> textsOf(const std::vector<BarcodeElementValue> &values)
{
    std::vector<BarcodeText> out;
    for (const auto &v : values) {
        if (const auto *text = std::get_if<BarcodeText>(&v))
            out.push_back(*text);
    }
    return out;
}

// The height of the dark bar covering module i (module width 1).
double heightAt(const std::vector<BarcodeBar> &bars, double x)
{
    for (const BarcodeBar &bar : bars) {
        if (bar.black && bar.left <= x && x < bar.left + bar.width)
            return bar.height;
    }
    return -1;
}

// The height of the first dark bar that starts at x or after it.
double heightFrom(const std::vector<BarcodeBar> &bars, double x)
{
    for (const BarcodeBar &bar : bars) {
        if (bar.black && bar.left >= x)
            return bar.height;
    }
    return -1;
}

QString message(const std::function<void()> &call)
{
    try {
        call();
    } catch (const BarcodeException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

// EAN-13, ISBN, EAN-8, UPC-A and UPC-E: check digits, lengths, conversions, bar heights
// and text boxes (reading them is the decode test's part).
class TestEan : public QObject {
    Q_OBJECT

private slots:
    void checkDigit();
    void errors_data();
    void errors();
    void ean13Layout();
    void ean13Widths();
    void isbn_data();
    void isbn();
    void ean8Layout();
    void upcALayout();
    void upcE_data();
    void upcE();
    void upcEText();
};

void TestEan::checkDigit()
{
    QCOMPARE(BarcodeEan::gs1CheckDigit(u"400638133393"), QChar(u'1'));
    QCOMPARE(BarcodeEan13(false).checkLength("400638133393", 13), QStringLiteral("4006381333931"));
    QCOMPARE(BarcodeEan8(false).checkLength("1234567", 8), QStringLiteral("12345670"));
    QCOMPARE(BarcodeUpcA().checkLength("03600029145", 12), QStringLiteral("036000291452"));
}

void TestEan::errors_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode1D>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("verifyMessage");
    QTest::addColumn<QString>("convertMessage");
    const auto ean13 = Barcode::ean13(false);
    QTest::newRow("EAN-13 wrong check digit") << ean13 << "4006381333932"
        << "Unable to encode \"4006381333932\" to EAN 13 Barcode, checksum \"2\" should be \"1\""
        << "Unable to encode \"4006381333932\" to EAN 13 Barcode, checksum \"2\" should be \"1\"";
    QTest::newRow("EAN-13 eleven digits") << ean13 << "40063813339"
        << "Unable to encode \"40063813339\" to EAN 13 Barcode, it is not 13 digits"
        << "Unable to encode \"40063813339\" to EAN 13 Barcode, it is not 13 digits";
    QTest::newRow("EAN-13 fourteen digits") << ean13 << "40063813339311"
        << "Unable to encode \"40063813339311\" to EAN 13 Barcode, it is not 13 digits"
        << "Unable to encode \"40063813339311\" to EAN 13 Barcode, it is not 13 digits";
    QTest::newRow("EAN-13 letter") << ean13 << "40063813339A"
        << "Unable to encode \"A\" to EAN 13 Barcode" << "Unable to encode \"A\" to EAN 13 Barcode";
    QTest::newRow("ISBN names itself") << Barcode::isbn(false, true) << "97831614841"
        << "Unable to encode \"97831614841\" to ISBN Barcode, it is not 13 digits"
        << "Unable to encode \"97831614841\" to ISBN Barcode, it is not 13 digits";
    QTest::newRow("EAN-13 letter outside ASCII") << ean13 << QStringLiteral("40063813339\u00e9")
        << QStringLiteral("Unable to encode \"\u00e9\" to EAN 13 Barcode")
        << QStringLiteral("Unable to encode \"\u00e9\" to EAN 13 Barcode");
    QTest::newRow("EAN-8 longer than a short content") << Barcode::ean8(false) << "1234567890123456789012"
        << "Unable to encode \"1234567890123456789012\" to EAN 8 Barcode, it is not 8 digits"
        << "Unable to encode \"1234567890123456789012\" to EAN 8 Barcode, it is not 8 digits";
    QTest::newRow("EAN-8 six digits") << Barcode::ean8(false) << "123456"
        << "Unable to encode \"123456\" to EAN 8 Barcode, it is not 8 digits"
        << "Unable to encode \"123456\" to EAN 8 Barcode, it is not 8 digits";
    QTest::newRow("EAN-8 nine digits") << Barcode::ean8(true) << "123456789"
        << "Unable to encode \"123456789\" to EAN 8 Barcode, it is not 8 digits"
        << "Unable to encode \"123456789\" to EAN 8 Barcode, it is not 8 digits";
    QTest::newRow("UPC-A wrong check digit") << Barcode::upcA() << "036000291453"
        << "Unable to encode \"036000291453\" to UPC A Barcode, checksum \"3\" should be \"2\""
        << "Unable to encode \"036000291453\" to UPC A Barcode, checksum \"3\" should be \"2\"";
    const auto upcE = Barcode::upcE();
    QTest::newRow("UPC-E without a UPC-E form") << upcE << "01234500000"
        << "Unable to convert \"012345000003\" to UPC E Barcode"
        << "Unable to convert \"012345000003\" to UPC E Barcode";
    QTest::newRow("UPC-E wrong check digit") << upcE << "04252615"
        << "Unable to encode \"042100005265\" to UPC E Barcode, checksum \"5\" should be \"4\""
        << "Unable to encode \"042100005265\" to UPC E Barcode, checksum \"5\" should be \"4\"";
    QTest::newRow("UPC-E number system 2 quotes the six digits") << upcE << "2425261"
        << "Unable to convert \"425261\" to UPC A Barcode"
        << "Unable to convert \"425261\" to UPC A Barcode";
    QTest::newRow("UPC-E nine digits: two length messages") << upcE << "123456789"
        << "Unable to encode \"123456789\", minimum length is 11 for UPC E Barcode"
        << "Unable to encode \"123456789\" to UPC E Barcode, it is not 12 digits";
    QTest::newRow("UPC-E five digits") << upcE << "12345"
        << "Unable to convert \"12345\" to UPC A Barcode"
        << "Unable to convert \"12345\" to UPC A Barcode";
}

void TestEan::errors()
{
    QFETCH(std::shared_ptr<const Barcode1D>, code);
    QFETCH(QString, content);
    QFETCH(QString, verifyMessage);
    QFETCH(QString, convertMessage);
    QCOMPARE(message([&] { code->verify(content); }), verifyMessage);
    QCOMPARE(message([&] { code->convert(content); }), convertMessage);
    // The layout is lazy: nothing is raised until the first element is taken.
    BarcodeElements elements = code->make(content, 100, 50, 1.0, textOptions(2));
    QCOMPARE(message([&] { (void)elements.empty(); }), convertMessage);
}

void TestEan::ean13Layout()
{
    // Text below, font height 10, padding 2, box 60: data bars 48, guards 53, digits at 50.
    const BarcodeEan13 code(true);
    const auto values = code.make("400638133393", 0, 60, 1.0, textOptions(2)).toVector();
    const auto bars = barsOf(values);
    const auto texts = textsOf(values);
    for (double guard : {10.0, 12.0, 56.0, 58.0, 102.0, 104.0})
        QCOMPARE(heightAt(bars, guard), 53.0);
    QCOMPARE(heightFrom(bars, 13), 48.0); // the first data bar
    QCOMPARE(bars.front().left, 10.0); // the leading digit's room
    QCOMPARE(texts.size(), std::size_t(14));
    QCOMPARE(texts[0].text, QStringLiteral("4"));
    QCOMPARE(texts[0].left, 0.0);
    QCOMPARE(texts[0].width, 9.0);
    QVERIFY(texts[0].align == BarcodeTextAlign::right);
    QCOMPARE(texts[1].left, 13.0);
    QCOMPARE(texts[7].text, QStringLiteral("3"));
    QCOMPARE(texts[7].left, 60.0); // 10 + 50
    QCOMPARE(texts[12].text, QStringLiteral("1")); // the computed check digit
    QCOMPARE(texts[13].text, QStringLiteral(">"));
    QCOMPARE(texts[13].left, 115.0 - 10 + 1);
    QCOMPARE(texts[13].width, 9.0);
    for (const BarcodeText &t : texts)
        QCOMPARE(t.top, 50.0);

    // Text above: the guard bars reach up into the text row.
    const auto above = barsOf(code.make("400638133393", 0, 60, 1.0, textOptions(1)).toVector());
    QCOMPARE(above.front().top, 60 - 53.0);
    QCOMPARE(above[3].top, 60 - 48.0);
}

void TestEan::ean13Widths()
{
    const BarcodeEan13 withMark(true);
    const BarcodeEan13 plain(false);
    QCOMPARE(withMark.getWidth("400638133393", true, 2, 10), 190 + 20.0);
    QCOMPARE(plain.getWidth("400638133393", true, 2, 10), 190 + 10.0);
    QCOMPARE(plain.getWidth("400638133393", false, 2, 10), 190.0);
    QCOMPARE(withMark.getLineWidth("400638133393", 210, true, 10), 2.0);
    // Without a module width the bars fill the box minus the margins.
    const auto bars = barsOf(plain.make("400638133393", 105, 50, std::nullopt, textOptions(2)).toVector());
    QCOMPARE(bars.back().left + bars.back().width, 105.0);
}

void TestEan::isbn_data()
{
    QTest::addColumn<bool>("drawCaption");
    QTest::addColumn<int>("textPosition");
    QTest::addColumn<double>("barTop");
    QTest::addColumn<double>("barLeft");
    QTest::addColumn<int>("digitBoxes");
    QTest::addColumn<bool>("caption");
    QTest::newRow("position 1: caption only") << true << 1 << 12.0 << 10.0 << 0 << true;
    QTest::newRow("position 3: caption and digits below") << true << 3 << 12.0 << 10.0 << 13 << true;
    QTest::newRow("position 2 without caption") << false << 2 << 0.0 << 10.0 << 13 << false;
    QTest::newRow("position 0 without caption: no margins") << false << 0 << 0.0 << 0.0 << 0 << false;
    QTest::newRow("position 0 with caption keeps the margins") << true << 0 << 12.0 << 10.0 << 0 << true;
}

void TestEan::isbn()
{
    QFETCH(bool, drawCaption);
    QFETCH(int, textPosition);
    QFETCH(double, barTop);
    QFETCH(double, barLeft);
    QFETCH(int, digitBoxes);
    QFETCH(bool, caption);
    const BarcodeIsbn code(false, drawCaption);
    const auto values = code.make("978316148410", 200, 80, 1.0, textOptions(textPosition)).toVector();
    const auto bars = barsOf(values);
    const auto texts = textsOf(values);
    QCOMPARE(bars.front().top, barTop);
    QCOMPARE(bars.front().left, barLeft);
    QCOMPARE(int(texts.size()), digitBoxes + (caption ? 1 : 0));
    if (caption) {
        QCOMPARE(texts.back().text, QStringLiteral("ISBN 978-316148410-0"));
        QCOMPARE(texts.back().top, 0.0);
        QCOMPARE(texts.back().width, 200.0); // the box, not the symbol
        QVERIFY(texts.back().align == BarcodeTextAlign::center);
    }
    if (digitBoxes) {
        QCOMPARE(texts[12].text, QStringLiteral("0")); // the computed check digit
        QCOMPARE(texts[12].top, 70.0);
    }
    // With the caption and no module width, modules are (width − 2F) / 95.
    if (drawCaption) {
        const auto fitted = barsOf(code.make("978316148410", 115, 80, std::nullopt, textOptions(textPosition)).toVector());
        QCOMPARE(fitted.front().width, 1.0);
    }
}

void TestEan::ean8Layout()
{
    const BarcodeEan8 plain(false);
    const auto values = plain.make("1234567", 0, 60, 1.0, textOptions(2)).toVector();
    const auto bars = barsOf(values);
    const auto texts = textsOf(values);
    QCOMPARE(bars.back().left + bars.back().width, 67.0); // nothing outside the bars
    for (double guard : {0.0, 2.0, 32.0, 34.0, 64.0, 66.0})
        QCOMPARE(heightAt(bars, guard), 53.0);
    QCOMPARE(heightFrom(bars, 3), 48.0);
    QCOMPARE(texts.size(), std::size_t(8));
    QCOMPARE(texts[0].left, 3.0);
    QCOMPARE(texts[4].left, 36.0);
    QCOMPARE(texts[7].text, QStringLiteral("0"));

    const BarcodeEan8 marks(true);
    QCOMPARE(marks.getWidth("1234567", true, 1, 10), 67 + 20.0);
    const auto markTexts = textsOf(marks.make("1234567", 0, 60, 1.0, textOptions(2)).toVector());
    QCOMPARE(markTexts.size(), std::size_t(10));
    QCOMPARE(markTexts[8].text, QStringLiteral("<"));
    QCOMPARE(markTexts[8].left + markTexts[8].width, 9.0);
    QCOMPARE(markTexts[9].text, QStringLiteral(">"));
    QCOMPARE(markTexts[9].left, 87 - 10 + 1.0);
}

void TestEan::upcALayout()
{
    const BarcodeUpcA code;
    QCOMPARE(code.getWidth("03600029145", true, 1, 10), 95 + 20.0);
    const auto values = code.make("03600029145", 0, 60, 1.0, textOptions(2)).toVector();
    const auto bars = barsOf(values);
    const auto texts = textsOf(values);
    // Long bars: the dark runs in modules 0 to 9 and 85 to 94 and the centre guard.
    for (const BarcodeBar &bar : bars) {
        if (!bar.black)
            continue;
        const double module = bar.left - 10;
        const bool longBar = module + bar.width < 11 || (module >= 46 && module <= 48) || module >= 85;
        QCOMPARE(bar.height, longBar ? 53.0 : 48.0);
    }
    QCOMPARE(texts.size(), std::size_t(12));
    QCOMPARE(texts[0].text, QStringLiteral("0"));
    QVERIFY(texts[0].align == BarcodeTextAlign::right);
    QCOMPARE(texts[1].left, 20.0);
    QCOMPARE(texts[6].left, 60.0);
    QCOMPARE(texts[11].text, QStringLiteral("2"));
    QCOMPARE(texts[11].left, 115 - 10 + 1.0);
    QVERIFY(texts[11].align == BarcodeTextAlign::left);
}

void TestEan::upcE_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("upca");
    QTest::addColumn<QString>("upce");
    QTest::newRow("six digits, d6 of 0 to 2") << "425261" << "042100005264" << "425261";
    QTest::newRow("UPC-A form, last row") << "01234500005" << "012345000058" << "123455";
    QTest::newRow("d6 of 3") << "123453" << "012300000451" << "123453";
    QTest::newRow("d6 of 4") << "123454" << "012340000053" << "123454";
    QTest::newRow("number system 1") << "1425261" << "142100005261" << "425261";
    QTest::newRow("eight digits keep their check digit") << "04252614" << "042100005264" << "425261";
}

void TestEan::upcE()
{
    QFETCH(QString, content);
    QFETCH(QString, upca);
    QFETCH(QString, upce);
    const BarcodeUpcE code;
    const QString expanded = content.size() <= 8 ? code.upceToUpca(content) : code.checkLength(content, 12);
    QCOMPARE(expanded, upca);
    QCOMPARE(code.upcaToUpce(expanded), upce);
    // Compressing and expanding again gives the same number.
    QCOMPARE(code.upceToUpca(upca.left(1) + upce + upca.right(1)), upca);
    code.verify(content);
    QCOMPARE(code.convert(content).size(), std::size_t(51));
}

void TestEan::upcEText()
{
    const BarcodeUpcE code;
    const auto values = code.make("425261", 0, 60, 1.0, textOptions(2)).toVector();
    const auto texts = textsOf(values);
    QCOMPARE(texts.size(), std::size_t(8));
    QCOMPARE(texts[0].text, QStringLiteral("0"));
    QCOMPARE(texts[0].width, 9.0);
    QString middle;
    for (int k = 1; k <= 6; ++k)
        middle += texts[std::size_t(k)].text;
    QCOMPARE(middle, QStringLiteral("425261"));
    QCOMPARE(texts[1].left, 13.0);
    QCOMPARE(texts[7].text, QStringLiteral("4"));
    QCOMPARE(texts[7].left, 71 - 10 + 1.0);
    // Guard bars are long, data bars not.
    const auto bars = barsOf(values);
    QCOMPARE(heightAt(bars, 10), 53.0);
    QCOMPARE(heightAt(bars, 60), 53.0);
    QCOMPARE(bars.back().left + bars.back().width, 61.0);
}

QTEST_GUILESS_MAIN(TestEan)
#include "tst_ean.moc"
