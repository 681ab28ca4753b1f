/*
 * Supplies tests with a window, an undo stack, a set and a temporary folder, and builds the
 * barcode, QR and line elements they start from. The builders fill in content and style first and
 * then derive the frame, so an element already has its final size when panelFor hands it to a
 * panel. After a change, checkUndoRedo walks the stack back and forth and compares style and frame
 * on both sides.
 */
#pragma once

// A panel on an element of its own, in a window of the panels' width, with the set and the
// undo stack a canvas would hand it; and the elements the panel tests start from.
#include "panels/BarcodeAttributeMenu.h"
#include "panels/CustomFontSizeButton.h"
#include "panels/CustomHiddenWidget.h"
#include "panels/ImageAttributeMenu.h"
#include "panels/LineAttributeMenu.h"
#include "panels/LocationMenu.h"
#include "panels/PanelParts.h"
#include "panels/QrAttributeMenu.h"
#include "panels/ShapeAttributeMenu.h"
#include "panels/TextAttributeMenu.h"

#include "canvas/ActionStack.h"
#include "canvas/CanvasServices.h"
#include "elements/ElDataFactory.h"
#include "elements/ElementView.h"
#include "elements/LineSegmentDragView.h"
#include "elements/TemplateWriteBack.h"
#include "model/ElBarcodeStyle.h"
#include "model/ElImageStyle.h"
#include "model/ElLineStyle.h"
#include "model/ElQRCodeStyle.h"
#include "model/ElTextStyle.h"
#include "model/FileUtils.h"
#include "model/I18n.h"
#include "model/ScreenUtils.h"
#include "model/events/EventBus.h"
#include "model/events/Events.h"
#include "ui/CommonWidgets.h"
#include "ui/DesktopNumberPicker.h"
#include "ui/DropDownButton.h"
#include "ui/SingleItemSelector.h"
#include "ui/PanelIcons.h"
#include "ui/ThemeModelColors.h"
#include "ui/Toast.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace PanelTest {

// Messages of the boxes still standing; one that is already being dismissed remains a child of the
// window and would otherwise be counted.
inline QStringList toasts(QWidget *window)
{
    QStringList out;
    for (ToastBox *box : window->findChildren<ToastBox *>())
        if (!box->isDismissing())
            out << box->message();
    return out;
}

// Takes just the position and size, so a comparison through it does not notice a change in the
// other frame fields.
inline QRectF box(const ElData &e) { return {e.frame.x, e.frame.y, e.frame.width, e.frame.height}; }

// The sizing call at the end receives nothing but the element, so content, code type and rotation
// must be in place before it. The 300 by 80 frame is a starting point that this call may alter.
inline ElDataPtr code(int codeType, const QString &content, int textPosition = 2, int rotation = 0)
{
    ElDataPtr el = ElDataFactory::barcode(100, 100);
    el->content.setContent(Content::fromText(content));
    auto *s = el->styleAs<ElBarcodeStyle>();
    s->codeType = codeType;
    s->textPosition = textPosition;
    s->rotation = rotation;
    el->frame = ElFrame{100, 100, 300, 80, 0, 100, 100};
    // The length along the bars is the code's own, as undo derives it again.
    ElWidget::setElBarCodeWidgetSize(*el);
    return el;
}

inline ElDataPtr qrCode(const QString &content, int qrType = 0)
{
    ElDataPtr el = ElDataFactory::qr(40, 40);
    el->content.setContent(Content::fromText(content));
    el->styleAs<ElQRCodeStyle>()->qrType = qrType;
    ElQRCode::setElQRWidgetSize(*el, true);
    return el;
}

// A line between two points given in millimetres from the canvas origin (10, 10).
inline ElDataPtr line(QPointF p1, QPointF p2, double widthDots = 4)
{
    // The position given to the factory does not matter, since the frame is worked out from the
    // ends below.
    ElDataPtr el = ElDataFactory::line(0, 0);
    auto *s = el->styleAs<ElLineStyle>();
    const double mm = ScreenUtils::mm1OrDefault();
    s->lineWidth = widthDots;
    // At a scale of 8 per millimetre, for example, an x of 5 becomes 10 + 5 * 8 = 50.
    s->x1 = 10 + p1.x() * mm;
    s->y1 = 10 + p1.y() * mm;
    s->x2 = 10 + p2.x() * mm;
    s->y2 = 10 + p2.y() * mm;
    // Has to follow the four coordinates, because the frame is derived from them.
    LineSegmentDragView::frameFromEnds(*el);
    return el;
}

} // namespace PanelTest

class PanelFixture {
protected:
    std::unique_ptr<QWidget> _window;
    TemplateSet _set;
    ActionStack _stack;
    // One folder serves the whole test object and is removed when that object is destroyed.
    QTemporaryDir _dir;

    // The element is both the selection and the whole canvas. Refresh does nothing here, so a test
    // has to look at the element or the stack instead. The window owns the panel, which lives
    // until tearDown.
    template <typename Panel>
    Panel *panelFor(const ElDataPtr &element)
    {
        auto *panel = new Panel(_window.get());
        auto holder = std::make_shared<EditBottomMenuParent>();
        holder->selectedElements = std::make_shared<QList<ElDataPtr>>(QList<ElDataPtr>{element});
        holder->allElements = std::make_shared<std::vector<ElDataPtr>>(1, element);
        holder->templateSet = &_set;
        holder->actionStack = &_stack;
        holder->refresh = [] {};
        holder->canvasOrigin = QPointF(10, 10);
        panel->setHolder(holder);
        _window->show();
        return panel;
    }

    // Undo gives back the style and frame of before, redo those of after.
    void checkUndoRedo(const ElDataPtr &el, const QString &style, const QRectF &frame)
    {
        // The after state is read from the element itself, so call this straight after the change
        // and pass in the style and frame from before it.
        const QString after = el->style->toStyle();
        const QRectF afterFrame = PanelTest::box(*el);
        QVERIFY(_stack.undoAction());
        QCOMPARE(el->style->toStyle(), style);
        QCOMPARE(PanelTest::box(*el), frame);
        QVERIFY(_stack.doAction());
        QCOMPARE(el->style->toStyle(), after);
        QCOMPARE(PanelTest::box(*el), afterFrame);
    }

    void setUpCase(qint64 setId)
    {
        // Called from initTestCase, a failed check here stops the cases from running. The ratio
        // must be 1.0 for lengths in the tests to be compared without scaling.
        QVERIFY(_dir.isValid());
        ScreenUtils::initialize();
        QCOMPARE(ScreenUtils::widgetRatio(), 1.0);
        _set = TemplateSet::create(setId, QStringLiteral("t"), 400, 240, 1, 1);
    }

    void setUp()
    {
        _window = std::make_unique<QWidget>();
        _window->resize(400, 1200);
        setToastContext(_window.get());
        // The stack is shared by the cases, so entries of the previous one must go.
        _stack.clear();
    }

    void tearDown() { _window.reset(); }
};
