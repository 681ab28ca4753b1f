#include "BarcodeTestUtil.h"
#include "barcode/Codabar.h"
#include "barcode/Code39.h"
#include "barcode/Telepen.h"

#include <QTest>

using BarcodeTestUtil::zintDump;

Q_DECLARE_METATYPE(std::shared_ptr<const Barcode1D>)

// Code 39, Code 93, Codabar and Telepen: module counts, check characters, texts and
// errors; Telepen module for module against zint.
class TestCode39Family : public QObject {
    Q_OBJECT

private slots:
    void moduleCounts_data();
    void moduleCounts();
    void errors_data();
    void errors();
    void texts_data();
    void texts();
    void code93Check();
    void telepenMatchesZint_data();
    void telepenMatchesZint();
    void telepenCheck();
};

void TestCode39Family::moduleCounts_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode1D>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("modules");
    QTest::newRow("Code 39 one character: start, character, stop, 13 each")
        << Barcode::code39(false) << "A" << 39;
    QTest::newRow("Code 39 of N characters") << Barcode::code39(true) << "ABC-12" << 13 * 8;
    QTest::newRow("Code 93 of N characters") << Barcode::code93() << "CODE93" << 9 * (6 + 4) + 1;
    QTest::newRow("Codabar of N digits") << Barcode::codabar() << "12345" << 11 + 10 * 5 + 10;
    QTest::newRow("Codabar wide characters") << Barcode::codabar() << ":/.+" << 11 + 11 * 4 + 10;
    QTest::newRow("Telepen") << Barcode::telepen() << "AB1" << 16 * 6;
}

void TestCode39Family::moduleCounts()
{
    QFETCH(std::shared_ptr<const Barcode1D>, code);
    QFETCH(QString, content);
    QFETCH(int, modules);
    const BarcodeModules m = code->convert(content);
    QCOMPARE(int(m.size()), modules);
        // Code 39 ends on its stop's separator and Telepen on a space; the others on a bar.
    const bool endsLight = code->name() == u"CODE 39" || code->name() == u"Telepen";
    QCOMPARE(bool(m.back()), !endsLight);
    QVERIFY(m.front());
}

void TestCode39Family::errors_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode1D>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("convertMessage");
    QTest::addColumn<QString>("verifyMessage");
    QTest::newRow("Code 39 lower case") << Barcode::code39(true) << "AbC"
                                        << "Unable to encode \"b\" to CODE 39 Barcode"
                                        << "Unable to encode \"b\" to CODE 39 Barcode";
    QTest::newRow("Code 39 star in the content") << Barcode::code39(true) << "A*"
                                                 << "Unable to encode \"*\" to CODE 39 Barcode"
                                                 << "Unable to encode \"*\" to CODE 39 Barcode";
    QTest::newRow("Code 93 lower case") << Barcode::code93() << "x"
                                        << "Unable to encode \"x\" to CODE 93 Barcode"
                                        << "Unable to encode \"x\" to CODE 93 Barcode";
    QTest::newRow("Codabar start letter in the content") << Barcode::codabar() << "12A3"
                                                         << "Unable to encode \"A\" to CODABAR Barcode"
                                                         << "Unable to encode \"A\" to CODABAR Barcode";
    // The check works on UTF-8 bytes, yet names the character typed, not its first byte.
    QTest::newRow("Telepen accented letter") << Barcode::telepen() << QString::fromUtf8("caf\u00e9")
                                             << QString::fromUtf8("Unable to encode \"\u00e9\" to Telepen Barcode")
                                             << QString::fromUtf8("Unable to encode \"\u00e9\" to Telepen Barcode");
    QTest::newRow("Telepen character outside the basic plane")
        << Barcode::telepen() << QString::fromUtf8("A\U0001F600B")
        << QString::fromUtf8("Unable to encode \"\U0001F600\" to Telepen Barcode")
        << QString::fromUtf8("Unable to encode \"\U0001F600\" to Telepen Barcode");
    QTest::newRow("too long is reported before any character")
        << Barcode::code39(false) << QString(1001, u'a') << QString("Unable to encode \"a\" to CODE 39 Barcode")
        << QString();
}

void TestCode39Family::errors()
{
    QFETCH(std::shared_ptr<const Barcode1D>, code);
    QFETCH(QString, content);
    QFETCH(QString, convertMessage);
    QFETCH(QString, verifyMessage);
    try {
        code->convert(content);
        QFAIL("convert accepted the content");
    } catch (const BarcodeException &e) {
        QCOMPARE(e.message(), convertMessage);
    }
    try {
        code->verify(content);
        QFAIL("verify accepted the content");
    } catch (const BarcodeException &e) {
        if (verifyMessage.isEmpty())
            QVERIFY(e.message().endsWith("\", maximum length is 1000 for CODE 39 Barcode"));
        else
            QCOMPARE(e.message(), verifyMessage);
    }
}

void TestCode39Family::texts_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode1D>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Code 39 with start and stop") << Barcode::code39(true) << "AB" << "* AB *";
    QTest::newRow("Code 39 without") << Barcode::code39(false) << "AB" << " AB";
    QTest::newRow("Codabar shows no start or stop") << Barcode::codabar() << "123" << "123";
    QTest::newRow("Code 93 shows the content") << Barcode::code93() << "AB" << "AB";
    QTest::newRow("Telepen shows the content") << Barcode::telepen() << "ab" << "ab";
}

void TestCode39Family::texts()
{
    QFETCH(std::shared_ptr<const Barcode1D>, code);
    QFETCH(QString, content);
    QFETCH(QString, shown);
    BarcodeOptions options;
    options.textPosition = 1;
    options.fontHeight = 10;
    options.textTopPadding = 2;
    const auto values = code->make(content, 100, 50, std::nullopt, options).toVector();
    const auto &text = std::get<BarcodeText>(values.back());
    QCOMPARE(text.text, shown);
    QCOMPARE(text.top, 0.0);
    QCOMPARE(text.width, 100.0);
    // Text above: the bars stand on the bottom edge, 50 − 12 high.
    const auto &bar = std::get<BarcodeBar>(values.front());
    QCOMPARE(bar.top, 12.0);
    QCOMPARE(bar.height, 38.0);
}

void TestCode39Family::code93Check()
{
    // "TEST93": C is "+" (41) and K is "6".
    QCOMPARE(BarcodeCode93::checkValues("TEST93"), std::make_pair(41, 6));
    // A weighted sum that is a multiple of 47 gives C = 0: "0" alone sums to 0.
    QCOMPARE(BarcodeCode93::checkValues("0").first, 0);
    // "0G": G is 16, weight 1; 0 weight 2: C = 16; K = 2·16 + 3·0 + 16 = 48 mod 47 = 1.
    QCOMPARE(BarcodeCode93::checkValues("0G"), std::make_pair(16, 1));
}

void TestCode39Family::telepenMatchesZint_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("letters and digit") << "AB1";
    // zint takes at most 30 characters.
    QTest::newRow("printable characters 32 to 61") << " !\"#$%&'()*+,-./0123456789:;<=";
    QTest::newRow("printable characters 62 to 91") << ">?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[";
    QTest::newRow("printable characters 92 to 126") << "\\]^_`abcdefghijklmnopqrstuvw";
    QTest::newRow("printable characters 120 to 126") << "xyz{|}~";
    QTest::newRow("control characters") << "\x01\x02\x03\t\x1f";
    QTest::newRow("check character 0") << QString(QChar(127));
    QTest::newRow("long blocks of ones") << "?\x7f~}";
}

void TestCode39Family::telepenMatchesZint()
{
    QFETCH(QString, content);
    const BarcodeModules ours = BarcodeTelepen().convert(content);
    const auto rows = zintDump("TELEPEN", content);
    QCOMPARE(rows.size(), std::size_t(1));
    // zint pads the last hexadecimal digit with light modules.
    QVERIFY(rows[0].size() >= ours.size() && rows[0].size() < ours.size() + 4);
    QVERIFY(std::none_of(rows[0].begin() + qsizetype(ours.size()), rows[0].end(), [](bool b) { return b; }));
    QCOMPARE(std::vector<bool>(rows[0].begin(), rows[0].begin() + qsizetype(ours.size())), ours);
}

void TestCode39Family::telepenCheck()
{
    QCOMPARE(BarcodeTelepen::checkCode(""), 0);
    QCOMPARE(BarcodeTelepen::checkCode("A"), 127 - 65);
    QCOMPARE(BarcodeTelepen::checkCode(QString(QChar(127))), 0);
    // Empty content would be start, check 0 and stop; the default check refuses it first.
    QCOMPARE(BarcodeTelepen().convert("").size(), std::size_t(48));
    QVERIFY_THROWS_EXCEPTION(BarcodeException, BarcodeTelepen().verify(""));
    // Control characters are accepted by the check.
    BarcodeTelepen().verify("\x01\t");
}

QTEST_GUILESS_MAIN(TestCode39Family)
#include "tst_code39family.moc"
