// Edits made through an open page as a user makes them: after any sequence of them, undoing
// every step gives back the stored template byte for byte, redoing every step gives back its
// end, and a save and reopen holds the same template. Along the way a typed position is the
// dot it means, and the copy marker never becomes label text.
#include "editor/TemplatePage.h"

#include "PageInput.h"
#include "RectangleSets.h"

#include "canvas/EditCanvas.h"
#include "canvas/ElCustomContent.h"
#include "canvas/UndoWidget.h"
#include "elements/ExtendedTextField.h"
#include "elements/TemplateWriteBack.h"
#include "model/Json.h"
#include "model/ScreenUtils.h"
#include "model/events/Events.h"
#include "panels/EditMenuPage.h"
#include "panels/LocationMenu.h"
#include "panels/ShapeAttributeMenu.h"
#include "panels/TextAttributeMenu.h"
#include "panels/CustomFontSizeButton.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/EditorShortcuts.h"
#include "ui/MToggleButtons.h"
#include "ui/SingleItemSelector.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

// The id of the opened set; place() sends the same number in its event.
constexpr qint64 kSetId = 1765900000700;
constexpr int kMostSteps = 50; // the history's length

// These names are the words used in the steps, and their order must match the array in
// kindNamed(), which is indexed by position here. A kind added to one list has to be added to the
// other at the same place.
const QStringList kKinds{QStringLiteral("shape"), QStringLiteral("text"), QStringLiteral("barcode"),
                         QStringLiteral("qr"), QStringLiteral("line")};

// The name must be one of kKinds: for another name indexOf gives -1, which is no index of the
// array.
ElementType kindNamed(const QString &name)
{
    static const ElementType kinds[] = {ElementType::shape, ElementType::text, ElementType::barcode, ElementType::qr,
                                        ElementType::line};
    return kinds[kKinds.indexOf(name)];
}

} // namespace

// A test hands a list of written steps to runAndCheck(), which passes them one by one to run() and
// then walks the history back and forth. run() drives the page through mouse, keys and panels,
// apart from aligning and spreading, which call the page directly. Each comparison is made on the
// JSON text from stored(), not on live elements.
class TestExactUndo : public QObject, PageInput {
    Q_OBJECT

    TemplateSet _start; // the two rectangles and one of every other kind, as stored
    // Kept as text because QVERIFY inside a helper returns from that helper alone. runAndCheck()
    // looks at this after each step and stops the test there.
    QString _failure;   // the first broken promise of a step, with the step
    QByteArray _marked; // the stored template at the last "mark" step
    // The page drawn by a graphics view, as a scaled window draws it (the "scaled" step).
    QGraphicsScene _scene;
    std::unique_ptr<QGraphicsView> _view;
    // Null while the window stands on its own. While set, proxy and window are tied together:
    // destroying either one destroys the other.
    QGraphicsProxyWidget *_proxy = nullptr;

    // Must run before _window is reset. The window is taken out of the proxy first, because
    // deleting a proxy deletes the widget it still holds, and _window owns that one. Without a
    // proxy this does nothing harmful and may be called again.
    void unscale()
    {
        if (_proxy) {
            _proxy->setWidget(nullptr);
            delete _proxy;
            _proxy = nullptr;
        }
        _view.reset();
    }
    // The window is hidden, embedded in the scene and shown again through the view. No transform
    // is set on the view; what changes for the page is that its painting, focus and input go
    // through the proxy.
    void scale()
    {
        _window->hide();
        _view = std::make_unique<QGraphicsView>(&_scene);
        _proxy = _scene.addWidget(_window.get());
        _window->show();
        _view->resize(1400, 900);
        _view->show();
        _view->activateWindow();
        // Keyboard focus needs an active window, so the view is awaited before the page is given
        // the focus that the shortcuts rely on.
        QVERIFY(QTest::qWaitForWindowActive(_view.get()));
        QVERIFY(_page->isVisible());
        _page->setFocus();
        settle();
    }

    // The elements of the five kinds in canvas order, leaving out other kinds the canvas may hold.
    // The steps "pick", "align" and "spread" index into this list, so its order decides what they
    // act on.
    std::vector<ElDataPtr> pickable() const
    {
        std::vector<ElDataPtr> out;
        for (const ElDataPtr &el : canvas()->elements())
            for (const QString &kind : kKinds)
                if (el->type == kindNamed(kind))
                    out.push_back(el);
        return out;
    }
    // The first in canvas order, so "select shape" means the first of the two rectangles; null if
    // there is none of that kind.
    ElDataPtr firstOf(ElementType kind) const
    {
        for (const ElDataPtr &el : canvas()->elements())
            if (el->type == kind)
                return el;
        return nullptr;
    }
    // Null unless exactly one element is selected, which makes the steps for a single element do
    // nothing after a selection of several.
    ElDataPtr selected() const
    {
        return _page->selectedElements().size() == 1 ? _page->selectedElements().front() : nullptr;
    }
    // Null if the panel is of another class or is not visible, so a step never types into a panel
    // the user could not see.
    template <typename Panel>
    Panel *shownPanel(const QString &name) const
    {
        auto *panel = qobject_cast<Panel *>(_page->menuPage()->panel(name));
        return panel && panel->isVisible() ? panel : nullptr;
    }

    // The template as it is stored; the composed text of a part is worked out again whenever
    // it is shown, so it is left out.
    QByteArray stored() const
    {
        // The live elements are written into a copy, so that taking this text does not alter the
        // page's own set in the middle of a test.
        TemplateSet copy = _page->templateSet();
        (void)TemplateUtils::saveElWidgets2TemplateSet(copy, canvas()->elements(), canvas()->origin());
        // Removes the key, its value and the comma after it: "changeContent":"12","a":1 becomes
        // "a":1. The value ends at the first quote.
        static const QRegularExpression composed(QStringLiteral("\"changeContent\":\"[^\"]*\","));
        return QString::fromUtf8(dumpJson(copy.templates.front().toJson())).remove(composed).toUtf8();
    }
    TemplateSet savedSet() const
    {
        TemplateSet copy = _page->templateSet();
        (void)TemplateUtils::saveElWidgets2TemplateSet(copy, canvas()->elements(), canvas()->origin());
        // The copy goes through JSON text and back, so whatever the stored form does not keep is
        // lost here just as in a real reopen. If it cannot be read back, an empty set is returned.
        const Result<TemplateSet> read = TemplateSet::fromJson(*parseJson(dumpJson(copy.toJson())));
        return read ? *read : TemplateSet();
    }

    void open(const TemplateSet &set)
    {
        // The proxy has to go before the window it holds, see unscale().
        unscale();
        _window.reset();
        // A flag outside the page, set anew so that a state left by an earlier page does not
        // silence the shortcuts used by the steps.
        editorShortcutsEnabled = true;
        showPage(set);
        QTRY_VERIFY(!pickable().empty());
        settle();
    }

    // Arms the kind and places it at the label point, where it is selected.
    void place(ElementType kind, QPointF where)
    {
        EventBusExt::getDefault().fire(AddElementEvent(kind, kSetId));
        // The click places an element only when the canvas is armed; sent too early it would be an
        // ordinary click.
        QTRY_VERIFY(canvas()->armedType().has_value());
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(where));
        settle();
        QTRY_VERIFY(selected() && selected()->type == kind);
    }

    // The point lies above and to the left of the label's corner. The steps use this click to
    // leave a panel field, so that its value is taken, and to close text that is open in place.
    void clickEmpty()
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(QPointF(-5, -5)));
        settle();
    }
    void select(const ElDataPtr &el)
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(el));
        settle();
    }
    void type(QLineEdit *edit, const QString &keys)
    {
        edit->setFocus(Qt::MouseFocusReason);
        // The window is asked for its focus widget, not the application, because in a scaled
        // window the application's focus lies with the graphics view.
        QTRY_VERIFY(edit->window()->focusWidget() == edit);
        // With the old value selected, the first key replaces it instead of adding to it.
        edit->selectAll();
        for (const QChar c : keys)
            QTest::keyClick(edit, c.toLatin1());
        settle();
    }
    void fail(const QString &step, const QString &what)
    {
        // Later failures in the same step may just follow from the first, so the first is the one
        // kept.
        if (_failure.isEmpty())
            _failure = step + QStringLiteral(": ") + what;
    }
    // The stored element of the live one.
    std::optional<TElement> storedOf(const ElDataPtr &el) const
    {
        // Matched by id in a freshly saved set, so the answer does not depend on what is selected
        // at the moment. No match gives an empty optional.
        const TemplateSet set = savedSet();
        for (const TElement &e : set.templates.front().elements)
            if (e.id == el->id)
                return e;
        return std::nullopt;
    }

    // One edit, named as the tables below name them; an edit that does not apply to what is
    // selected does nothing.
    void run(const QString &step)
    {
        // "drag 13 7" gives the verb "drag" and the numbers 13 and 7. A word that is left out
        // reads as an empty string and counts as 0. A verb not known below falls through without
        // an error, so a misspelt step tests nothing.
        const QStringList words = step.split(QLatin1Char(' '));
        const QString verb = words.front();
        const QString arg = words.value(1);
        if (verb == QLatin1String("select")) {
            if (const ElDataPtr el = firstOf(kindNamed(arg)))
                select(el);
        } else if (verb == QLatin1String("pick")) {
            const std::vector<ElDataPtr> all = pickable();
            // The number wraps round the list: with six elements "pick 7" selects index 1. The
            // list must not be empty, which open() has waited for, and no step deletes an element.
            select(all[size_t(arg.toInt()) % all.size()]);
        } else if (verb == QLatin1String("drag")) {
            if (const ElDataPtr el = selected())
                drag(centreOf(el), QPoint(words.value(1).toInt(), words.value(2).toInt()));
        } else if (verb == QLatin1String("resize")) {
            // From the bottom right corner, where a handle (or a line's end) is.
            if (const ElDataPtr el = selected()) {
                const QPoint corner = canvas()->canvasToWidget(QPointF(el->frame.x + el->frame.width,
                                                                        el->frame.y + el->frame.height)).toPoint();
                drag(corner, QPoint(words.value(1).toInt(), words.value(2).toInt()));
            }
        } else if (verb == QLatin1String("nudge")) {
            static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            if (selected()) {
                // The key goes to the widget with the focus, as a real key press would, and to the
                // page if there is none.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : _page,
                                keys[arg.toInt() % 4]);
                settle();
            }
        } else if (verb == QLatin1String("x") || verb == QLatin1String("y")) {
            typePosition(step, verb == QLatin1String("x"), arg);
        } else if (verb == QLatin1String("w") || verb == QLatin1String("h")) {
            auto *panel = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
            // A locked element is left alone. The size typed is not compared with a stored number
            // as a position is; the undo and redo checks cover it.
            if (panel && selected() && !selected()->state.isLock) {
                type((verb == QLatin1String("w") ? panel->widthField() : panel->heightField())->controller(), arg);
                clickEmpty();
            }
        } else if (verb == QLatin1String("rotate")) {
            if (selected()) {
                QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_T));
                settle();
            }
        } else if (verb == QLatin1String("kind")) {
            if (auto *panel = shownPanel<ShapeAttributeMenu>(QStringLiteral("ShapeAttributeMenu"));
                panel && panel->kindBox()->isVisible()) {
                QTest::mouseClick(panel->kindRow()->buttons()->button(arg.toInt()), Qt::LeftButton);
                settle();
            }
        } else if (verb == QLatin1String("width")) {
            if (auto *panel = shownPanel<ShapeAttributeMenu>(QStringLiteral("ShapeAttributeMenu"));
                panel && panel->widthPicker()->isVisible()) {
                type(panel->widthPicker()->controller(), arg);
                clickEmpty();
            }
        } else if (verb == QLatin1String("size") || verb == QLatin1String("letter") || verb == QLatin1String("line")) {
            // Typed into the text panel (also while the text is open in place) and ended with Enter.
            if (auto *panel = shownPanel<TextAttributeMenu>(QStringLiteral("TextAttributeMenu"))) {
                // The three verbs share one path and differ in the field they fill. Here "line"
                // means line spacing, while in "select line" it names a kind of element.
                QLineEdit *field = verb == QLatin1String("size") ? panel->fontSizeField()->field()
                    : verb == QLatin1String("letter")            ? panel->letterSpacingPicker()->controller()
                                                                 : panel->lineSpacingPicker()->controller();
                if (field->isVisible()) {
                    type(field, arg);
                    QTest::keyClick(field, Qt::Key_Return);
                    settle();
                    // Enter takes the value: the text (or the text open in place) holds it.
                    const ElDataPtr el = canvas()->editingElement() ? canvas()->editingElement() : selected();
                    const auto *style = el ? el->styleAs<ElTextStyle>() : nullptr;
                    // Without a text style the value is -1, which no step types, so the comparison
                    // below fails rather than passing unnoticed.
                    const double now = !style ? -1
                        : verb == QLatin1String("size")   ? style->fontSize
                        : verb == QLatin1String("letter") ? style->letterSpacing
                                                          : style->lineSpacing;
                    // An exact comparison works here because the steps type whole numbers, which a
                    // double holds exactly.
                    if (now != arg.toDouble())
                        fail(step, QStringLiteral("Enter left the value at %1").arg(now));
                }
            }
        } else if (verb == QLatin1String("edit") || verb == QLatin1String("open")) {
            // The two verbs differ in the ending: "edit" closes the text again, "open" leaves it
            // open for the steps that follow.
            editInPlace(step, arg, verb == QLatin1String("edit"));
        } else if (verb == QLatin1String("scaled")) {
            scale();
        } else if (verb == QLatin1String("mark")) {
            // A "same" step compares with this, so "mark" has to come before it in the same row.
            // Placed after the preparing steps, it leaves them out of the comparison.
            _marked = stored();
        } else if (verb == QLatin1String("same")) {
            // A change and its inverse give back what was stored at the mark.
            if (const QByteArray now = stored(); now != _marked)
                fail(step, report({}, QStringLiteral("after the inverse"), now, _marked));
        } else if (verb == QLatin1String("close")) {
            if (canvas()->textEditor())
                clickEmpty();
        } else if (verb == QLatin1String("copy")) {
            if (selected()) {
                QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_C));
                settle();
            }
        } else if (verb == QLatin1String("paste")) {
            QTest::keySequence(_page, QKeySequence(Qt::CTRL | Qt::Key_V));
            settle();
        } else if (verb == QLatin1String("align") || verb == QLatin1String("spread")) {
            const std::vector<ElDataPtr> all = pickable();
            QList<ElDataPtr> some;
            // At most three elements are taken. An even number takes neighbours, indexes 0, 1 and
            // 2; an odd one takes every second, indexes 0, 2 and 4. No selection is needed, since
            // the page is called with this list.
            for (size_t i = 0; i < all.size() && some.size() < 3; i += 1 + size_t(arg.toInt()) % 2)
                some.push_back(all[i]);
            if (verb == QLatin1String("align"))
                _page->scaleAlign(Aligning(arg.toInt() % 6), some);
            else
                _page->getEqually(some, Equally(arg.toInt() % 2));
            settle();
        }
        // Looked for after each step, whatever the verb, so the step that let the marker in is the
        // one named in the failure.
        if (stored().contains("VellomarElementCopy"))
            fail(step, QStringLiteral("the copy marker became label text"));
    }

    // A position typed into the location panel and taken as the field is left: it is stored
    // as the dot it means (whole and half millimetres are whole dots at 8 dots a millimetre).
    void typePosition(const QString &step, bool x, const QString &keys)
    {
        auto *panel = shownPanel<LocationMenu>(QStringLiteral("LocationMenu"));
        // Held from before the typing, since the click on the empty canvas may change what is
        // selected.
        const ElDataPtr el = selected();
        if (!panel || !el || el->state.isLock)
            return;
        type((x ? panel->xField() : panel->yField())->controller(), keys);
        clickEmpty();
        // The text is read the way the field should read it: "12,5" becomes 12.5, and 12.5 times 8
        // is 100 dots.
        const double mm = QString(keys).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        const std::optional<TElement> e = storedOf(el);
        // An element missing from the saved set gives -1, which cannot match, as the positions
        // typed by these tests are not negative.
        const int dots = e ? (x ? e->startX : e->startY) : -1;
        if (dots != qRound(mm * 8))
            fail(step, QStringLiteral("stored at %1 dots, not %2").arg(dots).arg(qRound(mm * 8)));
    }

    // A double click on the selected text or code, the keys typed at the end of its text, and
    // (to close) a click on the empty canvas.
    void editInPlace(const QString &step, const QString &keys, bool close)
    {
        const ElDataPtr el = selected();
        if (!el || (el->type != ElementType::text && el->type != ElementType::barcode && el->type != ElementType::qr))
            return;
        const QString before = el->content.currentText();
        // The point is taken once, so both clicks land on the same spot and count as one double
        // click.
        const QPoint c = centreOf(el);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, c);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, c);
        settle();
        // If the clicks opened no editor, there is nothing to type into and the step ends without
        // a failure.
        if (!canvas()->textEditor())
            return;
        ExtendedTextField *field = canvas()->textEditor()->field();
        field->moveCursor(QTextCursor::End);
        for (const QChar ch : keys) {
            // The character ^ stands for Ctrl+V; each other character is typed as it is. So "edit
            // ^" pastes whatever the clipboard holds.
            if (ch == QLatin1Char('^'))
                QTest::keySequence(field, QKeySequence(Qt::CTRL | Qt::Key_V));
            else
                QTest::keyClick(field, ch.toLatin1());
        }
        settle();
        if (!close)
            return;
        clickEmpty();
        // This expects an element copy on the clipboard, so a "copy" step has to come earlier in
        // the row. Ordinary text on the clipboard would rightly be inserted and change the
        // content.
        if (keys == QLatin1String("^") && el->content.currentText() != before)
            fail(step, QStringLiteral("pasting the copy marker changed the text to ") + el->content.currentText());
    }

    // The sequence's steps one by one, then every promise of the history checked.
    void runAndCheck(const QStringList &steps)
    {
        _failure.clear();
        // Taken before the first step; undoing everything must lead back to exactly these bytes.
        const QByteArray start = stored();
        for (const QString &step : steps) {
            run(step);
            QVERIFY2(_failure.isEmpty(), qPrintable(steps.join(QStringLiteral(" | ")) + QStringLiteral("\n") + _failure));
        }
        // Text still open in place is not fitted yet: the end is then what redo gives.
        const std::optional<QByteArray> end = canvas()->textEditor() ? std::nullopt : std::optional(stored());
        // Undo until there is nothing left to undo: text still open in place becomes a step
        // of its own as the first undo comes.
        QAbstractButton *undo = _page->undoWidget()->undoButton(), *redo = _page->undoWidget()->redoButton();
        int entries = 0;
        // The bound ends the loop even if the undo button stayed enabled for good; the comparison
        // with the start then decides.
        for (; entries <= kMostSteps && (undo->isEnabled() || canvas()->textEditor()); ++entries) {
            // With the history empty but text still open, ending the edit turns that text into a
            // step, so that the click below has something to undo.
            if (!undo->isEnabled())
                canvas()->endTextEdit();
            undo->click();
            settle();
        }
        const QByteArray undone = stored();
        QVERIFY2(undone == start, qPrintable(report(steps, QStringLiteral("undo all"), undone, start)));
        while (redo->isEnabled()) {
            redo->click();
            settle();
        }
        const QByteArray redone = stored();
        if (end)
            QVERIFY2(redone == *end, qPrintable(report(steps, QStringLiteral("redo all"), redone, *end)));
        // The reopened page is built from the state after redo. It is compared with that state
        // also when text was open at the end and the redo check was skipped.
        open(savedSet());
        const QByteArray reopened = stored();
        QVERIFY2(reopened == redone, qPrintable(report(steps, QStringLiteral("reopened"), reopened, redone)));
    }
    // The steps and where the two stored texts first differ (a test message is kept short).
    static QString report(const QStringList &steps, const QString &what, const QByteArray &got, const QByteArray &want)
    {
        // Ends at the first differing byte, or at the shorter length if one text is the beginning
        // of the other.
        qsizetype i = 0;
        while (i < got.size() && i < want.size() && got[i] == want[i])
            ++i;
        // Up to 160 bytes before the difference are shown to tell which element it is in. For a
        // difference at byte 500 both texts are cut from 340 to 559; near the start the cut begins
        // at 0.
        const qsizetype from = std::max<qsizetype>(0, i - 160);
        return steps.join(QStringLiteral(" | ")) + QStringLiteral("\n") + what + QStringLiteral(": ")
             + QString::fromUtf8(got.mid(from, 220)) + QStringLiteral("\nexpected: ")
             + QString::fromUtf8(want.mid(from, 220));
    }

    // The same seed gives the same steps on each run, so a failing row can be repeated. The draws
    // come from one generator in order, so adding a case or a draw changes the sequences of the
    // existing seeds. A count of 12 can give more than 12 steps, as "copy" brings its "paste".
    QStringList randomSteps(quint32 seed, int count) const
    {
        QRandomGenerator random(seed);
        // Gives 0 up to below - 1.
        const auto n = [&random](int below) { return int(random.bounded(below)); };
        QStringList steps;
        for (int i = 0; i < count; ++i) {
            // Fourteen equally likely numbers; the default is reached by 13 alone.
            switch (n(14)) {
            case 0: steps << QStringLiteral("select ") + kKinds[n(kKinds.size())]; break;
            case 1: steps << QStringLiteral("pick %1").arg(n(8)); break;
            // From -40 to 40 across and from -30 to 30 down, so drags go in both directions.
            case 2: steps << QStringLiteral("drag %1 %2").arg(n(81) - 40).arg(n(61) - 30); break;
            case 3: steps << QStringLiteral("nudge %1").arg(n(4)); break;
            case 4: {
                // Whole and half millimetres, now and then with a decimal comma.
                const int tenths = 5 * (4 + n(60));
                // A half needs its decimal: 25 gives "2.5". A whole number is written with or
                // without one, so 20 gives "2" or "2.0", and both forms get typed.
                QString mm = QString::number(tenths / 10.0, 'f', tenths % 10 ? 1 : n(2));
                if (n(3) == 0)
                    mm.replace(QLatin1Char('.'), QLatin1Char(','));
                steps << (n(2) ? QStringLiteral("x ") : QStringLiteral("y ")) + mm;
                break;
            }
            case 5: steps << QStringLiteral("kind %1").arg(n(5)); break;
            case 6: steps << QStringLiteral("width %1").arg(1 + n(40)); break;
            case 7: steps << QStringLiteral("edit %1").arg(n(1000)); break;
            case 8: steps << QStringLiteral("copy") << QStringLiteral("paste"); break;
            case 9: steps << QStringLiteral("align %1").arg(n(6)); break;
            case 10: steps << QStringLiteral("rotate"); break;
            // Mostly outwards but sometimes inwards: -20 to 40 across and -15 to 25 down.
            case 12: steps << QStringLiteral("resize %1 %2").arg(n(61) - 20).arg(n(41) - 15); break;
            case 11: steps << (n(2) ? QStringLiteral("w ") : QStringLiteral("h ")) + QString::number(3 + n(30)); break;
            default: steps << QStringLiteral("spread %1").arg(n(2)); break;
            }
        }
        return steps;
    }

private slots:
    void initTestCase()
    {
        // A screen of 1.25 device pixels: a millimetre is no whole number of display pixels.
        ScreenUtils::init(1.25);
        // Each lookup is answered at once with true, so no stored row is needed to open the set.
        TemplatePage::setSavedRowLookup([](qint64) { return ready(true); });
        open(twoRectangles(kSetId));
        // The four are placed at points well apart, since the steps later select an element by
        // clicking its centre.
        place(ElementType::text, QPointF(60, 150));
        place(ElementType::barcode, QPointF(150, 20));
        place(ElementType::qr, QPointF(300, 20));
        place(ElementType::line, QPointF(100, 250));
        clickEmpty();
        _start = savedSet();
        // The two rectangles and the four just placed. A placement that failed would show here as
        // a wrong count.
        QCOMPARE(_start.templates.front().elements.size(), std::size_t(6));
    }

    // Each row starts from the same stored set on a new page with an empty history, so rows do not
    // depend on each other's order.
    void init() { open(_start); }
    void cleanup()
    {
        // A row may have left the window in the scene, so it is taken out before it is destroyed.
        unscale();
        _window.reset();
    }

    // Short random sequences of every kind of edit, from fixed seeds.
    void randomEditsUndoRedoAndReopenExactly_data()
    {
        QTest::addColumn<quint32>("seed");
        // The seed is part of the row's name, so a failure tells which sequence to run again.
        for (const quint32 seed : {7u, 19u, 23u, 42u, 101u, 2024u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }
    void randomEditsUndoRedoAndReopenExactly()
    {
        QFETCH(quint32, seed);
        // Twelve draws give at most 24 steps, well below the history's 50. With more steps than
        // the history holds, undoing could not get back to the start.
        runAndCheck(randomSteps(seed, 12));
    }

    // Each edit that once broke one of the promises.
    void eachFoundFaultHolds_data()
    {
        // The steps of a row run from left to right. One that finds nothing selected does nothing,
        // so a row has to select its element before editing it.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("code lengthened in place fits as its redo does")
            << QStringList{"select barcode", "edit 9876543210"};
        QTest::newRow("2D code lengthened in place fits as its redo does")
            << QStringList{"select qr", "edit 9876543210ABCDEFGHIJ"};
        QTest::newRow("rectangle to triangle undone keeps its frame") << QStringList{"select shape", "kind 4"};
        QTest::newRow("rectangle to ellipse undone keeps its frame")
            << QStringList{"select shape", "kind 3", "kind 2"};
        QTest::newRow("line width that grows the frame undone") << QStringList{"select shape", "width 40"};
        QTest::newRow("copy marker pasted in place inserts nothing")
            << QStringList{"select shape", "copy", "select text", "edit ^"};
        // The turn gives the history an entry before the code is opened, so the undo button can
        // already be enabled when the first undo meets the open text.
        QTest::newRow("undo while a code is open in place") << QStringList{"select qr", "rotate", "open"};
        QTest::newRow("undo while text is typed in place") << QStringList{"select text", "rotate", "open 12"};
        QTest::newRow("line end dragged and undone exactly") << QStringList{"select line", "resize 17 9"};
        QTest::newRow("X 4 typed is stored at 32 dots") << QStringList{"select shape", "x 4"};
        QTest::newRow("Y 5.0 typed is stored at 40 dots") << QStringList{"select text", "y 5.0"};
        QTest::newRow("X 12.5 typed is stored at 100 dots") << QStringList{"select barcode", "x 12.5"};
        QTest::newRow("decimal comma 12,5 is 12.5") << QStringList{"select shape", "x 12,5"};
        QTest::newRow("letter spacing 3 undone") << QStringList{"select text", "letter 3"};
        QTest::newRow("line spacing 4 undone") << QStringList{"select text", "line 4"};
        QTest::newRow("letter spacing there and back") << QStringList{"select text", "mark", "letter 3", "letter 0", "same"};
        QTest::newRow("line spacing there and back") << QStringList{"select text", "mark", "line 4", "line 0", "same"};
        // These 40 digits have no space to break at, while the rows with groups of ten can wrap
        // between words. The text is selected again after "edit", which ends with a click on the
        // empty canvas. The mark comes after the width, so that the wrapped state is what must
        // return.
        QTest::newRow("wrapped letter there and back") << QStringList{"select text", "edit 1234567890123456789012345678901234567890", "select text", "w 20", "mark", "letter 3", "letter 0", "same"};
        QTest::newRow("wrapped line there and back") << QStringList{"select text", "edit 1234567890123456789012345678901234567890", "select text", "w 20", "mark", "line 4", "line 0", "same"};
        QTest::newRow("wrapped letter 5") << QStringList{"select text", "edit 1234567890 1234567890 1234567890 12345", "select text", "w 17", "letter 5"};
        QTest::newRow("wrapped letter 1 there and back") << QStringList{"select text", "edit 1234567890 1234567890 1234567890 12345", "select text", "w 17", "mark", "letter 1", "letter 0", "same"};
        QTest::newRow("wrapped line 2") << QStringList{"select text", "edit 1234567890 1234567890 1234567890 12345", "select text", "w 13", "line 2"};
        QTest::newRow("size that widens the frame undone gives the frame back") << QStringList{"select text", "size 300"};
        QTest::newRow("narrowest, letter 1 undone") << QStringList{"select text", "w 3", "letter 1"};
        QTest::newRow("narrowest, letter 1 and back") << QStringList{"select text", "w 3", "mark", "letter 1", "letter 0", "same"};
        QTest::newRow("size that widens the frame, then letter spacing, undone") << QStringList{"select text", "size 300", "letter 1"};
        QTest::newRow("turned, line 3 undone") << QStringList{"select text", "rotate", "h 3", "line 3"};
        QTest::newRow("size that widens typed while open in place, undone") << QStringList{"select text", "open 12", "size 300", "close"};
        // Without "close" the text is still open when the undoing begins. The state before undo is
        // then not recorded, and the row checks the way back to the start and the reopening.
        QTest::newRow("size that widens typed while open in place, undone before it closes") << QStringList{"select text", "open 12", "size 300"};
        QTest::newRow("wrapped, size 30 in place") << QStringList{"select text", "edit 1234567890 1234567890 1234567890 12345", "select text", "w 17", "open", "size 30", "close"};
        QTest::newRow("size typed while open in place, undone")
            << QStringList{"select text", "open 12", "size 30", "close"};
        QTest::newRow("line spacing typed while open in place, undone")
            << QStringList{"select text", "open 12", "line 4", "close"};
        QTest::newRow("letter spacing typed while open in place, undone")
            << QStringList{"select text", "open 12", "letter 3", "close"};
        // "scaled" comes first because the clicks and keys after it must already pass through the
        // graphics view.
        QTest::newRow("size typed in a scaled window, undone")
            << QStringList{"scaled", "select text", "size 30"};
        QTest::newRow("size typed in a scaled window while open in place, undone")
            << QStringList{"scaled", "select text", "open 12", "size 30", "close"};
        QTest::newRow("size typed while open in place, undone before it closes")
            << QStringList{"select text", "open 12", "size 30"};
        // Several kinds of moves on one element, so that small rounding errors would have a chance
        // to add up before everything is undone.
        QTest::newRow("line moved, nudged and aligned, undone exactly")
            << QStringList{"select line", "drag 13 7", "nudge 1", "nudge 3", "align 1", "spread 0"};
    }
    void eachFoundFaultHolds()
    {
        QFETCH(QStringList, steps);
        runAndCheck(steps);
    }
};

QTEST_MAIN(TestExactUndo)
#include "tst_exactundo.moc"
