/*
 * Checks BarcodeQR against three outside programs: the qrcodegen library, zint and the ZXing
 * reader. Byte arrays of chosen lengths go through convert, and the matrix that comes back is
 * compared by width, module for module, or after it has been drawn as an image and read again. A
 * slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name once for
 * each row, which it picks up with QFETCH. Refused input is tested too, down to the text of the
 * exception. The slots share no state, so each can run alone.
 */
#include "Barcode2DTest.h"
#include "BarcodeTestUtil.h"

#include "barcode/QRCode.h"

#include <qrcodegen.hpp>

#include <QtTest>

// Test tables carry their cells by metatype, so the enum is registered here before addColumn and
// QFETCH name it.
Q_DECLARE_METATYPE(BarcodeQRCorrectionLevel)

namespace {

// Runs through a to z and starts again, so 28 bytes end in z, a, b. The content follows from the
// length alone, which keeps the symbols repeatable.
QByteArray bytesOfLength(int n)
{
    QByteArray data(n, 'x');
    for (int i = 0; i < n; ++i)
        data[i] = char('a' + i % 26);
    return data;
}

// The level's number is used as an index, so this holds only while BarcodeQRCorrectionLevel counts
// from 0 in the order low, medium, quartile, high. Another order would still compile and would ask
// the library for the wrong level.
qrcodegen::QrCode::Ecc encoderLevel(BarcodeQRCorrectionLevel level)
{
    const qrcodegen::QrCode::Ecc levels[] = {qrcodegen::QrCode::Ecc::LOW, qrcodegen::QrCode::Ecc::MEDIUM,
                                             qrcodegen::QrCode::Ecc::QUARTILE, qrcodegen::QrCode::Ecc::HIGH};
    return levels[int(level)];
}

// The mask a symbol names in its format information (the copy around the top-left finder).
int maskOf(const Barcode2DMatrix &m)
{
    // Collects 15 bits, lowest first: ten bits of error correction, then three of mask, then two
    // of level at the top.
    int bits = 0;
    for (int i = 0; i < 15; ++i) {
        // The path runs down column 8 and then left along row 8. It steps over row 6 and column 6,
        // which belong to the timing patterns: bit 5 is in row 5 but bit 6 in row 7, bit 8 is in
        // column 7 but bit 9 in column 5.
        const int x = i <= 7 ? 8 : i == 8 ? 7 : 14 - i;
        const int y = i <= 5 ? i : i <= 7 ? i + 1 : 8;
        bits |= int(m.at(y, x)) << i;
    }
    // The XOR takes off the fixed pattern that the standard lays over the format bits. For level
    // L, coded 01, and mask 5 the shift leaves 01101, which is 13, and the & 7 drops the level to
    // give 5.
    return ((bits ^ 0x5412) >> 10) & 7;
}

} // namespace

class TstQRCode : public QObject {
    Q_OBJECT

private slots:
    // A symbol of version v is 4v + 17 modules wide. A byte message costs 4 bits of mode, a count
    // of 8 bits (16 from version 10 on) and 8 bits for each byte. Version 1 at L holds 152 bits,
    // so 17 bytes (148) fit and 18 bytes (156) need version 2.
    void automaticVersion_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<BarcodeQRCorrectionLevel>("level");
        QTest::addColumn<int>("size");
        QTest::newRow("17 bytes at L: version 1") << 17 << BarcodeQRCorrectionLevel::low << 21;
        QTest::newRow("18 bytes at L: version 2") << 18 << BarcodeQRCorrectionLevel::low << 25;
        QTest::newRow("14 bytes at M: version 1") << 14 << BarcodeQRCorrectionLevel::medium << 21;
        QTest::newRow("11 bytes at Q: version 1") << 11 << BarcodeQRCorrectionLevel::quartile << 21;
        // Version 1 at H holds 72 bits: 7 bytes take 68, while 8 bytes take 76 and move up a
        // version.
        QTest::newRow("7 bytes at H: version 1") << 7 << BarcodeQRCorrectionLevel::high << 21;
        QTest::newRow("8 bytes at H: version 2") << 8 << BarcodeQRCorrectionLevel::high << 25;
        // With the 16-bit count this is 4 + 16 + 23624 = 23644 bits of the 23648 that version 40
        // holds at L, so one more byte would not fit.
        QTest::newRow("2953 bytes at L: version 40") << 2953 << BarcodeQRCorrectionLevel::low << 177;
    }
    void automaticVersion()
    {
        QFETCH(int, bytes);
        QFETCH(BarcodeQRCorrectionLevel, level);
        QFETCH(int, size);
        BarcodeQR qr(std::nullopt, level);
        const Barcode2DMatrix m = qr.convert(bytesOfLength(bytes));
        QCOMPARE(m.width, size);
        QCOMPARE(m.height, size);
        QCOMPARE(int(m.modules.size()), size * size);
        for (int c = 0; c < 7; ++c)
            QVERIFY(m.at(0, c)); // the top-left finder pattern
        // Column 7 is the light separator next to the finder. As the finder starts at column 0,
        // the matrix has no quiet zone of its own.
        QVERIFY(!m.at(0, 7));
    }

    // The level is read back from the drawn symbol, not taken from the object. Ten bytes need 92
    // bits, and version 1 holds 104 at Q but 72 at H, which is why Q is the level a boosting
    // encoder would reach.
    void levelIsNotRaised()
    {
        // 10 bytes fit version 1 at L, M and Q; a boosting encoder would answer Q for L.
        const QByteArray data = bytesOfLength(10);
        for (auto level : {BarcodeQRCorrectionLevel::low, BarcodeQRCorrectionLevel::medium}) {
            const QImage image = Barcode2DTest::draw(BarcodeQR(std::nullopt, level), data, 4, 4);
            const ZXing::Result r = Barcode2DTest::zxingRead(image, ZXing::BarcodeFormat::QRCode);
            QVERIFY(r.isValid());
            QCOMPARE(QString::fromStdString(r.ecLevel()),
                     level == BarcodeQRCorrectionLevel::low ? QStringLiteral("L") : QStringLiteral("M"));
        }
        // H never needs a lower version than L.
        for (int n : {20, 100, 500}) {
            // Width grows with the version, so it stands in for it. For 20 bytes it is 25 at L
            // (version 2) and 29 at H (version 3); equal widths are accepted too.
            const int low = BarcodeQR(std::nullopt, BarcodeQRCorrectionLevel::low).convert(bytesOfLength(n)).width;
            const int high = BarcodeQR(std::nullopt, BarcodeQRCorrectionLevel::high).convert(bytesOfLength(n)).width;
            QVERIFY(high >= low);
        }
    }

    // Every module, and so the chosen mask, is what the encoder's own mask search gives,
    // at every level and across the versions (with and without version information).
    void sameSymbolAsTheEncoder_data()
    {
        QTest::addColumn<BarcodeQRCorrectionLevel>("level");
        QTest::addColumn<int>("fixed"); // 0: the smallest version that holds the data
        const std::pair<BarcodeQRCorrectionLevel, const char *> levels[] = {
            {BarcodeQRCorrectionLevel::low, "L"}, {BarcodeQRCorrectionLevel::medium, "M"},
            {BarcodeQRCorrectionLevel::quartile, "Q"}, {BarcodeQRCorrectionLevel::high, "H"}};
        for (const auto &[level, name] : levels) {
            QTest::addRow("%s, version chosen", name) << level << 0;
            // Version information first appears in version 7, so 6 and 7 lie on either side of
            // that change.
            for (int v : {1, 2, 6, 7, 14, 21, 32, 40})
                QTest::addRow("%s, version %d", name, v) << level << v;
        }
    }
    void sameSymbolAsTheEncoder()
    {
        QFETCH(BarcodeQRCorrectionLevel, level);
        QFETCH(int, fixed);
        // The 0 of the table becomes an empty optional for BarcodeQR, and the range 1 to 40 for
        // the library.
        const std::optional<int> version = fixed ? std::optional<int>(fixed) : std::nullopt;
        // The fixed seed gives the same bytes on every run, so a reported length and module can be
        // found again.
        quint32 seed = 12345;
        const int maxLength = version ? std::min(*version * 15, 1200) : 1200;
        // The step grows with the length: 1, 2, 3, 5, 7, 10, 14 and so on. Short messages are
        // covered closely and long ones stay few.
        for (int length = 1; length <= maxLength; length += 1 + length / 3) {
            QByteArray data(length, 0);
            for (char &c : data) {
                seed = seed * 1103515245u + 12345u;
                // The top eight bits are taken because the low bits of a generator like this
                // repeat after a short cycle. Every byte value can occur, not just text.
                c = char(seed >> 24);
            }
            const std::vector<std::uint8_t> bytes(data.cbegin(), data.cend());
            std::optional<qrcodegen::QrCode> expected;
            try {
                // Mask -1 makes the library search for the mask itself, and the last false keeps
                // it from raising the level. With boosting on, the format bits could differ though
                // the data is the same.
                expected = qrcodegen::QrCode::encodeSegments({qrcodegen::QrSegment::makeBytes(bytes)},
                                                             encoderLevel(level), version.value_or(1),
                                                             version.value_or(40), -1, false);
            } catch (const qrcodegen::data_too_long &) {
                // Lengths only grow in this loop, so once one is too long the rest are as well.
                // Version 1 at H stops at 10 bytes, after 1, 2, 3, 5 and 7.
                break;
            }
            const Barcode2DMatrix ours = BarcodeQR(version, level).convert(data);
            QCOMPARE(ours.width, expected->getSize());
            // Our at takes the row first and getModule takes x first, hence the swapped arguments.
            for (int y = 0; y < ours.height; ++y)
                for (int x = 0; x < ours.width; ++x)
                    if (ours.at(y, x) != expected->getModule(x, y))
                        QFAIL(qPrintable(QStringLiteral("length %1: module (%2, %3) differs, encoder mask %4")
                                             .arg(length).arg(x).arg(y).arg(expected->getMask())));
        }
    }


    // zint makes the same symbol, module for module, from the same bytes, level, version and
    // mask: lower-case letters, which it too writes as one byte segment.
    void sameSymbolAsZint_data()
    {
        QTest::addColumn<BarcodeQRCorrectionLevel>("level");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("length");
        const std::pair<BarcodeQRCorrectionLevel, const char *> levels[] = {
            {BarcodeQRCorrectionLevel::low, "L"}, {BarcodeQRCorrectionLevel::medium, "M"},
            {BarcodeQRCorrectionLevel::quartile, "Q"}, {BarcodeQRCorrectionLevel::high, "H"}};
        // Versions with one block and with several of two lengths, with and without version
        // information, and both widths of the byte count.
        const std::pair<int, int> versions[] = {{1, 3}, {2, 7}, {6, 29}, {7, 32}, {10, 60}, {14, 100}, {27, 400}, {40, 600}};
        for (const auto &[level, name] : levels)
            for (const auto &[version, length] : versions)
                QTest::addRow("%s, version %d, %d bytes", name, version, length) << level << version << length;
    }
    void sameSymbolAsZint()
    {
        QFETCH(BarcodeQRCorrectionLevel, level);
        QFETCH(int, version);
        QFETCH(int, length);
        // Each pair of version and length has its own seed, for example 1 * 131 + 3 = 134, and the
        // four levels of a pair encode the same letters.
        quint32 seed = quint32(version * 131 + length);
        QByteArray data(length, 'a');
        for (char &c : data) {
            seed = seed * 1103515245u + 12345u;
            c = char('a' + (seed >> 16) % 26);
        }
        const Barcode2DMatrix ours = BarcodeQR(version, level).convert(data);
        // zint counts its levels from 1 for L, hence the + 1. It is given the mask read from our
        // symbol, so this test says nothing about the choice of mask; sameSymbolAsTheEncoder
        // covers that.
        const auto zint = BarcodeTestUtil::zintDump(
            QStringLiteral("QRCODE"), QString::fromLatin1(data),
            {QStringLiteral("--vers=%1").arg(version), QStringLiteral("--secure=%1").arg(int(level) + 1),
             QStringLiteral("--mask=%1").arg(maskOf(ours))});
        QCOMPARE(int(zint.size()), ours.height);
        for (int y = 0; y < ours.height; ++y) {
            // A row of the dump may be longer than the symbol, and columns past our width are not
            // compared. The check keeps the index below within the row.
            QVERIFY(int(zint[std::size_t(y)].size()) >= ours.width);
            for (int x = 0; x < ours.width; ++x)
                if (zint[std::size_t(y)][std::size_t(x)] != bool(ours.at(y, x)))
                    QFAIL(qPrintable(QStringLiteral("module (%1, %2) differs").arg(x).arg(y)));
        }
    }

    void fixedVersion()
    {
        // One byte would fit version 1, but the fixed version wins over the smallest: 4 * 5 + 17 =
        // 37.
        BarcodeQR qr(5, BarcodeQRCorrectionLevel::low);
        QCOMPARE(qr.convert("a").width, 37);
        BarcodeQR small(1, BarcodeQRCorrectionLevel::low);
        QCOMPARE(small.convert(bytesOfLength(17)).width, 21);
        // There is nothing to compare here: verifyBytes has to return, since an exception that
        // leaves the slot fails the test.
        small.verifyBytes(bytesOfLength(17));
    }

    // Every refusal is a BarcodeException in the encoder's words, from convert itself and
    // from the lazy bars (which the painter turns into no code); verify says the same.
    void refusals_data()
    {
        QTest::addColumn<std::optional<int>>("version"); // none: the smallest that holds the data
        QTest::addColumn<BarcodeQRCorrectionLevel>("level");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        const auto L = BarcodeQRCorrectionLevel::low;
        // 4 + 8 + 18 * 8 = 156 bits, set against the capacity of the fixed version.
        QTest::newRow("version 1 at L, 18 bytes")
            << std::optional<int>(1) << L << 18 << "Data length = 156 bits, Max capacity = 152 bits";
        QTest::newRow("version 1 at H, 18 bytes") << std::optional<int>(1) << BarcodeQRCorrectionLevel::high << 18
                                                  << "Data length = 156 bits, Max capacity = 72 bits";
        // Without a fixed version the message quotes the capacity of version 40, the last one
        // tried, and counts 16 bits for the length: 4 + 16 + 2954 * 8 = 23652.
        QTest::newRow("any version at L, 2954 bytes")
            << std::optional<int>() << L << 2954 << "Data length = 23652 bits, Max capacity = 23648 bits";
        QTest::newRow("any version at M, 2431 bytes (a long app link)")
            << std::optional<int>() << BarcodeQRCorrectionLevel::medium << 2431
            << "Data length = 19468 bits, Max capacity = 18672 bits";
        QTest::newRow("version 0") << std::optional<int>(0) << L << 1 << "QR-Code version 0 is not 1 to 40";
        QTest::newRow("version 41") << std::optional<int>(41) << L << 1 << "QR-Code version 41 is not 1 to 40";
    }
    void refusals()
    {
        QFETCH(std::optional<int>, version);
        QFETCH(BarcodeQRCorrectionLevel, level);
        QFETCH(int, length);
        QFETCH(QString, message);
        const BarcodeQR qr(version, level);
        const QByteArray data = bytesOfLength(length);
        try {
            (void)qr.convert(data);
            QFAIL("convert took the data");
        } catch (const BarcodeException &e) {
            QCOMPARE(e.message(), message);
        }
        // makeBytes and all stand in one statement, so the refusal may come from either call.
        try {
            (void)qr.makeBytes(data, 100, 100).all();
            QFAIL("the bars were made");
        } catch (const BarcodeException &e) {
            QCOMPARE(e.message(), message);
        }
        // verifyBytes has a length limit with a message of its own, which capacityLimits checks.
        // The row of 2954 bytes therefore ends here, while 2431 bytes go on.
        if (length > BarcodeQR::kMaxBytes)
            return; // the length check speaks first
        try {
            qr.verifyBytes(data);
            QFAIL("verify took the data");
        } catch (const BarcodeException &e) {
            // The same text as from convert, but verifyBytes puts the exception's name in front of
            // it.
            QCOMPARE(e.message(), QStringLiteral("BarcodeException: ") + message);
        }
    }

    // Data the symbol cannot hold is refused in the words of the reference encoder.
    void tooLongInTheEncodersWords_data()
    {
        QTest::addColumn<int>("version"); // 0: the smallest that holds the data
        QTest::addColumn<BarcodeQRCorrectionLevel>("level");
        QTest::addColumn<int>("length");
        QTest::newRow("version 1 at L, 18 bytes") << 1 << BarcodeQRCorrectionLevel::low << 18;
        QTest::newRow("version 9, 255 bytes") << 9 << BarcodeQRCorrectionLevel::low << 255;
        // Eight bits count up to 255, so a length of 256 cannot even be written in the count
        // field, unlike the row above, which only lacks room for its data. The row of 65536 does
        // the same to the 16-bit count.
        QTest::newRow("version 9, a count past its 8 bits") << 9 << BarcodeQRCorrectionLevel::low << 256;
        QTest::newRow("any version at H, 1274 bytes") << 0 << BarcodeQRCorrectionLevel::high << 1274;
        QTest::newRow("any version at L, 2954 bytes") << 0 << BarcodeQRCorrectionLevel::low << 2954;
        QTest::newRow("any version, a count past its 16 bits") << 0 << BarcodeQRCorrectionLevel::low << 65536;
    }
    void tooLongInTheEncodersWords()
    {
        QFETCH(int, version);
        QFETCH(BarcodeQRCorrectionLevel, level);
        QFETCH(int, length);
        const QByteArray data = bytesOfLength(length);
        // Stays empty if the library accepts the data. The check after the try block then fails
        // the row, so a length that fits cannot pass unnoticed.
        QString expected;
        try {
            qrcodegen::QrCode::encodeSegments(
                {qrcodegen::QrSegment::makeBytes(std::vector<std::uint8_t>(data.cbegin(), data.cend()))},
                encoderLevel(level), version ? version : 1, version ? version : 40, -1, false);
        } catch (const qrcodegen::data_too_long &e) {
            expected = QString::fromUtf8(e.what());
        }
        QVERIFY(!expected.isEmpty());
        try {
            (void)BarcodeQR(version ? std::optional<int>(version) : std::nullopt, level).convert(data);
            QFAIL("the data was taken");
        } catch (const BarcodeException &e) {
            QCOMPARE(e.message(), expected);
        }
    }

    void capacityLimits()
    {
        // kMaxBytes is what version 40 holds at L. The other three levels hold less, so the same
        // bytes have to be refused there.
        const QByteArray largest = bytesOfLength(BarcodeQR::kMaxBytes);
        for (auto level : {BarcodeQRCorrectionLevel::medium, BarcodeQRCorrectionLevel::quartile,
                           BarcodeQRCorrectionLevel::high})
            QVERIFY_THROWS_EXCEPTION(BarcodeException, BarcodeQR(std::nullopt, level).convert(largest));
        try {
            BarcodeQR(std::nullopt, BarcodeQRCorrectionLevel::low).verifyBytes(largest + 'x');
            QFAIL("2954 bytes are over the length limit");
        } catch (const BarcodeException &e) {
            QVERIFY(e.message().contains(QStringLiteral("maximum length is 2953 for QR-Code Barcode")));
        }
    }

    void zxingDecodes_data()
    {
        QTest::addColumn<std::optional<int>>("version");
        QTest::addColumn<BarcodeQRCorrectionLevel>("level");
        QTest::addColumn<QString>("text");
        const BarcodeQRCorrectionLevel levels[] = {BarcodeQRCorrectionLevel::low, BarcodeQRCorrectionLevel::medium,
                                                   BarcodeQRCorrectionLevel::quartile, BarcodeQRCorrectionLevel::high};
        const char *names[] = {"L", "M", "Q", "H"};
        for (int l = 0; l < 4; ++l) {
            QTest::addRow("%s automatic ascii", names[l]) << std::optional<int>() << levels[l]
                                                           << QStringLiteral("https://example.com/label?id=42");
            // The text is 10 characters but 16 bytes in UTF-8, so a mix-up of characters and bytes
            // would show.
            QTest::addRow("%s automatic utf-8", names[l]) << std::optional<int>() << levels[l]
                                                           << QStringLiteral("\u6807\u7b7e \u00e9t\u00e9 \u20ac");
            for (int v : {1, 2, 7, 10, 27, 40})
                QTest::addRow("%s version %d", names[l], v) << std::optional<int>(v) << levels[l]
                                                             << QStringLiteral("V%1").arg(v);
        }
        // The largest byte content of some versions at each level.
        QTest::newRow("largest of version 1 L") << std::optional<int>(1) << levels[0] << QString(17, u'z');
        // 213 bytes take 4 + 16 + 1704 = 1724 of the 1728 bits of version 10 at M; one more byte
        // would need 1732.
        QTest::newRow("largest of version 10 M") << std::optional<int>(10) << levels[1] << QString(213, u'z');
        QTest::newRow("largest of version 40 H") << std::optional<int>(40) << levels[3] << QString(1273, u'z');
        QTest::newRow("largest of all") << std::optional<int>() << levels[0] << QString(2953, u'z');
    }
    void zxingDecodes()
    {
        QFETCH(std::optional<int>, version);
        QFETCH(BarcodeQRCorrectionLevel, level);
        QFETCH(QString, text);
        BarcodeQR qr(version, level);
        const QByteArray data = text.toUtf8();
        const QImage image = Barcode2DTest::draw(qr, data, 3, 4);
        const ZXing::Result r = Barcode2DTest::zxingRead(image, ZXing::BarcodeFormat::QRCode);
        QVERIFY2(r.isValid(), "zxing read nothing");
        // Raw bytes are compared, so the result does not hang on the character set the reader
        // guesses for the text.
        QCOMPARE(Barcode2DTest::bytesOf(r), data);
        // A version chosen automatically has no expected width in the table, so only fixed ones
        // are checked: version 7 gives 45.
        if (version)
            QCOMPARE(qr.matrix(data).width, 4 * *version + 17);
    }
};

// A core application without a window system is enough here, as QImage needs none. The moc file is
// included because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TstQRCode)
#include "tst_qrcode.moc"
