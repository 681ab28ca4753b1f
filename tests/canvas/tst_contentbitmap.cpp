// Codes, shapes and pictures on the canvas are drawn from a kept bitmap between changes.
// Each must show what drawing it afresh shows, at any zoom, offset and turn, and the frame
// after any change of what one shows must be the frame of views built anew.
#include "CanvasTab.h"

#include "elements/ElKindPainter.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ScreenUtils.h"
#include "ui/ThemeModelColors.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

// Each id is kSetId plus a small offset, and code() turns that offset into the layer order:
// kCode128 gets layer 1, kMissingPicture layer 17. Offsets must stay distinct, because the tests
// find their elements by id.
constexpr qint64 kSetId = 1766000000000;
constexpr qint64 kCode128 = kSetId + 1;
constexpr qint64 kEan13 = kSetId + 2;
constexpr qint64 kTurnedCode = kSetId + 3;
constexpr qint64 kRefusedCode = kSetId + 4;
constexpr qint64 kQr = kSetId + 5;
constexpr qint64 kPdf417 = kSetId + 6;
constexpr qint64 kDataMatrix = kSetId + 7;
constexpr qint64 kAztec = kSetId + 8;
constexpr qint64 kTurnedQr = kSetId + 9;
constexpr qint64 kRefusedQr = kSetId + 10;
constexpr qint64 kPagedQr = kSetId + 11;
constexpr qint64 kRectangle = kSetId + 12;
constexpr qint64 kDashedOval = kSetId + 13;
constexpr qint64 kFilledTriangle = kSetId + 14;
constexpr qint64 kPicture = kSetId + 15;
constexpr qint64 kTurnedPicture = kSetId + 16;
constexpr qint64 kMissingPicture = kSetId + 17;

// Two pictures in a folder: an opaque one and one with a see-through half.
struct Pictures {
    // Must stay the first member: the default values of the two paths below call dir.filePath, and
    // members are initialised in the order of their declaration. The folder and its files go when
    // this object does, so it has to outlive whatever reads the pictures.
    QTemporaryDir dir;
    QString opaque = dir.filePath(QStringLiteral("opaque.png"));
    QString clear = dir.filePath(QStringLiteral("clear.png"));
    Pictures()
    {
        QImage a(90, 60, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so both pictures are filled before anything is
        // drawn. The disc added below sits left of the centre, so a turned picture differs from an
        // upright one.
        a.fill(QColor(0x33, 0x66, 0xCC));
        QPainter p(&a);
        p.setBrush(QColor(0xEE, 0x88, 0x22));
        p.drawEllipse(QRect(10, 5, 50, 50));
        // Ended by hand, because the painter would otherwise stay active on the image until the
        // constructor returns, past the save.
        p.end();
        a.save(opaque);
        QImage b(64, 64, QImage::Format_ARGB32);
        b.fill(Qt::transparent);
        QPainter q(&b);
        // The left half has alpha 0xC0, 192 of 255, and the right half stays clear, so one picture
        // covers both partial blending and full transparency.
        q.fillRect(QRect(0, 0, 32, 64), QColor(0x20, 0xA0, 0x40, 0xC0));
        q.end();
        b.save(clear);
    }
};

// Builds a stored element of any kind used here: barcodes (type 3), 2D codes (4), shapes (7) and
// pictures (0). The texts hold the code's data, a single empty string for a shape, or the file
// path of a picture.
TElement code(qint64 id, int type, int x, int y, int w, int h, const QString &style, const QStringList &texts)
{
    TElement e;
    e.id = id;
    e.type = type;
    e.startX = x;
    e.startY = y;
    e.width = w;
    e.height = h;
    // The difference is small enough for an int, which the ids themselves are not: kQr gives 5.
    e.zOrder = int(id - kSetId);
    e.style = style;
    // Every text becomes a content of its own, and so a data page: kPagedQr passes two.
    for (const QString &text : texts)
        e.contents.push_back(Content{text, std::nullopt});
    return e;
}

// 100 × 60 mm: 1D codes on the left, 2D codes on the right, some turned, two refused
// (letters in an EAN-13, Chinese in a Data Matrix) and one with a second data page; below
// them shapes and pictures, one turned and one whose file is missing.
TemplateSet keptSet(const Pictures &pictures)
{
    TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("codes"), 800, 480, kSetId, kSetId);
    Template t = Template::create(kSetId, 800, 480, kSetId, kSetId);
    const QString bar = QStringLiteral("fontSize:20.0;lineWidth:2.0;versions:4.0;");
    // The version key is appended directly, so the keys passed in must end with a semicolon.
    const auto twoD = [](const char *keys) { return QString::fromLatin1(keys) + QStringLiteral("versions:3.0;"); };
    t.elements = {
        code(kCode128, 3, 16, 16, 240, 90, bar, {QStringLiteral("VM-2026-0042")}),
        code(kEan13, 3, 16, 120, 230, 100, QStringLiteral("codeType:16;") + bar, {QStringLiteral("6901234567892")}),
        code(kTurnedCode, 3, 270, 16, 90, 230, QStringLiteral("rotation:90;") + bar, {QStringLiteral("TURN-90")}),
        code(kRefusedCode, 3, 16, 240, 230, 100, QStringLiteral("codeType:16;") + bar, {QStringLiteral("ABC")}),
        code(kQr, 4, 400, 16, 116, 116, twoD("lineWidth:4.0;"), {QStringLiteral("https://vellomar.invalid/q")}),
        code(kPdf417, 4, 540, 16, 240, 90, twoD("qrType:1;lineWidth:2.0;"), {QStringLiteral("PDF417 on the canvas")}),
        code(kDataMatrix, 4, 400, 150, 96, 96, twoD("qrType:2;lineWidth:4.0;"), {QStringLiteral("DM-0042")}),
        code(kAztec, 4, 520, 150, 100, 100, twoD("qrType:3;lineWidth:4.0;"), {QStringLiteral("Aztec 42")}),
        code(kTurnedQr, 4, 640, 150, 116, 116, twoD("rotation:270;lineWidth:4.0;"),
             {QStringLiteral("turned QR")}),
        code(kRefusedQr, 4, 400, 280, 96, 96, twoD("qrType:2;lineWidth:4.0;"), {QStringLiteral("标签")}),
        code(kPagedQr, 4, 520, 280, 116, 116, twoD("lineWidth:4.0;"),
             {QStringLiteral("page one"), QStringLiteral("page two")}),
        code(kRectangle, 7, 16, 360, 100, 70, QStringLiteral("lineWidth:3.0;versions:3.0;"), {QString()}),
        code(kDashedOval, 7, 130, 360, 100, 70, QStringLiteral("shape:2;lineType:1;lineWidth:2.0;versions:3.0;"), {QString()}),
        code(kFilledTriangle, 7, 244, 360, 90, 70, QStringLiteral("shape:4;isFill:true;lineWidth:2.0;versions:3.0;"),
             {QString()}),
        code(kPicture, 0, 650, 280, 90, 60, QStringLiteral("versions:3.0;"), {pictures.opaque}),
        code(kTurnedPicture, 0, 650, 360, 64, 64, QStringLiteral("rotation:90;versions:3.0;"), {pictures.clear}),
        code(kMissingPicture, 0, 740, 360, 50, 50, QStringLiteral("versions:3.0;"),
             {pictures.dir.filePath(QStringLiteral("gone.png"))}),
    };
    // Each frame the size of its code, as the panels leave it after an edit.
    ScreenUtils::Scope units;
    // The units are process-wide, so a value left by earlier code would otherwise carry over into
    // the sizes measured below.
    ScreenUtils::initialize();
    // Taken by reference, since the measured sizes are written back into the stored elements.
    for (TElement &e : t.elements) {
        Result<ElDataPtr> el = ElData::fromElement(e, 1.0, true);
        // QVERIFY expands to a plain return and cannot stand in a function that returns a value,
        // so a failure here ends the whole run.
        if (!el)
            qFatal("%s", qPrintable(el.error()));
        // Only the two kinds of code are resized; shapes and pictures keep the frame that loading
        // gave them.
        if (e.type == 3)
            ElWidget::setElBarCodeWidgetSize(**el);
        else if (e.type == 4)
            ElQRCode::setElQRWidgetSize(**el, true);
        // Stored sizes are whole numbers, so the measured frame is rounded to the nearest: 115.6
        // becomes 116.
        e.width = int(std::lround((*el)->frame.width));
        e.height = int(std::lround((*el)->frame.height));
    }
    // Copies the template, so this has to come after the loop that corrects the sizes.
    set.templates = {t};
    return set;
}

// Draws the whole canvas at once into an image of its own size, without waiting for a paint event.
// The clear fill gives pixels the canvas leaves untouched the same value in each frame, so they
// never count as a difference.
QImage frameOf(EditCanvas &canvas)
{
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    canvas.render(&frame);
    return frame;
}

// One element as the canvas shows it (unselected: no handles), on white, under a zoom and
// an offset of a fraction of a pixel; straight draws the code itself, with no kept picture.
QImage viewPicture(const ElementView &view, double zoom, QPointF offset, bool straight)
{
    // Large enough for whole elements at the small zooms. At zoom 12 a box 116 wide takes 1392
    // pixels and runs past the edge, which tests drawing that is cut off.
    QImage image(900, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Translating before scaling maps a point p to p * zoom + offset, so the offset counts in
    // image pixels and is not itself zoomed.
    painter.translate(offset);
    painter.scale(zoom, zoom);
    view.paint(painter, !straight);
    // On the straight path the refused mark is added here as a separate step, on top of what the
    // view painted.
    if (straight && ElKindPainter::codeRefused(*view.data)) {
        // The true argument combines the box's transform with the offset and zoom already set;
        // replacing them would put the mark in the wrong place at the wrong size.
        painter.setTransform(view.dragView->boxTransform(), true);
        ElKindPainter::paintRefusedSign(painter, QSizeF(view.data->getRawWidth(), view.data->getRawHeight()), zoom);
    }
    return image;
}

// The largest difference of one colour channel, and how many pixels differ at all.
struct Difference {
    int largest = 0;
    int pixels = 0;
};

// Walks the size of the first image, so the second must be at least as large, and both must hold
// 32-bit pixels. Pixels 0xFF102030 and 0xFF132030 count as one differing pixel with a largest
// difference of 3.
Difference compare(const QImage &a, const QImage &b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] == q[x])
                continue;
            ++d.pixels;
            d.largest = std::max({d.largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                  std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return d;
}

// Layers drawn over each other within one element (the refused mark's two discs) round
// apart by a level when blended onto the canvas one by one or first onto a clear bitmap; a
// stale or misplaced bitmap differs by far more.
constexpr int kRounding = 1;

// Returns the canvas's live element, never null, so callers can change it in place and dereference
// it unchecked. An unknown id ends the run.
ElDataPtr element(const CanvasTab &tab, qint64 id)
{
    ElDataPtr el = tab.element(id);
    if (!el)
        qFatal("element %lld missing", id);
    return el;
}

} // namespace

// Tests at two levels. contentShowsAsDrawn paints single views and compares the kept bitmap with
// straight drawing; everyChangeShows edits elements on a whole canvas and compares the next frame
// with one from rebuilt views. The pictures belong to the test object, so their files exist for
// every row of both.
class ContentBitmapTest : public QObject {
    Q_OBJECT

    Pictures _pictures;

private slots:
    void initTestCase() { ScreenUtils::init(1.0); }

    // Crosses 16 kinds of element with 6 views, which gives 96 rows.
    void contentShowsAsDrawn_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("offset");
        const struct {
            qint64 id;
            const char *name;
        } kinds[] = {{kCode128, "Code 128"}, {kEan13, "EAN-13"}, {kTurnedCode, "Code 128 turned 90"},
                     {kRefusedCode, "refused EAN-13"}, {kQr, "QR"}, {kPdf417, "PDF417"}, {kDataMatrix, "Data Matrix"},
                     {kAztec, "Aztec"}, {kTurnedQr, "QR turned 270"}, {kRefusedQr, "refused Data Matrix"},
                     {kRectangle, "rectangle"}, {kDashedOval, "dashed oval"}, {kFilledTriangle, "filled triangle"},
                     {kPicture, "picture"}, {kTurnedPicture, "see-through picture turned 90"},
                     {kMissingPicture, "missing picture"}};
        const struct {
            // Declared double so that the 12 below is converted. QTest rejects a streamed value
            // whose type is not exactly the column's, so a plain int would not do.
            double zoom;
            QPointF offset;
            const char *name;
        } views[] = {{1.0, {20, 20}, "zoom 1"}, {2.0, {20, 20}, "zoom 2"}, {1.0, {20.5, 20.25}, "zoom 1, half a pixel off"},
                     {0.61, {20.3, 20.7}, "zoom 0.61"}, {1.37, {20, 20}, "zoom 1.37"},
                     {12, {20.5, 20.5}, "zoom 12, over the picture's edge"}};
        for (const auto &c : kinds)
            for (const auto &v : views)
                QTest::addRow("%s, %s", c.name, v.name) << c.id << v.zoom << v.offset;
    }

    // Loads one stored element, paints its view twice from the kept bitmap and once straight, and
    // compares the three images.
    void contentShowsAsDrawn()
    {
        QFETCH(qint64, id);
        QFETCH(double, zoom);
        QFETCH(QPointF, offset);
        // The canvas's units: 8 display pixels per millimetre, one per print dot.
        ScreenUtils::Scope units;
        ScreenUtils::initialize();
        const TemplateSet set = keptSet(_pictures);
        // Points into the set's own list, so the set must stay alive and unchanged while this is
        // used.
        const TElement *stored = nullptr;
        for (const TElement &e : set.templates.front().elements)
            if (e.id == id)
                stored = &e;
        QVERIFY(stored);
        Result<ElDataPtr> el = ElData::fromElement(*stored, 1.0, true);
        QVERIFY(el);
        const auto view = ElWidget::create(*el, {}, true, zoom);
        // Cancels the element's place on the label, so its corner lands on the offset whatever its
        // position. With a frame x of 540, zoom 2 and offset 20 this gives -1060, and 540 * 2 -
        // 1060 = 20.
        const QPointF at = offset - QPointF((*el)->frame.x, (*el)->frame.y) * zoom;
        const QImage kept = viewPicture(*view, zoom, at, false);
        // A second paint of the same view must repeat the first exactly, whether the bitmap was
        // just made or is being reused.
        QCOMPARE(compare(kept, viewPicture(*view, zoom, at, false)).pixels, 0);
        const QImage straight = viewPicture(*view, zoom, at, true);
        const Difference d = compare(kept, straight);
        // Only the size of the difference is limited, not the number of pixels: a difference of
        // one level may occur anywhere.
        QVERIFY2(d.largest <= kRounding, qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(d.pixels).arg(d.largest)));
        // Refused contents keep their state while drawn from the kept bitmap.
        QCOMPARE(ElKindPainter::codeRefused(**el), id == kRefusedCode || id == kRefusedQr);
    }

    // Each change of what a code shows, made in place with no rebuild of the views, as the
    // panels' and the pointer's edits do: the next frame shows it, not the kept picture.
    void everyChangeShows_data()
    {
        using Change = std::function<void(CanvasTab &)>;
        // The column holds functions because no canvas exists yet when the rows are built;
        // everyChangeShows makes one per row and passes it in. Each lambda is wrapped in Change,
        // as the streamed type must match the column's.
        QTest::addColumn<Change>("change");
        // Looks the style up when the change runs. The rows capture this helper by value, because
        // this function has returned by then and a reference to it would dangle.
        const auto bar = [](CanvasTab &tab) { return element(tab, kCode128)->styleAs<ElBarcodeStyle>(); };
        const auto qr = [](CanvasTab &tab) { return element(tab, kQr)->styleAs<ElQRCodeStyle>(); };
        // Only the last digit changes, so the text keeps its length and an outdated bitmap could
        // not be told by the size of the content.
        QTest::newRow("1D content") << Change([](CanvasTab &tab) {
            element(tab, kCode128)->content.setContent(Content{QStringLiteral("VM-2026-0043"), std::nullopt});
        });
        QTest::newRow("2D content") << Change([](CanvasTab &tab) {
            element(tab, kQr)->content.setContent(Content{QStringLiteral("https://vellomar.invalid/r"), std::nullopt});
        });
        QTest::newRow("module width") << Change([bar](CanvasTab &tab) { bar(tab)->lineWidth = 1.5; });
        QTest::newRow("font size") << Change([bar](CanvasTab &tab) { bar(tab)->fontSize = 28; });
        QTest::newRow("bold") << Change([bar](CanvasTab &tab) { bar(tab)->bold = true; });
        QTest::newRow("text above") << Change([bar](CanvasTab &tab) { bar(tab)->textPosition = 1; });
        QTest::newRow("text alignment") << Change([bar](CanvasTab &tab) { bar(tab)->textAlign = 0; });
        QTest::newRow("code type") << Change([bar](CanvasTab &tab) { bar(tab)->codeType = 12; });
        // The cached symbology is dropped in the same change as the level, so the next frame
        // cannot reuse one made for the old level. Nothing paints between the two assignments, so
        // their order does not matter.
        QTest::newRow("2D error correction")
            << Change([qr](CanvasTab &tab) { qr(tab)->cachedSymbology.reset(), qr(tab)->qrErrorCorrectLevel = 4; });
        QTest::newRow("2D symbology rebuilt") << Change([qr](CanvasTab &tab) {
            qr(tab)->qrType = 3;
            qr(tab)->cachedSymbology.reset();
        });
        QTest::newRow("1D frame height") << Change([](CanvasTab &tab) { element(tab, kCode128)->frame.height -= 30; });
        QTest::newRow("2D frame width") << Change([](CanvasTab &tab) { element(tab, kQr)->frame.width += 30; });
        // At zoom 1.2 this is 0.48 of a pixel: even a move smaller than a pixel has to change the
        // frame.
        QTest::newRow("moved by a fraction") << Change([](CanvasTab &tab) { element(tab, kCode128)->frame.x += 0.4; });
        // Must differ from the 1.2 that everyChangeShows sets first, or the frame would not change
        // and the row would fail.
        QTest::newRow("zoom") << Change([](CanvasTab &tab) { tab.canvas->handleGestureScale(1.6); });
        // Page indexes start at 0, so this shows "page two". It needs the one code that has two
        // contents.
        QTest::newRow("data page") << Change([](CanvasTab &tab) { element(tab, kPagedQr)->content.setPageIndex(1); });
        QTest::newRow("turned") << Change([](CanvasTab &tab) { element(tab, kCode128)->rotate(180); });
        // The X among the digits makes the content invalid for an EAN-13, so the refused mark has
        // to appear. The next row goes the other way, and the mark has to disappear.
        QTest::newRow("refused") << Change([](CanvasTab &tab) {
            element(tab, kEan13)->content.setContent(Content{QStringLiteral("69012X4567892"), std::nullopt});
        });
        QTest::newRow("accepted again") << Change([](CanvasTab &tab) {
            element(tab, kRefusedCode)->content.setContent(Content{QStringLiteral("6901234567892"), std::nullopt});
        });
        // The theme colour is a process-wide value, which everyChangeShows puts back once its
        // frames are drawn.
        QTest::newRow("selected, theme colour") << Change([](CanvasTab &tab) {
            element(tab, kQr)->state.isSelected = true;
            ThemeModelColors::primary_blue_black = QColor(0xC0, 0x20, 0x80);
        });
        // Changes process-wide units rather than the element, so nothing in the element's own data
        // tells that the frame must differ.
        QTest::newRow("units") << Change([](CanvasTab &) { ScreenUtils::init(2.0); });
        const auto shape = [](CanvasTab &tab) { return element(tab, kRectangle)->styleAs<ElShapeStyle>(); };
        QTest::newRow("stroke width") << Change([shape](CanvasTab &tab) { shape(tab)->lineWidth = 6; });
        QTest::newRow("dashes") << Change([shape](CanvasTab &tab) { shape(tab)->lineType = 2; });
        QTest::newRow("filled") << Change([shape](CanvasTab &tab) { shape(tab)->isFill = true; });
        QTest::newRow("shape kind") << Change([shape](CanvasTab &tab) { shape(tab)->shape = 1; });
        // Shape and corners are set in one change, so no frame is drawn with the new kind and the
        // old points.
        QTest::newRow("polygon corners") << Change([shape](CanvasTab &tab) {
            shape(tab)->shape = 5;
            shape(tab)->points = QList<QPointF>{{0, 0}, {1, 0.5}, {0, 1}};
        });
        QTest::newRow("shape frame") << Change([](CanvasTab &tab) { element(tab, kDashedOval)->frame.width += 24; });
        // Captures the test object to reach the picture paths when the row runs.
        QTest::newRow("other picture") << Change([this](CanvasTab &tab) {
            element(tab, kPicture)->content.setContent(Content{_pictures.clear, std::nullopt});
        });
        // The path first names a file that does not exist, so a failed load must not outlast the
        // change to a file that does.
        QTest::newRow("picture found") << Change([this](CanvasTab &tab) {
            element(tab, kMissingPicture)->content.setContent(Content{_pictures.opaque, std::nullopt});
        });
        QTest::newRow("picture frame") << Change([](CanvasTab &tab) { element(tab, kPicture)->frame.height -= 20; });
        QTest::newRow("picture turned") << Change([](CanvasTab &tab) { element(tab, kPicture)->rotate(90); });
    }

    // Takes three frames of one canvas: before the change, right after it, and after the views are
    // rebuilt. The second must differ from the first and equal the third.
    void everyChangeShows()
    {
        using Change = std::function<void(CanvasTab &)>;
        QFETCH(Change, change);
        // Saved before the change runs, because one row overwrites it.
        const QColor theme = ThemeModelColors::primary_blue_black;
        CanvasTab tab(keptSet(_pictures), QSize(1400, 900));
        // The elements may arrive only once the event loop runs, so this waits for them; the
        // changes look them up by id.
        QTRY_VERIFY(!tab.canvas->elements().empty());
        tab.canvas->handleGestureScale(1.2);
        // Also draws every view once, so there are kept bitmaps for the change to outdate. Without
        // this frame the next one would be drawn fresh and prove nothing.
        const QImage before = frameOf(*tab.canvas);
        change(tab);
        // Rendered straight after the change, with no event processed in between, so the canvas
        // has to notice the change while it paints.
        const QImage after = frameOf(*tab.canvas);
        tab.canvas->refreshViews();
        const QImage anew = frameOf(*tab.canvas);
        // Both process-wide values are restored after the last frame, which must still show the
        // change, but before the checks: a failing QVERIFY returns at once and would leave them
        // changed for later rows.
        ThemeModelColors::primary_blue_black = theme;
        ScreenUtils::init(1.0);
        // Makes sure the change is visible at all; otherwise the comparison below would pass even
        // with an outdated bitmap.
        QVERIFY(compare(before, after).pixels > 0);
        const Difference d = compare(after, anew);
        // No rounding is allowed here, unlike in contentShowsAsDrawn, since both frames are
        // painted by the canvas in the same way.
        QVERIFY2(d.pixels == 0, qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(d.pixels).arg(d.largest)));
    }
};

// The class is declared in a source file, so its generated moc code has to be included below,
// after the class itself.
QTEST_MAIN(ContentBitmapTest)
#include "tst_contentbitmap.moc"
