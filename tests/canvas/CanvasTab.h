#pragma once

#include "canvas/ActionStack.h"
#include "canvas/EditCanvas.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// One editor tab's canvas over a set, shown at the given size, with its own undo stack.
struct CanvasTab {
    explicit CanvasTab(TemplateSet s, QSize size = QSize(900, 600)) : set(std::move(s)), scroll(scale)
    {
        canvas = std::make_unique<EditCanvas>(set, scale, scroll, &stack, nullptr);
        canvas->resize(size);
        canvas->show();
    }
    ElDataPtr element(qint64 id) const
    {
        for (const ElDataPtr &el : canvas->elements())
            if (el->id == id)
                return el;
        return nullptr;
    }
    QPoint at(const QPointF &canvasPoint) const { return canvas->canvasToWidget(canvasPoint).toPoint(); }
    QPoint centreOf(qint64 id) const
    {
        const ElFrame &f = element(id)->frame;
        return at(QPointF(f.x + f.width / 2, f.y + f.height / 2));
    }
    // The bus delivers after the firing code returned; a handler may fire again.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    void clickAt(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(canvas.get(), button, held, at);
        settle();
    }
    void click(qint64 id, Qt::MouseButton button = Qt::LeftButton) { clickAt(centreOf(id), button); }
    // Two clicks back to back, as a mouse gives a double click: the canvas counts them by the
    // clock, so nothing may run between them that a busy machine could stretch.
    void doubleClick(qint64 id)
    {
        const QPoint at = centreOf(id);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, held, at);
        QTest::mouseClick(canvas.get(), Qt::LeftButton, held, at);
        settle();
    }
    // A press, a move in steps and a release, as a mouse does it.
    void drag(QPoint from, QPoint by, int steps = 4)
    {
        QTest::mousePress(canvas.get(), Qt::LeftButton, held, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(canvas.get(), from + by * i / steps);
        QTest::mouseRelease(canvas.get(), Qt::LeftButton, held, from + by);
        settle();
    }

    TemplateSet set;
    // The keys the pointer's presses report as held: Ctrl while a test holds the
    // multi-select key, as a mouse reports it then.
    Qt::KeyboardModifiers held;
    ScaleController scale;
    TemplateScrollController scroll;
    ActionStack stack;
    std::unique_ptr<EditCanvas> canvas;
};
