/*
 * Checks the picture pages of a print run at three depths: the encoded bytes of one picture, the
 * pages of a printed PDF, and the object layout of the PDF file itself. Bytes are compared with a
 * slow encoder kept in this file, which packs pixel by pixel and so serves as the reference for
 * the packed one. Pages are read back with outside tools and compared with labels drawn again by
 * the print package. The layout test feeds the PDF writer noise pictures, then follows the
 * cross-reference table and the page tree by hand. Output goes to one temporary folder, under
 * names built from the row's values so that rows do not overwrite each other.
 */
#include "PrintFixture.h"

#include "print/PicturePdfWriter.h"
#include "print/PrintRender.h"
#include "print/PrintTask.h"

#include "model/ScreenUtils.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace PrintFixture;

namespace {

// The picture encoder as it was before it packed a scan line at a time: every pixel
// written back black or white, then checked and packed one by one. Kept here as the
// oracle of the stored pages.
namespace Former {

// Gives an empty array when zlib refuses. The compression level is part of the comparison: the
// same pixels at another level would give other bytes, and the byte check would fail though both
// streams inflate to the same picture.
QByteArray deflate(const QByteArray &raw)
{
    // Goes in as the room in the buffer and comes back as the bytes written, which is why the
    // array is cut to it afterwards.
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
                  uLong(raw.size()), Z_BEST_SPEED)
        != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

// Picks the smallest of three forms that loses nothing: 1 bit a pixel when every pixel is pure
// black or white, one byte when the three channels agree everywhere, otherwise three bytes. One
// pixel decides for the whole picture: a single (1, 1, 1) among black and white is enough for the
// byte form.
EncodedPicture encode(const QImage &source)
{
    // The loops below read scan lines as 32-bit QRgb values, so any other format has to be
    // converted first.
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    EncodedPicture out;
    out.width = image.width();
    out.height = image.height();
    bool blackAndWhite = true;
    bool neutral = true;
    // A coloured pixel ends the scan at once, as nothing later can change the form. blackAndWhite
    // is already false by then, because it is cleared before the channels are compared.
    for (int y = 0; y < image.height() && neutral; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The top byte is masked off, so that white with any alpha value still equals
            // 0xFFFFFF.
            const QRgb p = line[x] & 0xFFFFFF;
            if (p == 0 || p == 0xFFFFFF)
                continue;
            blackAndWhite = false;
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                neutral = false;
                break;
            }
        }
    }
    QByteArray raw;
    if (blackAndWhite) {
        out.bitsPerComponent = 1;
        // Rows are rounded up to whole bytes: 8 pixels take 1 byte, 9 take (9 + 7) / 8 = 2.
        const int rowBytes = (out.width + 7) / 8;
        raw.resize(qsizetype(rowBytes) * out.height);
        for (int y = 0; y < out.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            auto *row = reinterpret_cast<uchar *>(raw.data()) + qsizetype(y) * rowBytes;
            for (int byte = 0; byte < rowBytes; ++byte) {
                uchar bits = 0;
                const int x0 = byte * 8;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = x0 + bit;
                    // The width is tested first, which keeps line[x] inside the row, and the
                    // places past the edge count as white. For a width of 9 with a black last
                    // pixel the second byte is 0 followed by seven 1s, 0x7F.
                    const bool white = x >= out.width || (line[x] & 0xFFFFFF) != 0;
                    bits = uchar(bits << 1) | uchar(white ? 1 : 0);
                }
                row[byte] = bits;
            }
        }
    } else if (neutral) {
        // Here rows follow one another without padding, and the depth and component count stay at
        // the defaults of EncodedPicture. Red alone is stored, since the scan proved the three
        // channels equal.
        raw.resize(qsizetype(out.width) * out.height);
        auto *to = reinterpret_cast<uchar *>(raw.data());
        for (int y = 0; y < out.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < out.width; ++x)
                *to++ = uchar(qRed(line[x]));
        }
    } else {
        out.components = 3;
        raw.resize(qsizetype(out.width) * out.height * 3);
        auto *to = reinterpret_cast<uchar *>(raw.data());
        for (int y = 0; y < out.height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < out.width; ++x) {
                *to++ = uchar(qRed(line[x]));
                *to++ = uchar(qGreen(line[x]));
                *to++ = uchar(qBlue(line[x]));
            }
        }
    }
    out.deflated = deflate(raw);
    return out;
}

// Splits first and turns afterwards, so the encoder sees the picture as it lies on the page. The
// order of the two steps is the one the page test repeats for its expected pictures.
EncodedPicture encodePicture(QImage picture, bool keepGreys, int rotation)
{
    if (!keepGreys)
        picture = splitAtMidGrey(picture);
    // Brings any angle into 0 to 359, negative ones included: -90 % 360 is -90 in C++, plus 360
    // gives 270, while 720 gives 0 and skips the transform.
    const int turn = ((rotation % 360) + 360) % 360;
    if (turn == 0)
        return encode(picture);
    return encode(picture.transformed(QTransform().rotate(turn)));
}

} // namespace Former

// Every colour, so that each channel's weight and the split at mid grey are met.
QImage noise(int width, int height, quint32 seed)
{
    // A fixed seed makes the same pixels on every run, so a failing row can be repeated.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000 | (random.generate() & 0xFFFFFF);
    }
    return image;
}

// Greys 0 … 255 along a row, then runs of white and black, as bars leave them.
QImage greysAndRuns(int width)
{
    // Row 0 climbs through the greys, row 1 has 5 black pixels then 10 white ones over and over,
    // row 2 stays within one step of 128, and row 3 remains white. Row 2 starts with (127, 128,
    // 128), whose channels differ, so with greys kept the former encoder stores this picture in
    // three bytes a pixel.
    QImage image(width, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < width; ++x) {
        image.setPixel(x, 0, qRgb(x % 256, x % 256, x % 256));
        image.setPixel(x, 1, (x / 5) % 3 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        image.setPixel(x, 2, qRgb(127 + x % 3, 128, 128 - x % 2));
    }
    return image;
}

// The shape is compared before the bytes, so a wrong form is reported as a number rather than as
// two unequal streams. A failed check leaves this helper, not its caller, which is why the test
// calls it last.
void compareEncoded(const EncodedPicture &ours, const EncodedPicture &former)
{
    QCOMPARE(ours.width, former.width);
    QCOMPARE(ours.height, former.height);
    QCOMPARE(ours.bitsPerComponent, former.bitsPerComponent);
    QCOMPARE(ours.components, former.components);
    QCOMPARE(ours.deflated.size(), former.deflated.size());
    QVERIFY(ours.deflated == former.deflated);
}

// A label's picture as a print run draws it at the resolution.
QImage labelPicture(const TemplateSet &base, int dotsPerMm)
{
    // The sets here are laid out at 8 dots per mm, so 12 dots per mm scales them by 1.5. A failed
    // scaling gives a null picture, which the test refuses before it encodes anything.
    const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(base, dotsPerMm / 8.0);
    if (!set)
        return {};
    Template t = set->templates.front();
    ScreenUtils::Scope units;
    ScreenUtils::init1MM(double(dotsPerMm), 1, dotsPerMm);
    return PrintRender::getBitmapFromTemplate(t, 0, PrintRender::pictureRatio(dotsPerMm));
}

// The elements keep their places whatever the size passed in, so 403 x 241 differs from 400 x 240
// in the edges of the label alone.
TemplateSet everyKind(int width, int height)
{
    return PrintFixture::set(width, height,
                             {text(1, 8, 4, 240, 60, QStringLiteral("Vellomar 42 Åg"), 26),
                              barcode(2, 8, 120, 230, 100, 10, QStringLiteral("VM-1001")),
                              code2D(3, 250, 60, 140, 140, 0, QStringLiteral("https://example.org/p/1")),
                              shape(4, 250, 8, 60, 40, 1, false), shape(5, 320, 8, 50, 40, 2, true),
                              text(6, 8, 64, 200, 40, QStringLiteral("small type 0.5 mm"), 9)});
}

} // namespace

class TstPicturePages : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;

private slots:
    // Runs before the data functions, which already draw labels and so need the screen units set
    // up.
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
        ScreenUtils::initialize();
    }

    // The stored pictures are the former encoder's to the byte, for drawn labels and for
    // pixels of every colour at widths around the packing's steps.
    void sameBytesAsTheFormerEncoder_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<bool>("keepGreys");
        QTest::addColumn<int>("rotation");
        const TemplateSet label = everyKind(400, 240);
        const QImage at203 = labelPicture(label, 8);
        const QImage at300 = labelPicture(everyKind(403, 241), 12);
        QTest::newRow("text, codes and shapes, 203 dpi") << at203 << false << 0;
        QTest::newRow("text, codes and shapes, 300 dpi, odd width") << at300 << false << 0;
        QTest::newRow("turned 90") << at203 << false << 90;
        QTest::newRow("turned 180, odd width") << at300 << false << 180;
        QTest::newRow("turned 270, odd width") << at300 << false << 270;
        QTest::newRow("code 128 alone") << labelPicture(PrintFixture::set(400, 240, {barcode(1, 20, 40, 360, 160, 10, QStringLiteral("PIC-42"))}), 8) << false << 0;
        QTest::newRow("QR alone, 300 dpi") << labelPicture(PrintFixture::set(200, 200, {code2D(1, 10, 10, 180, 180, 0, QStringLiteral("https://example.org/p/2"))}), 12) << false << 0;
        QTest::newRow("empty label") << labelPicture(PrintFixture::set(400, 240, {}), 8) << false << 0;
        // The widths sit on both sides of 8, 16 and 32 pixels, where the count of whole bytes
        // changes. 803 leaves 3 pixels over after 100 full bytes. The width doubles as the seed,
        // so each row has pixels of its own.
        for (int width : {1, 7, 8, 9, 15, 16, 17, 31, 33, 803})
            QTest::addRow("every colour, %d wide", width) << noise(width, 5, quint32(width)) << false << 0;
        QTest::newRow("greys and runs, 300 wide") << greysAndRuns(300) << false << 0;
        // Turned, the 301 x 4 picture becomes 4 x 301: the rows are then shorter than one byte,
        // and half of each is padding.
        QTest::newRow("greys and runs, 301 wide, turned 90") << greysAndRuns(301) << false << 90;
        // Labels with pictures keep their greys and colours.
        QTest::newRow("kept: black and white label") << splitAtMidGrey(at300) << true << 0;
        // Nothing is split here, so the unequal channels of the near-grey row reach the encoder
        // and take it down its colour path.
        QTest::newRow("kept: greys") << greysAndRuns(301) << true << 0;
        QTest::newRow("kept: colours, turned 90") << noise(33, 9, 3) << true << 90;
        QTest::newRow("kept: drawn label with its grey edges") << at203 << true << 0;
    }
    void sameBytesAsTheFormerEncoder()
    {
        QFETCH(QImage, picture);
        QFETCH(bool, keepGreys);
        QFETCH(int, rotation);
        // A label that could not be scaled or drawn arrives as a null picture. Without this check
        // both encoders might agree on nothing and the row would pass.
        QVERIFY(!picture.isNull());
        const auto ours = PrintRender::encodePicture(picture, keepGreys, rotation);
        compareEncoded(*ours, Former::encodePicture(picture, keepGreys, rotation));
    }

    // A merged run in picture mode, read back with pdfimages: every page a deflated 1-bit
    // picture whose pixels are the drawn label's split at mid grey, turned as printed.
    void printedPagesReadBack_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("columns");
        QTest::newRow("one label a row") << 0 << 1;
        QTest::newRow("two labels a row, turned 90") << 90 << 2;
        QTest::newRow("one label a row, turned 270") << 270 << 1;
    }
    void printedPagesReadBack()
    {
        QFETCH(int, rotation);
        QFETCH(int, columns);
        QStringList names;
        std::vector<Content> contents;
        // Text and barcode share these four contents, VM-1001 to VM-1004, so the four labels of a
        // run all differ and a swapped or repeated row shows in the pixels.
        for (int i = 1; i <= 4; ++i) {
            names << QStringLiteral("VM-%1").arg(1000 + i);
            contents.push_back(Content{names.back(), std::vector<CustomData>{CustomData::typed(names.back())}});
        }
        TElement code = barcode(1, 8, 90, 300, 140, 10, QString());
        code.sourceType = 1;
        code.contents = contents;
        TElement name = text(2, 8, 8, 300, 60, QString(), 28);
        name.sourceType = 1;
        name.contents = contents;
        TemplateSet set = PrintFixture::set(400, 240, {name, code}, 4);
        set.templates.front().colNum = columns;
        // The gap matters with two labels side by side: 16 dots at 8 per mm are 2 mm.
        set.templates.front().colMargin = columns > 1 ? 16 : 0;
        PrintTask task(set);
        task.endPage = 4;
        task.rotation = rotation;
        const QString pdf = _dir.filePath(QStringLiteral("run-%1-%2.pdf").arg(rotation).arg(columns));
        // Four labels fill the rows exactly in both layouts, 4 rows of one or 2 rows of two, so no
        // row ends in an empty place.
        const int rows = 4 / columns;
        QCOMPARE(renderPdf(task, pdf, PrintMode::Picture), rows);

        // pdfimages prints a heading and a ruled line before its entries, which mid(2) drops.
        const QStringList list = run(QStringLiteral("pdfimages"), {"-list", pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        QCOMPARE(list.size(), rows);
        for (const QString &line : list) {
            // The fields are page, number, type, width, height, colour, components, bits and
            // encoding. More than 8 are needed before c[8] may be read.
            const QStringList c = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            QVERIFY2(c.size() > 8, qPrintable(line));
            // colour, components, bits, encoding
            QCOMPARE(c[5] + QLatin1Char(' ') + c[6] + QLatin1Char(' ') + c[7] + QLatin1Char(' ') + c[8],
                     QStringLiteral("gray 1 1 image"));
        }
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // pdfimages reports a deflated picture merely as "image", so the filter is looked for in
        // the bytes of the file, once for each row.
        QCOMPARE(file.readAll().count("/BitsPerComponent 1 /Filter /FlateDecode"), rows);

        const QString prefix = _dir.filePath(QStringLiteral("back-%1-%2").arg(rotation).arg(columns));
        bool ok = false;
        run(QStringLiteral("pdfimages"), {"-png", pdf, prefix}, &ok);
        QVERIFY(ok);
        // The same rows drawn again by the writer alone, turned and split by the former steps.
        PrintTask again(set);
        // This task is given no rotation, unlike the printed one: the expected picture is turned
        // by hand below, so the printed turn is checked against Qt's and not against itself.
        again.endPage = 4;
        again.workerThreads = 0;
        TemplatePrintTaskPackage package(again);
        for (int row = 0; row < rows; ++row) {
            QVERIFY(package.next());
            ScreenUtils::Scope units;
            ScreenUtils::init1MM(8.0, 1, 8);
            QVERIFY(package.current->prepare() == PrintResult::success);
            // The split comes before the turn, as in the former encoder. The reference would
            // differ in kind from the printed page if drawn greys were turned first.
            QImage expected = splitAtMidGrey(*package.current->bitmap);
            if (rotation)
                expected = expected.transformed(QTransform().rotate(rotation));
            // pdfimages numbers its files from zero with at least three digits, so row 1 is read
            // from "-001.png".
            const QImage back = QImage(prefix + QStringLiteral("-%1.png").arg(row, 3, 10, QLatin1Char('0')));
            QCOMPARE(back.size(), expected.size());
            // QImage counts pictures of different formats as unequal, and a 1-bit PNG does not
            // load as RGB32, so both sides are brought to one format first.
            QVERIFY2(back.convertToFormat(QImage::Format_RGB32) == expected.convertToFormat(QImage::Format_RGB32),
                     qPrintable(QStringLiteral("row %1").arg(row)));
            // With every symbology but Code 128 switched off, the lines read back count the
            // barcodes alone: one for each label in the row.
            const QStringList read = run(QStringLiteral("zbarimg"), {"--raw", "-q", "-Sdisable", "-Scode128.enable",
                                                                    prefix + QStringLiteral("-%1.png").arg(row, 3, 10, QLatin1Char('0'))})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(read.size(), columns);
        }
    }

    // Every entry of the cross-reference table points at its own object, and the page tree
    // lists every page in order, for documents long enough that the table and the tree are
    // written in pieces and objects lie from a few bytes to far more than 16 KB apart.
    void crossReferencesFindTheirObjects_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("pagesAPicture");
        QTest::newRow("one page") << 1 << 1;
        QTest::newRow("17 pages, a line of the tree and one more") << 17 << 1;
        QTest::newRow("3,000 pages, each picture twice") << 3000 << 2;
        QTest::newRow("7,000 pages, each picture 50 times") << 7000 << 50;
    }
    void crossReferencesFindTheirObjects()
    {
        QFETCH(int, pages);
        QFETCH(int, pagesAPicture);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            PicturePdfWriter writer(&buffer, QStringLiteral("Éléments"));
            std::shared_ptr<const EncodedPicture> picture;
            for (int page = 0; page < pages; ++page) {
                // A new picture starts every pagesAPicture pages and the pages between are handed
                // the same pointer. 3,000 pages at 2 a picture make 1,500 pictures, and the object
                // count below relies on each being written once.
                if (page % pagesAPicture == 0) {
                    // Now and then a large one: noise does not deflate.
                    const int side = page % 1000 == 0 ? 400 : 8 + page % 5;
                    picture = std::make_shared<const EncodedPicture>(
                        EncodedPicture::encodeBlackAndWhite(noise(side, side, quint32(page))));
                }
                // 141.732 x 85.0394 points are 50 x 30 mm at 72 points to 25.4 mm. The picture
                // fills the page.
                writer.addPage(QSizeF(141.732, 85.0394), QRectF(0, 0, 141.732, 85.0394), picture);
            }
            QCOMPARE(writer.pageCount(), pages);
            QVERIFY(writer.finish());
        }
        const QByteArray pdf = buffer.data();
        // Searched from the end, because the compressed pictures before it may hold any bytes.
        const qsizetype startxref = pdf.lastIndexOf("startxref\n");
        QVERIFY(startxref > 0);
        // "startxref\n" is 10 characters long, so the number begins at +10 and runs to the next
        // line break.
        const qint64 table = pdf.mid(startxref + 10, pdf.indexOf('\n', startxref + 10) - startxref - 10).toLongLong();
        QVERIFY(pdf.mid(table).startsWith("xref\n0 "));
        // The search begins at +5, behind the line break of "xref" itself, and so finds the end of
        // the "0 size" line.
        const qsizetype firstEntry = pdf.indexOf('\n', table + 5) + 1;
        // The size stands behind "xref\n0 ", 7 characters in. The length leaves out the line
        // break: for "0 7" the first entry is at table + 9, and 9 - 8 = 1 digit is read.
        const int size = pdf.mid(table + 7, firstEntry - table - 8).toInt();
        const int pictures = (pages + pagesAPicture - 1) / pagesAPicture;
        // Four entries are fixed: the free entry 0, the root 1, the page tree 2 and the info 3.
        // Each page adds two objects and each picture one, so one page gives 4 + 2 + 1 = 7 and the
        // longest row 4 + 14,000 + 140 = 14,144.
        QCOMPARE(size, 4 + 2 * pages + pictures);
        QVERIFY(pdf.contains("trailer\n<< /Size " + QByteArray::number(size) + " /Root 1 0 R /Info 3 0 R >>"));
        std::vector<qint64> offsets(size_t(size), 0);
        for (int object = 0; object < size; ++object) {
            // The format fixes an entry at 20 bytes: ten digits of offset, a space, five of
            // generation, a space, the letter and two end characters. That is why entry n can be
            // found by multiplying.
            const QByteArray entry = pdf.mid(firstEntry + qsizetype(object) * 20, 20);
            QCOMPARE(entry.size(), 20);
            offsets[size_t(object)] = entry.left(10).toLongLong();
            // Entry 0 heads the list of free objects and points at no object.
            if (object == 0)
                continue;
            QVERIFY2(entry.endsWith(" 00000 n \n"), entry.constData());
            QVERIFY2(pdf.mid(offsets[size_t(object)]).startsWith(QByteArray::number(object) + " 0 obj\n"),
                     qPrintable(QStringLiteral("object %1").arg(object)));
        }
        // The tree's kids in order, each a page.
        const qsizetype kids = pdf.indexOf("/Kids [", offsets[2]);
        // The list may be broken over several lines, so white space is folded to single spaces
        // before the split. Each reference then gives three parts, as in "5 0 R".
        const QList<QByteArray> refs = pdf.mid(kids + 7, pdf.indexOf(']', kids) - kids - 7).simplified().split(' ');
        QCOMPARE(refs.size(), 3 * pages);
        int previous = 0;
        for (qsizetype k = 0; k < refs.size(); k += 3) {
            const int object = refs[k].toInt();
            // Object numbers must rise strictly, so no page is listed twice or out of the order it
            // was added in. The bound also keeps the lookup in offsets inside the table.
            QVERIFY(object > previous && object < size);
            QCOMPARE(refs[k + 1] + ' ' + refs[k + 2], QByteArray("0 R"));
            // A short stretch from the object's own offset is searched, so the page entry of a
            // later object cannot stand in for this one.
            QVERIFY(pdf.mid(offsets[size_t(object)], 40).contains("/Type /Page /Parent 2 0 R"));
            previous = object;
        }
        const QString file = _dir.filePath(QStringLiteral("tree-%1.pdf").arg(pages));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pdf);
        out.close();
        const QString info = run(QStringLiteral("pdfinfo"), {file});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(pages))), qPrintable(info));
        // pdfimages lists a picture again for each page that shows it, so shared pictures still
        // give as many lines as there are pages. The 2 takes off its heading lines.
        QCOMPARE(run(QStringLiteral("pdfimages"), {"-list", file}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() - 2,
                 pages);
    }
};

QTEST_MAIN(TstPicturePages)
#include "tst_picturepages.moc"
