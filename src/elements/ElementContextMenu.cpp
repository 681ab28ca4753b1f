/*
 * Builds an element's context menu and turns each choice into an event. An action's lambda fires
 * one event with the template id on the default EventBus, so the menu needs no pointer to the
 * canvas. build leaves ownership to the caller or the parent, while showMenuPop adds deletion on
 * close.
 */
#include "ElementContextMenu.h"

#include "model/I18n.h"
#include "model/events/Events.h"

#include <QMenu>

namespace ElementContextMenu {

QMenu *build(bool isLocked, qint64 templateId, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    EventBus *bus = &EventBusExt::getDefault();
    // The lock state is fixed when the menu is built: for a locked element the entry reads unlock
    // and fires false.
    menu->addAction(I18n::tr(isLocked ? QStringLiteral("unlock") : QStringLiteral("lock")), menu,
                    [bus, isLocked, templateId] { bus->fire(LockedElementEvent(!isLocked, templateId)); });
    menu->addSeparator();
    menu->addAction(I18n::tr(QStringLiteral("copy")), menu,
                    [bus, templateId] { bus->fire(CopyElementEvent(templateId)); });
    menu->addSeparator();
    const QString rotate = I18n::tr(QStringLiteral("rotate"));
    QMenu *rotation = menu->addMenu(rotate);
    for (const int angle : {90, 180, 270})
        rotation->addAction(rotate + QStringLiteral(" %1°").arg(angle), menu,
                            [bus, angle, templateId] { bus->fire(RotateElementEvent(angle, templateId)); });
    menu->addSeparator();
    menu->addAction(I18n::tr(QStringLiteral("delete")), menu,
                    [bus, templateId] { bus->fire(DeleteElementEvent(templateId)); });
    menu->addSeparator();
    QMenu *layer = menu->addMenu(I18n::tr(QStringLiteral("layer")));
    const std::pair<LayerAction, const char *> layers[] = {
        {LayerAction::front, "layerFront"},
        {LayerAction::back, "layerBack"},
        {LayerAction::forward, "layerForward"},
        {LayerAction::backward, "layerBackward"},
    };
    // action = action makes a copy, because a structured binding cannot be captured by name before
    // C++20.
    for (const auto &[action, key] : layers)
        layer->addAction(I18n::tr(QString::fromLatin1(key)), menu, [bus, action = action, templateId] {
            bus->fire(ChangeElementLayerEvent(action, templateId));
        });
    return menu;
}

void showMenuPop(bool isLocked, qint64 templateId, QWidget *parent, const QPoint &globalPosition)
{
    QMenu *menu = build(isLocked, templateId, parent);
    // popup returns at once, so the menu lives on the heap and has to free itself.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

} // namespace ElementContextMenu
