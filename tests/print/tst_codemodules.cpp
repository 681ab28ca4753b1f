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
#include "elements/ElKindPainter.h"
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
#include <tuple>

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

// The module of a printed element, in its dots.
double printedModule(const TElement &e)
{
    if (e.elementType() == ElementType::barcode) {
        ElBarcodeStyle style;
        style.parseStyle(e.style);
        return style.lineWidth;
    }
    ElQRCodeStyle style;
    style.parseStyle(e.style);
    return style.lineWidth;
}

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
            // the same whole number of printer dots, the nearest to the rescaled design (the
            // label has room for it to grow).
            const TElement &printed = set->templates.front().elements.front();
            const double module = ratio == 1 ? moduleOf(*el) : printedModule(printed);
            if (ratio != 1) {
                const double design = moduleOf(*el) * ratio;
                QVERIFY2(module == std::round(module) && std::abs(module - design) <= 0.5 + 1e-6,
                         qPrintable(QStringLiteral("module %1 dots for a design of %2").arg(module).arg(design)));
            }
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

    // A column imported as a code, then given its kind: its modules are what a label printer
    // prints reliably, 0.25 mm, and every label of the run reads with both decoders at the
    // printer's dots, 203 and 300 dpi, in both modes.
    void importedCodesReadOnEveryLabel_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("format");
        QStringList code128, ean;
        for (int i = 0; i < 8; ++i) {
            code128 << QStringLiteral("ITEM-2026-%1-LOT%2").arg(1000123 + i * 7919).arg(i);
            ean << QStringLiteral("590123%1").arg(412345 + i * 1013, 6, 10, QLatin1Char('0'));
        }
        QTest::newRow("Code 128") << 10 << code128 << int(ZXing::BarcodeFormat::Code128);
        QTest::newRow("EAN-13") << 16 << ean << int(ZXing::BarcodeFormat::EAN13);
    }
    void importedCodesReadOnEveryLabel()
    {
        QFETCH(int, type);
        QFETCH(QStringList, rows);
        QFETCH(int, format);
        auto contents = std::make_shared<ElContent::ContentList>();
        for (const QString &row : rows)
            contents->push_back(std::make_shared<Content>(Content::fromText(row)));
        const ElDataPtr el = ElDataFactory::barcode(0, 0, contents, 0, 0);
        pickKind(el, false, type);
        auto *style = el->styleAs<ElBarcodeStyle>();
        QVERIFY2(style->lineWidth >= 2, qPrintable(QStringLiteral("module %1 dots").arg(style->lineWidth)));
        el->frame.x = 16;
        el->frame.y = 40;
        TemplateSet base = TemplateSet::create(kSetId, QStringLiteral("imported"), kLabelW, kLabelH, 1, 1);
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(base, {el}, QPointF(0, 0)));
        base.pageSize = int(rows.size());
        const TElement &stored = base.templates.front().elements.front();
        QVERIFY(stored.startX + stored.width <= kLabelW);
        for (const int dpm : {8, 12}) {
            const Result<TemplateSet> set = TemplateUtils::changeTemplateSet(base, dpm / 8.0);
            QVERIFY(set);
            for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
                PrintTask task(*set);
                const QString pdf = _dir.filePath(QStringLiteral("imported-%1-%2-%3.pdf").arg(type).arg(dpm).arg(int(mode)));
                QCOMPARE(renderPdf(task, pdf, mode), int(rows.size()));
                for (int page = 1; page <= int(rows.size()); ++page) {
                    const QString prefix = pdf + QStringLiteral("-%1").arg(page);
                    bool ok = false;
                    run(QStringLiteral("pdftoppm"), {"-r", QString::number(dpm * 25.4), "-gray", "-png", "-singlefile",
                                                     "-f", QString::number(page), "-l", QString::number(page), pdf, prefix},
                        &ok);
                    QVERIFY(ok);
                    const QImage label = QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
                    const QString expected = getChangedContent(*style, rows[page - 1]);
                    const QString where = QStringLiteral("%1 dpi, %2, row %3")
                                              .arg(dpm == 8 ? 203 : 300)
                                              .arg(mode == PrintMode::PDF ? "PDF" : "picture")
                                              .arg(page);
                    const auto read = BarcodeTestUtil::zxingRead(label, ZXing::BarcodeFormat(format));
                    QVERIFY2(read.ok && read.text.startsWith(expected), qPrintable(where + QStringLiteral(": zxing read ") + read.text));
                    const QStringList zbar = BarcodeTestUtil::zbarRead(label);
                    QVERIFY2(zbar.size() == 1 && zbar.front().section(QLatin1Char(':'), 1).startsWith(expected),
                             qPrintable(where + QStringLiteral(": zbarimg read ") + zbar.join(',')));
                }
            }
        }
    }

    // An EAN-13 with the text size an import gives (20 dots) and bars set by hand to one dot:
    // each digit group is drawn within its own box of the layout, on the canvas and on a
    // printed label in both modes, so no group runs into the next one or into the guards.
    void eanCaptionGroupsStandApart()
    {
        const QString content = QStringLiteral("590123412345");
        const ElDataPtr el = made(Road::import, false, 16, content);
        auto *style = el->styleAs<ElBarcodeStyle>();
        style->operateType = 1;
        style->lineWidth = 1;
        // A font of wide digits, as most are (the test machine has no packaged fonts).
        style->fontFamily = QStringLiteral("DejaVu Sans");
        ElCodeSizing::fitCode(*el);
        QCOMPARE(style->fontSize, 20.0);
        const double k = ScreenUtils::widgetRatio();
        const int w = int(std::lround(el->frame.width / k)), h = int(std::lround(el->frame.height / k));
        BarcodeOptions options;
        options.fontHeight = std::trunc(style->fontSize);
        options.textPadding = std::trunc(style->textPadding);
        options.textTopPadding = std::trunc(style->textTopPadding);
        options.textPosition = style->textPosition;
        const BarcodeElements layout =
            getBarcodeType(*style)->make(getChangedContent(*style, content), w, h, style->lineWidth, options);
        std::vector<QRectF> bars, boxes;
        for (const BarcodeElement &e : layout.drawn()) {
            if (const BarcodeBar *bar = e.asBar(); bar && bar->black)
                bars.emplace_back(bar->left, bar->top, bar->width, bar->height);
            else if (const BarcodeText *text = e.asText())
                boxes.emplace_back(text->left, text->top, text->width, text->height);
        }
        QVERIFY(boxes.size() >= 3);
        // The dark pixels of a picture of the code (one pixel a dot) that no bar explains are
        // the caption: each digit one connected piece, within its own box's columns. Digits
        // that run into each other join into one piece across two boxes.
        const auto check = [&](const QImage &picture, const QString &where) {
            const int pw = picture.width(), ph = picture.height();
            std::vector<char> ink(size_t(pw * ph), 0);
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    if (qGray(picture.pixel(x, y)) >= 128)
                        continue;
                    const QRectF px(x - 1, y - 1, 3, 3);
                    ink[size_t(y * pw + x)] =
                        std::none_of(bars.begin(), bars.end(), [&](const QRectF &bar) { return bar.intersects(px); });
                }
            int pieces = 0;
            QStringList astray;
            for (int start = 0; start < pw * ph; ++start) {
                if (!ink[size_t(start)])
                    continue;
                ++pieces;
                int left = pw, right = -1;
                std::vector<int> pending{start};
                ink[size_t(start)] = 0;
                while (!pending.empty()) {
                    const int at = pending.back();
                    pending.pop_back();
                    const int x = at % pw, y = at / pw;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            if (nx >= 0 && ny >= 0 && nx < pw && ny < ph && ink[size_t(ny * pw + nx)]) {
                                ink[size_t(ny * pw + nx)] = 0;
                                pending.push_back(ny * pw + nx);
                            }
                        }
                }
                const double middle = (left + right + 1) / 2.0;
                const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const QRectF &b) {
                    return middle >= b.left() && middle <= b.right();
                });
                if (box == boxes.end() || left < box->left() - 1 || right + 1 > box->right() + 1)
                    astray << QStringLiteral("%1..%2").arg(left).arg(right + 1);
            }
            QVERIFY2(pieces >= 13 && astray.isEmpty(),
                     qPrintable(QStringLiteral("%1: %2 pieces; beyond their boxes: %3").arg(where).arg(pieces).arg(astray.join(' '))));
        };
        QImage canvas(w, h, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            p.scale(k, k);
            ElKindPainter::paintContent(p, *el, true);
        }
        canvas.save(testShotPath(QStringLiteral("ean-caption-canvas.png")));
        check(canvas, QStringLiteral("canvas"));
        if (QTest::currentTestFailed())
            return;
        el->frame.x = 40;
        el->frame.y = 40;
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("ean"), kLabelW, kLabelH, 1, 1);
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {el}, QPointF(0, 0)));
        const TElement &stored = set.templates.front().elements.front();
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            PrintTask task(set);
            const QString pdf = _dir.filePath(QStringLiteral("ean-caption-%1.pdf").arg(int(mode)));
            QCOMPARE(renderPdf(task, pdf, mode), 1);
            const QImage page = atPrinterDots(pdf, 8);
            QVERIFY(!page.isNull());
            check(page.copy(stored.startX, stored.startY, w, h).convertToFormat(QImage::Format_RGB32),
                  mode == PrintMode::PDF ? QStringLiteral("PDF") : QStringLiteral("picture"));
        }
    }

    // A bound run with the rows a spreadsheet gives: the print names, before it goes, the
    // labels whose codes would not carry their row, and those codes print no bars a scanner
    // could read, in both modes.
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
        // Empty or refused: rows 3 (empty EAN), 4 (empty QR), 5 (letters in the EAN);
        // repaired: padded (2, 9, 13), a wrong check digit replaced (7, 15), cut (11). Each
        // row once, with its copies.
        using Code = PrintCodeNotice::Code;
        using Outcome = PrintCodeNotice::Outcome;
        QCOMPARE(notice.rows, 9);
        QCOMPARE(notice.labels, 18);
        const auto rowsOf = [](const PrintCodeNotice &n) {
            QList<int> out;
            for (const PrintCodeNotice::Row &row : n.first)
                out << row.row;
            return out;
        };
        QCOMPARE(rowsOf(notice), QList<int>({2, 3, 4, 5, 7}));
        QCOMPARE(notice.first[0].codes, QList<Code>{(Code{QStringLiteral("EAN_13"), Outcome::changed})});
        QCOMPARE(notice.first[1].codes, QList<Code>{(Code{QStringLiteral("EAN_13"), Outcome::noData})});
        QCOMPARE(notice.first[2].codes, QList<Code>{(Code{QStringLiteral("QR"), Outcome::noData})});
        QFile en(testSourcePath(QStringLiteral("/assets/i18n/en.json")));
        QVERIFY(en.open(QIODevice::ReadOnly));
        const QJsonObject english = QJsonDocument::fromJson(en.readAll()).object();
        I18n::setTranslator([english](const QString &key) { return english.value(key).toString(key); });
        const QStringList lines = notice.text().split(QLatin1Char('\n'));
        QCOMPARE(lines.front(), QStringLiteral("18 labels will not print all of their data as they stand:"));
        QCOMPARE(lines.at(2), QStringLiteral("Row 3: EAN_13 prints the \u201cNo data\u201d mark: the cell is empty or its code "
                                             "cannot carry it"));
        // Beyond the rows named, the notice says how many more there are.
        QCOMPARE(lines.back(), QStringLiteral("and 4 more rows"));
        // With the sheet's first row as its titles, data page n is the sheet's row n + 1: the
        // notice names the rows as the spreadsheet numbers them.
        TemplateSet titled = set;
        titled.templates.front().excelFirstRowAsHeader = true;
        const PrintCodeNotice byRow = PrintCodeNotice::of(PrintTask(titled));
        QCOMPARE(rowsOf(byRow), QList<int>({3, 4, 5, 6, 8}));
        // The job itself is left as it was.
        QCOMPARE(task.startPage, 1);
        QCOMPARE(task.endPage, int(ean.size()));

        // Each row printed at the printer's dots: the codes of the empty and refused cells
        // give neither decoder anything, in the code's own area or on the whole label, while
        // the good codes of the same rows read.
        for (const PrintMode mode : {PrintMode::PDF, PrintMode::Picture}) {
            const auto rowPage = [&](int row) {
                PrintTask one(set);
                one.startPage = one.endPage = row;
                const QString pdf = _dir.filePath(QStringLiteral("row-%1-%2.pdf").arg(row).arg(int(mode)));
                return renderPdf(one, pdf, mode) == 1 ? atPrinterDots(pdf, 8) : QImage();
            };
            const auto area = [](const QImage &page, const TElement &e) {
                return page.copy(QRect(e.startX, e.startY, e.width, e.height).adjusted(-30, -30, 30, 30));
            };
            for (const auto &[row, marked, good] : {std::tuple{3, &bar, &code}, {4, &code, &bar}, {5, &bar, &code}}) {
                const QImage page = rowPage(row);
                QVERIFY(!page.isNull());
                const QString where = QStringLiteral("row %1, %2").arg(row).arg(mode == PrintMode::PDF ? "PDF" : "picture");
                const QImage none = area(page, *marked);
                const auto read = BarcodeTestUtil::zxingRead(none, ZXing::BarcodeFormat::Any);
                QVERIFY2(!read.ok, qPrintable(where + QStringLiteral(": zxing read ") + read.text));
                const QStringList zbar = BarcodeTestUtil::zbarRead(none);
                QVERIFY2(zbar.isEmpty(), qPrintable(where + QStringLiteral(": zbarimg read ") + zbar.join(',')));
                // The mark is there for a person to see.
                QVERIFY2(!inkBox(none).isEmpty(), qPrintable(where));
                const auto goodRead = BarcodeTestUtil::zxingRead(area(page, *good), ZXing::BarcodeFormat::Any);
                QVERIFY2(goodRead.ok, qPrintable(where + QStringLiteral(": the good code")));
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
