// What the run reads from a queue's driver description (its PPD), as the drivers write
// them: the resolution the default option sets, the stocks with their printable areas, the
// custom sizes and their bounds; and the sheet it chooses for a label from them.
#include "print/PrinterMedia.h"

#include <QTest>

namespace {

using Fit = PrinterMedia::Fit;

// A description of the lines the test names, as a driver writes them.
QByteArray ppd(const QByteArray &lines) { return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n" + lines; }

const QByteArray kRoll = "*HWMargins: 4.32 8.40 4.32 8.4\n"
                         "*CustomPageSize True: \"pop pop pop\n"
                         "<</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n*End\n"
                         "*ParamCustomPageSize Width: 1 points 36 100000\n"
                         "*ParamCustomPageSize Height: 2 points 36 100000\n"
                         "*DefaultPageSize: 62mm\n"
                         "*ImageableArea 62mm/62mm (2.4\"): \"4.32 8.40 171.68 275.60\"\n"
                         "*ImageableArea 62x100mm/62mm x 100mm (2.3\" x 3.9\"): \"4.32 8.40 171.68 274.60\"\n"
                         "*PaperDimension 62mm/62mm (2.4\"): \"176 284\"\n"
                         "*PaperDimension 62x100mm/62mm x 100mm (2.3\" x 3.9\"): \"176 283\"\n"
                         "*PaperDimension 29mm/29mm (1.1\"): \"82 284\"\n";
const QByteArray kHead = "*HWMargins: 0 0 0 0\n"
                         "*CustomPageSize True/Custom Page Size: \"pop pop pop <</PageSize[5 -2 roll]>>setpagedevice\"\n"
                         "*ParamCustomPageSize Width: 1 points 10 161.28\n"
                         "*ParamCustomPageSize Height: 2 points 10 7680\n"
                         "*PaperDimension w180h72/2.50x1.00\": \"180 72\"\n"
                         "*ImageableArea w180h72/2.50x1.00\": \"4.08 4.32 175.92 67.68\"\n";
const QByteArray kStocksOnly = "*DefaultPageSize: Letter\n"
                               "*ImageableArea Letter/Letter:\t\"0 0 612 792\"\n"
                               "*PaperDimension Letter/Letter:\t\"612 792\"\n"
                               "*PaperDimension A4/A4:\t\"595 842\"\n";

} // namespace

class TestPrinterMedia : public QObject {
    Q_OBJECT

private slots:
    // The resolution is what the default option sets (its name is only a name), else what
    // Ghostscript is told on its command line, else the name.
    void resolutionIsWhatTheDefaultSets_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("along");
        QTest::newRow("301x300dpi naming HWResolution 300 300")
            << QByteArray("*DefaultResolution: 301x300dpi\n"
                          "*Resolution 301x300dpi/301 x 300 DPI: \"<</HWResolution[300 300]>>setpagedevice\"\n")
            << 300 << 300;
        QTest::newRow("300dpi among others, the default's own")
            << QByteArray("*DefaultResolution: 300dpi\n"
                          "*Resolution 300dpi/300 DPI: \"<</HWResolution[300 300]>>setpagedevice\"\n"
                          "*Resolution 300x600dpi/300x600 DPI: \"<</HWResolution[300 600]>>setpagedevice\"\n")
            << 300 << 300;
        QTest::newRow("more dots along the feed")
            << QByteArray("*DefaultResolution: 300x600dpi\n"
                          "*Resolution 300x600dpi/300x600 DPI: \"<</HWResolution[300 600]>>setpagedevice\"\n")
            << 300 << 600;
        QTest::newRow("Ghostscript's command line only") << QByteArray("*FoomaticRIPOptionSetting Resolution=180dpi: \" -r180x180\"\n")
                                                         << 180 << 180;
        QTest::newRow("a name and no option") << QByteArray("*DefaultResolution: 203dpi\n") << 203 << 203;
        QTest::newRow("nothing named") << QByteArray() << 0 << 0;
    }
    void resolutionIsWhatTheDefaultSets()
    {
        QFETCH(QByteArray, lines);
        QFETCH(int, across);
        QFETCH(int, along);
        const PrinterMedia media = PrinterMedia::fromPpd(ppd(lines));
        QCOMPARE(media.dpi, across);
        QCOMPARE(media.dpiAlong, along);
    }

    // The sheet for a label: a stock within 1 mm as it is or turned, else a size of its own
    // in whole points no wider than the widest roll (a custom bound or the widest stock),
    // else nothing: never a default stock of another size.
    void sheetForALabel_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QSizeF>("labelMm");
        QTest::addColumn<int>("fit");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<QRectF>("printable"); // points from the top-left corner
        QTest::newRow("62 x 150 mm on the 62 mm roll: its own size, the driver's margins off it")
            << kRoll << QSizeF(62, 150) << int(Fit::asIs) << "Custom.176x425" << QRectF(4.32, 8.4, 167.36, 408.2);
        QTest::newRow("62 x 100 mm: the die-cut stock, its printable area")
            << kRoll << QSizeF(62, 100) << int(Fit::asIs) << "62x100mm" << QRectF(4.32, 8.4, 167.36, 266.2);
        QTest::newRow("100 x 29 mm: the 29 mm roll's stock, turned")
            << kRoll << QSizeF(100, 29) << int(Fit::turned) << "29mm" << QRectF(0, 0, 82, 284);
        QTest::newRow("150 x 63 mm: wider than the widest roll either way round")
            << kRoll << QSizeF(150, 63) << int(Fit::tooWide) << "" << QRectF();
        QTest::newRow("65 x 26 mm, 1.5 mm off the 63.5 x 25.4 mm stock: its own size")
            << kHead << QSizeF(65, 26) << int(Fit::turned) << "Custom.74x184" << QRectF(0, 0, 74, 184);
        QTest::newRow("63.8 x 25.6 mm, within 1 mm of it: the stock")
            << kHead << QSizeF(63.8, 25.6) << int(Fit::asIs) << "w180h72" << QRectF(4.08, 4.32, 171.84, 63.36);
        QTest::newRow("56 x 30 mm within the head's 161.28 points: its own size")
            << kHead << QSizeF(56, 30) << int(Fit::asIs) << "Custom.159x85" << QRectF(0, 0, 159, 85);
        QTest::newRow("no size of its own and no stock near: refused")
            << kStocksOnly << QSizeF(60, 12) << int(Fit::noSize) << "" << QRectF();
        QTest::newRow("no size of its own, the stock itself: taken")
            << kStocksOnly << QSizeF(210, 297) << int(Fit::asIs) << "A4" << QRectF(0, 0, 595, 842);
    }
    void sheetForALabel()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QSizeF, labelMm);
        QFETCH(int, fit);
        QFETCH(QString, pageSize);
        QFETCH(QRectF, printable);
        const PrinterMedia media = PrinterMedia::fromPpd(ppd(lines));
        const PrinterMedia::Choice choice = media.sheetFor(labelMm);
        QCOMPARE(int(choice.fit), fit);
        QCOMPARE(choice.sheet.has_value(), !pageSize.isEmpty());
        if (!choice.sheet)
            return;
        QCOMPARE(choice.sheet->pageSize, pageSize);
        const QRectF got = choice.sheet->printable;
        QVERIFY2(std::abs(got.left() - printable.left()) < 0.01 && std::abs(got.top() - printable.top()) < 0.01 &&
                     std::abs(got.width() - printable.width()) < 0.01 && std::abs(got.height() - printable.height()) < 0.01,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(got.left()).arg(got.top()).arg(got.width()).arg(got.height())));
        // What the queue is asked for names exactly that page.
        QCOMPARE(media.pageSizeFor(choice.sheet->points), pageSize);
    }

    // Two stocks of one size (a die-cut label and a roll cut to length): the queue's default,
    // or the user's, is the one loaded.
    void theDefaultIsTheStockLoaded()
    {
        PrinterMedia media = PrinterMedia::fromPpd(ppd("*DefaultPageSize: roll\n"
                                                       "*PaperDimension cut/50 x 30 cut: \"142 85\"\n"
                                                       "*PaperDimension roll/50 mm roll: \"142 85\"\n"));
        QCOMPARE(media.sheetFor(QSizeF(50, 30)).sheet->pageSize, QStringLiteral("roll"));
        QCOMPARE(media.pageSizeFor(QSizeF(142, 85)), QStringLiteral("roll"));
        media.preferredStock = QStringLiteral("cut");
        QCOMPARE(media.sheetFor(QSizeF(50, 30)).sheet->pageSize, QStringLiteral("cut"));
        QCOMPARE(media.pageSizeFor(QSizeF(142, 85)), QStringLiteral("cut"));
        QCOMPARE(media.pageSizeFor(QSizeF(141.7323, 85.0394)), QStringLiteral("Custom.141.7323x85.0394"));
    }

    // Nothing read from what is no description: the page goes as it is.
    void noDescriptionLeavesThePage()
    {
        const PrinterMedia media = PrinterMedia::fromPpd("not a PPD at all\n*PaperDimension A4/A4: \"595 842\"\n");
        QVERIFY(!media.described);
        const PrinterMedia::Choice choice = media.sheetFor(QSizeF(60, 12));
        QCOMPARE(int(choice.fit), int(Fit::asIs));
        QVERIFY(!choice.sheet);
    }
};

QTEST_MAIN(TestPrinterMedia)
#include "tst_printermedia.moc"
