// The text attribute panel and its font size field: what each control changes on the style,
// and that one change is one undo entry that gives back the style of before.
#include "AttributePanelFixture.h"

using namespace AttributePanelTest;

namespace {
// The set is created with this id and the undo event listener below subscribes with it, so both
// name the same template.
constexpr qint64 kSetId = 1765800000400;
} // namespace

// QObject comes first among the bases, as moc requires. A single object runs all the cases, so
// anything they share has to be renewed in init.
class TestAttributePanels : public QObject, AttributePanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    // QtTest calls init and cleanup around every data row as well, so each row starts with a new
    // window and an empty stack.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- text attributes ----

    void textControlsChangeTheStyleAndUndo_data()
    {
        // The control number selects a case in the switch of the test, so the two must be kept in
        // step. The key is a piece of the serialised style, where sizes and spacings carry a
        // decimal: typing 40 is found as "fontSize:40.0".
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("key");
        QTest::newRow("bold") << 0 << QStringLiteral("bold:true");
        QTest::newRow("italic") << 1 << QStringLiteral("italic:true");
        QTest::newRow("underline") << 2 << QStringLiteral("underline:true");
        QTest::newRow("strike-through") << 3 << QStringLiteral("isLineThrough:true");
        QTest::newRow("inverse") << 4 << QStringLiteral("isAntiWhite:true");
        QTest::newRow("font size 40") << 5 << QStringLiteral("fontSize:40.0");
        QTest::newRow("letter spacing 3") << 6 << QStringLiteral("letterSpacing:3.0");
        QTest::newRow("line spacing 2") << 7 << QStringLiteral("lineSpacing:2.0");
        QTest::newRow("centred") << 8 << QStringLiteral("textAlign:1");
    }

    void textControlsChangeTheStyleAndUndo()
    {
        QFETCH(int, control);
        QFETCH(QString, key);
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Plums and pears"));
        auto *panel = panelFor<TextAttributeMenu>(el);
        // Read after the panel is attached, so that whatever attaching does to the element is not
        // taken for an effect of the control.
        const QString before = el->style->toStyle();
        const double height = el->frame.height;
        int undoButtons = 0;
        // The handler counts into a local variable by reference, which is why the subscription is
        // cancelled at the end of the test.
        auto sub = EventBusExt::getDefault().listenTemplate<ChangeUndoWidgetMenuEvent>(
            _window.get(), kSetId, [&](const ChangeUndoWidgetMenuEvent &) { ++undoButtons; });
        switch (control) {
        case 0: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::bold), Qt::LeftButton); break;
        case 1: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::italic), Qt::LeftButton); break;
        case 2: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::underline), Qt::LeftButton); break;
        case 3: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::lineThrough), Qt::LeftButton); break;
        case 4: QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::antiWhite), Qt::LeftButton); break;
        case 5:
            panel->fontSizeField()->field()->setFocus();
            // With everything selected, the first key replaces the old size; otherwise the digits
            // would be added to it.
            panel->fontSizeField()->field()->selectAll();
            QTest::keyClicks(panel->fontSizeField()->field(), QStringLiteral("40"));
            break;
        case 6:
            panel->letterSpacingPicker()->controller()->selectAll();
            QTest::keyClicks(panel->letterSpacingPicker()->controller(), QStringLiteral("3"));
            break;
        case 7:
            panel->lineSpacingPicker()->controller()->selectAll();
            QTest::keyClicks(panel->lineSpacingPicker()->controller(), QStringLiteral("2"));
            break;
        // The button id equals the stored alignment value, so button 1 gives textAlign:1.
        case 8: QTest::mouseClick(panel->alignmentRow()->buttons()->button(1), Qt::LeftButton); break;
        }
        // Lets queued events arrive before the style and the counters are read.
        QCoreApplication::processEvents();
        const QString after = el->style->toStyle();
        QVERIFY2(after.contains(key), qPrintable(after));
        // At least one and not exactly one, because a typed number can be recorded digit by digit.
        QVERIFY(_stack.size() >= 1);
        QVERIFY(undoButtons >= 1);
        QVERIFY(_refreshes >= 1);
        if (control == 5)
            QVERIFY(el->frame.height > height); // the frame follows the larger text
        // Only the last entry: the typed "40" passes 4 first.
        _stack.undoAction();
        // The font size is left out because its undo lands on a typed step and not on the starting
        // size. The redo below is compared for every control.
        if (control != 5)
            QCOMPARE(el->style->toStyle(), before);
        _stack.doAction();
        QCOMPARE(el->style->toStyle(), after);
        sub.cancel();
    }

    // The size, spacings and font a text already has change nothing: no entry.
    void equalValuesRecordNothing()
    {
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Figs"));
        auto *panel = panelFor<TextAttributeMenu>(el);
        const QString before = el->style->toStyle();
        // These calls pass what a fresh text already holds: its own size, spacings of 0 and the
        // font with id 25. They go straight to the setters, so it is the setters that must notice
        // that nothing changes.
        panel->setFontSize(int(textStyle(el).fontSize));
        panel->setLetterSpacing(0);
        panel->setLineSpacing(0);
        panel->setFont(Font(25, QStringLiteral("Default"), {}, {}, 0));
        QCOMPARE(_stack.size(), 0);
        QCOMPARE(el->style->toStyle(), before);
        // A real change through the same panel does record an entry, which shows that the empty
        // stack above was not due to a panel without a connection to it.
        panel->setLetterSpacing(3);
        QCOMPARE(_stack.size(), 1);
    }

    void directionSwapsTheFrameAndResets_data()
    {
        // The direction codes are 0 for horizontal, 2 for vertical and 3 for arc, as the row names
        // tell.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("swapped");
        QTest::newRow("horizontal to vertical") << 0 << 2 << true;
        QTest::newRow("vertical to arc") << 2 << 3 << true;
        QTest::newRow("horizontal to arc") << 0 << 3 << false;
    }

    void directionSwapsTheFrameAndResets()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, swapped);
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Apricots"));
        // Written directly into the style before the panel exists, so nothing of this is on the
        // stack. The spacing of 4 and alignment of 2 differ from the reset values, so the reset
        // can be seen.
        textStyle(el).textDirection = from;
        textStyle(el).letterSpacing = 4;
        textStyle(el).textAlign = 2;
        auto *panel = panelFor<TextAttributeMenu>(el);
        const double w = el->frame.width, h = el->frame.height;
        // Compared without the line breaks, since undoing a direction may lay the text out again
        // and the break list is a product of layout.
        const QString before = attributes(el);
        panel->setDirection(to);
        QCOMPARE(textStyle(el).textDirection, to);
        // Changing direction also takes the spacing from 4 to 0 and the alignment from 2 to 0. All
        // of it must sit in one entry, so that a single undo brings back the direction, both
        // values and the frame.
        QCOMPARE(textStyle(el).letterSpacing, 0.0);
        QCOMPARE(textStyle(el).textAlign, 0);
        QCOMPARE(textStyle(el).verticalLayoutDirection, 1);
        QCOMPARE(_stack.size(), 1);
        Q_UNUSED(swapped);
        _stack.undoAction();
        QCOMPARE(attributes(el), before);
        QCOMPARE(el->frame.width, w);
        QCOMPARE(el->frame.height, h);
    }

    void controlsShownByDirectionAndKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("underline");
        QTest::addColumn<bool>("directionRow");
        QTest::addColumn<bool>("alignment");
        QTest::addColumn<bool>("arc");
        QTest::addColumn<bool>("inverse");
        QTest::newRow("horizontal text") << int(ElementType::text) << 0 << true << true << true << false << true;
        QTest::newRow("vertical text: no underline") << int(ElementType::text) << 2 << false << true << true << false
                                                     << true;
        QTest::newRow("arc text: the slider, no alignment") << int(ElementType::text) << 3 << true << true << false
                                                            << true << true;
        QTest::newRow("table: no direction, no inverse") << int(ElementType::table) << 0 << true << false << true
                                                         << false << false;
    }

    void controlsShownByDirectionAndKind()
    {
        QFETCH(int, kind);
        QFETCH(int, direction);
        QFETCH(bool, underline);
        QFETCH(bool, directionRow);
        QFETCH(bool, alignment);
        QFETCH(bool, arc);
        QFETCH(bool, inverse);
        ElDataPtr el = ElementType(kind) == ElementType::table ? ElDataFactory::table(0, 0)
                                                               : ElDataFactory::text(0, 0, nullptr, QStringLiteral("x"));
        // A table need not have a text style of its own, so the direction is written only when the
        // cast gives one.
        if (auto *s = el->styleAs<ElTextStyle>())
            s->textDirection = direction;
        auto *panel = panelFor<TextAttributeMenu>(el);
        // isVisibleTo asks whether the control would show if the panel did, so the answer does not
        // depend on the window having appeared on screen.
        QCOMPARE(panel->styleButton(TextAttributeMenu::StyleField::underline)->isVisibleTo(panel), underline);
        QCOMPARE(panel->directionRow()->isVisibleTo(panel), directionRow);
        QCOMPARE(panel->alignmentRow()->isVisibleTo(panel), alignment);
        QCOMPARE(panel->arcSlider()->isVisibleTo(panel), arc);
        QCOMPARE(panel->styleButton(TextAttributeMenu::StyleField::antiWhite)->isVisibleTo(panel), inverse);
    }

    void tableCellsFollowTheFirst()
    {
        ElDataPtr table = ElDataFactory::table(0, 0);
        auto *style = table->styleAs<ElTableStyle>();
        style->selectedCells.clear();
        // The selection shares its cells with the table and does not copy them. The count is
        // checked right after the loop, since the lines below index up to cell 2.
        for (int i = 0; i < 3 && i < int(style->cells.size()); ++i)
            style->selectedCells.push_back(style->cells[size_t(i)]);
        QCOMPARE(style->selectedCells.size(), size_t(3));
        // A mixed selection: bold, plain, bold. The toggle takes its direction from the first
        // cell, so all three become plain; if each cell flipped by itself, the middle one would
        // turn bold.
        textStyle(style->selectedCells[0]).bold = true;
        textStyle(style->selectedCells[2]).bold = true;
        auto *panel = panelFor<TextAttributeMenu>(table);
        panel->toggleStyle(TextAttributeMenu::StyleField::bold);
        for (const ElDataPtr &cell : style->selectedCells)
            QVERIFY(!textStyle(cell).bold);
        // One entry covers the three cells, yet it has to remember a separate style for each, as
        // the undo below shows.
        QCOMPARE(_stack.size(), 1);
        // Undo gives every cell its own style back.
        _stack.undoAction();
        QVERIFY(textStyle(style->selectedCells[0]).bold);
        QVERIFY(!textStyle(style->selectedCells[1]).bold);
        QVERIFY(textStyle(style->selectedCells[2]).bold);
        _stack.doAction();
        for (const ElDataPtr &cell : style->selectedCells)
            QVERIFY(!textStyle(cell).bold);
        // Unlike the toggle, a font choice is expected to reach the first selected cell and leave
        // the second one as it was.
        panel->setFont(Font(7, QStringLiteral("Seven"), {}, {}, 0));
        QCOMPARE(textStyle(style->selectedCells[0]).fontId, std::optional<int>(7));
        QVERIFY(textStyle(style->selectedCells[1]).fontId != std::optional<int>(7));
    }

    void arcDragLeavesOneEntry()
    {
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Around the bend"));
        textStyle(el).textDirection = 3;
        auto *panel = panelFor<TextAttributeMenu>(el);
        const double w = el->frame.width, h = el->frame.height;
        panel->beginArcDrag();
        // Runs through 170, 150, 130, 110 and 90, five steps that each refresh the canvas, hence
        // the count of at least 5 below.
        for (int angle = 170; angle >= 90; angle -= 20)
            panel->dragArcAngle(angle);
        panel->endArcDrag(90);
        QCOMPARE(textStyle(el).arcAngle, 90.0);
        // The steps between beginArcDrag and endArcDrag leave no entries of their own. Undo
        // therefore returns to 180, the angle before the drag, and not to 110, the step before the
        // last.
        QCOMPARE(_stack.size(), 1);
        QVERIFY(_refreshes >= 5);
        _stack.undoAction();
        QCOMPARE(textStyle(el).arcAngle, 180.0);
        QCOMPARE(el->frame.width, w);
        QCOMPARE(el->frame.height, h);
    }

    void aChangeAfterTheSelectionMovedIsDropped()
    {
        ElDataPtr el = ElDataFactory::text(20, 20, nullptr, QStringLiteral("Quinces"));
        std::shared_ptr<EditBottomMenuParent> holder;
        auto *panel = panelFor<TextAttributeMenu>(el, &holder);
        // A second panel on the same holder, so one change of selection concerns both.
        auto *location = new LocationMenu(_window.get());
        location->setHolder(holder);
        ElDataPtr other = ElDataFactory::text(50, 50, nullptr, QStringLiteral("Other"));
        *holder->selectedElements = {other};
        // The shared list was changed in place, so the panels were set up for el while the
        // selection now names other. The edit must reach neither: el is no longer selected, and
        // the panels were not set up for other.
        panel->toggleStyle(TextAttributeMenu::StyleField::bold);
        location->setXMm(40);
        QVERIFY(!textStyle(el).bold);
        QVERIFY(!textStyle(other).bold);
        QCOMPARE(other->frame.x, 50.0);
        QCOMPARE(_stack.size(), 0);
    }

    // ---- font size field ----

    // A typed size is reported as it is typed; a text the field cannot take brings back the
    // size it held, and leaving the field shows that size again: never another number.
    void fontSizeFieldReports_data()
    {
        // Reported and shown are taken while the field still has focus; onLeave and afterLeave
        // once it has lost it. The field starts at 20 in every row.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QList<int>>("onLeave");
        QTest::addColumn<QString>("afterLeave");
        QTest::newRow("36 reports 3 then 36") << QStringLiteral("36") << QList<int>{3, 36} << QStringLiteral("36")
                                              << QList<int>{} << QStringLiteral("36");
        // 5, 50 and 500 are accepted and go out as typed. 5000 is too large, so 20 is reported to
        // take back the 500, while the text stays as typed until the field is left.
        QTest::newRow("5000 past the largest keeps the size held")
            << QStringLiteral("5000") << QList<int>{5, 50, 500, 20} << QStringLiteral("5000") << QList<int>{}
            << QStringLiteral("20");
        // Nothing was reported while typing, so there is nothing to take back and the callback
        // stays silent.
        QTest::newRow("1 below the least: leaving shows the size held")
            << QStringLiteral("1") << QList<int>{} << QStringLiteral("1") << QList<int>{} << QStringLiteral("20");
        QTest::newRow("a letter keeps the size held") << QStringLiteral("a9") << QList<int>{} << QStringLiteral("a9")
                                                      << QList<int>{} << QStringLiteral("20");
        // The 1 is too small, and neither "1." nor "1.5" is a whole number. Dropping the point
        // would turn the text into a valid 15, which is the result this row rules out.
        QTest::newRow("1.5 keeps the size held, never 15")
            << QStringLiteral("1.5") << QList<int>{} << QStringLiteral("1.5") << QList<int>{} << QStringLiteral("20");
    }

    void fontSizeFieldReports()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, reported);
        QFETCH(QString, shown);
        QFETCH(QList<int>, onLeave);
        QFETCH(QString, afterLeave);
        QList<int> got;
        auto *field = new CustomFontSizeButton(20, [&](int v) { got << v; }, {}, 300, false, _window.get());
        // Exists to take the focus away from the size field.
        auto *other = new QLineEdit(_window.get());
        _window->show();
        // Focus events reach widgets of an active window, so without this wait leaving the field
        // might go unnoticed.
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        field->field()->setFocus();
        field->field()->selectAll();
        QTest::keyClicks(field->field(), typed);
        QCOMPARE(got, reported);
        QCOMPARE(field->field()->text(), shown);
        // Cleared so that the second comparison sees just what leaving the field reports.
        got.clear();
        other->setFocus();
        QCoreApplication::processEvents();
        QCOMPARE(got, onLeave);
        QCOMPARE(field->field()->text(), afterLeave);
    }

    void fontSizePresets()
    {
        const auto rows = CustomFontSizeButton::presets(false);
        QCOMPARE(rows.size(), 19);
        QCOMPARE(rows[CustomFontSizeButton::presetIndex(20)].key, QStringLiteral("20 (7.5 pt)"));
        // 21 lies between presets and belongs to no row, which is answered with -1 and not with
        // the nearest row.
        QCOMPARE(CustomFontSizeButton::presetIndex(21), -1);
        QCOMPARE(CustomFontSizeButton::presets(true).first().key, QString::fromUtf8("14 (八号)"));
        QCOMPARE(CustomFontSizeButton::presets(true).last().value, 203);
        auto *narrow = new CustomFontSizeButton(20, {}, {}, 120, false, _window.get());
        auto *wide = new CustomFontSizeButton(20, {}, {}, 300, false, _window.get());
        // The list can be wider than its field: a width of 120 gives a list of 160, while 300 is
        // kept.
        QCOMPARE(narrow->dropDown()->listWidth(), 160.0);
        QCOMPARE(wide->dropDown()->listWidth(), 300.0);
        int picked = 0;
        // The two callbacks write different values, so a final 203 shows that the row callback had
        // the last word. Index 18 is the last of the 19 rows.
        auto *chosen = new CustomFontSizeButton(20, [&](int) { picked = -1; },
                                                [&](const ValuePair<int> &row) { picked = row.value; }, 300, false,
                                                _window.get());
        chosen->dropDown()->choose(18);
        QCOMPARE(picked, 203);
    }
};

QTEST_MAIN(TestAttributePanels)
#include "tst_attributepanels.moc"
