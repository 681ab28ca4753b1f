#include "elements/DragView.h"
#include "elements/EditorFlags.h"
#include "elements/ElKindPainter.h"
#include "elements/ElSelectIndicatorView.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementAssets.h"
#include "elements/ElTextPainter.h"
#include "elements/ElementView.h"

#include "model/AtomicFile.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <ZXing/ReadBarcode.h>

#include <set>

namespace {

ElDataPtr element(ElementType type, double x, double y, double w, double h)
{
    auto el = std::make_shared<ElData>(42, type);
    el->frame.x = x;
    el->frame.y = y;
    el->frame.width = w;
    el->frame.height = h;
    el->content = ElContent(Content{QStringLiteral("1234567"), std::nullopt});
    return el;
}

// The element's kind view alone, drawn into its unrotated box on a transparent picture.
QImage paintKind(ElData &el, bool isEditPage, double scale = 1.0)
{
    const QSize size(int(std::ceil(el.getRawWidth())), int(std::ceil(el.getRawHeight())));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ElKindPainter::paintContent(painter, el, isEditPage, scale);
    return image;
}

// The whole view (content and decorations) of an element whose frame lies at (10, 10),
// on white.
QImage paintView(const ElementView &view, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.paint(painter);
    return image;
}

// The mean difference of two pictures of one size, 0 to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))
                + std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * x.width() * x.height());
}

// A packaged picture as the kind views draw it over a box.
QImage assetOver(const QString &name, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), ElementAssets::picture(name));
    return image;
}

// The dark modules' bounding box.
QRect inkBox(const QImage &image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128 && qGray(image.pixel(x, y)) < 100)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The text zxing-cpp reads from a picture; empty when it reads nothing.
QString decode(const QImage &picture)
{
    QImage flat(picture.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter(&flat).drawImage(0, 0, picture);
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

bool isAlignGreen(QRgb c) { return qGreen(c) > 0xD0 && qRed(c) < 0xB0 && qBlue(c) < 0xB0; }

std::set<HandlePlace> places(const DragView &view)
{
    std::set<HandlePlace> s;
    for (const auto &h : view.visibleHandles())
        s.insert(h.place);
    return s;
}

} // namespace

class ElementViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { ScreenUtils::init1MM(8, 1); }

    void handlesByKind()
    {
        using HP = HandlePlace;
        const std::set<HP> all{HP::topLeft, HP::topRight, HP::bottomLeft, HP::bottomRight,
                               HP::centerLeft, HP::topCenter, HP::bottomCenter, HP::centerRight};
        const std::set<HP> corners{HP::topLeft, HP::topRight, HP::bottomLeft, HP::bottomRight};
        const std::set<HP> sides{HP::centerLeft, HP::centerRight};
        struct Case {
            ElementType type;
            std::function<void(ElData &)> setup;
            std::set<HP> expected;
        };
        const Case cases[] = {
            {ElementType::barcode, {}, all},
            {ElementType::qr, {}, corners},
            {ElementType::qr, [](ElData &e) { e.styleAs<ElQRCodeStyle>()->qrType = 1; }, all},
            {ElementType::image, {}, corners},
            {ElementType::image, [](ElData &e) { e.styleAs<ElImageStyle>()->scale = 1; }, all},
            {ElementType::shape, {}, all},
            {ElementType::shape, [](ElData &e) { e.styleAs<ElShapeStyle>()->shape = 3; }, corners},
            {ElementType::text, {}, sides},
            {ElementType::text, [](ElData &e) { e.styleAs<ElTextStyle>()->textDirection = 2; }, {HP::topCenter, HP::bottomCenter}},
            {ElementType::text, [](ElData &e) { e.styleAs<ElTextStyle>()->textDirection = 3; }, {}},
            {ElementType::barcode, [](ElData &e) { e.state.isLock = true; }, {}},
        };
        int index = 0;
        for (const Case &c : cases) {
            ++index;
            auto el = element(c.type, 10, 10, 100, 50);
            el->state.isSelected = true;
            if (c.setup)
                c.setup(*el);
            auto view = ElWidget::create(el, nullptr, true);
            QVERIFY2(places(*view->dragView) == c.expected, qPrintable(QStringLiteral("case %1").arg(index)));
        }
        // Unselected elements show no handles.
        auto el = element(ElementType::barcode, 10, 10, 100, 50);
        QVERIFY(ElWidget::create(el, nullptr, true)->dragView->visibleHandles().empty());
    }

    // A quarter turn puts the unrotated top-left handle at the canvas top right, at the
    // frame's corner, with the cursor of that canvas corner.
    void turnedHandlesLieAtCanvasCorners()
    {
        auto el = element(ElementType::barcode, 10, 20, 50, 100); // frame as it lies: turned
        el->style->rotation = 90;
        el->state.isSelected = true;
        auto view = ElWidget::create(el, nullptr, true, 4.0);
        for (const auto &h : view->dragView->visibleHandles()) {
            if (h.place == HandlePlace::topLeft) {
                QCOMPARE(h.canvasPlace, HandlePlace::topRight);
                QVERIFY(std::abs(h.centre.x() - 60) < 1e-9 && std::abs(h.centre.y() - 20) < 1e-9);
            }
        }
        QCOMPARE(DragView::canvasPlaceOf(HandlePlace::centerLeft, 1), HandlePlace::topCenter);
        QCOMPARE(DragView::canvasPlaceOf(HandlePlace::bottomRight, 3), HandlePlace::topRight);
        // At zoom 4 the hit area is 20 screen pixels, 5 canvas units.
        QVERIFY(view->dragView->handleAt(QPointF(60 + 2.4, 20 - 2.4)));
        QVERIFY(!view->dragView->handleAt(QPointF(60 + 2.6, 20)));
    }

    void rightPressOnSelectedKeepsSelection()
    {
        auto el = element(ElementType::shape, 0, 0, 40, 40);
        int touches = 0;
        auto view = ElWidget::create(el, [&](const ElDataPtr &) { ++touches; }, true);
        view->dragView->pointerDown(QPointF(5, 5), Qt::RightButton, std::nullopt);
        QCOMPARE(touches, 1); // not yet selected: the press selects it
        el->state.isSelected = true;
        view->dragView->pointerDown(QPointF(5, 5), Qt::RightButton, std::nullopt);
        QCOMPARE(touches, 1);
        view->dragView->pointerDown(QPointF(5, 5), Qt::LeftButton, std::nullopt);
        QCOMPARE(touches, 2);
    }

    // A click under 5 pixels of travel on an element the press did not select reports up.
    void clickTravel_data()
    {
        QTest::addColumn<double>("travel");
        QTest::addColumn<bool>("up");
        QTest::newRow("4.9 pixels is a click") << 4.9 << true;
        QTest::newRow("5 pixels is a drag") << 5.0 << false;
    }

    void clickTravel()
    {
        QFETCH(double, travel);
        QFETCH(bool, up);
        auto el = element(ElementType::shape, 0, 0, 40, 40);
        el->state.isSelected = true;
        auto view = ElWidget::create(el, nullptr, true);
        bool sawUp = false;
        view->dragView->setDispatch([&](const DragViewNotification &n) {
            if (n.kind == DragViewNotification::Kind::up)
                sawUp = true;
        });
        EditorFlags_selectionChangedOnPress(false);
        view->dragView->pointerDown(QPointF(100, 100), Qt::LeftButton, std::nullopt);
        view->dragView->pointerUp(QPointF(100 + travel, 100));
        QCOMPARE(sawUp, up);
    }

    // The editing canvas shows a placeholder for the template QR, which is made at print
    // time; everywhere else the real code shows.
    void templateQRPlaceholder()
    {
        auto el = element(ElementType::qr, 0, 0, 168, 168);
        el->content = ElContent(Content::fromText(QStringLiteral("VM-0042")));
        el->styleAs<ElQRCodeStyle>()->qrType = ElQRCodeStyle::kTemplateQR;
        const QImage placeholder = assetOver(ElementAssets::kTemplateQRPicture, QSize(168, 168));
        QVERIFY(!ElementAssets::picture(ElementAssets::kTemplateQRPicture).isNull());
        const QImage editing = paintKind(*el, true);
        QVERIFY(meanDifference(editing, placeholder) < 2);
        const QImage preview = paintKind(*el, false);
        QVERIFY(meanDifference(preview, placeholder) > 20);
        QVERIFY(!decode(preview).isEmpty());
    }

    void qrModuleWidth_data()
    {
        QTest::addColumn<int>("operateType");
        QTest::addColumn<bool>("fills");
        QTest::newRow("operate type 0 fills its box") << 0 << true;
        QTest::newRow("operate type 1 keeps the stored module width") << 1 << false;
    }

    void qrModuleWidth()
    {
        QFETCH(int, operateType);
        QFETCH(bool, fills);
        auto el = element(ElementType::qr, 0, 0, 200, 200);
        auto *style = el->styleAs<ElQRCodeStyle>();
        style->operateType = operateType;
        style->lineWidth = 3.7; // whole dots only: 3 px at one px per dot
        const QImage image = paintKind(*el, true);
        QCOMPARE(decode(image), QStringLiteral("1234567"));
        const QRect ink = inkBox(image);
        if (fills) {
            QVERIFY2(ink.width() >= 190 && ink.height() >= 190, qPrintable(QString::number(ink.width())));
        } else {
            QVERIFY2(ink.width() < 120, qPrintable(QString::number(ink.width())));
            QCOMPARE(ink.width() % 3, 0);
            QCOMPARE(ink.width(), ink.height());
        }
    }

    // Pictures that are gone show the packaged error picture, not an empty box.
    void missingPicturesShowTheErrorPicture_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("content");
        QTest::newRow("picture file gone") << int(ElementType::image) << QStringLiteral("/nowhere/gone.png");
        QTest::newRow("material never downloaded")
            << int(ElementType::logo) << QStringLiteral("https://example.com/materials/never.png");
        QTest::newRow("logo path gone") << int(ElementType::logo) << QStringLiteral("/nowhere/logo.png");
    }

    void missingPicturesShowTheErrorPicture()
    {
        QFETCH(int, type);
        QFETCH(QString, content);
        auto el = element(ElementType(type), 0, 0, 80, 60);
        el->content = ElContent(Content::fromText(content));
        QVERIFY(!ElementAssets::picture(ElementAssets::kErrorPicture).isNull());
        QVERIFY(meanDifference(paintKind(*el, true), assetOver(ElementAssets::kErrorPicture, QSize(80, 60))) < 2);
    }

    // A picture file written again under the same name shows as it is now: at once when this
    // program wrote it, at the first repaint after a moment when another program did.
    void rewrittenPicturesShowAnew_data()
    {
        QTest::addColumn<bool>("byThisProgram");
        QTest::newRow("written by this program") << true;
        QTest::newRow("written by another program") << false;
    }

    void rewrittenPicturesShowAnew()
    {
        QFETCH(bool, byThisProgram);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/p.png");
        auto write = [&](QColor colour, int size) {
            QImage picture(size, size, QImage::Format_RGB32);
            picture.fill(colour);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            if (byThisProgram)
                return AtomicFile::write(path, bytes).ok();
            QFile out(path);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
        };
        auto el = element(ElementType::image, 0, 0, 80, 60);
        el->content = ElContent(Content::fromText(path));
        auto centre = [&] { return QColor(paintKind(*el, true).pixel(40, 30)); };
        QVERIFY(write(Qt::red, 40));
        QCOMPARE(centre(), QColor(Qt::red));
        // Another size too, so that the change shows whatever the file system's clock.
        QVERIFY(write(Qt::blue, 41));
        if (!byThisProgram)
            QTest::qWait(400);
        QCOMPARE(centre(), QColor(Qt::blue));
    }

    // Kinds without a view say so and can still be selected and moved.
    void unsupportedKinds_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("table cell") << 10 << QStringLiteral("暂不支持类型ElementType.tableCell");
        QTest::newRow("template QR") << 11 << QStringLiteral("暂不支持类型ElementType.templateQR");
        QTest::newRow("excel") << 12 << QStringLiteral("暂不支持类型ElementType.excel");
        QTest::newRow("pdf") << 13 << QStringLiteral("暂不支持类型ElementType.pdf");
        QTest::newRow("image set") << 14 << QStringLiteral("暂不支持类型ElementType.imageSet");
    }

    void unsupportedKinds()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QCOMPARE(ElKindPainter::unsupportedText(ElementType(type)), text);
        auto el = element(ElementType(type), 10, 10, 160, 60);
        el->content = ElContent(Content::fromText(QStringLiteral("x")));
        const QImage image = paintKind(*el, true);
        QVERIFY(!inkBox(image).isEmpty());
        el->state.isSelected = true;
        auto view = ElWidget::create(el, nullptr, true);
        QVERIFY(view->dragView);
        view->dragView->pointerDown(QPointF(50, 50), Qt::LeftButton, std::nullopt);
        view->dragView->pointerMove(QPointF(7, 3));
        view->dragView->pointerUp(QPointF(57, 53));
        QCOMPARE(el->frame.x, 17.0);
        QCOMPARE(el->frame.y, 13.0);
    }

    // While an element is dragged, the elements owning an alignment line are outlined in
    // light green; a selected one keeps its selection border.
    void alignTargetOutline_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("target");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("green");
        QTest::newRow("target while dragging") << int(ElementType::shape) << true << true << false << true;
        QTest::newRow("target, nothing dragged") << int(ElementType::shape) << true << false << false << false;
        QTest::newRow("dragging, not a target") << int(ElementType::shape) << false << true << false << false;
        QTest::newRow("selected target shows its selection") << int(ElementType::shape) << true << true << true << false;
        QTest::newRow("paper as target while dragging") << int(ElementType::background) << true << true << false << true;
        QTest::newRow("paper, nothing dragged") << int(ElementType::background) << true << false << false << false;
    }

    void alignTargetOutline()
    {
        QFETCH(int, type);
        QFETCH(bool, target);
        QFETCH(bool, dragging);
        QFETCH(bool, selected);
        QFETCH(bool, green);
        auto el = element(ElementType(type), 10, 10, 100, 60);
        el->content = ElContent(Content{});
        if (auto *paper = el->styleAs<ElBackgroundStyle>())
            paper->templateSize = ElSize{100, 60};
        el->state.isAlignTarget = target;
        el->state.isSelected = selected;
        EditorFlags::elementDragging = dragging;
        auto view = ElWidget::create(el, nullptr, true, 2.0);
        const QImage image = paintView(*view, QSize(130, 90));
        EditorFlags::elementDragging = false;
        // At zoom 2 the 3-pixel outline is 1.5 units wide, drawn just inside the box.
        QCOMPARE(isAlignGreen(image.pixel(60, 10)), green);
        QCOMPARE(isAlignGreen(image.pixel(10, 40)), green);
        QVERIFY(!isAlignGreen(image.pixel(60, 40)));
    }

    // The paper without a picture is white in the label's shape.
    void paperShapes_data()
    {
        QTest::addColumn<int>("shapeType");
        QTest::addColumn<bool>("whiteAtLeft");
        QTest::addColumn<bool>("whiteNearCorner");
        QTest::newRow("circular label: a white circle") << 1 << false << false;
        QTest::newRow("oval label: a white ellipse") << 2 << true << false;
        QTest::newRow("rectangular label: a white rounded rectangle") << 0 << true << true;
    }

    void paperShapes()
    {
        QFETCH(int, shapeType);
        QFETCH(bool, whiteAtLeft);
        QFETCH(bool, whiteNearCorner);
        auto el = element(ElementType::background, 0, 0, 200, 100);
        el->content = ElContent(Content{});
        auto *paper = el->styleAs<ElBackgroundStyle>();
        paper->templateSize = ElSize{200, 100};
        paper->shapeType = shapeType;
        const QImage image = paintKind(*el, true);
        const auto white = [&](int x, int y) { return image.pixel(x, y) == qRgba(255, 255, 255, 255); };
        QVERIFY(white(100, 50));
        QCOMPARE(white(20, 50), whiteAtLeft);
        QCOMPARE(white(12, 12), whiteNearCorner);
        QVERIFY(!white(0, 0));
    }

    // The lock badge stands where the canvas expects it: at the canvas's bottom-right
    // corner of a freely sized element, turned or not; else by the text direction.
    void lockBadgePlace_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("place"); // in the unrotated box
        QTest::newRow("code: bottom right") << int(ElementType::barcode) << 0 << 0 << QStringLiteral("bottom right");
        QTest::newRow("code turned once: top right") << int(ElementType::barcode) << 90 << 0 << QStringLiteral("top right");
        QTest::newRow("code turned twice: top left") << int(ElementType::barcode) << 180 << 0 << QStringLiteral("top left");
        QTest::newRow("code turned three times: bottom left") << int(ElementType::barcode) << 270 << 0 << QStringLiteral("bottom left");
        QTest::newRow("horizontal text: centre right") << int(ElementType::text) << 0 << 0 << QStringLiteral("centre right");
        QTest::newRow("vertical text: bottom centre") << int(ElementType::text) << 0 << 2 << QStringLiteral("bottom centre");
        QTest::newRow("arc text: top right") << int(ElementType::text) << 0 << 3 << QStringLiteral("top right");
    }

    void lockBadgePlace()
    {
        QFETCH(int, type);
        QFETCH(int, rotation);
        QFETCH(int, direction);
        QFETCH(QString, place);
        const bool turned = (rotation / 90) % 2;
        auto el = element(ElementType(type), 0, 0, turned ? 50 : 100, turned ? 100 : 50);
        el->style->rotation = rotation;
        if (auto *text = el->styleAs<ElTextStyle>())
            text->textDirection = direction;
        el->state.isLock = true;
        auto view = ElWidget::create(el, nullptr, true, 2.0);
        QVERIFY(!view->dragView->lockBadgeRect()); // not selected
        el->state.isSelected = true;
        const std::optional<QRectF> badge = view->dragView->lockBadgeRect();
        QVERIFY(badge);
        // 20 screen pixels at zoom 2.
        const double s = 10;
        QCOMPARE(badge->size(), QSizeF(s, s));
        // Text sizing may have changed the frame; the badge follows the box as it is.
        const QSizeF box = view->dragView->boxSize();
        const double right = box.width() - s, bottom = box.height() - s;
        const QHash<QString, QPointF> at{
            {QStringLiteral("bottom right"), {right, bottom}},  {QStringLiteral("top right"), {right, 0}},
            {QStringLiteral("top left"), {0, 0}},               {QStringLiteral("bottom left"), {0, bottom}},
            {QStringLiteral("centre right"), {right, bottom / 2}}, {QStringLiteral("bottom centre"), {right / 2, bottom}},
        };
        QCOMPARE(badge->topLeft(), at.value(place));
    }

    // While the quote picker runs, picked elements show their 1-based pick order and
    // nothing moves.
    void quoteBadge()
    {
        auto el = element(ElementType::text, 0, 0, 100, 30);
        auto view = ElWidget::create(el, nullptr, true);
        EditorFlags::quotePicks = {7, 42};
        QVERIFY(!view->dragView->quoteBadgeNumber());
        EditorFlags::quoteSelecting = true;
        QCOMPARE(view->dragView->quoteBadgeNumber(), std::optional<int>(2));
        view->dragView->pointerDown(QPointF(5, 5), Qt::LeftButton, std::nullopt);
        view->dragView->pointerMove(QPointF(10, 10));
        view->dragView->pointerUp(QPointF(15, 15));
        QCOMPARE(el->frame.x, 0.0);
        EditorFlags::quotePicks = {7};
        QVERIFY(!view->dragView->quoteBadgeNumber());
        EditorFlags::quoteSelecting = false;
        EditorFlags::quotePicks.clear();
    }

    // A text whose cached layout was dropped by an edit, or made while other units were
    // set, draws at the current units all the same.
    void textLayoutFollowsTheUnits_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("layout dropped") << true;
        QTest::newRow("layout made at one pixel per millimetre") << false;
    }

    void textLayoutFollowsTheUnits()
    {
        QFETCH(bool, dropped);
        auto el = element(ElementType::text, 0, 0, 200, 40);
        el->content = ElContent(Content::fromText(QStringLiteral("Vellomar 42")));
        el->styleAs<ElTextStyle>()->fontSize = 24;
        ElWidget::setElTextWidgetSize(*el);
        const QRect fresh = inkBox(paintKind(*el, true));
        QVERIFY(fresh.height() > 10);
        auto *style = el->styleAs<ElTextStyle>();
        if (dropped) {
            style->cachedHorizontalLayout.reset();
        } else {
            ScreenUtils::init1MM(1, 1);
            style->cachedHorizontalLayout = ElTextPainter::createParagraph(25, el->content.currentText(), *style);
            ScreenUtils::init1MM(8, 1);
        }
        QCOMPARE(inkBox(paintKind(*el, true)), fresh);
    }

    // Each handle shows the resize cursor of where it lies on the canvas, whatever its
    // place in the unrotated box; the body shows the move cursor, the paper none.
    void cursors()
    {
        auto el = element(ElementType::barcode, 10, 20, 50, 100);
        el->style->rotation = 90;
        el->state.isSelected = true;
        auto view = ElWidget::create(el, nullptr, true, 2.0);
        const QHash<HandlePlace, Qt::CursorShape> expected{
            {HandlePlace::topLeft, Qt::SizeFDiagCursor},     {HandlePlace::bottomRight, Qt::SizeFDiagCursor},
            {HandlePlace::topRight, Qt::SizeBDiagCursor},    {HandlePlace::bottomLeft, Qt::SizeBDiagCursor},
            {HandlePlace::centerLeft, Qt::SizeHorCursor},    {HandlePlace::centerRight, Qt::SizeHorCursor},
            {HandlePlace::topCenter, Qt::SizeVerCursor},     {HandlePlace::bottomCenter, Qt::SizeVerCursor},
        };
        const auto handles = view->dragView->visibleHandles();
        QCOMPARE(handles.size(), size_t(8));
        for (const auto &h : handles)
            QCOMPARE(view->dragView->cursorAt(h.centre), std::optional<Qt::CursorShape>(expected.value(h.canvasPlace)));
        // The unrotated top left lies at the canvas top right: up-right cursor.
        for (const auto &h : handles)
            if (h.place == HandlePlace::topLeft)
                QCOMPARE(view->dragView->cursorAt(h.centre), std::optional<Qt::CursorShape>(Qt::SizeBDiagCursor));
        QCOMPARE(view->dragView->cursorAt(QPointF(35, 70)), std::optional<Qt::CursorShape>(Qt::SizeAllCursor));
        auto paper = element(ElementType::background, 0, 0, 100, 100);
        QVERIFY(!ElWidget::create(paper, nullptr, true)->dragView->cursorAt(QPointF(50, 50)));
    }

    // A table takes the press with a chosen cell, the first one when none was chosen.
    void tablePressChoosesACell()
    {
        ElDataPtr table = ElDataFactory::table(0, 0);
        auto *style = table->styleAs<ElTableStyle>();
        style->selectedCells.clear(); // as a stored table loads
        for (const ElDataPtr &cell : style->cells)
            cell->state.isSelected = false;
        int touches = 0;
        auto view = ElWidget::create(table, [&](const ElDataPtr &) { ++touches; }, true);
        view->dragView->pointerDown(QPointF(5, 5), Qt::LeftButton, std::nullopt);
        QCOMPARE(touches, 1);
        QCOMPARE(style->selectedCells.size(), size_t(1));
        QCOMPARE(style->selectedCells.front(), style->cells.front());
        QVERIFY(style->cells.front()->state.isSelected);
        style->selectedCells = {style->cells.back()};
        view->dragView->pointerDown(QPointF(5, 5), Qt::LeftButton, std::nullopt);
        QCOMPARE(style->selectedCells.size(), size_t(1));
        QCOMPARE(style->selectedCells.front(), style->cells.back());
    }

    void blankPageAndStoredBreaks()
    {
        // Two contents on page 3: a white box, no drag view.
        auto el = element(ElementType::text, 0, 0, 100, 30);
        el->content.contents->push_back(std::make_shared<Content>(Content{QStringLiteral("b"), std::nullopt}));
        el->content.pageIndex = 2;
        QVERIFY(ElWidget::create(el, nullptr, false)->isBlank());
        // A stored text whose breaks fit a narrower width gets the narrower frame outside
        // the editing canvas, and keeps it with isEditPage.
        auto text = element(ElementType::text, 0, 0, 300, 30);
        text->content = ElContent(Content{QStringLiteral("Fresh milk 1 litre, best before 2026-12-31"), std::nullopt});
        auto *style = text->styleAs<ElTextStyle>();
        style->fontSize = 24;
        style->lineTextList = ElTextPainter::createParagraphLineList(196, text->content.currentText(), *style);
        auto edit = ElWidget::create(text, nullptr, true);
        QCOMPARE(text->frame.width, 300.0);
        style->lineTextList = ElTextPainter::createParagraphLineList(196, text->content.currentText(), *style);
        auto print = ElWidget::create(text, nullptr, false);
        QVERIFY(text->frame.width < 300);
        // Breaks stored at a wider width would need a wider frame: the width stays.
        text->frame.width = 300;
        style->lineTextList = ElTextPainter::createParagraphLineList(600, text->content.currentText(), *style);
        QCOMPARE(style->lineTextList.size(), 1);
        auto wide = ElWidget::create(text, nullptr, false);
        QCOMPARE(text->frame.width, 300.0);
        // Breaks stored a little past the frame's width (other font metrics): the frame keeps
        // its width, as the PDF page does, and the text breaks as that width allows; a wider
        // frame would move a right-aligned or centred text past its designed edge.
        {
            auto digits = element(ElementType::text, 0, 0, 300, 30);
            const QString longNumber = QStringLiteral("1234567890").repeated(5);
            digits->content = ElContent(Content{longNumber, std::nullopt});
            auto *digitStyle = digits->styleAs<ElTextStyle>();
            digitStyle->fontSize = 24;
            const QList<int> at150 = ElTextPainter::createParagraphLineList(150, longNumber, *digitStyle);
            double threshold = 150;
            while (ElTextPainter::createParagraphLineList(threshold, longNumber, *digitStyle) == at150)
                threshold += 0.25;
            const double fourDots = ElTextPainter::dotsToDisplay(4);
            digits->frame.width = threshold - 2 + fourDots;
            digitStyle->lineTextList = ElTextPainter::createParagraphLineList(threshold, longNumber, *digitStyle);
            const QList<int> stored = digitStyle->lineTextList;
            auto kept = ElWidget::create(digits, nullptr, false);
            QCOMPARE(digits->frame.width, threshold - 2 + fourDots);
            QVERIFY(ElTextPainter::createParagraphLineList(digits->frame.width - fourDots, longNumber, *digitStyle)
                    != stored);
        }
        // No stored breaks: only the sizing of the text, which keeps a wide enough width.
        style->lineTextList.clear();
        auto none = ElWidget::create(text, nullptr, false);
        QCOMPARE(text->frame.width, 300.0);
    }

    void positionReadOut()
    {
        QCOMPARE(ElSelectIndicatorView::formatMillimetres(-0.04), QStringLiteral("0.0"));
        QCOMPARE(ElSelectIndicatorView::formatMillimetres(-1), QStringLiteral("-1.0"));
        auto el = element(ElementType::shape, 100 - 0.32, 50 + 12, 10, 10); // mm1 = 8
        ElSelectIndicatorView view(el, 100, 50);
        QCOMPARE(view.xText(), QStringLiteral("0.0"));
        QCOMPARE(view.yText(), QStringLiteral("1.5"));
        view.setElement(nullptr, 100, 50);
        QCOMPARE(view.xText(), QStringLiteral("0.0"));
        QCOMPARE(view.yText(), QStringLiteral("0.0"));
    }

private:
    static void EditorFlags_selectionChangedOnPress(bool value);
};

#include "elements/EditorFlags.h"
void ElementViewTest::EditorFlags_selectionChangedOnPress(bool value) { EditorFlags::selectionChangedOnPress = value; }

QTEST_MAIN(ElementViewTest)
#include "tst_elementview.moc"
