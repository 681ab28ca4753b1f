// The line, shape and picture panels: what each control changes on the element and its
// frame, what it refuses, and that one press is one undo entry that gives back the style
// and the frame.
#include "PanelFixture.h"

using namespace PanelTest;

namespace {
// Also the id of the template set saved below, and the number the logo test looks for in the path
// of the copied picture.
constexpr qint64 kSetId = 1765800002301;
} // namespace

// Each test sets up one element, opens its panel and compares style and frame before and after.
// Changes go through the setters or through clicks on the real controls. A value written straight
// into the style needs a rebuild() before the panel's controls can be checked against it.
class TestShapePanels : public QObject, PanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    // Runs before each data row as well, so every row begins with an empty undo stack.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- line panel ----

    void lengthMovesTheSecondEnd_data()
    {
        // Points and lengths are in millimetres; the test converts them to canvas units.
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");
        QTest::addColumn<double>("length");
        QTest::addColumn<QPointF>("expected");
        // The first end stays and the second moves along the line: 10 + 35 gives X 45, and Y does
        // not change.
        QTest::newRow("level") << QPointF(10, 5) << QPointF(40, 5) << 35.0 << QPointF(45, 5);
        QTest::newRow("upright") << QPointF(10, 5) << QPointF(10, 25) << 30.0 << QPointF(10, 35);
        // The ends are 6 across and 8 up, so the line is 10 long. At 20 both distances double to
        // 12 and 16, which puts the end at (22, 4). The next row is the same line going down.
        QTest::newRow("rising to the right") << QPointF(10, 20) << QPointF(16, 12) << 20.0 << QPointF(22, 4);
        QTest::newRow("falling to the right") << QPointF(10, 20) << QPointF(16, 28) << 20.0 << QPointF(22, 36);
    }
    void lengthMovesTheSecondEnd()
    {
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QFETCH(double, length);
        QFETCH(QPointF, expected);
        ElDataPtr el = line(p1, p2);
        auto *panel = panelFor<LineAttributeMenu>(el);
        // Style and frame are kept from before the change, because checkUndoRedo compares against
        // both.
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        panel->setLengthMm(length);
        auto *s = el->styleAs<ElLineStyle>();
        const double mm = ScreenUtils::mm1OrDefault();
        // The canvas origin is at 10, so a stored coordinate is 10 plus the millimetres times the
        // scale. The first end must not move at all.
        QCOMPARE(QPointF(s->x1, s->y1), QPointF(10 + p1.x() * mm, 10 + p1.y() * mm));
        // The second end is calculated from the line's direction, so it is allowed a tiny rounding
        // difference.
        QVERIFY(std::abs(s->x2 - (10 + expected.x() * mm)) < 1e-6);
        QVERIFY(std::abs(s->y2 - (10 + expected.y() * mm)) < 1e-6);
        QCOMPARE(panel->lengthField()->value(), length);
        // The frame has to follow the ends; it must match the one the drag view works out for the
        // same line.
        QCOMPARE(box(*el), LineSegmentDragView::frameOfEnds(*s));
        QCOMPARE(_stack.size(), 1);
        checkUndoRedo(el, before, start);
        // The shown length is the rounded one: entering it again records nothing.
        panel->setLengthMm(length);
        QCOMPARE(_stack.size(), 1);
    }

    void endPointsKeepTheirOrder_data()
    {
        QTest::addColumn<QPointF>("p1");
        QTest::addColumn<QPointF>("p2");
        // 0 is X1, 1 is Y1 and 2 is X2, the numbering setCoordinateMm() takes.
        QTest::addColumn<int>("coordinate");
        QTest::addColumn<double>("value");
        // The key of the expected toast; an empty one means the value is accepted.
        QTest::addColumn<QString>("refusal");
        QTest::newRow("X1 past X2") << QPointF(10, 5) << QPointF(40, 5) << 0 << 41.0 << "toastXDottedSetError";
        QTest::newRow("X2 before X1") << QPointF(10, 5) << QPointF(40, 5) << 2 << 9.0 << "toastXDottedSetError";
        // X2 moves onto X1 at 10. That is allowed because Y1 at 5 is still above Y2 at 9, so the
        // line becomes upright and keeps a length.
        QTest::newRow("equal X with Y1 above becomes upright") << QPointF(10, 5) << QPointF(40, 9) << 2 << 10.0
                                                                << QString();
        QTest::newRow("upright: Y1 below Y2") << QPointF(10, 5) << QPointF(10, 25) << 1 << 26.0
                                              << "toastYDottedSetError";
        // Equal Y values on an upright line would put both ends on one point, so equality is
        // refused as well.
        QTest::newRow("upright: Y1 on Y2") << QPointF(10, 5) << QPointF(10, 25) << 1 << 25.0 << "toastYDottedSetError";
        // As long as the X values differ, Y1 may pass Y2: 80 against 9 is accepted.
        QTest::newRow("slanted: any Y") << QPointF(10, 5) << QPointF(40, 9) << 1 << 80.0 << QString();
    }
    void endPointsKeepTheirOrder()
    {
        QFETCH(QPointF, p1);
        QFETCH(QPointF, p2);
        QFETCH(int, coordinate);
        QFETCH(double, value);
        QFETCH(QString, refusal);
        ElDataPtr el = line(p1, p2);
        auto *panel = panelFor<LineAttributeMenu>(el);
        const QString before = el->style->toStyle();
        panel->setCoordinateMm(coordinate, value);
        if (refusal.isEmpty()) {
            QCOMPARE(panel->coordinateField(coordinate)->value(), value);
            QCOMPARE(_stack.size(), 1);
        } else {
            // Comparing the whole serialized style shows that no other coordinate was adjusted
            // either.
            QCOMPARE(el->style->toStyle(), before);
            QCOMPARE(_stack.size(), 0);
            QVERIFY(toasts(_window.get()).contains(I18n::tr(refusal)));
            // The field shows the stored value again.
            QVERIFY(panel->coordinateField(coordinate)->value() != value);
        }
    }

    void widthFramesTheStrokeAndTypeRecordsOnlyAChange()
    {
        ElDataPtr el = line(QPointF(10, 10), QPointF(30, 25));
        auto *panel = panelFor<LineAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const QRectF start = box(*el);
        panel->setLineWidth(10);
        auto *s = el->styleAs<ElLineStyle>();
        // The division needs ends with different X, which this line has: it runs 20 mm across and
        // 15 mm down.
        const double theta = std::atan((s->y2 - s->y1) / (s->x2 - s->x1));
        // A slanted stroke sticks out beyond its ends, and the frame has to contain it. With sides
        // of 20 and 15 the sine is 0.6 and the cosine 0.8, so a width of 10 adds 6 to the frame's
        // width and 8 to its height.
        QVERIFY(std::abs(el->frame.width - (s->x2 - s->x1 + std::abs(std::sin(theta)) * 10)) < 1e-9);
        QVERIFY(std::abs(el->frame.height - (s->y2 - s->y1 + std::abs(std::cos(theta)) * 10)) < 1e-9);
        checkUndoRedo(el, before, start);
        // Type 0 is the one the line already has, so the count stays at 1.
        panel->setLineType(0);
        QCOMPARE(_stack.size(), 1);
        panel->lineTypeDropDown()->choose(3);
        QCOMPARE(s->lineType, 3);
        QCOMPARE(_stack.size(), 2);
        _stack.undoAction();
        QCOMPARE(s->lineType, 0);
    }

    // A width typed below the picker's minimum is applied neither while typing nor when
    // the field is left: the line keeps its width and the field shows it again.
    void widthBelowItsMinimumChangesNothing()
    {
        ElDataPtr el = line(QPointF(10, 10), QPointF(30, 25));
        auto *panel = panelFor<LineAttributeMenu>(el);
        const QString before = el->style->toStyle();
        const QString shown = panel->widthPicker()->controller()->text();
        // Keyboard focus needs an active window, and the check for the minimum depends on focus
        // entering and leaving the field.
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        QLineEdit *field = panel->widthPicker()->controller();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        // The selected text is replaced, so the field holds just "0". The style is compared before
        // the focus moves, to cover the typing on its own.
        QTest::keyClicks(field, QStringLiteral("0"));
        QCOMPARE(el->style->toStyle(), before);
        // Moving to the length field ends the edit and triggers the second half of the check.
        panel->lengthField()->controller()->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(el->style->toStyle(), before);
        QCOMPARE(_stack.size(), 0);
        QCOMPARE(field->text(), shown);
        // The field says its range.
        const DesktopNumberPicker *width = panel->widthPicker();
        // The limits come from the picker itself, so the test still holds if its range changes.
        QVERIFY(toasts(_window.get()).contains(I18n::tr(
            QStringLiteral("toastNumberRange"), {QString::number(width->minValue()), QString::number(width->maxValue())})));
    }

    // The line and shape panels tell the editor page's bars first, then the undo buttons.
    void lineAndShapeTellTheBarsBeforeTheUndoButtons()
    {
        QStringList order;
        // One listener on the base event sees both kinds in the order they arrive; two separate
        // listeners would not show that as directly. Other edit events are ignored.
        auto bus = EventBusExt::getDefault().listen<EditEvent>(_window.get(), [&](const EditEvent &e) {
            if (dynamic_cast<const ChangeTemplateTopMenuEvent *>(&e))
                order << QStringLiteral("top");
            else if (dynamic_cast<const ChangeUndoWidgetMenuEvent *>(&e))
                order << QStringLiteral("undo");
        });
        auto *linePanel = panelFor<LineAttributeMenu>(line(QPointF(10, 10), QPointF(30, 25)));
        linePanel->setLineWidth(10);
        // Delivers events that are still queued before the order is compared.
        QCoreApplication::processEvents();
        QCOMPARE(order, (QStringList{QStringLiteral("top"), QStringLiteral("undo")}));
        // Without this the shape panel's events would be added to those of the line panel.
        order.clear();
        auto *shapePanel = panelFor<ShapeAttributeMenu>(ElDataFactory::shape(0, 0));
        shapePanel->setLineWidth(12);
        QCoreApplication::processEvents();
        QCOMPARE(order, (QStringList{QStringLiteral("top"), QStringLiteral("undo")}));
        // The listener writes to the local list, so it must end before the list does.
        bus.cancel();
    }

    // ---- shape panel ----

    void kindsSetTheirProportions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QSizeF>("expected");
        // A square would make the ellipse look like a circle, so it is widened to one and a half
        // times its height: 160 becomes 240. A frame that is already oblong, as in the next row,
        // is left alone.
        QTest::newRow("square to ellipse widens") << 2 << QSizeF(160, 160) << QSizeF(240, 160);
        QTest::newRow("oblong to ellipse keeps") << 2 << QSizeF(240, 160) << QSizeF(240, 160);
        // The height is the side that counts: 240 by 160 becomes 160 by 160.
        QTest::newRow("circle takes the height") << 3 << QSizeF(240, 160) << QSizeF(160, 160);
        // An equilateral triangle of height 160 has sides of 160 / cos 30°, about 184.8, so the
        // width grows and the height stays.
        QTest::newRow("triangle") << 4 << QSizeF(100, 160) << QSizeF(160 / std::cos(std::numbers::pi / 6), 160);
        QTest::newRow("rounded keeps") << 1 << QSizeF(240, 160) << QSizeF(240, 160);
    }
    void kindsSetTheirProportions()
    {
        QFETCH(int, kind);
        QFETCH(QSizeF, size);
        QFETCH(QSizeF, expected);
        ElDataPtr el = ElDataFactory::shape(20, 30);
        el->frame.width = size.width();
        el->frame.height = size.height();
        auto *panel = panelFor<ShapeAttributeMenu>(el);
        // The button's index is the kind it stores, so the row's number serves for both.
        QTest::mouseClick(panel->kindRow()->buttons()->button(kind), Qt::LeftButton);
        QCOMPARE(el->styleAs<ElShapeStyle>()->shape, kind);
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), expected);
        // The new size grows from the top left corner, which must not move.
        QCOMPARE(QPointF(el->frame.x, el->frame.y), QPointF(20, 30));
        // Kind and size change together and are undone together.
        QCOMPARE(_stack.size(), 1);
    }

    void outlineWidthKeepsRoomForItself()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        el->frame.width = el->frame.height = 24; // 3 mm
        auto *panel = panelFor<ShapeAttributeMenu>(el);
        panel->setLineWidth(20);
        // The frame has to hold the stroke on both sides, at least twice its width: 2 * 20 = 40,
        // so 24 is raised to 40.
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), QSizeF(40, 40));
        // Written straight into the element, so neither this nor the width below adds an undo
        // entry.
        el->styleAs<ElShapeStyle>()->shape = 3;
        el->frame.width = 60;
        panel->setLineWidth(30);
        // The frame was 60 by 40 and the stroke needs 2 * 30 = 60, so the height is raised to 60
        // and the circle is round.
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), QSizeF(60, 60));
        // A width of 0 is not taken: the two entries are those for 20 and 30.
        panel->setLineWidth(0);
        QCOMPARE(_stack.size(), 2);
    }

    void fillAndPolygonShowTheirControls()
    {
        ElDataPtr el = ElDataFactory::shape(0, 0);
        auto *panel = panelFor<ShapeAttributeMenu>(el);
        QVERIFY(panel->outlineBox()->isVisibleTo(panel));
        panel->fillSwitch()->click();
        QVERIFY(el->styleAs<ElShapeStyle>()->isFill);
        // A filled shape has no outline to set, so the outline controls disappear with the switch.
        QVERIFY(!panel->outlineBox()->isVisibleTo(panel));
        panel->setLineType(0);
        // The one entry is the fill switch's; setting the line type added none.
        QCOMPARE(_stack.size(), 1);
        // Kind 5 is not among the five the row offers, 0 to 4, so the choice of kind is hidden.
        // The fill is turned off as well, to show that the outline controls depend on the fill and
        // not on the kind.
        el->styleAs<ElShapeStyle>()->shape = 5;
        el->styleAs<ElShapeStyle>()->isFill = false;
        panel->rebuild();
        QVERIFY(!panel->kindBox()->isVisibleTo(panel));
        QVERIFY(panel->outlineBox()->isVisibleTo(panel));
        el->styleAs<ElShapeStyle>()->shape = 9;
        panel->rebuild();
        // For a kind it does not know, the row falls back to its first button.
        QCOMPARE(panel->kindRow()->index(), 0);
    }

    // What the two panels set is what a saved and reloaded template holds.
    void lineAndShapeStylesRoundTrip()
    {
        ElDataPtr l = line(QPointF(10, 10), QPointF(30, 25));
        auto *linePanel = panelFor<LineAttributeMenu>(l);
        linePanel->setLineWidth(6);
        // Values other than the defaults, so a field lost on saving shows up as a difference after
        // reading.
        linePanel->lineTypeDropDown()->choose(4);
        ElDataPtr sh = ElDataFactory::shape(40, 40);
        auto *shapePanel = panelFor<ShapeAttributeMenu>(sh);
        shapePanel->setKind(1);
        shapePanel->lineTypeDropDown()->choose(2);
        shapePanel->setLineWidth(5);
        TemplateSet set = TemplateSet::create(kSetId, QStringLiteral("t"), 400, 240, 1, 1);
        // The point (10, 10) is the same canvas origin that the elements' positions are counted
        // from.
        QVERIFY(TemplateUtils::saveElWidgets2TemplateSet(set, {l, sh}, QPointF(10, 10)));
        QCOMPARE(set.templates.front().elements.size(), std::size_t(2));
        for (std::size_t i = 0; i < 2; ++i) {
            const ElDataPtr original = i == 0 ? l : sh;
            const Result<ElDataPtr> read = ElData::fromElement(set.templates.front().elements[i], 1.0, true);
            QVERIFY(read);
            // The shape's style is read as a line style too, for the type and width that both
            // have.
            const auto *a = original->styleAs<ElLineStyle>();
            const auto *b = (*read)->styleAs<ElLineStyle>();
            QCOMPARE(b->lineType, a->lineType);
            QCOMPARE(b->lineWidth, a->lineWidth);
            if (i == 1) {
                QCOMPARE((*read)->styleAs<ElShapeStyle>()->shape, 1);
            } else {
                // The distance between the ends is compared, not their positions, so the result
                // does not depend on where the origin lies after reading.
                QVERIFY(std::abs(b->x2 - b->x1 - (a->x2 - a->x1)) < 1e-6);
                QVERIFY(std::abs(b->y2 - b->y1 - (a->y2 - a->y1)) < 1e-6);
            }
        }
    }

    // ---- picture panels ----

    void restoringTheSizeFollowsThePicture()
    {
        const QString file = _dir.filePath(QStringLiteral("wide.png"));
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        QVERIFY(picture.save(file));
        ElDataPtr el = ElDataFactory::image(30, 40, QString());
        el->content.setContent(Content::fromText(file));
        const double mm = ScreenUtils::mm1OrDefault();
        // 30 by 15 mm already has the picture's proportions of 2 to 1, so what the button changes
        // is the size alone.
        el->frame.width = 30 * mm;
        el->frame.height = 15 * mm;
        auto *panel = panelFor<ImageAttributeMenu>(el);
        QTest::mouseClick(panel->initializeButton(), Qt::LeftButton);
        // The longer side becomes 10 mm and the other follows the picture: 400 by 200 pixels gives
        // 10 by 5 mm. The position stays.
        QCOMPARE(QRectF(el->frame.x, el->frame.y, el->frame.width, el->frame.height),
                 QRectF(30, 40, 10 * mm, 5 * mm));
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(el->frame.width, 30 * mm);
        // A missing picture makes a 10 mm square.
        panel->initializeImage(_dir.filePath(QStringLiteral("gone.png")));
        QCOMPARE(QSizeF(el->frame.width, el->frame.height), QSizeF(10 * mm, 10 * mm));
    }

    // A tap on the box already ticked changes nothing and records nothing.
    void scalingRecordsOnlyAChange()
    {
        ElDataPtr el = ElDataFactory::image(0, 0, QString());
        auto *panel = panelFor<ImageAttributeMenu>(el);
        QVERIFY(panel->scalingBox(0)->selected());
        QTest::mouseClick(panel->scalingBox(1), Qt::LeftButton);
        QCOMPARE(el->styleAs<ElImageStyle>()->scale, 1);
        QVERIFY(panel->scalingBox(1)->selected());
        QTest::mouseClick(panel->scalingBox(1), Qt::LeftButton);
        // Two clicks on the same box, one entry: the second found the box already ticked.
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        QCOMPARE(el->styleAs<ElImageStyle>()->scale, 0);
    }

    void aNewPictureTakesItsProportions()
    {
        const QString file = _dir.filePath(QStringLiteral("image1765800000000.png"));
        QImage picture(300, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkGray);
        QVERIFY(picture.save(file));
        ElDataPtr el = ElDataFactory::image(0, 0, QString());
        const double mm = ScreenUtils::mm1OrDefault();
        el->frame.width = el->frame.height = 20 * mm;
        auto *panel = panelFor<ImageAttributeMenu>(el);
        panel->takeNewPicture(file);
        QCOMPARE(el->content.currentText(), file);
        // The width is kept and the height follows the picture: 300 by 100 pixels is 3 to 1, so 20
        // mm wide becomes about 6.67 mm high.
        QVERIFY(std::abs(el->frame.height - 20 * mm / 3) < 1e-9);
        QCOMPARE(_stack.size(), 1);
        _stack.undoAction();
        // Picture and size were recorded as one entry, so a single undo empties the content again.
        QCOMPARE(el->content.currentText(), QString());
    }

    void logoWithoutAMaterialSourceSaysSo()
    {
        ElDataPtr el = ElDataFactory::logo(0, 0, QString());
        auto *panel = panelFor<LogoAttributeMenu>(el);
        // An empty function means that there is no materials browser. It is shared by the whole
        // program, so the test clears it rather than rely on what ran before.
        CanvasServices::showMaterialBrowser = {};
        QTest::mouseClick(panel->changeButton(), Qt::LeftButton);
        QVERIFY(toasts(_window.get()).contains(I18n::tr(QStringLiteral("warnUnavailableFeature"))));
        QCOMPARE(_stack.size(), 0);
    }

    // The logo's new picture comes from the materials browser and is copied into the set's
    // folder; a browser closed without a choice, or a material whose file is gone, changes
    // nothing and says nothing.
    void logoTakesAMaterial_data()
    {
        QTest::addColumn<int>("choice"); // 0 none, 1 a material, 2 a vanished file
        QTest::newRow("material") << 1;
        QTest::newRow("closed") << 0;
        QTest::newRow("file gone") << 2;
    }
    void logoTakesAMaterial()
    {
        QFETCH(int, choice);
        QStandardPaths::setTestModeEnabled(true);
        // The home folder and the standard paths are redirected before FileUtils::init() runs, so
        // that the copy made below stays out of the user's own folders. Both settings last until
        // the process ends.
        qputenv("HOME", _dir.path().toUtf8());
        QVERIFY(FileUtils::init().ok());
        const QString material = _dir.filePath(QStringLiteral("material.png"));
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkBlue);
        QVERIFY(picture.save(material));
        ElDataPtr el = ElDataFactory::logo(0, 0, QString());
        auto *panel = panelFor<LogoAttributeMenu>(el);
        QWidget *openedOver = nullptr;
        // This browser answers at once, inside the click: it places the material, places a path
        // with no file behind it, or returns without calling place, which is how closing it looks
        // to the panel.
        CanvasServices::showMaterialBrowser = [&](QWidget *context, CanvasServices::PlaceMaterial place) {
            openedOver = context;
            if (choice == 1)
                place(material);
            else if (choice == 2)
                place(_dir.filePath(QStringLiteral("gone.png")));
        };
        QTest::mouseClick(panel->changeButton(), Qt::LeftButton);
        // The function refers to local variables, so it is removed before anything can return from
        // the test.
        CanvasServices::showMaterialBrowser = {};
        QCOMPARE(openedOver, panel);
        // Holds for all three choices, so it is checked before they part.
        QVERIFY(toasts(_window.get()).isEmpty());
        if (choice != 1) {
            QCOMPARE(el->content.currentText(), QString());
            QCOMPARE(_stack.size(), 0);
            return;
        }
        const QString copy = el->content.currentText();
        // The element must point to the copy, not to the material, or it would depend on a file
        // outside the set.
        QVERIFY(!copy.isEmpty() && copy != material);
        const auto file = FileUtils::getFile(copy);
        // The stored text is resolved to a real file first; the set's id in its folder shows that
        // the copy belongs to this set.
        QVERIFY(file && QFileInfo(*file).absolutePath().contains(QString::number(kSetId)));
        QCOMPARE(QImage(*file).size(), QSize(200, 100));
        QCOMPARE(_stack.size(), 1);
    }
};

QTEST_MAIN(TestShapePanels)
#include "tst_shapepanels.moc"
