#include "Barcode2DTest.h"

#include "BarcodeTestUtil.h"

#include "barcode/PDF417.h"

#include <QRandomGenerator>
#include <QtTest>

using Codewords = std::vector<int>;
Q_DECLARE_METATYPE(Codewords)
Q_DECLARE_METATYPE(Pdf417SecurityLevel)

namespace {

Codewords concat(Codewords a, const Codewords &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The numeric compaction of one short group of digits (up to 18).
Codewords numericGroup(const char *digits)
{
    std::uint64_t value = 1;
    for (const char *p = digits; *p; ++p)
        value = value * 10 + unsigned(*p - '0');
    Codewords out;
    while (value > 0) {
        out.insert(out.begin(), int(value % 900));
        value /= 900;
    }
    return out;
}

} // namespace

class TstPDF417 : public QObject {
    Q_OBJECT

private slots:
    void highLevel_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<Codewords>("codewords");
        QTest::newRow("upper case starts in text alpha") << QByteArray("AB") << Codewords{1};
        QTest::newRow("lower case latch pairs up") << QByteArray("abc") << Codewords{810, 32};
        QTest::newRow("lone digit") << QByteArray("5") << Codewords{902, 15};
        QTest::newRow("thirteen digits then text")
            << QByteArray("1234567890123AB")
            << concat(concat({902}, numericGroup("1234567890123")), {900, 1});
        QTest::newRow("one byte shifts inside text")
            << QByteArray("ABCDE\xff" "FGHIJK")
            << Codewords{1, 63, 149, 913, 255, 156, 218, 280};
        // Lower-case latch, mixed latch for the digit, punctuation shift from mixed.
        QTest::newRow("mixed and punctuation")
            << QByteArray("a1;") << Codewords{30 * 27 + 0, 30 * 28 + 1, 30 * 29 + 0};
        // The 48-bit number 0x808182838485 in base 900.
        QTest::newRow("six high bytes")
            << QByteArray("\x80\x81\x82\x83\x84\x85") << Codewords{924, 215, 318, 502, 193, 33};
    }
    void highLevel()
    {
        QFETCH(QByteArray, data);
        QFETCH(Codewords, codewords);
        QCOMPARE(pdf417::highLevelEncode(data), codewords);
    }

    void byteRuns()
    {
        // Fewer than six text bytes after a byte join it in one byte segment.
        const Codewords c = pdf417::highLevelEncode(QByteArray("ABCDE\xff" "FG"));
        QCOMPARE(c, (Codewords{1, 63, 149, 901, 255, 'F', 'G'}));
        const Codewords seven = pdf417::highLevelEncode(QByteArray("\x80\x81\x82\x83\x84\x85\x86"));
        QCOMPARE(int(seven.size()), 7);
        QCOMPARE(seven.front(), 901);
        QCOMPARE(seven.back(), 0x86);
    }

    void codewordSequence()
    {
        // Level 2, 2 columns, one data codeword: descriptor 2, 8 check words, 5 rows.
        const Codewords all = pdf417::encodeData({1}, 2, 2);
        QCOMPARE(int(all.size()), 10);
        QCOMPARE(all[0], 2);
        QCOMPARE(all[1], 1);
        BarcodePDF417 code(2, 3.0, Pdf417SecurityLevel::level2);
        const Barcode2DMatrix m = code.convert("AB");
        QCOMPARE(m.width, 103);
        QCOMPARE(m.height, 5);
        QCOMPARE(m.ratio, 3.0);
        // Level 0 of (x - 3)(x - 9): the check words of {4, 1, 900, 900}.
        QCOMPARE(pdf417::computeErrorCorrection(0, {4, 1, 900, 900}), (Codewords{617, 927}));
    }

    void columns()
    {
        QCOMPARE(BarcodePDF417(0, 2, Pdf417SecurityLevel::level8).columns(), 15);
        QCOMPARE(BarcodePDF417(31, 2, Pdf417SecurityLevel::level2).columns(), 2);
        QCOMPARE(BarcodePDF417(-1, 2, Pdf417SecurityLevel::level4).columns(), 3);
        QCOMPARE(BarcodePDF417(12, 2, Pdf417SecurityLevel::level0).columns(), 12);
    }

    void rowsOutsideThreeToNinety_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<Pdf417SecurityLevel>("level");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        QTest::newRow("one row in 30 columns") << 30 << Pdf417SecurityLevel::level0 << QByteArray("A")
                                               << "PDF417 needs 3 to 90 rows; 30 data columns give 1";
        QTest::newRow("two rows in 10 columns") << 10 << Pdf417SecurityLevel::level1 << QByteArray("ABCDEFGHIJKL")
                                                << "PDF417 needs 3 to 90 rows; 10 data columns give 2";
        QTest::newRow("over 90 rows in 1 column") << 1 << Pdf417SecurityLevel::level2 << QByteArray(200, 'a')
                                                  << "PDF417 needs 3 to 90 rows; 1 data columns give 110";
    }
    void rowsOutsideThreeToNinety()
    {
        QFETCH(int, columns);
        QFETCH(Pdf417SecurityLevel, level);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        BarcodePDF417 code(columns, 2, level);
        const auto refusal = [&](auto call) {
            try {
                call();
            } catch (const BarcodeException &e) {
                return e.message();
            }
            return QStringLiteral("<taken>");
        };
        QCOMPARE(refusal([&] { (void)code.convert(data); }), message);
        QCOMPARE(refusal([&] { (void)code.makeBytes(data, 100, 100).all(); }), message);
        QCOMPARE(refusal([&] { code.verifyBytes(data); }), QStringLiteral("BarcodeException: ") + message);
    }

    // With automatic columns (the style's default) any content up to 990 bytes gives a
    // symbol that a reader takes, at every level: the columns widen until the rows fit,
    // and a level whose check words leave too little room gives way to a lower one.
    void automaticColumnsFitEveryContent_data()
    {
        QTest::addColumn<Pdf417SecurityLevel>("level");
        QTest::addColumn<QByteArray>("data");
        QRandomGenerator random(23);
        const auto printable = [&](int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out.append(char(32 + random.bounded(95)));
            return out;
        };
        const auto bytes = [&](int n) {
            QByteArray out;
            for (int i = 0; i < n; ++i)
                out.append(char(random.bounded(256)));
            return out;
        };
        for (int level = 0; level <= 8; ++level) {
            const auto l = Pdf417SecurityLevel(level);
            QTest::addRow("level %d one letter padded to 3 rows", level) << l << QByteArray("A");
            QTest::addRow("level %d 250 printable", level) << l << printable(250);
            QTest::addRow("level %d 990 printable", level) << l << printable(990);
            QTest::addRow("level %d 990 bytes", level) << l << bytes(990);
            QTest::addRow("level %d 990 punctuation shifts", level) << l << QByteArray(990, '!');
        }
        for (int n : {200, 230, 260, 300})
            QTest::addRow("level 2 %d printable", n) << Pdf417SecurityLevel::level2 << printable(n);
    }
    void automaticColumnsFitEveryContent()
    {
        QFETCH(Pdf417SecurityLevel, level);
        QFETCH(QByteArray, data);
        BarcodePDF417 code(0, 3.0, level);
        const Barcode2DMatrix m = code.convert(data);
        QVERIFY(m.height >= BarcodePDF417::kMinRows && m.height <= BarcodePDF417::kMaxRows);
        const int columns = (m.width - 69) / 17;
        QVERIFY(columns * m.height <= BarcodePDF417::kMaxCodewords);
        const QImage image = Barcode2DTest::draw(code, data, 2, 2);
        const ZXing::Result r = Barcode2DTest::zxingRead(image, ZXing::BarcodeFormat::PDF417);
        QVERIFY2(r.isValid(), "zxing read nothing");
        QCOMPARE(Barcode2DTest::bytesOf(r), data);
        // The highest level at or below the chosen one whose check words fit.
        const int shown = QString::fromStdString(r.ecLevel()).toInt();
        QVERIFY(shown <= int(level));
        if (shown < int(level))
            QVERIFY(!pdf417::fits(int(std::min(pdf417::highLevelEncode(data).size(),
                                                pdf417::byteCompaction(data).size())),
                                  shown + 1));
        else
            QVERIFY(columns >= pdf417::defaultColumns(int(level)));
    }

    // The largest content of each level against zint, which refuses one byte more: the
    // symbol keeps the level at the edge, takes the next lower one past it, and is read
    // back by zxing-cpp either way.
    void capacityEdgeAtEachLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QByteArray>("edge");
        QByteArray high;
        for (int i = 0; i < BarcodePDF417::kMaxBytes; ++i)
            high.append(char(128 + i % 128));
        // Byte compaction: a latch, 5 codewords per 6 bytes and one per byte left over;
        // descriptor, data and 2^(level + 1) check words make at most 928.
        for (int level = 0; level <= 8; ++level) {
            const int room = BarcodePDF417::kMaxCodewords - 1 - (1 << (level + 1)) - 1;
            const int bytes = std::min(int(BarcodePDF417::kMaxBytes), room / 5 * 6 + room % 5);
            QTest::addRow("level %d, %d bytes", level, bytes) << level << high.left(bytes);
        }
        QTest::newRow("level 8, 830 letters") << 8 << QByteArray(830, 'A');
        QTest::newRow("level 7, 990 letters") << 7 << QByteArray(990, 'A');
    }
    void capacityEdgeAtEachLevel()
    {
        QFETCH(int, level);
        QFETCH(QByteArray, edge);
        const auto l = Pdf417SecurityLevel(level);
        BarcodePDF417 code(0, 3.0, l);
        const Barcode2DMatrix m = code.convert(edge);
        QCOMPARE(int(code.securityLevelFor(edge)), level);
        const int columns = (m.width - 69) / 17;
        QVERIFY2(columns * m.height <= BarcodePDF417::kMaxCodewords, qPrintable(QString::number(columns * m.height)));
        ZXing::Result r = Barcode2DTest::zxingRead(Barcode2DTest::draw(code, edge, 2, 2), ZXing::BarcodeFormat::PDF417);
        QVERIFY2(r.isValid(), "zxing read nothing at the edge");
        QCOMPARE(Barcode2DTest::bytesOf(r), edge);
        QCOMPARE(QString::fromStdString(r.ecLevel()), QString::number(level));
        const auto zint = [&](const QByteArray &data) {
            QString escaped;
            for (char c : data)
                escaped += QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
            return BarcodeTestUtil::zintDump(QStringLiteral("55"), escaped,
                                             {QStringLiteral("--secure=%1").arg(level), QStringLiteral("--esc"),
                                              QStringLiteral("--binary"), QStringLiteral("--cols=%1").arg(columns)});
        };
        // zint makes the same symbol, module for module.
        const std::vector<std::vector<bool>> theirs = zint(edge);
        QCOMPARE(int(theirs.size()), m.height);
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x)
                QVERIFY2(theirs[size_t(y)][size_t(x)] == m.modules[size_t(y * m.width + x)],
                         qPrintable(QStringLiteral("row %1 module %2").arg(y).arg(x)));
        if (edge.size() >= BarcodePDF417::kMaxBytes)
            return;
        // One byte more is past the level: zint refuses it; here the next lower level holds it.
        const QByteArray past = edge + edge.right(1);
        QVERIFY(zint(past).empty());
        r = Barcode2DTest::zxingRead(Barcode2DTest::draw(code, past, 2, 2), ZXing::BarcodeFormat::PDF417);
        QVERIFY2(r.isValid(), "zxing read nothing past the edge");
        QCOMPARE(Barcode2DTest::bytesOf(r), past);
        QCOMPARE(QString::fromStdString(r.ecLevel()), QString::number(level - 1));
        QCOMPARE(int(code.securityLevelFor(past)), level - 1);
    }

    // A column count the user set: content that does not fit the level gives way too.
    void setColumnsLowerTheLevelPastTheEdge()
    {
        const QByteArray data(830, 'A');
        BarcodePDF417 code(29, 3.0, Pdf417SecurityLevel::level8);
        QCOMPARE(code.convert(data).height, 32);
        QCOMPARE(int(code.securityLevelFor(data)), 8);
        const QByteArray past(832, 'A');
        QCOMPARE(int(code.securityLevelFor(past)), 7);
        const ZXing::Result r = Barcode2DTest::zxingRead(Barcode2DTest::draw(code, past, 2, 2),
                                                         ZXing::BarcodeFormat::PDF417);
        QVERIFY(r.isValid());
        QCOMPARE(Barcode2DTest::bytesOf(r), past);
        QCOMPARE(QString::fromStdString(r.ecLevel()), QStringLiteral("7"));
    }

    void automaticColumnsKeepTheDefaultWhileItFits()
    {
        // Little data stays in the level's default width.
        BarcodePDF417 code(0, 3.0, Pdf417SecurityLevel::level2);
        QCOMPARE(code.convert("ABCDEFGHIJ").width, 17 * 2 + 69);
        QCOMPARE(pdf417::automaticLayout(300, 2, 2), std::make_pair(4, 78));
        QCOMPARE(pdf417::automaticLayout(1, 0, 30), std::make_pair(30, 3));
    }

    void zxingDecodes_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<Pdf417SecurityLevel>("level");
        QTest::addColumn<QByteArray>("data");
        QByteArray binary;
        for (int i = 0; i < 256; ++i)
            binary.append(char(i));
        const QByteArray text = "Vellomar+ label 12/2026: Qty 40, lot #A-77; ok?";
        const QByteArray digits = "12345678901234567890123456789012345678901234567890123";
        for (int level = 0; level <= 8; ++level) {
            const auto l = Pdf417SecurityLevel(level);
            QTest::addRow("level %d text", level) << 0 << l << text;
            QTest::addRow("level %d numeric", level) << 0 << l << digits;
            QTest::addRow("level %d bytes", level) << 0 << l << binary.left(40);
        }
        QTest::newRow("1 column") << 1 << Pdf417SecurityLevel::level2 << text;
        for (int columns : {2, 5, 10, 20, 30}) {
            QTest::addRow("%d columns mixed", columns)
                << columns << Pdf417SecurityLevel::level2
                << (text + digits + binary.mid(128, 20) + "x" + text);
        }
        QTest::newRow("utf-8") << 4 << Pdf417SecurityLevel::level3
                               << QStringLiteral("\u00c9tiquette \u6807\u7b7e \u20ac").toUtf8();
        QTest::newRow("latin-1") << 4 << Pdf417SecurityLevel::level3 << QByteArray("Gr\xfc\xdf" "e");
        QTest::newRow("every byte value") << 12 << Pdf417SecurityLevel::level4 << binary;
        QTest::newRow("largest byte content") << 30 << Pdf417SecurityLevel::level2 << binary.repeated(4).left(990);
        QTest::newRow("largest digits") << 20 << Pdf417SecurityLevel::level5 << QByteArray(990, '7');
    }
    void zxingDecodes()
    {
        QFETCH(int, columns);
        QFETCH(Pdf417SecurityLevel, level);
        QFETCH(QByteArray, data);
        BarcodePDF417 code(columns, 3.0, level);
        const QImage image = Barcode2DTest::draw(code, data, 2, 2);
        const ZXing::Result r = Barcode2DTest::zxingRead(image, ZXing::BarcodeFormat::PDF417);
        QVERIFY2(r.isValid(), "zxing read nothing");
        QCOMPARE(Barcode2DTest::bytesOf(r), data);
        QCOMPARE(QString::fromStdString(r.ecLevel()), QString::number(int(level)));
    }
};

QTEST_GUILESS_MAIN(TstPDF417)
#include "tst_pdf417.moc"
