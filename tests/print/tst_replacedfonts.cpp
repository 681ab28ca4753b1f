// A template whose font is gone opens with the default font in its place: once the alert
// has told so, the canvas shows the text in the face the picture print draws it in.
#include "PrintFixture.h"
#include "TestPaths.h"

#include "print/PrintRender.h"

#include "appservices/TemplateFontUtils.h"
#include "canvas/EditCanvas.h"
#include "editor/TemplatePage.h"
#include "elements/FontRegistry.h"
#include "model/ElTextStyle.h"
#include "model/ScreenUtils.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace PrintFixture;

namespace {

const QString kTyped = QStringLiteral("Gone 42 HgQ wide");

// Each call builds a fresh set holding one text element, so replacing the font in one copy leaves
// the others in the gone font. The test needs both kinds.
TemplateSet setInGoneFont()
{
    TElement e = text(1, 8, 8, 384, 90, kTyped, 40);
    ElTextStyle style;
    style.parseStyle(e.style);
    // With the id cleared, the family name below is all that the style says about its font.
    style.fontId = std::nullopt;
    style.fontFamily = QStringLiteral("Gone Sans"); // a user font deleted since
    e.style = style.toStyle();
    return set(400, 240, {e});
}

} // namespace

class TstReplacedFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        FontRegistry::initFontManager();
        // Has to be in place before the page is built. The check changes the elements it is given,
        // and the test then looks for the changed family and the alert.
        TemplatePage::setUnsupportedFontCheck([](const std::vector<ElDataPtr> &elements) {
            return TemplateUtils::findElDataUnsupportedFontAndReplace2Default(elements);
        });
    }

    // Compares three drawings of one text: the canvas, a print with the font replaced and a print
    // without. The last gives the scale against which the first two are judged.
    void canvasShowsTheReplacementAsItPrints()
    {
        ScreenUtils::init(1.0);
        QWidget window;
        window.resize(1500, 900);
        auto *page = new TemplatePage(setInGoneFont(), &window);
        page->resize(window.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ElDataPtr element;
        // The canvas and its elements may come only after the window is shown, hence the wait. The
        // pointer is tested before it is used.
        QTRY_VERIFY(page->canvas() && !page->canvas()->elements().empty());
        for (const ElDataPtr &el : page->canvas()->elements())
            if (el->type == ElementType::text)
                element = el;
        QVERIFY(element);

        // The alert tells of the replacement.
        QTRY_COMPARE(DialogLayer::openDialogs(&window).size(), 1);
        QStringList said;
        for (QLabel *label : DialogLayer::openDialogs(&window).front()->findChildren<QLabel *>())
            said << label->text();
        QVERIFY(said.contains(QStringLiteral("fontM.msgUnsupportedFontTip1")));
        QCOMPARE(element->styleAs<ElTextStyle>()->getFontFamily(), QStringLiteral("Font#25"));
        DialogLayer::openDialogs(&window).front()->close();
        QTRY_VERIFY(DialogLayer::openDialogs(&window).isEmpty());
        // Lets pending events run after the alert has closed, before the canvas is measured and
        // grabbed.
        QTest::qWait(100);

        EditCanvas *canvas = page->canvas();
        const QRectF frame(element->frame.x, element->frame.y, element->frame.width, element->frame.height);
        // Both corners are mapped to widget pixels, and the rectangle is rounded outwards, so that
        // ink at the edges is not cut off.
        const QRect onWidget = QRectF(canvas->canvasToWidget(frame.topLeft()), canvas->canvasToWidget(frame.bottomRight()))
                                   .toAlignedRect();
        const QImage shown = canvas->grab().toImage().copy(onWidget);

        // The picture print of the set once its font was replaced, as printing replaces it.
        TemplateSet printed = setInGoneFont();
        // Changes the set in place, so it must run before the drawing below.
        QVERIFY(TemplateUtils::findElementUnsupportedFontAndReplace2Default(printed));
        QImage picture;
        {
            ScreenUtils::Scope units;
            ScreenUtils::init1MM(8.0, 1, 8);
            picture = PrintRender::getBitmapFromTemplate(printed.templates.front(), 0, PrintRender::pictureRatio(8));
        }
        // The same text in the face that stood in for the gone one, for a measure of how far
        // two faces lie apart.
        TemplateSet unreplaced = setInGoneFont();
        QImage oldFace;
        {
            ScreenUtils::Scope units;
            ScreenUtils::init1MM(8.0, 1, 8);
            oldFace = PrintRender::getBitmapFromTemplate(unreplaced.templates.front(), 0, PrintRender::pictureRatio(8));
        }
        // Saved before the comparisons, so the pictures are there to look at even when one of them
        // fails.
        const QString out = qEnvironmentVariable("VELLOMAR_TEST_SHOTS");
        if (!out.isEmpty() && QDir().mkpath(out)) {
            shown.save(QDir(out).filePath(QStringLiteral("replaced-font-canvas.png")));
            picture.save(QDir(out).filePath(QStringLiteral("replaced-font-picture.png")));
        }
        const QImage a = normalisedInk(shown), b = normalisedInk(picture), c = normalisedInk(oldFace);
        QVERIFY(!a.isNull() && !b.isNull() && !c.isNull());
        const QRect shownInk = inkBox(shown), printedInk = inkBox(picture);
        // Canvas and print differ in scale, so proportions are compared, not sizes: 300 by 30 and
        // 600 by 60 both give 10. For a printed aspect of 10, the canvas's must lie between 9.6
        // and 10.4.
        const double shownAspect = double(shownInk.width()) / shownInk.height();
        const double printedAspect = double(printedInk.width()) / printedInk.height();
        const double apart = inkDifference(b, c);
        QVERIFY2(apart > 0.3, qPrintable(QString::number(apart))); // the faces do differ
        QVERIFY2(std::abs(shownAspect / printedAspect - 1) < 0.04,
                 qPrintable(QStringLiteral("%1 vs %2").arg(shownAspect).arg(printedAspect)));
        // The limit follows the measured distance between the faces: if they lie 0.4 apart, canvas
        // and print may differ by less than 0.2. The check above keeps that limit from shrinking
        // to nothing.
        const double difference = inkDifference(a, b);
        QVERIFY2(difference < apart / 2, qPrintable(QStringLiteral("%1 (faces %2)").arg(difference).arg(apart)));
    }
};

QTEST_MAIN(TstReplacedFonts)
#include "tst_replacedfonts.moc"
