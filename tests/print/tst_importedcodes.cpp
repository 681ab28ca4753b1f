// Code columns imported from a spreadsheet onto a label, as the canvas lays them out, then
// printed in both modes at 203 and 300 dpi: the codes and their quiet zones stand apart and
// inside the label, and every printed row reads with zxing-cpp and zbarimg or is named by
// the notice before the run and printed with the no-data mark.
#include "BarcodeTestUtil.h"
#include "PrintFixture.h"
#include "TestPaths.h"

#include "../canvas/CanvasTab.h"

#include "barcode/CodeContentCheck.h"
#include "dataimport/TemplateUtils.h"
#include "elements/TemplateWriteBack.h"
#include "model/CustomData.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "panels/BarcodeAttributeMenu.h"
#include "print/PrintCodeNotice.h"
#include "print/PrintRender.h"
#include "print/PrintTask.h"
#include "ui/DropDownButton.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace PrintFixture;

namespace {

constexpr double kDotsPerMm = 8;

struct ImportedColumn {
    ElementType kind;
    QStringList rows;
    int codeType = 99; // a 1D column is switched to it in its panel after the import
};

} // namespace

Q_DECLARE_METATYPE(std::vector<ImportedColumn>)

namespace {

AddExcelElementsEvent::Column columnOf(const ImportedColumn &c, int index, const QString &path)
{
    AddExcelElementsEvent::Column column;
    // As the sheet grid hands a cell over: its text, and one typed part holding it.
    for (const QString &row : c.rows)
        column.contents.push_back(Content{row, std::vector<CustomData>{CustomData::typed(row)}});
    column.elementType = c.kind;
    column.codeType = c.kind == ElementType::qr ? 0 : 99;
    column.column = index;
    column.fileName = QStringLiteral("goods.csv");
    column.path = path;
    return column;
}

ZXing::BarcodeFormat formatOf(const ElData &el)
{
    const auto *bar = el.styleAs<ElBarcodeStyle>();
    if (el.type != ElementType::barcode || !bar)
        return ZXing::BarcodeFormat::QRCode;
    switch (bar->codeType) {
    case 11: return ZXing::BarcodeFormat::Codabar;
    case 12: return ZXing::BarcodeFormat::Code39;
    case 13: return ZXing::BarcodeFormat::Code93;
    case 16: return ZXing::BarcodeFormat::EAN13;
    case 18: return ZXing::BarcodeFormat::ITF;
    default: return ZXing::BarcodeFormat::Code128;
    }
}

// One page of a PDF file drawn one pixel a printer dot.
QImage atPrinterDots(const QString &pdf, int page, int dpm)
{
    const QString prefix = pdf + QStringLiteral("-dots");
    bool ok = false;
    run(QStringLiteral("pdftoppm"), {"-r", QString::number(dpm * 25.4), "-f", QString::number(page), "-l",
                                     QString::number(page), "-gray", "-png", "-singlefile", pdf, prefix},
        &ok);
    return ok ? QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8) : QImage();
}

// What a decoder should read for a row: the repaired content of a 1D code.
QString expectedOf(const ElData &el, const QString &row)
{
    if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode) {
        ElBarcodeStyle probe = *bar;
        return getChangedContent(probe, row);
    }
    return row;
}

} // namespace

class TstImportedCodes : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    ActionStack _panelStack;
    QStringList _longRows;

    // The import on a label of w × h mm, each 1D column then switched to its kind in its
    // panel as the user does; the canvas's elements and the set they are saved into.
    struct Imported {
        std::unique_ptr<CanvasTab> tab;
        std::vector<ElDataPtr> made;
        TemplateSet saved;
    };
    Imported import(int wMm, int hMm, const std::vector<ImportedColumn> &columns)
    {
        Imported out;
        out.tab = std::make_unique<CanvasTab>(PrintFixture::set(wMm * 8, hMm * 8, {}));
        std::vector<AddExcelElementsEvent::Column> event;
        for (size_t i = 0; i < columns.size(); ++i)
            event.push_back(columnOf(columns[i], int(i), _dir.filePath(QStringLiteral("goods.csv"))));
        EventBusExt::getDefault().fire(AddExcelElementsEvent(out.tab->set.id, event));
        CanvasTab::settle();
        const auto &all = out.tab->canvas->elements();
        out.made.assign(all.end() - qsizetype(columns.size()), all.end());
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].kind != ElementType::barcode || columns[i].codeType == 99)
                continue;
            BarcodeAttributeMenu panel;
            auto holder = panelHolder(out.made[i], out.tab->set, _panelStack);
            holder->labelSize = QSizeF(out.tab->canvas->labelSize().width, out.tab->canvas->labelSize().height);
            holder->canvasOrigin = out.tab->canvas->origin();
            panel.setHolder(holder);
            const QList<BarCodeType> &types = ElBarcodeStyle::barcodeTypes();
            for (int t = 0; t < types.size(); ++t)
                if (types[t].codeType == columns[i].codeType)
                    panel.typeDropDown()->choose(t);
        }
        out.saved = out.tab->set;
        if (!TemplateUtils::saveElWidgets2TemplateSet(out.saved, out.tab->canvas->elements(), out.tab->canvas->origin()))
            return {};
        out.saved.pageSize = int(columns.front().rows.size());
        return out;
    }

    // Each element's room over every data page the canvas shows, with the quiet zones a
    // scanner needs (10 modules at each end of a linear code, 4 around a QR symbol), in
    // millimetres from the label's top-left corner.
    static std::vector<QRectF> roomsInMm(Imported &imported)
    {
        CanvasTab &tab = *imported.tab;
        std::vector<QRectF> rooms(imported.made.size());
        for (int page = 1; page <= imported.saved.pageSize; ++page) {
            EventBusExt::getDefault().fire(ExcelPageEvent(tab.set.id, page));
            CanvasTab::settle();
            for (size_t i = 0; i < imported.made.size(); ++i) {
                const ElFrame &f = imported.made[i]->frame;
                rooms[i] |= QRectF(f.x, f.y, f.width, f.height);
            }
        }
        EventBusExt::getDefault().fire(ExcelPageEvent(tab.set.id, 1));
        CanvasTab::settle();
        // In the canvas's units: its label is as many of them wide as the set is in dots.
        const double p = tab.canvas->labelSize().width / imported.saved.width;
        const double mm = p * kDotsPerMm;
        for (size_t i = 0; i < rooms.size(); ++i) {
            const ElData &el = *imported.made[i];
            if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode)
                rooms[i].adjust(-10 * bar->lineWidth * p, 0, 10 * bar->lineWidth * p, 0);
            else if (const auto *qr = el.styleAs<ElQRCodeStyle>(); qr && el.type == ElementType::qr)
                rooms[i].adjust(-4 * qr->lineWidth * p, -4 * qr->lineWidth * p, 4 * qr->lineWidth * p, 4 * qr->lineWidth * p);
            const QRectF r = rooms[i].translated(-tab.canvas->origin());
            rooms[i] = QRectF(r.x() / mm, r.y() / mm, r.width() / mm, r.height() / mm);
        }
        return rooms;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QFile en(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
        QVERIFY(en.open(QIODevice::ReadOnly));
        const QJsonObject english = QJsonDocument::fromJson(en.readAll()).object();
        I18n::setTranslator([english](const QString &key) { return english.value(key).toString(key); });
    }

    // Two code columns and a QR column on a 60 × 40 mm label: no two rooms meet, each stays
    // inside the label, and every code of every row reads at the printer's resolution.
    void codesOfOneImportStandApartAndRead_data()
    {
        QTest::addColumn<std::vector<ImportedColumn>>("columns");
        QStringList eans, items, links;
        for (int i = 0; i < 6; ++i) {
            eans << QStringLiteral("590123%1").arg(412345 + i * 1013, 6, 10, QLatin1Char('0'));
            items << QStringLiteral("LOT-%1-%2").arg(1000123 + i * 7919).arg(char('A' + i));
            links << QStringLiteral("https://example.com/p/%1?lot=%2").arg(77000 + i * 31).arg(i);
        }
        QTest::newRow("two Code 128 columns and a QR")
            << std::vector<ImportedColumn>{{ElementType::barcode, eans}, {ElementType::barcode, items},
                                           {ElementType::qr, links}};
        QTest::newRow("the first switched to EAN-13, a Code 128 and a QR")
            << std::vector<ImportedColumn>{{ElementType::barcode, eans, 16}, {ElementType::barcode, items},
                                           {ElementType::qr, links}};
    }
    void codesOfOneImportStandApartAndRead()
    {
        QFETCH(std::vector<ImportedColumn>, columns);
        Imported imported = import(60, 40, columns);
        QVERIFY(imported.tab);
        const std::vector<QRectF> rooms = roomsInMm(imported);
        const QRectF label(0, 0, 60, 40);
        const auto text = [](const QRectF &r) {
            return QStringLiteral("%1,%2 %3x%4 mm").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        for (size_t i = 0; i < rooms.size(); ++i) {
            QVERIFY2(label.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(rooms[i]), qPrintable(text(rooms[i])));
            for (size_t j = i + 1; j < rooms.size(); ++j)
                QVERIFY2(!rooms[i].adjusted(1e-6, 1e-6, -1e-6, -1e-6).intersects(rooms[j]),
                         qPrintable(text(rooms[i]) + QStringLiteral(" meets ") + text(rooms[j])));
        }
        const PrintCodeNotice notice = PrintCodeNotice::of(PrintTask(imported.saved));
        QVERIFY2(notice.isEmpty(), qPrintable(notice.text()));

        for (const int dpm : {8, 12}) {
            const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(imported.saved, dpm / kDotsPerMm);
            QVERIFY(set);
            for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
                PrintTask task(*set);
                const QString pdf = _dir.filePath(QStringLiteral("apart-%1-%2-%3.pdf")
                                                      .arg(QTest::currentDataTag()).arg(dpm).arg(int(mode)));
                QCOMPARE(renderPdf(task, pdf, mode), imported.saved.pageSize);
                const int dpi = dpm == 8 ? 203 : 300;
                for (int page = 1; page <= imported.saved.pageSize; ++page) {
                    const QImage printed = rasterise(pdf, page, dpi);
                    QVERIFY(!printed.isNull());
                    for (size_t i = 0; i < imported.made.size(); ++i) {
                        const QRectF mm = rooms[i];
                        const double k = dpi / 25.4;
                        const QImage area = printed.copy(QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k)
                                                             .toAlignedRect());
                        const QString expected = expectedOf(*imported.made[i], columns[i].rows[page - 1]);
                        const QString where = QStringLiteral("%1 dpi, %2, row %3, column %4")
                                                  .arg(dpi).arg(mode == PrintMode::PDF ? "PDF" : "picture")
                                                  .arg(page).arg(i);
                        const auto read = BarcodeTestUtil::zxingRead(area, formatOf(*imported.made[i]));
                        QVERIFY2(read.ok && read.text.startsWith(expected),
                                 qPrintable(where + QStringLiteral(": zxing read ") + read.text));
                        const QStringList zbar = BarcodeTestUtil::zbarRead(area);
                        QVERIFY2(zbar.size() == 1 && zbar.front().section(QLatin1Char(':'), 1).startsWith(expected),
                                 qPrintable(where + QStringLiteral(": zbarimg read ") + zbar.join(',')));
                    }
                }
            }
        }
    }

    // A code column whose first row is empty, then switched to its kind in the panel while
    // that row is shown, and rows that grow longer further down, on a 100 × 30 mm label:
    // every printed row reads with both decoders as its content, or the notice names it
    // and its label carries no code a scanner would read, only the no-data mark.
    void longLaterRowsReadOrAreNamed_data()
    {
        QTest::addColumn<int>("codeType");
        const QStringList rows = {QString(), QStringLiteral("400638"), QStringLiteral("12345678901234567890"),
                                  QStringLiteral("982451"), QStringLiteral("1234567890").repeated(8)};
        QTest::newRow("Code 128") << 10;
        QTest::newRow("Codabar") << 11;
        QTest::newRow("Code 39") << 12;
        QTest::newRow("Code 93") << 13;
        QTest::newRow("ITF") << 18;
        _longRows = rows;
    }
    void longLaterRowsReadOrAreNamed()
    {
        QFETCH(int, codeType);
        const QStringList rows = _longRows;
        Imported imported = import(100, 30, {{ElementType::barcode, rows, codeType}});
        QVERIFY(imported.tab);
        const std::vector<QRectF> rooms = roomsInMm(imported);
        const PrintCodeNotice notice = PrintCodeNotice::of(PrintTask(imported.saved));
        // The rows named as printing no code.
        QSet<int> named;
        for (const PrintCodeNotice::Row &row : notice.first)
            if (row.codes.front().outcome != PrintCodeNotice::Outcome::changed)
                named.insert(row.row);
        QCOMPARE(notice.rows, int(notice.first.size()));
        // The empty first row prints no code, and the 80 digits do not fit the label at bars
        // a printer prints reliably: both are named, for what they are.
        using Outcome = PrintCodeNotice::Outcome;
        const auto outcomeOfRow = [&notice](int row) {
            for (const PrintCodeNotice::Row &entry : notice.first)
                if (entry.row == row)
                    return std::optional(entry.codes.front().outcome);
            return std::optional<Outcome>();
        };
        QCOMPARE(outcomeOfRow(1), std::optional(Outcome::noData));
        QCOMPARE(outcomeOfRow(5), std::optional(Outcome::offLabel));
        const QRectF label(0, 0, 100, 30);
        const QRectF area = rooms.front() & label;
        int read = 0;
        for (const int dpm : {8, 12}) {
            const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(imported.saved, dpm / kDotsPerMm);
            QVERIFY(set);
            for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
                PrintTask task(*set);
                const QString pdf = _dir.filePath(QStringLiteral("long-%1-%2-%3.pdf").arg(codeType).arg(dpm).arg(int(mode)));
                QCOMPARE(renderPdf(task, pdf, mode), int(rows.size()));
                // On the printer's own dots: Code 39 and ITF draw wide bars only twice as wide
                // as narrow ones, which a page drawn at 203 rather than 203.2 dpi shifts by a
                // pixel here and there, enough to lose zxing-cpp on a long row.
                const double dpi = dpm * 25.4;
                const double k = dpm;
                for (int page = 1; page <= int(rows.size()); ++page) {
                    const QImage printed = atPrinterDots(pdf, page, dpm);
                    QVERIFY(!printed.isNull());
                    const QImage code = printed.copy(QRectF(area.x() * k, area.y() * k, area.width() * k,
                                                            area.height() * k).toAlignedRect());
                    const QString where = QStringLiteral("%1 dpi, %2, row %3").arg(dpi)
                                              .arg(mode == PrintMode::PDF ? "PDF" : "picture").arg(page);
                    const auto zxing = BarcodeTestUtil::zxingRead(code, formatOf(*imported.made.front()));
                    const QStringList zbar = BarcodeTestUtil::zbarRead(code);
                    if (!named.contains(page)) {
                        const QString expected = expectedOf(*imported.made.front(), rows[page - 1]);
                        QVERIFY2(zxing.ok && zxing.text.contains(expected), qPrintable(where + QStringLiteral(": zxing read ") + zxing.text));
                        QVERIFY2(zbar.size() == 1 && zbar.front().contains(expected),
                                 qPrintable(where + QStringLiteral(": zbarimg read ") + zbar.join(',')));
                        ++read;
                        continue;
                    }
                    // Named for what it cannot print, which it shows: neither decoder reads
                    // anything on the whole label, and the mark is there.
                    const auto onLabel = BarcodeTestUtil::zxingRead(printed, ZXing::BarcodeFormat::Any);
                    QVERIFY2(!onLabel.ok, qPrintable(where + QStringLiteral(": zxing read ") + onLabel.text));
                    const QStringList zbarOnLabel = BarcodeTestUtil::zbarRead(printed);
                    QVERIFY2(zbarOnLabel.isEmpty(), qPrintable(where + QStringLiteral(": zbarimg read ") + zbarOnLabel.join(',')));
                    QVERIFY2(!inkBox(code).isEmpty(), qPrintable(where + QStringLiteral(": no mark")));
                }
            }
        }
        // The rows that fit print readably.
        QVERIFY(read > 0);
    }

    // The notice names each row once, with every code on it that prints no data, runs off
    // the label or is changed, and counts its labels as a person reads them.
    void noticeNamesEachRowOnceWithEveryCode_data()
    {
        QTest::addColumn<QStringList>("eans");   // EAN-13 cells, column A titled "SKU"
        QTest::addColumn<QStringList>("shorts"); // EAN-8 cells, column B without a title
        QTest::addColumn<int>("copies");
        QTest::addColumn<QStringList>("lines");
        const QString none = QStringLiteral("prints the \u201cNo data\u201d mark: the cell is empty or its code cannot carry it");
        const QString changed = QStringLiteral("is changed to fit its code: digits padded or cut, or the check digit replaced");
        QTest::newRow("an empty cell and an over-long one on one row, one copy")
            << QStringList{QString()} << QStringList{QStringLiteral("123456789")} << 1
            << QStringList{QStringLiteral("1 label will not print all of its data as it stands:"),
                           QStringLiteral("Row 1: EAN_13 in column SKU %1; EAN_8 in column B %2").arg(none, changed)};
        QTest::newRow("two rows of two copies, a good row between")
            << QStringList{QStringLiteral("590123412345"), QStringLiteral("4006381333931"), QStringLiteral("12AB")}
            << QStringList{QStringLiteral("1234"), QStringLiteral("96385074"), QStringLiteral("96385074")} << 2
            << QStringList{QStringLiteral("4 labels will not print all of their data as they stand:"),
                           QStringLiteral("Row 1: EAN_8 in column B %1").arg(changed),
                           QStringLiteral("Row 3: EAN_13 in column SKU %1").arg(none)};
        QStringList many, good;
        for (int i = 0; i < PrintCodeNotice::kRowsNamed + 2; ++i) {
            many << QString();
            good << QStringLiteral("96385074");
        }
        QStringList manyLines{QStringLiteral("7 labels will not print all of their data as they stand:")};
        for (int row = 1; row <= PrintCodeNotice::kRowsNamed; ++row)
            manyLines << QStringLiteral("Row %1: EAN_13 in column SKU %2").arg(row).arg(none);
        manyLines << QStringLiteral("and 2 more rows");
        QTest::newRow("more rows than it names") << many << good << 1 << manyLines;
    }
    void noticeNamesEachRowOnceWithEveryCode()
    {
        QFETCH(QStringList, eans);
        QFETCH(QStringList, shorts);
        QFETCH(int, copies);
        QFETCH(QStringList, lines);
        const auto bound = [](TElement e, int column, const QStringList &cells, std::optional<QString> title) {
            ElBarcodeStyle style;
            style.parseStyle(e.style);
            style.excelIndex = column;
            style.excelTitle = title;
            e.style = style.toStyle();
            e.contents.clear();
            for (const QString &cell : cells)
                e.contents.push_back(Content::fromText(cell));
            e.sourceType = 1;
            return e;
        };
        const TemplateSet set = PrintFixture::set(
            480, 320,
            {bound(barcode(1, 24, 16, 300, 96, 16, QString()), 0, eans, QStringLiteral("SKU")),
             bound(barcode(2, 24, 160, 200, 96, 17, QString()), 1, shorts, std::nullopt)},
            int(eans.size()));
        PrintTask task(set);
        task.copies = copies;
        QCOMPARE(PrintCodeNotice::of(task).text().split(QLatin1Char('\n')), lines);
    }
};

QTEST_MAIN(TstImportedCodes)
#include "tst_importedcodes.moc"
