#pragma once

#include "canvas/EditCanvas.h"
#include "editor/TemplatePage.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QTest>

#include <memory>

// What a user does on an open template page: points on its label, clicks and drags on its
// canvas, with the event loop given the time to deliver what they fired.
struct PageInput {
    std::unique_ptr<QWidget> _window;
    TemplatePage *_page = nullptr;

    // The page of the set in a window of its own, active, the keys on the page.
    void showPage(const TemplateSet &set)
    {
        _window = std::make_unique<QWidget>();
        _window->resize(1400, 900);
        _page = new TemplatePage(set, _window.get());
        _page->resize(1400, 900);
        _window->show();
        _window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(_window.get()));
        _page->setFocus();
    }
    EditCanvas *canvas() const { return _page->canvas(); }
    ElDataPtr element(qint64 id) const
    {
        for (const ElDataPtr &el : canvas()->elements())
            if (el->id == id)
                return el;
        return nullptr;
    }
    QPoint at(const QPointF &labelPoint) const
    {
        return canvas()->canvasToWidget(canvas()->origin() + labelPoint).toPoint();
    }
    QPoint centreOf(const ElDataPtr &el) const
    {
        return canvas()->canvasToWidget(QPointF(el->frame.x + el->frame.width / 2, el->frame.y + el->frame.height / 2))
            .toPoint();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // A press, a move in four steps and a release, as a mouse gives them.
    void drag(QPoint from, QPoint by) const
    {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(canvas(), from + by * i / 4);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + by);
        settle();
    }
    // An answer that is there at once (the page's lookups of saved rows).
    static QFuture<bool> ready(bool value)
    {
        QPromise<bool> promise;
        promise.start();
        promise.addResult(value);
        promise.finish();
        return promise.future();
    }
};
