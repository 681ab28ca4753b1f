// The editor page's multi-selection bar: which selections each control serves, what the
// controls show for several elements, and that a change to several elements is one
// undo entry.
#include "editor/MultiSelectionBar.h"

#include "canvas/ActionStack.h"
#include "canvas/AttributesAction.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/PanelParts.h"
#include "storage/Font.h"
#include "ui/Toast.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using V = MultiSelectionBar::Variant;
using C = MultiSelectionBar::CodeVariant;
using S = MultiSelectionBar::StyleField;

// Changes the element it is given and hands back the same pointer, so a factory call can be
// wrapped in place and used directly in a list.
ElDataPtr withContent(ElDataPtr el, const QString &text)
{
    el->content.setContent(Content::fromText(text));
    return el;
}

// Makes a linear barcode ready to select. Text position 0 stands for a code without text, which
// the tests on the font control rely on, and the rotation is in degrees.
ElDataPtr code(int codeType, const QString &content, int textPosition = 2, int rotation = 0)
{
    ElDataPtr el = withContent(ElDataFactory::barcode(20, 20), content);
    auto *s = el->styleAs<ElBarcodeStyle>();
    s->codeType = codeType;
    s->textPosition = textPosition;
    s->rotation = rotation;
    // Sizing comes last so that it works on the final content, type, text position and rotation,
    // not on what the factory set.
    ElWidget::setElBarCodeWidgetSize(*el);
    return el;
}

ElDataPtr text(const QString &t) { return ElDataFactory::text(10, 10, nullptr, t); }

// Reads index 0 of the stack as the newest entry. The cast gives null for an entry of another
// kind, and the callers use the result without a check, so call it only after a change that the
// bar has recorded.
const ElementsAttributesAction *lastAction(const ActionStack &stack)
{
    return dynamic_cast<const ElementsAttributesAction *>(stack.at(0));
}

} // namespace

// QTest can only hold these enums as data columns once the meta-type system knows them. The macro
// has to stand at global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(V)
Q_DECLARE_METATYPE(C)

class TestMultiBar : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> _window;
    // Owned by the window as its child. It is valid from init() to cleanup() and must not be
    // deleted separately.
    MultiSelectionBar *_bar = nullptr;
    // Lives as long as the test object, not as long as one test, which is why init() empties it.
    ActionStack _stack;
    // Counts only the calls the bar makes to its callback; the direct rebuild in select() is not
    // counted.
    int _rebuilds = 0;
    // Kept as a member because the callback runs after select() has returned and needs the same
    // elements again.
    QList<ElDataPtr> _selection;

    // Fills the bar the way its page would. A test that edits styles directly, without the bar,
    // has to call this again before it reads the controls.
    void select(const QList<ElDataPtr> &elements)
    {
        _selection = elements;
        _bar->rebuild(_selection, &_stack, [this] {
            ++_rebuilds;
            // Refreshing inside the callback is what lets a test read the bar's new state straight
            // after a change. The callback passed here is empty, not this lambda again.
            _bar->rebuild(_selection, &_stack, {});
        });
    }

private slots:
    // Runs once, before any data function, so the elements built in the data tables also come
    // after the screen setup.
    void initTestCase() { ScreenUtils::initialize(); }

    // QTest runs this before each data row as well as before each plain test, so no row sees the
    // bar or the undo entries of the one before.
    void init()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1000, 400);
        // Ties toasts to this window, where twoDKindsForSeveralCodes() looks for them among the
        // children.
        setToastContext(_window.get());
        _bar = new MultiSelectionBar(_window.get());
        _window->show();
        _stack.clear();
        _rebuilds = 0;
    }

    void cleanup() { _window.reset(); }

    void selectionsEnableTheControls_data()
    {
        QTest::addColumn<QList<ElDataPtr>>("selection");
        QTest::addColumn<V>("font");
        QTest::addColumn<V>("styles");
        QTest::addColumn<C>("code");
        QTest::addColumn<bool>("line");
        // Text position 0. Paired below with a code that has text, to show that one code without
        // text does not switch the font control off.
        const ElDataPtr noText = code(10, "A", 0);
        QTest::newRow("one text") << QList<ElDataPtr>{text("a")} << V::text << V::text << C::disabled << false;
        QTest::newRow("one shape") << QList<ElDataPtr>{ElDataFactory::shape(0, 0)} << V::disabled << V::disabled
                                   << C::disabled << true;
        // A date counts as text here, while a table beside a text, two rows down, disables both
        // the font and the style controls.
        QTest::newRow("text and date") << QList<ElDataPtr>{text("a"), ElDataFactory::date(0, 0)} << V::text << V::text
                                       << C::disabled << false;
        QTest::newRow("text and table") << QList<ElDataPtr>{text("a"), ElDataFactory::table(0, 0)} << V::disabled
                                        << V::disabled << C::disabled << false;
        QTest::newRow("text and code") << QList<ElDataPtr>{text("a"), code(10, "A")} << V::disabled << V::disabled
                                       << C::disabled << false;
        // Codes offer a font size but no bold or underline, hence V::code for the font and
        // V::disabled for the styles.
        QTest::newRow("two codes, one without text")
            << QList<ElDataPtr>{code(10, "A"), noText} << V::code << V::disabled << C::linear << false;
        // Linear and 2D codes have separate type lists, so a mix of them leaves the code control
        // with nothing to offer.
        QTest::newRow("1D and 2D codes") << QList<ElDataPtr>{code(10, "A"), ElDataFactory::qr(0, 0)} << V::disabled
                                         << V::disabled << C::disabled << false;
        QTest::newRow("three 2D codes") << QList<ElDataPtr>{ElDataFactory::qr(0, 0), ElDataFactory::qr(0, 0),
                                                            ElDataFactory::qr(0, 0)}
                                        << V::disabled << V::disabled << C::twoD << false;
        QTest::newRow("line and rectangle") << QList<ElDataPtr>{ElDataFactory::line(0, 0), ElDataFactory::shape(0, 0)}
                                            << V::disabled << V::disabled << C::disabled << true;
        QTest::newRow("line and text") << QList<ElDataPtr>{ElDataFactory::line(0, 0), text("a")} << V::disabled
                                       << V::disabled << C::disabled << false;
        QTest::newRow("nothing") << QList<ElDataPtr>{} << V::disabled << V::disabled << C::disabled << false;
    }
    void selectionsEnableTheControls()
    {
        QFETCH(QList<ElDataPtr>, selection);
        QFETCH(V, font);
        QFETCH(V, styles);
        QFETCH(C, code);
        QFETCH(bool, line);
        select(selection);
        QCOMPARE(_bar->fontVariant(), font);
        QCOMPARE(_bar->styleVariant(), styles);
        QCOMPARE(_bar->codeVariant(), code);
        QCOMPARE(_bar->lineEnabled(), line);
        // A control that does not serve the selection does nothing.
        _bar->toggleStyle(S::bold);
        _bar->chooseLineType(2);
        // The type must differ from the present one to count as a change: the linear rows start at
        // 10 and get 16, the 2D row gets 2.
        _bar->chooseCodeType(code == C::twoD ? 2 : 16);
        // Each control that serves the selection adds one entry. One text gives 1 + 0 + 0 = 1, two
        // linear codes give 0 + 0 + 1 = 1, and an empty selection gives 0.
        const int expected = (styles != V::disabled) + line + (code != C::disabled);
        QCOMPARE(_stack.size(), expected);
    }

    void boldGoesToAllOrComesOffAll()
    {
        const QList<ElDataPtr> texts{text("a"), text("b"), text("c")};
        texts[0]->styleAs<ElTextStyle>()->bold = true;
        texts[1]->styleAs<ElTextStyle>()->bold = true;
        select(texts);
        // Two of the three are bold, and a mixed selection reads as off. The next toggle therefore
        // turns bold on for all of them instead of flipping each one.
        QVERIFY(!_bar->styleOn(S::bold));
        _bar->toggleStyle(S::bold);
        for (const ElDataPtr &t : texts)
            QVERIFY(t->styleAs<ElTextStyle>()->bold);
        QCOMPARE(_stack.size(), 1);
        // The entry holds all three elements, although only the third one changed.
        QCOMPARE(lastAction(_stack)->elements().size(), std::size_t(3));
        QCOMPARE(_rebuilds, 1);
        QVERIFY(_bar->styleOn(S::bold));
        _bar->toggleStyle(S::bold);
        for (const ElDataPtr &t : texts)
            QVERIFY(!t->styleAs<ElTextStyle>()->bold);
        // One undo gives every element back its own state.
        _stack.undoAction();
        // The first undo takes back the removal and leaves all three bold; the second returns to
        // the mixed start of on, on, off.
        _stack.undoAction();
        QVERIFY(texts[0]->styleAs<ElTextStyle>()->bold);
        QVERIFY(texts[1]->styleAs<ElTextStyle>()->bold);
        QVERIFY(!texts[2]->styleAs<ElTextStyle>()->bold);
    }

    void verticalTextTakesNoLines()
    {
        const QList<ElDataPtr> texts{text("a"), text("b")};
        // One vertical text among the two is enough to disable underline and strike-through for
        // the whole selection.
        texts[1]->styleAs<ElTextStyle>()->textDirection = 2;
        select(texts);
        QVERIFY(!_bar->styleEnabled(S::underline));
        QVERIFY(!_bar->styleEnabled(S::lineThrough));
        QVERIFY(_bar->styleEnabled(S::bold));
        QVERIFY(_bar->styleEnabled(S::antiWhite));
    }

    void sizesAndFonts()
    {
        const QList<ElDataPtr> texts{text("a"), text("b")};
        texts[0]->styleAs<ElTextStyle>()->fontSize = 20;
        texts[1]->styleAs<ElTextStyle>()->fontSize = 30;
        select(texts);
        // Sizes 20 and 30 have no common value, so the field stays blank instead of showing either
        // of them.
        QVERIFY(_bar->fontSizeField()->field()->text().isEmpty());
        _bar->setFontSize(20);
        QCOMPARE(texts[1]->styleAs<ElTextStyle>()->fontSize, 20.0);
        QCOMPARE(_stack.size(), 1);
        // Both texts already have size 20, so choosing it again must not add an empty undo step.
        _bar->setFontSize(20);
        QCOMPARE(_stack.size(), 1);
        // Fonts differing in family and id show no name; in one of them, the first font's.
        texts[0]->styleAs<ElTextStyle>()->fontId = 1;
        texts[0]->styleAs<ElTextStyle>()->fontFamily = QStringLiteral("A");
        texts[1]->styleAs<ElTextStyle>()->fontId = 2;
        texts[1]->styleAs<ElTextStyle>()->fontFamily = QStringLiteral("B");
        select(texts);
        QVERIFY(_bar->fontName()->text().isEmpty());
        // The ids still differ, 1 and 2; the shared family alone is enough for a name to appear.
        texts[1]->styleAs<ElTextStyle>()->fontFamily = QStringLiteral("A");
        select(texts);
        QVERIFY(!_bar->fontName()->text().isEmpty());
        Font f(7, QStringLiteral("Seven"), QString(), QString(), 0);
        f.fontFamily = QStringLiteral("Seven");
        _bar->chooseFont(f);
        QCOMPARE(texts[0]->styleAs<ElTextStyle>()->fontId, std::optional<int>(7));
        QCOMPARE(texts[1]->styleAs<ElTextStyle>()->fontFamily, std::optional<QString>(QStringLiteral("Seven")));
        QCOMPARE(lastAction(_stack)->elements().size(), std::size_t(2));
    }

    // Growth is the expected change in frame width when the text size becomes 40. One line adds 20
    // and two lines add 2 x 20 = 40. A code without text still grows by 20, like one with a single
    // line.
    void codeTextSizeGrowsTheSideAcross_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("growth");
        QTest::newRow("one line of text") << 2 << 20.0;
        QTest::newRow("two lines of text") << 4 << 40.0;
        QTest::newRow("no text") << 0 << 20.0;
    }
    void codeTextSizeGrowsTheSideAcross()
    {
        QFETCH(int, position);
        QFETCH(double, growth);
        // Turned by 90 degrees, the code has its text height lying along the frame's width, so the
        // width is the side that must grow.
        const ElDataPtr el = code(31, "40063813339312", position, 90);
        const double width = el->frame.width;
        select({el});
        QCOMPARE(_bar->fontVariant(), V::code);
        _bar->setFontSize(40);
        QCOMPARE(el->frame.width, width + growth);
        // The frame has to return together with the text size, or undo would leave the code too
        // wide.
        _stack.undoAction();
        QCOMPARE(el->frame.width, width);
    }

    void codeTypesForSeveralCodes()
    {
        const QList<ElDataPtr> codes{code(10, "590123412345"), code(16, "590123412345")};
        select(codes);
        // Types 10 and 16 differ, so no name is shown until both codes have the same type.
        QVERIFY(_bar->codeName()->text().isEmpty());
        _bar->chooseCodeType(16);
        for (const ElDataPtr &c : codes)
            QCOMPARE(c->styleAs<ElBarcodeStyle>()->codeType, 16);
        QCOMPARE(_stack.size(), 1);
        // The second code was already type 16 and is still part of the entry.
        QCOMPARE(lastAction(_stack)->elements().size(), std::size_t(2));
        QCOMPARE(_bar->codeName()->text(), QStringLiteral("EAN_13"));
        _stack.undoAction();
        QCOMPARE(codes[0]->styleAs<ElBarcodeStyle>()->codeType, 10);
        QCOMPARE(codes[1]->styleAs<ElBarcodeStyle>()->codeType, 16);
    }

    // Several codes switched to a longer symbology keep to the label, as one code does in its
    // panel; undo gives back each code's frame.
    void switchedCodesStayOnTheLabel_data()
    {
        // This flag decides how the number in the next column is read: 1 is Code 39 for a linear
        // code but PDF417 for a 2D one.
        QTest::addColumn<bool>("twoD");
        QTest::addColumn<int>("to");
        QTest::newRow("Code 128 to ITF-14") << false << 20;
        QTest::newRow("Code 128 to Code 39") << false << 1;
        QTest::newRow("QR to PDF417") << true << 1;
    }
    void switchedCodesStayOnTheLabel()
    {
        QFETCH(bool, twoD);
        QFETCH(int, to);
        QList<ElDataPtr> codes;
        for (int i = 0; i < 2; ++i) {
            ElDataPtr c = twoD ? withContent(ElDataFactory::qr(20, 20 + 120 * i), QStringLiteral("1234567"))
                               : code(10, QStringLiteral("12345678901234"));
            // The QR got new content after the factory sized it, so it is measured again. The
            // linear code was sized in code() and only needs moving down, which puts the second
            // one at y = 140.
            if (twoD)
                ElQRCode::setElQRWidgetSize(*c, true);
            else
                c->frame.y = 20 + 120 * i;
            codes << c;
        }
        // Room for a PDF417 of small enough modules, not for one of the QR's.
        const QRectF label(0, 0, codes[0]->frame.x + codes[0]->frame.width * (twoD ? 1.6 : 1) + 8, 300);
        // Copies of the numbers, because the switch changes the frames in place.
        std::vector<QRectF> before;
        for (const ElDataPtr &c : codes)
            before.emplace_back(c->frame.x, c->frame.y, c->frame.width, c->frame.height);
        // The area must be known before a type is chosen, since it limits the size the codes may
        // take.
        _bar->setLabelArea(label);
        select(codes);
        _bar->chooseCodeType(to);
        for (const ElDataPtr &c : codes) {
            const QRectF after(c->frame.x, c->frame.y, c->frame.width, c->frame.height);
            // The small margin at the right and bottom absorbs floating-point rounding for a code
            // that ends exactly on the edge.
            QVERIFY2(label.adjusted(0, 0, 0.001, 0.001).contains(after),
                     qPrintable(QStringLiteral("%1 + %2 past %3").arg(after.x()).arg(after.width()).arg(label.right())));
        }
        _stack.undoAction();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(QRectF(codes[i]->frame.x, codes[i]->frame.y, codes[i]->frame.width, codes[i]->frame.height), before[i]);
    }

    // Codes made small to fit the label as PDF417 get their own modules back when they
    // return to QR, however often they go round.
    void switchedCodesGetTheirModulesBack()
    {
        QList<ElDataPtr> codes;
        for (int i = 0; i < 2; ++i) {
            codes << withContent(ElDataFactory::qr(20, 20 + 120 * i), QStringLiteral("1234567"));
            // Widths 3 and 4 differ on purpose: a single remembered width for the whole selection
            // would fail the check at the end.
            codes[i]->styleAs<ElQRCodeStyle>()->lineWidth = 3 + i;
            ElQRCode::setElQRWidgetSize(*codes[i], true);
        }
        _bar->setLabelArea(QRectF(0, 0, codes[1]->frame.x + codes[1]->frame.width * 1.6, 300));
        std::vector<QRectF> before;
        for (const ElDataPtr &c : codes)
            before.emplace_back(c->frame.x, c->frame.y, c->frame.width, c->frame.height);
        select(codes);
        // Each round goes from QR to PDF417, on to kind 2 and back to QR. The second round shows
        // that the shrinking does not add up over repeated switches.
        for (int round = 0; round < 2; ++round)
            for (int kind : {1, 2, 0})
                _bar->chooseCodeType(kind);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(codes[i]->styleAs<ElQRCodeStyle>()->qrType, 0);
            QCOMPARE(codes[i]->styleAs<ElQRCodeStyle>()->lineWidth, 3.0 + i);
            QCOMPARE(QRectF(codes[i]->frame.x, codes[i]->frame.y, codes[i]->frame.width, codes[i]->frame.height), before[i]);
        }
    }

    // A layout survives only where the new type also has it: 5 stays from type 31 to 32, and 3
    // stays on type 24. Otherwise the position falls back to 2, as when type 31 with layout 5
    // becomes type 10.
    void codeTypeKeepsOrDropsTheTextLayout_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("after");
        QTest::newRow("layout 5 to EAN_13+5") << 31 << 5 << 32 << 5;
        QTest::newRow("layout 5 to Code_128") << 31 << 5 << 10 << 2;
        QTest::newRow("3 to ISBN") << 24 << 3 << 24 << 3;
        QTest::newRow("3 to EAN_13") << 24 << 3 << 16 << 2;
    }
    void codeTypeKeepsOrDropsTheTextLayout()
    {
        QFETCH(int, from);
        QFETCH(int, position);
        QFETCH(int, to);
        QFETCH(int, after);
        const ElDataPtr el = code(from, "978030640615", position);
        select({el});
        _bar->chooseCodeType(to);
        QCOMPARE(el->styleAs<ElBarcodeStyle>()->textPosition, after);
    }

    void twoDKindsForSeveralCodes()
    {
        const QList<ElDataPtr> codes{ElDataFactory::qr(0, 0), ElDataFactory::qr(0, 0)};
        for (const ElDataPtr &c : codes)
            c->styleAs<ElQRCodeStyle>()->qrType = 1;
        select(codes);
        QCOMPARE(_bar->codeName()->text().isEmpty(), false);
        _bar->chooseCodeType(ElQRCodeStyle::kTemplateQR);
        // The template kind is refused for several codes: nothing is recorded and a toast explains
        // it.
        QCOMPARE(_stack.size(), 0);
        bool toasted = false;
        // Other toasts may be open too, so one match among them is enough.
        for (ToastBox *box : _window->findChildren<ToastBox *>())
            toasted = toasted || box->message() == I18n::tr(QStringLiteral("ScanQRToast"));
        QVERIFY(toasted);
        _bar->chooseCodeType(2);
        for (const ElDataPtr &c : codes)
            QCOMPARE(c->styleAs<ElQRCodeStyle>()->qrType, 2);
        QCOMPARE(lastAction(_stack)->elements().size(), std::size_t(2));
    }

    void dashForLinesAndShapes()
    {
        const QList<ElDataPtr> both{ElDataFactory::line(0, 0), ElDataFactory::shape(0, 0)};
        // Set beforehand to show that a change made through the line style the two elements share
        // leaves the shape's own fill alone.
        both[1]->styleAs<ElShapeStyle>()->isFill = true;
        select(both);
        _bar->chooseLineType(3);
        for (const ElDataPtr &e : both)
            QCOMPARE(e->styleAs<ElLineStyle>()->lineType, 3);
        QVERIFY(both[1]->styleAs<ElShapeStyle>()->isFill);
        _stack.undoAction();
        for (const ElDataPtr &e : both)
            QCOMPARE(e->styleAs<ElLineStyle>()->lineType, 0);
        // The shape keeps its own fields through undo.
        QVERIFY(both[1]->styleAs<ElShapeStyle>()->isFill);
        // A stored type outside the list shows no picture and does not fail.
        both[0]->styleAs<ElLineStyle>()->lineType = 9;
        select({both[0]});
        QVERIFY(_bar->lineEnabled());
    }
};

// Supplies a main() with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestMultiBar)
#include "tst_multibar.moc"
