#include "BarcodeTestUtil.h"
#include "barcode/EanAddOn.h"
#include "barcode/EanCombination.h"

#include <QTest>

using BarcodeTestUtil::render;
using BarcodeTestUtil::zbarRead;

Q_DECLARE_METATYPE(std::shared_ptr<const Barcode1D>)

namespace {

BarcodeOptions textOptions(int position, double fontHeight = 10)
{
    BarcodeOptions options;
    options.textPosition = position;
    options.fontHeight = fontHeight;
    options.textPadding = 2;
    options.textTopPadding = 3;
    return options;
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

double rightEdge(const std::vector<BarcodeElementValue> &values)
{
    double right = 0;
    for (const auto &v : values) {
        if (const auto *bar = std::get_if<BarcodeBar>(&v))
            right = std::max(right, bar->left + bar->width);
    }
    return right;
}

const QStringList kZbarAddOns {QStringLiteral("-Sean2.enable"), QStringLiteral("-Sean5.enable")};

} // namespace

// EAN-2 and EAN-5 on their own and after a main symbol, read back with zbarimg (which
// reports a combination as its two symbols), and the combinations' widths and layout.
class TestEanAddOn : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void addOnRules();
    void widths_data();
    void widths();
    void textPositions_data();
    void textPositions();
    void errors();
};

void TestEanAddOn::decodes_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode1D>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("textPosition");
    QTest::addColumn<QStringList>("expected");

    // Every EAN-2 parity (value modulo 4) and a spread of EAN-5 check digits.
    for (const char *c : {"12", "05", "34", "99"})
        QTest::addRow("EAN-2 %s", c) << Barcode::ean2() << QString(c) << 2 << QStringList {QString("EAN-2:") + c};
    for (const char *c : {"52495", "00000", "12345", "90000", "24680"})
        QTest::addRow("EAN-5 %s", c) << Barcode::ean5() << QString(c) << 1 << QStringList {QString("EAN-5:") + c};

    QTest::newRow("EAN-13 + EAN-2, usual print")
        << Barcode::ean13_2() << "40063813339312" << 5 << QStringList {"EAN-2:12", "EAN-13:4006381333931"};
    QTest::newRow("EAN-13 + EAN-5, main text above")
        << Barcode::ean13_5() << "400638133393152495" << 4 << QStringList {"EAN-5:52495", "EAN-13:4006381333931"};
    QTest::newRow("EAN-8 + EAN-2, both below")
        << Barcode::ean8_2() << "123456705" << 2 << QStringList {"EAN-2:05", "EAN-8:12345670"};
    QTest::newRow("EAN-8 + EAN-5, both above")
        << Barcode::ean8_5() << "123456790000" << 1 << QStringList {"EAN-5:90000", "EAN-8:12345670"};
    QTest::newRow("UPC-A + EAN-2")
        << Barcode::upcA_2() << "0360002914534" << 5 << QStringList {"EAN-2:34", "EAN-13:0036000291452"};
    QTest::newRow("UPC-A + EAN-5 with check digit")
        << Barcode::upcA_5() << "03600029145224680" << 5 << QStringList {"EAN-5:24680", "EAN-13:0036000291452"};
    QTest::newRow("UPC-E + EAN-2")
        << Barcode::upcE_2() << "42526199" << 5 << QStringList {"EAN-2:99", "EAN-13:0042100005264"};
    QTest::newRow("UPC-E + EAN-5")
        << Barcode::upcE_5() << "042526112345" << 4 << QStringList {"EAN-5:12345", "EAN-13:0042100005264"};
}

void TestEanAddOn::decodes()
{
    QFETCH(std::shared_ptr<const Barcode1D>, code);
    QFETCH(QString, content);
    QFETCH(int, textPosition);
    QFETCH(QStringList, expected);
    code->verify(content);
    const QImage image = render(code->make(content, 0, 70, 1.0, textOptions(textPosition)), 3, 40);
    QStringList decoded = zbarRead(image, kZbarAddOns);
    decoded.sort();
    expected.sort();
    QCOMPARE(decoded, expected);
}

void TestEanAddOn::addOnRules()
{
    const BarcodeEan5 ean5;
    QCOMPARE(ean5.checkSumModulo10("52495"), QStringLiteral("1"));
    QCOMPARE(ean5.checkSumModulo10("00000"), QStringLiteral("0"));
    const BarcodeModules five = ean5.convert("52495");
    QCOMPARE(five.size(), std::size_t(48));
    BarcodeModules start;
    Barcode1D::add(start, 0b11010, 5); // light, dark, light, dark, dark
    QVERIFY(std::equal(start.begin(), start.end(), five.begin()));
    QCOMPARE(BarcodeEan2().convert("12").size(), std::size_t(21));

    // With text below (font 10, padding 2) in a box 60 high every bar is 48 high and one
    // text box, as wide as the symbol, sits at 50.
    const auto values = ean5.make("52495", 0, 60, 1.0, textOptions(2)).toVector();
    for (const auto &v : values) {
        if (const auto *bar = std::get_if<BarcodeBar>(&v))
            QCOMPARE(bar->height, 48.0);
    }
    const auto &text = std::get<BarcodeText>(values.back());
    QCOMPARE(text.text, QStringLiteral("52495"));
    QCOMPARE(text.top, 50.0);
    QCOMPARE(text.width, 48.0);
    QCOMPARE(ean5.getWidth("52495", true, 1, 10), 48.0);
}

void TestEanAddOn::widths_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode1D>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("textPosition");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("addOnLeft");
    // m = 1, F = 10.
    QTest::newRow("EAN-13 + EAN-2 with text") << Barcode::ean13_2() << "40063813339312" << 5 << 136.0 << 115.0;
    QTest::newRow("EAN-13 + EAN-2 without text") << Barcode::ean13_2() << "40063813339312" << 0 << 126.0 << 105.0;
    QTest::newRow("EAN-8 + EAN-5 with text") << Barcode::ean8_5() << "123456752495" << 2 << 67 + 10 + 48.0 << 77.0;
    QTest::newRow("EAN-8 + EAN-5 without text") << Barcode::ean8_5() << "123456752495" << 0 << 67 + 10 + 48.0 << 77.0;
    QTest::newRow("UPC-A + EAN-5 with text") << Barcode::upcA_5() << "0360002914552495" << 5 << 95 + 20 + 48.0 << 115.0;
    QTest::newRow("UPC-A + EAN-5 without text") << Barcode::upcA_5() << "0360002914552495" << 0 << 95 + 10 + 48.0 << 105.0;
    QTest::newRow("UPC-E + EAN-2 with text") << Barcode::upcE_2() << "42526112" << 1 << 51 + 20 + 21.0 << 71.0;
}

// getWidth and getLineWidth are inverse to each other and match the drawn symbol; the
// add-on starts one font height after the main part's last module.
void TestEanAddOn::widths()
{
    QFETCH(std::shared_ptr<const Barcode1D>, code);
    QFETCH(QString, content);
    QFETCH(int, textPosition);
    QFETCH(double, width);
    QFETCH(double, addOnLeft);
    const bool drawText = textPosition != 0;
    QCOMPARE(code->getWidth(content, drawText, 1, 10), width);
    QCOMPARE(code->getLineWidth(content, width, drawText, 10), 1.0);
    QCOMPARE(code->getLineWidth(content, 2 * width - (code->getWidth(content, drawText, 0, 10)), drawText, 10), 2.0);
    const auto values = code->make(content, 0, 70, 1.0, textOptions(textPosition)).toVector();
    const auto *combination = dynamic_cast<const BarcodeEanAddOnCombination *>(code.get());
    QVERIFY(combination);
    // The add-on's modules are the last ones: its first bar (a light module) starts at the shift.
    const std::size_t addOnModules = combination->addOnPart().convert(combination->split(content).second).size();
    double firstAddOnBar = -1;
    double modulesSeen = 0;
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (const auto *bar = std::get_if<BarcodeBar>(&*it)) {
            modulesSeen += bar->width;
            if (modulesSeen == double(addOnModules)) {
                firstAddOnBar = bar->left;
                break;
            }
        }
    }
    QCOMPARE(firstAddOnBar, addOnLeft);
    QCOMPARE(rightEdge(values), addOnLeft + double(addOnModules));
}

void TestEanAddOn::textPositions_data()
{
    QTest::addColumn<int>("textPosition");
    QTest::addColumn<double>("mainTextTop");
    QTest::addColumn<double>("addOnTextTop");
    QTest::addColumn<double>("bandTop");
    QTest::addColumn<double>("bandBottom");
    // Box 70 high, F 10, text padding 2, top padding 3.
    QTest::newRow("5: main below, add-on above") << 5 << 60.0 << 0.0 << 13.0 << 58.0;
    QTest::newRow("4: main above, add-on below") << 4 << 0.0 << 60.0 << 13.0 << 58.0;
    QTest::newRow("2: both below") << 2 << 60.0 << 60.0 << 0.0 << 58.0;
    QTest::newRow("1: both above") << 1 << 0.0 << 0.0 << 13.0 << 70.0;
}

void TestEanAddOn::textPositions()
{
    QFETCH(int, textPosition);
    QFETCH(double, mainTextTop);
    QFETCH(double, addOnTextTop);
    QFETCH(double, bandTop);
    QFETCH(double, bandBottom);
    const auto values = Barcode::ean13_2()->make("40063813339312", 0, 70, 1.0, textOptions(textPosition)).toVector();
    std::vector<BarcodeText> texts;
    for (const auto &v : values) {
        if (const auto *t = std::get_if<BarcodeText>(&v))
            texts.push_back(*t);
    }
    QCOMPARE(texts.size(), std::size_t(14)); // 13 digit boxes and the add-on's one
    QCOMPARE(texts.front().top, mainTextTop);
    QCOMPARE(texts.back().top, addOnTextTop);
    QCOMPARE(texts.back().text, QStringLiteral("12"));
    QCOMPARE(texts.back().width, 21.0);
    // A data bar of the main part (modules 3 on) and the add-on's bars share the band.
    const auto &mainData = std::get<BarcodeBar>(values[4]);
    QCOMPARE(mainData.top, bandTop);
    QCOMPARE(mainData.top + mainData.height, bandBottom);
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (const auto *bar = std::get_if<BarcodeBar>(&*it)) {
            QCOMPARE(bar->top, bandTop);
            QCOMPARE(bar->top + bar->height, bandBottom);
            break;
        }
    }
}

void TestEanAddOn::errors()
{
    const auto ean13_2 = Barcode::ean13_2();
    // The check reports the add-on first, the layout the main part first.
    QCOMPARE(message([&] { ean13_2->verify("4006381333X1X"); }),
             QStringLiteral("Unable to encode \"X\" to EAN 2 Barcode"));
    QCOMPARE(message([&] { ean13_2->convert("4006381333X1X"); }),
             QStringLiteral("Unable to encode \"4006381333X\" to EAN 13 Barcode, it is not 13 digits"));
    // One digit too short for the main part: its length message.
    QCOMPARE(message([&] { ean13_2->verify("4006381333912"); }),
             QStringLiteral("Unable to encode \"40063813339\" to EAN 13 Barcode, it is not 13 digits"));
    // Shorter than the add-on: the add-on's minimum length.
    QCOMPARE(message([&] { Barcode::ean13_5()->verify("1"); }),
             QStringLiteral("Unable to encode \"[49]\", minimum length is 5 for EAN 5 Barcode"));
    QCOMPARE(message([&] { BarcodeEan2().verify("123"); }),
             QStringLiteral("Unable to encode \"[49, 50, 51]\", maximum length is 2 for EAN 2 Barcode"));
    QCOMPARE(message([&] { BarcodeEan5().convert("1234"); }),
             QStringLiteral("Unable to encode \"[49, 50, 51, 52]\", minimum length is 5 for EAN 5 Barcode"));

    // An add-on error surfaces only after every element of the main part was taken.
    const BarcodeElements elements = ean13_2->make("4006381333931X", 0, 60, 1.0, textOptions(5));
    int taken = 0;
    QString error;
    try {
        for (auto it = elements.begin(); it != elements.end(); ++it)
            ++taken;
    } catch (const BarcodeException &e) {
        error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Unable to encode \"X\" to EAN 2 Barcode"));
    const auto mainOnly = BarcodeEan13(false).make("4006381333931", 0, 60, 1.0, textOptions(2)).size();
    QCOMPARE(std::size_t(taken), mainOnly);

    // An add-on outside ASCII is quoted by its bytes, as its check quotes it.
    const BarcodeElements accented = ean13_2->make(QStringLiteral("4006381333931\u00e91"), 0, 60, 1.0,
                                                   textOptions(2));
    QCOMPARE(message([&] { (void)accented.size(); }),
             QStringLiteral("Unable to encode \"[195, 169, 49]\", maximum length is 2 for EAN 2 Barcode"));
    // A main part of twenty digits and more is split as any other.
    QCOMPARE(message([&] { (void)ean13_2->make("123456789012345678901212", 0, 60, 1.0, textOptions(2)).size(); }),
             QStringLiteral("Unable to encode \"1234567890123456789012\" to EAN 13 Barcode, it is not 13 digits"));
}

QTEST_GUILESS_MAIN(TestEanAddOn)
#include "tst_eanaddon.moc"
