#include "Barcode2DTest.h"

#include "barcode/Aztec.h"

#include <QtTest>

namespace {

template <class BitList>
QString bitString(const BitList &bits)
{
    QString s;
    for (bool b : bits)
        s += b ? u'1' : u'0';
    return s;
}

QString bits(int value, int count)
{
    return QStringLiteral("%1").arg(value, count, 2, QLatin1Char('0'));
}

QByteArray highBytes(int n)
{
    QByteArray data(n, '\0');
    for (int i = 0; i < n; ++i)
        data[i] = char(128 + (i * 37) % 128);
    return data;
}

// Many symbols of one kind of content, from a fixed seed: digits, upper and lower case,
// punctuation and pairs, control characters, and any byte.
std::vector<QByteArray> contentsOf(const char *alphabet, int count, int maxLength)
{
    std::vector<QByteArray> out;
    const int n = int(qstrlen(alphabet));
    quint32 seed = 2024;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        QByteArray data(1 + int(seed >> 8) % maxLength, '\0');
        for (char &c : data) {
            seed = seed * 1103515245u + 12345u;
            c = n > 0 ? alphabet[(seed >> 16) % quint32(n)] : char(seed >> 24);
        }
        out.push_back(data);
    }
    return out;
}

} // namespace

class TstAztec : public QObject {
    Q_OBJECT

private slots:
    void bitCosts_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("A: one upper code") << QByteArray("A") << bits(2, 5);
        QTest::newRow("a: latch to lower, not binary shift") << QByteArray("a") << bits(28, 5) + bits(2, 5);
        QTest::newRow("1. 2 stays in digit mode")
            << QByteArray("1. 2") << bits(30, 5) + bits(3, 4) + bits(13, 4) + bits(1, 4) + bits(4, 4);
        QTest::newRow("lone double quote: punctuation shift")
            << QByteArray("\"") << bits(0, 5) + bits(7, 5);
        QTest::newRow("lone byte 0: binary shift")
            << QByteArray(1, '\0') << bits(31, 5) + bits(1, 5) + bits(0, 8);
        QTest::newRow("CR LF pair") << QByteArray("A\r\n") << bits(2, 5) + bits(0, 5) + bits(2, 5);
    }
    void bitCosts()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        QCOMPARE(bitString(aztec::highLevelEncode(data)), expected);
    }

    void binaryShiftHeaders_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("headerBits");
        QTest::newRow("31 bytes: one 5-bit length") << 31 << 10;
        QTest::newRow("32 bytes: two 5-bit headers") << 32 << 20;
        QTest::newRow("62 bytes: two 5-bit headers") << 62 << 20;
        QTest::newRow("63 bytes: a 16-bit length") << 63 << 21;
    }
    void binaryShiftHeaders()
    {
        QFETCH(int, count);
        QFETCH(int, headerBits);
        const std::vector<bool> b = aztec::highLevelEncode(highBytes(count));
        QCOMPARE(int(b.size()), headerBits + 8 * count);
        QCOMPARE(bitString(b).left(5), bits(31, 5));
        if (count > 62)
            QCOMPARE(bitString(b).mid(5, 16), bits(count - 31, 16));
        else if (count > 31)
            QCOMPARE(bitString(b).mid(10 + 31 * 8, 10), bits(31, 5) + bits(count - 31, 5));
    }

    void symbolChoice()
    {
        const aztec::Symbol a = aztec::encode("A");
        QVERIFY(a.compact);
        QCOMPARE(a.layers, 1);
        QCOMPARE(a.matrix.width, 15);
        QCOMPARE(a.wordSize, 6);
        QCOMPARE(a.dataWords, 1);
        // 2 zero bits, 1 data word, 16 check words of 6 bits.
        QCOMPARE(int(a.messageBits.size()), 2 + 17 * 6);
        QCOMPARE(bitString(a.messageBits).left(2), QStringLiteral("00"));

        const aztec::Symbol fit = aztec::encode(highBytes(1000));
        QVERIFY(!fit.compact);
        QVERIFY_THROWS_EXCEPTION(BarcodeException, aztec::encode(highBytes(2000)));
        try {
            BarcodeAztec().verifyBytes(highBytes(2000));
            QFAIL("2000 high bytes fit no symbol");
        } catch (const BarcodeException &e) {
            QCOMPARE(e.message(), QStringLiteral("BarcodeException: Data too large for an aztec code"));
        }
    }

    // Every module of many symbols, as one digest per kind of content: the encoder was made
    // faster without changing a module (the digests are those of the plain implementation,
    // whose symbols zxingDecodes reads back).
    void sameSymbolsAsBefore_data()
    {
        QTest::addColumn<QByteArray>("alphabet");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("label texts") << QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz -,.:/")
                                     << 300 << 90 << QByteArray("41eb3883dfbd21b6cad052f3a87132fc90950f14");
        QTest::newRow("digits and pairs") << QByteArray("0123456789., :\r\n") << 200 << 200 << QByteArray("45f491d5f0e43db7f92d8489a346421f1e7dbe71");
        QTest::newRow("mixed and punctuation") << QByteArray("@\\^_`|~\x01\x1b\x7f!\"#$%&'()*+-/;<=>?[]{}aA")
                                               << 200 << 200 << QByteArray("064c14028f231d8bd878aad181fcc867c8ecf360");
        QTest::newRow("any byte") << QByteArray() << 120 << 1900 << QByteArray("c3c0269c1d9e92a60744a02cd4e35de79bf84106");
    }
    void sameSymbolsAsBefore()
    {
        QFETCH(QByteArray, alphabet);
        QFETCH(int, count);
        QFETCH(int, maxLength);
        QFETCH(QByteArray, digest);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        int index = 0;
        for (const QByteArray &data : contentsOf(alphabet.constData(), count, maxLength)) {
            // Some of them read back, so that the digests stand for readable symbols.
            if (index++ % 20 == 0) {
                const ZXing::Result r = Barcode2DTest::zxingRead(Barcode2DTest::draw(BarcodeAztec(), data, 3, 3),
                                                                 ZXing::BarcodeFormat::Aztec);
                QByteArray read = Barcode2DTest::bytesOf(r);
                // zxing-cpp takes ten or more padding bits (all ones) for a binary shift of
                // 31 bytes it then finds no bits for, and gives zeros.
                if (read.size() == data.size() + 31 && read.endsWith(QByteArray(31, '\0')))
                    read.chop(31);
                QCOMPARE(read, data);
            }
            Barcode2DMatrix m;
            try {
                m = BarcodeAztec().convert(data);
            } catch (const BarcodeException &) {
                hash.addData("too large");
                continue;
            }
            hash.addData(QByteArray::number(m.width));
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(m.modules.data()), qsizetype(m.modules.size())));
        }
        QCOMPARE(hash.result().toHex(), digest);
    }

    // Symbols of each layer count, compact and full-range, read back by zxing-cpp.
    void zxingDecodes_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("layers");
        QTest::addColumn<int>("size");
        // Upper-case letters cost 5 bits; n letters fill the symbol whose data bits and
        // error correction (33 % + 11) first reach them.
        struct Row {
            const char *name;
            int letters;
            bool compact;
            int layers;
            int size;
        };
        const Row rows[] = {
            {"compact 1 layer", 10, true, 1, 15},     {"compact 2 layers", 30, true, 2, 19},
            {"compact 3 layers", 50, true, 3, 23},    {"compact 4 layers", 80, true, 4, 27},
            // Past 64 data words: full-range, although compact 4 layers has the bits.
            {"full 4 layers", 100, false, 4, 31},
            {"full 5 layers", 120, false, 5, 37},     {"full 8 layers", 250, false, 8, 49},
            {"full 12 layers", 500, false, 12, 67},   {"full 22 layers", 1500, false, 22, 109},
            {"full 23 layers", 1600, false, 23, 113},
        };
        for (const Row &r : rows) {
            QByteArray letters(r.letters, 'A');
            for (int i = 0; i < r.letters; ++i)
                letters[i] = char('A' + (i * 7) % 26);
            QTest::newRow(r.name) << letters << r.compact << r.layers << r.size;
        }
        QTest::newRow("all modes and pairs")
            << QByteArray("Lot 42, qty. 7: ok\r\nmix @\\^_`|~ #$%&'()*+-./:;<=>?[]{} end") << true << 0 << 0;
        QTest::newRow("latin-1") << QByteArray("Gr\xfc\xdf" "e \xe0 bient\xf4t") << true << 0 << 0;
        QTest::newRow("utf-8") << QStringLiteral("\u00c9tiquette \u6807\u7b7e \u20ac").toUtf8() << true << 0 << 0;
        QTest::newRow("every byte value") << [] {
            QByteArray b;
            for (int i = 0; i < 256; ++i)
                b.append(char(i));
            return b;
        }() << false << 0 << 0;
        QTest::newRow("1000 high bytes") << highBytes(1000) << false << 0 << 0;
        // 14421 bits and 4770 of error correction exceed 31 layers.
        QTest::newRow("full 32 layers") << highBytes(1800) << false << 32 << 151;
        QTest::newRow("largest length") << QByteArray(BarcodeAztec::kMaxBytes, 'z') << false << 0 << 0;
    }
    void zxingDecodes()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, compact);
        QFETCH(int, layers);
        QFETCH(int, size);
        const aztec::Symbol symbol = aztec::encode(data);
        if (layers > 0) {
            QCOMPARE(symbol.compact, compact);
            QCOMPARE(symbol.layers, layers);
            QCOMPARE(symbol.matrix.width, size);
            QCOMPARE(symbol.matrix.height, size);
        }
        BarcodeAztec code;
        QCOMPARE(code.matrix(data), symbol.matrix);
        const QImage image = Barcode2DTest::draw(code, data, 3, 3);
        const ZXing::Result r = Barcode2DTest::zxingRead(image, ZXing::BarcodeFormat::Aztec);
        QVERIFY2(r.isValid(), "zxing read nothing");
        QCOMPARE(Barcode2DTest::bytesOf(r), data);
    }
};

QTEST_GUILESS_MAIN(TstAztec)
#include "tst_aztec.moc"
