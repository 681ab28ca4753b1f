// The kit's picture selectors in the text, code and shape panels: each choice at the kit's
// size, one undo entry a press, the pressed picture on the primary colour.
#include "PanelFixture.h"

using namespace PanelTest;

namespace {
constexpr qint64 kSetId = 1765800002301;
} // namespace

// One test covers six selectors. Each row names a choice, the test builds the element and panel
// for it and reduces them to a selector, its buttons and a function that reads the stored value.
// The checks after that are the same for all of them.
class TestPanelSelectors : public QObject, PanelFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(kSetId); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // ---- the kit's picture selectors in the panels ----

    // Each choice is the kit's selector at its size: a press changes the element once, and
    // the pressed button shows its selected picture on the primary colour.
    void choicesUseTheKitsSelectors_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("height");
        // The index of the button to press. The value stored for it is in "expected" and need not
        // be the same number.
        QTest::addColumn<int>("press");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QStringList>("pictures");
        // Turns the icons into picture names in button order, so that a row can be compared button
        // by button.
        const auto names = [](const QList<PanelIcon> &icons) {
            QStringList out;
            for (PanelIcon i : icons)
                out << PanelIcons::name(i);
            return out;
        };
        // Index and value differ here: button 1, vertical text, stores 2.
        QTest::newRow("text direction") << "direction" << 29 << 1 << 2
                                        << names({PanelIcon::directionLtr, PanelIcon::directionTtb, PanelIcon::directionArc});
        QTest::newRow("vertical text's column order") << "order" << 29 << 0 << 0
                                                      << names({PanelIcon::layoutLtr, PanelIcon::layoutRtl});
        QTest::newRow("vertical text's alignment") << "textAlign" << 29 << 2 << 2
                                                   << names({PanelIcon::alignTop, PanelIcon::alignMiddle, PanelIcon::alignBottom});
        // The buttons run below, none, above, but the stored values do not follow that order: the
        // last button stores 1, and text below, where the test starts, is 2.
        QTest::newRow("code's text position") << "position" << 40 << 2 << 1
                                              << names({PanelIcon::barTextBottom, PanelIcon::barTextNone, PanelIcon::barTextTop});
        QTest::newRow("code's text alignment") << "codeAlign" << 29 << 0 << 0
                                               << names({PanelIcon::alignLeft, PanelIcon::alignCenter, PanelIcon::alignRight});
        // For shapes the index is the stored kind, so button 3 stores 3.
        QTest::newRow("shape kind") << "shape" << 29 << 3 << 3
                                    << names({PanelIcon::shapeRect, PanelIcon::shapeRoundRect, PanelIcon::shapeEllipse,
                                              PanelIcon::shapeCircle, PanelIcon::shapeTriangle});
    }
    void choicesUseTheKitsSelectors()
    {
        QFETCH(QString, choice);
        QFETCH(int, height);
        QFETCH(int, press);
        QFETCH(int, expected);
        QFETCH(QStringList, pictures);
        ElDataPtr el;
        QWidget *selector = nullptr;
        MToggleButtons *buttons = nullptr;
        // Reads the style at each call, so it can be set up before the press and still return the
        // value after it.
        std::function<int()> value;
        if (choice == "direction" || choice == "order" || choice == "textAlign") {
            el = ElDataFactory::text(0, 0, nullptr, QStringLiteral("Ab"));
            auto *s = el->styleAs<ElTextStyle>();
            // The column order and this alignment belong to vertical text, so the direction has to
            // be 2 before the panel is built. Both values start at 1, which makes a press on
            // button 0 or button 2 a real change.
            if (choice != "direction") {
                s->textDirection = 2;
                s->textAlign = 1;
                s->verticalLayoutDirection = 1;
            }
            auto *panel = panelFor<TextAttributeMenu>(el);
            ImageSingleItemSelector *row = choice == "direction" ? panel->directionRow()
                                           : choice == "order"   ? panel->columnOrderRow()
                                                                 : panel->alignmentRow();
            selector = row;
            buttons = row->buttons();
            // The captured style pointer is only valid while el keeps the element alive; el is
            // declared outside the branch for that reason.
            value = [s, choice] {
                return choice == "direction" ? s->textDirection
                       : choice == "order"   ? s->verticalLayoutDirection
                                             : s->textAlign;
            };
        } else if (choice == "position" || choice == "codeAlign") {
            el = code(10, "12345", 2); // Code 128, text below
            auto *panel = panelFor<BarcodeAttributeMenu>(el);
            auto *s = el->styleAs<ElBarcodeStyle>();
            if (choice == "position") {
                selector = panel->positionRow();
                buttons = panel->positionRow()->buttons();
                value = [s] { return s->textPosition; };
            } else {
                // The alignment starts in the middle so that pressing button 0 changes it. The
                // style is written behind the panel's back, so the panel has to be rebuilt before
                // its row is used.
                s->textAlign = 1;
                panel->rebuild();
                selector = panel->alignmentRow();
                buttons = panel->alignmentRow()->buttons();
                value = [s] { return s->textAlign; };
            }
        } else {
            el = ElDataFactory::shape(0, 0);
            auto *panel = panelFor<ShapeAttributeMenu>(el);
            selector = panel->kindRow();
            buttons = panel->kindRow()->buttons();
            value = [el] { return el->styleAs<ElShapeStyle>()->shape; };
        }
        QVERIFY(selector->isVisibleTo(_window.get()));
        QCOMPARE(buttons->height(), height);
        QCOMPARE(buttons->borderRadius(), 5.0);
        QCOMPARE(buttons->count(), int(pictures.size()));
        // The name of the picture a button shows at the moment, read from the SelectorPicture
        // inside it.
        const auto shown = [buttons](int i) { return buttons->button(i)->findChild<SelectorPicture *>()->name(); };
        QTest::mouseClick(buttons->button(press), Qt::LeftButton);
        QCOMPARE(value(), expected);
        QCOMPARE(_stack.size(), 1);
        // Checks all the buttons, not just the pressed one, so a button that stays selected from
        // before is caught.
        for (int i = 0; i < buttons->count(); ++i) {
            QCOMPARE(buttons->isSelected(i), i == press);
            // The selected picture has the same name with a suffix before the extension: cutting
            // four characters from "a.png" and adding "_selected.png" gives "a_selected.png".
            QCOMPARE(shown(i), i == press ? pictures[i].chopped(4) + QStringLiteral("_selected.png") : pictures[i]);
        }
        const QImage drawn = buttons->grab().toImage();
        const QRect pressed = buttons->button(press)->geometry();
        // The sample lies 2 pixels inside the left edge at half height: clear of the rounded
        // corners, and beside the picture rather than on it.
        QCOMPARE(drawn.pixelColor(pressed.left() + 2, pressed.center().y()), ThemeModelColors::primary_blue_black);
        // The same press again changes nothing.
        QTest::mouseClick(buttons->button(press), Qt::LeftButton);
        QCOMPARE(_stack.size(), 1);
    }
};

QTEST_MAIN(TestPanelSelectors)
#include "tst_panelselectors.moc"
