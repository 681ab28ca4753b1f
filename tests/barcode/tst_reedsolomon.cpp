/*
 * Checks the Galois fields, their polynomials and the Reed-Solomon encoder that work on them.
 * Known check words are compared first, and then random data is encoded in each field and the
 * result tested for the roots that a code word must have. The encoder has two routes, encode and
 * encodeByDivision, and both have to give the same words. Polynomials are lists of coefficients
 * with the highest power first.
 */
#include "barcode/Barcode.h"
#include "barcode/GaloisField.h"
#include "barcode/ReedSolomon.h"

#include <QRandomGenerator>
#include <QtTest>

using Words = std::vector<int>;
// Lets test tables hold lists of words. The alias also gives the type one plain name for the
// metatype.
Q_DECLARE_METATYPE(Words)

class TstReedSolomon : public QObject {
    Q_OBJECT

    // c(alpha^i) for a code word c, evaluated by Horner's rule independently of the encoder.
    static int evaluate(const GaloisField &f, const Words &c, int x)
    {
        // Addition in these fields is XOR. For the words a, b, c the loop gives (a * x + b) * x +
        // c, so the first word belongs to the highest power.
        int y = 0;
        for (int w : c)
            y = f.multiply(y, x) ^ w;
        return y;
    }

private slots:
    // The data words can be worked out by hand. The Aztec message holds layers - 1 in 2 bits and
    // words - 1 in 6, so 00 001001 splits into 0 and 9. Data Matrix stores a pair of digits as its
    // value + 130, so 12, 34, 56 become 142, 164, 186.
    void publishedVectors_data()
    {
        QTest::addColumn<int>("wordSize"); // 0: QR Code's field
        QTest::addColumn<Words>("data");
        QTest::addColumn<Words>("check");
        // The mode message of the reference compact symbol: 1 layer, 10 data words.
        QTest::newRow("aztec mode message, GF(16)") << 4 << Words{0, 9} << Words{12, 2, 3, 1, 9};
        // "123456" in a 10 x 10 Data Matrix.
        QTest::newRow("data matrix 123456, GF(256)")
            << 8 << Words{142, 164, 186} << Words{114, 25, 5, 88, 102};
        // "01234567" in a 1-M QR Code symbol.
        QTest::newRow("qr code 01234567, 1-M")
            << 0 << Words{16, 32, 12, 86, 97, 128, 236, 17, 236, 17, 236, 17, 236, 17, 236, 17}
            << Words{165, 36, 212, 193, 237, 54, 199, 135, 44, 85};
    }
    void publishedVectors()
    {
        QFETCH(int, wordSize);
        QFETCH(Words, data);
        QFETCH(Words, check);
        ReedSolomonEncoder rs(wordSize ? galoisFieldForWordSize(wordSize) : galoisFieldQR());
        QCOMPARE(rs.encode(data, int(check.size())), check);
        QCOMPARE(rs.encodeByDivision(data, int(check.size())), check);
    }

    void compactModeGenerator()
    {
        // x^5 + 11x^4 + 4x^3 + 6x^2 + 2x + 1, the published generator of compact mode messages.
        ReedSolomonEncoder rs(galoisFieldForWordSize(4));
        // The constant term is the product of the roots alpha^1 to alpha^5, that is alpha^15,
        // which is 1 in GF(16).
        QCOMPARE(rs.getPolynomial(5).coefficients(), (Words{1, 11, 4, 6, 2, 1}));
    }

    void everyFieldGivesCodeWordsWithTheGeneratorRoots_data()
    {
        QTest::addColumn<int>("wordSize");
        QTest::addColumn<int>("primitive");
        QTest::addColumn<bool>("qr");
        QTest::addColumn<int>("firstRoot");
        QTest::newRow("GF(16)") << 4 << 19 << false << 1;
        QTest::newRow("GF(64)") << 6 << 67 << false << 1;
        QTest::newRow("GF(256)") << 8 << 301 << false << 1;
        QTest::newRow("GF(1024)") << 10 << 1033 << false << 1;
        QTest::newRow("GF(4096)") << 12 << 4201 << false << 1;
        // The same size as the other GF(256) but another polynomial, and its roots start at
        // alpha^0 instead of alpha^1. Mixing up the two fields would give wrong check words
        // without any error.
        QTest::newRow("QR Code's GF(256)") << 8 << 285 << true << 0;
    }
    void everyFieldGivesCodeWordsWithTheGeneratorRoots()
    {
        QFETCH(int, wordSize);
        QFETCH(int, primitive);
        QFETCH(bool, qr);
        QFETCH(int, firstRoot);
        const GaloisField &f = qr ? galoisFieldQR() : galoisFieldForWordSize(wordSize);
        QCOMPARE(f.size(), 1 << wordSize);
        QCOMPARE(f.primitive(), primitive);
        QCOMPARE(f.generatorBase(), firstRoot);
        // alpha generates the whole multiplicative group.
        QCOMPARE(f.exp(f.size() - 1), 1);
        // In GF(16) the powers 1 to 14 must differ from 1 and power 15 must be 1.
        for (int i = 1; i < f.size() - 1; ++i)
            QVERIFY2(f.exp(i) != 1, "alpha has a smaller order: the polynomial is not primitive");
        // Zero has no inverse, so the loop starts at 1. The bound of 300 covers the small fields
        // fully and keeps the large ones quick.
        for (int a = 1; a < std::min(f.size(), 300); ++a)
            QCOMPARE(f.multiply(a, f.invers(a)), 1);

        ReedSolomonEncoder rs(f);
        QRandomGenerator random(static_cast<quint32>(wordSize));
        for (int n : {1, 5, 8, 40}) {
            // A code word is at most size - 1 words long.
            const int length = std::min(n + 7, f.size() - 1 - n);
            // GF(16) allows 15 words in all: 8 check words leave 7 for data, and 40 leave none, so
            // that case is skipped.
            if (length < 1)
                continue;
            Words data(static_cast<std::size_t>(length), 0);
            for (int &w : data)
                w = int(random.bounded(uint(f.size())));
            const Words check = rs.encode(data, n);
            QCOMPARE(rs.encodeByDivision(data, n), check);
            Words codeword = data;
            codeword.insert(codeword.end(), check.begin(), check.end());
            // Data followed by its check words is a multiple of the generator, so it has to vanish
            // at each of the n roots.
            for (int i = firstRoot; i < firstRoot + n; ++i)
                QCOMPARE(evaluate(f, codeword, f.exp(i)), 0);
        }
    }

    void edgeCases()
    {
        const GaloisField &f = galoisField256();
        QCOMPARE(f.multiply(0, 77), 0);
        QCOMPARE(f.multiply(77, 0), 0);
        ReedSolomonEncoder rs(f);
        QCOMPARE(rs.encode(Words(9, 0), 6), Words(6, 0));
        QCOMPARE(rs.encodeByDivision(Words(9, 0), 6), Words(6, 0));

        // The divisor has the higher degree, so nothing is divided: the quotient is zero and the
        // remainder is the dividend.
        const GFPoly small(f, {3, 1});
        const GFPoly large(f, {1, 2, 3});
        const auto [quotient, remainder] = small.divide(large);
        QVERIFY(quotient.zero());
        QCOMPARE(remainder, small);
        QCOMPARE(GFPoly(f, {0, 0, 5, 1}).coefficients(), (Words{5, 1}));
        // Leading zeros are dropped, but the zero polynomial keeps one coefficient and is never an
        // empty list.
        QCOMPARE(GFPoly(f, {0, 0}).coefficients(), (Words{0}));
        QVERIFY(large.multiply(f.zero()).zero());
        QCOMPARE(large.addOrSubstract(f.zero()), large);
        // (x + 2)(x + 3) divided by (x + 3) is x + 2 with no remainder.
        const GFPoly a(f, {1, 2});
        const GFPoly b(f, {1, 3});
        // The product is x^2 + x + 6, because 2 ^ 3 is 1 and 2 * 3 is 6 in this field.
        const auto [q, r] = a.multiply(b).divide(b);
        QCOMPARE(q, a);
        QVERIFY(r.zero());
        // The degree comes first and the coefficient second: multiplying by x^2 appends two zeros.
        QCOMPARE(a.multByMonominal(2, 1).coefficients(), (Words{1, 2, 0, 0}));
        QVERIFY(a.multByMonominal(2, 0).zero());
    }

    void unknownWordSize()
    {
        try {
            galoisFieldForWordSize(7);
            QFAIL("no field of 7 bits is in use");
        } catch (const BarcodeException &e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to find the Galois field"));
        }
    }
};

QTEST_GUILESS_MAIN(TstReedSolomon)
#include "tst_reedsolomon.moc"
