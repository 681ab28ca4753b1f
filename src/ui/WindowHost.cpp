/*
 * Climbs from a widget's window through its graphics proxy and scene to a view's window.
 */
#include "WindowHost.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QWidget>

QWidget *WindowHost::nativeWindow(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *top = widget->window();
    // With several views the first one wins; without a proxy, scene or view, top itself is the
    // answer.
    if (const QGraphicsProxyWidget *proxy = top->graphicsProxyWidget())
        if (const QGraphicsScene *scene = proxy->scene())
            if (!scene->views().isEmpty())
                return scene->views().front()->window();
    return top;
}
