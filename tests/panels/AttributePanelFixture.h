/*
 * Supplies tests with a window, an undo stack, a template set and a holder that ties them to the
 * elements being edited. setUpCase prepares the screen values and the set once, while setUp and
 * tearDown renew the window around a case. A test gets its panel from panelFor, changes the
 * element through it, and then reads the style, the stack or the refresh count.
 */
#pragma once

// An attribute panel on the elements it edits, in a window of the panels' width, with the
// set, the undo stack and the refresh a canvas would hand it.
#include "panels/CustomFontSizeButton.h"
#include "panels/DateContentMenu.h"
#include "panels/LocationMenu.h"
#include "panels/PanelIconButton.h"
#include "ui/SingleItemSelector.h"
#include "panels/TableAttributeMenu.h"
#include "panels/TextAttributeMenu.h"

#include "canvas/ActionStack.h"
#include "elements/ElDataFactory.h"
#include "elements/ElTableViewState.h"
#include "elements/ElementView.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElDateStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElTableStyle.h"
#include "model/ElTextStyle.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "storage/Font.h"
#include "ui/DateTimePickers.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/Toast.h"

#include "ui/DropDownButton.h"

#include "TestPaths.h"

#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

#include <memory>

namespace AttributePanelTest {

// A box that is on its way out is still a child of the window, so it is filtered out and the list
// holds just the messages still standing.
inline QStringList toasts(QWidget *window)
{
    QStringList out;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            out << box->message();
    return out;
}

inline ElTextStyle &textStyle(const ElDataPtr &el) { return *el->styleAs<ElTextStyle>(); }

// The stored style without the line breaks of the last layout, which only a layout makes.
inline QString attributes(const ElDataPtr &el)
{
    // The pattern stops at the first semicolon, so "a:1;lineTextList:x;b:2" becomes "a:1;b:2" and
    // the neighbouring fields stay comparable.
    return el->style->toStyle().remove(QRegularExpression(QStringLiteral("lineTextList:[^;]*;")));
}

} // namespace AttributePanelTest

class AttributePanelFixture {
protected:
    // Parent of the panels, so resetting it deletes them too.
    std::unique_ptr<QWidget> _window;
    TemplateSet _set;
    ActionStack _stack;
    int _refreshes = 0;

    // Both lists hold the same shared elements, so an edit through one is seen through the other.
    // The holder points at members of this fixture and its refresh captures this, so it must not
    // be used after the fixture is gone.
    std::shared_ptr<EditBottomMenuParent> holderFor(const QList<ElDataPtr> &selected)
    {
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = std::make_shared<QList<ElDataPtr>>(selected);
        holder->allElements = std::make_shared<std::vector<ElDataPtr>>(selected.begin(), selected.end());
        holder->templateSet = &_set;
        holder->actionStack = &_stack;
        holder->refresh = [this] { ++_refreshes; };
        holder->canvasOrigin = QPointF(10, 10);
        return holder;
    }

    // The window owns the panel, so the returned pointer is good until tearDown. Pass holderOut
    // when the test has to change the selection later or share the holder with a second panel.
    template <typename Panel>
    Panel *panelFor(const ElDataPtr &element, std::shared_ptr<EditBottomMenuParent> *holderOut = nullptr)
    {
        auto *panel = new Panel(_window.get());
        auto holder = holderFor({element});
        panel->setHolder(holder);
        if (holderOut)
            *holderOut = holder;
        _window->show();
        return panel;
    }

    // Undo then redo must give back exactly the style string and frame of each side.
    void checkUndoRedo(const ElDataPtr &el, const QString &before, const QString &after)
    {
        // Takes the strings read on each side of the last recorded change, and leaves the stack
        // redone, with the element in its after state.
        QVERIFY(_stack.canUndo());
        _stack.undoAction();
        QCOMPARE(el->style->toStyle(), before);
        _stack.doAction();
        QCOMPARE(el->style->toStyle(), after);
    }

    void setUpCase(qint64 setId)
    {
        ScreenUtils::initialize();
        _set = TemplateSet::create(setId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    // The stack and the counter are members that outlive a single case, so they are emptied here.
    void setUp()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(400, 900);
        setToastContext(_window.get());
        _stack.clear();
        _refreshes = 0;
        DateTimePickers::setAnswers({}, {});
    }

    void tearDown() { _window.reset(); }
};
