#include "barcode/CodeContentCheck.h"

#include "model/ElData.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"

#include "TestPaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Checks and repairs of code contents, with the translation keys as the texts.
class TestContentCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { I18n::setTranslator(nullptr); }
    void linear_data();
    void linear();
    void messages_data();
    void messages();
    void twoD_data();
    void twoD();
    void pdf417LevelAtAndPastCapacity_data();
    void pdf417LevelAtAndPastCapacity();
    void helpers();
};

void TestContentCheck::linear_data()
{
    QTest::addColumn<int>("codeType");
    QTest::addColumn<int>("characterNum");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("repaired");

    QTest::newRow("empty passes") << 16 << 0 << "" << true << 1 << "barcodeContentWaring4" << "000000000000";
    QTest::newRow("Code 128 set C, odd count") << 10 << 3 << "123" << true << 1 << "barcodeContentWaring2" << "0123";
    QTest::newRow("Code 128 set C refuses a letter, repair keeps the error") << 10 << 3 << "12A" << false << 2
                                                                              << "barcodeContentError  'A'" << "012A";
    QTest::newRow("Code 128 set B refuses a tab") << 10 << 2 << "a\tb" << false << 2 << "barcodeContentError  '\t'" << "a\tb";
    QTest::newRow("Code 128 all sets take a tab") << 10 << 0 << "a\tb" << true << 0 << "" << "a\tb";
    QTest::newRow("Code 128 refuses a character beyond Latin-1") << 10 << 0 << QStringLiteral("a€") << false << 2
                                                                 << QStringLiteral("barcodeContentError  '€'") << QStringLiteral("a€");
    QTest::newRow("EAN-13 without check digit") << 16 << 0 << "400638133393" << true << 0 << "" << "400638133393";
    QTest::newRow("EAN-13 with its check digit") << 16 << 0 << "4006381333931" << true << 0 << "" << "400638133393";
    QTest::newRow("EAN-13 wrong check digit") << 16 << 0 << "4006381333932" << true << 1 << "barcodeContentWaring5" << "400638133393";
    QTest::newRow("EAN-13 too long") << 16 << 0 << "40063813339319" << true << 1 << "barcodeContentWaring3" << "400638133393";
    QTest::newRow("EAN-13 too short") << 16 << 0 << "40063813339" << true << 1 << "barcodeContentWaring4" << "040063813339";
    QTest::newRow("EAN-13 refuses letters") << 16 << 0 << "40063A" << false << 2 << "barcodeContentError  'A'" << "00000040063A";
    QTest::newRow("EAN-8 of 8 with check") << 17 << 0 << "96385074" << true << 0 << "" << "9638507";
    QTest::newRow("UPC-A of 11") << 14 << 0 << "03600029145" << true << 0 << "" << "03600029145";
    QTest::newRow("ITF odd") << 18 << 0 << "123" << true << 1 << "barcodeContentWaring2" << "0123";
    QTest::newRow("ITF even") << 18 << 0 << "1234" << true << 0 << "" << "1234";
    QTest::newRow("ITF-14 of 13") << 20 << 0 << "1234567890123" << true << 0 << "" << "1234567890123";
    QTest::newRow("EAN-5 too long") << 22 << 0 << "1234567" << true << 1 << "barcodeContentWaring1" << "12345";
    QTest::newRow("EAN-2 too short") << 23 << 0 << "7" << true << 1 << "barcodeContentWaring2" << "07";
    QTest::newRow("UPC-E with number system and check") << 15 << 0 << "01234565" << true << 0 << "" << "0123456";
    QTest::newRow("UPC-E with number system 2") << 15 << 0 << "21234565" << true << 1 << "barcodeContentWaring5" << "212345";
    QTest::newRow("UPC-E too short") << 15 << 0 << "123" << true << 1 << "barcodeContentWaring4" << "000123";
    QTest::newRow("UPC-A + EAN-2 of 14") << 27 << 0 << "03600029145212" << true << 0 << "" << "0360002914512";
    QTest::newRow("UPC-A + EAN-2 of 16") << 27 << 0 << "0360002914521299" << true << 0 << "" << "0360002914512";
    QTest::newRow("UPC-A + EAN-2 of 2") << 27 << 0 << "12" << true << 1 << "barcodeContentWaring4" << "0000000000012";
    QTest::newRow("UPC-E + EAN-5 of 2") << 30 << 0 << "12" << true << 1 << "barcodeContentWaring4" << "00000000012";
    QTest::newRow("Telepen takes digits only in the check") << 25 << 0 << "AB" << false << 2
                                                            << "barcodeContentError  'A' , 'B'" << "AB";
    QTest::newRow("Codabar") << 11 << 0 << "A12" << false << 2 << "barcodeContentError  'A'" << "A12";
    QTest::newRow("RM4SCC") << 26 << 0 << "SN34RD1A" << true << 0 << "" << "SN34RD1A";
    QTest::newRow("unknown number draws as Code 128") << 40 << 0 << "any text" << true << 0 << "" << "any text";
}

void TestContentCheck::linear()
{
    QFETCH(int, codeType);
    QFETCH(int, characterNum);
    QFETCH(QString, content);
    QFETCH(bool, passes);
    QFETCH(int, state);
    QFETCH(QString, message);
    QFETCH(QString, repaired);

    ElData el(1, ElementType::barcode);
    auto *style = el.styleAs<ElBarcodeStyle>();
    style->codeType = codeType;
    style->characterNum = characterNum;
    QCOMPARE(TemplateUtils::checkBarContent(el, content), passes);
    QCOMPARE(getChangedContent(*style, content), repaired);
    QCOMPARE(style->contentState, state);
    QCOMPARE(style->contentMessage, message);
}

void TestContentCheck::messages_data()
{
    QTest::addColumn<int>("codeType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message");
    QTest::newRow("three listed, then dots") << 12 << "ab#cd" << "barcodeContentError  'a' , 'b' , '#' , ...";
    QTest::newRow("repeats listed once") << 12 << "aaa" << "barcodeContentError  'a'";
    QTest::newRow("all allowed") << 12 << "AB-12" << "";
}

void TestContentCheck::messages()
{
    QFETCH(int, codeType);
    QFETCH(QString, content);
    QFETCH(QString, message);
    ElData el(1, ElementType::barcode);
    el.styleAs<ElBarcodeStyle>()->codeType = codeType;
    QCOMPARE(TemplateUtils::disqualificationContent(content, el), message);
}

void TestContentCheck::twoD_data()
{
    QTest::addColumn<int>("qrType");
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QString>("message");
    QTest::newRow("QR takes Chinese") << 0 << QStringLiteral("中文 text") << true << "";
    QTest::newRow("Data Matrix refuses Chinese") << 2 << QStringLiteral("ab中") << false
                                                 << QStringLiteral("barcodeContentError  '中'");
    QTest::newRow("QR version 1 too small") << 5 << QString(40, QLatin1Char('x')) << false << "barcodeContentError1";
    QTest::newRow("PDF417") << 1 << "PDF417 content" << true << "";
    QTest::newRow("Aztec") << 3 << "Aztec content" << true << "";
}

void TestContentCheck::twoD()
{
    QFETCH(int, qrType);
    QFETCH(QString, content);
    QFETCH(bool, passes);
    QFETCH(QString, message);
    ElData el(1, ElementType::qr);
    auto *style = el.styleAs<ElQRCodeStyle>();
    if (qrType == 5) { // a fixed version 1 symbol holds 17 bytes at level L
        style->qrType = 0;
        style->qrTypeNumber = 1;
    } else {
        style->qrType = qrType;
    }
    QCOMPARE(TemplateUtils::checkBarContent(el, content), passes);
    QCOMPARE(style->contentState, passes ? 0 : 2);
    QCOMPARE(style->contentMessage, message);
}

void TestContentCheck::pdf417LevelAtAndPastCapacity_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("columns"); // 0: automatic
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("message"); // English; "" when the level is kept
    const auto chinese = [](int n) { return QString(n, u'\u4e2d'); }; // 3 bytes each, byte compaction
    const auto lowered = [](int from, int to) {
        return QStringLiteral("The content is too long for security level %1; level %2 is used").arg(from).arg(to);
    };
    // Levels up to 5 hold the longest content (990 bytes) whatever it is.
    QTest::newRow("level 5, 330 characters") << 5 << 0 << chinese(330) << "";
    // Descriptor, data and the level's check words make at most 928 codewords.
    QTest::newRow("level 6 at capacity") << 6 << 0 << chinese(319) << "";
    QTest::newRow("level 6 past capacity") << 6 << 0 << chinese(320) << lowered(6, 5);
    QTest::newRow("level 7 at capacity") << 7 << 0 << chinese(268) << "";
    QTest::newRow("level 7 past capacity") << 7 << 0 << chinese(269) << lowered(7, 6);
    QTest::newRow("level 8 at capacity") << 8 << 0 << chinese(165) << "";
    QTest::newRow("level 8 past capacity") << 8 << 0 << chinese(166) << lowered(8, 7);
    QTest::newRow("level 8, 830 letters") << 8 << 0 << QString(830, u'A') << "";
    QTest::newRow("level 8, 840 letters") << 8 << 0 << QString(840, u'A') << lowered(8, 7);
    QTest::newRow("level 8 in 29 columns, 832 letters") << 8 << 29 << QString(832, u'A') << lowered(8, 7);
}

// Content past what a PDF417 symbol holds at the chosen level is drawn at a lower one, and
// the warning names both.
void TestContentCheck::pdf417LevelAtAndPastCapacity()
{
    QFETCH(int, level);
    QFETCH(int, columns);
    QFETCH(QString, content);
    QFETCH(QString, message);
    QFile file(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject strings = QJsonDocument::fromJson(file.readAll()).object();
    I18n::setTranslator([strings](const QString &key) { return strings.value(key).toString(key); });
    ElData el(1, ElementType::qr);
    auto *style = el.styleAs<ElQRCodeStyle>();
    style->qrType = 1;
    style->securityLevel = level;
    style->pdfCols = columns;
    const bool passes = TemplateUtils::checkBarContent(el, content);
    I18n::setTranslator(nullptr);
    QVERIFY(passes);
    QCOMPARE(style->contentState, message.isEmpty() ? 0 : 1);
    QCOMPARE(style->contentMessage, message);
}

void TestContentCheck::helpers()
{
    QCOMPARE(TemplateUtils::checkSumModulo10(QStringLiteral("400638133393")), QStringLiteral("1"));
    QCOMPARE(TemplateUtils::checkSumModulo10(QStringLiteral("9638507")), QStringLiteral("4"));
    QVERIFY(TemplateUtils::checkLength(QStringLiteral("9638507"), 8));
    QVERIFY(!TemplateUtils::checkLength(QStringLiteral("963850"), 8));
    QCOMPARE(TemplateUtils::upceToUpca(QStringLiteral("01234565")), QStringLiteral("012345000065"));
    QCOMPARE(TemplateUtils::upceToUpca(QStringLiteral("425261")), QStringLiteral("042100005264"));
    QCOMPARE(TemplateUtils::upceToUpca(QStringLiteral("21234565")), QString());
    QCOMPARE(TemplateUtils::upceToUpca(QStringLiteral("12ab56")), QString());
    QVERIFY(TemplateUtils::checkUPCE(QStringLiteral("01234565")));
    QCOMPARE(TemplateUtils::getCutOutContent(QStringLiteral("12"), 4), QStringLiteral("0012"));
    QCOMPARE(TemplateUtils::getCutOutContent(QStringLiteral("123456"), 4), QStringLiteral("1234"));
}

QTEST_APPLESS_MAIN(TestContentCheck)
#include "tst_contentcheck.moc"
