#include "BarcodeTestUtil.h"
#include "PrintFixture.h"

#include "print/PdfStreamDeflate.h"
#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "barcode/Aztec.h"
#include "elements/ElTextPainter.h"
#include "elements/FontRegistry.h"
#include "model/CustomData.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/FontUtil.h"
#include "model/GlobalConfig.h"
#include "model/ScreenUtils.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <map>

using namespace PrintFixture;

namespace {

const QString kParagraph = QStringLiteral("Vellomar prints the lines of this paragraph where the canvas breaks them");

// Lines of words by pdftotext -bbox, top to bottom.
QStringList pdfLines(const QString &pdf)
{
    const QString html = run(QStringLiteral("pdftotext"), {"-bbox", pdf, "-"});
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[^\"]+\" yMin=\"([^\"]+)\"[^>]*>([^<]*)</word>"));
    std::map<int, QStringList> byLine;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        byLine[int(std::lround(m.captured(1).toDouble()))] << m.captured(2);
    }
    QStringList lines;
    for (const auto &[y, words] : byLine)
        lines << words.join(QLatin1Char(' '));
    return lines;
}

// A label `width` dots wide, 240 high, of one text element in the direction.
TemplateSet labelOfText(const QString &typed, int direction, int width)
{
    TElement e = text(1, 8, 8, width - 20, 200, typed, 32);
    ElTextStyle style;
    style.parseStyle(e.style);
    style.textDirection = direction;
    e.style = style.toStyle();
    return PrintFixture::set(width, 240, {e});
}

// What pdftotext reads from the page and what it should read for the typed text in the
// direction: columns come back a character a line, an arc by where its characters lie.
std::pair<QString, QString> readBack(const QString &pdf, const QString &typed, int direction)
{
    QString read = run(QStringLiteral("pdftotext"), {pdf, "-"});
    QString expected = typed;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    if (direction != 0) {
        read.remove(blanks);
        expected.remove(blanks);
    }
    if (direction == 3) {
        std::sort(read.begin(), read.end());
        std::sort(expected.begin(), expected.end());
    }
    return {read.trimmed(), expected};
}

// Elements bound to a sheet column: one typed page per text.
TElement merged(TElement e, const QStringList &pages)
{
    e.sourceType = 1;
    e.contents.clear();
    for (const QString &page : pages)
        e.contents.push_back(Content{page, std::vector<CustomData>{CustomData::typed(page)}});
    return e;
}

// The code at two dots a module.
TElement narrow(TElement code)
{
    ElBarcodeStyle style;
    style.parseStyle(code.style);
    style.lineWidth = 2;
    code.style = style.toStyle();
    return code;
}

// The inflated content of the PDF's compressed streams.
QList<QByteArray> inflatedStreams(const QString &pdf)
{
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QList<QByteArray> streams;
    for (qsizetype at = bytes.indexOf("stream\n"); at >= 0; at = bytes.indexOf("stream\n", at)) {
        at += 7;
        const qsizetype end = bytes.indexOf("endstream", at);
        if (end < 0)
            break;
        // qUncompress takes zlib data after a size, which is only a first guess.
        // Only zlib data, which starts with 0x78 here.
        if (bytes.at(at) == '\x78') {
            QByteArray data("\0\0\x10\0", 4);
            data += bytes.mid(at, end - at);
            streams << qUncompress(data);
        }
        at = end;
    }
    return streams;
}

// The second header byte of every zlib stream in the PDF: it records the level the stream
// was deflated at (0x01 fastest, 0x9C default).
QSet<int> zlibLevelFlags(const QByteArray &bytes)
{
    QSet<int> flags;
    for (qsizetype at = bytes.indexOf("stream\n"); at >= 0; at = bytes.indexOf("stream\n", at + 7))
        if (at + 8 < bytes.size() && bytes.at(at + 7) == '\x78')
            flags << int(uchar(bytes.at(at + 8)));
    return flags;
}

// Clip paths set by the page streams ("W n" or "W* n").
int clipPaths(const QString &pdf)
{
    static const QRegularExpression clip(QStringLiteral("\\bW\\*? n\\b"));
    int count = 0;
    for (const QByteArray &stream : inflatedStreams(pdf))
        count += int(QString::fromLatin1(stream).count(clip));
    return count;
}

// pdfimages -list rows: "page color bpc" for every image.
QStringList imageRows(const QString &pdf)
{
    QStringList rows;
    const QStringList lines = run(QStringLiteral("pdfimages"), {"-list", pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2)) {
        const QStringList c = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (c.size() > 8)
            rows << c[0] + QLatin1Char(' ') + c[5] + QLatin1Char(' ') + c[7] + QLatin1Char(' ') + c[8];
    }
    return rows;
}

} // namespace

class TstPdfOutput : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

    QString path(const QString &name) const { return _dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
        ScreenUtils::initialize();
    }

    // Text, Code 128 and QR of a 50 × 30 mm label: fonts embedded, page size in points,
    // lines as on the canvas, codes legible.
    void fixtureLabel()
    {
        TemplateSet set = PrintFixture::set(400, 240, {text(1, 8, 8, 240, 100, kParagraph, 24),
                                                     barcode(2, 8, 150, 384, 86, 10, QStringLiteral("VM-104729")),
                                                     code2D(3, 248, 0, 152, 152, 0, QStringLiteral("https://example.org/p/7"))});
        const double mm1Before = ScreenUtils::mm1OrDefault();
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("label.pdf"));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        QCOMPARE(ScreenUtils::mm1OrDefault(), mm1Before);

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QStringLiteral("141.732 x 85.0394 pts")), qPrintable(info));

        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        const QStringList fontRows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY2(!fontRows.isEmpty(), qPrintable(fonts));
        for (const QString &row : fontRows) {
            const QStringList cols = row.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            QVERIFY2(cols.size() >= 5 && cols[cols.size() - 5] == QStringLiteral("yes"), qPrintable(fonts));
        }

        // The canvas's lines of the paragraph, at 100 % on the canvas.
        ElTextStyle style;
        style.fontSize = 24;
        const QList<int> counts = ElTextPainter::createParagraphLineList(
            240 * ScreenUtils::widgetRatio() - ElTextPainter::dotsToDisplay(4), kParagraph, style);
        QVERIFY(counts.size() >= 3);
        QStringList canvasLines;
        int at = 0;
        for (int n : counts) {
            canvasLines << kParagraph.mid(at, n).trimmed();
            at += n;
        }
        QStringList lines = pdfLines(pdf);
        // The code caption follows the paragraph.
        lines = lines.mid(0, canvasLines.size());
        QCOMPARE(lines.join(QLatin1Char('|')), canvasLines.join(QLatin1Char('|')));

        const QImage page = rasterise(pdf, 1, 300);
        QVERIFY(!page.isNull());
        QCOMPARE(page.size(), QSize(591, 355));
        QCOMPARE(BarcodeTestUtil::zxingRead(page, ZXing::BarcodeFormat::Code128).text, QStringLiteral("VM-104729"));
        QCOMPARE(BarcodeTestUtil::zxingRead(page, ZXing::BarcodeFormat::QRCode).text,
                 QStringLiteral("https://example.org/p/7"));
    }

    void everyKindDecodes_data()
    {
        QTest::addColumn<bool>("twoD");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("decoded");
        using F = ZXing::BarcodeFormat;
        QTest::newRow("Code 128") << false << 10 << "Ab-12345" << int(F::Code128) << "Ab-12345";
        QTest::newRow("GS1-128") << false << 19 << "(01)09501101530003" << int(F::Code128) << "0109501101530003";
        QTest::newRow("Codabar") << false << 11 << "123456" << int(F::Codabar) << "123456";
        QTest::newRow("Code 39") << false << 12 << "CODE39" << int(F::Code39) << "CODE39";
        QTest::newRow("Code 93") << false << 13 << "CODE93" << int(F::Code93) << "CODE93";
        QTest::newRow("EAN-13") << false << 16 << "590123412345" << int(F::EAN13) << "5901234123457";
        QTest::newRow("EAN-8") << false << 17 << "9638507" << int(F::EAN8) << "96385074";
        QTest::newRow("UPC-A") << false << 14 << "03600029145" << int(F::UPCA) << "036000291452";
        QTest::newRow("UPC-E") << false << 15 << "0425261" << int(F::UPCE) << "04252614";
        QTest::newRow("ITF") << false << 18 << "12345678" << int(F::ITF) << "12345678";
        QTest::newRow("ITF-14") << false << 20 << "1234567890123" << int(F::ITF) << "12345678901231";
        QTest::newRow("ISBN") << false << 24 << "978030640615" << int(F::EAN13) << "9780306406157";
        QTest::newRow("QR") << true << 0 << "Vellomar QR" << int(F::QRCode) << "Vellomar QR";
        // zxing misses some module sizes of Data Matrix after rasterising; dmtxread reads them.
        QTest::newRow("Data Matrix (dmtxread)") << true << 2 << "Vellomar DM" << int(F::DataMatrix) << "Vellomar DM";
        QTest::newRow("PDF417") << true << 1 << "Vellomar PDF417" << int(F::PDF417) << "Vellomar PDF417";
        // At a module size below the box's, the symbol sits where the fitted symbol's corner
        // would, off the page's centre; zxing looks for an Aztec bull's eye from the centre of
        // the picture, so the symbol is read from its own part of the page.
        QTest::newRow("Aztec, compact") << true << 3 << "Vellomar Aztec" << int(F::Aztec) << "Vellomar Aztec";
        const QString longer = QStringLiteral("Vellomar Aztec full range: 0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ !?");
        QTest::newRow("Aztec, full range") << true << 3 << longer << int(F::Aztec) << longer;
    }
    void everyKindDecodes()
    {
        QFETCH(bool, twoD);
        QFETCH(int, kind);
        QFETCH(QString, content);
        QFETCH(int, format);
        QFETCH(QString, decoded);
        // 80 × 40 mm with a quiet zone around the code.
        const TElement e = twoD ? code2D(1, 80, 40, 480, 240, kind, content) : barcode(1, 40, 40, 560, 240, kind, content);
        TemplateSet set = PrintFixture::set(640, 320, {e});
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("kind-%1-%2.pdf").arg(twoD).arg(kind));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        const QImage page = rasterise(pdf, 1, 300);
        QVERIFY(!page.isNull());
        if (ZXing::BarcodeFormat(format) == ZXing::BarcodeFormat::DataMatrix) {
            const QString png = pdf + QStringLiteral(".png");
            QVERIFY(page.save(png));
            QCOMPARE(run(QStringLiteral("dmtxread"), {"-n", png}).trimmed(), decoded);
            return;
        }
        QImage read = page;
        if (ZXing::BarcodeFormat(format) == ZXing::BarcodeFormat::Aztec) {
            // 6 dots a module, left and top of the square that fills the box's height.
            const int modules = BarcodeAztec().matrix(content.toUtf8()).width;
            const QRectF dots(80 + (480 - 240) / 2.0 - 24, 40 - 24, modules * 6 + 48, modules * 6 + 48);
            const double px = 300 / 25.4 / 8;
            read = page.copy(QRectF(dots.topLeft() * px, dots.size() * px).toRect());
        }
        const auto result = BarcodeTestUtil::zxingRead(read, ZXing::BarcodeFormat(format));
        QVERIFY2(result.ok, qPrintable(content));
        QCOMPARE(result.text, decoded);
        // A caption of letters and digits reads back as it is printed.
        if (!twoD && kind == 10) {
            const QString plain = run(QStringLiteral("pdftotext"), {pdf, "-"});
            QVERIFY2(plain.contains(content), qPrintable(plain));
        }
    }

    // Picture mode: two pixels per dot at 203 dpi, one at 300 dpi; the page keeps the
    // label's size in points and the code stays legible.
    void pictureSizes_data()
    {
        QTest::addColumn<int>("dotsPerMm");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("203 dpi") << 8 << QSize(800, 480);
        QTest::newRow("300 dpi") << 12 << QSize(600, 360);
    }
    void pictureSizes()
    {
        QFETCH(int, dotsPerMm);
        QFETCH(QSize, pixels);
        TemplateSet base = PrintFixture::set(400, 240, {barcode(1, 20, 40, 360, 160, 10, QStringLiteral("PIC-42"))});
        const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(base, dotsPerMm / 8.0);
        QVERIFY(set);
        PrintTask task(*set);
        GlobalConfig::globalPrintMode = PrintMode::Picture;
        TemplatePrintTaskPackage package(task);
        QVERIFY(package.next());
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        PrintDocument document(&buffer);
        QCOMPARE(package.current->execute(document), PrintResult::success);
        QVERIFY(package.current->bitmap);
        QCOMPARE(package.current->bitmap->size(), pixels);
        const QImage grey = package.current->bitmap->convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(BarcodeTestUtil::zxingRead(grey, ZXing::BarcodeFormat::Code128).text, QStringLiteral("PIC-42"));
        document.finish();
        const QString pdf = path(QStringLiteral("picture-%1.pdf").arg(dotsPerMm));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(buffer.data());
        file.close();
        QVERIFY(run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("141.732 x 85.0393 pts")));

        // The picture is stored losslessly: read back, every pixel is the rendered one,
        // and bars and text keep the file small.
        const QString list = run(QStringLiteral("pdfimages"), {"-list", pdf});
        QVERIFY2(!list.contains(QStringLiteral("jpeg")), qPrintable(list));
        QVERIFY2(file.size() < 40 * 1024, qPrintable(QString::number(file.size())));
        const QString prefix = path(QStringLiteral("picture-%1-image").arg(dotsPerMm));
        bool ok = false;
        run(QStringLiteral("pdfimages"), {"-png", pdf, prefix}, &ok);
        QVERIFY(ok);
        const QImage back = QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(back.size(), pixels);
        QVERIFY(back == splitAtMidGrey(*package.current->bitmap));
    }

    // Picture pages in the fewest bits their pixels need, deflated: black and white labels
    // at 1 bit, a grey picture at 8-bit grey, a coloured one in RGB. Read back with
    // pdfimages, every page's codes decode with zbarimg to its own row.
    void picturePagesStoreTheFewestBits_data()
    {
        QTest::addColumn<QRgb>("pictureColour");
        QTest::addColumn<QString>("stored");
        QTest::newRow("bars, text and QR: 1 bit") << QRgb(0) << "gray 1 image";
        QTest::newRow("with a grey picture: 8-bit grey") << qRgb(128, 128, 128) << "gray 8 image";
        QTest::newRow("with a red picture: RGB") << qRgb(220, 30, 30) << "rgb 8 image";
    }
    void picturePagesStoreTheFewestBits()
    {
        QFETCH(QRgb, pictureColour);
        QFETCH(QString, stored);
        QStringList serials, links;
        for (int i = 1; i <= 5; ++i) {
            serials << QStringLiteral("SN-%1").arg(1000 + i);
            links << QStringLiteral("https://example.org/p/%1").arg(i);
        }
        std::vector<TElement> elements{merged(text(1, 8, 8, 200, 40, QString(), 24), serials),
                                       merged(barcode(2, 8, 158, 300, 80, 10, QString()), serials),
                                       merged(code2D(3, 232, 4, 150, 150, 0, QString()), links)};
        if (pictureColour != 0) {
            const QString png = path(QStringLiteral("picture-%1.png").arg(pictureColour, 0, 16));
            QImage picture(40, 40, QImage::Format_RGB32);
            picture.fill(pictureColour);
            QVERIFY(picture.save(png));
            TElement image = element(4, ElementType::image, 8, 60, 40, 40);
            image.contents = {Content::fromText(png)};
            elements.push_back(image);
        }
        TemplateSet set = PrintFixture::set(400, 240, std::move(elements), 5);
        PrintTask task(set);
        task.endPage = 5;
        const QString pdf = path(QStringLiteral("pictures-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QCOMPARE(renderPdf(task, pdf, PrintMode::Picture), 5);
        const QStringList rows = imageRows(pdf);
        QCOMPARE(rows.size(), 5);
        for (int page = 1; page <= 5; ++page)
            QCOMPARE(rows[page - 1], QString::number(page) + QLatin1Char(' ') + stored);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.count("/FlateDecode"), 5);
        QVERIFY(!bytes.contains("/DCTDecode"));
        // Five different labels; bars and text leave a 1-bit label a few kilobytes.
        if (stored.startsWith(QLatin1String("gray 1")))
            QVERIFY2(bytes.size() < 5 * 8 * 1024, qPrintable(QString::number(bytes.size())));

        const QString prefix = path(QStringLiteral("pictures-back"));
        bool ok = false;
        run(QStringLiteral("pdfimages"), {"-png", pdf, prefix}, &ok);
        QVERIFY(ok);
        for (int i = 0; i < 5; ++i) {
            const QString png = prefix + QStringLiteral("-%1.png").arg(i, 3, 10, QLatin1Char('0'));
            QStringList read = run(QStringLiteral("zbarimg"), {"--raw", "-q", png}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            read.sort();
            QCOMPARE(read, (QStringList{serials[i], links[i]}));
        }
    }

    // A picture on a vector page keeps its pixels: read back with pdfimages, a PNG is the
    // file's pixels exactly, its one-pixel red frame and sharp grey steps included.
    void vectorPicturesKeepTheirPixels_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(48, 32);
        QTest::newRow("one pixel high") << QSize(40, 1);
    }
    void vectorPicturesKeepTheirPixels()
    {
        QFETCH(QSize, size);
        QImage picture(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const bool frame = x == 0 || y == 0 || x == size.width() - 1 || y == size.height() - 1;
                const int grey = (x * 37 + y * 11) % 256;
                picture.setPixel(x, y, frame ? qRgb(255, 0, 0) : qRgb(grey, 255 - grey, (x % 2) * 255));
            }
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString png = path(QStringLiteral("framed-%1.png").arg(tag));
        QVERIFY(picture.save(png));
        TElement image = element(1, ElementType::image, 40, 40, 240, 160);
        image.contents = {Content::fromText(png)};
        TemplateSet set = PrintFixture::set(400, 240, {image});
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("framed-%1.pdf").arg(tag));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("/DCTDecode"));
        const QString prefix = path(QStringLiteral("framed-%1-back").arg(tag));
        bool ok = false;
        run(QStringLiteral("pdfimages"), {"-png", pdf, prefix}, &ok);
        QVERIFY(ok);
        const QImage back = QImage(prefix + QStringLiteral("-000.png")).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(back.size(), size);
        QVERIFY(back == picture);
    }

    // A full row repeated 3 times adds 3 pages; the next rows reuse the first rendering.
    void pageGeometryAndRepeats_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QString>("size");
        // 2 labels of 40 × 30 mm, 2 mm gap, 1 mm left and 2 mm top offsets.
        QTest::newRow("vector, upright") << int(PrintMode::PDF) << 0 << "235.276 x 90.7087 pts";
        QTest::newRow("vector, turned 90") << int(PrintMode::PDF) << 90 << "87.874 x 238.11 pts";
        QTest::newRow("vector, turned 180") << int(PrintMode::PDF) << 180 << "235.276 x 90.7087 pts";
        QTest::newRow("picture, turned 90") << int(PrintMode::Picture) << 90 << "87.874 x 238.11 pts";
    }
    void pageGeometryAndRepeats()
    {
        QFETCH(int, mode);
        QFETCH(int, rotation);
        QFETCH(QString, size);
        TemplateSet set = PrintFixture::set(320, 240, {text(1, 8, 8, 200, 60, QStringLiteral("Row"))}, 3);
        set.templates[0].colNum = 2;
        set.templates[0].colMargin = 16;
        set.templates[0].leftOffset = 8;
        set.templates[0].topOffset = 16;
        PrintTask task(set);
        task.copies = 2;
        task.rotation = rotation;
        const QString pdf = path(QStringLiteral("geometry-%1-%2.pdf").arg(mode).arg(rotation));
        QCOMPARE(renderPdf(task, pdf, PrintMode(mode)), 3);
        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QStringLiteral("Pages:           3")), qPrintable(info));
        QVERIFY2(info.contains(size), qPrintable(info));
    }

    void repeatedRowFromCache()
    {
        TemplateSet set = PrintFixture::set(400, 240, {text(1, 8, 8, 200, 60, QStringLiteral("Same"))}, 2);
        PrintTask task(set);
        task.copies = 3;
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        GlobalConfig::globalPrintMode = PrintMode::PDF;
        PrintDocument document(&buffer);
        TemplatePrintTaskPackage package(task);
        QVERIFY(package.next());
        QCOMPARE(package.current->execute(document), PrintResult::success);
        const auto first = package.cachedPage;
        QVERIFY(first);
        QVERIFY(package.next());
        QCOMPARE(package.current->execute(document), PrintResult::success);
        QCOMPARE(package.cachedPage, first);
        QCOMPARE(document.pageCount(), 6);
    }

    // A merged run in vector mode reads back page by page as its rows: the text and the
    // code captions with pdftotext, the codes with zxing (EAN-13's guard bars reach lower
    // than its other bars, the QR's modules lie on a grid of rows).
    void mergedVectorRunReadsBack_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("rotation");
        QTest::newRow("one column") << 1 << 1 << 0;
        QTest::newRow("two columns, two copies, turned") << 2 << 2 << 90;
    }
    void mergedVectorRunReadsBack()
    {
        QFETCH(int, columns);
        QFETCH(int, copies);
        QFETCH(int, rotation);
        constexpr int kRows = 5;
        QStringList names, serials, links, eans;
        for (int i = 0; i < kRows; ++i) {
            names << QStringLiteral("Item %1").arg(i + 7);
            serials << QStringLiteral("SN-%1").arg(104729 + i * 31);
            links << QStringLiteral("https://example.org/p/%1?q=%2").arg(i).arg(i * 977);
            eans << QStringLiteral("59012341234%1").arg(i);
        }
        TElement name = text(1, 8, 8, 230, 40, QString(), 24);
        TElement qr = code2D(3, 248, 8, 144, 144, 0, QString());
        ElQRCodeStyle qrStyle;
        qrStyle.lineWidth = 4;
        qr.style = qrStyle.toStyle();
        std::vector<TElement> elements{merged(name, names),
                                       merged(narrow(barcode(2, 8, 56, 232, 96, 10, QString())), serials),
                                       merged(qr, links),
                                       merged(barcode(4, 8, 160, 300, 76, 16, QString()), eans)};
        TemplateSet set = PrintFixture::set(400, 240, std::move(elements), kRows);
        set.templates[0].colNum = columns;
        set.templates[0].colMargin = 16;
        PrintTask task(set);
        task.endPage = kRows;
        task.copies = copies;
        task.rotation = rotation;
        const QString pdf = path(QStringLiteral("merged-%1-%2.pdf").arg(columns).arg(copies));
        const int pages = kRows * copies / columns;
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), pages);
        using F = ZXing::BarcodeFormat;
        for (int page = 1; page <= pages; ++page) {
            const QString plain = run(QStringLiteral("pdftotext"),
                                      {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
            QImage picture = rasterise(pdf, page, 300);
            QVERIFY(!picture.isNull());
            // Read upright: the row's labels then lie left to right.
            if (rotation != 0)
                picture = picture.transformed(QTransform().rotate(-rotation));
            for (int label = 0; label < columns; ++label) {
                const int row = ((page - 1) * columns + label) / copies;
                QVERIFY2(plain.contains(names[row]) && plain.contains(serials[row]), qPrintable(plain));
                const int step = picture.width() / columns;
                const QImage part = picture.copy(label * step, 0, step, picture.height());
                const QString where = QStringLiteral("page %1, label %2").arg(page).arg(label);
                QCOMPARE(BarcodeTestUtil::zxingRead(part, F::Code128).text + where, serials[row] + where);
                QCOMPARE(BarcodeTestUtil::zxingRead(part, F::QRCode).text + where, links[row] + where);
                const QString ean = BarcodeTestUtil::zxingRead(part, F::EAN13).text;
                QCOMPARE(ean.left(12) + where, eans[row] + where);
            }
        }
    }

    // What reaches past its label is cut at the edge: a code wider than its label at the
    // label's right edge, clear of the next column. A text's lines below a box too low for
    // them are drawn, as the canvas draws them. Where every element draws inside, the page
    // sets no clip at all.
    void clipsWhereSomethingReachesPast_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("clips");
        QTest::newRow("everything inside") << 0 << false;
        QTest::newRow("lines below the text's box") << 1 << true;
        // It prints the no-data mark inside its frame, not bars cut at the label's edge.
        QTest::newRow("code past its label") << 2 << false;
    }
    void clipsWhereSomethingReachesPast()
    {
        QFETCH(int, kind);
        QFETCH(bool, clips);
        // Two columns of 200 × 120 dots 16 dots apart; the row's one label on the left.
        std::vector<TElement> elements;
        if (kind == 0)
            elements = {text(1, 8, 8, 184, 40, QStringLiteral("Inside")), narrow(barcode(2, 8, 56, 184, 56, 10, QStringLiteral("IN-1")))};
        else if (kind == 1)
            elements = {text(1, 8, 8, 184, 40, QStringLiteral("One two three four five six seven eight nine ten"))};
        else
            elements = {barcode(2, 120, 8, 72, 104, 10, QStringLiteral("WIDER-THAN-ITS-LABEL"))};
        TemplateSet set = PrintFixture::set(200, 120, std::move(elements));
        set.templates[0].colNum = 2;
        set.templates[0].colMargin = 16;
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("clips-%1.pdf").arg(kind));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        QCOMPARE(clipPaths(pdf) > 0, clips);
        const QImage page = rasterise(pdf, 1, 300);
        QVERIFY(!page.isNull());
        const double px = 300 / 25.4 / 8; // pixels per dot
        const QRect ink = inkBox(page);
        QVERIFY(!ink.isEmpty());
        if (kind == 1)
            QVERIFY2(ink.bottom() > std::ceil(48 * px) && ink.bottom() <= std::ceil(120 * px),
                     qPrintable(QString::number(ink.bottom())));
        else
            QVERIFY2(ink.right() <= std::ceil(200 * px), qPrintable(QString::number(ink.right())));
    }

    // Vector pages and their fonts are deflated at the fastest level while the document is
    // written; anything else deflated in the process keeps the level it asked for, or zlib's
    // default when it asked for none.
    void onlyTheDocumentsStreamsAreDeflatedFast()
    {
        if (!FastPdfStreams::available())
            QSKIP("the writer's streams keep Qt's level on this system");
        TemplateSet set = PrintFixture::set(400, 240, {text(1, 8, 8, 300, 60, QStringLiteral("Fast")),
                                                       narrow(barcode(2, 8, 80, 300, 120, 10, QStringLiteral("F-1")))});
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("fast.pdf"));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(zlibLevelFlags(file.readAll()), QSet<int>{0x01});
        QVERIFY(run(QStringLiteral("pdftotext"), {pdf, "-"}).contains(QStringLiteral("Fast")));

        // Qt's writer used directly, outside a document of ours.
        QBuffer plain;
        QVERIFY(plain.open(QIODevice::WriteOnly));
        {
            QPdfWriter writer(&plain);
            QPainter painter(&writer);
            painter.drawText(QPointF(100, 100), QStringLiteral("Plain"));
        }
        QCOMPARE(zlibLevelFlags(plain.data()), QSet<int>{0x9C});

        // qCompress puts the size before the zlib header.
        const QByteArray data(4096, 'a');
        const FastPdfStreams inside;
        QCOMPARE(uchar(qCompress(data, 9).at(5)), uchar(0xDA));
        QCOMPARE(uchar(qCompress(data, 1).at(5)), uchar(0x01));
    }

    // Serial numbers change per data page: every row is rendered for its own page.
    void serialPagesDiffer()
    {
        TemplateSet set = PrintFixture::set(400, 240, {serialText(1, 8, 8, 300, 80, 41)});
        PrintTask task(set);
        task.endPage = 3;
        const QString pdf = path(QStringLiteral("serial.pdf"));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 3);
        const QString text = run(QStringLiteral("pdftotext"), {pdf, "-"});
        QVERIFY2(text.contains(QStringLiteral("41")) && text.contains(QStringLiteral("42"))
                     && text.contains(QStringLiteral("43")),
                 qPrintable(text));
    }
    // A text set in each entry of the packaged font list prints in the face chosen for it,
    // embedded: its own face where a free package holds it, else the stand-in it names.
    void packagedFontsPrintInTheirFaces_data()
    {
        QTest::addColumn<int>("fontId");
        QTest::addColumn<QString>("face"); // the PostScript name pdffonts reads back
        QTest::addColumn<QString>("standIn");
        QTest::newRow("HarmonyOS") << 25 << QStringLiteral("NotoSansCJKsc-Regular") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("思源黑体") << 0 << QStringLiteral("NotoSansCJKsc-Regular") << QString();
        QTest::newRow("宋体") << 8 << QStringLiteral("UMingCN") << QString();
        QTest::newRow("楷体") << 9 << QStringLiteral("UKaiCN") << QString();
        QTest::newRow("隶书") << 10 << QStringLiteral("UKaiCN") << QStringLiteral("AR PL UKai CN");
        QTest::newRow("幼圆体") << 11 << QStringLiteral("NotoSansCJKsc-Regular") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("酷站快乐体") << 12 << QStringLiteral("SmileySans-Oblique") << QStringLiteral("Smiley Sans");
        QTest::newRow("竹石体") << 13 << QStringLiteral("UKaiCN") << QStringLiteral("AR PL UKai CN");
        QTest::newRow("阿里巴巴普惠体") << 23 << QStringLiteral("NotoSansCJKsc-Regular") << QStringLiteral("Noto Sans CJK SC");
        QTest::newRow("OpenSans") << 14 << QStringLiteral("OpenSans") << QString();
        QTest::newRow("Decker") << 15 << QStringLiteral("DejaVuSansCondensed") << QStringLiteral("DejaVu Sans Condensed");
        QTest::newRow("Parisienne") << 17 << QStringLiteral("DancingScript") << QStringLiteral("Dancing Script");
        QTest::newRow("Erial") << 18 << QStringLiteral("LiberationSans") << QStringLiteral("Liberation Sans");
        QTest::newRow("Jellee") << 19 << QStringLiteral("Comfortaa-Regular") << QStringLiteral("Comfortaa");
        QTest::newRow("Rounded") << 20 << QStringLiteral("Quicksand-Regular") << QStringLiteral("Quicksand");
    }
    void packagedFontsPrintInTheirFaces()
    {
        QFETCH(int, fontId);
        QFETCH(QString, face);
        QFETCH(QString, standIn);
        TElement e = text(1, 8, 8, 380, 100, QStringLiteral("Label 标签"), 32);
        ElTextStyle style;
        style.parseStyle(e.style);
        style.fontId = fontId;
        e.style = style.toStyle();
        TemplateSet set = PrintFixture::set(400, 240, {e});
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("face%1.pdf").arg(fontId));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        const QStringList rows = run(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QVERIFY(!rows.isEmpty());
        // The first font of the page is the one the text starts in; a subset's tag may lead.
        const QString first = rows.front().section(QLatin1Char(' '), 0, 0);
        QVERIFY2(first == face || first.endsWith(QLatin1Char('+') + face), qPrintable(rows.join(QLatin1Char('\n'))));
        QVERIFY2(rows.front().contains(QStringLiteral(" yes ")), qPrintable(rows.front()));
        QCOMPARE(run(QStringLiteral("pdftotext"), {pdf, "-"}).trimmed(), QStringLiteral("Label 标签"));
        QCOMPARE(FontRegistry::standIn(FontUtil::getFontFamily(fontId, std::nullopt)), standIn);
    }

    // Characters whose glyph the default face shares with another character (日 with the
    // Kangxi radical ⽇) read back from the page as they were typed, in every direction.
    void sharedGlyphsReadBackAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("direction");
        QTest::newRow("horizontal") << QStringLiteral("日本文田") << 0;
        QTest::newRow("vertical") << QStringLiteral("日本文田") << 2;
        QTest::newRow("arc") << QStringLiteral("日本文田") << 3;
        QTest::newRow("between Latin words") << QStringLiteral("Label 日本 文田 tab") << 0;
        QTest::newRow("a radical typed stays a radical") << QStringLiteral("⽇本⽂") << 0;
    }
    void sharedGlyphsReadBackAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, direction);
        TemplateSet set = labelOfText(typed, direction, 400);
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("shared-glyphs-%1.pdf").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        QVERIFY(run(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("NotoSansCJKsc-Regular")));
        const auto [read, expected] = readBack(pdf, typed, direction);
        QCOMPARE(read, expected);
    }

    // Glyphs that shaping puts in place of the typed characters, and that the face's own
    // character map does not reach, read back as typed: the ellipsis the CJK default face
    // draws after a Latin letter, Devanagari conjuncts and vowel signs, a Thai tone mark
    // lowered over a short consonant. In every direction, and many times on one page.
    void shapedGlyphsReadBackAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("direction");
        const struct {
            const char *name;
            QString typed;
        } texts[] = {
            {"ellipsis after a Latin letter", QStringLiteral("wait…")},
            {"Devanagari conjunct and vowel sign", QStringLiteral("नमस्ते")},
            {"Thai tone mark", QStringLiteral("ส้ม")},
            {"all three between Latin words", QStringLiteral("Label wait… नमस्ते ส้ม end")},
        };
        for (const auto &text : texts)
            for (const int direction : {0, 2, 3})
                QTest::addRow("%s, direction %d", text.name, direction) << text.typed << direction;
    }
    void shapedGlyphsReadBackAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(int, direction);
        TemplateSet set = labelOfText(typed, direction, 800);
        PrintTask task(set);
        const QString pdf = path(QStringLiteral("shaped-%1.pdf").arg(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-")));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        // The fonts' maps grew: every offset of the document still leads to its object.
        bool sound = false;
        const QString checked = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &sound);
        QVERIFY2(sound && checked.contains(QStringLiteral("No syntax or stream encoding errors")), qPrintable(checked));
        const auto [read, expected] = readBack(pdf, typed, direction);
        QCOMPARE(read, expected);
    }

    // A merged run draws the shaped texts on many pages, among others that share their
    // faces: each page reads back as its row was typed. Thai SARA AM, which shaping splits
    // into NIKHAHIT and SARA AA, reads back as those two.
    void shapedGlyphsReadBackOnEveryPage()
    {
        const QStringList rows{QStringLiteral("wait…"), QStringLiteral("Label 12"), QStringLiteral("नमस्ते ส้ม"),
                               QStringLiteral("ส้มตำ wait… नमस्ते"), QStringLiteral("日本 …")};
        QStringList readings = rows;
        readings[3] = QStringLiteral("ส้มต\u0E4D\u0E32 wait… नमस्ते");
        TemplateSet set = PrintFixture::set(800, 240, {merged(text(1, 8, 8, 780, 200, rows.front(), 32), rows)}, int(rows.size()));
        PrintTask task(set);
        task.endPage = int(rows.size());
        const QString pdf = path(QStringLiteral("shaped-pages.pdf"));
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), int(rows.size()));
        bool sound = false;
        const QString checked = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &sound);
        QVERIFY2(sound, qPrintable(checked));
        for (int page = 1; page <= rows.size(); ++page) {
            const QString read = run(QStringLiteral("pdftotext"), {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
            QCOMPARE(read.trimmed(), readings[page - 1]);
        }
    }

    // An emoji prints in the emoji face, as a picture, not as a missing character's box.
    void emojiPrintsInTheEmojiFace()
    {
        const QString pdf = path(QStringLiteral("emoji.pdf"));
        TemplateSet set = PrintFixture::set(400, 240, {text(1, 8, 8, 380, 200, QStringLiteral("🍓"), 160)});
        PrintTask task(set);
        QCOMPARE(renderPdf(task, pdf, PrintMode::PDF), 1);
        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QStringLiteral("Symbola")), qPrintable(fonts));
        const QImage page = rasterise(pdf, 1, 300);
        const QRect ink = inkBox(page);
        QVERIFY2(ink.width() > 40 && ink.height() > 40, qPrintable(QStringLiteral("%1 x %2").arg(ink.width()).arg(ink.height())));
        // A box's top and bottom edges are lines across its whole width; a strawberry's are not.
        for (const int y : {ink.top(), ink.bottom()}) {
            int inked = 0;
            for (int x = ink.left(); x <= ink.right(); ++x)
                inked += dark(page, x, y) ? 1 : 0;
            QVERIFY2(inked < ink.width() / 2, qPrintable(QStringLiteral("row %1: %2 of %3").arg(y).arg(inked).arg(ink.width())));
        }
    }
};

QTEST_MAIN(TstPdfOutput)
#include "tst_pdfoutput.moc"
