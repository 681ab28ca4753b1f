#include "barcode/Barcode.h"
#include "barcode/Barcode2D.h"
#include "barcode/DataMatrix.h"
#include "barcode/Codabar.h"
#include "barcode/FourState.h"

#include <QTest>

Q_DECLARE_METATYPE(std::shared_ptr<const Barcode>)

namespace {

// A fixture symbology: '1' a dark module, '0' a light one, anything else refused; with
// optional fixed margins to show where the layout uses them.
class Binary : public Barcode1D {
public:
    explicit Binary(double top = 0, double left = 0, double right = 0)
        : _top(top), _left(left), _right(right) {}
    QString name() const override { return QStringLiteral("BIN"); }
    BarcodeCharSet charSet() const override
    {
        BarcodeCharSet set;
        set.set('0');
        set.set('1');
        return set;
    }
    BarcodeModules convert(const QString &text) const override
    {
        ++conversions;
        BarcodeModules out;
        for (QChar c : text) {
            if (c != u'0' && c != u'1')
                throw BarcodeException(QStringLiteral("bad ") + c);
            out.push_back(c == u'1');
        }
        return out;
    }
    double marginTop(double, double, double) const override { return _top; }
    double marginLeft(bool, double, double) const override { return _left; }
    double marginRight(bool, double, double) const override { return _right; }
    mutable int conversions = 0;

private:
    double _top, _left, _right;
};

BarcodeOptions textAt(int position)
{
    BarcodeOptions options;
    options.textPosition = position;
    options.fontHeight = 10;
    options.textPadding = 2;
    options.textTopPadding = 2;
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

} // namespace

// The common linear layout, the default check, the lazy sequence and the text forms.
class TestBarcode1D : public QObject {
    Q_OBJECT

private slots:
    void runs();
    void textPositions_data();
    void textPositions();
    void moduleWidth();
    void emptyContent();
    void widths();
    void defaultCheck_data();
    void defaultCheck();
    void lazy();
    void sequence();
    void malformedUtf8();
    void textForms();
    void moduleWriter();
    void packedModules();
    void barHeights_data();
    void barHeights();
    void drawnElements_data();
    void drawnElements();
};

void TestBarcode1D::runs()
{
    // Light first and last modules are produced as light runs.
    const Binary code;
    const auto values = code.make("0110001", 7, 20).toVector();
    QCOMPARE(values.size(), std::size_t(4));
    const BarcodeBar expected[] = {{false, 0, 0, 1, 20}, {true, 1, 0, 2, 20}, {false, 3, 0, 3, 20}, {true, 6, 0, 1, 20}};
    for (std::size_t i = 0; i < 4; ++i)
        QCOMPARE(std::get<BarcodeBar>(values[i]), expected[i]);
}

void TestBarcode1D::textPositions_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<double>("barTop");
    QTest::addColumn<double>("barHeight");
    QTest::addColumn<double>("textTop"); // −1: no text
    QTest::newRow("0: no text") << 0 << 0.0 << 50.0 << -1.0;
    QTest::newRow("3 on a plain code: no text") << 3 << 0.0 << 50.0 << -1.0;
    QTest::newRow("1: bars stand on the bottom edge") << 1 << 12.0 << 38.0 << 0.0;
    QTest::newRow("2: text below") << 2 << 0.0 << 38.0 << 40.0;
}

void TestBarcode1D::textPositions()
{
    QFETCH(int, position);
    QFETCH(double, barTop);
    QFETCH(double, barHeight);
    QFETCH(double, textTop);
    const Binary code;
    const auto values = code.make("1101", 40, 50, std::nullopt, textAt(position)).toVector();
    const auto &bar = std::get<BarcodeBar>(values.front());
    QCOMPARE(bar.top, barTop);
    QCOMPARE(bar.height, barHeight);
    QCOMPARE(bar.width, 20.0); // 40 / 4 modules, two of them
    if (textTop < 0) {
        QVERIFY(std::holds_alternative<BarcodeBar>(values.back()));
    } else {
        const auto &text = std::get<BarcodeText>(values.back());
        QCOMPARE(text.top, textTop);
        QCOMPARE(text.height, 10.0);
        QCOMPARE(text.text, QStringLiteral("1101"));
        QVERIFY(text.align == BarcodeTextAlign::center);
    }
    // With a top margin the bars start below it and are that much shorter.
    const Binary margined(5);
    const BarcodeBar m = std::get<BarcodeBar>(margined.make("1101", 40, 50, std::nullopt, textAt(position)).toVector().front());
    QCOMPARE(m.height, barHeight - 5);
    if (position != 1)
        QCOMPARE(m.top, 5.0);
}

void TestBarcode1D::moduleWidth()
{
    // A given module width ignores the box width; the text is as wide as the symbol.
    const Binary code(0, 3, 2);
    const auto values = code.make("1011", 1000, 50, 2.0, textAt(2)).toVector();
    QCOMPARE(std::get<BarcodeBar>(values[0]).left, 3.0);
    QCOMPARE(std::get<BarcodeBar>(values[2]).left, 3.0 + 2 * 2);
    QCOMPARE(std::get<BarcodeBar>(values[2]).width, 4.0);
    QCOMPARE(std::get<BarcodeText>(values.back()).width, 4 * 2.0 + 5);
    // Without one, the modules fill the box between the margins.
    const auto fitted = code.make("1011", 25, 50).toVector();
    QCOMPARE(std::get<BarcodeBar>(fitted[0]).width, 5.0);
}

void TestBarcode1D::emptyContent()
{
    const Binary code;
    QVERIFY(code.make("", 100, 50, std::nullopt, textAt(2)).empty());
    QCOMPARE(code.getWidth("", true, 2, 10), 0.0);
    QCOMPARE(code.getLineWidth("", 100, true, 10), 0.0);
}

void TestBarcode1D::widths()
{
    const Binary code(0, 3, 2);
    QCOMPARE(code.getWidth("1011", true, 2, 10), 8 + 5.0);
    QCOMPARE(code.getLineWidth("1011", 13, true, 10), 2.0);
}

void TestBarcode1D::defaultCheck_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first refused character") << "10a2" << "Unable to encode \"a\" to BIN Barcode";
    QTest::newRow("too long before any character") << QString(1001, u'x')
                                                   << "Unable to encode \"[" + QStringList(1001, "120").join(", ")
            + "]\", maximum length is 1000 for BIN Barcode";
    QTest::newRow("empty") << "" << "Unable to encode \"[]\", minimum length is 1 for BIN Barcode";
    QTest::newRow("non-ASCII named as typed") << QString::fromUtf8("1\u00e9")
                                              << QString::fromUtf8("Unable to encode \"\u00e9\" to BIN Barcode");
    QTest::newRow("accepted") << "0101" << "";
}

void TestBarcode1D::defaultCheck()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(message([&] { Binary().verify(content); }), expected);
}

void TestBarcode1D::lazy()
{
    const Binary code;
    // The call converts nothing; the first element does, once.
    BarcodeElements elements = code.make("10x", 10, 10);
    QCOMPARE(code.conversions, 0);
    QCOMPARE(message([&] { (void)elements.begin().value(); }), QStringLiteral("bad x"));
    // Sizing converts at once.
    QCOMPARE(message([&] { code.getWidth("x", false, 1, 0); }), QStringLiteral("bad x"));
    code.conversions = 0;
    BarcodeElements good = code.make("101", 3, 10);
    const BarcodeElements copy = good;
    QCOMPARE(good.size(), std::size_t(3));
    QCOMPARE(copy.size(), std::size_t(3));
    QCOMPARE(code.conversions, 1); // copies share what was produced
}

void TestBarcode1D::sequence()
{
    int produced = 0;
    BarcodeElements elements([&](std::vector<BarcodeElementValue> &out) {
        ++produced;
        out.emplace_back(BarcodeBar(true, 0, 0, 1, 1));
    });
    elements.then([&](std::vector<BarcodeElementValue> &) {
        ++produced;
        throw BarcodeException(QStringLiteral("second part"));
    });
    auto it = elements.begin();
    QCOMPARE(produced, 0);
    QVERIFY(it->asBar());
    QCOMPARE(produced, 1);
    ++it;
    // Knowing whether the end is reached needs the second part, which fails.
    QCOMPARE(message([&] { (void)(it == elements.end()); }), QStringLiteral("second part"));
    // A failed part stays pending and fails again; what was produced stays.
    QCOMPARE(message([&] { (void)elements.all(); }), QStringLiteral("second part"));
    QVERIFY(elements.begin()->asBar());

    // A producer of rows is asked for no more than it declares; parts after it follow.
    std::vector<std::size_t> asked;
    BarcodeElements rows = BarcodeElements::fromRows([&](std::size_t index, BarcodeRow &row) {
        asked.push_back(index);
        row.texts.emplace_back(QString::number(index), 0, 0, 1, 1, BarcodeTextAlign::left);
        return index < 3;
    }, 2);
    rows.then([](std::vector<BarcodeElementValue> &out) { out.emplace_back(BarcodeBar(true, 0, 0, 1, 1)); });
    QCOMPARE(rows.size(), std::size_t(3));
    QCOMPARE(asked, (std::vector<std::size_t>{0, 1}));
    QVERIFY(rows.all()[2].index() == 0);
}

void TestBarcode1D::malformedUtf8()
{
    const Binary code;
    const QByteArray bad("1\xff\xfe", 3);
    QVERIFY_THROWS_EXCEPTION(BarcodeFormatError, code.makeBytes(bad, 10, 10).all());
    // The EAN family reads short ASCII contents without decoding; the others are decoded.
    const QByteArray badDigits("40063813339\xff", 12);
    QVERIFY_THROWS_EXCEPTION(BarcodeFormatError, Barcode::ean13(false)->makeBytes(badDigits, 0, 60, 1.0).all());
    QVERIFY_THROWS_EXCEPTION(BarcodeFormatError, Barcode::ean13_5()->makeBytes(badDigits + "12345", 0, 60, 1.0).all());
    // A byte order mark is a character like any other, refused by the check.
    QVERIFY(!message([&] { code.verifyBytes("\xef\xbb\xbf" "1"); }).isEmpty());
}

void TestBarcode1D::textForms()
{
    QCOMPARE(BarcodeBar(true, 0, 12, 2, 38).toString(), QStringLiteral("BarcodeBar [X] 0.0 12.0 2.0 38.0"));
    QCOMPARE(BarcodeBar(false, 1.5, 0, 1, 1).toString(), QStringLiteral("BarcodeBar [ ] 1.5 0.0 1.0 1.0"));
    QCOMPARE(BarcodeText("AB", 0, 40, 30, 10, BarcodeTextAlign::left).toString(),
             QStringLiteral("BarcodeText \"AB\" 0.0 40.0 30.0 10.0 BarcodeTextAlign.left"));
    QCOMPARE(BarcodeException("oops").toString(), QStringLiteral("BarcodeException: oops"));
    QCOMPARE(Binary().toString(), QStringLiteral("Barcode BIN"));
    QCOMPARE(Barcode::code128()->toString(), QStringLiteral("Barcode CODE 128"));
    QCOMPARE(toString(BarcodeTextAlign::center), QStringLiteral("BarcodeTextAlign.center"));
    QCOMPARE(toString(BarcodeHMBar::descender), QStringLiteral("BarcodeHMBar.descender"));
    QCOMPARE(toString(BarcodeCodabarStartStop::D), QStringLiteral("BarcodeCodabarStartStop.D"));
}

void TestBarcode1D::moduleWriter()
{
    BarcodeModules modules;
    Barcode1D::add(modules, 0b1101, 5);
    QCOMPARE(modules, BarcodeModules({true, false, true, true, false}));
}

// Modules are kept 64 to a word: patterns of every length appended at every offset, and
// whole symbols appended to others, give the same modules, equality and runs as a plain
// list of booleans.
void TestBarcode1D::packedModules()
{
    quint32 seed = 77;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 200; ++round) {
        BarcodeModules modules;
        std::vector<bool> plain;
        const int pieces = int(next(40));
        for (int p = 0; p < pieces; ++p) {
            if (next(8) == 0) {
                BarcodeModules other;
                std::vector<bool> otherPlain;
                for (quint32 k = next(150); k > 0; --k) {
                    const bool dark = next(2) != 0;
                    other.push_back(dark);
                    otherPlain.push_back(dark);
                }
                modules.append(other);
                plain.insert(plain.end(), otherPlain.begin(), otherPlain.end());
                continue;
            }
            const int count = int(next(65));
            const std::uint64_t value = std::uint64_t(next(1u << 30)) << 34 | std::uint64_t(next(1u << 30)) << 4 | next(16);
            modules.append(value, count);
            for (int k = 0; k < count; ++k)
                plain.push_back((value >> k) & 1);
        }
        QCOMPARE(modules.size(), plain.size());
        QVERIFY(modules == plain);
        QVERIFY(std::equal(modules.begin(), modules.end(), plain.begin(), plain.end()));
        BarcodeModules rebuilt;
        for (bool dark : plain)
            rebuilt.push_back(dark);
        QVERIFY(rebuilt == modules);
        std::vector<bool> fromRuns;
        bool expectedDark = !plain.empty() && plain.front();
        modules.forEachRun([&](int start, int length, bool dark) {
            QCOMPARE(start, int(fromRuns.size()));
            QVERIFY(length > 0);
            QCOMPARE(dark, expectedDark); // runs alternate, so each is maximal
            expectedDark = !dark;
            fromRuns.insert(fromRuns.end(), std::size_t(length), dark);
        });
        QVERIFY(fromRuns == plain);
        std::size_t runs = 0;
        std::vector<std::pair<int, int>> darkRuns;
        modules.forEachRun([&](int start, int length, bool dark) {
            ++runs;
            if (dark)
                darkRuns.emplace_back(start, length);
        });
        QCOMPARE(modules.runCount(), runs);
        // Reading dark runs only skips the light ones and nothing else.
        BarcodeModules::Runs reader(modules);
        int start = 0;
        int length = 0;
        for (const auto &expected : darkRuns) {
            QVERIFY(reader.nextDark(start, length));
            QCOMPARE(std::make_pair(start, length), expected);
        }
        QVERIFY(!reader.nextDark(start, length));
        // Copies hold the same modules whether they fit inline or not.
        const BarcodeModules copy = modules;
        QVERIFY(copy == modules);
        QVERIFY(copy == plain);
        if (!plain.empty()) {
            plain.back() = !plain.back();
            QVERIFY(!(modules == plain));
        }
    }
}

Q_DECLARE_METATYPE(std::vector<BarcodeBarHeights::Span>)

void TestBarcode1D::barHeights_data()
{
    QTest::addColumn<std::vector<BarcodeBarHeights::Span>>("spans");
    constexpr int any = BarcodeBarHeights::kAny;
    QTest::newRow("EAN-13 guards: by the first module") << std::vector<BarcodeBarHeights::Span>{{0, 2}, {46, 48}, {92}};
    QTest::newRow("EAN-8 guards: by the end") << std::vector<BarcodeBarHeights::Span>{{0, any, 0, 3}, {32, any, 0, 35}, {64}};
    QTest::newRow("spans across words") << std::vector<BarcodeBarHeights::Span>{{60, 70, 66, 140}, {120, 200}};
    QTest::newRow("only past the first words") << std::vector<BarcodeBarHeights::Span>{{150, 160, 0, 165}};
    QTest::newRow("an empty span matches nothing") << std::vector<BarcodeBarHeights::Span>{{10, 5}, {0, any, 9, 4}};
    QTest::newRow("a fourth span is ignored") << std::vector<BarcodeBarHeights::Span>{{1, 1}, {3, 3}, {5, 5}, {7, 7}};
}

// Every run, short or long, anywhere in a long symbol, takes the height the spans give.
void TestBarcode1D::barHeights()
{
    QFETCH(std::vector<BarcodeBarHeights::Span>, spans);
    BarcodeBarHeights heights(10, 15, {});
    switch (spans.size()) {
    case 2: heights = BarcodeBarHeights(10, 15, {spans[0], spans[1]}); break;
    case 3: heights = BarcodeBarHeights(10, 15, {spans[0], spans[1], spans[2]}); break;
    case 4: heights = BarcodeBarHeights(10, 15, {spans[0], spans[1], spans[2], spans[3]}); break;
    default: heights = BarcodeBarHeights(10, 15, {spans[0]}); break;
    }
    const std::size_t used = std::min<std::size_t>(spans.size(), 3);
    for (int index = 0; index < 220; ++index) {
        for (int count = 1; count < 80; ++count) {
            const int end = index + count;
            const bool tall = std::any_of(spans.begin(), spans.begin() + qsizetype(used), [&](const auto &s) {
                return index >= s.firstFrom && index <= s.firstTo && end >= s.endFrom && end <= s.endTo;
            });
            if (heights.of(index, count) != (tall ? 15.0 : 10.0))
                QFAIL(qPrintable(QStringLiteral("run of %1 from %2").arg(count).arg(index)));
        }
    }
}

void TestBarcode1D::drawnElements_data()
{
    QTest::addColumn<std::shared_ptr<const Barcode>>("code");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("position");
    const auto row = [](const char *name, std::shared_ptr<const Barcode> code, const char *content, int position) {
        QTest::newRow(name) << code << QString::fromLatin1(content) << position;
    };
    row("Code 128, text below", Barcode::code128(), "Label 0042", 2);
    row("Code 128, text above", Barcode::code128(), "Label 0042", 1);
    row("GS1-128", Barcode::gs128(true, true, true), "(10)AB12(21)123456", 2);
    row("Code 39 without text", Barcode::code39(true), "CODE-39", 0);
    row("Code 93", Barcode::code93(), "CODE 93", 2);
    row("Codabar", Barcode::codabar(), "123456", 2);
    row("Telepen", Barcode::telepen(), "Telepen", 2);
    row("ITF", Barcode::itf(), "12345678", 2);
    row("ITF-14 in its frame, text above", Barcode::itf14(std::nullopt, true), "1234567890123", 1);
    row("EAN-13 with its mark", Barcode::ean13(true), "400638133393", 2);
    row("ISBN caption and digits", Barcode::isbn(true, true), "978316148410", 3);
    row("EAN-8 with side marks", Barcode::ean8(true), "9638507", 2);
    row("UPC-A", Barcode::upcA(), "03600029145", 2);
    row("UPC-E", Barcode::upcE(), "123456", 2);
    row("EAN-13 and EAN-5, split text", Barcode::ean13_5(), "40063813339312345", 4);
    row("UPC-E and EAN-2", Barcode::upcE_2(), "12345612", 2);
    row("RM4SCC", Barcode::rm4scc(), "SN34RD1A", 2);
    row("a refused content", Barcode::ean13(false), "40063813339X", 2);
    row("Data Matrix, given as elements", Barcode2D::dataMatrix(), "Vellomar", 0);
}

// The painters read only what leaves a mark: exactly the dark bars and the texts of the
// whole sequence, in its order, and the same error when the content is refused.
void TestBarcode1D::drawnElements()
{
    QFETCH(std::shared_ptr<const Barcode>, code);
    QFETCH(QString, content);
    QFETCH(int, position);
    const BarcodeElements elements = code->make(content, 0, 60, 1.0, textAt(position));
    std::vector<QString> expected;
    const QString error = message([&] {
        for (const BarcodeElementValue &value : elements.toVector()) {
            const BarcodeElement &e = barcodeElement(value);
            if (!e.asBar() || e.asBar()->black)
                expected.push_back(e.toString());
        }
    });
    std::vector<QString> drawn;
    const QString drawnError = message([&] {
        for (const BarcodeElement &e : code->make(content, 0, 60, 1.0, textAt(position)).drawn())
            drawn.push_back(e.toString());
    });
    QCOMPARE(drawnError, error);
    QCOMPARE(drawn, expected);
    if (error.isEmpty()) {
        QVERIFY(drawn.size() > 2);
        // Read again from the same sequence, and through a copy of the sequence.
        std::vector<QString> again;
        const BarcodeElements copy = elements;
        for (const BarcodeElement &e : copy.drawn())
            again.push_back(e.toString());
        QCOMPARE(again, expected);
    }
}

QTEST_GUILESS_MAIN(TestBarcode1D)
#include "tst_barcode1d.moc"
