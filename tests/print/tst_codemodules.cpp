// Every road that makes or changes a code leaves modules of at least one print dot and a
// frame that holds them: the label printed at 203 and 300 dpi, as a PDF and as a picture,
// and read back by zxing-cpp from pages rendered at exactly that resolution.
#include "BarcodeTestUtil.h"
#include "TestPaths.h"
#include "PrintFixture.h"

#include "barcode/Barcode2D.h"
#include "barcode/BarcodeStyles.h"
#include "barcode/CodeContentCheck.h"
#include "canvas/ActionStack.h"
#include "canvas/ContentAction.h"
#include "dataimport/TemplateUtils.h"
#include "elements/ElCodeSizing.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "elements/TemplateWriteBack.h"
#include "model/CustomData.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "panels/BarcodeAttributeMenu.h"
#include "panels/QrAttributeMenu.h"
#include "print/PrintCodeNotice.h"
#include "print/PrintRender.h"
#include "print/PrintTask.h"
#include "ui/DropDownButton.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace PrintFixture;

namespace {

constexpr qint64 kSetId = 1765800007300;
constexpr int kLabelW = 640, kLabelH = 320; // dots, 80 × 40 mm
// What the bug left on imported codes: bars narrower than a dot.
constexpr double kThin = 0.6;

enum class Road { import, paletteThenContent, contentChange, kindChange, olderFile, olderFileWithoutWidth, refresh };

ElDataFactory::ContentListPtr rowsOf(const QString &first)
{
    auto rows = std::make_shared<ElContent::ContentList>();
    rows->push_back(std::make_shared<Content>(Content::fromText(first)));
    rows->push_back(std::make_shared<Content>(Content::fromText(QStringLiteral("0"))));
    return rows;
}

double moduleOf(const ElData &el)
{
    if (const auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode)
        return bar->lineWidth;
    return el.styleAs<ElQRCodeStyle>()->lineWidth;
}

void setModule(ElData &el, double width)
{
    if (auto *bar = el.styleAs<ElBarcodeStyle>(); bar && el.type == ElementType::barcode)
        bar->lineWidth = width;
    else
        el.styleAs<ElQRCodeStyle>()->lineWidth = width;
}

// The lengths of the runs of equal modules, from the first dark one to the last.
std::vector<int> darkToDarkRuns(const std::vector<bool> &modules)
{
    std::vector<int> runs;
    const auto first = std::find(modules.begin(), modules.end(), true);
    const auto last = std::find(modules.rbegin(), modules.rend(), true).base();
    for (auto it = first; it < last;) {
        const auto next = std::find(it, last, !*it);
        runs.push_back(int(next - it));
        it = next;
    }
    return runs;
}

// The modules a printer draws for a template module rescaled to it: whole dots, at least
// one, and no more than keep the symbol inside its frame, which holds it exactly: a part of
// a dot is dropped.
int printerModule(double rescaled) { return std::max(1, int(std::floor(rescaled + 1e-6))); }

// The page drawn one pixel a printer dot, as the printer prints it: 8 dots a millimetre is
// 203.2 dpi, where a page drawn at 203 dpi lets the bars drift off the dots.
QImage atPrinterDots(const QString &pdf, int dpm)
{
    const QString prefix = pdf + QStringLiteral("-dots");
    bool ok = false;
    run(QStringLiteral("pdftoppm"),
        {"-r", QString::number(dpm * 25.4), "-gray", "-png", "-singlefile", pdf, prefix}, &ok);
    return ok ? QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8) : QImage();
}

} // namespace

Q_DECLARE_METATYPE(Road)

class TstCodeModules : public QObject {
    Q_OBJECT
    QTemporaryDir _dir;
    TemplateSet _set;
    ActionStack _stack;

    std::shared_ptr<EditBottomMenuParent> holderFor(const ElDataPtr &el) { return panelHolder(el, _set, _stack); }

    // The kind picked in the code's panel, as the user picks it.
    void pickKind(const ElDataPtr &el, bool twoD, int type)
    {
        if (twoD) {
            if (el->styleAs<ElQRCodeStyle>()->qrType == type)
                return;
            QrAttributeMenu panel;
            panel.setHolder(holderFor(el));
            panel.kindDropDown()->choose(type);
            return;
        }
        if (el->styleAs<ElBarcodeStyle>()->codeType == type)
            return;
        BarcodeAttributeMenu panel;
        panel.setHolder(holderFor(el));
        const QList<BarCodeType> &types = ElBarcodeStyle::barcodeTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types[i].codeType == type)
                panel.typeDropDown()->choose(i);
    }

    void changeContent(const ElDataPtr &el, const QString &content)
    {
        ElContent after = ElContent::copyElContent(el->content);
        after.contents->front() = std::make_shared<Content>(Content::fromText(content));
        ContentAction action(el, el->content, after);
        action.doAction();
    }

    // A stored code of the kind and content, as an older file holds it.
    ElDataPtr loaded(bool twoD, int type, const QString &content, bool withWidth)
    {
        TElement e = twoD ? code2D(7, 0, 0, 80, 80, type, content) : barcode(7, 0, 0, 160, 80, type, content);
        if (twoD) {
            ElQRCodeStyle style;
            style.qrType = type;
            style.lineWidth = kThin;
            e.style = style.toStyle();
        } else {
            ElBarcodeStyle style;
            style.codeType = type;
            style.lineWidth = kThin;
            e.style = style.toStyle();
        }
        if (!withWidth)
            e.style->replace(QStringLiteral("\"lineWidth\""), QStringLiteral("\"oldWidth\""));
        Result<ElDataPtr> el = ElData::fromElement(e, 1.0, true);
        return el ? *el : nullptr;
    }

    ElDataPtr made(Road road, bool twoD, int type, const QString &content)
    {
        const auto factory = [twoD](ElDataFactory::ContentListPtr rows) {
            return twoD ? ElDataFactory::qr(0, 0, std::move(rows), QStringLiteral("1"), QStringLiteral("n"))
                        : ElDataFactory::barcode(0, 0, std::move(rows), 0, 0);
        };
        switch (road) {
        case Road::import: {
            // The column comes in as the default kind; the user then picks the column's.
            ElDataPtr el = factory(rowsOf(content));
            pickKind(el, twoD, type);
            return el;
        }
        case Road::paletteThenContent: {
            ElDataPtr el = factory(nullptr);
            pickKind(el, twoD, type);
            changeContent(el, content);
            return el;
        }
        case Road::contentChange: {
            ElDataPtr el = factory(rowsOf(QStringLiteral("1")));
            pickKind(el, twoD, type);
            setModule(*el, kThin);
            changeContent(el, content);
            return el;
        }
        case Road::kindChange: {
            // A thin code of another kind, made before the rule.
            ElDataPtr el = factory(rowsOf(content));
            const int other = twoD ? (type == 0 ? 2 : 0) : (type == 10 ? 12 : 10);
            pickKind(el, twoD, other);
            setModule(*el, kThin);
            pickKind(el, twoD, type);
            return el;
        }
        case Road::olderFile: return loaded(twoD, type, content, true);
        case Road::olderFileWithoutWidth: return loaded(twoD, type, content, false);
        case Road::refresh: {
            // The content update over the data pages sizes every code again.
            ElDataPtr el = factory(rowsOf(content));
            pickKind(el, twoD, type);
            setModule(*el, kThin);
            CustomData typed = CustomData::create();
            typed.content = content;
            el->content.setContent(Content{std::nullopt, std::vector<CustomData>{typed}});
            const std::vector<ElDataPtr> page{el};
            TemplateUtils::updateTextAndSerialAll(&page, true, true);
            return el;
        }
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        ScreenUtils::init(1.0);
        ScreenUtils::initialize();
        installBarcodeLoadRepairs();
        ElData::setCodeFitRepair([](ElData &e) { ElCodeSizing::fitCode(e); });
        // The sizers the canvas hands the content update.
        TemplateUtils::Sizers sizers;
        sizers.barcode = [](ElData &e) { ElCodeSizing::fitCode(e); };
        sizers.qr = [](ElData &e, bool refresh) { ElCodeSizing::fitCode(e, refresh); };
        TemplateUtils::setSizers(std::move(sizers));
        _set = TemplateSet::create(kSetId, QStringLiteral("codes"), kLabelW, kLabelH, 1, 1);
    }

    void init() { _stack.clear(); }

    void everyRoadPrintsReadableModules_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<bool>("twoD");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("templateDpm");
        using F = ZXing::BarcodeFormat;
        struct Code {
            const char *name;
            bool twoD;
            int type;
            const char *content;
            F format;
            const char *expected;
        };
        const QString longQr = QStringLiteral("https://example.com/item/") + QString(160, QLatin1Char('7'));
        const Code codes[] = {
            {"Code 128", false, 10, "ITEM-2026-000123456-ABCDEF", F::Code128, "ITEM-2026-000123456-ABCDEF"},
            {"EAN-13", false, 16, "5901234123457", F::EAN13, "5901234123457"},
            // zxing-cpp wants more light space inside the bearer frame than the frame leaves.
            {"ITF-14", false, 20, "1234567890123", F::None, "I2/5:12345678901231"},
            {"Code 39", false, 12, "CODE39-ABC-12345", F::Code39, "CODE39-ABC-12345"},
            {"QR", true, 0, nullptr, F::QRCode, nullptr},
        };
        const std::pair<const char *, Road> roads[] = {
            {"import", Road::import},
            {"content change", Road::contentChange},
            {"kind change", Road::kindChange},
            {"data refresh", Road::refresh},
            {"older file", Road::olderFile},
            {"older file without a width", Road::olderFileWithoutWidth},
        };
        // Each template printed at its own resolution and at the other one.
        for (const int templateDpm : {8, 12})
            for (const auto &[roadName, road] : roads)
                for (const Code &c : codes) {
                    const QString content = c.content ? QString::fromLatin1(c.content) : longQr;
                    const QString expected = c.expected ? QString::fromLatin1(c.expected) : longQr;
                    QTest::newRow(qPrintable(
                        QStringLiteral("%1, %2, %3 dots/mm template").arg(roadName, c.name).arg(templateDpm)))
                        << road << c.twoD << c.type << content << int(c.format) << expected << templateDpm;
                }
    }
    void everyRoadPrintsReadableModules()
    {
        QFETCH(Road, road);
        QFETCH(bool, twoD);
        QFETCH(int, type);
        QFETCH(QString, content);
        QFETCH(int, format);
        QFETCH(QString, expected);
        QFETCH(int, templateDpm);
        const ElDataPtr el = made(road, twoD, type, content);
        QVERIFY(el);
        QCOMPARE(el->content.currentText(), content);
        QVERIFY2(moduleOf(*el) >= 1, qPrintable(QStringLiteral("module %1 dots").arg(moduleOf(*el))));
        // The frame holds the symbol at that module.
        const ElFrame frame = el->frame;
        ElCodeSizing::fitCode(*el);
        QCOMPARE(el->frame.width, frame.width);
        QCOMPARE(el->frame.height, frame.height);

        // A template for a 300 dpi printer has its modules two dots wide, a third of a dot
        // more than one at 203 dpi.
        if (templateDpm == 12) {
            setModule(*el, 2);
            ElCodeSizing::fitCode(*el);
        }
        const int labelW = kLabelW * templateDpm / 8, labelH = kLabelH * templateDpm / 8;
        TemplateSet base = TemplateSet::create(kSetId, QStringLiteral("codes"), labelW, labelH, 1, 1);
        base.templates.front().dotsPerMm = templateDpm;
        el->frame.x = 40;
        el->frame.y = 40;
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(base, {el}, QPointF(0, 0)));
        for (const int dpm : {8, 12}) {
            const double ratio = double(dpm) / templateDpm;
            const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(base, ratio);
            QVERIFY(set);
            const int dpi = dpm == 8 ? 203 : 300; // as the printers are sold
            // At its own resolution a code prints as it is; at another every module takes
            // the same whole number of printer dots.
            const double module = ratio == 1 ? moduleOf(*el) : printerModule(moduleOf(*el) * ratio);
            const TElement &printed = set->templates.front().elements.front();
            for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
                // Vector pages are laid out at 8 dots a millimetre whatever the resolution
                // (the dialog holds the PDF mode to it); a printer's own dots come from its
                // driver (tst_driverraster).
                if (mode == PrintMode::PDF && dpm != 8)
                    continue;
                const QString where = QStringLiteral("%1 dpi, %2").arg(dpi).arg(mode == PrintMode::PDF ? "PDF" : "picture");
                PrintTask task(*set);
                const QString pdf = _dir.filePath(QStringLiteral("%1-%2-%3-%4-%5.pdf")
                                                      .arg(int(road))
                                                      .arg(type)
                                                      .arg(templateDpm)
                                                      .arg(dpm)
                                                      .arg(int(mode)));
                QCOMPARE(renderPdf(task, pdf, mode), 1);
                const QImage page = atPrinterDots(pdf, dpm);
                QVERIFY(!page.isNull());
                BarcodeTestUtil::Decoded read;
                if (format == int(ZXing::BarcodeFormat::None)) {
                    const QStringList zbar = BarcodeTestUtil::zbarRead(page);
                    read.text = zbar.join(QLatin1Char(','));
                    read.ok = zbar.size() == 1;
                } else {
                    read = BarcodeTestUtil::zxingRead(page, ZXing::BarcodeFormat(format));
                }
                QVERIFY2(read.ok && read.text == expected,
                         qPrintable(QStringLiteral("%1: read \"%2\"").arg(where, read.text)));
                if (module != std::round(module))
                    continue;
                // Across the middle of the printed frame every bar and space is as many
                // printer dots as its modules take (an ITF's bearers lie beside them).
                const int y = printed.startY + printed.height / 2;
                QVERIFY(y >= 0 && y < page.height());
                // The rows of modules the symbol holds: one of them lies under the line.
                std::vector<std::vector<bool>> rows;
                if (twoD) {
                    ElQRCodeStyle *style = el->styleAs<ElQRCodeStyle>();
                    const auto code = qrBar(*style);
                    const Barcode2DMatrix &m = code->matrix(code->dataFor(style->getContent(content, 0)));
                    for (int row = 0; row < m.height; ++row) {
                        std::vector<bool> &modules = rows.emplace_back();
                        for (int column = 0; column < m.width; ++column)
                            modules.push_back(m.at(row, column));
                    }
                } else {
                    ElBarcodeStyle *style = el->styleAs<ElBarcodeStyle>();
                    const BarcodeModules bars = getBarcodeType(*style)->convert(getChangedContent(*style, content));
                    rows.emplace_back(bars.begin(), bars.end());
                }
                std::vector<bool> dots;
                const uchar *line = page.constScanLine(y);
                for (int x = 0; x < page.width(); ++x)
                    dots.push_back(line[x] < 128);
                const std::vector<int> got = darkToDarkRuns(dots);
                std::vector<int> want;
                for (const std::vector<bool> &modules : rows) {
                    want = darkToDarkRuns(modules);
                    for (int &run : want)
                        run *= int(module);
                    if (std::search(got.begin(), got.end(), want.begin(), want.end()) != got.end())
                        break;
                }
                const auto runsText = [](const std::vector<int> &runs) {
                    QStringList first;
                    for (size_t i = 0; i < std::min<size_t>(runs.size(), 8); ++i)
                        first << QString::number(runs[i]);
                    return first.join(QLatin1Char(' '));
                };
                QVERIFY2(std::search(got.begin(), got.end(), want.begin(), want.end()) != got.end(),
                         qPrintable(QStringLiteral("%1 at row %2: runs %3 …, printed %4 …")
                                        .arg(where)
                                        .arg(y)
                                        .arg(runsText(want), runsText(got))));
            }
        }
    }

    // A bound run with the rows a spreadsheet gives: the print names, before it goes, the
    // labels whose codes would not carry their row, and the sample codes printed in their
    // place carry the error mark in both modes.
    void boundRunNamesAndMarksItsEdgeRows()
    {
        // Row 2 holds the sample code itself: its labels show what the sample code draws.
        const QStringList ean = {"590123412345", "1234567", "", "590123412345", "12345ABC90128",
                                 "590123412345", "5901234123458", "590123412345", "123456789",
                                 "590123412345", "59012341234578", "590123412345", "12345678901",
                                 "590123412345", "4006381333932", "590123412345"};
        QStringList qr;
        for (int i = 1; i <= int(ean.size()); ++i)
            qr << QStringLiteral("Q%1").arg(i);
        qr[1] = QStringLiteral("1234567");
        qr[3] = QString();
        TElement bar = barcode(1, 40, 40, 320, 120, 16, ean.front());
        TElement code = code2D(2, 420, 40, 160, 160, 0, qr.front());
        for (int i = 1; i < int(ean.size()); ++i) {
            bar.contents.push_back(Content::fromText(ean[i]));
            code.contents.push_back(Content::fromText(qr[i]));
        }
        bar.sourceType = code.sourceType = 1;
        const TemplateSet set = PrintFixture::set(kLabelW, kLabelH, {bar, code}, int(ean.size()));

        PrintTask task(set);
        task.copies = 2;
        const PrintCodeNotice notice = PrintCodeNotice::of(task);
        // Empty or refused: rows 3 (empty EAN), 4 (empty QR), 5 (letters in the EAN).
        QCOMPARE(notice.placeholder.labels, 6);
        QCOMPARE(notice.placeholder.first, QList<int>({3, 4, 5}));
        // Repaired: padded (2, 9, 13), a wrong check digit replaced (7, 15), cut (11).
        QCOMPARE(notice.changed.labels, 12);
        QCOMPARE(notice.changed.count, 6);
        QCOMPARE(notice.changed.first, QList<int>({2, 7, 9, 11, 13}));
        QFile en(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
        QVERIFY(en.open(QIODevice::ReadOnly));
        const QJsonObject english = QJsonDocument::fromJson(en.readAll()).object();
        I18n::setTranslator([english](const QString &key) { return english.value(key).toString(key); });
        QCOMPARE(notice.text().section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("6 labels cannot carry their data: rows 3, 4, 5"));
        QVERIFY(notice.text().contains(QStringLiteral("2, 7, 9, 11, 13 …")));
        // The job itself is left as it was.
        QCOMPARE(task.startPage, 1);
        QCOMPARE(task.endPage, int(ean.size()));

        const double pxPerMm = 150 / 25.4;
        const auto boxOf = [pxPerMm](const TElement &e) {
            const double k = pxPerMm / 8;
            return QRectF(e.startX * k, e.startY * k, e.width * k, e.height * k);
        };
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            const auto rowPage = [&](int row) {
                PrintTask one(set);
                one.startPage = one.endPage = row;
                const QString pdf = _dir.filePath(QStringLiteral("row-%1-%2.pdf").arg(row).arg(int(mode)));
                return renderPdf(one, pdf, mode) == 1 ? rasterise(pdf, 1, 150) : QImage();
            };
            const QImage sample = rowPage(2);
            QVERIFY(!sample.isNull());
            for (const auto &[row, element] : {std::pair{3, &bar}, {4, &code}, {5, &bar}}) {
                const MarkDifference d = markDifference(rowPage(row), sample, boxOf(*element), pxPerMm);
                QVERIFY2(d.inside > 0 && d.outside == 0,
                         qPrintable(QStringLiteral("row %1, %2: %3 inside, %4 outside")
                                        .arg(row)
                                        .arg(mode == PrintMode::PDF ? "PDF" : "picture")
                                        .arg(d.inside)
                                        .arg(d.outside)));
            }
        }
    }

    // A name longer than its frame: the canvas wraps it over the lines below the frame, and
    // both print modes draw the same lines.
    void longTextIsDrawnAlikeInBothModes_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("450 characters") << 450;
        QTest::newRow("2000 characters") << 2000;
    }
    void longTextIsDrawnAlikeInBothModes()
    {
        QFETCH(int, length);
        QString name;
        for (int i = 0; name.size() < length; ++i)
            name += QStringLiteral("Name%1 ").arg(i);
        name.truncate(length);
        const TElement stored = text(1, 16, 16, 600, 40, name, 20);
        const TemplateSet set = PrintFixture::set(kLabelW, kLabelH, {stored});

        // The canvas, one pixel a dot.
        Result<ElDataPtr> el = ElData::fromElement(stored, 1.0, true);
        QVERIFY(el);
        const auto view = ElWidget::create(*el, {}, true);
        QImage canvas(kLabelW, kLabelH, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            Palette::paint(p, {view.get()}, QSizeF(canvas.size()), false);
        }
        const QRect onCanvas = inkBox(canvas.convertToFormat(QImage::Format_Grayscale8));
        QVERIFY2(onCanvas.bottom() > stored.startY + 3 * stored.height, "the canvas wraps the name");
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            PrintTask task(set);
            const QString pdf = _dir.filePath(QStringLiteral("long-%1-%2.pdf").arg(length).arg(int(mode)));
            QCOMPARE(renderPdf(task, pdf, mode), 1);
            const QRect printed = inkBox(atPrinterDots(pdf, 8));
            const QString where = QStringLiteral("%1: ink %2,%3 %4x%5, canvas %6,%7 %8x%9")
                                      .arg(mode == PrintMode::PDF ? "PDF" : "picture")
                                      .arg(printed.x()).arg(printed.y()).arg(printed.width()).arg(printed.height())
                                      .arg(onCanvas.x()).arg(onCanvas.y()).arg(onCanvas.width()).arg(onCanvas.height());
            // Within a dot or two of the canvas's lines: the same breaks, the same lines.
            QVERIFY2(std::abs(printed.top() - onCanvas.top()) <= 2 && std::abs(printed.bottom() - onCanvas.bottom()) <= 2
                         && std::abs(printed.left() - onCanvas.left()) <= 2
                         && std::abs(printed.right() - onCanvas.right()) <= 3,
                     qPrintable(where));
        }
    }
};

QTEST_MAIN(TstCodeModules)
#include "tst_codemodules.moc"
