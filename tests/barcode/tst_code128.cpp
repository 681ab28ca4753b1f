#include "BarcodeTestUtil.h"
#include "barcode/Code128.h"

#include <QRegularExpression>
#include <QTest>

using BarcodeTestUtil::render;
using BarcodeTestUtil::zxingRead;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {
// Code set flags as the barcode style's code table number gives them.
BarcodeCode128 code128(int characterNum, bool gs1 = false)
{
    return BarcodeCode128(characterNum == 0 || characterNum == 1,
                          characterNum == 0 || characterNum == 2,
                          characterNum == 0 || characterNum == 3, gs1);
}

QString fnc1() { return QString(QChar(BarcodeCode128::kFnc1)); }
} // namespace

class TestCode128 : public QObject {
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void errors_data();
    void errors();
    void checkMatchesEncoder_data();
    void checkMatchesEncoder();
    void decodes_data();
    void decodes();
    void moduleCount();
    void text_data();
    void text();
    void identifiersAsTheExpressionFinds_data();
    void identifiersAsTheExpressionFinds();
};

void TestCode128::values_data()
{
    QTest::addColumn<int>("characterNum");
    QTest::addColumn<bool>("gs1");
    QTest::addColumn<QString>("content");
    QTest::addColumn<std::vector<int>>("expected");

    QTest::newRow("letters then a digit run switch to set C")
        << 0 << false << "AB1234" << std::vector<int> {104, 33, 34, 99, 12, 34};
    QTest::newRow("odd leading digits leave the last one in set B")
        << 0 << false << "12345" << std::vector<int> {105, 12, 34, 100, 21};
    QTest::newRow("two digits start in set C") << 0 << false << "12" << std::vector<int> {105, 12};
    QTest::newRow("one digit stays in set B") << 0 << false << "5" << std::vector<int> {104, 21};
    QTest::newRow("only set C, even digits") << 3 << false << "1234" << std::vector<int> {105, 12, 34};
    QTest::newRow("inner odd digit run keeps its rightmost digit with the rest")
        << 0 << false << "A12345B"
        << std::vector<int> {104, 33, 99, 12, 34, 100, 21, 34};
    QTest::newRow("three inner digits stay in set B")
        << 0 << false << "A123B" << std::vector<int> {104, 33, 17, 18, 19, 34};
    QTest::newRow("control characters and lower case switch at every change")
        << 0 << false << "a\x01" "b" << std::vector<int> {104, 65, 101, 65, 100, 66};
    QTest::newRow("control characters alone use set A")
        << 0 << false << "\tA" << std::vector<int> {103, 73, 33};
    QTest::newRow("only set A, upper case") << 1 << false << "AB" << std::vector<int> {103, 33, 34};
    QTest::newRow("only set B, digits one by one")
        << 2 << false << "1234" << std::vector<int> {104, 17, 18, 19, 20};
    QTest::newRow("GS1 digits") << 0 << true << "(10)1234" << std::vector<int> {105, 102, 10, 12, 34};
    QTest::newRow("GS1 letters in the last identifier keep the others out of set C")
        << 0 << true << "(10)12(21)AB"
        << std::vector<int> {104, 102, 17, 16, 17, 18, 102, 18, 17, 33, 34};
    QTest::newRow("FNC1 entered directly") << 0 << false << fnc1() + "1234"
                                           << std::vector<int> {105, 102, 12, 34};
    QTest::newRow("FNC2 to FNC4 in set B")
        << 0 << false << QString(QChar(251)) + QChar(252) + QChar(253) + "a"
        << std::vector<int> {104, 97, 96, 100, 65};
    QTest::newRow("FNC4 in set A") << 1 << false << QString(QChar(253)) + "A"
                                   << std::vector<int> {103, 101, 33};
}

void TestCode128::values()
{
    QFETCH(int, characterNum);
    QFETCH(bool, gs1);
    QFETCH(QString, content);
    QFETCH(std::vector<int>, expected);
    const BarcodeCode128 code = code128(characterNum, gs1);
    QCOMPARE(code.shortestCode(code.gs1Convert(content, false)), expected);
    code.verify(content);
}

void TestCode128::errors_data()
{
    QTest::addColumn<int>("characterNum");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");

    QTest::newRow("odd digits with only set C")
        << 3 << "123" << "Unable to encode \"123\" to CODE 128 Barcode";
    QTest::newRow("lower case with only set A") << 1 << "Ab" << "Unable to encode \"b\" to CODE 128 Barcode";
    QTest::newRow("tab with only set B") << 2 << "a\tb" << "Unable to encode \"\t\" to CODE 128 Barcode";
    QTest::newRow("letter with only set C") << 3 << "12A4" << "Unable to encode \"A\" to CODE 128 Barcode";
    QTest::newRow("character above 255 whose low byte would be a letter")
        << 0 << QString::fromUtf8("A\u0141") << QString::fromUtf8("Unable to encode \"\u0141\" to CODE 128 Barcode");
    QTest::newRow("character outside the basic plane is named whole")
        << 0 << QString::fromUtf8("\U0001F600")
        << QString::fromUtf8("Unable to encode \"\U0001F600\" to CODE 128 Barcode");
}

void TestCode128::errors()
{
    QFETCH(int, characterNum);
    QFETCH(QString, content);
    QFETCH(QString, message);
    const BarcodeCode128 code = code128(characterNum);
    try {
        code.convert(content);
        QFAIL("convert accepted the content");
    } catch (const BarcodeException &e) {
        QCOMPARE(e.message(), message);
    }
    try {
        code.verify(content);
        QFAIL("verify accepted the content");
    } catch (const BarcodeException &e) {
        QCOMPARE(e.message(), message);
    }
    // The layout raises only when its elements are taken.
    BarcodeElements elements = code.make(content, 100, 50);
    QVERIFY_THROWS_EXCEPTION(BarcodeException, elements.begin() == elements.end());
}

// The check must accept exactly what the encoder can draw.
void TestCode128::checkMatchesEncoder_data()
{
    QTest::addColumn<int>("characterNum");
    QTest::addColumn<QString>("content");
    const QStringList contents {
        "Hello World", "a\tb", "\tAB", "ABC\r\n", "12345", "123", "abc123456",
        QString::fromUtf8("A\u0141"), QString::fromUtf8("\u0130"), QString::fromUtf8("caf\u00e9"),
        QString(QChar(250)) + "01", QString(QChar(0x1FA)) + "01", "~\x7f", "`"};
    for (int characterNum = 0; characterNum <= 3; ++characterNum) {
        for (const QString &content : contents) {
            QTest::addRow("set %d: %s", characterNum, qPrintable(content.toUtf8().toPercentEncoding()))
                << characterNum << content;
        }
    }
}

void TestCode128::checkMatchesEncoder()
{
    QFETCH(int, characterNum);
    QFETCH(QString, content);
    const BarcodeCode128 code = code128(characterNum);
    bool encodes = true;
    try {
        code.convert(content);
    } catch (const BarcodeException &) {
        encodes = false;
    }
    bool passes = true;
    try {
        code.verify(content);
    } catch (const BarcodeException &) {
        passes = false;
    }
    QCOMPARE(passes, encodes);
}

void TestCode128::decodes_data()
{
    QTest::addColumn<int>("characterNum");
    QTest::addColumn<bool>("gs1");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("set B text") << 0 << false << "Hello, World!" << "Hello, World!";
    QTest::newRow("set C digits") << 0 << false << "1234567890" << "1234567890";
    QTest::newRow("set A control characters") << 0 << false << "AB\tCD\r\n" << "AB\tCD\r\n";
    QTest::newRow("A and B alternating") << 0 << false << "a\x01" "b\x02" "c" << "a\x01" "b\x02" "c";
    QTest::newRow("B then C then B") << 0 << false << "ABC123456def" << "ABC123456def";
    QTest::newRow("odd leading digit run") << 0 << false << "12345AB" << "12345AB";
    QTest::newRow("odd inner digit run") << 0 << false << "X1234567Y" << "X1234567Y";
    QTest::newRow("odd trailing digit run") << 0 << false << "AB12345" << "AB12345";
    QTest::newRow("only set A") << 1 << false << "CODE-128 A" << "CODE-128 A";
    QTest::newRow("only set B") << 2 << false << "code 128 b 1234" << "code 128 b 1234";
    QTest::newRow("only set C") << 3 << false << "00112233" << "00112233";
    QTest::newRow("FNC1 first") << 0 << false << fnc1() + "0112345678901231" << "0112345678901231";
    QTest::newRow("GS1 one identifier") << 0 << true << "(01)12345678901231" << "0112345678901231";
    QTest::newRow("GS1 two identifiers") << 0 << true << "(10)12(21)AB" << "1012\x1d" "21AB";
    QTest::newRow("GS1 digits only") << 0 << true << "(10)1234(11)991231" << "101234\x1d" "11991231";
}

void TestCode128::decodes()
{
    QFETCH(int, characterNum);
    QFETCH(bool, gs1);
    QFETCH(QString, content);
    QFETCH(QString, expected);
    const BarcodeCode128 code = code128(characterNum, gs1);
    const QImage image = render(code.make(content, 0, 40, 1.0), 3, 40);
    const auto decoded = zxingRead(image, ZXing::BarcodeFormat::Code128);
    QVERIFY2(decoded.ok, qPrintable(content));
    QCOMPARE(decoded.text, expected);
    if (gs1 || content.startsWith(fnc1()))
        QCOMPARE(decoded.symbologyIdentifier, QStringLiteral("]C1"));
}

void TestCode128::moduleCount()
{
    // Start, values, check (11 each) and the 13-module stop; an empty text has only the
    // check character 0 and the stop, and the default check refuses it.
    const BarcodeCode128 code(true, true, true);
    QCOMPARE(code.convert("AB1234").size(), std::size_t(6 * 11 + 11 + 13));
    BarcodeModules empty;
    Barcode1D::add(empty, 0b00110011011, 11); // value 0 is 11011001100, low bit first
    const BarcodeModules modules = code.convert("");
    QCOMPARE(modules.size(), std::size_t(24));
    QVERIFY(std::equal(empty.begin(), empty.end(), modules.begin()));
    try {
        code.verify("");
        QFAIL("empty content accepted");
    } catch (const BarcodeException &e) {
        QCOMPARE(e.message(), QStringLiteral("Unable to encode \"[]\", minimum length is 1 for CODE 128 Barcode"));
    }
    try {
        code.verify(QString(1001, u'A'));
        QFAIL("long content accepted");
    } catch (const BarcodeException &e) {
        QVERIFY(e.message().endsWith("\", maximum length is 1000 for CODE 128 Barcode"));
    }
}

void TestCode128::text_data()
{
    QTest::addColumn<bool>("gs1");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("shown");
    QTest::newRow("GS1 identifiers are set apart") << true << "(10)1234(21)AB" << "10 1234 21 AB";
    QTest::newRow("control characters become blanks, ends trimmed") << false << "\tAB\x01" "C\r" << "AB C";
    QTest::newRow("plain text unchanged") << false << " x " << "x";
}

void TestCode128::text()
{
    QFETCH(bool, gs1);
    QFETCH(QString, content);
    QFETCH(QString, shown);
    const BarcodeCode128 code(true, true, true, gs1);
    BarcodeOptions options;
    options.textPosition = 2;
    options.fontHeight = 10;
    const auto values = code.make(content, 0, 60, 1.0, options).toVector();
    const auto &text = std::get<BarcodeText>(values.back());
    QCOMPARE(text.text, shown);
    QCOMPARE(text.width, double(code.convert(content).size()));
    QCOMPARE(text.top, 50.0);
}

void TestCode128::identifiersAsTheExpressionFinds_data()
{
    QTest::addColumn<QString>("content");
    QTest::newRow("empty parentheses are data") << "()(10)12";
    QTest::newRow("a closing one right after is data") << "())1(2)";
    QTest::newRow("nested opening") << "((10)1(2(3)";
    QTest::newRow("no closing") << "(10)12(21";
    QTest::newRow("closing first") << ")(10)AB)";
    QTest::newRow("line break in an identifier") << "(1\n0)12(21)3";
    QTest::newRow("beyond ASCII") << QStringLiteral("(10)\u00e9(2)");
    // Random mixes of parentheses and a few characters.
    quint32 seed = 5;
    const QString pieces = QStringLiteral("()()(1A ");
    for (int row = 0; row < 40; ++row) {
        QString s;
        for (int k = 0; k < 12; ++k) {
            seed = seed * 1103515245u + 12345u;
            s += pieces[(seed >> 8) % pieces.size()];
        }
        QTest::addRow("random %d", row) << s;
    }
}

void TestCode128::identifiersAsTheExpressionFinds()
{
    // The identifiers are "(" … ")" as the lazy expression \((.+?)\) matches them.
    QFETCH(QString, content);
    const QRegularExpression ai(QStringLiteral("\\((.+?)\\)"));
    for (const bool display : {false, true}) {
        QString expected;
        qsizetype last = 0;
        for (auto it = ai.globalMatch(content); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            expected += content.mid(last, m.capturedStart() - last) + fnc1() + m.captured(1)
                + (display ? QStringLiteral(" ") : QString());
            last = m.capturedEnd();
        }
        expected += content.mid(last);
        QCOMPARE(code128(0, true).gs1Convert(content, display), expected);
    }
}

QTEST_GUILESS_MAIN(TestCode128)
#include "tst_code128.moc"
