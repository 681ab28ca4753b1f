/*
 * Tests the page that puts a background picture behind a label, from choosing and placing it to
 * the element stored in the template set. A test builds a set, opens a page over it, changes the
 * picture through the page's methods and then reads the set, which takes the result only when
 * saveElement() runs. Page frames are in screen units from the label's corner, stored elements in
 * print dots at 8 per millimetre. The tests share one window, a temporary home folder and two
 * generated pictures, so these are set up once and before the first page. The last two tests reach
 * the page through the thumbnail of the create page.
 */
#include "editor/CreateTemplatePage.h"
#include "editor/TemplateBackGroundPage.h"

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include "elements/EditorFlags.h"
#include "model/ElData.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "storage/SpUtils.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Dialogs.h"
#include "ui/Toast.h"

#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A toast on its way out is still a child of the window, so it is skipped by its state. Callers
// compare the whole list, which also catches a second, unexpected toast.
QStringList toastsShown(QWidget *window)
{
    QStringList texts;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            texts << box->message();
    return texts;
}

// Deletes the boxes at once instead of dismissing them, so none can linger into the next test.
// findChildren() returns a list of its own, so deleting while looping over it is fine.
void clearToasts(QWidget *window)
{
    for (ToastBox *box : window->findChildren<ToastBox *>())
        delete box;
}

TemplateSet makeSet(qint64 id, int widthMM, int heightMM)
{
    // Turns millimetres into dots: 50 x 30 mm becomes 400 x 240.
    TemplateSet set = TemplateSet::create(id, QStringLiteral("bg"), widthMM * 8, heightMM * 8, id, id);
    set.templates.push_back(Template::create(id, set.width, set.height, id, id));
    return set;
}

// A text element for checking that saving a background leaves its neighbours alone. Its 77 x 29
// dots are not whole millimetres (77 / 8 = 9.625), so a detour through rounded millimetres would
// change them.
TElement textElement(qint64 id, int x, int y)
{
    TElement e;
    e.id = id;
    e.type = int(ElementType::text);
    e.startX = x;
    e.startY = y;
    e.width = 77;
    e.height = 29;
    e.zOrder = 3;
    e.contents = {Content::fromText(QStringLiteral("kept"))};
    e.style = QStringLiteral("fontSize:30;versions:3.0;");
    return e;
}

// The style is optional; a missing one reads as an empty string, so a comparison fails plainly
// instead of throwing.
QString styleOf(const TElement &e) { return e.style.value_or(QString()); }

} // namespace

class TestBackgroundPage : public QObject {
    Q_OBJECT

    QTemporaryDir _home;
    // Holds the source pictures, apart from the home folder that receives the copies.
    QTemporaryDir _pictures;
    // Declared after the two folders and so destroyed before them: widgets are gone when the files
    // are removed.
    std::unique_ptr<QWidget> _window;
    QString _wide;   // 400 x 300
    QString _square; // 64 x 64
    // Raised before each use, so no two sets share an id, nor the picture folder that belongs to a
    // set.
    qint64 _nextId = 1700000000000;

    // A page over the set in a window of a fixed size, shown so that it measures itself.
    std::unique_ptr<TemplateBackGroundPage> openPage(TemplateSet &set)
    {
        // The caller owns the page although the window is its parent; deleting it takes it out of
        // the window. The page writes into the set passed in, so the set has to be declared before
        // the page and outlive it.
        auto page = std::make_unique<TemplateBackGroundPage>(set, _window.get());
        page->setGeometry(0, 0, 1100, 700);
        page->show();
        // Delivers the pending show and resize events, so that the label's fit is known when the
        // test starts.
        QCoreApplication::processEvents();
        return page;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // Test mode and HOME are set before the storage classes start, so that they take up the
        // temporary folder and not the user's own.
        qputenv("HOME", _home.path().toUtf8());
        QVERIFY(FileUtils::init().ok());
        QVERIFY(SpUtils::init(_home.filePath(QStringLiteral("prefs"))).ok());
        ScreenUtils::init(1.0);
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 900);
        _window->show();
        // Sends the toasts to this window, where toastsShown() looks for them.
        setToastContext(_window.get());
        _wide = _pictures.filePath(QStringLiteral("wide.png"));
        // The 4:3 shape gives the expected sizes below: 10 mm wide means 7.5 mm high.
        QImage wide(400, 300, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(_wide));
        _square = _pictures.filePath(QStringLiteral("square.png"));
        QImage square(64, 64, QImage::Format_RGB32);
        square.fill(Qt::red);
        QVERIFY(square.save(_square));
    }

    // Runs before each test and each data row, so a toast seen in a test was raised by that test.
    void init() { clearToasts(_window.get()); }

    void labelFitsItsArea_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QSize>("dots");
        QTest::addColumn<QRectF>("expected"); // margins, then the size
        // The label's ratio 400 / 240 is below the area's 600 / 300, so the height limits it: the
        // width is 300 * 400 / 240 = 500, and the spare 100 is split into margins of 50.
        QTest::newRow("50 x 30 mm in 600 x 300 fills the height") << QSizeF(600, 300) << QSize(400, 240)
                                                                   << QRectF(50, 0, 500, 300);
        // A ratio of 4 against 2: the width limits it, the height is 600 / 4 = 150 and the margins
        // are (300 - 150) / 2 = 75.
        QTest::newRow("a wide label fills the width") << QSizeF(600, 300) << QSize(800, 200) << QRectF(0, 75, 600, 150);
        QTest::newRow("equal ratios count as the height case") << QSizeF(400, 200) << QSize(400, 200)
                                                              << QRectF(0, 0, 400, 200);
        // A side of 0 gives zero for the margins as well, not a centred label of no size.
        QTest::newRow("no area gives no label image") << QSizeF(0, 300) << QSize(400, 240) << QRectF(0, 0, 0, 0);
    }
    void labelFitsItsArea()
    {
        QFETCH(QSizeF, area);
        QFETCH(QSize, dots);
        QFETCH(QRectF, expected);
        // A static function of four numbers, so it is tested without opening a page.
        const auto fit = TemplateBackGroundPage::fitLabel(area.width(), area.height(), dots.width(), dots.height());
        QCOMPARE(QRectF(fit.marginX, fit.marginY, fit.width, fit.height), expected);
    }

    void fitAndStretchWorkFromThePictureSize_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("expected");
        // The width is 100 * 400 / 300 = 133.3, centred in 200, which leaves 33.3 on the left.
        QTest::newRow("400 x 300 on 200 x 100 fits the height")
            << QSizeF(400, 300) << QRectF(100.0 / 3, 0, 400.0 / 3, 100);
        // A ratio of 4 against 2 gives 200 x 50, with 25 above and below.
        QTest::newRow("a flat picture fits the width") << QSizeF(400, 100) << QRectF(0, 25, 200, 50);
    }
    void fitAndStretchWorkFromThePictureSize()
    {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, expected);
        const QRectF r = TemplateBackGroundPage::fitFrame(image, QSizeF(200, 100));
        // Compared with a tolerance because the thirds in the first row have no exact binary
        // value.
        QVERIFY2(qAbs(r.x() - expected.x()) < 1e-9 && qAbs(r.y() - expected.y()) < 1e-9
                     && qAbs(r.width() - expected.width()) < 1e-9 && qAbs(r.height() - expected.height()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void aChosenPictureSitsTopLeftTenMillimetresWide()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        auto page = openPage(set);
        // A width above 0 shows that the page has measured itself; the frame checks below depend
        // on it.
        QVERIFY(page->labelFit().width > 0);
        // Asks whether the panel would show if the page did, so the answer does not depend on the
        // window being visible.
        QVERIFY(!page->sidePanel()->isVisibleTo(page.get()));
        QCOMPARE(page->pickButton()->text(), I18n::tr(QStringLiteral("templateAddBackground")));
        QVERIFY(page->choosePicture(_wide));
        const ElDataPtr &bg = page->backgroundElement();
        QVERIFY(bg);
        QCOMPARE(bg->frame.x, 0.0);
        QCOMPARE(bg->frame.y, 0.0);
        QVERIFY(qAbs(bg->frame.width - 10 * page->mm1()) < 1e-9);
        // The height follows the picture's proportions: 10 * 300 / 400 = 7.5 mm.
        QVERIFY(qAbs(bg->frame.height - 7.5 * page->mm1()) < 1e-9);
        QCOMPARE(bg->styleAs<ElImageStyle>()->effect, 3);
        // The copy lies in the set's folder and the content is its relative path.
        const QString content = bg->content.currentText();
        // A relative path is resolved by FileUtils::getFile(), so the stored content does not
        // depend on where the home folder lies.
        QVERIFY(!QFileInfo(content).isAbsolute());
        const Result<QString> file = FileUtils::getFile(content);
        QVERIFY(file && QFileInfo::exists(*file));
        QVERIFY(page->sidePanel()->isVisibleTo(page.get()));
        QVERIFY(page->deleteButton()->isVisibleTo(page.get()));
        QCOMPARE(page->pickButton()->text(), I18n::tr(QStringLiteral("templateChangeBackground")));

        // Stretch gives the label's size at its corner, with the proportions kept by the
        // handles as when scaling freely; fit works from the chosen size.
        const QSizeF label(page->labelFit().width, page->labelFit().height);
        QCOMPARE(page->scaleMode(), 0);
        page->setFill();
        QCOMPARE(QRectF(bg->frame.x, bg->frame.y, bg->frame.width, bg->frame.height), QRectF(QPointF(0, 0), label));
        page->setScaleMode(1);
        page->setFill();
        // Scale mode 1 gives the same stretched frame as mode 0: the mode does not enter into
        // setFill().
        QCOMPARE(QRectF(bg->frame.x, bg->frame.y, bg->frame.width, bg->frame.height), QRectF(QPointF(0, 0), label));
        page->setScaleMode(0);
        page->scaleFill();
        // The expected frame comes from imageSize() and not from the stretched frame, whose
        // proportions are by now the label's. The 4:3 picture on a 5:3 label is limited by the
        // height.
        QCOMPARE(QRectF(bg->frame.x, bg->frame.y, bg->frame.width, bg->frame.height),
                 TemplateBackGroundPage::fitFrame(page->imageSize(),
                                                  QSizeF(page->labelFit().width, page->labelFit().height)));
    }

    // A square picture on a 50 x 30 mm label: stretched, it is the label, uncut.
    void stretchGivesTheLabelsSize()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        auto page = openPage(set);
        QVERIFY(page->choosePicture(_square));
        QCOMPARE(page->scaleMode(), 0);
        page->setFill();
        // The square frame takes on the label's 5:3 shape, so width and height are scaled by
        // different factors.
        const ElFrame &f = page->backgroundElement()->frame;
        QCOMPARE(QRectF(f.x, f.y, f.width, f.height),
                 QRectF(0, 0, page->labelFit().width, page->labelFit().height));
    }

    void aDragMovesThePictureByThePointersDistance()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        auto page = openPage(set);
        QVERIFY(page->choosePicture(_square));
        QWidget *label = page->labelView();
        const ElFrame &f = page->backgroundElement()->frame;
        // Copied before the drag, because f refers to the live frame and may change with it.
        const QPointF start(f.x, f.y);
        // The label view starts at the label's corner, so frame coordinates serve directly as
        // widget coordinates.
        const QPoint from(int(f.x + f.width / 2), int(f.y + f.height / 2));
        QTest::mousePress(label, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 5; ++step) {
            const QPoint at = from + QPoint(8 * step, 6 * step);
            // Built by hand to look like part of a drag: no button changes with the event, while
            // the left one is reported as held.
            QMouseEvent move(QEvent::MouseMove, QPointF(at), label->mapToGlobal(QPointF(at)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(label, &move);
        }
        // The release comes at the last move's position, 5 * 8 = 40 and 5 * 6 = 30 from the press,
        // so it adds no distance of its own.
        QTest::mouseRelease(label, Qt::LeftButton, {}, from + QPoint(40, 30));
        const ElFrame &moved = page->backgroundElement()->frame;
        // Moving in five steps must give the sum and no more: a move that added the whole distance
        // from the press each time would end far beyond 40, 30.
        QCOMPARE(QPointF(moved.x, moved.y), start + QPointF(40, 30));
    }

    void theEditorShowsTheBackgroundWherePlacedAndOnTheLabelOnly()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        {
            // The page lives only in this block, so the canvas below is built from what was saved
            // in the set and nothing else.
            auto page = openPage(set);
            QVERIFY(page->choosePicture(_square));
            // Placed towards the right edge, a quarter down, hanging past the label.
            ElFrame &f = page->backgroundElement()->frame;
            // On the 50 x 30 mm label this is a 15 mm square from x = 42.5 to 57.5 mm, half of it
            // past the right edge, and from y = 7.5 to 22.5 mm.
            f.width = f.height = page->labelFit().height / 2;
            f.x = page->labelFit().width - f.width / 2;
            f.y = page->labelFit().height / 4;
            page->saveElement();
        }
        // Scale, scroll and stack are declared before the canvas that uses them, so they are
        // destroyed after it.
        ScaleController scale;
        TemplateScrollController scroll(scale);
        ActionStack stack;
        EditCanvas canvas(set, scale, scroll, &stack, nullptr, _window.get());
        canvas.setGeometry(0, 0, 900, 600);
        canvas.show();
        // The canvas may load its elements only once events run; a picture grabbed before that
        // could lack the background.
        QTRY_VERIFY(!canvas.elements().empty());
        QCoreApplication::processEvents();
        const QImage shot = canvas.grab().toImage();
        const ElSize label = canvas.labelSize();
        const QPointF o = canvas.origin();
        // Takes a point as fractions of the label and returns the colour drawn there: 0, 0 is the
        // label's top-left corner, and values above 1 lie past its edge.
        const auto at = [&](double fx, double fy) {
            return shot.pixelColor(canvas.canvasToWidget(o + QPointF(fx * label.width, fy * label.height)).toPoint());
        };
        // White has high green and blue, so blank label does not pass; red that is somewhat
        // lighter or darker still does.
        const auto reddish = [](const QColor &c) { return c.red() > 200 && c.green() < 200 && c.blue() < 200; };
        // Inside the label the red square shows where it was placed (its left half, from a
        // quarter down to three quarters down), and nowhere below that.
        QVERIFY(reddish(at(0.95, 0.3)));
        QVERIFY(reddish(at(0.95, 0.7)));
        QVERIFY(!reddish(at(0.95, 0.8)));
        QVERIFY(!reddish(at(0.95, 0.2)));
        // Past the label's right edge the label cuts it.
        QVERIFY(!reddish(at(1.05, 0.5)));
    }

    void badChoicesLeaveThePageAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing file") << QStringLiteral("missing.png") << QStringLiteral("selectFileWarning");
        QTest::newRow("not a picture") << QStringLiteral("notes.png") << QStringLiteral("picError");
    }
    void badChoicesLeaveThePageAsItWas()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        const QString path = _pictures.filePath(file);
        // Only this row gets a file. It has the suffix of a picture and text inside, so it passes
        // a check for existence and fails when it is read as an image.
        if (file == QLatin1String("notes.png")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("no picture here");
        }
        TemplateSet set = makeSet(++_nextId, 40, 40);
        auto page = openPage(set);
        // A good picture comes first, so that there is something a failed choice could damage.
        QVERIFY(page->choosePicture(_square));
        const QString before = page->backgroundElement()->content.currentText();
        QVERIFY(!page->choosePicture(path));
        // Exactly one message, the one for this failure; the earlier successful choice must not
        // have raised any.
        QCOMPARE(toastsShown(_window.get()), QStringList{I18n::tr(key)});
        QCOMPARE(page->backgroundElement()->content.currentText(), before);
    }

    void fourTurnsComeBackToTheStart()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        auto page = openPage(set);
        QVERIFY(page->choosePicture(_wide));
        // A copy, since the turns change the live frame that it is compared with afterwards.
        const ElFrame start = ElFrame::copyElFrame(page->backgroundElement()->frame);
        QList<int> rotations;
        for (int i = 0; i < 4; ++i) {
            page->rotateElement();
            rotations << page->backgroundRotation();
        }
        // The angle grows by 90 and wraps at 360, so the fourth turn reads 0 and not 360.
        QCOMPARE(rotations, (QList<int>{90, 180, 270, 0}));
        const ElFrame &f = page->backgroundElement()->frame;
        QVERIFY(qAbs(f.x - start.x) < 1e-9 && qAbs(f.y - start.y) < 1e-9);
        QVERIFY(qAbs(f.width - start.width) < 1e-9 && qAbs(f.height - start.height) < 1e-9);
        // After one turn the fit works from the turned size.
        page->rotateElement();
        // A quarter turn swaps the sides: 10 x 7.5 mm becomes 7.5 x 10 mm, and imageSize()
        // follows. A later fit therefore uses the upright shape.
        QCOMPARE(page->imageSize(), QSizeF(f.width, f.height));
        QVERIFY(f.height > f.width);
        // Brings back more than the angle: the frame is wide again and starts at the label's left
        // edge.
        page->restore();
        QCOMPARE(page->backgroundRotation(), 0);
        QCOMPARE(page->backgroundElement()->frame.x, 0.0);
        QVERIFY(page->backgroundElement()->frame.width > page->backgroundElement()->frame.height);
    }

    void savingWritesTheBackgroundFirst_data()
    {
        QTest::addColumn<bool>("withText");
        QTest::newRow("empty template stores the background alone") << false;
        QTest::newRow("a text gets the background before it") << true;
    }
    void savingWritesTheBackgroundFirst()
    {
        QFETCH(bool, withText);
        TemplateSet set = makeSet(++_nextId, 50, 30);
        const TElement text = textElement(11, 13, 21);
        if (withText)
            set.templates.front().elements.push_back(text);
        auto page = openPage(set);
        QVERIFY(page->choosePicture(_wide));
        page->saveElement();
        const std::vector<TElement> &stored = set.templates.front().elements;
        // One element is the background; the text, if there was one, is kept beside it.
        QCOMPARE(stored.size(), size_t(withText ? 2 : 1));
        // The background has to be first in the list, ahead of the elements that lie over it.
        const TElement &bg = stored.front();
        QCOMPARE(bg.type, int(ElementType::background));
        QCOMPARE(bg.startX, 0);
        QCOMPARE(bg.startY, 0);
        QCOMPARE(bg.width, 80); // 10 mm in print dots
        // 7.5 mm * 8 dots = 60.
        QCOMPARE(bg.height, 60);
        // An unturned picture stores no rotation entry; after a turn the style starts with one, as
        // the next test shows.
        QCOMPARE(styleOf(bg), QStringLiteral("effect:3;versions:3.0;"));
        if (withText) {
            // The other elements keep their stored values to the dot.
            QCOMPARE(stored[1].startX, text.startX);
            QCOMPARE(stored[1].startY, text.startY);
            QCOMPARE(stored[1].width, text.width);
            QCOMPARE(stored[1].height, text.height);
            QCOMPARE(styleOf(stored[1]), styleOf(text));
        }
    }

    // Opens the page three times over the same set, each in its own block, so a later page can
    // know the background only from what the one before saved.
    void aStoredBackgroundIsEditedThenReplacedOrRemoved()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        set.templates.front().elements.push_back(textElement(11, 13, 21));
        {
            auto page = openPage(set);
            QVERIFY(page->choosePicture(_wide));
            page->rotateElement();
            page->saveElement();
        }
        QCOMPARE(styleOf(set.templates.front().elements.front()), QStringLiteral("rotation:90;effect:3;versions:3.0;"));
        {
            // Read back turned, unlocked; a new picture drops the turn.
            auto page = openPage(set);
            QVERIFY(page->backgroundElement());
            QCOMPARE(page->backgroundRotation(), 90);
            QVERIFY(!page->backgroundElement()->state.isLock);
            QVERIFY(page->choosePicture(_square));
            page->saveElement();
        }
        // Still two: the new picture took the place of the old background instead of being added
        // to it.
        QCOMPARE(set.templates.front().elements.size(), size_t(2));
        QVERIFY(!styleOf(set.templates.front().elements.front()).contains(QLatin1String("rotation")));
        {
            auto page = openPage(set);
            // Only empties the page; the set loses its background when saveElement() runs next.
            page->del();
            QVERIFY(!page->sidePanel()->isVisibleTo(page.get()));
            page->saveElement();
        }
        QCOMPARE(set.templates.front().elements.size(), size_t(1));
        // Checked by id, to be sure that the text is what is left and not the background.
        QCOMPARE(set.templates.front().elements.front().id, 11);
    }

    void scalingOptionsChangeOnlyTheHandles()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        auto page = openPage(set);
        QVERIFY(page->choosePicture(_wide));
        page->setScaleMode(1);
        QCOMPARE(page->scaleMode(), 1);
        // The mode lives in the style object of the open page, where the handles can read it.
        QVERIFY(!page->backgroundElement()->styleAs<ElImageStyle>()->isUniformScale());
        page->saveElement();
        // It is not written out with the style, so the stored element is the same for either mode.
        QVERIFY(!styleOf(set.templates.front().elements.front()).contains(QLatin1String("scale")));
    }

    void theCreatePageThumbnailLeadsToTheBackgroundPage()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        // Takes the set by pointer and changes it in place, so the test reads the results from its
        // own set.
        CreateTemplatePage create(&set, _window.get());
        create.setGeometry(0, 0, 1000, 700);
        create.show();
        QVERIFY(!create.backgroundPath());
        // The set is made 50 mm wide and one step adds 1 mm. The new width has to reach the set
        // first, because the background page takes its label size from there.
        create.widthPicker()->add(); // 51 mm, written before the background page opens
        QTest::mouseClick(create.backgroundThumb(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(set.width, 51 * 8);
        QVERIFY(EditorFlags::backgroundPageOpen);
        // The page is opened by the click, so it is looked up among the window's children. This
        // finds the right one because the pages of earlier tests were destroyed with those tests.
        auto *page = _window->findChild<TemplateBackGroundPage *>();
        QVERIFY(page);
        QVERIFY(page->choosePicture(_square));
        page->rotateElement();
        page->saveElement();
        // Saving also ends the page. The flag falls some time later, so it is waited for, and so
        // is the path that the create page takes over.
        QTRY_VERIFY(!EditorFlags::backgroundPageOpen);
        QTRY_VERIFY(create.backgroundPath().has_value());
        // The thumbnail shows the picture stored in the set, not the file that was chosen.
        QCOMPARE(*create.backgroundPath(), set.templates.front().elements.front().contents.front().content.value());
        QCOMPARE(create.backgroundRotation(), 90);
    }

    void aDismissedBackgroundPageWritesNothing()
    {
        TemplateSet set = makeSet(++_nextId, 50, 30);
        CreateTemplatePage create(&set, _window.get());
        create.show();
        QTest::mouseClick(create.backgroundThumb(), Qt::LeftButton);
        QCoreApplication::processEvents();
        auto *page = _window->findChild<TemplateBackGroundPage *>();
        QVERIFY(page);
        QVERIFY(page->choosePicture(_square));
        // Closes the page without saveElement(), the only call in these tests after which the set
        // holds a background.
        QVERIFY(closeDialogOf(page));
        QTRY_VERIFY(!EditorFlags::backgroundPageOpen);
        // A picture was chosen, yet the template stays empty and the create page has no path to
        // show.
        QVERIFY(set.templates.front().elements.empty());
        QVERIFY(!create.backgroundPath());
    }
};

// Provides main() with a QApplication; the moc output is included because the test class is
// defined in this source file.
QTEST_MAIN(TestBackgroundPage)
#include "tst_backgroundpage.moc"
