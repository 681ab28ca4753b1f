// Values typed and styles set in the attribute panels of an open page: each is one step of
// the page's history, and Ctrl+Z and Ctrl+Y, pressed while the field still has the focus,
// give back the whole page exactly as it was before and after it. The panels follow the
// canvas's selection as it changes.
#include "editor/TemplatePage.h"

#include "PageInput.h"
#include "RectangleSets.h"

#include "canvas/EditCanvas.h"
#include "elements/EditorFlags.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/EditMenuPage.h"
#include "panels/LineAttributeMenu.h"
#include "panels/LocationMenu.h"
#include "panels/PanelIconButton.h"
#include "panels/TableAttributeMenu.h"
#include "panels/TextAttributeMenu.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/EditorShortcuts.h"
#include "ui/MToggleButtons.h"
#include "ui/SingleItemSelector.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

constexpr qint64 kSetId = 1765900000300;
constexpr qint64 kFirst = kSetId + 1;

} // namespace

class TestTypedUndo : public QObject, PageInput {
    Q_OBJECT

    // The whole page as it would be stored, and every frame at full precision besides. The
    // composed text of a part is left out: it is worked out again whenever it is shown.
    QByteArray page() const
    {
        TemplateSet copy = _page->templateSet();
        (void)TemplateUtils::saveElWidgets2TemplateSet(copy, canvas()->elements(), canvas()->origin());
        QByteArray out = dumpJson(copy.templates.front().toJson());
        static const QRegularExpression composed(QStringLiteral("\"changeContent\":\"[^\"]*\","));
        out = QString::fromUtf8(out).remove(composed).toUtf8();
        for (const ElDataPtr &el : canvas()->elements())
            out += QStringLiteral("\n%1 %2 %3 %4 %5 %6")
                       .arg(el->id)
                       .arg(el->frame.x, 0, 'g', 17)
                       .arg(el->frame.y, 0, 'g', 17)
                       .arg(el->frame.width, 0, 'g', 17)
                       .arg(el->frame.height, 0, 'g', 17)
                       .arg(el->style->toStyle())
                       .toUtf8();
        return out;
    }

    template <typename Panel>
    Panel *shownPanel(const QString &name) const
    {
        return qobject_cast<Panel *>(_page->menuPage()->panel(name));
    }

    // Arms the kind and places it on the label, where it is selected.
    void place(ElementType kind)
    {
        EventBusExt::getDefault().fire(AddElementEvent(kind, kSetId));
        QTRY_VERIFY(canvas()->armedType().has_value());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(QPointF(150, 100)));
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        QCOMPARE(_page->selectedElements().front()->type, kind);
    }

    // The field a value of the selected element is typed into: "x", "y", "w", "h" of the
    // location panel; a line's "x1" to "y2", "length" and "width"; a text's "font size" and
    // "letter spacing"; a table's "col", "row" and "line"; null when its panel is not shown.
    QLineEdit *typedField(const QString &field) const
    {
        const QStringList location{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("w"), QStringLiteral("h")};
        const QStringList ends{QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"), QStringLiteral("y2")};
        const ElementType kind = _page->selectedElements().front()->type;
        if (location.contains(field)) {
            auto *panel = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
            DesktopDoubleNumberPicker *fields[] = {panel ? panel->xField() : nullptr, panel ? panel->yField() : nullptr,
                                                   panel ? panel->widthField() : nullptr,
                                                   panel ? panel->heightField() : nullptr};
            DesktopDoubleNumberPicker *picker = fields[location.indexOf(field)];
            return picker ? picker->controller() : nullptr;
        }
        if (kind == ElementType::line) {
            auto *panel = shownPanel<LineAttributeMenu>(QStringLiteral("LineAttributeMenu"));
            if (!panel)
                return nullptr;
            return ends.contains(field)            ? panel->coordinateField(int(ends.indexOf(field)))->controller()
                 : field == QLatin1String("length") ? panel->lengthField()->controller()
                                                    : panel->widthPicker()->controller();
        }
        if (kind == ElementType::table) {
            auto *panel = shownPanel<TableAttributeMenu>(QStringLiteral("TableAttributeMenu"));
            if (!panel)
                return nullptr;
            return (field == QLatin1String("col")   ? panel->columnWidthField()
                    : field == QLatin1String("row") ? panel->rowHeightField()
                                                    : panel->lineWidthField())
                ->controller();
        }
        auto *panel = shownPanel<TextAttributeMenu>(QStringLiteral("TextAttributeMenu"));
        if (!panel)
            return nullptr;
        return field == QLatin1String("font size") ? panel->fontSizeField()->field()
                                                    : panel->letterSpacingPicker()->controller();
    }

    // Focus in the field, its text selected, the keys typed as a user types them.
    void type(NumberPickerBase *field, const QString &keys) { type(field->controller(), keys); }
    void type(QLineEdit *edit, const QString &keys)
    {
        edit->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        for (const QChar c : keys) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(edit, Qt::Key_Backspace);
            else
                QTest::keyClick(edit, c.toLatin1());
        }
        settle();
    }
    void pressOnFocus(Qt::Key key)
    {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        QTest::keyClick(focus, key, Qt::ControlModifier);
        settle();
    }

    // Types into the field with the focus kept there, undoes and redoes it from the keyboard
    // and compares the page with what it was before and after.
    void typeUndoRedo(NumberPickerBase *field, const QString &keys) { typeUndoRedo(field->controller(), keys); }
    void typeUndoRedo(QLineEdit *field, const QString &keys)
    {
        const QByteArray before = page();
        const int entries = _page->actionStack()->size();
        type(field, keys);
        QVERIFY(field->hasFocus());
        pressOnFocus(Qt::Key_Z);
        // The typed value was taken when Ctrl+Z came: it is the one step undone.
        QCOMPARE(_page->actionStack()->size(), entries + 1);
        const QByteArray undone = page();
        QCOMPARE(undone, before);
        pressOnFocus(Qt::Key_Y);
        const QByteArray redone = page();
        QVERIFY(redone != before);
        pressOnFocus(Qt::Key_Z);
        QCOMPARE(page(), before);
        pressOnFocus(Qt::Key_Y);
        QCOMPARE(page(), redone);
    }

private slots:
    void initTestCase()
    {
        ScreenUtils::init(1.0);
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
    }

    void init()
    {
        editorShortcutsEnabled = true;
        showPage(twoRectangles(kSetId));
        QTRY_VERIFY(element(kFirst));
    }

    void cleanup() { _window.reset(); }

    // However the rectangle came to be selected, a typed X, Y, width or height (also one
    // corrected while typing, or a whole number that only leaving the field takes) is one
    // entry, and undo gives back the exact page.
    void typedLocationIsOneStep_data()
    {
        QTest::addColumn<QString>("selectedBy");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        QTest::newRow("clicked, X") << "click" << "x" << "20.5";
        QTest::newRow("clicked, X corrected while typing") << "click" << "x" << "12.5<3";
        QTest::newRow("clicked, Y whole millimetres") << "click" << "y" << "20";
        QTest::newRow("dragged, X") << "drag" << "x" << "30.5";
        QTest::newRow("dragged, Y corrected") << "drag" << "y" << "7.5<2";
        QTest::newRow("placed, X") << "place" << "x" << "14.5";
        QTest::newRow("select all, Y") << "all" << "y" << "25.5";
        QTest::newRow("band, X") << "band" << "x" << "3.5";
        QTest::newRow("band, width") << "band" << "w" << "22.5";
        QTest::newRow("dragged, height corrected") << "drag" << "h" << "18.5<7";
        QTest::newRow("clicked, width whole millimetres") << "click" << "w" << "30";
    }
    void typedLocationIsOneStep()
    {
        QFETCH(QString, selectedBy);
        QFETCH(QString, field);
        QFETCH(QString, keys);
        const ElDataPtr first = element(kFirst);
        if (selectedBy == QLatin1String("click")) {
            QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(first));
        } else if (selectedBy == QLatin1String("drag")) {
            drag(centreOf(first), QPoint(30, 20));
            QCOMPARE(_page->actionStack()->size(), 1);
        } else if (selectedBy == QLatin1String("place")) {
            EventBusExt::getDefault().fire(AddElementEvent(ElementType::shape, kSetId));
            QTRY_VERIFY(canvas()->armedType().has_value());
            QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(QPointF(200, 40)));
        } else if (selectedBy == QLatin1String("all")) {
            // Ctrl+A with the second rectangle gone: one element, the location panel shows.
            EventBusExt::getDefault().fire(DeleteElementEvent(kSetId, QList<qint64>{kFirst + 1}));
            QTRY_VERIFY(!element(kFirst + 1));
            QTest::keyClick(_page, Qt::Key_A, Qt::ControlModifier);
        } else if (selectedBy == QLatin1String("band")) {
            drag(at(QPointF(20, 20)), at(QPointF(130, 110)) - at(QPointF(20, 20)));
        }
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        auto *location = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
        QVERIFY(location);
        DesktopDoubleNumberPicker *picker = field == QLatin1String("x")   ? location->xField()
                                          : field == QLatin1String("y")   ? location->yField()
                                          : field == QLatin1String("w")   ? location->widthField()
                                                                          : location->heightField();
        typeUndoRedo(picker, keys);
    }

    // A value typed and then taken back to the one shown, as the field is left: no entry, and
    // the page exactly as it was. Keys "~" stand for a slip of the shown value's last digit,
    // corrected: "5.0" is typed as "5.1", Backspace, "0".
    void typingBackToTheShownValueRecordsNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        const int shape = int(ElementType::shape), line = int(ElementType::line), text = int(ElementType::text),
                  table = int(ElementType::table);
        QTest::newRow("rectangle, X 5.5 back to 5") << shape << "x" << "5.5<<";
        QTest::newRow("rectangle, Y slip corrected") << shape << "y" << "~";
        QTest::newRow("rectangle, width slip corrected") << shape << "w" << "~";
        QTest::newRow("rectangle, height one digit more and back") << shape << "h" << "6.5<<";
        QTest::newRow("line, first X slip corrected") << line << "x1" << "~";
        QTest::newRow("line, width slip corrected") << line << "width" << "~";
        QTest::newRow("text, font size slip corrected") << text << "font size" << "~";
        QTest::newRow("text, letter spacing slip corrected") << text << "letter spacing" << "~";
        QTest::newRow("table, column width slip corrected") << table << "col" << "~";
    }
    void typingBackToTheShownValueRecordsNothing()
    {
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(QString, keys);
        if (kind == int(ElementType::shape)) {
            QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(element(kFirst)));
            settle();
            QTRY_COMPARE(_page->selectedElements().size(), 1);
        } else {
            place(ElementType(kind));
        }
        QLineEdit *edit = typedField(field);
        QVERIFY(edit);
        const QString shown = edit->text();
        if (keys == QLatin1String("~")) {
            const QChar last = shown.back();
            keys = shown.chopped(1) + (last == QLatin1Char('9') ? QLatin1Char('8') : QChar(last.unicode() + 1))
                 + QLatin1Char('<') + last;
        }
        const QByteArray before = page();
        const int entries = _page->actionStack()->size();
        type(edit, keys);
        QCOMPARE(edit->text().toDouble(), shown.toDouble());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(QPointF(-5, -5)));
        settle();
        QCOMPARE(_page->actionStack()->size(), entries);
        QCOMPARE(page(), before);
    }

    // Two values typed one after the other, each with its own focus, are two steps.
    void eachFocusIsItsOwnStep()
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(element(kFirst)));
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        auto *location = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
        QVERIFY(location);
        const QByteArray start = page();
        type(location->xField(), QStringLiteral("20.5"));
        type(location->yField(), QStringLiteral("10.5"));
        const QByteArray both = page();
        QCOMPARE(_page->actionStack()->size(), 2);
        pressOnFocus(Qt::Key_Z);
        QCOMPARE(location->yField()->value(), 5.0);
        QCOMPARE(location->xField()->value(), 20.5);
        pressOnFocus(Qt::Key_Z);
        QCOMPARE(page(), start);
        pressOnFocus(Qt::Key_Y);
        pressOnFocus(Qt::Key_Y);
        QCOMPARE(page(), both);
    }

    // A table's line width, column width and row height typed into the table panel.
    void typedTableSizesAreOneStep_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        QTest::newRow("column width, two digits") << "col" << "25";
        QTest::newRow("column width passing through 5") << "col" << "50";
        QTest::newRow("row height corrected") << "row" << "14<2";
        QTest::newRow("line width") << "line" << "12";
    }
    void typedTableSizesAreOneStep()
    {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        place(ElementType::table);
        QLineEdit *edit = typedField(field);
        QVERIFY(edit);
        typeUndoRedo(edit, keys);
    }

    // A line's end points, length and width, and a text's size and spacings, typed into
    // their panels.
    void typedLineAndTextValuesAreOneStep_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        const int line = int(ElementType::line), text = int(ElementType::text);
        QTest::newRow("line, first X corrected") << line << "x1" << "12.5<3";
        QTest::newRow("line, second Y corrected") << line << "y2" << "17.5<2";
        QTest::newRow("line, length passing through 2.5") << line << "length" << "2.5<<<12.5";
        QTest::newRow("line, width") << line << "width" << "12";
        QTest::newRow("text, font size") << text << "font size" << "36";
        QTest::newRow("text, font size corrected") << text << "font size" << "48<4";
        QTest::newRow("text, letter spacing") << text << "letter spacing" << "12";
    }
    void typedLineAndTextValuesAreOneStep()
    {
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(QString, keys);
        place(ElementType(kind));
        QLineEdit *edit = typedField(field);
        QVERIFY(edit);
        typeUndoRedo(edit, keys);
    }

    // A text style set on several selected cells of a table (pressed or typed) is one step
    // that undo takes back from every one of them and redo gives to every one again.
    void tableStyleIsOneStepForEveryCell_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("keys");
        QTest::newRow("bold") << "bold" << QString();
        QTest::newRow("italic") << "italic" << QString();
        QTest::newRow("alignment") << "align" << QString();
        QTest::newRow("font size typed") << "font size" << "36";
        QTest::newRow("letter spacing typed") << "letter spacing" << "12";
        QTest::newRow("line spacing typed") << "line spacing" << "4";
    }
    void tableStyleIsOneStepForEveryCell()
    {
        QFETCH(QString, control);
        QFETCH(QString, keys);
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::table, kSetId));
        QTRY_VERIFY(canvas()->armedType().has_value());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(QPointF(150, 100)));
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        const ElDataPtr table = _page->selectedElements().front();
        auto *tableStyle = table->styleAs<ElTableStyle>();
        QVERIFY(tableStyle && tableStyle->colCount >= 2 && tableStyle->rowCount >= 2);
        auto *tablePanel = shownPanel<TableAttributeMenu>(QStringLiteral("TableAttributeMenu"));
        QVERIFY(tablePanel);
        QTest::mouseClick(tablePanel->button(TableAttributeMenu::Button::selectionMode), Qt::LeftButton);
        settle();
        QVERIFY(tableStyle->isMultiSelect);
        // Three cells picked on the canvas, the first one already selected.
        const auto cellCentre = [&](int row, int col) {
            const ElFrame &f = table->frame;
            return canvas()
                ->canvasToWidget(QPointF(f.x + f.width * (col + 0.5) / tableStyle->colCount,
                                         f.y + f.height * (row + 0.5) / tableStyle->rowCount))
                .toPoint();
        };
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, cellCentre(0, 1));
        settle();
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, cellCentre(1, 1));
        settle();
        QTRY_COMPARE(tableStyle->selectedCells.size(), size_t(3));
        auto *panel = shownPanel<TextAttributeMenu>(QStringLiteral("TextAttributeMenu"));
        QVERIFY(panel);
        const QByteArray before = page();
        const int entries = _page->actionStack()->size();
        QWidget *focusAfter = canvas();
        if (control == QLatin1String("bold")) {
            QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::bold), Qt::LeftButton);
        } else if (control == QLatin1String("italic")) {
            QTest::mouseClick(panel->styleButton(TextAttributeMenu::StyleField::italic), Qt::LeftButton);
        } else if (control == QLatin1String("align")) {
            QTest::mouseClick(panel->alignmentRow()->buttons()->button(2), Qt::LeftButton);
        } else {
            QLineEdit *edit = control == QLatin1String("font size")        ? panel->fontSizeField()->field()
                            : control == QLatin1String("letter spacing") ? panel->letterSpacingPicker()->controller()
                                                                         : panel->lineSpacingPicker()->controller();
            type(edit, keys);
            focusAfter = edit;
        }
        settle();
        QCOMPARE(_page->actionStack()->size(), entries + 1);
        const QByteArray changed = page();
        QVERIFY(changed != before);
        // Every selected cell took the change.
        const std::unique_ptr<ElStyle> firstCell = tableStyle->selectedCells.front()->style->clone();
        for (const ElDataPtr &cell : tableStyle->selectedCells)
            QCOMPARE(cell->style->toStyle().remove(QRegularExpression(QStringLiteral("(row|col):[0-9.]+;"))),
                     firstCell->toStyle().remove(QRegularExpression(QStringLiteral("(row|col):[0-9.]+;"))));
        focusAfter->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(focusAfter->hasFocus());
        pressOnFocus(Qt::Key_Z);
        QCOMPARE(page(), before);
        pressOnFocus(Qt::Key_Y);
        QCOMPARE(page(), changed);
        pressOnFocus(Qt::Key_Z);
        QCOMPARE(page(), before);
    }

    // The canvas changes its selection list in place (other cells of a table, an element
    // added to or taken from a multi-selection): the panels follow at once.
    void inPlaceSelectionChangesReachThePanels()
    {
        EventBusExt::getDefault().fire(AddElementEvent(ElementType::table, kSetId));
        QTRY_VERIFY(canvas()->armedType().has_value());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(QPointF(150, 100)));
        settle();
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        const ElDataPtr table = _page->selectedElements().front();
        auto *tableStyle = table->styleAs<ElTableStyle>();
        tableStyle->cells[1]->styleAs<ElTextStyle>()->bold = true;
        const auto cellCentre = [&](int col) {
            const ElFrame &f = table->frame;
            return canvas()
                ->canvasToWidget(QPointF(f.x + f.width * (col + 0.5) / tableStyle->colCount,
                                         f.y + f.height * 0.5 / tableStyle->rowCount))
                .toPoint();
        };
        const auto boldShown = [this] {
            auto *panel = shownPanel<TextAttributeMenu>(QStringLiteral("TextAttributeMenu"));
            return panel && panel->styleButton(TextAttributeMenu::StyleField::bold)->isChecked();
        };
        QVERIFY(!boldShown());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, cellCentre(1));
        settle();
        QCOMPARE(tableStyle->selectedCells.front(), tableStyle->cells[1]);
        QVERIFY(boldShown());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, cellCentre(0));
        settle();
        QVERIFY(!boldShown());

        // With Ctrl held, a click adds a rectangle to the selection and a second one takes
        // it out again; the page's next check of the panels takes the canvas's flag.
        const ElDataPtr first = element(kFirst), second = element(kFirst + 1);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(first));
        settle();
        QTRY_VERIFY(shownPanel<LocationMenu>(QStringLiteral("LocationMenu")));
        // The keys go where the focus is, as the keyboard's do.
        const auto keyboard = [this] {
            QWidget *focus = QApplication::focusWidget();
            return focus ? focus : static_cast<QWidget *>(_page);
        };
        QTest::keyPress(keyboard(), Qt::Key_Control, Qt::ControlModifier);
        settle();
        for (const ElDataPtr &added : {second, table}) {
            QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, centreOf(added));
            settle();
        }
        QCOMPARE(_page->selectedElements().size(), 3);
        QVERIFY(!shownPanel<LocationMenu>(QStringLiteral("LocationMenu")));
        QVERIFY(!EditorFlags::menuRefreshPending);
        for (const ElDataPtr &taken : {table, second}) {
            QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, centreOf(taken));
            settle();
        }
        QTest::keyRelease(keyboard(), Qt::Key_Control, Qt::NoModifier);
        settle();
        QCOMPARE(_page->selectedElements().size(), 1);
        auto *location = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
        QVERIFY(location);
        QCOMPARE(location->xField()->value(), 5.0);
    }

    // A field the user puts the focus in right after the tab opens keeps it: the canvas's
    // late request for the keys leaves a focus inside the page alone.
    void aFieldFocusedAsTheTabOpensKeepsTheFocus()
    {
        _window.reset();
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 900);
        _page = new TemplatePage(twoRectangles(kSetId), _window.get());
        _page->resize(1400, 900);
        _window->show();
        _window->activateWindow();
        QTRY_VERIFY(element(kFirst));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(element(kFirst)));
        settle();
        QTRY_VERIFY(shownPanel<LocationMenu>(QStringLiteral("LocationMenu")));
        auto *location = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
        QLineEdit *x = location->xField()->controller();
        x->setFocus(Qt::MouseFocusReason);
        QTest::qWait(EditCanvas::kFocusDelayMs + 100);
        QVERIFY(x->hasFocus());
    }

    // The arrows of a field are a step each, apart from what was typed before.
    void arrowsAreStepsOfTheirOwn()
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(element(kFirst)));
        QTRY_COMPARE(_page->selectedElements().size(), 1);
        auto *location = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
        QVERIFY(location);
        type(location->xField(), QStringLiteral("20.5"));
        const QByteArray typed = page();
        QTest::mouseClick(location->xField()->upButton(), Qt::LeftButton);
        QTest::mouseClick(location->xField()->upButton(), Qt::LeftButton);
        settle();
        QCOMPARE(location->xField()->value(), 20.7);
        QCOMPARE(_page->actionStack()->size(), 3);
        pressOnFocus(Qt::Key_Z);
        pressOnFocus(Qt::Key_Z);
        QCOMPARE(page(), typed);
    }
};

QTEST_MAIN(TestTypedUndo)
#include "tst_typedundo.moc"
